// Blend modes: the documented cases, and the separable modes against
// cairo's operators of the same names on random premultiplied pixels.

#include "render/BlendModes.h"

#include <gtest/gtest.h>

#include "BlendVectors.h"

#include <algorithm>
#include <cstdlib>

namespace {

uint32_t Blend(uint32_t src, uint32_t dst, int mode)
{
    ExpandedPixel d = ExpandArgb(dst);
    BlendPixel(ExpandArgb(src), d, mode);
    return PackExpanded(d);
}

TEST(BlendModes, DocumentedCases)
{
    EXPECT_EQ(Div255(255 * 255), 255u);
    EXPECT_EQ(Div255(0), 0u);
    EXPECT_EQ(Div255(128 * 255), 128u);
    for (int mode : {0, 1, 2, 15, 16, 200}) {
        EXPECT_EQ(Blend(0, 0xFF123456, mode), 0xFF123456u);
        EXPECT_EQ(Blend(0xFF654321, 0xFF123456, mode), 0xFF654321u);
        EXPECT_EQ(Blend(0x80000000, 0xFFFFFFFF, mode), 0xFF7F7F7Fu);
    }
    EXPECT_EQ(Blend(0xFF402010, 0xFFFFFFFF, kBlendMultiply), 0xFF402010u);
    EXPECT_EQ(Blend(0x80402010, 0, kBlendMultiply), 0x80402010u);
    EXPECT_EQ(Blend(0xFFFFFFFF, 0xFFFFFFFF, kBlendAdd), 0xFFFFFFFFu);
    EXPECT_EQ(Blend(0x80808080, 0x80808080, kBlendAdd), 0xFFFFFFFFu);
    EXPECT_EQ(Blend(0x80808080, 0x40404040, kBlendSubtract), 0xC0000000u);
    EXPECT_EQ(Blend(0x80000000, 0xFFFFFFFF, kBlendAlpha), 0x80808080u);
    EXPECT_EQ(Blend(0x80000000, 0xFFFFFFFF, kBlendErase), 0x7F7F7F7Fu);
    EXPECT_EQ(Blend(0xFF000000, 0xFF00FF00, kBlendInvert), 0xFFFF00FFu);
    // Overlay picks by the destination, hard light by the source.
    EXPECT_NE(Blend(0xFFFFFFFF, 0xFF202020, kBlendOverlay), Blend(0xFFFFFFFF, 0xFF202020, kBlendHardLight));
}

TEST(BlendModes, SpansEqualPixels)
{
    const ExpandedPixel sources[5] = {ExpandArgb(0x80402010), ExpandArgb(0xFFFFFFFF), ExpandArgb(0), ExpandArgb(0x10101010),
                                      ExpandArgb(0xC0C00000)};
    for (int mode = 0; mode <= 16; mode++) {
        for (bool constant : {false, true}) {
            ExpandedPixel run[5], single[5];
            for (int i = 0; i < 5; i++)
                run[i] = single[i] = ExpandArgb(0x80204060u + uint32_t(i) * 0x01020304u);
            BlendSpan(sources, run, 5, mode, constant);
            for (int i = 0; i < 5; i++) {
                BlendPixel(constant ? sources[0] : sources[i], single[i], mode);
                EXPECT_EQ(PackExpanded(run[i]), PackExpanded(single[i])) << mode << " " << i;
            }
        }
    }
}

TEST(BlendModes, SeparableModesMatchCairo)
{
    using namespace blend_vectors;
    for (int m = 0; m < kModes; m++) {
        int worst = 0;
        for (int i = 0; i < kCount; i++) {
            const uint32_t ours = Blend(kSources[i], kDestinations[i], kModeNumbers[m]);
            const uint32_t theirs = kResults[m][i];
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)));
        }
        // Both compute the same formulas; they round the divisions by 255
        // at different steps.
        EXPECT_LE(worst, 2) << "mode " << kModeNumbers[m];
    }
}

} // namespace
