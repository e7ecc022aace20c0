// Feeds arbitrary text to the text-to-number conversions, as Latin-1 bytes
// and as UTF-16 units, and checks that a parsed number prints and reads back.

#include "tervinx/base/NumericUtils.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using tervinx::NumberText;
using tervinx::NumericUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const int32_t n = static_cast<int32_t>(size);
    const int32_t radix = size > 0 ? data[0] % 40 : 0;
    double value = NumericUtils::stringToNumber(data, n);
    NumericUtils::parseInteger(data, n, radix, false);
    NumericUtils::scanDecimal(data, n, &value, false, size % 2 == 0);

    std::vector<uint16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    const int32_t m = static_cast<int32_t>(units.size());
    const double v = NumericUtils::stringToNumber(units.data(), m);
    NumericUtils::parseInteger(units.data(), m, radix, true);
    NumericUtils::parseFloat(units.data(), m, false);

    // Whatever was read prints in every mode, and reads back from mode 0
    // below 1e21 (above, the text is cut after 15 digits).
    NumberText text;
    NumericUtils::doubleToString(v, &text);
    std::vector<uint16_t> back(text.chars, text.chars + text.length);
    const double again = NumericUtils::stringToNumber(back.data(), static_cast<int32_t>(back.size()));
    if (v == v && std::fabs(v) < 1e21 && std::bit_cast<uint64_t>(again) != std::bit_cast<uint64_t>(v == 0 ? 0.0 : v))
        abort();
    for (int mode = 1; mode <= 3; mode++)
        NumericUtils::convertDoubleToString(v, mode, 1 + (static_cast<int>(size) % 20), &text);
    NumericUtils::doubleToStringRadix(v, 2 + radix % 35, &text);
    return 0;
}
