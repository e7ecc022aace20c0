#include "shell/linux/app/TWCommand.h"

#include "shell/linux/app/LinuxStandalonePlayer.h"
#include "shell/linux/app/StandaloneApplication.h"
#include "platform/StringHelpers.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsNumberText(const char* text, double* value)
{
    char* end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        end++;
    if (*end)
        return false;
    *value = v;
    return true;
}

void RunExec(LinuxStandalonePlayer* player, const char* name)
{
    // Only a movie opened from a local file may start a program, and only
    // one from the "twcommand" folder beside that file.
    if (player->m_movieFilePath.empty() || !IsSafeProgramName(name))
        return;
    std::string folder = player->m_movieFilePath;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    folder += "/twcommand";
    SpawnProgramIn(folder.c_str(), name);
}

} // namespace

bool ParseBooleanArgument(const char* text)
{
    if (!text)
        return false;
    double value;
    if (IsNumberText(text, &value))
        return value != 0.0;
    return StrEqualNoCase(text, "true") || StrEqualNoCase(text, "yes");
}

bool IsSafeProgramName(const char* name)
{
    if (!name || !*name)
        return false;
    bool onlyDots = true;
    for (const char* c = name; *c; c++) {
        const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
            || *c == '.' || *c == '_';
        if (!allowed)
            return false;
        onlyDots = onlyDots && *c == '.';
    }
    return !onlyDots;
}

int SpawnProgramIn(const char* folder, const char* name)
{
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat st;
    const bool ok = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && faccessat(dir, name, X_OK, 0) == 0;
    close(dir);
    if (!ok)
        return -1;
    const std::string path = std::string(folder) + "/" + name;
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(name), nullptr};
    pid_t child;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return child;
}

bool HandleTWCommand(LinuxStandalonePlayer* player, const char* url, const char* argument, bool flag)
{
    (void)flag;
    const char* word = url ? StripPrefixNoCase(url, "TWCommand:") : nullptr;
    if (!word || !player)
        return false;
    if (StrEqualNoCase(word, "quit")) {
        if (player->m_application)
            player->m_application->QuitMainLoop();
    } else if (StrEqualNoCase(word, "fullscreen")) {
        const bool on = argument && StrEqualNoCase(argument, "toggle") ? !player->IsFullScreen()
                                                                        : ParseBooleanArgument(argument);
        player->SetFullScreen(on);
    } else if (StrEqualNoCase(word, "trapAllKeys")) {
        player->m_trapAllKeys = ParseBooleanArgument(argument);
    } else if (StrEqualNoCase(word, "allowscale")) {
        player->SetScaleMode(ParseBooleanArgument(argument) ? 0 : 3);
    } else if (StrEqualNoCase(word, "exec")) {
        RunExec(player, argument);
    } else if (StrEqualNoCase(word, "showmenu")) {
        player->SetShowMenu(ParseBooleanArgument(argument));
    }
    return false;
}

namespace {
std::atomic<bool> s_crashReported{false};

void WriteLine(const char* text)
{
    // One write; nothing else is safe here.
    ssize_t ignored = write(STDOUT_FILENO, text, strlen(text));
    (void)ignored;
}
} // namespace

void CrashSignalHandler(int signal)
{
    if (!s_crashReported.exchange(true)) {
        switch (signal) {
        case SIGSEGV: WriteLine("Application crashed with an unhandled SIGSEGV\n"); break;
        case SIGPIPE: WriteLine("Application crashed with an unhandled SIGPIPE\n"); break;
        case SIGABRT: WriteLine("Application crashed with an unhandled SIGABRT\n"); break;
        default: WriteLine("Application crashed with an unhandled exception\n"); break;
        }
    }
    _exit(1);
}

void InstallCrashHandlers()
{
    struct sigaction action = {};
    action.sa_handler = CrashSignalHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    sigaction(SIGSEGV, &action, nullptr);
#endif
}
