// Content commands: prefix and word in any case, the boolean arguments, the
// one quit, and the exec command's safe form.

#include "shell/linux/app/TWCommand.h"
#include "shell/linux/app/tests/HostFixture.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shellTest;

namespace {

using ContentCommand = HostTest;

TEST_F(ContentCommand, QuitEndsTheLoopOnceInAnyCase)
{
    StandaloneApplication* application = StandaloneApplication::Instance(PlatformGlobals::Get(), player);
    EXPECT_FALSE(HandleTWCommand(player, "TWCommand: quit", nullptr, false)); // a blank matches nothing
    EXPECT_FALSE(HandleTWCommand(player, "quit", nullptr, false));            // no prefix
    EXPECT_EQ(application->QuitRequests(), 0);
    EXPECT_FALSE(HandleTWCommand(player, "twcommand:QUIT", nullptr, false));
    EXPECT_FALSE(HandleTWCommand(player, "TWCommand:quit", nullptr, false));
    EXPECT_EQ(application->QuitRequests(), 2);
    EXPECT_TRUE(application->QuitRequested());
}

TEST_F(ContentCommand, StageSettings)
{
    struct Case {
        const char* command;
        const char* argument;
        bool fullScreen, trapAllKeys, showMenu;
        int scaleMode;
    } cases[] = {
        // Each row starts from the state the row before left.
        {"TWCommand:fullscreen", "true", true, false, true, 0},
        {"TWCommand:FullScreen", "TOGGLE", false, false, true, 0},
        {"TWCOMMAND:fullscreen", "1", true, false, true, 0},
        {"TWCommand:fullscreen", "toggle", false, false, true, 0},
        {"TWCommand:fullscreen", "yes", true, false, true, 0},
        {"TWCommand:fullscreen", "false", false, false, true, 0},
        {"TWCommand:fullscreen", nullptr, false, false, true, 0},
        {"TWCommand:trapallkeys", "True", false, true, true, 0},
        {"TWCommand:trapAllKeys", "0", false, false, true, 0},
        {"TWCommand:allowscale", "false", false, false, true, 3},
        {"TWCommand:ALLOWSCALE", "2.5", false, false, true, 0},
        {"TWCommand:showmenu", "false", false, false, false, 0},
        {"TWCommand:showmenu", "on", false, false, false, 0}, // "on" is not true
        {"TWCommand:showmenu", "-1", false, false, true, 0},
        {"TWCommand:unknown", "true", false, false, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(HandleTWCommand(player, c.command, c.argument, false));
        EXPECT_EQ(player->IsFullScreen(), c.fullScreen) << c.command << " " << (c.argument ? c.argument : "-");
        EXPECT_EQ(player->m_trapAllKeys, c.trapAllKeys) << c.command;
        EXPECT_EQ(player->m_showMenu, c.showMenu) << c.command << " " << (c.argument ? c.argument : "-");
        EXPECT_EQ(player->m_scaleMode, c.scaleMode) << c.command;
    }
}

TEST(ContentExec, ProgramNames)
{
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"run_me.sh", true}, {"A9", true}, {"a-b", false}, {"../x", false}, {"a/b", false},
                 {"..", false}, {".", false}, {"", false}, {"a b", false}, {"$(x)", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeProgramName(c.name), c.safe) << c.name;
}

TEST(ContentExec, OnlyRegularExecutablesInTheFolderStartWithoutAShell)
{
    const std::string folder = "/tmp/vireo-exec-" + std::to_string(getpid());
    const std::string marker = folder + "/ran";
    mkdir(folder.c_str(), 0700);
    // The script writes its own first argument, so a shell would show.
    FILE* f = fopen((folder + "/tool").c_str(), "w");
    fprintf(f, "#!/bin/sh\necho \"$1\" > %s\n", marker.c_str());
    fclose(f);
    chmod((folder + "/tool").c_str(), 0700);
    FILE* plain = fopen((folder + "/plain").c_str(), "w");
    fclose(plain);
    symlink((folder + "/tool").c_str(), (folder + "/link").c_str());
    mkdir((folder + "/sub").c_str(), 0700);

    EXPECT_EQ(SpawnProgramIn(folder.c_str(), "plain"), -1); // not executable
    EXPECT_EQ(SpawnProgramIn(folder.c_str(), "link"), -1);  // symbolic link
    EXPECT_EQ(SpawnProgramIn(folder.c_str(), "sub"), -1);   // a folder
    EXPECT_EQ(SpawnProgramIn(folder.c_str(), "missing"), -1);
    const int child = SpawnProgramIn(folder.c_str(), "tool");
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char line[64] = {};
    FILE* out = fopen(marker.c_str(), "r");
    ASSERT_TRUE(out);
    fgets(line, sizeof line, out);
    fclose(out);
    EXPECT_STREQ(line, "tool\n");
    for (const char* name : {"/ran", "/tool", "/plain", "/link"})
        unlink((folder + name).c_str());
    rmdir((folder + "/sub").c_str());
    rmdir(folder.c_str());
}

TEST_F(ContentCommand, ExecRunsBesideALocalMovieOnly)
{
    const std::string folder = "/tmp/vireo-movie-" + std::to_string(getpid());
    const std::string marker = folder + "/ran";
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/twcommand").c_str(), 0700);
    const std::string tool = folder + "/twcommand/tool";
    FILE* f = fopen(tool.c_str(), "w");
    fprintf(f, "#!/bin/sh\ntouch %s\n", marker.c_str());
    fclose(f);
    chmod(tool.c_str(), 0700);
    auto ranWithin = [&](int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (access(marker.c_str(), F_OK) == 0)
                return true;
            usleep(10000);
        }
        return false;
    };
    // A movie from the network starts nothing.
    player->m_movieFilePath.clear();
    HandleTWCommand(player, "TWCommand:exec", "tool", false);
    EXPECT_FALSE(ranWithin(200));
    player->m_movieFilePath = folder + "/movie.swf";
    HandleTWCommand(player, "TWCommand:exec", "../twcommand/tool", false);
    EXPECT_FALSE(ranWithin(200));
    HandleTWCommand(player, "TWCommand:Exec", "tool", false);
    EXPECT_TRUE(ranWithin(2000));
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    unlink(marker.c_str());
    unlink(tool.c_str());
    rmdir((folder + "/twcommand").c_str());
    rmdir(folder.c_str());
}

} // namespace
