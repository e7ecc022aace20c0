// The stream-sound look-ahead over ffmpeg's MP3 stream movie, whole and
// arriving in two parts, and over small movies from the bit writer for the
// other codecs' sample counts and the definitions it runs ahead of the
// playhead.

#include "core/tests/MovieListing.h"

#include "core/tests/Fixtures.h"
#include "core/tests/MoviePlayerTest.h"

#include <gtest/gtest.h>

using namespace coreTest;
using namespace movieListing;

namespace {

struct Recorder : StreamBlockConsumer {
    void StreamBlock(int32_t data, int32_t length, int32_t samples, int32_t seek) override
    {
        blocks.push_back({data, length, samples, seek});
        total += samples;
    }
    struct Block {
        int32_t data, length, samples, seek;
    };
    std::vector<Block> blocks;
    int64_t total = 0;
};

class LookAheadTest : public MoviePlayerTest {
protected:
    // Plays tags up to the first stream block and starts the look-ahead
    // there; false when there is none.
    bool StartAtFirstBlock(ScriptPlayer* m)
    {
        bool started = false;
        inGC([&] {
            while (m->ProcessTag() == kTagHandled) {
                if (m->m_stream.tagCode == stagSoundStreamBlock && m->m_soundStream) {
                    m->BeginStreamLookAhead();
                    started = true;
                    return;
                }
            }
        });
        return started;
    }
    // Calls the look-ahead until it answers 0; the number of 1s.
    int Drain(ScriptPlayer* m, Recorder& r)
    {
        int frames = 0;
        inGC([&] {
            for (int i = 0; i < 100000 && m->StreamLookAhead(&r) == 1; i++)
                frames++;
        });
        return frames;
    }
};

TEST_F(LookAheadTest, FfmpegStreamHoldsWhatFfprobeCounts)
{
    // ffmpeg leaves a placeholder in the header's length (its output is
    // not rewound); the real one lets the movie complete.
    std::vector<uint8_t> file = ReadFixture("audio.swf");
    ASSERT_GT(file.size(), 8u);
    for (int i = 0; i < 4; i++)
        file[4 + i] = static_cast<uint8_t>(file.size() >> (8 * i));
    const int expected = FixtureFacts()["audio.swf"]["streamsamples"];
    ASSERT_GT(expected, 0);
    for (size_t firstPart : {file.size(), file.size() / 2}) {
        SCOPED_TRACE(firstPart);
        ScriptPlayer* m = NewMovie();
        inGC([&] { m->StreamData(file.data(), static_cast<int32_t>(firstPart)); });
        ASSERT_TRUE(StartAtFirstBlock(m));
        Recorder r;
        Drain(m, r);
        if (firstPart < file.size()) {
            // Out of data: it waits until the rest has arrived.
            EXPECT_EQ(m->m_soundStream->waiting, 1);
            EXPECT_EQ(m->m_soundStream->ended, 0);
            inGC([&] {
                m->StreamData(file.data() + firstPart, static_cast<int32_t>(file.size() - firstPart));
            });
            Drain(m, r);
        }
        EXPECT_EQ(m->m_soundStream->ended, 1);
        EXPECT_EQ(r.total, expected);
        // Every block's data starts with an MP3 frame header.
        for (const Recorder::Block& b : r.blocks) {
            ASSERT_GE(b.length, 4);
            EXPECT_EQ(m->MovieData()[b.data], 0xFF);
            EXPECT_EQ(m->MovieData()[b.data + 1] & 0xE0, 0xE0);
        }
        EXPECT_FALSE(player->m_abortScript);
    }
}

TEST_F(LookAheadTest, SampleCountsByCodecAndDefinitionsAhead)
{
    // Nellymoser (codec 6): 4 samples a byte; uncompressed (codec 3): the
    // head's samples per block.
    for (int codec : {6, 3}) {
        SCOPED_TRACE(codec);
        const std::vector<uint8_t> file = Movie(8, [&](SwfWriter& w) {
            w.BeginTag(stagSoundStreamHead2, false);
            w.PutByte(0x0A);
            w.PutByte(static_cast<uint32_t>(codec << 4 | 0x0A));
            w.PutU16(441);
            w.EndTag();
            for (int frame = 0; frame < 3; frame++) {
                w.BeginTag(stagSoundStreamBlock, false);
                for (int i = 0; i < 10; i++)
                    w.PutByte(static_cast<uint32_t>(i));
                w.EndTag();
                if (frame == 1) { // a sound defined ahead of the playhead
                    w.BeginTag(stagDefineSound, false);
                    w.PutU16(9);
                    w.PutByte(0x3A);
                    w.PutU32(4);
                    w.PutU32(0);
                    w.PutU32(0);
                    w.EndTag();
                }
                ShowFrame(w);
            }
        }, 3);
        ScriptPlayer* m = NewMovie();
        inGC([&] { PushInChunks(m, file, [] { return size_t(1) << 20; }); });
        ASSERT_TRUE(StartAtFirstBlock(m));
        Recorder r;
        EXPECT_EQ(Drain(m, r), 4); // three frames and the end
        ASSERT_EQ(r.blocks.size(), 3u);
        for (const Recorder::Block& b : r.blocks) {
            EXPECT_EQ(b.length, 10);
            EXPECT_EQ(b.samples, codec == 6 ? 40 : 441);
        }
        EXPECT_EQ(m->m_soundStream->framesPassed, 3);
        const CharacterDef* sound = m->FindCharacter(9);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->m_type, kCharSound);
        EXPECT_EQ(m->StreamLookAhead(&r), 0); // ended
    }
}

} // namespace
