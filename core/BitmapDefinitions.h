#pragma once

// Bitmap characters. A bitmap tag costs almost nothing to read: its
// dictionary entry gets a pixel store (CharacterBits) that keeps the whole
// tag, header included, and decodes the pixels only when a reader first
// takes them; the usage list may free them again, and the next reader
// decodes them anew from the kept tag.
//
// The store keeps a reference on the movie block that holds its tag, so the
// tag stays readable when the movie's buffer moves to a larger block or the
// movie goes away. DefineBits (code 6) images are decoded with the movie's
// shared JPEG tables, reached through the movie's handle: once the movie is
// gone they stay undecoded.

#include "core/JpegDecoder.h"

#include "render/BitmapBits.h"
#include "render/UsageList.h"

#include <cstdint>

class CorePlayer;
class ScriptPlayer;
class ScriptPlayerHandle;
class SwfStream;
struct CharacterDef;
struct StreamBuffer;

// A movie's shared JPEG tables (the first JPEGTables tag): one decoder that
// holds the tables and decodes every DefineBits image of the movie, one at a
// time.
struct JpegTables {
    JpegDecoder decoder;
    JpegSource source;
};

// Reads the tables at data[start .. end); null when they cannot be read or
// the decoder cannot be allocated.
JpegTables* CreateJpegTables(const uint8_t* data, int32_t start, int32_t end);
void DestroyJpegTables(JpegTables* tables);

class CharacterBits : public BitmapBits {
public:
    // A store over the tag that starts at tagStart of the buffer (its real
    // header, short or long) and ends at tagEnd; null when it cannot be
    // allocated.
    static CharacterBits* CreateForTag(CorePlayer* player, ScriptPlayer* movie, StreamBuffer* buffer, int32_t tagStart,
                                 int32_t tagEnd);
    ~CharacterBits() override;

    // Decodes the kept tag into the store unless it has pixels; with
    // headerOnly, only format, size and the alpha flag. False when nothing
    // could be decoded. Readers' uses and holders are left as they were.
    bool DecodeNow(bool headerOnly);

    CorePlayer* m_player;
    ScriptPlayerHandle* m_movie; // for the shared JPEG tables
    StreamBuffer* m_tagBuffer;   // one reference
    int32_t m_tagStart;
    int32_t m_tagEnd;
    // A tag that could not be decoded is tried again at most once per tick
    // of the usage list (never without one): readers ask for pixels at
    // every pixel they read.
    bool m_decodeFailed = false;
    uint32_t m_failedTick = 0;

private:
    CharacterBits() = default;
    bool Decode(bool headerOnly, bool* reportCorrupt);
};

// The pixels of a character's store, rebuilt from its tag on demand.
class CharacterBitsUsage : public BitsUsageRecord {
public:
    CharacterBitsUsage(RasterHost* host, CharacterBits* b) : BitsUsageRecord(host, b) {}
    void Rebuild() override;
};

// The entry's store, or null (not a bitmap, or none could be made).
CharacterBits* CharacterBitsOf(const CharacterDef* c);

// Tag handlers (the dictionary entry is made by the dispatcher).
void DefineBitmapCharacter(ScriptPlayer* movie, CharacterDef* c, SwfStream& s);
void ReadJpegTablesTag(ScriptPlayer* movie, SwfStream& s);
