#pragma once

// The VM core of the test runner: error messages with their texts (as the
// standalone player shows them), a timeout that raises Error 1502 once and
// then ends the run with the uncatchable 1503, and Error 1023 on stack
// overflow.

#include "tervinx/runtime/AvmCore.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace tervinx {

class RunnerCore : public AvmCore {
public:
    explicit RunnerCore(VXgc::GC* gc);
    ~RunnerCore() override;

    int32_t defaultApiVersion() override { return 0; }
    String* getErrorMessage(int32_t id) override;
    void interrupt(Toplevel* toplevel, int32_t reason) override;
    void stackOverflow(Toplevel* toplevel) override;

    // Interrupts the running script every `seconds` (0: never) from a
    // watchdog thread, until the core is destroyed.
    void startTimeout(uint32_t seconds);

    static constexpr int32_t kTimeoutReason = 1;

private:
    void watch(uint32_t seconds);

    bool m_timedOut = false;
    std::atomic<bool> m_stopping{ false };
    std::thread m_watchdog;
};

} // namespace tervinx
