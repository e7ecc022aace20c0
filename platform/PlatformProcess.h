#pragma once

// Program search, shell pipes and process-list queries.

#include <cstdio>
#include <sys/types.h>

// Whether a file of that name exists in one of the folders of PATH (empty
// elements skipped). False when PATH is unset or empty, and for a null or
// empty name.
bool PlatformFindInPath(const char* programName);

// Runs command through the shell with a pipe: for writing when mode is 1,
// for reading otherwise. Stores the stream (null on failure) and returns
// whether it is non-null. The command is run as given: callers must not
// build it from outside text.
bool PlatformPopen(FILE** stream, const char* command, int mode);
// Closes a stream from PlatformPopen and waits for the command; false for a
// null stream. The exit status is not examined.
bool PlatformPclose(FILE* stream);
// fgets: the buffer, or null at the end, on error, or for a null stream or
// buffer or a size below 1.
char* PlatformReadLine(FILE* stream, char* buffer, int size);

// The process-list queries read /proc directly; no text reaches a shell. A
// process's command text is what the process list shows for it: its
// arguments joined by spaces, or its short name in brackets when it has no
// arguments, followed by " <defunct>" for a zombie.

// Whether process pid belongs to the calling user and its command text
// contains name. False for a missing process, a null or empty name.
bool PlatformIsProcessNamed(pid_t pid, const char* name);

// Whether a live (not zombie) process, of the calling user or of any user
// when allUsers is true, has a command text that contains name and does not
// contain "grep" (so a text search for the name is not taken for the
// program). False for a null or empty name.
bool PlatformIsProcessRunning(const char* name, bool allUsers);
