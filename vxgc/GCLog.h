#pragma once

// The collector log: one formatted line through VMPILog, cut at 1023
// characters. No newline is added.

namespace VXgc {
void gcLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
