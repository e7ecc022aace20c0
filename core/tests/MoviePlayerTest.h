#pragma once

// A test fixture with a player and the movies a test makes on it, deleted
// with the player.

#include "core/ScriptPlayer.h"
#include "core/tests/TestPlatformPlayer.h"

#include <vector>

namespace coreTest {

class MoviePlayerTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(makePlayer());
    }
    void TearDown() override
    {
        inGC([&] {
            for (ScriptPlayer* m : movies)
                delete m;
        });
        movies.clear();
        PlayerTest::TearDown();
    }
    ScriptPlayer* NewMovie()
    {
        ScriptPlayer* m = nullptr;
        inGC([&] { m = ScriptPlayer::Create(player); });
        movies.push_back(m);
        return m;
    }

    std::vector<ScriptPlayer*> movies;
};

} // namespace coreTest
