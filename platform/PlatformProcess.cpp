#include "platform/PlatformProcess.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PlatformFindInPath(const char* programName)
{
    if (!programName || !*programName)
        return false;
    const char* path = getenv("PATH");
    if (!path || !*path)
        return false;
    size_t nameLen = strlen(programName);
    char candidate[PATH_MAX];
    const char* element = path;
    for (;;) {
        const char* end = strchr(element, ':');
        size_t len = end ? static_cast<size_t>(end - element) : strlen(element);
        bool slash = len > 0 && element[len - 1] == '/';
        size_t total = len + (slash ? 0 : 1) + nameLen;
        // A path longer than the system allows cannot name a file.
        if (len > 0 && total < sizeof(candidate)) {
            memcpy(candidate, element, len);
            size_t at = len;
            if (!slash)
                candidate[at++] = '/';
            memcpy(candidate + at, programName, nameLen + 1);
            struct stat st;
            if (stat(candidate, &st) == 0)
                return true;
        }
        if (!end)
            return false;
        element = end + 1;
    }
}

bool PlatformPopen(FILE** stream, const char* command, int mode)
{
    if (!stream)
        return false;
    *stream = command ? popen(command, mode == 1 ? "w" : "r") : nullptr;
    return *stream != nullptr;
}

bool PlatformPclose(FILE* stream)
{
    if (!stream)
        return false;
    pclose(stream);
    return true;
}

char* PlatformReadLine(FILE* stream, char* buffer, int size)
{
    if (!stream || !buffer || size < 1)
        return nullptr;
    return fgets(buffer, size, stream);
}

namespace {

// What the process list shows of one process.
struct ProcessEntry {
    uid_t effectiveUid;
    bool zombie;
    // Arguments joined by spaces, or "[name]"; " <defunct>" for a zombie.
    // Long command lines are cut; the start is what identifies a program.
    char text[4096 + 32];
};

// Reads at most size - 1 bytes of a /proc file; returns the count, -1 when
// the file cannot be read (the process is gone or hidden).
ssize_t ReadProcFile(const char* path, char* buffer, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t used = 0;
    while (used + 1 < size) {
        ssize_t n = read(fd, buffer + used, size - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<size_t>(n);
    }
    close(fd);
    buffer[used] = '\0';
    return static_cast<ssize_t>(used);
}

// The value of a "Key:\t..." line of a status file, or null.
const char* StatusField(const char* status, const char* key)
{
    size_t keyLen = strlen(key);
    for (const char* line = status; line && *line;) {
        if (strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
            const char* value = line + keyLen + 1;
            while (*value == ' ' || *value == '\t')
                ++value;
            return value;
        }
        line = strchr(line, '\n');
        if (line)
            ++line;
    }
    return nullptr;
}

bool ReadProcessEntry(pid_t pid, ProcessEntry& entry)
{
    char path[64];
    char status[4096];
    snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    if (ReadProcFile(path, status, sizeof(status)) <= 0)
        return false;

    const char* state = StatusField(status, "State");
    const char* uids = StatusField(status, "Uid"); // real, effective, saved, fs
    const char* name = StatusField(status, "Name");
    if (!state || !uids || !name)
        return false;
    char* after = nullptr;
    strtoul(uids, &after, 10);
    if (after == uids)
        return false;
    const char* effective = after;
    unsigned long euid = strtoul(effective, &after, 10);
    if (after == effective)
        return false;
    entry.effectiveUid = static_cast<uid_t>(euid);
    entry.zombie = *state == 'Z';

    snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
    const size_t cmdRoom = sizeof(entry.text) - 32;
    ssize_t n = ReadProcFile(path, entry.text, cmdRoom);
    if (n < 0)
        return false;
    size_t len = static_cast<size_t>(n);
    for (size_t i = 0; i < len; ++i) {
        if (entry.text[i] == '\0')
            entry.text[i] = ' ';
    }
    while (len > 0 && entry.text[len - 1] == ' ')
        --len;
    entry.text[len] = '\0';
    if (len == 0) {
        size_t nameLen = strcspn(name, "\n");
        if (nameLen > cmdRoom - 3)
            nameLen = cmdRoom - 3;
        entry.text[0] = '[';
        memcpy(entry.text + 1, name, nameLen);
        entry.text[nameLen + 1] = ']';
        entry.text[nameLen + 2] = '\0';
        len = nameLen + 2;
    }
    if (entry.zombie)
        memcpy(entry.text + len, " <defunct>", sizeof(" <defunct>"));
    return true;
}

// Only digits: a process folder of /proc.
bool ParsePid(const char* name, pid_t& pid)
{
    if (!*name)
        return false;
    long value = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
        if (value > INT_MAX)
            return false;
    }
    pid = static_cast<pid_t>(value);
    return true;
}

} // namespace

bool PlatformIsProcessNamed(pid_t pid, const char* name)
{
    if (!name || !*name || pid <= 0)
        return false;
    ProcessEntry entry;
    if (!ReadProcessEntry(pid, entry))
        return false;
    if (entry.effectiveUid != geteuid())
        return false;
    return strstr(entry.text, name) != nullptr;
}

bool PlatformIsProcessRunning(const char* name, bool allUsers)
{
    if (!name || !*name)
        return false;
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    uid_t self = geteuid();
    bool found = false;
    ProcessEntry entry;
    while (!found) {
        dirent* d = readdir(proc);
        if (!d)
            break;
        pid_t pid;
        if (!ParsePid(d->d_name, pid))
            continue;
        if (!ReadProcessEntry(pid, entry))
            continue;
        if (!allUsers && entry.effectiveUid != self)
            continue;
        if (entry.zombie)
            continue;
        found = strstr(entry.text, name) && !strstr(entry.text, "grep")
            && !strstr(entry.text, "defunct");
    }
    closedir(proc);
    return found;
}
