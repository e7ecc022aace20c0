// The program's command line, exit codes and signals, run as a child
// process; and the argument rules as functions.

#include "shell/linux/app/StandaloneMain.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

// Runs the program with args; when signal is given, sends it after
// delayMs. Every wait is bounded: the child is killed after 10 s.
Outcome RunPlayer(std::vector<std::string> args, int signal = 0, int delayMs = 0,
            std::vector<std::string> extraEnv = {})
{
    const char* program = getenv("VIREOPLAYER");
    Outcome outcome;
    if (!program)
        return outcome;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; e++) {
        if (std::string(*e).rfind("G_FILENAME_ENCODING=", 0) != 0)
            envText.push_back(*e);
    }
    // The sanitizer's leak check would stand in for the status under test.
    for (const std::string& e : extraEnv)
        envText.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return outcome;
    }
    if (signal) {
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        kill(child, signal);
    }
    int status = 0;
    for (int waited = 0;; waited += 10) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        if (waited > 10000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(10000);
    }
    outcome.out = ReadAll(outPipe[0]);
    outcome.err = ReadAll(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string MakeMovieFile(const char* name)
{
    const std::string path = "/tmp/vireo-start-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fputs("FWS", f);
    fclose(f);
    return path;
}

const char* const kInvalid = "\nError: Invalid SWF file name\n\n";

TEST(Startup, VersionAndInvalidFileNames)
{
    const std::string movie = MakeMovieFile("a.swf");
    const std::string missing = "/tmp/vireo-start-missing.swf";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, 0, "11,1,102,62\n", ""},
        {{"-v"}, 0, "11,1,102,62\n", ""},
        {{"-v", movie}, 0, "11,1,102,62\n", ""},
        {{"-v", missing}, 0, "11,1,102,62\n", ""},
        {{missing, "-v"}, 255, "", kInvalid},
        {{movie, missing}, 255, "", kInvalid},
        {{""}, 255, "", kInvalid},
        {{"-version"}, 255, "", kInvalid}, // only the exact spellings
    };
    for (const Case& c : cases) {
        const Outcome o = RunPlayer(c.args);
        EXPECT_EQ(o.status, c.status) << c.args[0];
        EXPECT_EQ(o.out, c.out) << c.args[0];
        EXPECT_EQ(o.err, c.err) << c.args[0];
    }
    unlink(movie.c_str());
}

TEST(Startup, SigintEndsCleanlyAndRemoteArgumentsDoNotEndTheProgram)
{
    const std::string movie = MakeMovieFile("b.swf");
    for (const std::string& argument : {movie, std::string("http://example.invalid/m.swf"),
                                        std::string("xhttp:whatever")}) {
        const Outcome o = RunPlayer({argument}, SIGINT, 400);
        EXPECT_EQ(o.status, 0) << argument << o.err;
        EXPECT_EQ(o.out, "") << argument;
    }
    unlink(movie.c_str());
}

TEST(Startup, FilenameEncodingWarningAndStartupGoesOn)
{
    const char* warning = "WARNING: environment variable G_FILENAME_ENCODING set and it is not UTF-8\n";
    struct Case {
        const char* value;
        bool warns;
    } cases[] = {{"UTF-8", false}, {"UTF-8,ISO-8859-1", false}, {"ISO-8859-1,UTF-8", true}, {"@locale", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(FilenameEncodingNeedsWarning(c.value), c.warns) << c.value;
    }
    EXPECT_FALSE(FilenameEncodingNeedsWarning(nullptr));
    const Outcome o = RunPlayer({}, SIGINT, 300, {"G_FILENAME_ENCODING=@locale"});
    EXPECT_EQ(o.err, warning);
    EXPECT_EQ(o.status, 0);
}

TEST(Startup, CrashSignalsPrintOneLineAndEndWithOne)
{
    struct Case {
        int signal;
        const char* line;
    } cases[] = {
        {SIGABRT, "Application crashed with an unhandled SIGABRT\n"},
#if !defined(__SANITIZE_ADDRESS__)
        {SIGSEGV, "Application crashed with an unhandled SIGSEGV\n"},
#endif
    };
    for (const Case& c : cases) {
        const Outcome o = RunPlayer({}, c.signal, 400);
        EXPECT_EQ(o.status, 1) << c.signal;
        EXPECT_EQ(o.out, c.line);
    }
}

TEST(Startup, ArgumentRules)
{
    const std::string first = MakeMovieFile("first.swf");
    const std::string second = MakeMovieFile("second.swf");
    std::vector<std::string> args = {"vireoplayer", first, second};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    const StandaloneArguments examined = ExamineArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(examined.action, StandaloneArguments::kPlay);
    EXPECT_EQ(examined.movie, second);
    EXPECT_EQ(MovieArgumentToUrl("movies/a b.swf", "/home/u"), "file:///home/u/movies/a%20b.swf");
    EXPECT_EQ(MovieArgumentToUrl("/m.swf", "/home/u"), "file:///m.swf");
    EXPECT_EQ(MovieArgumentToUrl("see file:x", "/home/u"), "see file:x");
    unlink(first.c_str());
    unlink(second.c_str());
}

} // namespace
