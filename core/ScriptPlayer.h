#pragma once

// The movie objects. Every timeline (a movie's main timeline, each placed
// sprite) is a ScriptThread: a reader positioned in the movie's tag stream
// with a frame counter and its flags. Every loaded SWF file is a
// ScriptPlayer: the movie's bytes, header, character dictionary and load
// state, and its main timeline.
//
// The movie buffer grows as (decompressed) bytes arrive instead of being
// allocated at the length the header declares: a header of 8 bytes or a
// small compressed body may claim gigabytes. Declared lengths above the
// configured maximum movie size are refused (status -2).

#include "core/CharacterDef.h"
#include "core/LoaderContainers.h"
#include "core/PlacementRecord.h"
#include "core/SwfDecompressor.h"
#include "core/SwfStream.h"
#include "core/SwfWriter.h"

#include "platform/HashTable.h"
#include "vxgc/GCObject.h"

#include <cstdint>

class ActionList;
class CorePlayer;
class DisplayList;
class SObject;
class ScriptPlayer;
struct JpegTables;

// Status values of a timeline.
enum MovieStatus : int16_t {
    kMovieGood = 0,
    kMovieBadHeader = -1,
    kMovieOutOfMemory = -2,
    kMovieNoPlayer = -3,
    kMovieDecompressFailed = -4,
    kMovieRefused = -5,
};

// Results of ScriptThread::ProcessTag besides a status.
enum : int {
    kTagHandled = 0,
    kTagWait = 1,
    kTagEndReached = 2,
    kTagInvalid = -1,
};

// Timeline flags.
enum ThreadFlags : uint16_t {
    kThreadLoop = 0x0001,
    kThreadPlaying = 0x0002,
    kThreadFlag4 = 0x0004,
    kThreadEndReached = 0x0010,
    kThreadFlag20 = 0x0020,
    kThreadSeeking = 0x0040,
    kThreadFlag80 = 0x0080,
    kThreadFrozen = 0x0200,
    kThreadMadeRoot = 0x0800,
};

// Clip events a timeline delivers (the file's clip-event flag values).
enum ClipEvent : uint32_t {
    kClipLoad = 0x1,
    kClipEnterFrame = 0x2,
    kClipUnload = 0x4,
    kClipData = 0x100,
    kClipInitialize = 0x200,
    kClipPress = 0x400,
    kClipDragOut = 0x10000,
    kClipConstruct = 0x40000,
    // Delivered at most once until the next enterFrame.
    kClipOncePerFrame = 0x40307,
    // Delivered every time.
    kClipRepeating = 0x3FCF8,
};

// Results of ScriptThread::SeekFrame besides a status.
enum : int {
    kSeekNoRoot = -2,
    kSeekNotParsed = 1,
};

// The id of a movie's root definition.
constexpr uint16_t kCharIdMovieRoot = 0xFFFE;

// Load kinds.
enum LoadKind : int32_t {
    kLoadUnknown = 0,
    kLoadSwf = 1,
    kLoadJpeg = 2,
    kLoadMp3Event = 4,
    kLoadMp3Stream = 8,
    kLoadPng = 16,
    kLoadGif = 32,
    kLoadJpegXr = 64,
};

// Load flags set by the requester.
enum LoadFlags : int32_t {
    kLoadFlagPreloaded = 0x8,
    kLoadFlagStreamMp3 = 0x800,
    kLoadFlagEventMp3 = 0x1000,
};

// Frames loaded once the whole file is present.
constexpr int32_t kAllFramesLoaded = 16000;
// The largest movie a player accepts unless configured otherwise.
constexpr int32_t kDefaultMaxMovieSize = 512 << 20;

class ScriptPlayerHandle {
public:
    ScriptPlayer* movie;
    int32_t refCount;

    void AddRef() { refCount++; }
    void Release();
};

// A timeline's sound stream, created by the first stream tag it plays.
struct SoundStreamState {
    uint8_t playbackFormat; // 11 at creation
    uint8_t streamFormat;   // codec, rate, size, channels of the blocks
    uint16_t samplesPerBlock;
    uint16_t latencySeek;   // MP3 streams
    int32_t samplesPerFrame; // for synchronisation; 0 in no-sync mode
    uint8_t noSync;
    // The look-ahead that feeds the stream channel.
    int32_t framesPassed; // the start frame, then each frame it passes
    int32_t lookAheadPos; // the next tag header it reads
    int32_t shortageTick; // when it last ran out of data
    uint8_t ended;        // it met the End tag
    uint8_t waiting;      // it ran out of data
};

// The stream channel's side of the look-ahead: the sound subsystem's
// channel, a test's recorder until that exists.
class StreamBlockConsumer {
public:
    // One SoundStreamBlock: its data (offset into the movie data, length;
    // after the MP3 sample count and seek), the samples it holds and, for
    // MP3, its seek value.
    virtual void StreamBlock(int32_t data, int32_t length, int32_t samples, int32_t seek) = 0;

protected:
    ~StreamBlockConsumer() = default;
};

class ScriptThread : public VXgc::GCTraceableObject {
public:
    explicit ScriptThread(CorePlayer* player);
    ~ScriptThread() override;

    virtual void* GetClipActionList() { return nullptr; }

    // One tag per call: kTagHandled (or the status when it is not 0),
    // kTagWait, kTagEndReached, kTagInvalid.
    int ProcessTag();
    int ProcessTagsUntilFrame(int32_t frame);

    // Frame of the first label at or after firstFrame named `name`, or -1.
    int32_t FindFrameLabel(const char* name, int32_t firstFrame, bool caseSensitive);
    // The text of the first label in `frame`, or null.
    const char* GetFrameLabel(int32_t frame);

    bool IsMainTimeline() const;
    const char* CurrentFrameLabel() const;

    // Created on first use; null when it cannot be allocated.
    SoundStreamState* GetSoundStreamState();
    // Where a stream starting at `frame` begins, in 44.1 kHz samples:
    // frame x samples per frame x 2^k (k = 3, 2, 1, 0 for the rate index),
    // computed in 64 bits.
    static int64_t StreamStartPosition(int32_t frame, int32_t samplesPerFrame, int rateIndex);
    // The stream channel's start at the timeline's first block (the current
    // tag): the look-ahead begins at that tag in the current frame.
    void BeginStreamLookAhead();
    // The stream channel's data callback: walks the tags ahead of the
    // playhead, feeding the stream's blocks and running the event-sound
    // definitions it passes, up to the next frame. 1 when it passed a frame
    // or met the End tag, 0 when it has nothing (ended, waiting for data,
    // corrupt); out of data it answers whether the movie is complete.
    int StreamLookAhead(StreamBlockConsumer* consumer);

    // Fields (the movie's order, where they exist yet).
    SwfStream m_stream;
    uint16_t m_flags;
    CorePlayer* m_player;
    int16_t m_status;
    ScriptPlayer* m_owner;
    ScriptPlayer* m_parentMovie;
    int32_t m_currentFrame;
    int32_t m_firstTagPos;
    int32_t m_endOfData;
    int32_t m_dataOffset;
    int32_t m_frameCount;
    int32_t m_levelNumber;
    int32_t m_firstAbcPos;
    // The current frame label, as its offset in the movie data (-1 for
    // none): the data may move to a larger block as more arrives.
    int32_t m_frameLabel;
    SortedIntMap m_frameMap;
    // A recorder that takes the timeline's placements instead of the display
    // list (tools and tests); null when playing.
    PlacementSink* m_sink;
    SoundStreamState* m_soundStream;
    // The timeline's slot in the player's list of every timeline, while it
    // is listed there.
    int32_t m_threadListIndex = 0;

    // ---- Timeline control ----
    // One frame step (the frame advance passes 1).
    void DoFrame(int32_t frames);
    // Brings the timeline to `target`, replaying from the first tag when
    // `rebuild` asks for a frame behind the current one: the status, -3
    // without a player or movie, kSeekNoRoot, kSeekNotParsed, or what
    // ProcessTagsUntilFrame gives (kTagEndReached at the end).
    int SeekFrame(int32_t target, bool rebuild);
    void GotoFrame(int32_t frame);
    void Play(bool restartAtEnd);
    // True when actions were queued for the event.
    bool DispatchClipEvent(uint32_t event, int32_t value, bool labelFlag, bool actionFlag, ActionList* list);
    // Reads a sprite definition's tag data as this timeline's tags.
    void AttachDefinition(const CharacterDef* def);
    // The root display object, held by the timeline (and the object holds
    // its timeline); the display list it shows in.
    void SetRootObject(SObject* root);
    SObject* m_rootObject;
    DisplayList* m_displayList;
    uint32_t m_clipEventRecord; // once-per-frame events delivered

protected:
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // Walks the whole tags from `from` up to the received data with a reader
    // of its own (the timeline's position is not disturbed), calling
    // visit(code, reader) with the reader at the tag's body; a visit that
    // answers false stops the walk. A corrupt tag header aborts the player's
    // scripts with the corrupt-data warning. Returns the position after the
    // last tag visited.
    template <typename Visit>
    int32_t WalkTags(int32_t from, Visit visit)
    {
        SwfStream s;
        s.AttachShared(m_stream.buffer, from, -1);
        int32_t after = from;
        for (;;) {
            const int code = s.ReadTagHeader(m_endOfData);
            if (code == SwfStream::kTagNeedsData)
                return after;
            if (code < 0) {
                AbortCorruptData();
                return after;
            }
            after = s.tagEnd;
            if (!visit(code, s))
                return after;
            s.pos = s.tagEnd;
        }
    }
    void AbortCorruptData();

private:
    template <typename Visit>
    int32_t WalkFrames(Visit visit);
    bool ProcessDefinitionTag(int code);
    void ProcessControlTag(int code);
    void PlaceObject();
    void PlaceObject2(bool isPlaceObject2);
    void RemoveObject(bool withCharacterId);
    // Hands a placement to the test sink when one is set, else to the
    // display list under the timeline's root object.
    void DeliverPlacement(PlacementRecord& record);
    void SetBackgroundColor();
    SObject* MakeRootObject();
    void SoundStreamHead();
    void VideoFrame();
    void ReadAndRegisterFontName(CharacterDef* font, int styleChar);
    CharacterDef* LookupPlacedCharacter(uint16_t id);
    // Runs a definition handler on a tag read by another reader.
    void RunDefinitionAt(const SwfStream& s, int code);
};

// The offset just past the first End tag of a tag stream that starts at
// offset 0 of `buffer`, or 0 (and the player's corrupt-data abort) when a
// tag is corrupt or the stream ends without one. A negative length means
// "as far as the bytes go"; nothing past the buffer is ever read.
int32_t FindEndOfTags(CorePlayer* player, StreamBuffer* buffer, int32_t length);

class SpriteThread : public ScriptThread {
public:
    explicit SpriteThread(CorePlayer* player) : ScriptThread(player) {}
    void* GetClipActionList() override { return &m_clipActions; }

    struct ClipActionList {
        void* first = nullptr;
    } m_clipActions;
};

class ScriptPlayer : public SpriteThread {
public:
    // A new movie on the player's collector; null when it cannot be had.
    static ScriptPlayer* Create(CorePlayer* player);

    explicit ScriptPlayer(CorePlayer* player);
    ~ScriptPlayer() override;

    // Stream-consumer operations.
    // Classifies and routes a chunk of a load; SWF bytes go to PushData.
    void StreamData(const uint8_t* data, int32_t length);
    void PushData(const uint8_t* data, int32_t length, bool* stop);
    void SetBytesTotal(int32_t total) { m_expectedTotal = total; }
    // The load has ended: a sniffed image becomes a synthetic movie that is
    // pushed through PushData.
    void DeliverSniffedData();
    // Wraps a whole image in a movie and pushes it; false (nothing pushed)
    // when its header cannot be read or its size cannot be described.
    bool BuildImageMovie(const uint8_t* data, int32_t length, LoadedImageKind kind);

    void ParseHeaderAndCountFrames();
    void ScanFirstFrame();
    // Reduced to the frame-0 scan until load completion exists: true once
    // the header is parsed and frame 0 has arrived.
    bool CheckLoaded() const { return m_headerParsed && !m_frame0Scan; }

    void Reset();
    ScriptPlayerHandle* GetHandle();

    // The dictionary.
    CharacterDef* DefineCharacter(uint16_t id);
    CharacterDef* FindCharacter(uint16_t id);
    void FreeCharacter(uint16_t id, bool freeNow);
    // Frees an entry of the orphan list once no display object uses it.
    void ReleaseOrphan(CharacterDef* orphan);
    // The root of this movie's dictionary chain: entries of every list.
    template <typename F>
    void ForEachCharacter(F f) const
    {
        for (CharacterDef* const& head : m_characters)
            for (CharacterDef* c = head; c; c = c->m_next)
                f(c);
    }

    // Embedded fonts by name and style (bold 0x01, italic 0x02, 0x40 small
    // text or Shift-JIS); `font4` chooses the DefineFont4 table. With
    // `fallback` (SWF 9 and later) the other styles are tried in the order
    // that keeps closest to the one asked for.
    CharacterDef* LookupFont(const char* name, int style, bool font4, bool fallback);
    // Registers a font under a style character and name; the first font of
    // a key keeps it. False when the key cannot be stored.
    bool RegisterFontName(CharacterDef* font, int styleChar, const char* name, int32_t nameLength, bool font4);

    // An exported character by name: exact, then (SWF 6 and later) without
    // regard to case, then the same up the chain of parent movies.
    CharacterDef* FindExport(const char* name);
    // Exports a character under a name (a later export of a name replaces
    // the earlier one, which loses it). False when it cannot be stored.
    bool ExportCharacter(CharacterDef* c, const char* name);

    const uint8_t* MovieData() const { return m_stream.Data(); }
    int32_t ReceivedLength() const { return m_endOfData; }
    int GetSwfVersion() const { return m_swfVersion; }
    void SetMaxMovieSize(int32_t bytes) { m_maxMovieSize = bytes; }

    static constexpr int kDictionaryLists = 129; // 128 hash lists and the orphan list
    static constexpr int kOrphanList = 128;
    static constexpr int kMaxImportChain = 32;

    // Load state.
    int32_t m_loadKind;
    int32_t m_loadFlags;
    int32_t m_declaredLength;
    int32_t m_headerCollected;
    uint8_t m_header[8];
    uint8_t m_headerParsed;
    uint32_t m_fileAttributes;
    uint8_t m_firstParseDone;
    int32_t m_framesLoaded;
    int32_t m_scanPos;
    SRECT m_frameRect;
    double m_frameRate;
    double m_framePeriod;
    uint8_t m_definitionsOnly;
    int32_t m_swfVersion;
    uint8_t m_versionAbove6;
    uint8_t m_as3Movie;
    uint8_t m_frame0Scan;
    int32_t m_frame0ScanPos; // where the frame-0 scan goes on (0: the first tag)
    uint8_t m_completelyLoaded;
    uint8_t m_ownCopy;
    int32_t m_capacity; // bytes allocated for the movie data
    int32_t m_maxMovieSize;
    SwfDecompressor* m_decompressor;
    ScriptPlayerHandle* m_handle;
    CharacterDef* m_characters[kDictionaryLists];
    int32_t m_totalReceived;
    uint8_t* m_sniff; // bytes of a load that is not (yet) known to be a movie
    int32_t m_sniffLength;
    int32_t m_sniffCapacity;
    int32_t m_expectedTotal; // bytes-total from the transport, 0 when unknown
    uint8_t m_unknownTypeTraced;
    uint8_t m_debugId[16]; // from DebugID
    StringHashTable m_exportNames; // ExportAssets: name -> entry
    StringHashTable m_fontNames;  // DefineFont, DefineFont2/3, DefineFontInfo
    StringHashTable m_font4Names; // DefineFont4
    JpegTables* m_jpegTables;     // the first JPEGTables tag's, for DefineBits images

private:
    void ClassifySniffData();
    void FreeSniffBuffer();
    int SyntheticMovieVersion() const;
    // Pushes a built movie as the whole content of this one and frees it.
    bool PushSyntheticMovie(uint8_t* movie, int32_t length);
    void AppendSniffData(const uint8_t* data, int32_t length);
    void CollectHeader(const uint8_t*& data, int32_t& length);
    void StartBody();
    void AppendBody(const uint8_t* data, int32_t length);
    void DecompressBody(const uint8_t* data, int32_t length);
    // Makes room for `needed` bytes in all; false (status -2) when refused.
    bool EnsureCapacity(int64_t needed);
    void PublishReceived();
    void FirstParse();
    void CountFrames();
    void FreeDictionary();
    void DestroyDecompressor();

    bool DecodeInto(const uint8_t* in, uint32_t inLen, uint32_t* consumed);
};
