#include "tervinx/base/ScriptLimits.h"

namespace tervinx {

namespace {
// Set once by the toplevel; read on the VM's thread.
ScriptLimitHandler g_handler = nullptr;
} // namespace

ScriptLimitHandler setScriptLimitHandler(ScriptLimitHandler handler)
{
    ScriptLimitHandler old = g_handler;
    g_handler = handler;
    return old;
}

void raiseScriptLimit(ScriptLimit what, uint64_t requested, Toplevel* toplevel)
{
    if (g_handler)
        g_handler(what, requested, toplevel);
}

} // namespace tervinx
