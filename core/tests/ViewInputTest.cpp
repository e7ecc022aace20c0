// Pointer entries of a view: refusals, the entry guard, duplicate moves,
// listeners, the pointer state and the cursor choice.

#include "core/tests/ViewTestDoubles.h"

#include <gtest/gtest.h>

namespace coreTest {
namespace {

using coreplayer::View;

class ConsumingListener : public View::EventListener {
public:
    bool OnMouseDown(View*, int32_t, int32_t) override { return ++downs, true; }
    bool OnMouseMove(View*, int32_t, int32_t) override { return ++moves, true; }
    bool OnMouseUp(View*, int32_t, int32_t) override { return ++ups, true; }
    int downs = 0, moves = 0, ups = 0;
};

class ViewInputTest : public ViewTest {
protected:
    bool down(int32_t x, int32_t y)
    {
        bool r = false;
        inGC([&] { r = view->HandleMouseDown(x, y, -1); });
        return r;
    }
    bool up(int32_t x, int32_t y)
    {
        bool r = false;
        inGC([&] { r = view->HandleMouseUp(x, y, -1); });
        return r;
    }
    bool move(int32_t x, int32_t y, bool force = false)
    {
        bool r = false;
        inGC([&] { r = view->HandleMouseMove(x, y, force); });
        return r;
    }
};

TEST_F(ViewInputTest, PressAndReleaseRecordThePointerState)
{
    EXPECT_FALSE(down(15, 25));
    EXPECT_TRUE(player->m_mouseButtonDown);
    EXPECT_EQ(player->m_pointerInWindow, 1);
    EXPECT_EQ(player->m_mousePosition.x, 15);
    EXPECT_FALSE(up(16, 26));
    EXPECT_FALSE(player->m_mouseButtonDown);
    EXPECT_EQ(player->m_pointerInWindow, 0);
    EXPECT_EQ(player->m_mousePosition.y, 26);
    // A release without a press changes nothing.
    player->m_pointerInWindow = 7;
    EXPECT_FALSE(up(1, 1));
    EXPECT_EQ(player->m_pointerInWindow, 7);
}

TEST_F(ViewInputTest, TwoMovesToTheSamePointDeliverOne)
{
    move(40, 50);
    EXPECT_EQ(player->m_pointerInWindow, 0);
    player->m_pointerInWindow = 7;
    move(40, 50);
    EXPECT_EQ(player->m_pointerInWindow, 7);
    move(40, 50, true);
    EXPECT_EQ(player->m_pointerInWindow, 0);
    player->m_pointerInWindow = 7;
    move(41, 50);
    EXPECT_EQ(player->m_pointerInWindow, 0);
}

TEST_F(ViewInputTest, OldContentOutsideTheStageLeavesThePointerOutside)
{
    player->m_rootSwfVersion = 5;
    move(500, 500);
    EXPECT_EQ(player->m_pointerInWindow, -1);
    move(50, 50);
    EXPECT_EQ(player->m_pointerInWindow, 0);
}

TEST_F(ViewInputTest, RefusedWhilePausedBusyOrAborting)
{
    struct Case {
        bool paused, busy, abort;
    } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        player->m_paused = c.paused;
        player->m_dialogThreadBusy = c.busy;
        player->m_abortScript = c.abort;
        player->m_mouseButtonDown = false;
        EXPECT_FALSE(down(1, 1));
        EXPECT_FALSE(player->m_mouseButtonDown);
        EXPECT_FALSE(move(2, 2, true));
        EXPECT_EQ(player->m_pointerInWindow, -1);
        inGC([&] { EXPECT_FALSE(view->HandleMouseWheel(3, 1, 1)); });
    }
    player->m_paused = player->m_dialogThreadBusy = player->m_abortScript = false;
}

TEST_F(ViewInputTest, ListenersTakeTheEventFirst)
{
    ConsumingListener listener;
    view->AddListener(&listener);
    EXPECT_FALSE(down(1, 1));
    EXPECT_FALSE(player->m_mouseButtonDown);
    EXPECT_FALSE(move(3, 3));
    EXPECT_EQ(player->m_pointerInWindow, -1);
    EXPECT_FALSE(up(1, 1));
    EXPECT_EQ(listener.downs, 1);
    EXPECT_EQ(listener.moves, 1);
    EXPECT_EQ(listener.ups, 1);
    view->RemoveListener(&listener);
}

TEST_F(ViewInputTest, DeadPlayerAnswersNotHandledAndTouchesNothing)
{
    player->m_dead = true;
    ConsumingListener listener;
    view->AddListener(&listener);
    EXPECT_FALSE(down(1, 1));
    EXPECT_FALSE(move(1, 1));
    EXPECT_FALSE(up(1, 1));
    inGC([&] { view->HandlePointerCrossing(true); });
    EXPECT_EQ(listener.downs + listener.moves + listener.ups, 0);
    EXPECT_FALSE(player->m_mouseButtonDown);
    view->RemoveListener(&listener);
    player->m_dead = false;
}

TEST_F(ViewInputTest, PlayerThatShouldTerminateIsTerminatedByThePress)
{
    player->m_terminateRequested = true;
    EXPECT_FALSE(down(1, 1));
    // The player is gone; the view, held by the entry, survived it.
    player = nullptr;
    EXPECT_EQ(view->GetViewClient(), client);
    list = nullptr;
}

TEST_F(ViewInputTest, CrossingTheWindowEdge)
{
    inGC([&] { view->HandlePointerCrossing(false); });
    EXPECT_EQ(player->m_pointerInWindow, 0);
    EXPECT_EQ(view->m_cursorKind, 1);
    inGC([&] { view->HandlePointerCrossing(true); });
    EXPECT_EQ(player->m_pointerInWindow, -1);
}

TEST_F(ViewInputTest, CursorKindFollowsTheTextHintAndFullScreen)
{
    struct Case {
        int hint;
        bool hidden, full, requested;
        int kind;
    } cases[] = {
        {0, false, false, false, 1}, {1, false, false, false, 2}, {2, false, false, false, 4},
        {2, false, true, false, 1},  {2, false, true, true, 4},   {0, true, false, false, 0},
    };
    for (const Case& c : cases) {
        list->m_textCursorHint = c.hint;
        player->m_pointerHidden = c.hidden;
        client->fullScreen = c.full;
        client->m_fullScreenRequested = c.requested;
        EXPECT_EQ(view->UpdateMouseCursor(), c.kind) << c.hint << c.hidden << c.full << c.requested;
        EXPECT_EQ(view->m_cursorKind, c.kind);
    }
}

} // namespace
} // namespace coreTest
