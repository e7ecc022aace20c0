#pragma once

// The test runner's work: a new core with the builtin library and the shell
// library, then the given ABC blocks and movies run in order in one
// application domain (see main.cpp for the command line).

#include "tervinx/exec/ExecutionManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tervinx {

struct RunOptions {
    RunMode mode = RunMode::Interpret;
    uint32_t verbose = 0;
    uint32_t timeoutSeconds = 0;
    bool verifyOnly = false;
};

// Exit statuses of a run.
constexpr int kRunOk = 0;
constexpr int kRunUncaught = 1; // an exception no handler caught
constexpr int kRunBadInput = 2; // a file that cannot be read or loaded

class AbcPool;
class AvmCore;
class Domain;

// Reads the shell library (print, trace) into domain; null when it does not
// load (a defect written to the core's console).
AbcPool* loadShellLibrary(AvmCore* core, Domain* domain);

// Runs files and answers the exit status; output goes to stdout (the
// shell's print and trace) and stderr (the uncaught exception, bad input).
int runFiles(const RunOptions& options, const std::vector<std::string>& files);

} // namespace tervinx
