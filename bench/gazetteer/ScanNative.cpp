/*
 * Makes the native scan from the shared body compiled in this file.
 */
#include "bench/gazetteer/UnitVectorScanBody.h"

std::unique_ptr<zt::bench::UnitVectorScan> zt::bench::makeNativeScan(const zt::Gazetteer& gazetteer) {
    return std::make_unique<UnitVectorScanBody>(gazetteer);
}
