// Timelines played by the player: the committed scene movies opened through
// the top-level open, stepped by the heartbeat on an injected clock, and
// the faults of content (self-nesting, exponential trees, freed
// definitions, quit and termination inside the player's own entries).

#include "core/tests/DisplayTreeListing.h"
#include "core/tests/TestPlatformPlayer.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/ScriptPlayer.h"
#include "platform/PlatformSettings.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include "SceneStates.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace coreTest;

namespace {

class Timelines : public PlayerTest {
protected:
    // Opens a committed scene movie; false when it did not start.
    bool open(const std::string& movie)
    {
        if (!player && !makePlayer())
            return false;
        playback = std::make_unique<Playback>(player, &clock);
        bool started = false;
        inGC([&] { started = playback->Open(ScenePath(movie)); });
        return started;
    }
    bool nextFrame(int32_t tickMs = 10)
    {
        bool stepped = false;
        inGC([&] { stepped = playback->NextFrame(tickMs); });
        return stepped;
    }
    SObject* movieRoot() const { return playback->MovieRoot(); }
    ScriptPlayer* movie() const { return player->m_rootPlayer; }

    TestClock clock;
    std::unique_ptr<Playback> playback;
};

// Children of obj by depth.
std::map<int32_t, SObject*> ByDepth(const SObject* obj)
{
    std::map<int32_t, SObject*> out;
    for (SObject* c = obj->m_firstChild; c; c = c->m_nextSibling)
        out[c->m_depth] = c;
    return out;
}

// What a frame says of an object: matrix, colour transform, ratio.
std::string Shown(const SObject* obj)
{
    const MATRIX& m = obj->m_matrix;
    const CXFORM& c = obj->Aux()->colorTransform;
    char text[200];
    snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d %d,%d,%d,%d,%d,%d,%d,%d r%u", m.a, m.b, m.c, m.d, m.tx, m.ty,
             c.rMult, c.gMult, c.bMult, c.aMult, c.rAdd, c.gAdd, c.bAdd, c.aAdd, obj->Aux()->ratio);
    return text;
}

int32_t TimelineFrame(const SObject* obj)
{
    return obj && obj->m_thread && obj->m_thread->m_rootObject == obj ? obj->m_thread->m_currentFrame : -100;
}

TEST_F(Timelines, EveryFrameOfEverySceneHoldsWhatTheSceneDescribes)
{
    for (const SceneState& expected : kSceneStates) {
        SCOPED_TRACE(expected.name);
        ASSERT_TRUE(open(expected.name));
        // The first frame shows when the movie starts; the heartbeat steps
        // the others. The states end at the last frame.
        std::string states;
        int frames = 0;
        const std::string want = expected.states;
        for (;;) {
            states += ListTopLevel(movieRoot());
            states += "frame " + std::to_string(++frames) + "\n";
            if (states.size() >= want.size() || !nextFrame())
                break;
        }
        EXPECT_EQ(states, want);
    }
}

TEST_F(Timelines, NestedSpritesLoopOnTheirOwn)
{
    ASSERT_TRUE(open("nested-sprites-v10"));
    // The blinker (depth 1) has two frames, the spinner (depth 2) three.
    std::vector<int32_t> blinker, spinner, inner;
    SObject* before = nullptr;
    for (int f = 0; f < 4; f++) {
        std::map<int32_t, SObject*> top = ByDepth(movieRoot());
        before = top[2];
        blinker.push_back(TimelineFrame(top[1]));
        spinner.push_back(TimelineFrame(top[2]));
        // The spinner inside the blinker runs its own three frames.
        inner.push_back(TimelineFrame(ByDepth(top[1])[1]));
        ASSERT_TRUE(nextFrame());
    }
    EXPECT_EQ(blinker, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(spinner, (std::vector<int32_t>{0, 1, 2, 0}));
    // The blinker's spinner is kept across the blinker's loop (same depth,
    // same definition): it keeps counting.
    EXPECT_EQ(inner, (std::vector<int32_t>{0, 1, 2, 0}));

    // Frame 4 removes the top spinner, frame 5 places a new one.
    EXPECT_EQ(ByDepth(movieRoot()).count(2), 0u);
    ASSERT_TRUE(nextFrame());
    SObject* placed = ByDepth(movieRoot())[2];
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, before);
    EXPECT_EQ(TimelineFrame(placed), 0);
}

TEST_F(Timelines, GoingBackKeepsSameDefinitionsAndRecreatesTheRest)
{
    struct Case {
        const char* movie;
        int lastFrame;
    };
    for (const Case& c : {Case{"nested-sprites-v10", 6}, Case{"color-transforms-v10", 3}, Case{"clip-layers-v10", 3},
                          Case{"morph-shapes-v10", 3}}) {
        SCOPED_TRACE(c.movie);
        destroyPlayer();
        ASSERT_TRUE(open(c.movie));
        const std::string first = ListTopLevel(movieRoot());
        for (int f = 0; f < c.lastFrame; f++)
            ASSERT_TRUE(nextFrame());
        ASSERT_EQ(movie()->m_currentFrame, c.lastFrame);
        std::map<int32_t, SObject*> old = ByDepth(movieRoot());
        std::map<int32_t, std::string> oldLine;
        for (auto& [depth, obj] : old)
            oldLine[depth] = Shown(obj);
        inGC([&] { movie()->GotoFrame(0); });
        EXPECT_EQ(movie()->m_currentFrame, 0);
        EXPECT_EQ(ListTopLevel(movieRoot()), first);
        for (auto& [depth, obj] : ByDepth(movieRoot())) {
            SCOPED_TRACE(depth);
            auto was = old.find(depth);
            if (was == old.end())
                continue;
            const std::string now = Shown(obj);
            const bool sameDefinition = was->second->m_character == obj->m_character;
            // A sprite of the same definition stays and takes the frame's
            // transform; another object stays only when nothing changed.
            if (sameDefinition && (obj->m_kind == kCharSprite || oldLine[depth] == now))
                EXPECT_EQ(obj, was->second) << oldLine[depth] << " " << now << " kind " << obj->m_kind;
            else
                EXPECT_NE(obj, was->second) << oldLine[depth] << " " << now << " kind " << obj->m_kind;
        }
        // A go-to stops the timeline.
        EXPECT_FALSE(movie()->m_flags & kThreadPlaying);
    }
}

TEST_F(Timelines, GoToPlayAndTheEndOfATimeline)
{
    ASSERT_TRUE(open("solid-shapes-v10")); // six frames
    ScriptThread* t = movie();
    inGC([&] {
        // A negative frame is frame 0; a go-to stops the timeline.
        t->GotoFrame(-5);
        EXPECT_EQ(t->m_currentFrame, 0);
        EXPECT_FALSE(t->m_flags & kThreadPlaying);
        // A seek to the current frame reads no tags.
        const int32_t pos = t->m_stream.pos;
        EXPECT_EQ(t->SeekFrame(0, true), 0);
        EXPECT_EQ(t->m_stream.pos, pos);
        // Play from the last frame of a timeline that does not loop starts
        // again at 0 when asked to.
        t->GotoFrame(5);
        t->m_flags &= ~uint16_t(kThreadLoop);
        t->Play(true);
        EXPECT_EQ(t->m_currentFrame, 0);
        EXPECT_TRUE(t->m_flags & kThreadPlaying);
        // Without the loop flag the timeline stops at its end.
        for (int f = 0; f < 8; f++)
            t->DoFrame(1);
        EXPECT_EQ(t->m_currentFrame, 5);
        EXPECT_FALSE(t->m_flags & kThreadPlaying);
    });
    // A one-frame looping timeline at its end does not seek again: it stops.
    inGC([&] { ASSERT_TRUE(playback->Open(std::string(VIREO_FIXTURE_DIR) + "/haxe-empty.swf")); });
    ASSERT_EQ(movie()->m_currentFrame, 0);
    inGC([&] { movie()->DoFrame(1); });
    EXPECT_EQ(movie()->m_currentFrame, 0);
    EXPECT_FALSE(movie()->m_flags & kThreadPlaying);
}

TEST_F(Timelines, AMainTimelineWaitsForItsFramesToArrive)
{
    ASSERT_TRUE(makePlayer());
    FILE* f = fopen(ScenePath("solid-shapes-v7").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> file(1 << 16);
    file.resize(fread(file.data(), 1, file.size(), f));
    fclose(f);
    // The bytes up to the end of the third frame's ShowFrame: the tags
    // after the header (an uncompressed movie) walked to the third.
    ASSERT_EQ(file[0], 'F');
    size_t at = 8 + (5 + 4 * (file[8] >> 3) + 7) / 8 + 4;
    size_t cut = 0;
    int shows = 0;
    while (at + 2 <= file.size() && shows < 3) {
        const uint32_t header = file[at] | file[at + 1] << 8;
        uint32_t length = header & 0x3F;
        at += 2;
        if (length == 0x3F) {
            length = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24;
            at += 4;
        }
        at += length;
        if (header >> 6 == 1 && ++shows == 3)
            cut = at;
    }
    ASSERT_EQ(shows, 3);
    inGC([&] {
        ScriptPlayer* m = player->m_rootPlayer;
        m->StreamData(file.data(), int32_t(cut));
        ASSERT_TRUE(m->CheckLoaded());
        player->RootMovieReady();
        EXPECT_EQ(m->m_framesLoaded, 2);
        for (int i = 0; i < 5; i++)
            m->DoFrame(1);
        EXPECT_EQ(m->m_currentFrame, 2);
        EXPECT_TRUE(m->m_flags & kThreadPlaying);
        // The rest arrives: the timeline goes on.
        m->StreamData(file.data() + cut, int32_t(file.size() - cut));
        m->DoFrame(1);
        EXPECT_EQ(m->m_currentFrame, 3);
    });
}

TEST_F(Timelines, ASpriteWithButtonEventsGoesToItsStateLabels)
{
    struct Case {
        uint32_t event;
        bool labelFlag;
        int32_t frame;
    };
    const Case cases[] = {
        {0x400, false, 2},   // press: "_down"
        {0x1000, false, 0},  // releaseOutside: "_up"
        {0x2000, false, 1},  // rollOver: "_over"
        {0x10000, false, 1}, // dragOut: "_over"
        {0x10000, true, 0},  // dragOut with the flag: "_up"
        {0x8000, false, 2},  // dragOver: "_down"
    };
    for (const char* name : {"button-sprite-v7", "button-sprite-v10"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open(name));
        SObject* clip = ByDepth(movieRoot())[1];
        ASSERT_NE(clip, nullptr);
        ScriptThread* t = clip->m_thread;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.event);
            inGC([&] { t->DispatchClipEvent(c.event, 0, c.labelFlag, false, nullptr); });
            EXPECT_EQ(t->m_currentFrame, c.frame);
        }
    }
    // Once-per-frame events: a second load in the frame is not delivered
    // again until the next enterFrame.
    ScriptThread* t = ByDepth(movieRoot())[1]->m_thread;
    inGC([&] {
        t->DispatchClipEvent(kClipEnterFrame, 0, false, false, nullptr);
        t->DispatchClipEvent(kClipLoad, 0, false, false, nullptr);
        EXPECT_TRUE(t->m_clipEventRecord & kClipLoad);
        t->DispatchClipEvent(kClipEnterFrame, 0, false, false, nullptr);
        EXPECT_FALSE(t->m_clipEventRecord & kClipLoad);
    });
}

TEST_F(Timelines, ACollectionAtEveryAllocationLosesNothingInUse)
{
    // A collector that collects whenever it allocates: every placement,
    // timeline and seek runs with collections in its middle.
    delete gc;
    gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kGreedy, nullptr);
    for (const char* name : {"nested-sprites-v10", "fault-bitmap-churn-v10", "clip-layers-v7"}) {
        SCOPED_TRACE(name);
        destroyPlayer();
        ASSERT_TRUE(open(name));
        std::vector<std::string> frames{ListTopLevel(movieRoot())};
        for (int f = 0; f < 8; f++) {
            ASSERT_TRUE(nextFrame(100));
            frames.push_back(ListTopLevel(movieRoot()));
            (void)ListDisplayTree(movieRoot()); // every object still readable
        }
        inGC([&] {
            movie()->GotoFrame(0);
            gc->collect();
        });
        EXPECT_EQ(ListTopLevel(movieRoot()), frames[0]);
        // The same frames again after the go-to back.
        inGC([&] { movie()->Play(false); });
        for (size_t f = 1; f < 4; f++) {
            ASSERT_TRUE(nextFrame(100));
            EXPECT_EQ(ListTopLevel(movieRoot()), frames[f]);
        }
    }
}

TEST_F(Timelines, ASpriteThatPlacesItselfIsRefused)
{
    PlatformSettings::Get().errorReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    player->texts = {{114, "Warning: Failed to place object at depth %d."}};
    TraceCapture trace;
    for (const char* name : {"fault-self-nesting-v7", "fault-self-nesting-v10"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open(name));
        for (int f = 0; f < 4; f++) {
            SObject* loop = ByDepth(movieRoot())[1];
            ASSERT_NE(loop, nullptr);
            // The loop holds its dot; its own copy was refused.
            std::map<int32_t, SObject*> inside = ByDepth(loop);
            EXPECT_EQ(inside.size(), 1u);
            EXPECT_EQ(inside[1]->m_kind, kCharShape);
            ASSERT_TRUE(nextFrame());
        }
    }
    EXPECT_FALSE(trace.lines.empty());
    EXPECT_EQ(trace.lines[0], "Warning: Failed to place object at depth 2.\n");
}

TEST_F(Timelines, TheDisplayTreeIsNoDeeperThanItsCap)
{
    ASSERT_TRUE(makePlayer());
    // The stage's root, the movie's root and one level of sprites.
    player->m_maxDisplayDepth = 3;
    ASSERT_TRUE(open("nested-sprites-v10"));
    for (int f = 0; f < 3; f++) {
        std::map<int32_t, SObject*> top = ByDepth(movieRoot());
        ASSERT_EQ(top.size(), 2u);
        for (auto& [depth, sprite] : top)
            EXPECT_EQ(sprite->m_firstChild.value(), nullptr);
        ASSERT_TRUE(nextFrame());
    }
}

TEST_F(Timelines, AnExponentialTreeStopsAtTheObjectCap)
{
    ASSERT_TRUE(makePlayer());
    player->m_maxPlacedObjects = 5000;
    ASSERT_TRUE(open("fault-deep-tree-v10"));
    EXPECT_EQ(player->m_placedObjects, 5000);
    ASSERT_TRUE(nextFrame());
    EXPECT_LE(player->m_placedObjects, 5000);
    // A reset releases every object.
    inGC([&] { player->ClearAll(true); });
    EXPECT_EQ(player->m_placedObjects, 0);
    inGC([&] { gc->collect(); });
}

TEST_F(Timelines, FreedDefinitionsGoWithTheirLastObject)
{
    for (const char* name : {"fault-bitmap-churn-v7", "fault-bitmap-churn-v10"}) {
        SCOPED_TRACE(name);
        destroyPlayer();
        ASSERT_TRUE(open(name));
        auto orphans = [&] {
            int n = 0;
            for (CharacterDef* c = movie()->m_characters[ScriptPlayer::kOrphanList]; c; c = c->m_next)
                n++;
            return n;
        };
        // Six frames a loop, 200 loops: nothing piles up.
        for (int f = 0; f < 6 * 200; f++) {
            ASSERT_TRUE(nextFrame());
            ASSERT_LE(orphans(), 1);
            ASSERT_EQ(ByDepth(movieRoot()).size(), 1u);
        }
        EXPECT_LE(player->m_placedObjects, 3); // the movie's root, the card and the list root's
    }
}

TEST_F(Timelines, FrameClock)
{
    ASSERT_TRUE(open("solid-shapes-v10")); // 12 frames a second
    player->m_rootFramePeriod = 40;
    // A 40 ms period with 10 ms ticks: one frame every fourth tick.
    inGC([&] {
        player->m_frameDueTime = player->m_frameDueTime2 = clock.now + 40;
        std::string steps;
        for (int i = 0; i < 12; i++) {
            const int32_t before = player->m_frameCount;
            clock.now += 10;
            player->Heartbeat(true);
            steps += player->m_frameCount != before ? 'F' : '.';
        }
        EXPECT_EQ(steps, "...F...F...F");
    });
    // The clock advances by whole periods and re-phases after a stall.
    struct Case {
        double clock;
        int32_t tick;
        double after;
    };
    for (const Case& c : {Case{1040, 1100, 1080}, Case{1040, 1210, 1240}, Case{1040, 1000, 1080},
                          Case{5010, 1000, 1010}, Case{5000, 1000, 1000}, Case{1040, 1200, 1200}}) {
        SCOPED_TRACE(c.tick);
        player->m_frameDueTime = c.clock;
        player->m_frameStartTime = c.tick;
        player->m_frameClockSync = 1;
        inGC([&] { player->AdvanceFrames(); });
        EXPECT_EQ(player->m_frameDueTime, c.after);
        EXPECT_EQ(player->m_frameDueTime2, c.after);
    }
}

TEST_F(Timelines, SeveralDueFramesStepThatManyTimes)
{
    ASSERT_TRUE(open("nested-sprites-v10"));
    player->m_rootFramePeriod = 40;
    inGC([&] {
        player->m_frameDueTime = player->m_frameStartTime = clock.now;
        player->m_frameClockSync = 3;
        player->AdvanceFrames();
    });
    EXPECT_EQ(movie()->m_currentFrame, 3);
    EXPECT_EQ(player->m_droppedFrameCount, 2);
    EXPECT_EQ(player->m_frameCount, 3);
    EXPECT_EQ(player->m_frameClockSync, 0);
    // However many a heartbeat is told, it steps at most the frame rate.
    inGC([&] {
        player->m_frameClockSync = 1000000;
        player->AdvanceFrames();
    });
    EXPECT_EQ(player->m_frameCount, 3 + 25);
}

TEST_F(Timelines, TheClockSurvivesTheWrapOfTheTickCount)
{
    ASSERT_TRUE(open("solid-shapes-v10"));
    player->m_rootFramePeriod = 40;
    clock.now = INT32_MAX - 95;
    inGC([&] { player->m_frameDueTime = clock.now + 40.0; });
    int frames = 0;
    for (int i = 0; i < 40; i++) { // 400 ms across the wrap
        const int32_t before = player->m_frameCount;
        clock.now = int32_t(uint32_t(clock.now) + 10u);
        inGC([&] { player->Heartbeat(true); });
        frames += player->m_frameCount != before;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(CorePlayer::TickLag(INT32_MIN + 5, double(INT32_MAX) - 4), 10.0);
}

int s_quits = 0;
bool CountQuit(CorePlayer*, const char* command, const char*, bool hostFlag)
{
    EXPECT_STREQ(command, "TWCommand:quit");
    EXPECT_TRUE(hostFlag);
    s_quits++;
    return true;
}

TEST_F(Timelines, QuitSendsOneHostQuitAndResetsOnce)
{
    ASSERT_TRUE(open("nested-sprites-v10"));
    player->m_contentCommand = CountQuit;
    s_quits = 0;
    ASSERT_TRUE(nextFrame());
    player->SetQuitRequest(true);
    inGC([&] {
        for (int i = 0; i < 20; i++) {
            clock.now += 50;
            player->Heartbeat(true);
        }
    });
    EXPECT_EQ(s_quits, 1);
    EXPECT_TRUE(player->m_quitIssued);
    EXPECT_EQ(player->GetDisplayList()->m_root->m_firstChild.value(), nullptr);
    // The quitting player is left without a root movie.
    EXPECT_EQ(player->m_rootPlayer, nullptr);
    EXPECT_EQ(player->m_placedObjects, 0);
}

TEST_F(Timelines, AResetInsideTheFrameAdvanceEndsItsWalksCleanly)
{
    ASSERT_TRUE(open("nested-sprites-v10"));
    player->m_contentCommand = CountQuit;
    s_quits = 0;
    player->m_rootFramePeriod = 40;
    inGC([&] {
        // Three frames due and a quit raised while they run (content that
        // is cut short aborts its scripts): the reset comes inside the
        // advance.
        player->m_frameStartTime = clock.now;
        player->m_frameDueTime = clock.now;
        player->m_frameClockSync = 3;
        player->SetQuitRequest(true);
        EXPECT_TRUE(player->AdvanceFrames());
        gc->collect();
    });
    EXPECT_EQ(s_quits, 1);
    EXPECT_EQ(player->GetDisplayList()->m_root->m_firstChild.value(), nullptr);
}

bool TerminateFromInside(CorePlayer* p, const char*, const char*, bool)
{
    // The host asks for termination while the heartbeat still runs.
    p->Terminate();
    EXPECT_TRUE(p->m_dead);
    return true;
}

TEST_F(Timelines, TerminateInsideTheHeartbeatDeletesAfterItUnwinds)
{
    ASSERT_TRUE(open("nested-sprites-v10"));
    player->m_contentCommand = TerminateFromInside;
    player->SetQuitRequest(true);
    inGC([&] {
        clock.now += 100;
        player->Heartbeat(true); // deletes the player on the way out
    });
    player = nullptr; // gone; the sanitizer sees any later use
    inGC([&] { gc->collect(); });
}

TEST_F(Timelines, ClearAllBetweenTwoMoviesAndTeardownWithoutClose)
{
    ASSERT_TRUE(open("nested-sprites-v10"));
    ASSERT_TRUE(nextFrame());
    ASSERT_TRUE(open("clip-layers-v7"));
    EXPECT_EQ(movie()->GetSwfVersion(), 7);
    EXPECT_EQ(movie()->m_currentFrame, 0);
    ASSERT_TRUE(nextFrame());
    inGC([&] { gc->collect(); });
    // The player is deleted without the platform's close: the destructor
    // releases everything (the sanitizer reports leaks and stale uses).
}


// Movies of the independent tools (ffmpeg's SWF muxer, haxe), listed frame
// by frame against what those tools write.
class ToolMovies : public Timelines {
protected:
    bool openFixture(const char* file)
    {
        if (!player && !makePlayer())
            return false;
        playback = std::make_unique<Playback>(player, &clock);
        bool started = false;
        inGC([&] { started = playback->Open(std::string(VIREO_FIXTURE_DIR) + "/" + file); });
        return started;
    }
    // One tick of a whole frame period: one frame each.
    bool step() { return nextFrame(int32_t(player->RootFramePeriod()) + 1); }
};

TEST_F(ToolMovies, MotionJpegShowsOneShapeFilledFromThatFramesBitmap)
{
    for (const char* file : {"mjpeg-smptebars.swf", "mjpeg-testsrc2.swf"}) {
        SCOPED_TRACE(file);
        destroyPlayer();
        ASSERT_TRUE(openFixture(file));
        EXPECT_EQ(movie()->GetSwfVersion(), 4);
        int32_t lastBitmapTag = -1;
        int placedAfterFirstLoop = -1;
        // 200 loops of 24 frames.
        for (int f = 0; f < 24 * 200; f++) {
            std::map<int32_t, SObject*> shown = ByDepth(movieRoot());
            ASSERT_EQ(shown.size(), 1u);
            ASSERT_EQ(shown.begin()->first, 1);
            ASSERT_EQ(shown[1]->m_kind, kCharShape);
            // The one bitmap of the dictionary is the one this frame defined.
            CharacterDef* bitmap = nullptr;
            movie()->ForEachCharacter([&](CharacterDef* c) {
                if (c->m_type == kCharBits)
                    bitmap = c;
            });
            ASSERT_NE(bitmap, nullptr);
            ASSERT_NE(bitmap->m_id, kCharIdOrphaned);
            if (f % 24 != 0) {
                ASSERT_GT(bitmap->m_payload.bits.tagStart, lastBitmapTag);
            }
            ASSERT_LE(bitmap->m_payload.bits.tagStart, movie()->m_stream.pos);
            lastBitmapTag = bitmap->m_payload.bits.tagStart;
            // Nothing piles up from loop to loop.
            if (f == 24)
                placedAfterFirstLoop = player->m_placedObjects;
            if (f > 24) {
                ASSERT_EQ(player->m_placedObjects, placedAfterFirstLoop);
            }
            ASSERT_TRUE(step());
        }
    }
}

TEST_F(ToolMovies, FlvVideoIsOneObjectWhoseRatioFollowsTheFrame)
{
    ASSERT_TRUE(openFixture("flv1-mp3.swf"));
    EXPECT_EQ(movie()->GetSwfVersion(), 6);
    SObject* video = nullptr;
    for (int f = 0; f < 24; f++) {
        std::map<int32_t, SObject*> shown = ByDepth(movieRoot());
        ASSERT_EQ(shown.size(), 1u);
        SObject* obj = shown.begin()->second;
        ASSERT_EQ(obj->m_kind, kCharVideo);
        if (!video)
            video = obj;
        // Placed once, then moved.
        EXPECT_EQ(obj, video);
        EXPECT_EQ(obj->Aux()->ratio, movie()->m_currentFrame);
        EXPECT_EQ(movie()->m_currentFrame, f);
        // The clock steps it; no sound paces it.
        ASSERT_TRUE(step());
    }
}

TEST_F(ToolMovies, HaxeMovieIsAnEmptyStageWithItsBackground)
{
    ASSERT_TRUE(openFixture("haxe-empty.swf"));
    EXPECT_EQ(movie()->GetSwfVersion(), 10);
    EXPECT_EQ(player->GetDisplayList()->m_backgroundColor, 0xFF336699u);
    ASSERT_NE(movieRoot(), nullptr);
    EXPECT_EQ(movieRoot()->m_firstChild.value(), nullptr);
    EXPECT_EQ(player->RootFramePeriod(), 40.0);
    ASSERT_TRUE(step());
    EXPECT_EQ(movieRoot()->m_firstChild.value(), nullptr);
}

} // namespace
