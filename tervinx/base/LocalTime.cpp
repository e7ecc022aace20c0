#include "tervinx/base/LocalTime.h"

#include "vmpi/VMPI.h"

namespace tervinx {

double localTime(double t)
{
    // The standard offset is today's even for a date long past: dates keep
    // the zone's present rules, and only the daylight-saving part follows t.
    double standard = VMPIGetLocalTimeZoneOffsetMs();
    double local = t + standard;
    return local + VMPIGetDaylightSavingOffsetMs(t);
}

} // namespace tervinx
