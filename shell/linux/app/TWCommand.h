#pragma once

// The commands movies send to the standalone program ("TWCommand:" URLs)
// and the handler of fatal signals.

class LinuxStandalonePlayer;

// Acts on a command of the content; always answers false, so that the core
// goes on with its own handling of the request.
bool HandleTWCommand(LinuxStandalonePlayer* player, const char* url, const char* argument, bool flag);

// The core's reading of a boolean argument: a number is true when it is not
// zero; otherwise "true" and "yes" in any case are true; anything else (and
// no argument) is false.
bool ParseBooleanArgument(const char* text);

// Whether a program name may be run by the exec command: letters, digits,
// "." and "_" only, not empty and not made of dots alone.
bool IsSafeProgramName(const char* name);
// Starts folder/name (an executable regular file directly in folder, not a
// symbolic link) with name as its one argument, without a shell. Answers
// the child's id, or -1 when nothing started.
int SpawnProgramIn(const char* folder, const char* name);

// Installs the crash handler for SIGABRT and SIGSEGV (SIGSEGV is left to the
// sanitizer in sanitizer builds, so that its report is not lost).
void InstallCrashHandlers();
// The handler itself: one fixed line on standard output, once per process,
// then the process ends at once with status 1.
void CrashSignalHandler(int signal);
