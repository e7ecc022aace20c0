#include "core/ScriptPlayer.h"

#include "core/BitmapDefinitions.h"
#include "core/CorePlayer.h"
#include "core/LoadedImageSize.h"
#include "core/Mp3Scan.h"
#include "core/SwfTags.h"

#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <new>

namespace {
// The first allocation of a movie's data; it doubles from there as bytes
// arrive, up to the declared length.
constexpr int32_t kInitialMovieCapacity = 64 * 1024;
// The first parse waits for this many bytes (or the whole file).
constexpr int32_t kFirstParseBytes = 35;
// The header is parsed once more than this many bytes are present.
constexpr int32_t kHeaderParseBytes = 20;
// The largest first allocation for the bytes of a load of unknown kind.
constexpr int32_t kFirstSniffCapacity = 1 << 20;
// "Warning: Not a known player download type, %s"
constexpr int kMsgUnknownDownloadType = 122;

bool HasSwfSignature(const uint8_t* p)
{
    return (p[0] == 'F' || p[0] == 'C' || p[0] == 'Z') && p[1] == 'W' && p[2] == 'S';
}

// Case-insensitive "FWS", "CWS", "ZWS" or "<?" at the start of data.
bool LooksLikeSwfOrText(const uint8_t* p, int32_t length)
{
    if (length < 2)
        return false;
    if (p[0] == '<' && p[1] == '?')
        return true;
    if (length < 3)
        return false;
    const int c0 = p[0] & ~0x20, c1 = p[1] & ~0x20, c2 = p[2] & ~0x20;
    return (c0 == 'F' || c0 == 'C' || c0 == 'Z') && c1 == 'W' && c2 == 'S';
}
}

// ---------------------------------------------------------------------------
// ScriptPlayerHandle

void ScriptPlayerHandle::Release()
{
    if (--refCount <= 0)
        vxFree(this);
}

// ---------------------------------------------------------------------------
// Construction, reset, destruction

ScriptPlayer* ScriptPlayer::Create(CorePlayer* player)
{
    if (!player || !player->m_gc)
        return nullptr;
    return new (player->m_gc, VXgc::kExactlyTraced | VXgc::kCanFail) ScriptPlayer(player);
}

ScriptPlayer::ScriptPlayer(CorePlayer* player)
    : SpriteThread(player), m_loadKind(kLoadUnknown), m_loadFlags(0), m_declaredLength(-1), m_headerCollected(0),
      m_header(), m_headerParsed(0), m_fileAttributes(0), m_firstParseDone(0), m_framesLoaded(-1), m_scanPos(0),
      m_frameRect{0, 1440, 0, 1440}, m_frameRate(0), m_framePeriod(0), m_definitionsOnly(0), m_swfVersion(0),
      m_versionAbove6(0), m_as3Movie(0), m_frame0Scan(1), m_frame0ScanPos(0), m_completelyLoaded(0), m_ownCopy(1), m_capacity(0),
      m_maxMovieSize(kDefaultMaxMovieSize), m_decompressor(nullptr), m_handle(nullptr), m_characters(),
      m_totalReceived(0), m_sniff(nullptr), m_sniffLength(0), m_sniffCapacity(0), m_expectedTotal(0),
      m_unknownTypeTraced(0), m_debugId(), m_exportNames(15), m_fontNames(15), m_font4Names(15),
      m_jpegTables(nullptr)
{
    for (StringHashTable* t : {&m_exportNames, &m_fontNames, &m_font4Names})
        t->m_flags = StringHashTable::kCaseSensitive | StringHashTable::kOwnsKeys;
    m_owner = this;
    Reset();
}

ScriptPlayer::~ScriptPlayer()
{
    Reset();
    FreeDictionary();
    if (m_handle) {
        m_handle->movie = nullptr;
        m_handle->Release();
        m_handle = nullptr;
    }
}

void ScriptPlayer::DestroyDecompressor()
{
    if (m_decompressor) {
        m_decompressor->~SwfDecompressor();
        vxFree(m_decompressor);
        m_decompressor = nullptr;
    }
}

void ScriptPlayer::Reset()
{
    // Classic movies drop their definitions; VireoScript 3 movies keep them
    // for their script classes.
    if (!m_as3Movie) {
        FreeDictionary();
        m_exportNames.RemoveAll();
        m_fontNames.RemoveAll();
        m_font4Names.RemoveAll();
    }
    DestroyDecompressor();
    DestroyJpegTables(m_jpegTables);
    m_jpegTables = nullptr;
    m_stream.Detach();
    m_capacity = 0;
    m_flags = static_cast<uint16_t>((m_flags & ~0x0070) | 0x0007);
    m_currentFrame = -1;
    m_frameLabel = -1;
    m_endOfData = 0;
    m_stream.pos = 0;
    m_frameCount = 0;
    m_status = kMovieGood;
    m_headerParsed = 0;
    m_firstParseDone = 0;
    m_headerCollected = 0;
    m_declaredLength = -1;
    m_framesLoaded = -1;
    m_scanPos = 0;
    m_frame0Scan = 1;
    m_frame0ScanPos = 0;
    m_frameMap.Clear();
    m_loadKind = kLoadUnknown;
    m_loadFlags = 0;
    m_totalReceived = 0;
    m_completelyLoaded = 0;
    FreeSniffBuffer();
    m_expectedTotal = 0;
    m_unknownTypeTraced = 0;
}

ScriptPlayerHandle* ScriptPlayer::GetHandle()
{
    if (!m_handle) {
        m_handle = static_cast<ScriptPlayerHandle*>(vxAllocFlags(sizeof(ScriptPlayerHandle), VXgc::kAllocCanFail));
        if (m_handle) {
            m_handle->movie = this;
            m_handle->refCount = 1;
        }
    }
    return m_handle;
}

// ---------------------------------------------------------------------------
// Classification

void ScriptPlayer::StreamData(const uint8_t* data, int32_t length)
{
    if (length <= 0 || !data)
        return;
    m_totalReceived += length;
    if (m_loadKind == kLoadUnknown && m_sniffLength == 0 && LooksLikeSwfOrText(data, length))
        m_loadKind = kLoadSwf;
    if (m_loadKind == kLoadSwf) {
        bool stop = false;
        PushData(data, length, &stop);
        return;
    }
    AppendSniffData(data, length);
    if (m_loadKind != kLoadUnknown)
        return; // images and sounds wait for the end of the load
    ClassifySniffData();
    if (m_loadKind == kLoadSwf) {
        bool stop = false;
        PushData(m_sniff, m_sniffLength, &stop);
        FreeSniffBuffer();
    } else if (m_loadKind == kLoadUnknown && m_sniffLength >= 8 && m_player) {
        // Enough bytes for every signature: say so once.
        if (!m_unknownTypeTraced)
            m_player->TraceWarning(3, kMsgUnknownDownloadType, {""});
        m_unknownTypeTraced = 1;
    }
}

void ScriptPlayer::ClassifySniffData()
{
    const uint8_t* p = m_sniff;
    const int32_t n = m_sniffLength;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 3 && LooksLikeSwfOrText(p, n))
        m_loadKind = kLoadSwf;
    else if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8)
        m_loadKind = kLoadJpeg;
    else if (n >= 8 && memcmp(p, kPng, 8) == 0)
        m_loadKind = kLoadPng;
    else if (n >= 6 && (memcmp(p, "GIF87a", 6) == 0 || memcmp(p, "GIF89a", 6) == 0))
        m_loadKind = kLoadGif;
    else if (n >= 4 && p[0] == 0x49 && p[1] == 0x49 && p[2] == 0xBC && p[3] == 0x01)
        m_loadKind = kLoadJpegXr;
    else if ((m_loadFlags & (kLoadFlagStreamMp3 | kLoadFlagEventMp3)) && n >= 4 && memcmp(p, "RIFF", 4) != 0
             && FindMp3FrameStart(p, n) >= 0)
        m_loadKind = m_loadFlags & kLoadFlagStreamMp3 ? kLoadMp3Stream : kLoadMp3Event;
}

void ScriptPlayer::AppendSniffData(const uint8_t* data, int32_t length)
{
    // Sized from the transport's expected total at first, but never beyond
    // the maximum movie size: a remote length is a claim, not a fact.
    const int64_t needed = int64_t(m_sniffLength) + length;
    if (needed > m_maxMovieSize)
        return;
    if (needed > m_sniffCapacity) {
        // The first block is the expected total only up to a megabyte: the
        // rest grows with what really arrives.
        int64_t capacity;
        if (!m_sniff)
            capacity = std::min<int64_t>(m_expectedTotal, kFirstSniffCapacity);
        else
            capacity = m_sniffLength + std::max<int64_t>(length, m_sniffLength / 5);
        capacity = std::min<int64_t>(std::max(capacity, needed), m_maxMovieSize);
        uint8_t* grown = AllocBytes(static_cast<size_t>(capacity));
        if (!grown)
            return; // the chunk is dropped, the old buffer stays
        if (m_sniffLength)
            memcpy(grown, m_sniff, static_cast<size_t>(m_sniffLength));
        FreeBytes(m_sniff);
        m_sniff = grown;
        m_sniffCapacity = static_cast<int32_t>(capacity);
    }
    memcpy(m_sniff + m_sniffLength, data, static_cast<size_t>(length));
    m_sniffLength += length;
}

// ---------------------------------------------------------------------------
// Loaded images as movies

void ScriptPlayer::DeliverSniffedData()
{
    switch (m_loadKind) {
    case kLoadJpeg: BuildImageMovie(m_sniff, m_sniffLength, LoadedImageKind::kJpeg); break;
    case kLoadPng: BuildImageMovie(m_sniff, m_sniffLength, LoadedImageKind::kPng); break;
    case kLoadGif: BuildImageMovie(m_sniff, m_sniffLength, LoadedImageKind::kGif); break;
    case kLoadJpegXr: BuildImageMovie(m_sniff, m_sniffLength, LoadedImageKind::kJpegXr); break;
    case kLoadMp3Event: {
        int32_t movieLength = 0;
        uint8_t* movie = BuildMp3Movie(m_sniff, m_sniffLength, SyntheticMovieVersion(), &movieLength);
        PushSyntheticMovie(movie, movieLength);
        break;
    }
    default:
        break;
    }
    FreeSniffBuffer();
}

void ScriptPlayer::FreeSniffBuffer()
{
    FreeBytes(m_sniff);
    m_sniff = nullptr;
    m_sniffLength = m_sniffCapacity = 0;
}

int ScriptPlayer::SyntheticMovieVersion() const
{
    // Without a stored version the movie has no root yet: 14.
    return m_swfVersion ? m_swfVersion : 14;
}

bool ScriptPlayer::PushSyntheticMovie(uint8_t* movie, int32_t length)
{
    if (!movie)
        return false;
    bool stop = false;
    PushData(movie, length, &stop);
    FreeBytes(movie);
    return true;
}

bool ScriptPlayer::BuildImageMovie(const uint8_t* data, int32_t length, LoadedImageKind kind)
{
    int32_t width = 0, height = 0;
    if (!ReadLoadedImageSize(kind, data, length, &width, &height))
        return false;
    if (kind == LoadedImageKind::kJpeg && m_player) {
        // JPEG stages are limited to the largest bitmap the running content
        // may have.
        width = std::min(width, m_player->GetMaxBitmapWidth());
        height = std::min(height, m_player->GetMaxBitmapHeight());
    }
    ImageMovieOptions options;
    options.swfVersion = SyntheticMovieVersion();
    int32_t movieLength = 0;
    uint8_t* movie = ::BuildImageMovie(kind, data, length, width, height, options, &movieLength);
    return PushSyntheticMovie(movie, movieLength);
}

// ---------------------------------------------------------------------------
// Data arrival

void ScriptPlayer::PushData(const uint8_t* data, int32_t length, bool* stop)
{
    if (stop)
        *stop = false;
    if (m_status != kMovieGood || length <= 0 || !data)
        return;
    if (m_declaredLength < 0) {
        CollectHeader(data, length);
        if (m_status != kMovieGood || m_declaredLength < 0)
            return;
    }
    if (length > 0) {
        if (m_decompressor)
            DecompressBody(data, length);
        else
            AppendBody(data, length);
    }
    if (m_status != kMovieGood)
        return;
    PublishReceived();
    FirstParse();
    ParseHeaderAndCountFrames();
}

void ScriptPlayer::CollectHeader(const uint8_t*& data, int32_t& length)
{
    const int32_t take = std::min(length, 8 - m_headerCollected);
    memcpy(m_header + m_headerCollected, data, static_cast<size_t>(take));
    m_headerCollected += take;
    data += take;
    length -= take;
    if (m_headerCollected < 8)
        return;
    DestroyDecompressor();
    if (!HasSwfSignature(m_header) || m_header[3] == 0) {
        m_status = kMovieBadHeader;
        return;
    }
    m_swfVersion = m_header[3];
    m_versionAbove6 = m_swfVersion > 6;
    const uint32_t declared = m_header[4] | m_header[5] << 8 | m_header[6] << 16 | uint32_t(m_header[7]) << 24;
    if (declared <= 7) {
        m_status = kMovieBadHeader;
        return;
    }
    // A length of 2^31 or more would turn negative in the field that also
    // means "header not complete"; anything above the configured maximum is
    // refused before a byte of the body is stored.
    const uint32_t limit = static_cast<uint32_t>(std::clamp(m_maxMovieSize, 8, INT32_MAX - 1));
    if (declared > limit) {
        m_status = kMovieOutOfMemory;
        return;
    }
    if (m_header[0] != 'F') {
        void* block = vxAllocFlags(sizeof(SwfDecompressor), VXgc::kAllocCanFail);
        if (!block) {
            m_status = kMovieOutOfMemory;
            return;
        }
        m_decompressor = new (block) SwfDecompressor();
        m_decompressor->kind = m_header[0] == 'C' ? SwfDecompressor::kZlib : SwfDecompressor::kLzma;
        m_decompressor->SetOutputSize(declared - 8);
    }
    m_declaredLength = static_cast<int32_t>(declared);
    StartBody();
}

void ScriptPlayer::StartBody()
{
    if (!EnsureCapacity(std::min(m_declaredLength, kInitialMovieCapacity)))
        return;
    uint8_t* buffer = m_stream.buffer->data;
    memcpy(buffer, m_header, 8);
    // Everything that reads the buffer later sees an uncompressed file.
    buffer[0] = 'F';
    m_endOfData = 8;
    m_stream.pos = 8;
    PublishReceived();
}

bool ScriptPlayer::EnsureCapacity(int64_t needed)
{
    if (needed <= m_capacity && m_stream.buffer)
        return true;
    // Growing fourfold (few copies of a large movie), never past the
    // declared length, which the header check bounded by the maximum movie
    // size.
    int64_t capacity = std::max<int64_t>(needed, std::min<int64_t>(int64_t(m_capacity) * 4, m_declaredLength));
    capacity = std::min<int64_t>(std::max<int64_t>(capacity, needed), m_declaredLength);
    if (needed > m_declaredLength) {
        m_status = kMovieOutOfMemory;
        return false;
    }
    // One spare byte, zero, after the data: a string scan that reaches the
    // end of a complete movie stops there.
    uint8_t* data = AllocBytes(static_cast<size_t>(capacity) + 1);
    if (!data) {
        m_status = kMovieOutOfMemory;
        return false;
    }
    // Bytes past the received ones are never read (the record's length
    // stops every reader); the spare byte is set for string scans.
    data[capacity] = 0;
    if (m_stream.buffer && m_endOfData > 0)
        memcpy(data, m_stream.buffer->data, static_cast<size_t>(m_endOfData));
    StreamBuffer* record = StreamBuffer::Create(data, m_endOfData, true, m_player ? m_player->m_gc : nullptr);
    if (!record) {
        FreeBytes(data);
        m_status = kMovieOutOfMemory;
        return false;
    }
    // The timeline's reader moves to the new block at the same position.
    const int32_t pos = m_stream.pos, tagStart = m_stream.tagStart, tagEnd = m_stream.tagEnd;
    m_stream.AttachShared(record, pos, -1);
    StreamBuffer::Release(record); // the stream holds it now
    m_stream.tagStart = tagStart;
    m_stream.tagEnd = tagEnd;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

void ScriptPlayer::PublishReceived()
{
    // The record's length is what is present: every reader stops there.
    StreamBuffer* b = m_stream.buffer;
    if (!b)
        return;
    if (b->owner && b->ownsData && m_endOfData > b->length)
        b->owner->addExternalMemory(static_cast<size_t>(m_endOfData - b->length));
    b->length = m_endOfData;
}

void ScriptPlayer::AppendBody(const uint8_t* data, int32_t length)
{
    // A chunk that runs past the declared length is cut there.
    const int32_t n = std::min(length, m_declaredLength - m_endOfData);
    if (n <= 0 || !EnsureCapacity(int64_t(m_endOfData) + n))
        return;
    memcpy(m_stream.buffer->data + m_endOfData, data, static_cast<size_t>(n));
    m_endOfData += n;
}

bool ScriptPlayer::DecodeInto(const uint8_t* in, uint32_t inLen, uint32_t* consumed)
{
    uint8_t* out = m_stream.buffer->data + m_endOfData;
    const int32_t room = m_capacity - m_endOfData;
    int32_t produced = 0;
    bool ok;
    if (m_decompressor->kind == SwfDecompressor::kZlib)
        ok = m_decompressor->DecodeZlib(in, static_cast<int32_t>(inLen), out, room, &produced, consumed);
    else
        ok = m_decompressor->DecodeLzma(in, inLen, out, room, &produced, consumed);
    m_endOfData += produced;
    return ok;
}

void ScriptPlayer::DecompressBody(const uint8_t* data, int32_t length)
{
    if (m_decompressor->kind == SwfDecompressor::kLzma) {
        // LZMA bodies exist from version 13 on.
        if (m_swfVersion <= 12) {
            m_status = kMovieDecompressFailed;
            return;
        }
        bool complete = false;
        const uint32_t taken = m_decompressor->AddLzmaHeader(data, static_cast<uint32_t>(length), &complete);
        data += taken;
        length -= static_cast<int32_t>(taken);
        if (!complete || length == 0)
            return;
    }
    while (length > 0 && m_endOfData < m_declaredLength) {
        // Room for the chunk's output: grow as output arrives, never past
        // the declared length.
        if (m_endOfData == m_capacity && !EnsureCapacity(int64_t(m_capacity) + 1))
            return;
        uint32_t consumed = 0;
        if (!DecodeInto(data, static_cast<uint32_t>(length), &consumed)) {
            m_status = kMovieDecompressFailed;
            return;
        }
        data += consumed;
        length -= static_cast<int32_t>(consumed);
        if (m_decompressor->Finished())
            break;
    }
    // Input after the movie reached its declared length is not part of it.
}

// ---------------------------------------------------------------------------
// The first parse: FileAttributes

void ScriptPlayer::FirstParse()
{
    if (m_firstParseDone)
        return;
    if (m_endOfData < kFirstParseBytes && m_endOfData < m_declaredLength)
        return;
    SwfStream s;
    s.AttachShared(m_stream.buffer, 8, m_endOfData);
    SRECT rect;
    s.ReadRect(&rect);
    if (s.error || m_endOfData - s.pos < 10)
        return;
    s.Skip(4);
    int32_t bodyLength = 0;
    const int code = s.ReadTagHeader(m_endOfData, &bodyLength);
    if (code == SwfStream::kTagBad)
        return;
    if (code == SwfStream::kTagNeedsData) {
        // Wait for a FileAttributes tag to be whole.
        if (m_endOfData - s.pos >= 2) {
            const uint8_t* p = s.buffer->data + s.pos;
            if ((p[0] | p[1] << 8) >> 6 == stagFileAttributes)
                return;
        }
    } else if (code == stagFileAttributes && bodyLength >= 4) {
        m_fileAttributes = s.ReadU32();
        if (m_fileAttributes & 0x08)
            m_as3Movie = 1;
    }
    m_firstParseDone = 1;
    m_fileAttributes |= 0x20;
}

// ---------------------------------------------------------------------------
// Header, frame counting and the frame-0 scan

void ScriptPlayer::ParseHeaderAndCountFrames()
{
    if (!m_headerParsed && m_endOfData > kHeaderParseBytes && m_stream.buffer) {
        SwfStream s;
        s.AttachShared(m_stream.buffer, 8, m_endOfData);
        SRECT rect;
        s.ReadRect(&rect);
        const uint16_t rate = s.ReadU16();
        const uint16_t count = s.ReadU16();
        if (!s.error) {
            m_frameRect = rect;
            m_frameRate = rate * 256.0 / 65536.0;
            m_framePeriod = m_frameRate > 0 ? 1000.0 / m_frameRate : 1.0;
            m_frameCount = count;
            m_firstTagPos = m_scanPos = m_stream.pos = s.pos;
            m_currentFrame = -1;
            m_headerParsed = 1;
        }
    }
    ScanFirstFrame();
    if (!m_headerParsed)
        return;
    if (m_endOfData >= m_declaredLength) {
        m_framesLoaded = kAllFramesLoaded;
        m_completelyLoaded = 1;
        return;
    }
    CountFrames();
}

void ScriptPlayer::CountFrames()
{
    m_scanPos = WalkTags(m_scanPos, [&](int code, SwfStream&) {
        if (code == stagShowFrame)
            m_framesLoaded++;
        return true;
    });
}

void ScriptPlayer::ScanFirstFrame()
{
    if (!m_frame0Scan)
        return;
    const uint8_t* data = MovieData();
    if (m_declaredLength <= 2 || !data || !LooksLikeSwfOrText(data, m_endOfData)) {
        m_frame0Scan = 0;
        return;
    }
    if (!m_headerParsed)
        return;
    // It goes on after the whole tags it has passed: a movie arriving a
    // byte at a time must not walk its first frame again for every byte.
    m_frame0ScanPos = WalkTags(m_frame0ScanPos > 0 ? m_frame0ScanPos : m_firstTagPos, [&](int code, SwfStream&) {
        // Frame 0 is complete; the debugger tags settle the debugger's
        // permission, which has no agent to go to yet.
        if (code == stagShowFrame || code == stagDebugID || code == stagEnableDebugger2) {
            m_frame0Scan = 0;
            return false;
        }
        return true;
    });
}
