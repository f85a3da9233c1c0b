/*
 * Returns one process-wide SystemClock, built on the first call.
 */
#include "platform/base/Clock.h"

namespace zt {

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

}  // namespace zt
