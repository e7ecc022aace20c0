#include "tervinx/runner/RunnerCore.h"

#include "tervinx/runtime/ErrorMessages.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"

#include <chrono>

namespace tervinx {

RunnerCore::RunnerCore(VXgc::GC* gc)
    : AvmCore(gc, 1)
{
}

RunnerCore::~RunnerCore()
{
    m_stopping.store(true);
    if (m_watchdog.joinable())
        m_watchdog.join();
}

String* RunnerCore::getErrorMessage(int32_t id) { return ErrorMessages::getErrorMessage(this, id, true); }

void RunnerCore::interrupt(Toplevel* toplevel, int32_t reason)
{
    if (reason != kTimeoutReason)
        return;
    if (!m_timedOut) {
        // The script may catch the first one and end by itself.
        m_timedOut = true;
        toplevel->throwError(1502);
    }
    Exception* e = Exception::create(this, formatErrorMessage(1503)->toAtom());
    e->flags |= Exception::EXIT_EXCEPTION;
    throwException(e);
}

void RunnerCore::stackOverflow(Toplevel* toplevel) { toplevel->throwError(1023); }

void RunnerCore::startTimeout(uint32_t seconds)
{
    if (seconds == 0 || m_watchdog.joinable())
        return;
    m_watchdog = std::thread([this, seconds] { watch(seconds); });
}

void RunnerCore::watch(uint32_t seconds)
{
    const auto period = std::chrono::seconds(seconds);
    auto next = std::chrono::steady_clock::now() + period;
    while (!m_stopping.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() < next)
            continue;
        // Taken at the next backward branch (a plain word the interpreter
        // polls and clears in one step).
        __atomic_store_n(&interruptReason, kTimeoutReason, __ATOMIC_RELEASE);
        next += period;
    }
}

} // namespace tervinx
