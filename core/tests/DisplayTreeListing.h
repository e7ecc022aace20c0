#pragma once

// The display-tree listing of the tests: opens a movie through the
// player's top-level open on a test platform player (a file URL, the
// request served by the platform's file stream), drives the heartbeat with
// an injected clock and lists the display tree after every frame.

#include "core/CorePlayer.h"

#include <cstdint>
#include <string>

class SObject;

namespace coreTest {

// One line per object, children indented under their parent: depth, kind,
// character id, name, matrix, colour transform, ratio, clip depth, visible
// flag, button state and (for a timeline's root) the timeline's frame.
std::string ListDisplayTree(const SObject* root);
// The main timeline's children only, in the form of the scene states.
std::string ListTopLevel(const SObject* movieRoot);

// A clock the player reads through its tick source.
struct TestClock {
    int32_t now = 1000;
    static int32_t Read(void* clock) { return static_cast<TestClock*>(clock)->now; }
};

// Drives one player: open, then heartbeats of a fixed tick length.
class Playback {
public:
    Playback(CorePlayer* player, TestClock* clock) : player(player), clock(clock)
    {
        player->m_tickSource = &TestClock::Read;
        player->m_tickSourceContext = clock;
    }
    // Opens a local file and serves its whole request; false when the movie
    // did not start.
    bool Open(const std::string& path);
    // Heartbeats of tickMs until a frame was stepped (at most `limit`).
    bool NextFrame(int32_t tickMs, int limit = 1000);
    // The main timeline's root object, or null.
    SObject* MovieRoot() const;

    CorePlayer* player;
    TestClock* clock;
};

#ifdef VIREO_SCENE_DIR
// The path of a committed scene movie ("nested-sprites-v10").
std::string ScenePath(const std::string& movie);
#endif

} // namespace coreTest
