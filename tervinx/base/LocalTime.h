#pragma once

namespace tervinx {

// `t` (milliseconds since 1970-01-01 UTC) as local milliseconds: plus the
// local standard-time offset in force now, plus the daylight-saving offset in
// force at t. NaN stays NaN.
double localTime(double t);

} // namespace tervinx
