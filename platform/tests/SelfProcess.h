#pragma once

// Runs this test program again as a second process that runs only the given
// (usually disabled) test, with extra environment variables. Tests use it
// for a peer player process, or for a process started with a different
// library search path.

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline pid_t StartThisTestProgram(const std::string& test, const std::vector<std::string>& extraEnv)
{
    std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> added = extraEnv;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (std::string& e : added)
        env.push_back(e.data());
    env.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe, filter.data(), alsoDisabled, nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDOUT_FILENO);
        execve(exe, argv, env.data());
        _exit(127);
    }
    return pid;
}

// The process's exit status, or -1 when it did not exit normally.
inline int WaitForExitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
