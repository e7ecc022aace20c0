#include "media/codecs/Layer3Decoder.h"
#include "media/codecs/MP3Decoder.h"
#include "media/codecs/generated/MP3Tables.h"
#include "media/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Frame offsets of a Layer III file, by its headers.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> offsets;
    MP3FrameDescription d;
    for (size_t pos = 0; pos + 4 <= bytes.size();) {
        if (ParseMP3FrameHeader(bytes.data() + pos, &d)) {
            offsets.push_back(pos);
            pos += static_cast<size_t>(d.frameBits / 8);
        } else {
            pos++;
        }
    }
    return offsets;
}

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int> frameWarnings; // per frame: 0, 1 side information, 2 reservoir
    int end = -1;                   // the status that ended decoding
};

// Pushes everything (in chunks of `chunk` bytes) and decodes to the end.
Decoded DecodeAll(const std::vector<uint8_t>& bytes, size_t chunk = 65536, MP3DecoderHandle** keep = nullptr)
{
    Decoded result;
    MP3DecoderHandle* own = nullptr;
    MP3DecoderHandle** slot = keep ? keep : &own;
    if (!*slot) {
        EXPECT_EQ(CreateMP3Decoder(slot), MP3_OK);
    }
    int16_t out[2304];
    size_t pos = 0;
    for (;;) {
        int bytesOut = 0;
        int rate = 0;
        int channels = 0;
        const int status = DecodeMP3Data(slot, out, sizeof(out), &bytesOut, &rate, &channels);
        if (status == kMP3FrameDecoded) {
            const MP3StreamInfo* info = MP3DecGetInfo(*slot);
            result.frameWarnings.push_back(info->sideInfoWarning ? 1 : info->reservoirWarning ? 2 : 0);
            result.pcm.insert(result.pcm.end(), out, out + bytesOut / 2);
        } else if (status == kMP3NeedInput) {
            const size_t n = bytes.size() - pos < chunk ? bytes.size() - pos : chunk;
            const int taken = PushMP3Data(slot, static_cast<int>(n), bytes.data() + pos);
            pos += taken > 0 ? static_cast<size_t>(taken) : 0;
            if (pos == bytes.size())
                MP3DecSetEndOfInput(*slot);
        } else {
            result.end = status;
            break;
        }
    }
    if (!keep)
        DestroyMP3Decoder(slot);
    return result;
}

TEST(MP3DecoderTest, SlotsAndHandles)
{
    MP3DecoderHandle* slot = nullptr;
    EXPECT_EQ(DestroyMP3Decoder(&slot), 0u);
    EXPECT_EQ(ResetMP3Decoder(&slot), MP3_E_INVALID_HANDLE);
    EXPECT_EQ(PushMP3Data(&slot, 4, reinterpret_cast<const uint8_t*>("abcd")), -1);
    int bytes = 0;
    int16_t out[8];
    EXPECT_EQ(DecodeMP3Data(&slot, out, sizeof(out), &bytes, nullptr, nullptr), kMP3DecoderFailed);
    EXPECT_EQ(MP3DecCreate(nullptr), MP3_E_BAD_VALUE);
    EXPECT_EQ(CreateMP3Decoder(nullptr), kMP3ErrorClass);

    ASSERT_EQ(CreateMP3Decoder(&slot), MP3_OK);
    EXPECT_EQ(MP3DecGetFreeBytes(slot, nullptr), MP3_E_BAD_VALUE);
    int free = 0;
    EXPECT_EQ(MP3DecGetFreeBytes(slot, &free), MP3_OK);
    EXPECT_EQ(free, 8192);
    EXPECT_EQ(PushMP3Data(&slot, 0, nullptr), 0);
    EXPECT_EQ(ResetMP3Decoder(&slot), MP3_OK);

    // A handle whose magic is wrong is refused and the slot still cleared.
    struct Fake { char magic[4]; void* instance; } fake = {{'x', 'y', 'z', 0}, nullptr};
    MP3DecoderHandle* bad = reinterpret_cast<MP3DecoderHandle*>(&fake);
    EXPECT_EQ(MP3DecReset(bad), MP3_E_INVALID_HANDLE);
    EXPECT_EQ(MP3DecGetInfo(bad), nullptr);
    EXPECT_EQ(DestroyMP3Decoder(&bad), MP3_E_INVALID_HANDLE);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(DestroyMP3Decoder(&slot), MP3_OK);
    EXPECT_EQ(slot, nullptr);
}

// The reference figures of the oracle test hold for the whole file; here the
// stream behaviours: junk before the audio, chunked pushing, reset.
TEST(MP3DecoderTest, JunkBeforeTheAudioAndChunkedPushes)
{
    const std::vector<uint8_t> file = Corpus("sweep-128-stereo.mp3");
    const Decoded plain = DecodeAll(file);
    EXPECT_EQ(plain.end, kMP3EndOfStream);
    EXPECT_EQ(plain.pcm.size(), FrameOffsets(file).size() * 1152 * 2);

    // An ID3v2 tag with a false sync inside, then the stream.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 40};
    for (int i = 0; i < 40; i++)
        tagged.push_back(i == 7 ? 0xFF : i == 8 ? 0xFB : static_cast<uint8_t>(i));
    tagged.insert(tagged.end(), file.begin(), file.end());
    EXPECT_EQ(DecodeAll(tagged).pcm, plain.pcm);

    for (size_t chunk : {size_t(1), size_t(7), size_t(417), size_t(8192)})
        EXPECT_EQ(DecodeAll(file, chunk).pcm, plain.pcm) << chunk;
}

TEST(MP3DecoderTest, SingleFrameNeverSynchronises)
{
    const std::vector<uint8_t> file = Corpus("sweep-128-stereo.mp3");
    const std::vector<size_t> offsets = FrameOffsets(file);
    const std::vector<uint8_t> one(file.begin(), file.begin() + static_cast<long>(offsets[1]));
    const Decoded d = DecodeAll(one);
    EXPECT_TRUE(d.pcm.empty());
    EXPECT_EQ(d.end, kMP3EndOfStream);
}

TEST(MP3DecoderTest, SampleRateChangeLosesSync)
{
    std::vector<uint8_t> joined = Corpus("sweep-mpeg1-48k.mp3");
    const size_t first = FrameOffsets(joined).size();
    const std::vector<uint8_t> second = Corpus("sweep-128-stereo.mp3");
    joined.insert(joined.end(), second.begin(), second.end());
    const Decoded d = DecodeAll(joined);
    // The last 48 kHz frame is followed by a 44.1 kHz header: not decoded.
    EXPECT_EQ(d.end, kMP3SyncLost);
    EXPECT_EQ(d.frameWarnings.size(), first - 1);
}

TEST(MP3DecoderTest, OutputBufferTooSmallEndsTheDecoder)
{
    const std::vector<uint8_t> file = Corpus("sweep-128-stereo.mp3");
    MP3DecoderHandle* slot = nullptr;
    ASSERT_EQ(CreateMP3Decoder(&slot), MP3_OK);
    EXPECT_EQ(PushMP3Data(&slot, 8192, file.data()), 8192);
    std::vector<int16_t> out(2304);
    int bytes = -1;
    EXPECT_EQ(MP3DecDecodeFrame(slot, out.data(), 4607, &bytes), MP3_E_OUTPUT_TOO_SMALL);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(DecodeMP3Data(&slot, out.data(), 4607, &bytes, nullptr, nullptr), kMP3DecoderFailed);
    EXPECT_EQ(slot, nullptr);
}

TEST(MP3DecoderTest, FullRingEndsTheInput)
{
    std::vector<uint8_t> junk(9000, 0x11);
    MP3DecoderHandle* slot = nullptr;
    ASSERT_EQ(CreateMP3Decoder(&slot), MP3_OK);
    EXPECT_EQ(PushMP3Data(&slot, 9000, junk.data()), 8192);
    EXPECT_EQ(PushMP3Data(&slot, 808, junk.data()), -1);
    int16_t out[2304];
    int bytes = 0;
    EXPECT_EQ(DecodeMP3Data(&slot, out, sizeof(out), &bytes, nullptr, nullptr), kMP3EndOfStream);
    DestroyMP3Decoder(&slot);
}

// A stream cut where its first frame refers back into a reservoir that is not
// there: that frame is concealed to silence, the rest decodes.
TEST(MP3DecoderTest, CutInTheReservoirIsConcealedToSilence)
{
    const std::vector<uint8_t> file = Corpus("sweep-v2.mp3");
    const std::vector<size_t> offsets = FrameOffsets(file);
    size_t cut = 0;
    for (size_t i = 2; i < offsets.size() && !cut; i++) {
        const uint8_t* side = file.data() + offsets[i] + 4;
        if (((side[0] << 1) | (side[1] >> 7)) > 0)
            cut = offsets[i];
    }
    ASSERT_NE(cut, 0u);
    const Decoded d = DecodeAll(std::vector<uint8_t>(file.begin() + static_cast<long>(cut), file.end()));
    ASSERT_FALSE(d.frameWarnings.empty());
    EXPECT_EQ(d.frameWarnings[0], 2);
    for (size_t i = 0; i < 1152 * 2; i++)
        ASSERT_EQ(d.pcm[i], 0) << i;
    EXPECT_EQ(d.frameWarnings[d.frameWarnings.size() - 1], 0);
}

// One flipped side-information bit under a CRC: that frame is concealed with
// its warning, the reservoir emptied, and decoding continues; decoding again
// after a reset gives the same output, concealment noise included.
TEST(MP3DecoderTest, CrcFailureConcealsAndResetRepeats)
{
    std::vector<uint8_t> file = Corpus("sweep-mono-crc.mp3");
    const std::vector<size_t> offsets = FrameOffsets(file);
    ASSERT_GT(offsets.size(), 20u);
    file[offsets[12] + 6 + 3] ^= 0x10; // header 4, CRC 2, then side information
    MP3DecoderHandle* slot = nullptr;
    ASSERT_EQ(CreateMP3Decoder(&slot), MP3_OK);
    const Decoded first = DecodeAll(file, 65536, &slot);
    ASSERT_EQ(first.frameWarnings.size(), offsets.size());
    EXPECT_EQ(first.frameWarnings[12], 1);
    // Before it nothing is concealed; the frames after it that refer back
    // into the emptied reservoir are, until one does not.
    size_t i = 0;
    for (; i < 12; i++)
        EXPECT_EQ(first.frameWarnings[i], 0) << i;
    for (i = 13; i < first.frameWarnings.size() && first.frameWarnings[i] == 2; i++) {}
    EXPECT_LT(i, 13 + 8u);
    for (; i < first.frameWarnings.size(); i++)
        EXPECT_EQ(first.frameWarnings[i], 0) << i;
    EXPECT_EQ(ResetMP3Decoder(&slot), MP3_OK);
    EXPECT_EQ(DecodeAll(file, 65536, &slot).pcm, first.pcm);
    DestroyMP3Decoder(&slot);
}

// main_data_begin plus the frame's main data fits the 2,048-byte reservoir
// for every legal header.
TEST(MP3DecoderTest, ReservoirHoldsEveryLegalFrame)
{
    for (int version : {3, 2, 0}) {
        for (int bitrate = 1; bitrate < 15; bitrate++) {
            for (int rate = 0; rate < 3; rate++) {
                for (int mode : {0, 3}) {
                    const uint8_t b[4] = {0xFF, static_cast<uint8_t>(0xE0 | (version << 3) | 0x2 | 0x1),
                                          static_cast<uint8_t>((bitrate << 4) | (rate << 2) | 0x2),
                                          static_cast<uint8_t>(mode << 6)};
                    MP3FrameDescription d;
                    ASSERT_EQ(ParseMP3FrameHeader(b, &d), 1);
                    const bool mpeg1 = version == 3;
                    const int side = mpeg1 ? (mode == 3 ? 17 : 32) : (mode == 3 ? 9 : 17);
                    const int mainBytes = d.frameBits / 8 - 4 - side;
                    const int mostBack = mpeg1 ? 511 : 255;
                    EXPECT_GE(mainBytes, 0);
                    EXPECT_LE(mainBytes + mostBack, Layer3Decoder::kReservoirBytes)
                        << version << " " << bitrate << " " << rate;
                }
            }
        }
    }
}

// The trees built from the supplied code lists: every codeword decodes to its
// own value and length, and the table slots carry the standard's linbits.
TEST(MP3DecoderTest, HuffmanTablesDecodeEveryCodeword)
{
    struct List { int slot; const mp3_tables::HuffmanCode* codes; int count; bool quad; } lists[] = {
        {1, mp3_tables::huffman_pair_1, 4, false}, {2, mp3_tables::huffman_pair_2, 9, false},
        {3, mp3_tables::huffman_pair_3, 9, false}, {5, mp3_tables::huffman_pair_5, 16, false},
        {6, mp3_tables::huffman_pair_6, 16, false}, {7, mp3_tables::huffman_pair_7, 36, false},
        {8, mp3_tables::huffman_pair_8, 36, false}, {9, mp3_tables::huffman_pair_9, 36, false},
        {10, mp3_tables::huffman_pair_10, 64, false}, {11, mp3_tables::huffman_pair_11, 64, false},
        {12, mp3_tables::huffman_pair_12, 64, false}, {13, mp3_tables::huffman_pair_13, 256, false},
        {15, mp3_tables::huffman_pair_15, 256, false}, {16, mp3_tables::huffman_pair_16, 256, false},
        {24, mp3_tables::huffman_pair_24, 256, false}, {32, mp3_tables::huffman_count1_table_A, 16, true},
        {33, mp3_tables::huffman_count1_table_B, 16, true},
    };
    const HuffmanTableSlot* slots = Layer3HuffmanSlots();
    for (int s : {0, 4, 14})
        EXPECT_EQ(slots[s].tree, nullptr) << s;
    for (int s = 0; s < 32; s++) {
        // The data lists no linbits for the tables that do not exist.
        if (mp3_tables::huffman_table_select[s].linbits >= 0) {
            EXPECT_EQ(slots[s].linbits, mp3_tables::huffman_table_select[s].linbits) << s;
        }
    }

    struct Probe : Layer3HuffmanDecoder {
        static int Decode(BitRingBuffer& r, const HuffmanTree& t) { return DecodeValue(r, t); }
    };
    for (const List& list : lists) {
        const HuffmanTableSlot& slot = slots[list.slot];
        ASSERT_NE(slot.tree, nullptr) << list.slot;
        double kraft = 0;
        for (int c = 0; c < list.count; c++) {
            const mp3_tables::HuffmanCode& code = list.codes[c];
            kraft += std::ldexp(1.0, -code.length);
            // The codeword, then ones that must not be read.
            uint8_t bytes[8] = {};
            const uint64_t word = (static_cast<uint64_t>(code.code) << (64 - code.length)) | ((~uint64_t(0)) >> code.length);
            for (int i = 0; i < 8; i++)
                bytes[i] = static_cast<uint8_t>(word >> (56 - 8 * i));
            BitRingBuffer ring(64);
            ring.Write(bytes, 8);
            const int value = Probe::Decode(ring, *slot.tree);
            const int expected = list.quad ? code.value[0] * 8 + code.value[1] * 4 + code.value[2] * 2 + code.value[3]
                                           : code.value[0] * 16 + code.value[1];
            EXPECT_EQ(value, expected) << list.slot << " code " << c;
            EXPECT_EQ(ring.Consumed(), code.length) << list.slot << " code " << c;
        }
        EXPECT_NEAR(kraft, 1.0, 1e-12) << "table slot " << list.slot;
    }
}

} // namespace

namespace {

// A Layer III frame writer for cases no encoder writes: MSB-first fields into
// a frame of the header's size, main data right after the side information.
class Layer3FrameWriter {
public:
    explicit Layer3FrameWriter(size_t bytes) : m_bytes(bytes, 0) {}
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--) {
            if ((value >> i) & 1)
                m_bytes[m_bit / 8] |= static_cast<uint8_t>(0x80 >> (m_bit % 8));
            m_bit++;
        }
    }
    size_t Bit() const { return m_bit; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bit = 0;
};

// MPEG-1 joint stereo with intensity on: the left channel carries 16 lines
// of +-1 (table 1, pair code "000" for (1, 1) and two sign bits), the right
// channel none, so every band the left reaches lies above the intensity
// bound and takes the right channel's scalefactor as its position.
std::vector<uint8_t> IntensityFrame(int position)
{
    Layer3FrameWriter w(417);
    w.Put(0xFFFB9050, 32); // 128 kbit/s, 44.1 kHz, joint stereo, intensity on
    w.Put(0, 9);           // main_data_begin
    w.Put(0, 3);           // private bits
    w.Put(0, 8);           // scfsi
    const int leftBits = 8 * 5;
    const int rightBits = 11 * 4 + 10 * 2;
    for (int gr = 0; gr < 2; gr++) {
        for (int ch = 0; ch < 2; ch++) {
            w.Put(ch == 0 ? leftBits : rightBits, 12); // part2_3_length
            w.Put(ch == 0 ? 8 : 0, 9);                 // big_values
            w.Put(180, 8);                             // global_gain
            w.Put(ch == 0 ? 0 : 14, 4);                // scalefac_compress: slen 0/0, 4/2
            w.Put(0, 1);                               // no window switching
            w.Put(1, 5); w.Put(1, 5); w.Put(1, 5);     // table_select
            w.Put(7, 4); w.Put(7, 3);                  // region counts
            w.Put(0, 3);                               // preflag, scalefac_scale, count1table
        }
    }
    EXPECT_EQ(w.Bit(), 32u + 256u);
    for (int gr = 0; gr < 2; gr++) {
        for (int pair = 0; pair < 8; pair++)
            w.Put(0, 5); // (1, 1), both positive
        for (int band = 0; band < 21; band++)
            w.Put(band < 11 ? position : 0, band < 11 ? 4 : 2);
    }
    return w.Bytes();
}

Decoded DecodeFrames(const std::vector<uint8_t>& frame, int count)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < count; i++)
        stream.insert(stream.end(), frame.begin(), frame.end());
    return DecodeAll(stream);
}

TEST(MP3FrameWriterTest, Mpeg1IntensityPositions)
{
    // Positions 0 to 6 decode; band 0 at position 0 goes all to the right.
    for (int position : {0, 3, 6, 7}) {
        const Decoded d = DecodeFrames(IntensityFrame(position), 3);
        EXPECT_EQ(d.end, kMP3EndOfStream) << position;
        ASSERT_EQ(d.frameWarnings.size(), 3u) << position;
    }
    const Decoded right = DecodeFrames(IntensityFrame(0), 3);
    const Decoded left = DecodeFrames(IntensityFrame(6), 3);
    double rightL = 0, rightR = 0, leftL = 0, leftR = 0;
    for (size_t i = 1152 * 2; i < right.pcm.size(); i += 2) {
        rightL += std::abs(right.pcm[i]);
        rightR += std::abs(right.pcm[i + 1]);
        leftL += std::abs(left.pcm[i]);
        leftR += std::abs(left.pcm[i + 1]);
    }
    EXPECT_GT(rightR, 0.0);
    EXPECT_LT(rightL, rightR * 1e-3);
    EXPECT_GT(leftL, 0.0);
    EXPECT_LT(leftR, leftL * 1e-3);

    // 8 to 15 is an error: the frame fails and the decoder is gone.
    for (int position : {8, 9, 15}) {
        const Decoded d = DecodeFrames(IntensityFrame(position), 3);
        EXPECT_TRUE(d.frameWarnings.empty()) << position;
        EXPECT_EQ(d.end, kMP3DecoderFailed) << position;
    }
}

} // namespace
