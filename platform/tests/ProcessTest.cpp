#include "platform/PlatformLibraries.h"
#include "platform/PlatformProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- libraries -------------------------------------------------------------

// The fixture library is loaded only by these tests, so whether it is still
// mapped tells how often it was closed.
bool TestDsoLoaded()
{
    void* h = dlopen(VIREO_TEST_DSO_PATH, RTLD_LAZY | RTLD_NOLOAD);
    if (!h)
        return false;
    dlclose(h);
    return true;
}

TEST(Libraries, LoadAndFindSymbols)
{
    EXPECT_EQ(PlatformLoadLibrary("/nonexistent/libvireo-missing.so"), nullptr);
    EXPECT_EQ(PlatformLoadLibrary(nullptr), nullptr);

    void* h = PlatformLoadLibrary(VIREO_TEST_DSO_PATH);
    ASSERT_NE(h, nullptr);
    auto answer = reinterpret_cast<int (*)()>(PlatformFindSymbol(h, "vireoTestDsoAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(PlatformFindSymbol(h, "vireoTestDsoMissing"), nullptr);
    EXPECT_EQ(dlerror(), nullptr) << "a missing symbol leaves no pending error";
    EXPECT_EQ(PlatformFindSymbol(h, nullptr), nullptr);
    EXPECT_EQ(PlatformFindSymbol(nullptr, "vireoTestDsoAnswer"), nullptr);
    dlclose(h);
}

TEST(Libraries, RegistryKeepsSixtyFourHandlesAndClosesThemOnce)
{
    PlatformCloseLibraries();
    ASSERT_FALSE(TestDsoLoaded());
    // One load per registration attempt, each a reference of its own.
    for (int i = 0; i < kPlatformMaxLibraries + 1; ++i) {
        void* h = PlatformLoadLibrary(VIREO_TEST_DSO_PATH);
        ASSERT_NE(h, nullptr);
        PlatformRegisterLibrary(h);
    }
    PlatformRegisterLibrary(nullptr);
    EXPECT_EQ(PlatformRegisteredLibraryCount(), kPlatformMaxLibraries);

    PlatformCloseLibraries();
    EXPECT_EQ(PlatformRegisteredLibraryCount(), 0);
    // 64 closes for 65 loads: the unregistered reference keeps it mapped.
    void* last = dlopen(VIREO_TEST_DSO_PATH, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(last, nullptr);
    dlclose(last);
    dlclose(last);
    EXPECT_FALSE(TestDsoLoaded());

    PlatformCloseLibraries(); // an empty registry closes nothing
    EXPECT_EQ(PlatformRegisteredLibraryCount(), 0);
}

// ---- program search --------------------------------------------------------

class FindInPathTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* path = getenv("PATH");
        m_hadPath = path != nullptr;
        if (path)
            m_savedPath = path;
        char tmpl[] = "/tmp/vireo-path-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_empty = m_root + "/empty";
        m_bin = m_root + "/bin";
        ASSERT_EQ(mkdir(m_empty.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(m_bin.c_str(), 0700), 0);
        std::string program = m_bin + "/vireo-prog";
        int fd = open(program.c_str(), O_CREAT | O_WRONLY, 0700);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override
    {
        if (m_hadPath)
            setenv("PATH", m_savedPath.c_str(), 1);
        else
            unsetenv("PATH");
        unlink((m_bin + "/vireo-prog").c_str());
        rmdir(m_bin.c_str());
        rmdir(m_empty.c_str());
        rmdir(m_root.c_str());
    }

    std::string m_root, m_empty, m_bin;

private:
    bool m_hadPath = false;
    std::string m_savedPath;
};

TEST_F(FindInPathTest, SearchesEveryElementInOrder)
{
    struct Case {
        std::string path;
        const char* program;
        bool found;
    };
    const Case cases[] = {
        {m_empty + ":" + m_bin, "vireo-prog", true},
        {m_empty + "::" + m_bin, "vireo-prog", true},
        {":" + m_bin + ":", "vireo-prog", true},
        {m_bin + "/", "vireo-prog", true},
        {m_empty + ":" + m_bin, "vireo-other", false},
        {m_empty, "vireo-prog", false},
        {"", "vireo-prog", false},
        {":::", "vireo-prog", false},
        // An empty name would only name the folder itself.
        {m_bin, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("PATH=" + c.path + " name=" + c.program);
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(PlatformFindInPath(c.program), c.found);
    }
    setenv("PATH", m_bin.c_str(), 1);
    EXPECT_FALSE(PlatformFindInPath(nullptr));
    unsetenv("PATH");
    EXPECT_FALSE(PlatformFindInPath("vireo-prog"));
}

// ---- pipes -----------------------------------------------------------------

TEST(Pipes, ReadsACommandsOutputLineByLine)
{
    FILE* stream = nullptr;
    ASSERT_TRUE(PlatformPopen(&stream, "printf 'one\\ntwo\\n'", 0));
    char line[256];
    ASSERT_NE(PlatformReadLine(stream, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(PlatformReadLine(stream, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "two\n");
    EXPECT_EQ(PlatformReadLine(stream, line, sizeof(line)), nullptr);
    EXPECT_TRUE(PlatformPclose(stream));
}

TEST(Pipes, WritesToACommandsInput)
{
    char tmpl[] = "/tmp/vireo-pipe-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string command = std::string("cat > ") + tmpl;
    FILE* stream = nullptr;
    ASSERT_TRUE(PlatformPopen(&stream, command.c_str(), 1));
    fputs("written", stream);
    EXPECT_TRUE(PlatformPclose(stream)); // waits for cat
    FILE* f = fopen(tmpl, "r");
    ASSERT_NE(f, nullptr);
    char text[32] = {};
    EXPECT_NE(fgets(text, sizeof(text), f), nullptr);
    fclose(f);
    unlink(tmpl);
    EXPECT_STREQ(text, "written");
}

TEST(Pipes, RejectNullArguments)
{
    FILE* stream = reinterpret_cast<FILE*>(1);
    EXPECT_FALSE(PlatformPopen(&stream, nullptr, 0));
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(PlatformPopen(nullptr, "true", 0));
    EXPECT_FALSE(PlatformPclose(nullptr));
    char line[8];
    EXPECT_EQ(PlatformReadLine(nullptr, line, sizeof(line)), nullptr);
    ASSERT_TRUE(PlatformPopen(&stream, "echo x", 0));
    EXPECT_EQ(PlatformReadLine(stream, nullptr, 8), nullptr);
    EXPECT_EQ(PlatformReadLine(stream, line, 0), nullptr);
    EXPECT_TRUE(PlatformPclose(stream));
}

// ---- process queries -------------------------------------------------------

// A sleeping child whose command line starts with the given name; killed and
// reaped at the end of the scope. With a uid, it runs as that user.
class Child {
public:
    explicit Child(const std::string& argv0, uid_t uid = static_cast<uid_t>(-1))
    {
        m_pid = fork();
        if (m_pid == 0) {
            if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0))
                _exit(127);
            execl("/bin/sleep", argv0.c_str(), "30", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

    // Waits until the child has exec'ed (its command line is the new one).
    bool WaitForCommandLine(const std::string& argv0) const
    {
        std::string path = "/proc/" + std::to_string(m_pid) + "/cmdline";
        for (int i = 0; i < 500; ++i) {
            FILE* f = fopen(path.c_str(), "r");
            if (f) {
                char buffer[256] = {};
                size_t n = fread(buffer, 1, sizeof(buffer) - 1, f);
                fclose(f);
                if (n > 0 && argv0 == buffer)
                    return true;
            }
            usleep(10000);
        }
        return false;
    }

    // Kills the child and waits until it is a zombie, without reaping it.
    bool MakeZombie()
    {
        kill(m_pid, SIGKILL);
        siginfo_t info;
        return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) == 0;
    }

private:
    pid_t m_pid = -1;
};

std::string UniqueName(const char* what)
{
    static int counter = 0;
    return std::string("vireo-") + what + "-" + std::to_string(getpid()) + "-"
        + std::to_string(++counter);
}

TEST(ProcessQueries, FindsARunningProgramOfTheUser)
{
    std::string name = UniqueName("probe");
    Child child(name);
    ASSERT_TRUE(child.WaitForCommandLine(name));
    EXPECT_TRUE(PlatformIsProcessRunning(name.c_str(), false));
    EXPECT_TRUE(PlatformIsProcessRunning(name.c_str(), true));
    EXPECT_TRUE(PlatformIsProcessNamed(child.pid(), name.c_str()));
    // Part of the command text is enough.
    EXPECT_TRUE(PlatformIsProcessRunning(name.substr(0, name.size() - 1).c_str(), false));
}

TEST(ProcessQueries, NotFooledByTheQueryItself)
{
    // Only a "ps | grep NAME" pipeline would have this name in its own
    // command line.
    std::string name = UniqueName("absent");
    EXPECT_FALSE(PlatformIsProcessRunning(name.c_str(), false));
    EXPECT_FALSE(PlatformIsProcessRunning(name.c_str(), true));
}

TEST(ProcessQueries, IgnoresTextSearchesAndZombies)
{
    std::string name = UniqueName("searched");
    Child search("grep-" + name);
    ASSERT_TRUE(search.WaitForCommandLine("grep-" + name));
    EXPECT_FALSE(PlatformIsProcessRunning(name.c_str(), false));

    std::string dead = UniqueName("dead");
    Child zombie(dead);
    ASSERT_TRUE(zombie.WaitForCommandLine(dead));
    ASSERT_TRUE(zombie.MakeZombie());
    EXPECT_FALSE(PlatformIsProcessRunning(dead.c_str(), true));
    EXPECT_FALSE(PlatformIsProcessRunning("defunct", true));
}

TEST(ProcessQueries, OwnProcessNameChecksTheOwnCommandLineOnly)
{
    pid_t self = getpid();
    EXPECT_TRUE(PlatformIsProcessNamed(self, program_invocation_short_name));

    // Another process with that name runs, and its id may share digits with
    // ours: still not our name.
    std::string name = UniqueName("other");
    Child child(name);
    ASSERT_TRUE(child.WaitForCommandLine(name));
    EXPECT_FALSE(PlatformIsProcessNamed(self, name.c_str()));

    EXPECT_FALSE(PlatformIsProcessNamed(self, ""));
    EXPECT_FALSE(PlatformIsProcessNamed(self, nullptr));
    EXPECT_FALSE(PlatformIsProcessNamed(0, program_invocation_short_name));
    EXPECT_FALSE(PlatformIsProcessNamed(-1, program_invocation_short_name));
    EXPECT_FALSE(PlatformIsProcessNamed(INT_MAX, program_invocation_short_name)); // above pid_max
    EXPECT_FALSE(PlatformIsProcessRunning("", true));
    EXPECT_FALSE(PlatformIsProcessRunning(nullptr, true));
}

TEST(ProcessQueries, OtherUsersProcessesOnlyWhenAllUsersAreAsked)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    const uid_t nobody = 65534;
    std::string name = UniqueName("nobody");
    Child child(name, nobody);
    ASSERT_TRUE(child.WaitForCommandLine(name));
    EXPECT_FALSE(PlatformIsProcessRunning(name.c_str(), false));
    EXPECT_TRUE(PlatformIsProcessRunning(name.c_str(), true));
    EXPECT_FALSE(PlatformIsProcessNamed(child.pid(), name.c_str()));
}

} // namespace
