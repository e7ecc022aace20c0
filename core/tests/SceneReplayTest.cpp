// The scene movies' main timelines replayed through the display list: after
// every frame the list holds what the scene describes.

#include "core/tests/SceneMovies.h"
#include "core/tests/TestPlatformPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"
#include "core/SwfTags.h"

#include "SceneStates.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace coreTest;

namespace {

// Forwards the main timeline's control tags to a display list and lists
// its state at every frame end.
class DisplayListSink : public PlacementSink {
public:
    DisplayListSink(CorePlayer* player, SObject* root)
        : player(player)
        , root(root)
    {
    }
    void PlaceObject(ScriptThread*, const PlacementRecord& r) override
    {
        if (r.flags & kPlaceMove)
            ::MoveObject(player, root, r);
        else
            ::PlaceObject(player, root, r);
    }
    void RemoveObject(ScriptThread*, int32_t depth) override { RemoveObjectAtDepth(player, root, depth, nullptr); }
    void ControlTag(ScriptThread*, int code) override
    {
        if (code != stagShowFrame)
            return;
        char line[256];
        for (const SObject* o = root->m_firstChild; o; o = o->m_nextSibling) {
            const MATRIX& m = o->m_matrix;
            const CXFORM& c = o->Aux()->colorTransform;
            snprintf(line, sizeof line, "d=%d c=%d m=%d,%d,%d,%d,%d,%d cx=%d,%d,%d,%d,%d,%d,%d,%d clip=%d ratio=%d\n",
                     o->m_depth, o->m_character ? o->m_character->m_id : -1, m.a, m.b, m.c, m.d, m.tx, m.ty, c.rMult,
                     c.gMult, c.bMult, c.aMult, c.rAdd, c.gAdd, c.bAdd, c.aAdd, o->Aux()->clipDepth,
                     o->Aux()->ratio);
            states += line;
        }
        states += "frame " + std::to_string(++frames) + "\n";
    }

    CorePlayer* player;
    SObject* root;
    std::string states;
    int frames = 0;
};

using SceneReplay = PlayerTest;

TEST_F(SceneReplay, EveryFrameHoldsWhatTheSceneDescribes)
{
    ASSERT_TRUE(makePlayer());
    for (const SceneState& expected : kSceneStates) {
        SCOPED_TRACE(expected.name);
        const std::vector<uint8_t> file = ReadSceneMovie(expected.name);
        ASSERT_FALSE(file.empty());
        inGC([&] {
            ScriptPlayer* movie = ScriptPlayer::Create(player);
            ASSERT_NE(movie, nullptr);
            DisplayList* list = DisplayList::Create(player);
            ASSERT_NE(list, nullptr);
            DisplayListSink sink(player, list->m_root);
            movie->m_sink = &sink;
            movie->StreamData(file.data(), static_cast<int32_t>(file.size()));
            for (int guard = 0; guard < 100000 && movie->ProcessTag() == kTagHandled; guard++) {
            }
            movie->m_sink = nullptr;
            EXPECT_EQ(sink.states, expected.states);
            while (SObject* child = list->m_root->m_firstChild)
                RemoveObjectAtDepth(player, list->m_root, child->m_depth, nullptr);
            delete movie;
        });
    }
}

} // namespace
