#pragma once

// The load-state listing of a movie (a test tool): header fields, declared
// and received length, frames loaded, the dictionary, and, walking the tag
// stream to its end, the control tags and decoded placements of each frame.
// Two loads of the same movie are the same when their listings are.

#include "core/BitmapDefinitions.h"
#include "core/CorePlayer.h"
#include "core/ScriptPlayer.h"
#include "core/SwfWriter.h"
#include "core/SwfTags.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace movieListing {

inline std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* fmt, ...)
{
    char line[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

inline std::string RectText(const SRECT& r)
{
    if (r.xmin == kRectEmptyCoord)
        return "empty";
    return Format("%d,%d,%d,%d", r.xmin, r.xmax, r.ymin, r.ymax);
}

// Records what the control tags do, frame by frame.
class RecordingSink : public PlacementSink {
public:
    void PlaceObject(ScriptThread* thread, const PlacementRecord& r) override
    {
        const MATRIX& m = r.matrix;
        const CXFORM& c = r.cxform;
        lines.push_back(Format(
            "  place depth=%d char=%d flags=0x%x matrix=%d,%d,%d,%d,%d,%d cx=%d:%d,%d,%d,%d,%d,%d,%d,%d ratio=%d "
            "clip=%d name=%s blend=%d filters=%d visible=%d actions=%d",
            r.depth, r.character ? r.character->m_id : -1, r.flags, m.a, m.b, m.c, m.d, m.tx, m.ty, c.flags, c.rMult,
            c.gMult, c.bMult, c.aMult, c.rAdd, c.gAdd, c.bAdd, c.aAdd, r.ratio, r.clipDepth,
            r.nameText ? r.nameText : "-", r.blendMode, r.filters ? r.filters->count : 0, r.visible,
            r.clipActionsLength));
        (void)thread;
    }
    void RemoveObject(ScriptThread*, int32_t depth) override { lines.push_back(Format("  remove depth=%d", depth)); }
    void ControlTag(ScriptThread* thread, int code) override
    {
        if (code == stagShowFrame)
            lines.push_back(Format("frame %d", thread->m_currentFrame));
        else
            lines.push_back(Format("  tag %s", SwfTagName(code)));
        counts[code]++;
    }

    std::vector<std::string> lines;
    int counts[1024] = {};
};

struct Listing {
    std::string header;     // version, lengths, rectangle, rate, counts
    std::string dictionary; // one line per entry, by id
    std::string frames;     // the walk to the end
    int status = 0;
    int tagCounts[1024] = {};

    // Everything but the container (version, compression) dependent line.
    std::string Content() const { return dictionary + frames; }
};

inline std::string DictionaryLine(const CharacterDef* c)
{
    std::string line = Format("%5d %s tag=%d bounds=%s edges=%s length=%d", c->m_id, CharacterTypeName(c->m_type),
                              c->m_tagCode, RectText(c->m_bounds).c_str(), RectText(c->m_edgeBounds).c_str(),
                              c->m_length);
    if (c->m_exportName)
        line += Format(" export=%s", c->m_exportName);
    if (c->m_type == kCharSprite)
        line += Format(" frames=%d", c->m_payload.sprite.frameCount);
    if (c->m_type == kCharVideo)
        line += Format(" frames=%d size=%dx%d codec=%d", c->m_payload.video.frameCount, c->m_payload.video.width,
                       c->m_payload.video.height, c->m_payload.video.codec);
    if (c->m_type == kCharSound)
        line += Format(" format=0x%02x samples=%u", c->m_payload.sound.format, c->m_payload.sound.sampleCount);
    // A bitmap's size as its header gives it (no pixels are decoded).
    if (CharacterBits* bits = CharacterBitsOf(c); bits && bits->DecodeNow(true))
        line += Format(" size=%dx%d alpha=%d", bits->width, bits->height, bits->hasAlpha ? 1 : 0);
    if (c->m_type == kCharFont && c->m_payload.font.name)
        line += Format(" font=%s flags=0x%02x", c->m_payload.font.name, c->m_payload.font.flags);
    return line + "\n";
}

// Walks the movie's tags to the end (or the first wait) and lists its state.
inline Listing ListMovie(ScriptPlayer* movie)
{
    Listing out;
    out.status = movie->m_status;
    out.header = Format("version=%d declared=%d received=%d status=%d rect=%s rate=%g frames=%d loaded=%d attrs=0x%x\n",
                        movie->m_swfVersion, movie->m_declaredLength, movie->ReceivedLength(), movie->m_status,
                        RectText(movie->m_frameRect).c_str(), movie->m_frameRate, movie->m_frameCount,
                        movie->m_framesLoaded, movie->m_fileAttributes);

    // The dictionary is read while walking, so its listing comes after.
    RecordingSink sink;
    PlacementSink* saved = movie->m_sink;
    movie->m_sink = &sink;
    int result = 0;
    for (int guard = 0; guard < 1000000; guard++) {
        result = movie->ProcessTag();
        if (result != kTagHandled)
            break;
    }
    movie->m_sink = saved;
    std::vector<std::string> dict;
    movie->ForEachCharacter([&](const CharacterDef* c) { dict.push_back(DictionaryLine(c)); });
    std::sort(dict.begin(), dict.end());
    for (const std::string& d : dict)
        out.dictionary += d;
    for (const std::string& l : sink.lines)
        out.frames += l + "\n";
    out.frames += Format("end result=%d frame=%d\n", result, movie->m_currentFrame);
    std::copy(std::begin(sink.counts), std::end(sink.counts), out.tagCounts);
    return out;
}

// Pushes a file in chunks whose sizes `next` gives.
inline void PushInChunks(ScriptPlayer* movie, const std::vector<uint8_t>& file, const std::function<size_t()>& next)
{
    size_t at = 0;
    while (at < file.size()) {
        const size_t n = std::min(next(), file.size() - at);
        movie->StreamData(file.data() + at, static_cast<int32_t>(n));
        at += n;
    }
}

// A small movie written with the bit writer: the header (stage 100 x 50
// pixels, 24 frames a second), the tags the body writes, and an End tag.
inline std::vector<uint8_t> Movie(int version, const std::function<void(SwfWriter&)>& body, int frames = 1)
{
    SwfWriter w;
    w.PutBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    w.PutByte(static_cast<uint32_t>(version));
    w.PutU32(0);
    w.WriteRect(0, 2000, 0, 1000);
    w.PutU16(0x1800);
    w.PutU16(static_cast<uint32_t>(frames));
    body(w);
    w.BeginTag(stagEnd, false);
    w.EndTag();
    w.PatchU32(4, static_cast<uint32_t>(w.Length()));
    return std::vector<uint8_t>(w.Bytes(), w.Bytes() + w.Length());
}

inline void ShowFrame(SwfWriter& w)
{
    w.BeginTag(stagShowFrame, false);
    w.EndTag();
}

} // namespace movieListing
