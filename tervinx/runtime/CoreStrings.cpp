#include "tervinx/runtime/CoreStrings.h"

#include <cstddef>

namespace tervinx {

const char* const kCoreStringTexts[kCoreStringCount] = {
#define TERVINX_CORE_STRING_TEXT(name, text, rank) text,
    TERVINX_CORE_STRINGS(TERVINX_CORE_STRING_TEXT)
#undef TERVINX_CORE_STRING_TEXT
};

namespace {

constexpr int32_t kRanks[kCoreStringCount] = {
#define TERVINX_CORE_STRING_RANK(name, text, rank) rank,
    TERVINX_CORE_STRINGS(TERVINX_CORE_STRING_RANK)
#undef TERVINX_CORE_STRING_RANK
};

// Every rank from 0 to the count less one appears once, and -1 once.
constexpr bool ranksAreAnOrder()
{
    std::array<int32_t, kCoreStringCount> seen{};
    for (int32_t rank : kRanks) {
        if (rank < -1 || rank >= kCoreStringCount - 1)
            return false;
        seen[std::size_t(rank + 1)]++;
    }
    for (int32_t n : seen)
        if (n != 1)
            return false;
    return true;
}
static_assert(ranksAreAnOrder(), "each make-order rank once");

constexpr std::array<CoreString, kCoreStringCount - 1> makeOrder()
{
    std::array<CoreString, kCoreStringCount - 1> order{};
    for (int32_t id = 0; id < kCoreStringCount; id++)
        if (kRanks[id] >= 0)
            order[std::size_t(kRanks[id])] = CoreString(id);
    return order;
}

} // namespace

const std::array<CoreString, kCoreStringCount - 1> kCoreStringOrder = makeOrder();

} // namespace tervinx
