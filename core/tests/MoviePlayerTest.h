#pragma once

// A test fixture with a player and the movies a test makes on it, deleted
// with the player.

#include "core/ScriptPlayer.h"
#include "core/tests/MovieListing.h"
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
    // A new movie with the whole file pushed and its tags processed to the
    // end (or the first tag that stops it).
    ScriptPlayer* LoadAndWalk(const std::vector<uint8_t>& file)
    {
        ScriptPlayer* m = NewMovie();
        inGC([&] {
            movieListing::PushInChunks(m, file, [] { return size_t(1) << 30; });
            while (m->ProcessTag() == kTagHandled) {
            }
        });
        return m;
    }

    std::vector<ScriptPlayer*> movies;
};

} // namespace coreTest
