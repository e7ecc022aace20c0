// Loading movies: the header and its limits, chunked arrival, decompression,
// frame counting, the dictionary, tag dispatch, placements and labels. Real
// movies come from ffmpeg (with zlib and xz for the compressed forms);
// tags no available tool writes come from the bit writer.

#include "core/tests/MovieListing.h"

#include "core/SwfWriter.h"
#include "core/tests/Fixtures.h"
#include "core/tests/MoviePlayerTest.h"
#include "core/tests/TestPlatformPlayer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <map>
#include <random>
#include <sstream>

using namespace coreTest;
using namespace movieListing;

namespace {

class MovieTest : public MoviePlayerTest {
protected:
    // Loads a file in chunks and lists it.
    Listing Load(const std::vector<uint8_t>& file, const std::function<size_t()>& next, ScriptPlayer** out = nullptr)
    {
        ScriptPlayer* m = NewMovie();
        Listing l;
        inGC([&] {
            PushInChunks(m, file, next);
            l = ListMovie(m);
        });
        if (out)
            *out = m;
        return l;
    }
};

TEST_F(MovieTest, ChunkedArrivalGivesTheSameMovie)
{
    for (const char* name : {"video", "mjpeg", "audio"}) {
        std::string reference;
        for (const char* ext : {".swf", ".cws", ".zws"}) {
            const std::vector<uint8_t> file = ReadFixture(std::string(name) + ext);
            ASSERT_FALSE(file.empty()) << name << ext;
            std::mt19937 random(11);
            const Listing whole = Load(file, [] { return size_t(1) << 30; });
            const Listing bytewise = Load(file, [] { return size_t(1); });
            const Listing chunks = Load(file, [&] { return size_t(random() % 1500 + 1); });
            SCOPED_TRACE(std::string(name) + ext + "\n" + whole.header + whole.Content());
            EXPECT_EQ(whole.status, 0);
            EXPECT_EQ(whole.header, bytewise.header);
            EXPECT_EQ(whole.header, chunks.header);
            EXPECT_EQ(whole.Content(), bytewise.Content());
            EXPECT_EQ(whole.Content(), chunks.Content());
            // The same movie in every container.
            if (reference.empty())
                reference = whole.Content();
            EXPECT_EQ(whole.Content(), reference);
        }
    }
}

TEST_F(MovieTest, FfmpegMoviesMatchWhatTheProducerWasTold)
{
    const auto facts = FixtureFacts();
    for (const char* name : {"video.swf", "mjpeg.swf"}) {
        const auto& f = facts.at(name);
        ScriptPlayer* m = nullptr;
        const Listing l = Load(ReadFixture(name), [] { return size_t(4096); }, &m);
        SCOPED_TRACE(l.header + l.Content());
        EXPECT_EQ(m->m_frameRect.xmin, 0);
        EXPECT_EQ(m->m_frameRect.xmax, f.at("width") * 20);
        EXPECT_EQ(m->m_frameRect.ymin, 0);
        EXPECT_EQ(m->m_frameRect.ymax, f.at("height") * 20);
        EXPECT_EQ(m->m_frameRate, f.at("rate"));
        // ffmpeg leaves the header's count 0 in its motion-JPEG movies.
        if (f.count("headerframes")) {
            EXPECT_EQ(m->m_frameCount, f.at("headerframes"));
        }
        EXPECT_EQ(m->m_framesLoaded, kAllFramesLoaded);
        EXPECT_EQ(m->m_currentFrame + 1, f.at("frames"));
        EXPECT_EQ(l.tagCounts[stagShowFrame], f.at("frames"));
    }
    // Sorenson video: one stream of the given size, one frame tag per frame.
    ScriptPlayer* video = nullptr;
    const Listing v = Load(ReadFixture("video.swf"), [] { return size_t(1) << 30; }, &video);
    EXPECT_EQ(v.tagCounts[stagVideoFrame], 10);
    CharacterDef* stream = nullptr;
    video->ForEachCharacter([&](CharacterDef* c) {
        if (c->m_type == kCharVideo)
            stream = c;
    });
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->m_payload.video.width, 64);
    EXPECT_EQ(stream->m_payload.video.height, 48);
    EXPECT_EQ(stream->m_payload.video.codec, 2); // Sorenson H.263
    EXPECT_EQ(stream->m_bounds.xmax, 64 * 20);
    // Every frame's data has its slot, as many as ffprobe counts packets.
    const int packets = facts.at("video.swf").at("videopackets");
    ASSERT_EQ(stream->m_payload.video.frameCount, packets);
    for (int i = 0; i < packets; i++) {
        EXPECT_GT(stream->m_payload.video.frameData[i], 0) << i;
        EXPECT_GT(stream->m_payload.video.frameLength[i], 0) << i;
    }
    // Motion JPEG: a bitmap per frame, placed and removed.
    const Listing j = Load(ReadFixture("mjpeg.swf"), [] { return size_t(1) << 30; });
    EXPECT_NE(j.dictionary.find(" bits tag=0"), std::string::npos);
    const auto& mjpeg = facts.at("mjpeg.swf");
    EXPECT_NE(j.dictionary.find(" size=" + std::to_string(mjpeg.at("width")) + "x" + std::to_string(mjpeg.at("height")) +
                                " alpha=0"),
              std::string::npos)
        << j.dictionary;
    EXPECT_NE(j.frames.find("  place depth="), std::string::npos);
    EXPECT_NE(j.frames.find("  remove depth="), std::string::npos);
    // The MP3 stream movie: a stream head and blocks.
    const Listing a = Load(ReadFixture("audio.swf"), [] { return size_t(1) << 30; });
    EXPECT_GE(a.tagCounts[stagSoundStreamHead] + a.tagCounts[stagSoundStreamHead2], 1);
    EXPECT_GE(a.tagCounts[stagSoundStreamBlock], 1);
}

// A header of 8 bytes and what follows it.
std::vector<uint8_t> Header(const char* signature, uint8_t version, uint32_t declared)
{
    std::vector<uint8_t> h(signature, signature + 3);
    h.push_back(version);
    for (int i = 0; i < 4; i++)
        h.push_back(static_cast<uint8_t>(declared >> (8 * i)));
    return h;
}

TEST_F(MovieTest, HeaderChecksAndLimits)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    const Case cases[] = {
        {"bad signature", Header("FWX", 6, 100), kMovieBadHeader},
        {"version 0", Header("FWS", 0, 100), kMovieBadHeader},
        {"declared length 7", Header("FWS", 6, 7), kMovieBadHeader},
        // Lengths that would turn negative, or claim gigabytes.
        {"declared 2^31", Header("FWS", 6, 0x80000000u), kMovieOutOfMemory},
        {"declared 4 GB compressed", Header("CWS", 10, 0xFFFFFFFFu), kMovieOutOfMemory},
        {"LZMA before version 13", [] {
             std::vector<uint8_t> h = Header("ZWS", 12, 100);
             h.insert(h.end(), 12, 0);
             return h;
         }(), kMovieDecompressFailed},
        {"corrupt zlib body", [] {
             std::vector<uint8_t> h = Header("CWS", 10, 100);
             h.insert(h.end(), 12, 0xFF);
             return h;
         }(), kMovieDecompressFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : {size_t(1), size_t(1000)}) {
            ScriptPlayer* m = NewMovie();
            inGC([&] {
                for (size_t at = 0; at < c.bytes.size(); at += chunk)
                    m->PushData(c.bytes.data() + at, static_cast<int32_t>(std::min(chunk, c.bytes.size() - at)), nullptr);
            });
            EXPECT_EQ(m->m_status, c.status);
            if (c.status == kMovieOutOfMemory) {
                EXPECT_EQ(m->MovieData(), nullptr); // nothing was allocated for the claim
            }
            EXPECT_EQ(m->m_framesLoaded, -1);
        }
    }
}

TEST_F(MovieTest, CompressedBodyGrowsWithItsOutput)
{
    // A decompression bomb: 64 MB of zeros in a few kilobytes, declared as
    // such. The buffer follows the output; a maximum of 1 MB refuses it.
    std::vector<uint8_t> zeros(1 << 20, 0);
    uLongf size = compressBound(zeros.size());
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, zeros.data(), zeros.size(), 9), Z_OK);
    packed.resize(size);
    std::vector<uint8_t> file = Header("CWS", 10, 64u << 20);
    file.insert(file.end(), packed.begin(), packed.end());

    ScriptPlayer* m = NewMovie();
    inGC([&] { PushInChunks(m, file, [] { return size_t(1) << 30; }); });
    EXPECT_EQ(m->m_status, kMovieGood);
    EXPECT_LE(m->m_capacity, 8 << 20); // a few times the output, not the 64 MB claimed
    EXPECT_EQ(m->ReceivedLength(), 8 + (1 << 20));

    ScriptPlayer* capped = NewMovie();
    capped->SetMaxMovieSize(1 << 20);
    inGC([&] { PushInChunks(capped, file, [] { return size_t(1) << 30; }); });
    EXPECT_EQ(capped->m_status, kMovieOutOfMemory);
}

// A small movie from the bit writer: header, then the tags `body` writes.
void Label(SwfWriter& w, const char* text)
{
    w.BeginTag(stagFrameLabel, false);
    w.PutBytes(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(strlen(text) + 1));
    w.EndTag();
}

void Shape(SwfWriter& w, uint16_t id, int32_t xmax)
{
    w.BeginTag(stagDefineShape, true);
    w.PutU16(id);
    w.WriteRect(0, xmax, 0, 100);
    w.PutByte(0);
    w.PutByte(0);
    w.PutByte(0);
    w.EndTag();
}

TEST_F(MovieTest, HeaderFieldsAndSmallFiles)
{
    ScriptPlayer* m = nullptr;
    const Listing l = Load(Movie(8, [](SwfWriter& w) { ShowFrame(w); }), [] { return size_t(3); }, &m);
    EXPECT_EQ(m->m_frameRect.xmax, 2000);
    EXPECT_EQ(m->m_frameRect.ymax, 1000);
    EXPECT_EQ(m->m_frameRate, 24.0);
    EXPECT_EQ(m->m_framePeriod, 1000.0 / 24);
    EXPECT_EQ(m->m_framesLoaded, kAllFramesLoaded);
    EXPECT_TRUE(m->CheckLoaded());

    // A file of 20 bytes never has its header parsed.
    std::vector<uint8_t> tiny = Header("FWS", 6, 20);
    tiny.insert(tiny.end(), 12, 0);
    ScriptPlayer* t = NewMovie();
    inGC([&] { PushInChunks(t, tiny, [] { return size_t(100); }); });
    EXPECT_EQ(t->m_status, kMovieGood);
    EXPECT_FALSE(t->m_headerParsed);
    EXPECT_EQ(t->m_framesLoaded, -1);
    EXPECT_EQ(t->m_frameRect.xmax, 1440);

    // A chunk past the declared length is cut there.
    std::vector<uint8_t> longer = Movie(6, [](SwfWriter& w) { ShowFrame(w); });
    const size_t declared = longer.size();
    longer.insert(longer.end(), 50, 0xEE);
    ScriptPlayer* c = NewMovie();
    inGC([&] { PushInChunks(c, longer, [] { return size_t(1) << 20; }); });
    EXPECT_EQ(c->ReceivedLength(), static_cast<int32_t>(declared));
}

TEST_F(MovieTest, FramesLoadedCountsWholeFramesAsTheyArrive)
{
    const std::vector<uint8_t> file = Movie(6, [](SwfWriter& w) {
        for (int i = 0; i < 3; i++) {
            Shape(w, static_cast<uint16_t>(i + 1), 100);
            ShowFrame(w);
        }
    }, 3);
    ScriptPlayer* m = NewMovie();
    std::vector<int32_t> seen;
    inGC([&] {
        for (size_t i = 0; i < file.size(); i++) {
            m->PushData(&file[i], 1, nullptr);
            if (seen.empty() || seen.back() != m->m_framesLoaded)
                seen.push_back(m->m_framesLoaded);
        }
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 0, 1, 2, kAllFramesLoaded}));
}

TEST_F(MovieTest, DictionaryRules)
{
    const std::vector<uint8_t> file = Movie(6, [](SwfWriter& w) {
        Shape(w, 5, 100);
        Shape(w, 5, 999); // a second definition of 5 is ignored
        Shape(w, 133, 200); // same list as 5
        ShowFrame(w);
        w.BeginTag(stagFreeCharacter, false);
        w.PutU16(133);
        w.EndTag();
        Shape(w, 133, 300); // the id is free again at once
    });
    ScriptPlayer* m = nullptr;
    Load(file, [] { return size_t(1) << 20; }, &m);
    ASSERT_NE(m->FindCharacter(5), nullptr);
    EXPECT_EQ(m->FindCharacter(5)->m_bounds.xmax, 100);
    ASSERT_NE(m->FindCharacter(133), nullptr);
    EXPECT_EQ(m->FindCharacter(133)->m_bounds.xmax, 300);
    // No display object used the freed definition: it is not kept.
    EXPECT_EQ(m->m_characters[ScriptPlayer::kOrphanList], nullptr);

    // Two movies importing from each other: a cycle is an unresolved import.
    ScriptPlayer* other = NewMovie();
    CharacterDef* a = m->DefineCharacter(77);
    CharacterDef* b = other->DefineCharacter(78);
    a->m_type = b->m_type = kCharExternal;
    a->m_target = b;
    b->m_target = a;
    EXPECT_EQ(m->FindCharacter(77), nullptr);
    // A chain that ends in a definition resolves.
    b->m_target = m->FindCharacter(5);
    EXPECT_EQ(m->FindCharacter(77), m->FindCharacter(5));

    // A reset classic movie is empty.
    inGC([&] { m->Reset(); });
    EXPECT_EQ(m->FindCharacter(5), nullptr);
    EXPECT_EQ(m->m_declaredLength, -1);
    EXPECT_EQ(m->m_framesLoaded, -1);
    EXPECT_EQ(m->m_status, 0);
}

TEST_F(MovieTest, HandleOutlivesItsMovie)
{
    ScriptPlayer* m = NewMovie();
    ScriptPlayerHandle* h = m->GetHandle();
    EXPECT_EQ(m->GetHandle(), h);
    EXPECT_EQ(h->refCount, 1);
    h->AddRef();
    inGC([&] { delete m; });
    movies.clear();
    EXPECT_EQ(h->movie, nullptr);
    h->Release();
}

TEST_F(MovieTest, TagDispatchWaitsAndRefuses)
{
    // A long header whose length field is incomplete is not consumed.
    const std::vector<uint8_t> file = Movie(6, [](SwfWriter& w) {
        Shape(w, 1, 100);
        ShowFrame(w);
    });
    ScriptPlayer* m = NewMovie();
    const size_t firstTag = 8 + 9 + 4;
    inGC([&] {
        m->PushData(file.data(), static_cast<int32_t>(firstTag + 3), nullptr);
        EXPECT_EQ(m->ProcessTag(), kTagWait);
        EXPECT_EQ(m->m_stream.pos, static_cast<int32_t>(firstTag));
        // A header that is whole but a body that is not: still waits.
        m->PushData(file.data() + firstTag + 3, 6, nullptr);
        EXPECT_EQ(m->ProcessTag(), kTagWait);
        m->PushData(file.data() + firstTag + 9, static_cast<int32_t>(file.size() - firstTag - 9), nullptr);
        EXPECT_EQ(m->ProcessTag(), kTagHandled);
        EXPECT_NE(m->FindCharacter(1), nullptr);
        EXPECT_EQ(m->ProcessTag(), kTagHandled); // ShowFrame
        EXPECT_EQ(m->ProcessTag(), kTagHandled); // End
        EXPECT_EQ(m->ProcessTag(), kTagEndReached);
        EXPECT_EQ(m->ProcessTag(), kTagEndReached);
    });

    // A long length with its top bit set aborts the player's scripts.
    std::vector<uint8_t> bad = Movie(6, [](SwfWriter& w) {
        w.PutU16(stagDefineShape << 6 | 0x3F);
        w.PutU32(0x80000001u);
    });
    ScriptPlayer* b = NewMovie();
    inGC([&] {
        b->PushData(bad.data(), static_cast<int32_t>(bad.size()), nullptr);
        EXPECT_TRUE(player->m_abortScript); // the frame-0 scan met it already
        player->SetScriptAbort(false);
        EXPECT_EQ(b->ProcessTag(), kTagInvalid);
        EXPECT_TRUE(player->m_abortScript);
        player->SetScriptAbort(false);
    });

    // A definition cut short by its tag sets the abort flag and defines nothing.
    std::vector<uint8_t> cut = Movie(6, [](SwfWriter& w) {
        w.BeginTag(stagDefineShape, false);
        w.PutU16(9);
        w.PutByte(0xF8); // a rectangle of 31-bit fields in one byte
        w.EndTag();
    });
    ScriptPlayer* c = NewMovie();
    inGC([&] {
        c->PushData(cut.data(), static_cast<int32_t>(cut.size()), nullptr);
        c->ProcessTag();
        EXPECT_EQ(c->FindCharacter(9), nullptr);
        EXPECT_TRUE(player->m_abortScript);
        player->SetScriptAbort(false);
    });
}

TEST_F(MovieTest, PlacementRecords)
{
    const std::vector<uint8_t> file = Movie(8, [](SwfWriter& w) {
        Shape(w, 1, 100);
        // PlaceObject without a colour transform: identity.
        w.BeginTag(stagPlaceObject, false);
        w.PutU16(1);
        w.PutU16(3);
        w.PutByte(0); // identity matrix
        w.EndTag();
        // With one: flag 0x08 added (add terms only, 4-bit fields: 1, 2, 3).
        w.BeginTag(stagPlaceObject, false);
        w.PutU16(1);
        w.PutU16(4);
        w.PutByte(0);
        w.ResetBits();
        w.PutBits(2, 2);
        w.PutBits(4, 4);
        w.PutBits(1, 4);
        w.PutBits(2, 4);
        w.PutBits(3, 4);
        w.FlushBits();
        w.EndTag();
        // PlaceObject2 of an undefined id places nothing.
        w.BeginTag(stagPlaceObject2, false);
        w.PutByte(kPlaceCharacter);
        w.PutU16(5);
        w.PutU16(42);
        w.EndTag();
        // PlaceObject2 with a name and a ratio.
        w.BeginTag(stagPlaceObject2, false);
        w.PutByte(kPlaceCharacter | kPlaceRatio | kPlaceName);
        w.PutU16(6);
        w.PutU16(1);
        w.PutU16(300);
        w.PutBytes(reinterpret_cast<const uint8_t*>("clip"), 5);
        w.EndTag();
        // PlaceObject3 in a classic movie: the class-name bit reads no name;
        // a blur filter, blend mode 3, visible 0, background R G B A.
        w.BeginTag(stagPlaceObject3, true);
        w.PutU16(kPlaceCharacter | kPlaceClassName | kPlaceFilters | kPlaceBlendMode | kPlaceVisible
                 | kPlaceOpaqueBackground);
        w.PutU16(7);
        w.PutU16(1);
        w.PutByte(1);
        w.PutByte(1); // blur
        w.PutU32(0x40000);
        w.PutU32(0x40000);
        w.PutByte(1 << 3);
        w.PutByte(3);
        w.PutByte(0);
        for (uint32_t b : {0x11u, 0x22u, 0x33u, 0x44u})
            w.PutByte(b);
        w.EndTag();
        // PlaceObject3 of a shape as an image places nothing.
        w.BeginTag(stagPlaceObject3, false);
        w.PutU16(kPlaceCharacter | kPlaceImage);
        w.PutU16(8);
        w.PutU16(1);
        w.EndTag();
        w.BeginTag(stagRemoveObject2, false);
        w.PutU16(4);
        w.EndTag();
        ShowFrame(w);
    });
    const Listing l = Load(file, [] { return size_t(7); });
    const std::string expected =
        "  place depth=3 char=1 flags=0x6 matrix=65536,0,0,65536,0,0 cx=0:256,256,256,256,0,0,0,0 ratio=0 clip=0 "
        "name=- blend=1 filters=0 visible=1 actions=0\n"
        "  tag PlaceObject\n"
        "  place depth=4 char=1 flags=0xe matrix=65536,0,0,65536,0,0 cx=2:256,256,256,256,1,2,3,0 ratio=0 clip=0 "
        "name=- blend=1 filters=0 visible=1 actions=0\n"
        "  tag PlaceObject\n"
        "  tag PlaceObject2\n"
        "  place depth=6 char=1 flags=0x32 matrix=65536,0,0,65536,0,0 cx=0:256,256,256,256,0,0,0,0 ratio=300 "
        "clip=0 name=clip blend=1 filters=0 visible=1 actions=0\n"
        "  tag PlaceObject2\n"
        "  place depth=7 char=1 flags=0x6b02 matrix=65536,0,0,65536,0,0 cx=0:256,256,256,256,0,0,0,0 ratio=0 "
        "clip=0 name=- blend=3 filters=1 visible=0 actions=0\n"
        "  tag PlaceObject3\n"
        "  tag PlaceObject3\n"
        "  remove depth=4\n"
        "  tag RemoveObject2\n"
        "frame 0\n"
        "end result=2 frame=0\n";
    EXPECT_EQ(l.frames, expected);
    EXPECT_FALSE(player->m_abortScript);
}

TEST_F(MovieTest, FrameLabels)
{
    const std::vector<uint8_t> file = Movie(8, [](SwfWriter& w) {
        Label(w, "intro"); // before the first ShowFrame: frame 0
        ShowFrame(w);
        Label(w, "Middle");
        Label(w, "second");
        ShowFrame(w);
        ShowFrame(w);
        Label(w, "\xC3\x89t\xC3\xA9");
        ShowFrame(w);
    }, 4);
    ScriptPlayer* m = nullptr;
    Load(file, [] { return size_t(1) << 20; }, &m);
    EXPECT_EQ(m->FindFrameLabel("intro", 0, true), 0);
    EXPECT_EQ(m->FindFrameLabel("middle", 0, false), 1);
    EXPECT_EQ(m->FindFrameLabel("middle", 0, true), -1);
    EXPECT_EQ(m->FindFrameLabel("Middle", 2, true), -1); // starts after it
    EXPECT_EQ(m->FindFrameLabel("\xC3\x89t\xC3\xA9", 0, false), 3);
    EXPECT_EQ(m->FindFrameLabel("\xC3\xA9t\xC3\xA9", 0, false), -1); // only ASCII letters fold
    ASSERT_NE(m->GetFrameLabel(1), nullptr);
    EXPECT_STREQ(m->GetFrameLabel(1), "Middle"); // the first of two
    EXPECT_EQ(m->GetFrameLabel(2), nullptr);
    EXPECT_EQ(m->GetFrameLabel(9), nullptr);
    // The last label played, wherever the data now lies.
    ASSERT_NE(m->CurrentFrameLabel(), nullptr);
    EXPECT_STREQ(m->CurrentFrameLabel(), "\xC3\x89t\xC3\xA9");
}

TEST_F(MovieTest, FrameLabelSurvivesTheBufferGrowing)
{
    std::vector<uint8_t> big(300000, 7);
    const std::vector<uint8_t> file = Movie(8, [&](SwfWriter& w) {
        Label(w, "early");
        ShowFrame(w);
        w.BeginTag(stagDefineBinaryData, true);
        w.PutU16(1);
        w.PutU32(0);
        w.PutBytes(big.data(), static_cast<int32_t>(big.size()));
        w.EndTag();
        ShowFrame(w);
    }, 2);
    ScriptPlayer* m = NewMovie();
    inGC([&] {
        m->PushData(file.data(), 100, nullptr);
        EXPECT_EQ(m->ProcessTag(), kTagHandled); // the label
        const uint8_t* before = m->MovieData();
        m->PushData(file.data() + 100, static_cast<int32_t>(file.size() - 100), nullptr);
        EXPECT_NE(m->MovieData(), before); // the data moved to a larger block
        ASSERT_NE(m->CurrentFrameLabel(), nullptr);
        EXPECT_STREQ(m->CurrentFrameLabel(), "early");
    });
}

TEST_F(MovieTest, LoadedImagesBecomeMovies)
{
    struct Case {
        const char* file;
        int32_t width;
        int32_t height;
        bool limited; // JPEG stages follow the largest bitmap allowed
    };
    const Case cases[] = {
        {"image100x50.png", 100, 50, false},
        {"image120x30.gif", 120, 30, false},
        {"image10000x3000.jpg", 10000, 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> image = ReadFixture(c.file);
        ScriptPlayer* m = NewMovie();
        Listing l;
        inGC([&] {
            PushInChunks(m, image, [] { return size_t(999); });
            EXPECT_EQ(m->m_declaredLength, -1); // held until the load ends
            m->DeliverSniffedData();
            l = ListMovie(m);
        });
        const int32_t w = c.limited ? std::min(c.width, player->GetMaxBitmapWidth()) : c.width;
        const int32_t h = c.limited ? std::min(c.height, player->GetMaxBitmapHeight()) : c.height;
        EXPECT_EQ(m->m_status, kMovieGood);
        EXPECT_EQ(m->m_frameRect.xmax, w * 20);
        EXPECT_EQ(m->m_frameRect.ymax, h * 20);
        EXPECT_EQ(m->m_framesLoaded, kAllFramesLoaded);
        ASSERT_NE(m->FindCharacter(1), nullptr);
        EXPECT_EQ(m->FindCharacter(1)->m_type, kCharBits);
        ASSERT_NE(m->FindCharacter(2), nullptr);
        EXPECT_EQ(m->FindCharacter(2)->m_bounds.xmax, w * 20);
        EXPECT_NE(l.frames.find("  place depth=1 char=2 flags=0x2 "), std::string::npos) << l.frames;
        EXPECT_NE(l.frames.find("frame 0"), std::string::npos);
    }

    // A cut PNG header makes no movie.
    std::vector<uint8_t> cut = ReadFixture("image100x50.png");
    cut.resize(20);
    ScriptPlayer* m = NewMovie();
    inGC([&] {
        m->StreamData(cut.data(), static_cast<int32_t>(cut.size()));
        m->DeliverSniffedData();
    });
    EXPECT_EQ(m->m_declaredLength, -1);
    EXPECT_EQ(m->MovieData(), nullptr);
}

TEST_F(MovieTest, LoadedMp3BecomesASoundMovie)
{
    const auto facts = FixtureFacts().at("sound.mp3");
    const uint32_t samples = static_cast<uint32_t>(facts.at("packets") * facts.at("samplesperframe"));
    const std::vector<uint8_t> mp3 = ReadFixture("sound.mp3");
    ScriptPlayer* m = NewMovie();
    m->m_loadFlags = kLoadFlagEventMp3;
    Listing l;
    inGC([&] {
        PushInChunks(m, mp3, [] { return size_t(700); });
        EXPECT_EQ(m->m_loadKind, kLoadMp3Event);
        m->DeliverSniffedData();
        l = ListMovie(m);
    });
    EXPECT_EQ(m->m_status, kMovieGood);
    EXPECT_EQ(m->m_frameRect.xmax, 20);
    const CharacterDef* sound = m->FindCharacter(1);
    ASSERT_NE(sound, nullptr) << l.dictionary;
    EXPECT_EQ(sound->m_type, kCharSound);
    EXPECT_EQ(sound->m_payload.sound.loaded, 1);
    EXPECT_EQ(sound->m_payload.sound.format, 0x2F);
    EXPECT_EQ(sound->m_payload.sound.sampleCount, samples);
    // The ID3 tag before the first frame is not part of the sound.
    ASSERT_GT(sound->m_length, 4);
    EXPECT_EQ(sound->Data()[0], 0xFF);

    // Bytes that start with "RIFF" are not taken for MP3.
    std::vector<uint8_t> riff(mp3);
    memcpy(riff.data(), "RIFF", 4);
    ScriptPlayer* r = NewMovie();
    r->m_loadFlags = kLoadFlagEventMp3;
    inGC([&] { PushInChunks(r, riff, [] { return size_t(1) << 20; }); });
    EXPECT_EQ(r->m_loadKind, kLoadUnknown);
}

TEST_F(MovieTest, SmallDefinitionTags)
{
    const std::vector<uint8_t> file = Movie(8, [](SwfWriter& w) {
        Shape(w, 1, 100);
        w.BeginTag(stagDefineBinaryData, false);
        w.PutU16(2);
        w.PutU32(0); // reserved
        w.PutBytes(reinterpret_cast<const uint8_t*>("data"), 4);
        w.EndTag();
        w.BeginTag(stagDefineScalingGrid, false);
        w.PutU16(1);
        w.WriteRect(20, 80, 20, 80);
        w.EndTag();
        w.BeginTag(stagScriptLimits, false);
        w.PutU16(100);
        w.PutU16(5);
        w.EndTag();
        w.BeginTag(stagExportAssets, false);
        w.PutU16(2);
        w.PutU16(1);
        w.PutBytes(reinterpret_cast<const uint8_t*>("box"), 4);
        w.PutU16(9); // unknown: dropped
        w.PutBytes(reinterpret_cast<const uint8_t*>("none"), 5);
        w.EndTag();
        w.BeginTag(stagDefineEditText, false);
        w.PutU16(7);
        w.WriteRect(0, 400, 0, 200);
        w.PutU16(0);
        w.PutBytes(reinterpret_cast<const uint8_t*>("v"), 2);
        w.EndTag();
        w.BeginTag(stagCSMSettings, false);
        w.PutU16(7);
        w.PutByte(0x48); // grid fit, thickness and sharpness follow
        w.PutU32(0);
        w.PutU32(0);
        w.PutByte(0);
        w.EndTag();
        w.BeginTag(stagCSMSettings, false);
        w.PutU16(1); // a shape takes no settings
        w.PutByte(0);
        w.EndTag();
        w.BeginTag(stagDebugID, false);
        for (int i = 0; i < 16; i++)
            w.PutByte(static_cast<uint32_t>(i + 1));
        w.EndTag();
        ShowFrame(w);
    });
    ScriptPlayer* m = nullptr;
    Load(file, [] { return size_t(5); }, &m);
    const CharacterDef* data = m->FindCharacter(2);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_type, kCharBinaryData);
    ASSERT_EQ(data->m_length, 4);
    EXPECT_EQ(memcmp(data->Data(), "data", 4), 0);
    const CharacterDef* shape = m->FindCharacter(1);
    EXPECT_GT(shape->m_scalingGrid, 0);
    EXPECT_EQ(shape->m_scalingGridLength, 9);
    ASSERT_NE(shape->m_exportName, nullptr);
    EXPECT_STREQ(shape->m_exportName, "box");
    EXPECT_EQ(m->FindExport("box"), shape);
    EXPECT_EQ(m->FindExport("BOX"), shape); // SWF 6 and later: without regard to case
    EXPECT_EQ(m->FindExport("none"), nullptr);
    // A later export of the name moves it; the parent chain is searched too.
    ScriptPlayer* child = NewMovie();
    child->m_parentMovie = m;
    EXPECT_EQ(child->FindExport("box"), shape);
    ASSERT_TRUE(m->ExportCharacter(m->FindCharacter(2), "box"));
    EXPECT_EQ(shape->m_exportName, nullptr);
    EXPECT_EQ(m->FindExport("box"), m->FindCharacter(2));
    EXPECT_EQ(player->m_maxRecursionDepth, 100);
    const CharacterDef* text = m->FindCharacter(7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_bounds.xmax, 400);
    EXPECT_EQ(text->m_payload.text.csmLength, 10);
    EXPECT_EQ(m->MovieData()[text->m_payload.text.csmData], 0x48);
    EXPECT_EQ(m->m_debugId[0], 1);
    // A bitmap keeps where its tag starts and which header form it has.
    const std::vector<uint8_t> bits = Movie(8, [](SwfWriter& w) {
        w.BeginTag(stagDefineBitsJPEG2, false);
        w.PutU16(4);
        w.PutU32(0xE0FFD8FF);
        w.EndTag();
    });
    ScriptPlayer* b = nullptr;
    Load(bits, [] { return size_t(1) << 20; }, &b);
    ASSERT_NE(b->FindCharacter(4), nullptr);
    EXPECT_EQ(b->FindCharacter(4)->m_payload.bits.tagStart, 8 + 9 + 4);
    EXPECT_EQ(b->FindCharacter(4)->m_payload.bits.longHeader, 0);
    EXPECT_EQ(m->m_debugId[15], 16);
}

TEST_F(MovieTest, FindEndOfTagsStaysInsideTheBytes)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> tags;
        int32_t length;
        int32_t expected;
        bool aborts;
    };
    const Case cases[] = {
        {"show frame then end", {0x40, 0x00, 0x00, 0x00, 0xEE}, -1, 4, false},
        {"no end tag", {0x40, 0x00, 0x40, 0x00}, -1, 0, true},
        {"length cuts before the end", {0x40, 0x00, 0x00, 0x00}, 2, 0, true},
        {"long length past the bytes", {0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00}, -1, 0, true},
        {"long length with its top bit", {0xBF, 0x00, 0x00, 0x00, 0x00, 0x80}, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.tags;
        StreamBuffer* b = StreamBuffer::Create(bytes.data(), static_cast<int32_t>(bytes.size()), false, nullptr);
        player->SetScriptAbort(false);
        EXPECT_EQ(FindEndOfTags(player, b, c.length), c.expected);
        EXPECT_EQ(player->m_abortScript, c.aborts);
        StreamBuffer::Release(b);
    }
    player->SetScriptAbort(false);
}

TEST_F(MovieTest, SniffBufferDoesNotTrustTheExpectedTotal)
{
    const std::vector<uint8_t> png = ReadFixture("image100x50.png");
    ScriptPlayer* m = NewMovie();
    m->SetBytesTotal(INT32_MAX);
    inGC([&] {
        m->StreamData(png.data(), static_cast<int32_t>(png.size()));
        EXPECT_LE(m->m_sniffCapacity, 1 << 20);
        m->DeliverSniffedData();
    });
    EXPECT_EQ(m->m_frameRect.xmax, 2000);

    // An MP3 file without frames is wrapped whole with a count of 0.
    const uint8_t noise[64] = {1, 2, 3};
    int32_t length = 0;
    uint8_t* movie = BuildMp3Movie(noise, sizeof noise, 10, &length);
    ASSERT_NE(movie, nullptr);
    ScriptPlayer* s = NewMovie();
    inGC([&] {
        s->PushData(movie, length, nullptr);
        ListMovie(s);
    });
    FreeBytes(movie);
    ASSERT_NE(s->FindCharacter(1), nullptr);
    EXPECT_EQ(s->FindCharacter(1)->m_payload.sound.sampleCount, 0u);
    EXPECT_EQ(s->FindCharacter(1)->m_length, 64);
}

// DefineFont2 up to its glyph count (no glyphs): id, flags, language, name.
void Font2(SwfWriter& w, uint16_t id, uint8_t flags, const char* name)
{
    w.BeginTag(stagDefineFont2, false);
    w.PutU16(id);
    w.PutByte(flags);
    w.PutByte(1);
    w.PutByte(static_cast<uint32_t>(strlen(name)));
    w.PutBytes(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(strlen(name)));
    w.PutU16(0);
    w.PutU16(0); // code-table offset
    w.EndTag();
}

TEST_F(MovieTest, FontsByNameAndStyle)
{
    const std::vector<uint8_t> file = Movie(9, [](SwfWriter& w) {
        Font2(w, 1, 0x01, "Sans"); // bold
        Font2(w, 2, 0x00, "Sans"); // regular
        Font2(w, 3, 0x01, "Sans"); // bold again: the first keeps the name
        // DefineFont with DefineFontInfo2: italic (flags bit 2), language 1.
        w.BeginTag(stagDefineFont, false);
        w.PutU16(5);
        w.PutU16(0);
        w.EndTag();
        w.BeginTag(stagDefineFontInfo2, false);
        w.PutU16(5);
        w.PutByte(4);
        w.PutBytes(reinterpret_cast<const uint8_t*>("Mono"), 4);
        w.PutByte(0x04);
        w.PutByte(1);
        w.EndTag();
        // DefineFont4, bold italic, without font data.
        w.BeginTag(stagDefineFont4, false);
        w.PutU16(6);
        w.PutByte(0x03);
        w.PutBytes(reinterpret_cast<const uint8_t*>("Vec"), 4);
        w.EndTag();
        ShowFrame(w);
    });
    ScriptPlayer* m = nullptr;
    const Listing l = Load(file, [] { return size_t(9); }, &m);
    EXPECT_FALSE(player->m_abortScript) << l.dictionary;
    auto id = [](const CharacterDef* c) { return c ? c->m_id : -1; };
    EXPECT_EQ(id(m->LookupFont("Sans", 1, false, false)), 1);
    EXPECT_EQ(id(m->LookupFont("Sans", 0, false, false)), 2);
    EXPECT_EQ(id(m->LookupFont("Sans", 2, false, false)), -1);
    EXPECT_EQ(id(m->LookupFont("Sans", 2, false, true)), 2); // italic falls back to regular
    EXPECT_EQ(id(m->LookupFont("sans", 0, false, true)), -1); // names are exact
    EXPECT_EQ(id(m->LookupFont("Mono", 2, false, false)), 5);
    EXPECT_EQ(m->FindCharacter(5)->m_payload.font.infoTagCode, stagDefineFontInfo2);
    EXPECT_EQ(id(m->LookupFont("Vec", 3, true, false)), 6);
    EXPECT_EQ(id(m->LookupFont("Vec", 3, false, false)), -1); // the other table

    // A name cut short by its tag stops the movie's scripts.
    const std::vector<uint8_t> cut = Movie(9, [](SwfWriter& w) {
        w.BeginTag(stagDefineFont2, false);
        w.PutU16(1);
        w.PutByte(0);
        w.PutByte(1);
        w.PutByte(40);
        w.PutBytes(reinterpret_cast<const uint8_t*>("Short"), 5);
        w.EndTag();
    });
    ScriptPlayer* c = nullptr;
    Load(cut, [] { return size_t(1) << 20; }, &c);
    EXPECT_TRUE(player->m_abortScript);
    EXPECT_EQ(c->LookupFont("Short", 0, false, true), nullptr);
    player->SetScriptAbort(false);
}

TEST_F(MovieTest, ButtonsKeepTheirParts)
{
    const std::vector<uint8_t> file = Movie(8, [](SwfWriter& w) {
        // A sound for a button not defined yet: ignored.
        w.BeginTag(stagDefineButtonSound, false);
        w.PutU16(1);
        w.PutU32(0);
        w.PutU32(0);
        w.EndTag();
        Shape(w, 2, 100);
        w.BeginTag(stagDefineButton, false);
        w.PutU16(1);
        w.PutByte(0x0F); // every state
        w.PutU16(2);
        w.PutU16(1);
        w.PutByte(0); // identity matrix
        w.PutByte(0); // end of records
        w.PutByte(0); // empty action block
        w.EndTag();
        for (uint32_t add : {1u, 2u}) { // two colour transforms: the first is kept
            w.BeginTag(stagDefineButtonCxform, false);
            w.PutU16(1);
            w.PutByte(add);
            w.EndTag();
        }
        w.BeginTag(stagDefineButton2, false);
        w.PutU16(3);
        w.PutByte(1); // track as menu
        w.PutU16(0);  // no condition records
        w.PutByte(0);
        w.EndTag();
        ShowFrame(w);
    });
    ScriptPlayer* m = nullptr;
    Load(file, [] { return size_t(1) << 20; }, &m);
    const CharacterDef* b = m->FindCharacter(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_type, kCharButton);
    EXPECT_EQ(b->m_tagCode, stagDefineButton);
    EXPECT_EQ(b->m_payload.button.soundData, -1);
    ASSERT_GE(b->m_payload.button.cxformData, 0);
    EXPECT_EQ(m->MovieData()[b->m_payload.button.cxformData], 1);
    EXPECT_EQ(b->m_length, 8); // records, their end and the action block
    const CharacterDef* b2 = m->FindCharacter(3);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->m_tagCode, stagDefineButton2);
    EXPECT_EQ(b2->m_payload.button.flags, 1);
    EXPECT_EQ(b2->m_length, 3);
}

TEST_F(MovieTest, SoundStreams)
{
    // ffmpeg's stream movie: MP3 at 22050 Hz (what the producer was told).
    ScriptPlayer* m = nullptr;
    Load(ReadFixture("audio.swf"), [] { return size_t(1) << 20; }, &m);
    ASSERT_NE(m->m_soundStream, nullptr);
    EXPECT_EQ(m->m_soundStream->streamFormat >> 4, 2);
    EXPECT_EQ((m->m_soundStream->streamFormat >> 2) & 3, 2);
    EXPECT_GT(m->m_soundStream->samplesPerBlock, 0);
    EXPECT_EQ(m->m_soundStream->samplesPerFrame, m->m_soundStream->samplesPerBlock);

    EXPECT_EQ(ScriptThread::StreamStartPosition(10, 1470, 2), 29400);
    EXPECT_EQ(ScriptThread::StreamStartPosition(0, 1470, 2), 0);
    // Large frame numbers and blocks do not wrap 32 bits.
    EXPECT_EQ(ScriptThread::StreamStartPosition(100000, 65535, 0), int64_t(100000) * 65535 * 8);
}

TEST_F(MovieTest, SoundDefinitions)
{
    const std::vector<uint8_t> mp3 = ReadFixture("sound.mp3");
    const auto facts = FixtureFacts().at("sound.mp3");
    const uint32_t samples = static_cast<uint32_t>(facts.at("packets") * facts.at("samplesperframe"));
    const std::vector<uint8_t> file = Movie(8, [&](SwfWriter& w) {
        // An MP3 sound that claims far more samples than its frames hold.
        w.BeginTag(stagDefineSound, true);
        w.PutU16(1);
        w.PutByte(0x2F);
        w.PutU32(1000000000);
        w.PutU16(0);
        w.PutBytes(mp3.data(), static_cast<int32_t>(mp3.size()));
        w.EndTag();
        // Codec 10 has no decoder: no entry remains.
        w.BeginTag(stagDefineSound, false);
        w.PutU16(2);
        w.PutByte(0xA2);
        w.PutU32(100);
        w.PutU32(0);
        w.EndTag();
        // 16-bit mono PCM: 10 bytes hold 5 samples.
        w.BeginTag(stagDefineSound, false);
        w.PutU16(3);
        w.PutByte(0x32);
        w.PutU32(4000);
        for (int i = 0; i < 10; i++)
            w.PutByte(0);
        w.EndTag();
        ShowFrame(w);
    });
    ScriptPlayer* m = nullptr;
    Load(file, [] { return size_t(1) << 20; }, &m);
    ASSERT_NE(m->FindCharacter(1), nullptr);
    EXPECT_EQ(m->FindCharacter(1)->m_payload.sound.sampleCount, samples);
    EXPECT_EQ(m->FindCharacter(1)->m_payload.sound.loaded, 0);
    EXPECT_EQ(m->FindCharacter(2), nullptr);
    ASSERT_NE(m->FindCharacter(3), nullptr);
    EXPECT_EQ(m->FindCharacter(3)->m_payload.sound.sampleCount, 5u);
}

} // namespace
