// Key translation from GDK key values and modifier state, and the key state
// read from a private Xvfb while xdotool holds keys.

// GoogleTest before Xlib: Xlib's None macro would rename its types.
#include <gtest/gtest.h>

#include "shell/linux/ui/Cursors.h"
#include "shell/linux/ui/KeyTranslation.h"

#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using UnixKeys::kAltMask;
using UnixKeys::kControlMask;
using UnixKeys::kShiftMask;

struct KeyCase {
    const char* name;
    uint32_t keyval, state;
    int textLength, swfVersion;
    bool delivered;
    TranslatedKey expect;
};

TEST(KeyTranslation, TableOfCases)
{
    const KeyCase cases[] = {
        // Control with c, x, v, a: editing commands, control cleared.
        {"ctrl+c", 'c', kControlMask, 1, 10, true, {10, true, false, false, false, false}},
        {"ctrl+X", 'X', kControlMask | kShiftMask, 1, 10, true, {9, true, true, false, false, false}},
        {"ctrl+v", 'v', kControlMask, 1, 10, true, {11, true, false, false, false, false}},
        {"ctrl+a", 'a', kControlMask, 1, 10, true, {12, true, false, false, false, false}},
        {"ctrl+b", 'b', kControlMask, 1, 10, true, {'b', false, false, true, false, false}},
        // Keypad digits are characters with the keypad flag; Num Lock is
        // special and keypad too.
        {"keypad 7", XK_KP_7, 0, 1, 10, true, {'7', false, false, false, false, true}},
        {"keypad +", XK_KP_Add, 0, 1, 10, true, {'+', false, false, false, false, true}},
        {"num lock", XK_Num_Lock, 0, 0, 10, true, {24, true, false, false, false, true}},
        {"keypad left", XK_KP_Left, 0, 0, 10, true, {1, true, false, false, false, true}},
        // Characters: converted to Unicode from SWF 6 on, raw before.
        {"e acute swf 5", 0x00E9, 0, 1, 5, true, {0xE9, false, false, false, false, false}},
        {"euro swf 6", XK_EuroSign, 0, 1, 6, true, {0x20AC, false, false, false, false, false}},
        {"euro swf 5", XK_EuroSign, 0, 1, 5, true, {int32_t(XK_EuroSign), false, false, false, false, false}},
        // Special keys with modifiers.
        {"shift+tab", XK_ISO_Left_Tab, kShiftMask, 0, 10, true, {18, true, true, false, false, false}},
        {"alt+F1", XK_F1, kAltMask, 0, 10, true, {41, true, false, false, true, false}},
        {"F15", XK_F15, 0, 0, 10, true, {55, true, false, false, false, false}},
        {"space", XK_space, 0, 1, 10, true, {32, true, false, false, false, false}},
        {"print", XK_Print, 0, 0, 10, true, {0, true, false, false, false, false}},
        // Without text and without a code nothing is delivered.
        {"dead key", XK_dead_acute, 0, 0, 10, false, {}},
        {"F16", XK_F16, 0, 0, 10, false, {}},
    };
    for (const KeyCase& c : cases) {
        TranslatedKey key = {};
        const bool delivered = UnixKeys::Translate(c.keyval, c.state, c.textLength, c.swfVersion, false, &key);
        EXPECT_EQ(delivered, c.delivered) << c.name;
        if (!delivered)
            continue;
        EXPECT_EQ(key.code, c.expect.code) << c.name;
        EXPECT_EQ(key.special, c.expect.special) << c.name;
        EXPECT_EQ(key.shift, c.expect.shift) << c.name;
        EXPECT_EQ(key.control, c.expect.control) << c.name;
        EXPECT_EQ(key.alt, c.expect.alt) << c.name;
        EXPECT_EQ(key.keypad, c.expect.keypad) << c.name;
    }
}

TEST(KeyTranslation, RestrictedModeLetsArrowsSpaceAndTabPass)
{
    struct {
        uint32_t keyval;
        bool passes;
    } cases[] = {{XK_Left, true}, {XK_Right, true}, {XK_Up, true},  {XK_Down, true},
                 {XK_space, true}, {XK_Tab, true},  {'a', false},    {XK_Return, false}, {XK_Escape, false}};
    for (const auto& c : cases) {
        TranslatedKey key = {};
        ASSERT_TRUE(UnixKeys::Translate(c.keyval, 0, 1, 10, false, &key));
        EXPECT_EQ(UnixKeys::PassesRestrictedMode(key), c.passes) << std::hex << c.keyval;
    }
    TranslatedKey keypad = {};
    ASSERT_TRUE(UnixKeys::Translate(XK_KP_5, kShiftMask, 1, 10, false, &keypad));
    const VireoKey vk = UnixKeys::ToVireoKey(keypad, true);
    EXPECT_EQ(vk.key, '5');
    EXPECT_TRUE(vk.shift);
    EXPECT_TRUE(vk.isDown);
    EXPECT_EQ(vk.location, UnixKeys::kKeyLocationNumPad);
}

// A private Xvfb for the key-state and cursor cases, ended by its process id.
class XServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One private server at a time across every test process: two tests
        // choosing the same free number would otherwise share a server.
        serialLock = open("/tmp/vireo-xserver-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (serialLock >= 0)
            flock(serialLock, LOCK_EX);
        for (int number = 290, tries = 0; number < 390 && tries < 20 && !display; number++) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            struct stat st;
            if (stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0)
                continue;
            tries++;
            name = ":" + std::to_string(number);
            server = Spawn({"Xvfb", name, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, false);
            if (server <= 0)
                break;
            // Bounded wait for the socket; a server that ends (its number
            // was taken after all) sends us to the next number.
            bool ended = false;
            for (int i = 0; i < 300 && !ended && stat(socket.c_str(), &st) != 0; i++) {
                usleep(20000);
                ended = waitpid(server, nullptr, WNOHANG) == server;
            }
            if (ended) {
                server = 0;
                continue;
            }
            display = XOpenDisplay(name.c_str());
            if (!display)
                EndServer();
        }
        if (!display)
            GTEST_SKIP() << "no Xvfb";
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        EndServer();
        if (serialLock >= 0)
            close(serialLock);
    }
    void EndServer()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        server = 0;
    }
    pid_t Spawn(const std::vector<std::string>& argv, bool onDisplay)
    {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; e++)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0)
                env.push_back(*e);
        if (onDisplay)
            env.push_back("DISPLAY=" + name);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
            return -1;
        return pid;
    }
    // Runs xdotool on the display and waits (bounded by its own timeout).
    void Xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"timeout", "10", "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = Spawn(argv, true);
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string name;
    pid_t server = 0;
    Display* display = nullptr;
    int serialLock = -1;
};

TEST_F(XServer, KeyStateWhileKeysAreHeldAndLocksOn)
{
    EXPECT_EQ(UnixKeys::GetKeyState(display, 65, true), 0);
    Xdotool({"keydown", "a"});
    EXPECT_EQ(UnixKeys::GetKeyState(display, 65, true), -1);
    EXPECT_EQ(UnixKeys::GetKeyState(display, 65, false), 0) << "no keyboard focus";
    EXPECT_EQ(UnixKeys::GetKeyState(display, 66, true), 0);
    Xdotool({"keyup", "a"});
    EXPECT_EQ(UnixKeys::GetKeyState(display, 65, true), 0);
    Xdotool({"keydown", "shift"});
    EXPECT_EQ(UnixKeys::GetKeyState(display, 16, true), -1);
    Xdotool({"keyup", "shift"});
    // Caps Lock: -1 while pressed, 1 once on, 0 when off again.
    EXPECT_EQ(UnixKeys::GetKeyState(display, 20, true), 0);
    Xdotool({"keydown", "Caps_Lock"});
    EXPECT_EQ(UnixKeys::GetKeyState(display, 20, true), -1);
    Xdotool({"keyup", "Caps_Lock"});
    EXPECT_EQ(UnixKeys::GetKeyState(display, 20, true), 1);
    Xdotool({"key", "Caps_Lock"});
    EXPECT_EQ(UnixKeys::GetKeyState(display, 20, true), 0);
    // Codes out of range read 0.
    EXPECT_EQ(UnixKeys::GetKeyState(display, 0, true), 0);
    EXPECT_EQ(UnixKeys::GetKeyState(display, 224, true), 0);
}

TEST_F(XServer, CursorKindsAndPointerQuery)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(UnixCursors::InstallStandardCursors(display, window));
    const Cursor arrow = UnixCursors::GetCurrentCursor();
    EXPECT_NE(arrow, 0u);
    EXPECT_TRUE(UnixCursors::SetSystemCursor(display, window, UnixCursors::kButton));
    EXPECT_NE(UnixCursors::GetCurrentCursor(), arrow);
    const Cursor button = UnixCursors::GetCurrentCursor();
    // Kind 5, and kinds above 6, change nothing and answer false.
    EXPECT_FALSE(UnixCursors::SetSystemCursor(display, window, UnixCursors::kNone));
    EXPECT_FALSE(UnixCursors::SetSystemCursor(display, window, 7));
    EXPECT_FALSE(UnixCursors::SetSystemCursor(display, window, -1));
    EXPECT_EQ(UnixCursors::GetCurrentCursor(), button);
    EXPECT_FALSE(UnixCursors::SetSystemCursor(display, 0, UnixCursors::kArrow));
    // The pointer outside the window reads as the nearest viewport point.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 400, 300);
    XSync(display, False);
    SPOINT point = {};
    ASSERT_TRUE(UnixCursors::QueryPointer(display, window, {0, 200, 0, 100}, &point));
    EXPECT_EQ(point.x, 200);
    EXPECT_EQ(point.y, 100);
    XWarpPointer(display, None, window, 0, 0, 0, 0, 30, 40);
    XSync(display, False);
    ASSERT_TRUE(UnixCursors::QueryPointer(display, window, {0, 200, 0, 100}, &point));
    EXPECT_EQ(point.x, 30);
    EXPECT_EQ(point.y, 40);
    UnixCursors::FreeStandardCursors(display);
    EXPECT_EQ(UnixCursors::GetCurrentCursor(), 0u);
    XDestroyWindow(display, window);
}

} // namespace
