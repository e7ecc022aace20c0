#include "media/codecs/MP3BitStream.h"

#include "media/codecs/MP3FrameHeader.h"
#include "media/codecs/generated/MP3Tables.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {
constexpr int kMaxRingBytes = 65536;

int RoundUpToPowerOfTwo(int requested)
{
    int size = 1;
    while (size < requested && size < kMaxRingBytes)
        size <<= 1;
    return size;
}
} // namespace

BitRingBuffer::BitRingBuffer(int requested)
    : m_size(RoundUpToPowerOfTwo(requested))
    , m_capacity(m_size * 8)
    , m_available(0)
    , m_writePos(0)
    , m_consumed(0)
    , m_readPos(0)
    , m_endOfInput(false)
    , m_ownsStorage(true)
{
    m_storage = static_cast<uint8_t*>(vxAllocFlags(static_cast<size_t>(m_size), 0));
    if (m_storage)
        memset(m_storage, 0, static_cast<size_t>(m_size));
}

BitRingBuffer::~BitRingBuffer()
{
    if (m_ownsStorage)
        vxFree(m_storage);
}

void BitRingBuffer::Reset()
{
    m_available = 0;
    m_writePos = 0;
    m_consumed = 0;
    m_readPos = 0;
    m_endOfInput = false;
}

int BitRingBuffer::Write(const uint8_t* bytes, int count)
{
    const int take = count < FreeBytes() ? count : FreeBytes();
    if (take <= 0)
        return 0;
    const int first = take < m_size - m_writePos ? take : m_size - m_writePos;
    memcpy(m_storage + m_writePos, bytes, static_cast<size_t>(first));
    memcpy(m_storage, bytes + first, static_cast<size_t>(take - first));
    m_writePos = (m_writePos + take) & (m_size - 1);
    m_available += take * 8;
    return take;
}

uint32_t BitRingBuffer::Read32()
{
    const uint32_t high = ReadBits(16);
    return (high << 16) | ReadBits(16);
}

int BitRingBuffer::CopyBytesFrom(BitRingBuffer& source, int most)
{
    int count = source.BitsAvailable() / 8;
    if (count > FreeBytes())
        count = FreeBytes();
    if (count > most)
        count = most;
    if ((source.m_readPos & 7) == 0) {
        // Byte-aligned (main data always is): whole bytes, then one move.
        const unsigned sourceMask = static_cast<unsigned>(source.m_size - 1);
        const unsigned first = static_cast<unsigned>(source.m_readPos) >> 3;
        for (int i = 0; i < count; i++) {
            m_storage[m_writePos] = source.m_storage[(first + static_cast<unsigned>(i)) & sourceMask];
            m_writePos = (m_writePos + 1) & (m_size - 1);
        }
        source.SkipBits(8 * count);
    } else {
        for (int i = 0; i < count; i++) {
            m_storage[m_writePos] = static_cast<uint8_t>(source.ReadBits(8));
            m_writePos = (m_writePos + 1) & (m_size - 1);
        }
    }
    if (count > 0)
        m_available += count * 8;
    return count;
}

bool MP3FrameHeader::Parse(uint32_t h)
{
    *this = MP3FrameHeader();
    const int32_t version = (h >> 19) & 3;
    const int32_t layerBits = (h >> 17) & 3;
    const int32_t bitrateIdx = (h >> 12) & 15;
    const int32_t rateIdx = (h >> 10) & 3;
    if (h < 0xFFE00000u || layerBits != 1 || bitrateIdx == 15 || bitrateIdx == 0 || rateIdx == 3 || version == 1)
        return false;
    sync = static_cast<int32_t>(h >> 21);
    extensionBit = (h >> 20) & 1;
    identifierBit = (h >> 19) & 1;
    layer = 4 - layerBits;
    crcPresent = ((h >> 16) & 1) ? 0 : 1;
    bitrateIndex = bitrateIdx;
    sampleRateIndex = rateIdx;
    padding = (h >> 9) & 1;
    privateBit = (h >> 8) & 1;
    mode = (h >> 6) & 3;
    modeExtension = (h >> 4) & 3;
    copyright = (h >> 3) & 1;
    original = (h >> 2) & 1;
    emphasis = h & 3;
    valid = 1;
    versionIndex = identifierBit ? 0 : extensionBit ? 1 : 2;
    channels = mode == 3 ? 1 : 2;
    sampleRate = MP3SampleRate(versionIndex, sampleRateIndex);
    bitrate = 1000 * mp3_tables::bitrate_kbps[versionIndex == 0 ? 0 : 1][2][bitrateIndex];
    const int32_t samples = SamplesPerFrame();
    frameBits = 8 * ((bitrate / 8) * samples / sampleRate + padding);
    durationMs = static_cast<float>(samples) * 1000.0f / static_cast<float>(sampleRate);
    return true;
}

MP3FrameStream::MP3FrameStream()
    : BitRingBuffer(kRingBytes)
    , m_syncPattern(0)
    , m_state(MP3_I_SEARCHING)
{
}

void MP3FrameStream::Reset()
{
    BitRingBuffer::Reset();
    m_state = MP3_I_SEARCHING;
    m_syncPattern = 0;
}

uint32_t MP3FrameStream::LocateFrame()
{
    if (m_state == MP3_I_END_OF_STREAM)
        return m_state;
    const bool synchronised = m_state == MP3_OK || m_state == MP3_I_NEED_DATA;
    if (BitsAvailable() >= 32)
        m_state = synchronised ? CheckNextFrame() : SearchSync();
    else
        m_state = synchronised ? MP3_I_NEED_DATA : MP3_I_SEARCHING;
    if (EndOfInput() && (m_state == MP3_I_SEARCHING || m_state == MP3_I_NEED_DATA))
        m_state = MP3_I_END_OF_STREAM;
    return m_state;
}

uint32_t MP3FrameStream::SearchSync()
{
    for (;;) {
        ClearConsumed();
        if (BitsAvailable() < 32)
            return MP3_I_SEARCHING;
        const uint32_t h = Read32();
        if (m_header.Parse(h)) {
            // The whole frame and the next header must be present.
            if (BitsAvailable() < m_header.frameBits) {
                RewindBits(Consumed());
                return MP3_I_SEARCHING;
            }
            SkipBits(m_header.frameBits - 32);
            const uint32_t next = Read32();
            if (((h ^ next) & kSyncMask) == 0) {
                m_syncPattern = h & kSyncMask;
                RewindBits(Consumed());
                return MP3_OK;
            }
        }
        // One bit on from where this try began.
        RewindBits(Consumed() - 1);
    }
}

uint32_t MP3FrameStream::CheckNextFrame()
{
    ClearConsumed();
    const uint32_t h = Read32();
    uint32_t result;
    if ((h & kSyncMask) != m_syncPattern || !m_header.Parse(h)) {
        result = MP3_I_SYNC_LOST;
    } else {
        const int available = BitsAvailable();
        if (available >= m_header.frameBits) {
            SkipBits(m_header.frameBits - 32);
            result = (Read32() & kSyncMask) == m_syncPattern ? MP3_OK : MP3_I_SYNC_LOST;
        } else {
            result = available >= m_header.frameBits - 32 ? MP3_OK : MP3_I_NEED_DATA;
        }
    }
    RewindBits(Consumed());
    return result;
}
