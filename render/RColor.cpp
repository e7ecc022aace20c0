#include "render/RColor.h"

#include "render/BitmapBits.h"
#include "render/CxformTable.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/GradientRampCache.h"
#include "render/RasterHost.h"
#include "platform/PlatformSystemInfo.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kKindNames[kColorKindCount] = {
#define RCOLOR_KIND_NAME(n, id, name) name,
    RCOLOR_KINDS(RCOLOR_KIND_NAME)
#undef RCOLOR_KIND_NAME
};

constexpr int kMaxRenderThreads = 15;
constexpr int kDitherPatternWords = 16;

void* AllocZeroed(size_t size) { return vxAlloc(size, 0, VXgc::kAllocZero); }

// A node's copy for one band: the same fields, its records shared with the
// node. It lives in the band's temporary memory, so nothing is freed when it
// goes.
class RColorBandCopy : public RColor {
public:
    RColorBandCopy(RRaster* bandRaster, const RColor& original)
        : RColor(bandRaster, BandCopyTag{}), source(&original)
    {
        sampleKey = original.sampleKey;
        order = original.order;
        lanesLo = original.lanesLo;
        lanesHi = original.lanesHi;
        clipChain = original.clipChain ? original.clipChain->ForBand(bandRaster) : nullptr;
        transparent = original.transparent;
        kind = original.kind;
        flags = original.flags;
        directProc = original.directProc;
        compositeProc = original.compositeProc;
        fillBounds = original.fillBounds;
        blendStack = original.blendStack;
        savedKind = original.savedKind;
        kindData = original.kindData;
    }
    RColor* ForBand(RRaster*) override { return this; }
    const RColor* source;
};

void GrowFillBounds(RColor* colour, const SRECT& bounds, int which, bool anyKind)
{
    if (!anyKind && colour->kind != kColorBitmap && colour->kind != kColorGradient)
        return;
    FillBounds* record = colour->GetFillBounds();
    RectUnion(record->bounds[which], bounds, record->bounds[which]);
}

void ReleaseBitmapUse(BitmapBits*& used)
{
    if (!used)
        return;
    used->ReleasePixels();
    if (used->sharedHandle)
        used->sharedHandle->Release(false);
    used = nullptr;
}

void FreeTable(void*& table)
{
    vxFree(table);
    table = nullptr;
}

} // namespace

RCxform RCxformFrom(const CXFORM* source) { return PainterCxform(source); }

const char* ColorKindName(int kind) { return kind >= 0 && kind < kColorKindCount ? kKindNames[kind] : ""; }

int RenderThreadCount()
{
    static const int count = std::clamp(PlatformGetProcessorCount(), 1, kMaxRenderThreads);
    return count;
}

void NoDirectSpan(RColor*, int32_t, int32_t, int32_t) {}
void NoCompositeSpan(RColor*, int32_t, int32_t, uint32_t*) {}

RColor::RColor(RRaster* r, bool noBandCopies)
    : raster(r), directProc(NoDirectSpan), compositeProc(NoCompositeSpan)
{
    // The core's edge builder grows fill bounds through this.
    SetFillBoundsGrower(GrowFillBounds);
    if (!noBandCopies)
        bandCopies = static_cast<RColor**>(AllocZeroed(sizeof(RColor*) * RenderThreadCount()));
}

RColor::RColor(RRaster* bandRaster, BandCopyTag)
    : raster(bandRaster), directProc(NoDirectSpan), compositeProc(NoCompositeSpan), m_isBandCopy(true)
{
}

RColor::~RColor()
{
    if (m_isBandCopy)
        return; // its records are the node's
    FreeCache();
    FreeKindData();
    vxFree(bandCopies);
    bandCopies = nullptr;
}

RColor* RColor::ForBand(RRaster* bandRaster)
{
    if (!bandRaster || bandRaster->bandIndex < 0 || !bandCopies || bandRaster->bandIndex >= RenderThreadCount())
        return this;
    RColor*& slot = bandCopies[bandRaster->bandIndex];
    if (!slot) {
        void* memory = bandRaster->temp.Alloc(sizeof(RColorBandCopy));
        if (!memory)
            return nullptr;
        slot = new (memory) RColorBandCopy(bandRaster, *this);
        bandRaster->copiedColours.push_back(this);
    }
    return slot;
}

int RColor::SolidPixelCount() const
{
    return raster && Is32BitFormat(raster->TargetFormat()) ? 1 : kDitherPatternWords;
}

int RColor::SetType(int newKind)
{
    if (newKind == kind && (newKind != kColorSolid || kindData))
        return kind;
    FreeKindData();
    if (newKind < 0 || newKind >= kColorKindCount) {
        kind = uint8_t(newKind);
        return kind;
    }
    void* record = nullptr;
    switch (newKind) {
    case kColorSolid: record = AllocZeroed(sizeof(uint32_t) * SolidPixelCount()); break;
    case kColorBitmap: record = AllocZeroed(sizeof(BitmapFillRecord)); break;
    case kColorGradient: record = AllocZeroed(sizeof(GradientFillRecord)); break;
    case kColorLcd:
    case kColorCrt: record = new (AllocZeroed(sizeof(GlyphRun))) GlyphRun(); break;
    case kColorClip: break;
    case kColorPerspective: record = AllocZeroed(sizeof(PerspectiveFillRecord)); break;
    case kColorShader: record = AllocZeroed(sizeof(ShaderFillRecord)); break;
    case kColorZeroAlpha: savedKind = kind; break;
    }
    kindData = record;
    kind = uint8_t(newKind);
    return kind;
}

void RColor::FreeKindData()
{
    if (kindData) {
        switch (kind) {
        case kColorSolid:
        case kColorBitmap:
        case kColorGradient:
        case kColorPerspective:
        case kColorShader: vxFree(kindData); break;
        case kColorLcd:
        case kColorCrt: {
            GlyphRun* run = static_cast<GlyphRun*>(kindData);
            run->~GlyphRun();
            vxFree(run);
            break;
        }
        default: break; // clip, zero-alpha and unknown kinds own no record
        }
    }
    kindData = nullptr;
    vxFree(fillBounds);
    fillBounds = nullptr;
}

void RColor::FreeBlendStack()
{
    if (!blendStack || m_isBandCopy)
        return;
    for (int i = 0; i < blendStack->count && i < BlendStackRecord::kMaxLayers; i++) {
        if (LayerCxformBlock* block = blendStack->cxforms[i]) {
            vxFree(block->table);
            vxFree(block);
        }
        blendStack->cxforms[i] = nullptr;
        blendStack->layerShaders[i] = nullptr;
    }
    vxFree(blendStack);
    blendStack = nullptr;
}

void RColor::FreeCache()
{
    if (flags & kCacheBuilt) {
        flags &= ~kCacheBuilt;
        switch (kind) {
        case kColorSolid:
            vxFree(kindData);
            kindData = nullptr;
            break;
        case kColorBitmap:
            if (auto* r = Record<BitmapFillRecord>()) {
                ReleaseBitmapUse(r->usedBits);
                FreeTable(r->cxformTable);
            }
            break;
        case kColorGradient:
            if (auto* r = Record<GradientFillRecord>()) {
                if (r->rampEntry && raster && raster->host)
                    GradRampCache::Release(raster->host->RasterGradientRamps(), r->rampEntry);
                vxFree(r->privateRamp);
                r->rampEntry = nullptr;
                r->privateRamp = nullptr;
                r->ramp = nullptr;
            }
            break;
        case kColorPerspective:
            if (auto* r = Record<PerspectiveFillRecord>()) {
                ReleaseBitmapUse(r->usedBits);
                FreeTable(r->cxformTable);
            }
            break;
        case kColorShader:
            if (auto* r = Record<ShaderFillRecord>())
                FreeTable(r->cxformTable);
            break;
        case kColorLcd:
        case kColorCrt:
            if (auto* run = Record<GlyphRun>())
                run->Reset();
            break;
        default: break;
        }
    }
    FreeBlendStack();
    if (bandCopies)
        std::fill(bandCopies, bandCopies + RenderThreadCount(), nullptr);
}

FillBounds* RColor::GetFillBounds()
{
    if (!fillBounds) {
        fillBounds = static_cast<FillBounds*>(AllocZeroed(sizeof(FillBounds)));
        RectSetEmpty(fillBounds->bounds[0]);
        RectSetEmpty(fillBounds->bounds[1]);
    }
    return fillBounds;
}

void RColor::SetBitmapFill(const CXFORM* cxform, BitmapBits* bitmap, const MATRIX& matrix, bool clamp, bool smooth)
{
    lanesLo = lanesHi = 0;
    transparent = 1;
    if (!bitmap || bitmap->width == 0 || bitmap->height == 0) {
        SetType(kColorSolid);
        return;
    }
    SetType(kColorBitmap);
    BitmapFillRecord* r = Record<BitmapFillRecord>();
    r->matrix = matrix;
    r->bitmap = bitmap;
    r->bitmapFlags = uint16_t(BitmapFillRecord::kAlwaysSet | (clamp ? BitmapFillRecord::kClamp : 0) |
                              (smooth ? 0 : BitmapFillRecord::kNoSmoothing));
    r->cxform = RCxformFrom(cxform);
    if (bitmap->hasAlpha)
        transparent = 1;
    else
        transparent = r->cxform.flags && (r->cxform.aMult <= 255 || r->cxform.aAdd < 0) ? 1 : 0;
}

void RColor::SetShaderFill(const CXFORM* cxform, const MATRIX& matrix, void* shaderJob)
{
    // The shader job's own set-up comes with the shader subsystem.
    SetType(kColorShader);
    ShaderFillRecord* r = Record<ShaderFillRecord>();
    r->matrix = matrix;
    r->shaderJob = shaderJob;
    r->cxform = RCxformFrom(cxform);
    transparent = 1;
}

void RColor::SetGradientFill(const CXFORM* cxform, bool isLinear, uint8_t mode, int32_t focal, const MATRIX& matrix,
                             const GradientRecord& stops)
{
    lanesLo = 0;
    lanesHi = 255 | (255u << 16); // opaque red: what an unbuilt gradient shows
    SetType(kColorGradient);
    GradientFillRecord* r = Record<GradientFillRecord>();
    r->mode = mode;
    const int32_t focal9 = focal & 0x1FF;
    if (focal9) {
        r->gradientType = kGradientFocal;
        r->focalRatio = int16_t(focal9 >= 0x100 ? focal9 - 0x200 : focal9);
    } else if (isLinear) {
        r->gradientType = kGradientLinear;
    } else {
        r->gradientType = r->SpreadMode() ? kGradientFocal : kGradientRadial;
    }
    r->ramp = nullptr;
    r->gradientMatrix = matrix;
    r->stops = stops;
    r->stops.stopCount = std::min<uint8_t>(stops.stopCount, GradientRecord::kMaxStops);
    transparent = 0;
    const bool transform = cxform && cxform->flags;
    for (int i = 0; i < r->stops.stopCount; i++) {
        uint32_t c = r->stops.colors[i];
        if (transform) {
            const int16_t pairs[4][2] = {{cxform->bMult, cxform->bAdd},
                                         {cxform->gMult, cxform->gAdd},
                                         {cxform->rMult, cxform->rAdd},
                                         {cxform->aMult, cxform->aAdd}};
            uint32_t out = 0;
            for (int ch = 0; ch < 4; ch++) {
                const int32_t v = int32_t((c >> (8 * ch)) & 0xFF);
                const int32_t t = (cxform->flags & kCxformHasMult) ? pairs[ch][1] + ((v * pairs[ch][0]) >> 8)
                                                                    : v + pairs[ch][1];
                out |= uint32_t(std::clamp(t, 0, 255)) << (8 * ch);
            }
            c = out;
            r->stops.colors[i] = c;
        }
        if ((c >> 24) != 255)
            transparent = 1;
    }
}

void RColor::SetSolidColour(const CXFORM* t, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    uint32_t c[4] = {red & 0xFF, green & 0xFF, blue & 0xFF, alpha & 0xFF};
    if (t && t->flags) {
        const int16_t mul[4] = {t->rMult, t->gMult, t->bMult, t->aMult};
        const int16_t add[4] = {t->rAdd, t->gAdd, t->bAdd, t->aAdd};
        for (int i = 0; i < 4; i++) {
            const int32_t v = (t->flags & kPainterCxformMultipliers) ? add[i] + ((int32_t(c[i]) * mul[i]) >> 8)
                                                                     : int32_t(c[i]) + add[i];
            // Taken as a 16-bit value: in range kept, else 0 or 255 by sign.
            const int16_t s = int16_t(uint16_t(v));
            c[i] = s >= 0 && s <= 255 ? uint32_t(s) : s <= 0 ? 0 : 255;
        }
    }
    if (c[3] == 255) {
        transparent = 0;
    } else {
        for (int i = 0; i < 3; i++)
            c[i] = (c[i] * (c[3] + 1)) >> 8;
        transparent = 1;
    }
    lanesLo = c[2] | (c[1] << 16);
    lanesHi = c[0] | (c[3] << 16);
}

int LuminanceClass(uint32_t rgb)
{
    const uint32_t v = 3 * ((rgb >> 16) & 0xFF) + 6 * ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
    if (v <= 254)
        return 1;
    if (v <= 764)
        return 2;
    if (v <= 1274)
        return 3;
    if (v <= 1529)
        return 4;
    if (v <= 1784)
        return 5;
    return v < 2040 ? 6 : 7;
}
