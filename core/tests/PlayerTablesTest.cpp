// The gradient-ramp cache, text-field bindings and stage captures.

#include "core/tests/TestPlatformPlayer.h"

#include "core/PlayerTables.h"
#include "platform/PlatformSettings.h"

#include <string>
#include <vector>

using namespace coreTest;

namespace {

int s_rampsBuilt = 0;

// Fills the whole ramp, the padding entry 256 included, so that a ramp of
// the wrong size would show under the address sanitizer.
void testRampBuilder(const GradientRecord& record, uint32_t* ramp)
{
    s_rampsBuilt++;
    for (int i = 0; i < kGradientRampSize; i++)
        ramp[i] = record.colors[0] + uint32_t(i);
}

GradientRecord gradient(uint32_t from, uint32_t to, uint8_t spread = 0)
{
    GradientRecord r{};
    r.spread = spread;
    r.stopCount = 2;
    r.ratios[0] = 0;
    r.ratios[1] = 255;
    r.colors[0] = from;
    r.colors[1] = to;
    return r;
}

class PlayerTables : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(makePlayer());
        s_rampsBuilt = 0;
    }
    void TearDown() override
    {
        SetGradientRampBuilder(nullptr);
        PlayerTest::TearDown();
    }
};

TEST_F(PlayerTables, WithoutARampBuilderGradientsGetNoRamp)
{
    SetGradientRampBuilder(nullptr); // the player's rasterizer installs one
    EXPECT_EQ(GradRampCache::Acquire(player->m_gradRampCache, gradient(1, 2)), nullptr);
}

TEST_F(PlayerTables, EqualStopsShareOneRampUntilBothRelease)
{
    SetGradientRampBuilder(testRampBuilder);
    GradientRecord a = gradient(0xFF0000FF, 0xFF00FF00);
    GradientRecord b = a;
    b.spread = 0x10 | (a.spread & 3); // other bits of the byte take no part
    GradRampEntry* ea = GradRampCache::Acquire(player->m_gradRampCache, a);
    GradRampEntry* eb = GradRampCache::Acquire(player->m_gradRampCache, b);
    ASSERT_NE(ea, nullptr);
    EXPECT_EQ(ea, eb);
    EXPECT_EQ(ea->refCount, 2u);
    EXPECT_EQ(s_rampsBuilt, 1);
    EXPECT_EQ(ea->ramp[256], 0xFF0000FF + 256);
    // Another mode or another stop: another ramp.
    GradRampEntry* reflect = GradRampCache::Acquire(player->m_gradRampCache, gradient(0xFF0000FF, 0xFF00FF00, 1));
    EXPECT_NE(reflect, ea);
    GradientRecord moved = a;
    moved.ratios[1] = 200;
    EXPECT_NE(GradRampCache::Acquire(player->m_gradRampCache, moved), ea);
    EXPECT_EQ(player->m_gradRampCache->Count(), 3);
    GradRampCache::Release(player->m_gradRampCache, ea);
    EXPECT_EQ(player->m_gradRampCache->Count(), 3);
    GradRampCache::Release(player->m_gradRampCache, eb);
    EXPECT_EQ(player->m_gradRampCache->Count(), 2);
}

TEST_F(PlayerTables, TextFieldBindingsChainPerName)
{
    EditTextTable& table = player->m_editTextTable;
    BoundTextField first, second;
    table.Bind("score", &first);
    table.Bind("SCORE", &second); // names compare without case
    EXPECT_EQ(table.Find("Score"), &second);
    EXPECT_EQ(second.m_nextBoundField, &first);
    table.Unbind("score", &second);
    EXPECT_EQ(table.Find("score"), &first);
    table.Unbind("score", &first);
    EXPECT_EQ(table.Find("score"), nullptr);
    EXPECT_EQ(table.Count(), 0);
    // Unlinking from the middle of a chain.
    BoundTextField third;
    table.Bind("x", &first);
    table.Bind("x", &second);
    table.Bind("x", &third);
    table.Unbind("x", &second);
    EXPECT_EQ(third.m_nextBoundField, &first);
    table.Unbind(nullptr, &first);
    table.Unbind("absent", &first);
}

TEST_F(PlayerTables, StageCapturesMayChangeWhileBeingServed)
{
    int request = 0;
    player->AddStageCapture("a", &request);
    player->AddStageCapture("b", &request);
    EXPECT_TRUE(player->m_hasStageCaptures);
    std::vector<std::string> seen;
    struct Context {
        CorePlayer* player;
        std::vector<std::string>* seen;
    } context{player, &seen};
    player->ForEachStageCapture(
        [](const char* name, void*, void* user) {
            Context* c = static_cast<Context*>(user);
            c->seen->push_back(name);
            c->player->RemoveStageCapture("a");
            c->player->RemoveStageCapture("b");
        },
        &context);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(player->m_hasStageCaptures);
    player->AddStageCapture("c", &request);
    PlatformSettings::Get().stageCaptureEnabled = false;
    seen.clear();
    player->ForEachStageCapture([](const char* name, void*, void* user) { static_cast<Context*>(user)->seen->push_back(name); },
                                &context);
    EXPECT_TRUE(seen.empty());
}

} // namespace
