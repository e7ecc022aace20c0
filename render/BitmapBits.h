#pragma once

// The pixel store of one bitmap: the decoded pixels of a movie's bitmap
// character (decoded on first use and freed again under memory pressure),
// the pixels of a script-created bitmap, a view onto a pixel buffer, or a
// video frame source. Readers take a use (AcquirePixels) while they read, so
// that neither the usage list nor a concurrent purge frees memory in use;
// decoding may run on a background worker, so a mutex and a condition
// variable guard the decode flags.

#include "render/ExpandedPixel.h"
#include "render/PixelBuffer.h"

#include "platform/PlatformMutex.h"

#include <pthread.h>

#include <cstdint>

class BitmapBits;
class UsageRecord;
class SharedBitsHandle;

// Store format codes.
enum : int32_t {
    kBitsIndexed1 = 0,
    kBitsIndexed2 = 1,
    kBitsIndexed4 = 2,
    kBitsIndexed8 = 3,
    kBits565 = 4,
    kBits32 = 5,    // bytes blue, green, red, alpha; premultiplied
    kBitsFrame = 6, // no memory: pixels come from the frame source
};
constexpr int kBitsFormatCount = 7;

int BitsPerPixel(int32_t format);
int32_t RowBytes(int32_t format, int32_t width);

// A colour table: the entry count and 256 entries (blue, green, red, alpha
// in memory order).
struct BitsPalette {
    uint32_t count;
    uint32_t entries[256];
};

// The video frame that delivers the pixels of format-6 bits.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // 0xAARRGGBB premultiplied, at a position inside the frame.
    virtual uint32_t PixelAt(int32_t x, int32_t y) = 0;
    int32_t refCount = 1;
};

using BitsReader = ExpandedPixel (*)(BitmapBits* bits, int32_t x, int32_t y);

// Several holders sharing the bits of one character.
class SharedBitsHandle {
public:
    BitmapBits* bits = nullptr;
    int32_t count = 0;
    void Release(bool detachOnly);
};

class BitmapBits {
public:
    BitmapBits();
    virtual ~BitmapBits();
    BitmapBits(const BitmapBits&) = delete;
    BitmapBits& operator=(const BitmapBits&) = delete;

    bool Create(int32_t format, int32_t width, int32_t height, const BitsPalette* palette, bool align32,
                bool noLevels);
    bool CreateWithLogicalSize(int32_t format, int32_t width, int32_t height, int32_t allocWidth,
                               int32_t allocHeight, const BitsPalette* palette, bool align32, bool noLevels);
    // Forgets the contents without freeing them: the caller owns them.
    void Reset(bool clearHandle);
    void SetFormat(int32_t code);
    void SelectReader();

    void GetPixels();
    // The pixel at (rect.xmin, rect.ymin) of the decoded pixels (decoding
    // them first when needed), or null without pixels; stride (when given)
    // receives the row bytes.
    static uint8_t* PixelAddress(BitmapBits* store, const PixelRect& rect, int32_t* stride);
    void AcquirePixels(bool invalidateBorder);
    int32_t ReleasePixels();
    void FreePixels(bool alsoLevels);
    void AddHolder() { holderCount++; }
    void RemoveHolder() { holderCount--; }
    const uint32_t* PaletteEntries();
    void SetFrameSource(FrameSource* source);
    bool CanProvidePixels() const;
    void CheckTransparentBorder();
    ExpandedPixel ReadPixel(int32_t x, int32_t y) { return readPixel(this, x, y); }

    // The decode state's lock, taken by the background decode.
    void LockDecodeState() { mutex.Lock(); }
    void UnlockDecodeState() { mutex.Unlock(); }
    // Called by the background decode when it ends: performs a deferred free
    // and wakes waiting readers.
    void FinishBackgroundDecode();

    uint8_t* pixels = nullptr;
    uint8_t* lockedPixels = nullptr;
    BitsPalette* palette = nullptr;
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t useCount = 0;
    int32_t holderCount = 0;
    UsageRecord* usageEntry = nullptr;
    BitmapBits* parentLevel = nullptr;
    const uint8_t* sourceData = nullptr;
    int32_t sourceLength = 0;
    uint32_t releaseTick = 0;
    bool hasAlpha = false;
    bool wrapsExternal = false;
    bool freeWhenUnshared = false;
    PlatformMutex mutex;
    pthread_cond_t decodeDone;
    bool conditionValid = false;
    bool decodePending = false;
    bool decodeRunning = false;
    bool freeDeferred = false;
    bool freeDeferredLevels = false;
    bool frameCleared = false;
    bool noLevels = false;
    bool usesSharedTables = false;
    // Movie characters allocate with may-fail: a size from a file must not
    // abort the player, the bits become broken instead.
    bool allocMayFail = false;
    BitmapBits* nextLevel = nullptr;
    SharedBitsHandle* sharedHandle = nullptr;
    FrameSource* frameSource = nullptr;
    BitsReader readPixel;
    bool transparentBorder = false;
    bool borderChecked = false;
};

ExpandedPixel ReadNoPixel(BitmapBits* bits, int32_t x, int32_t y);
// 5-5-5 pixels in place to 5-6-5 (the low green bit copies the top one).
void Convert555To565(uint16_t* pixels, int32_t count);
