// tervinx_run: the VM's test runner.
//
//   tervinx_run [--mode=interp|mixed|jit] [--verbose=LIST] [--timeout=S]
//               [--verify-only] FILE...
//
// FILEs (.abc blocks, .swf movies) run in order in one application domain
// over the builtin library and the shell library (print, trace). Exit
// status: 0 done, 1 an uncaught exception (written to stderr as "Uncaught "
// and its text), 2 bad input or usage.

#include "tervinx/runner/Runner.h"

#include "tervinx/abc/AbcBytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tervinx;

namespace {

// Verbose output channels by name (the core's verbose word).
struct VerboseName {
    const char* name;
    uint32_t bit;
};
constexpr VerboseName kVerboseNames[] = {
    { "parse", abc::kVerboseParse },
    { "verify", abc::kVerboseVerify },
    { "all", ~0u },
};

bool parseVerbose(const char* list, uint32_t* out)
{
    std::string rest(list);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        bool known = false;
        for (const VerboseName& v : kVerboseNames) {
            if (item == v.name) {
                *out |= v.bit;
                known = true;
            }
        }
        if (!known)
            return false;
    }
    return true;
}

bool parseSeconds(const char* text, uint32_t* out)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > 86400)
        return false;
    *out = uint32_t(v);
    return true;
}

int usage()
{
    std::fputs("usage: tervinx_run [--mode=interp|mixed|jit] [--verbose=LIST] [--timeout=S] [--verify-only] FILE...\n",
               stderr);
    return kRunBadInput;
}

} // namespace

int main(int argc, char** argv)
{
    RunOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strncmp(a, "--mode=", 7) == 0) {
            const std::string mode(a + 7);
            if (mode == "interp")
                options.mode = RunMode::Interpret;
            else if (mode == "mixed")
                options.mode = RunMode::Mixed;
            else if (mode == "jit")
                options.mode = RunMode::Compile;
            else
                return usage();
        } else if (std::strncmp(a, "--verbose=", 10) == 0) {
            if (!parseVerbose(a + 10, &options.verbose))
                return usage();
        } else if (std::strncmp(a, "--timeout=", 10) == 0) {
            if (!parseSeconds(a + 10, &options.timeoutSeconds))
                return usage();
        } else if (std::strcmp(a, "--verify-only") == 0) {
            options.verifyOnly = true;
        } else if (a[0] == '-' && a[1] == '-') {
            return usage();
        } else {
            files.emplace_back(a);
        }
    }
    if (files.empty())
        return usage();
    return runFiles(options, files);
}
