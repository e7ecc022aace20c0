// The classic action queues: what is queued, in which order, and what a
// timeline that goes leaves behind.

#include "core/tests/TestPlatformPlayer.h"

#include "core/ActionQueue.h"
#include "core/CorePlayer.h"
#include "core/ScriptPlayer.h"

#include <vector>

using namespace coreTest;

namespace {

using ActionQueue = PlayerTest;

const uint8_t kCode[8] = {};

std::vector<int32_t> Offsets(const ActionList* list)
{
    std::vector<int32_t> out;
    for (const ActionEntry* e = list->head; e; e = e->next)
        out.push_back(e->code ? e->codeOffset : -1);
    return out;
}

TEST_F(ActionQueue, OnlyEntriesWithAnOwnerAndAllowedEventsAreQueued)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        ScriptPlayer* swf5 = ScriptPlayer::Create(player);
        ScriptPlayer* swf6 = ScriptPlayer::Create(player);
        ASSERT_TRUE(swf5 && swf6);
        swf5->m_swfVersion = 5;
        swf6->m_swfVersion = 6;
        ActionList* main = player->m_actionLists[kActionQueueMain];
        ASSERT_NE(main, nullptr);
        struct Case {
            ScriptThread* target;
            int32_t event;
            ScriptPlayer* owner;
            bool queued;
        };
        const Case cases[] = {
            {swf5, 3, swf5, false},          // events do not reach SWF 5 timelines
            {swf5, kActionNoEvent, swf5, true},
            {swf6, 3, swf6, true},
            {swf6, kActionNoEvent, nullptr, false}, // no classic object gives an owner
            {nullptr, kActionNoEvent, nullptr, false},
        };
        int32_t offset = 0;
        for (const Case& c : cases) {
            const int32_t before = main->Count();
            main->QueueActions(player, kCode, ++offset, c.target, c.event, c.owner, nullptr,
                               kActionUnboundedLength, 0);
            EXPECT_EQ(main->Count() - before, c.queued ? 1 : 0) << offset;
        }
        EXPECT_EQ(Offsets(main), (std::vector<int32_t>{2, 3}));
        EXPECT_EQ(main->tail->event, 3);

        main->disabled = 1;
        main->QueueActions(player, kCode, 9, swf6, kActionNoEvent, swf6, nullptr, 1, 0);
        EXPECT_EQ(main->Count(), 2);
        main->disabled = 0;

        // A timeline that goes: its entries stay and run nothing.
        player->ForgetTimeline(swf6);
        EXPECT_EQ(Offsets(main), (std::vector<int32_t>{2, -1}));
        EXPECT_EQ(main->tail->target.value(), nullptr);
        EXPECT_EQ(main->tail->event, kActionNoEvent);

        // The drain that stands in for the interpreter empties every queue.
        player->m_actionLists[kActionQueueInitialize]->QueueActions(player, kCode, 1, swf6, kActionNoEvent, swf6,
                                                                    nullptr, 1, 0);
        player->DoActions(false);
        for (ActionList* list : player->m_actionLists)
            EXPECT_TRUE(list->IsEmpty());
        delete swf5;
        delete swf6;
    });
}

TEST_F(ActionQueue, DeferredEntriesRunFirstAndEntriesMoveByTarget)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        ScriptPlayer* a = ScriptPlayer::Create(player);
        ScriptPlayer* b = ScriptPlayer::Create(player);
        ASSERT_TRUE(a && b);
        a->m_swfVersion = b->m_swfVersion = 8;
        ActionList* main = player->m_actionLists[kActionQueueMain];
        ActionList* deferred = player->m_actionLists[kActionQueueDeferred];
        auto queue = [&](ActionList* list, ScriptThread* t, int32_t offset) {
            list->QueueActions(player, kCode, offset, t, kActionNoEvent, a, nullptr, 1, 0);
        };
        queue(main, a, 1);
        queue(main, b, 2);
        queue(deferred, b, 3);
        queue(deferred, a, 4);
        main->PrependAll(deferred);
        EXPECT_EQ(Offsets(main), (std::vector<int32_t>{3, 4, 1, 2}));
        EXPECT_TRUE(deferred->IsEmpty());
        main->PrependAll(deferred); // an empty queue changes nothing
        EXPECT_EQ(main->Count(), 4);

        // Held back for an import: b's entries move, keeping their order;
        // with keepFirst the head stays even when it is b's.
        main->MoveByTarget(deferred, b, true);
        EXPECT_EQ(Offsets(main), (std::vector<int32_t>{3, 4, 1}));
        EXPECT_EQ(Offsets(deferred), (std::vector<int32_t>{2}));
        main->MoveByTarget(deferred, b, false);
        EXPECT_EQ(Offsets(main), (std::vector<int32_t>{4, 1}));
        EXPECT_EQ(Offsets(deferred), (std::vector<int32_t>{2, 3}));
        EXPECT_EQ(main->tail->codeOffset, 1);
        queue(main, a, 5);
        EXPECT_EQ(Offsets(main), (std::vector<int32_t>{4, 1, 5}));

        main->PopFirst();
        main->PopFirst();
        main->PopFirst();
        EXPECT_TRUE(main->IsEmpty());
        EXPECT_EQ(main->tail.value(), nullptr);
        player->DoActions(false);
        delete a;
        delete b;
    });
}

} // namespace
