#pragma once

// Letter case, one 16-bit unit at a time, locale-free: fixed range rules
// plus two sorted tables of irregular letters. The two maps are not inverse
// to each other (Georgian capitals lower-case, their small forms do not
// upper-case; 0xB5 and 0xDF have no upper-case form in this map).

#include <cstdint>

namespace tervinx {

uint16_t toLowerUnit(uint16_t u);
uint16_t toUpperUnit(uint16_t u);

} // namespace tervinx
