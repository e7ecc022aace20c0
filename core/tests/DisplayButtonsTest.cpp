// Buttons driven as the pointer would drive them, on the scene writer's
// button movies: the transitions the state machine takes, the state
// children a button shows, and sprites that act as buttons.

#include "core/tests/SceneMovies.h"
#include "core/tests/TestPlatformPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"
#include "core/SwfTags.h"
#include "core/SwfWriter.h"

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace coreTest;

namespace {

// Places a main timeline's first frame under a display list's root and
// keeps the records it placed.
class FirstFrameSink : public PlacementSink {
public:
    FirstFrameSink(CorePlayer* player, SObject* root) : player(player), root(root) {}
    void PlaceObject(ScriptThread*, const PlacementRecord& r) override
    {
        if (frames == 0 && !(r.flags & kPlaceMove)) {
            records[r.depth] = r;
            ::PlaceObject(player, root, r);
        }
    }
    void RemoveObject(ScriptThread*, int32_t) override {}
    void ControlTag(ScriptThread*, int code) override { frames += code == stagShowFrame; }

    CorePlayer* player;
    SObject* root;
    std::map<int32_t, PlacementRecord> records;
    int frames = 0;
};

// The character ids the scene writer gives, in the order the scene library
// lists its characters.
enum : int { kFaceUp = 1, kFaceOver = 2, kFaceDown = 3, kFaceHit = 4 };

class DisplayButtons : public PlayerTest {
protected:
    // Loads the movie's first frame onto the player's main display list and
    // runs body inside the collector.
    void withScene(const std::string& name, int swfVersion,
                   const std::function<void(DisplayList*, SObject*, FirstFrameSink&)>& body)
    {
        destroyPlayer();
        ASSERT_TRUE(makePlayer());
        player->m_rootSwfVersion = swfVersion;
        const std::vector<uint8_t> file = ReadSceneMovie(name);
        ASSERT_FALSE(file.empty()) << name;
        inGC([&] {
            ScriptPlayer* movie = ScriptPlayer::Create(player);
            DisplayList* list = DisplayList::Create(player);
            ASSERT_TRUE(movie && list);
            player->m_displayList = list;
            SObject* root = list->m_root;
            root->SetThread(movie);
            FirstFrameSink sink(player, root);
            movie->m_sink = &sink;
            movie->StreamData(file.data(), static_cast<int32_t>(file.size()));
            for (int guard = 0; guard < 100000 && sink.frames == 0 && movie->ProcessTag() == kTagHandled; guard++) {
            }
            movie->m_sink = nullptr;
            body(list, root, sink);
            root->DeleteChildren();
            player->m_displayList = nullptr;
            delete movie;
        });
    }
};

SObject* ChildAt(SObject* parent, int32_t depth)
{
    for (SObject* c = parent->m_firstChild; c; c = c->m_nextSibling)
        if (c->m_depth == depth)
            return c;
    return nullptr;
}

// "depth:id" of each child, in chain order.
std::string Children(const SObject* parent)
{
    std::string out;
    for (const SObject* c = parent->m_firstChild; c; c = c->m_nextSibling)
        out += (out.empty() ? "" : " ") + std::to_string(c->m_depth) + ":"
            + std::to_string(c->m_character ? c->m_character->m_id : -1);
    return out;
}

// The children a scene button at depth 1 shows: its face (record depth 1)
// and the mark every visible state shows (record depth 2).
std::string Shows(int face) { return "2:" + std::to_string(face) + " 3:" + std::to_string(kFaceHit); }

struct Step {
    bool over; // the pointer is over the button
    bool down;
    int trackerState;
    int visualState;
    int face;
};

TEST_F(DisplayButtons, PointerTransitionsGiveTheButtonSequences)
{
    // Press, drag off, release off (2, 4, 6); the same with track-as-menu
    // (2, then 8 on the drag off; 7 when pressed while entering).
    const Step plain[] = {
        {true, false, 2, 2, kFaceOver},   // 0
        {true, true, 3, 3, kFaceDown},    // 2
        {false, true, 4, 4, kFaceOver},   // 4
        {true, true, 3, 3, kFaceDown},    // 5
        {false, true, 4, 4, kFaceOver},   // 4
        {false, false, 1, 1, kFaceUp},    // 6
    };
    const Step menu[] = {
        {true, false, 2, 2, kFaceOver},  // 0
        {true, true, 3, 3, kFaceDown},   // 2
        {false, true, 1, 1, kFaceUp},    // 8
        {true, true, 3, 3, kFaceDown},   // 7
        {true, false, 2, 2, kFaceOver},  // 3
        {false, false, 1, 1, kFaceUp},   // 1
    };
    struct Run {
        const char* movie;
        int version; // SWF 9 and later track the pointer with the second tracker
        bool trackAsMenu;
        const Step* steps;
        size_t count;
    };
    const Run runs[] = {
        {"button-states-v7", 7, false, plain, std::size(plain)},
        {"button-states-v10", 10, false, plain, std::size(plain)},
        {"button-states-v10c", 10, true, menu, std::size(menu)},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.movie);
        withScene(run.movie, run.version, [&](DisplayList* list, SObject* root, FirstFrameSink&) {
            SObject* button = ChildAt(root, 1);
            ASSERT_NE(button, nullptr);
            ASSERT_EQ(button->m_kind, kCharButton);
            EXPECT_EQ(button->ButtonState(), 1);
            EXPECT_EQ(Children(button), Shows(kFaceUp));
            if (run.trackAsMenu)
                button->m_character->m_payload.button.flags |= 1;
            ButtonTracker& tracker = list->m_trackers[run.version > 8 ? 1 : 0];
            for (size_t i = 0; i < run.count; i++) {
                const Step& s = run.steps[i];
                SCOPED_TRACE(i);
                EXPECT_TRUE(list->UpdateButtons(s.over ? button : nullptr, s.down, DisplayList::kSourcePointer));
                EXPECT_EQ(tracker.state, s.trackerState);
                EXPECT_EQ(tracker.Button(), s.trackerState == 1 ? nullptr : button);
                EXPECT_EQ(button->ButtonState(), s.visualState);
                EXPECT_EQ(Children(button), Shows(s.face));
            }
            // Nothing moves: no transition.
            EXPECT_FALSE(list->UpdateButtons(nullptr, false, DisplayList::kSourcePointer));
            EXPECT_EQ(list->m_trackers[run.version > 8 ? 0 : 1].state, 0); // the other tracker never moved
        });
    }
}

TEST_F(DisplayButtons, MovingBetweenButtonsLeavesOneAndEntersTheOtherInOneCall)
{
    withScene("button-states-v7", 7, [&](DisplayList* list, SObject* root, FirstFrameSink& sink) {
        PlacementRecord rec = sink.records.at(1);
        rec.depth = 20;
        ASSERT_NE(PlaceObject(player, root, rec), nullptr);
        SObject* a = ChildAt(root, 1);
        SObject* b = ChildAt(root, 20);
        ASSERT_TRUE(list->UpdateButtons(a, false, DisplayList::kSourcePointer));
        ASSERT_TRUE(list->UpdateButtons(b, false, DisplayList::kSourcePointer));
        EXPECT_EQ(a->ButtonState(), 1); // 1 on the first
        EXPECT_EQ(Children(a), Shows(kFaceUp));
        EXPECT_EQ(b->ButtonState(), 2); // then 0 on the second
        EXPECT_EQ(Children(b), "21:2 22:4"); // record depth + button depth
        EXPECT_EQ(list->GetFirstTracked(), b);
        EXPECT_EQ(list->m_trackers[0].state, 2);
    });
}

TEST_F(DisplayButtons, AButtonPlacedAgainKeepsItsStateThroughTheTracker)
{
    withScene("button-states-v7", 7, [&](DisplayList* list, SObject* root, FirstFrameSink& sink) {
        SObject* first = ChildAt(root, 1);
        ASSERT_TRUE(list->UpdateButtons(first, false, DisplayList::kSourcePointer));
        ASSERT_EQ(first->ButtonState(), 2);
        ASSERT_EQ(RemoveObjectAtDepth(player, root, 1, nullptr), first);
        EXPECT_EQ(list->GetFirstTracked(), nullptr); // the reference goes, the memory stays
        EXPECT_EQ(list->m_trackers[0].state, 2);

        SObject* again = PlaceObject(player, root, sink.records.at(1));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->ButtonState(), 2);
        EXPECT_EQ(Children(again), Shows(kFaceOver));
        EXPECT_EQ(list->GetFirstTracked(), again);
        // The pointer leaves the button placed again.
        EXPECT_TRUE(list->UpdateButtons(nullptr, false, DisplayList::kSourcePointer));
        EXPECT_EQ(Children(again), Shows(kFaceUp));

        // Elsewhere (another depth) the same button starts idle.
        ASSERT_TRUE(list->UpdateButtons(again, false, DisplayList::kSourcePointer));
        PlacementRecord other = sink.records.at(1);
        other.depth = 7;
        SObject* elsewhere = PlaceObject(player, root, other);
        ASSERT_NE(elsewhere, nullptr);
        EXPECT_EQ(elsewhere->ButtonState(), 1);
        EXPECT_EQ(list->GetFirstTracked(), again);
    });
}

TEST_F(DisplayButtons, StateChildDepthsThatLeaveThe32BitRangeAreRefused)
{
    withScene("button-states-v7", 7, [&](DisplayList*, SObject* root, FirstFrameSink& sink) {
        PlacementRecord rec = sink.records.at(1);
        rec.depth = INT32_MAX - 1; // record depth 1 still fits, 2 does not
        SObject* high = PlaceObject(player, root, rec);
        ASSERT_NE(high, nullptr);
        EXPECT_EQ(Children(high), std::to_string(INT32_MAX) + ":1");
        EXPECT_EQ(high->ButtonState(), 1);
    });
}

TEST_F(DisplayButtons, ButtonsThatShowEachOtherStopAtTheFirstRepeat)
{
    TraceCapture trace;
    withScene("fault-buttons-nest-v7", 7, [&](DisplayList*, SObject* root, FirstFrameSink&) {
        SObject* first = ChildAt(root, 1);
        ASSERT_NE(first, nullptr);
        // first shows its face and the second button; the second shows its
        // face, and not first again.
        EXPECT_EQ(Children(first), "2:1 3:3");
        SObject* second = ChildAt(first, 3);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Children(second), "4:1");
        EXPECT_FALSE(player->m_abortScript);
    });
}

// A movie of n buttons, each showing the next in its up state (no tool
// writes one).
std::vector<uint8_t> ButtonChainMovie(int n)
{
    SwfWriter w;
    w.PutBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    w.PutByte(7);
    w.PutU32(0);
    w.WriteRect(0, 2000, 0, 2000);
    w.PutU16(12 << 8);
    w.PutU16(1);
    for (int id = 1; id <= n; id++) {
        w.BeginTag(stagDefineButton2, false);
        w.PutU16(uint32_t(id));
        w.PutByte(0);  // not a menu
        w.PutU16(0);   // no condition actions
        w.PutByte(1);  // shown when up
        w.PutU16(uint32_t(id + 1));
        w.PutU16(1);   // record depth
        w.PutByte(0);  // identity matrix
        w.PutByte(0);  // identity colour transform
        w.PutByte(0);  // end of records
        w.EndTag();
    }
    w.BeginTag(stagEnd, false);
    w.EndTag();
    w.PatchU32(4, uint32_t(w.Length()));
    return std::vector<uint8_t>(w.Bytes(), w.Bytes() + w.Length());
}

TEST_F(DisplayButtons, AChainOfButtonsShowingEachOtherIsCutAtItsNestingLimit)
{
    ASSERT_TRUE(makePlayer());
    TraceCapture trace;
    const std::vector<uint8_t> file = ButtonChainMovie(1000);
    inGC([&] {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        DisplayList* list = DisplayList::Create(player);
        ASSERT_TRUE(movie && list);
        player->m_displayList = list;
        movie->StreamData(file.data(), static_cast<int32_t>(file.size()));
        for (int guard = 0; guard < 100000 && movie->ProcessTag() == kTagHandled; guard++) {
        }
        PlacementRecord rec;
        rec.character = movie->FindCharacter(1);
        ASSERT_NE(rec.character, nullptr);
        rec.depth = 1;
        rec.flags = kPlaceCharacter;
        SObject* first = PlaceObject(player, list->m_root, rec);
        ASSERT_NE(first, nullptr);
        int depth = 0;
        for (SObject* o = first; o; o = o->m_firstChild)
            depth++;
        EXPECT_EQ(depth, CorePlayer::kMaxButtonStateNesting + 1);
        EXPECT_EQ(player->m_buttonStateNesting, 0);
        list->m_root->DeleteChildren();
        player->m_displayList = nullptr;
        delete movie;
    });
}

TEST_F(DisplayButtons, SpritesActAsButtonsThroughTheirClipEvents)
{
    withScene("button-sprite-v7", 7, [&](DisplayList* list, SObject* root, FirstFrameSink&) {
        SObject* clip = ChildAt(root, 1);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->m_kind, kCharSprite);
        EXPECT_EQ(clip->m_clipEventMask, 0x400u | 0x800 | 0x2000 | 0x4000);
        EXPECT_TRUE(clip->HasButtonBehavior());
        const int states[][3] = {{1, 0, 2}, {1, 1, 3}, {0, 1, 4}, {0, 0, 1}};
        for (const auto& s : states) {
            EXPECT_TRUE(list->UpdateButtons(s[0] ? clip : nullptr, s[1], DisplayList::kSourcePointer));
            EXPECT_EQ(list->m_trackers[0].state, s[2]);
            EXPECT_EQ(clip->ButtonState(), 0); // a sprite's look is its timeline's
        }
        // Clip events decide: enterFrame alone does not make a button,
        // release does; the union word is 16 bits wide up to SWF 5.
        struct Case {
            std::vector<uint8_t> actions;
            int version;
            uint32_t mask;
            bool button;
        };
        const Case cases[] = {
            {{0, 0, 0x02, 0, 0, 0}, 7, 0x2, false},
            {{0, 0, 0x00, 0x08, 0, 0}, 7, 0x800, true},
            {{0, 0, 0x00, 0x08}, 5, 0x800, true},
            {{0, 0, 0x00, 0x08}, 7, 0, false}, // too short for its version
        };
        for (const Case& c : cases) {
            PlacementRecord rec;
            rec.clipActions = c.actions.data();
            rec.clipActionsLength = int32_t(c.actions.size());
            rec.swfVersion = c.version;
            EXPECT_EQ(ClipActionEventMask(rec), c.mask);
            clip->m_clipEventMask = ClipActionEventMask(rec);
            EXPECT_EQ(clip->HasButtonBehavior(), c.button);
        }
    });
}

} // namespace
