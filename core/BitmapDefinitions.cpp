#include "core/BitmapDefinitions.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/GifDecoder.h"
#include "core/ImageSizeLimit.h"
#include "core/JxrDecoder.h"
#include "core/PngDecoder.h"
#include "core/ScriptPlayer.h"
#include "core/SwfStream.h"
#include "core/SwfTags.h"

#include "render/BitmapImageStore.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Some producers put an end-of-image and a start-of-image marker before
// the JPEG data of a bitmap tag; libjpeg wants the stream to start with
// its start-of-image marker.
void SkipDummyJpegHeader(const uint8_t* data, int32_t& start, int32_t end)
{
    static const uint8_t kDummy[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    if (end - start >= 4 && memcmp(data + start, kDummy, 4) == 0)
        start += 4;
}

enum ImageKind { kImageJpeg, kImagePng, kImageGif, kImageJxr };

ImageKind SniffImage(const uint8_t* p, int32_t n)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJxr[4] = {0x49, 0x49, 0xBC, 0x01};
    if (n >= 8 && memcmp(p, kPng, 8) == 0)
        return kImagePng;
    if (n >= 6 && (memcmp(p, "GIF87a", 6) == 0 || memcmp(p, "GIF89a", 6) == 0))
        return kImageGif;
    if (n >= 4 && memcmp(p, kJxr, 4) == 0)
        return kImageJxr;
    return kImageJpeg;
}

// Inflates exactly `count` bytes, or fewer when the stream ends. -1 on a
// damaged stream.
int32_t InflateBytes(z_stream& z, uint8_t* out, int32_t count)
{
    z.next_out = out;
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK)
            return r == Z_BUF_ERROR && z.avail_in == 0 ? count - static_cast<int32_t>(z.avail_out) : -1;
    }
    return count - static_cast<int32_t>(z.avail_out);
}

struct Inflater {
    z_stream z = {};
    bool open = false;
    Inflater(const uint8_t* data, int32_t length)
    {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(std::max(length, 0));
        open = inflateInit(&z) == Z_OK;
    }
    ~Inflater()
    {
        if (open)
            inflateEnd(&z);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The movie's JPEG tables

JpegTables* CreateJpegTables(const uint8_t* data, int32_t start, int32_t end)
{
    JpegTables* tables = new (std::nothrow) JpegTables;
    if (!tables)
        return nullptr;
    tables->decoder.Init();
    SkipDummyJpegHeader(data, start, end);
    tables->source = {data, start, end};
    if (!tables->decoder.Open(&tables->source, nullptr)) {
        DestroyJpegTables(tables);
        return nullptr;
    }
    // The tables are read; the images come from other tags.
    tables->decoder.SetSource(nullptr);
    return tables;
}

void DestroyJpegTables(JpegTables* tables)
{
    if (!tables)
        return;
    tables->decoder.Close();
    delete tables;
}

// ---------------------------------------------------------------------------
// The store

CharacterBits* CharacterBits::CreateForTag(CorePlayer* player, ScriptPlayer* movie, StreamBuffer* buffer, int32_t tagStart,
                                     int32_t tagEnd)
{
    CharacterBits* bits = new (std::nothrow) CharacterBits;
    if (!bits)
        return nullptr;
    bits->m_player = player;
    bits->m_movie = movie ? movie->GetHandle() : nullptr;
    if (bits->m_movie)
        bits->m_movie->AddRef();
    bits->m_tagBuffer = buffer;
    StreamBuffer::AddRef(buffer);
    bits->m_tagStart = tagStart;
    bits->m_tagEnd = tagEnd;
    bits->sourceData = buffer->data + tagStart;
    bits->sourceLength = tagEnd - tagStart;
    bits->allocMayFail = true;
    bits->usageEntry = new (std::nothrow) CharacterBitsUsage(player, bits);
    if (!bits->usageEntry) {
        delete bits;
        return nullptr;
    }
    bits->usageEntry->list = player ? player->m_usageList : nullptr;
    return bits;
}

CharacterBits::~CharacterBits()
{
    // The pixels and the usage record go with the base; the kept tag here.
    FreePixels(true);
    if (m_movie)
        m_movie->Release();
    StreamBuffer::Release(m_tagBuffer);
}

void CharacterBitsUsage::Rebuild()
{
    if (busy)
        return;
    busy = true;
    static_cast<CharacterBits*>(bits)->DecodeNow(false);
    busy = false;
}

bool CharacterBits::DecodeNow(bool headerOnly)
{
    // The decoders take and drop uses of the pixels, and Create forgets
    // them: the readers' counts are kept across the decode.
    const int32_t uses = useCount, holders = holderCount;
    mutex.Lock();
    if (decodePending && conditionValid) {
        pthread_cond_wait(&decodeDone, &mutex.fMutex);
        mutex.Unlock();
        return pixels != nullptr;
    }
    mutex.Unlock();
    if (pixels || wrapsExternal)
        return true;
    UsageList* list = usageEntry ? usageEntry->list : nullptr;
    if (m_decodeFailed && (!list || list->tick == m_failedTick))
        return false;
    FreePixels(false); // a stale palette
    bool reportCorrupt = false;
    const bool ok = Decode(headerOnly, &reportCorrupt);
    useCount = uses;
    holderCount = holders;
    if (reportCorrupt && m_player)
        m_player->AbortScriptCorruptData();
    m_decodeFailed = !ok || (!headerOnly && !pixels);
    m_failedTick = list ? list->tick : 0;
    if (!ok)
        return false;
    if (pixels && usageEntry)
        usageEntry->Link();
    return headerOnly || pixels != nullptr;
}

bool CharacterBits::Decode(bool headerOnly, bool* reportCorrupt)
{
    SwfStream s;
    s.AttachShared(m_tagBuffer, m_tagStart, -1);
    const int code = s.ReadTagHeader(m_tagEnd);
    if (code < 0 || s.tagEnd > m_tagEnd) {
        *reportCorrupt = true;
        return false;
    }
    s.ReadU16(); // the character id
    const uint8_t* data = s.Data();
    BitmapImageStore store(this);

    if (code == stagDefineBitsLossless || code == stagDefineBitsLossless2) {
        const bool withAlpha = code == stagDefineBitsLossless2;
        const int32_t format = s.ReadU8();
        const int32_t w = s.ReadU16();
        const int32_t h = s.ReadU16();
        // Formats 0-2 (1, 2, 4-bit indices) keep the tag's padded rows as
        // well as 8-bit ones; 6 and above are not bitmaps.
        if (s.error || format > kBits32 || !ImageSizeAllowed(m_player, w, h))
            return false;
        if (headerOnly) {
            SetFormat(format);
            width = w;
            height = h;
            rowBytes = RowBytes(format, w);
            hasAlpha = withAlpha;
            return true;
        }
        const int32_t colours = format <= kBitsIndexed8 ? s.ReadU8() + 1 : 0;
        if (s.error)
            return false;
        Inflater in(data + s.pos, s.tagEnd - s.pos);
        if (!in.open)
            return false;
        BitsPalette table = {};
        if (colours > 0) {
            const int entrySize = withAlpha ? 4 : 3;
            uint8_t raw[256 * 4];
            if (InflateBytes(in.z, raw, colours * entrySize) != colours * entrySize)
                return false;
            table.count = static_cast<uint32_t>(colours);
            for (int32_t i = 0; i < colours; i++) {
                const uint8_t* e = raw + i * entrySize;
                const uint32_t a = withAlpha ? e[3] : 0xFF;
                table.entries[i] = a << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
            }
        }
        if (!Create(format, w, h, colours > 0 ? &table : nullptr, false, false) || !pixels)
            return false;
        hasAlpha = withAlpha;
        AcquirePixels(true);
        uint8_t* rows = lockedPixels;
        const int32_t rowSize = RowBytes(format, w);
        bool damaged = false;
        for (int32_t y = 0; y < h && rows; y++) {
            uint8_t* row = rows + int64_t(y) * rowBytes;
            const int32_t got = InflateBytes(in.z, row, rowSize);
            if (got < 0) {
                damaged = true;
                break;
            }
            // Rows the stream does not reach stay as created (cleared).
            if (format == kBits565) {
                auto* p = reinterpret_cast<uint16_t*>(row);
                for (int32_t x = 0; x < w; x++)
                    p[x] = static_cast<uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
                Convert555To565(p, w);
            } else if (format == kBits32) {
                // Bytes A, R, G, B to B, G, R, A; DefineBitsLossless's first
                // byte means nothing and the pixel is opaque.
                for (int32_t x = 0; x < w; x++) {
                    uint8_t* p = row + 4 * x;
                    const uint8_t a = withAlpha ? p[0] : 0xFF, r = p[1], g = p[2], b = p[3];
                    p[0] = b;
                    p[1] = g;
                    p[2] = r;
                    p[3] = a;
                }
            }
            if (got < rowSize)
                break;
        }
        ReleasePixels();
        if (damaged) {
            FreePixels(false);
            return false;
        }
        return true;
    }

    if (code == stagDefineBits) {
        ScriptPlayer* movie = m_movie ? m_movie->movie : nullptr;
        JpegTables* tables = movie ? movie->m_jpegTables : nullptr;
        if (!tables)
            return false;
        usesSharedTables = true;
        JpegSource source = {data, s.pos, s.tagEnd};
        SkipDummyJpegHeader(data, source.pos, source.end);
        tables->decoder.SetSource(&source);
        bool bad = false;
        const bool ok = headerOnly ? tables->decoder.ReadInfo(&store, false)
                                   : tables->decoder.Decode(&store, &bad, 0, false, 1, m_player);
        tables->decoder.SetSource(nullptr);
        *reportCorrupt = !ok && bad;
        return ok;
    }

    if (code != stagDefineBitsJPEG2 && code != stagDefineBitsJPEG3 && code != stagDefineBitsJPEG4)
        return false;
    int32_t imageEnd = s.tagEnd;
    uint16_t deblocking = 0;
    if (code != stagDefineBitsJPEG2) {
        const uint32_t imageLength = s.ReadU32();
        if (code == stagDefineBitsJPEG4)
            deblocking = s.ReadU16();
        if (s.error || imageLength > static_cast<uint32_t>(s.tagEnd - s.pos))
            return false;
        imageEnd = s.pos + static_cast<int32_t>(imageLength);
    }
    int32_t imageStart = s.pos;
    const int32_t imageLength = imageEnd - imageStart;
    switch (SniffImage(data + imageStart, imageLength)) {
    case kImagePng: {
        PngDecoder png(data + imageStart, imageLength, &store, m_player);
        if (!png.ReadHeader())
            return false;
        if (headerOnly) {
            store.Describe(ImageStore::kArgb32, png.GetWidth(), png.GetHeight());
            hasAlpha = png.HasAlpha();
            return true;
        }
        return png.Decode(false);
    }
    case kImageGif: {
        GifDecoder gif(data + imageStart, imageLength, &store, m_player);
        if (!gif.ReadHeader())
            return false;
        if (headerOnly) {
            store.Describe(ImageStore::kPalette8, gif.GetWidth(), gif.GetHeight());
            hasAlpha = true;
            return true;
        }
        return gif.ReadFrame();
    }
    case kImageJxr: {
        JxrDecoder jxr(data + imageStart, imageLength, &store, m_player);
        if (!jxr.ReadHeader())
            return false;
        if (headerOnly) {
            store.Describe(ImageStore::kArgb32, jxr.GetWidth(), jxr.GetHeight());
            return true;
        }
        return jxr.Decode();
    }
    case kImageJpeg:
        break;
    }

    SkipDummyJpegHeader(data, imageStart, imageEnd);
    // The alpha plane: always in DefineBitsJPEG3, in DefineBitsJPEG4 only
    // when bytes follow the image.
    const bool alphaPlane = code == stagDefineBitsJPEG3 || (code == stagDefineBitsJPEG4 && imageEnd < s.tagEnd);
    JpegDecoder jpeg;
    jpeg.Init();
    JpegSource source = {data, imageStart, imageEnd};
    bool bad = false;
    bool ok = jpeg.Open(&source, &bad);
    if (ok)
        ok = headerOnly ? jpeg.ReadInfo(&store, false) : jpeg.Decode(&store, &bad, deblocking, false, 1, m_player);
    jpeg.Close();
    if (!ok) {
        *reportCorrupt = bad;
        return false;
    }
    if (alphaPlane)
        hasAlpha = true;
    if (headerOnly || !alphaPlane || !pixels || format != kBits32)
        return true;

    // One alpha byte per pixel, rows top to bottom; the pixels stay
    // premultiplied (no colour above its alpha). Rows the plane does not
    // reach, and the rest of a row it ends in, stay opaque.
    Inflater in(data + imageEnd, s.tagEnd - imageEnd);
    uint8_t* scratch = in.open ? AllocBytes(static_cast<size_t>(width)) : nullptr;
    if (!scratch)
        return true;
    AcquirePixels(true);
    for (int32_t y = 0; y < height && lockedPixels; y++) {
        memset(scratch, 0xFF, static_cast<size_t>(width));
        const int32_t got = InflateBytes(in.z, scratch, width);
        if (got <= 0)
            break;
        uint8_t* p = lockedPixels + int64_t(y) * rowBytes;
        for (int32_t x = 0; x < width; x++, p += 4) {
            const uint8_t a = scratch[x];
            p[0] = std::min(p[0], a);
            p[1] = std::min(p[1], a);
            p[2] = std::min(p[2], a);
            p[3] = a;
        }
        if (got < width)
            break;
    }
    ReleasePixels();
    FreeBytes(scratch);
    return true;
}

// ---------------------------------------------------------------------------
// Tag handlers

CharacterBits* CharacterBitsOf(const CharacterDef* c)
{
    return c && c->m_type == kCharBits ? c->m_payload.bits.bits : nullptr;
}

void DefineBitmapCharacter(ScriptPlayer* movie, CharacterDef* c, SwfStream& s)
{
    // The store keeps the tag from its real header, in whatever form it was
    // written, so nothing is ever read before the tag.
    c->m_payload.bits.tagStart = s.tagStart;
    c->m_payload.bits.longHeader = s.pos - s.tagStart >= 8 ? 1 : 0;
    if (s.Available() < 8)
        s.error = 1; // the entry stays; the movie's scripts stop
    if (s.buffer)
        c->m_payload.bits.bits = CharacterBits::CreateForTag(movie->m_player, movie, s.buffer, s.tagStart, s.tagEnd);
}

void ReadJpegTablesTag(ScriptPlayer* movie, SwfStream& s)
{
    // The first tables of a movie stay.
    if (!movie || movie->m_jpegTables || !s.Data())
        return;
    movie->m_jpegTables = CreateJpegTables(s.Data(), s.pos, s.pos + s.Available());
}
