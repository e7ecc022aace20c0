#pragma once

// Start-up and teardown of the standalone program.

#include <string>

// The program's version text.
extern const char* const kStandaloneVersion;

// What the command line asks for.
struct StandaloneArguments {
    enum Action { kPlay, kVersion, kInvalidFile } action = kPlay;
    // The movie argument that won (the last accepted), empty when none.
    std::string movie;
};
StandaloneArguments ExamineArguments(int argc, char** argv);

// The URL of a movie argument: taken unchanged when it holds "http:" or
// "file:" anywhere; a path otherwise, a relative one against cwd.
std::string MovieArgumentToUrl(const std::string& argument, const char* cwd);

// Whether a G_FILENAME_ENCODING value calls for the warning.
bool FilenameEncodingNeedsWarning(const char* value);

// The whole program; answers main's status.
int RunStandalone(int argc, char** argv);
