/*
 * Makes the shipped scan from the shared body compiled in this file.
 */
#include "bench/gazetteer/UnitVectorScanBody.h"

std::unique_ptr<zt::bench::UnitVectorScan> zt::bench::makeShippedScan(const zt::Gazetteer& gazetteer) {
    return std::make_unique<UnitVectorScanBody>(gazetteer);
}
