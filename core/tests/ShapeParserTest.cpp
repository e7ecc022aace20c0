// The shape parser on every shape of the scene movies (read to the end
// record, curves inside the tag's bounds, DefineShape4's edge bounds), on
// the glyph outlines of their fonts, and on small hand-made records for the
// count extensions, out-of-range style indices and truncated data.

#include "core/ShapeParser.h"

#include "core/EdgeBuilder.h"
#include "core/Matrix.h"

#include "ShapeExpectations.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

MATRIX Identity()
{
    MATRIX m;
    MatrixIdentity(m, false);
    return m;
}

// The whole uncompressed file of an FWS or CWS movie; empty on failure.
std::vector<uint8_t> LoadMovie(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8)
        return {};
    if (file[0] == 'F')
        return file;
    if (file[0] != 'C')
        return {};
    uint32_t length;
    memcpy(&length, &file[4], 4);
    std::vector<uint8_t> out(length);
    memcpy(out.data(), file.data(), 8);
    uLongf size = length - 8;
    if (uncompress(out.data() + 8, &size, file.data() + 8, uLong(file.size() - 8)) != Z_OK)
        return {};
    out.resize(size + 8);
    return out;
}

struct ShapeResult {
    int records = 0;
    bool ended = false;
    bool failed = false;
    SRECT curveBounds{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    SRECT edgeBounds{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    // Moves with the styles in force, and edges, as the descriptions write them.
    std::string text;
};

void Grow(SRECT& r, const SRECT& b)
{
    r.xmin = std::min(r.xmin, b.xmin);
    r.xmax = std::max(r.xmax, b.xmax);
    r.ymin = std::min(r.ymin, b.ymin);
    r.ymax = std::max(r.ymax, b.ymax);
}

// Walks a morph's start and end records in step at one ratio: each start
// edge is paired with the next end edge (one style-change record of the end
// skipped), every coordinate interpolated; moves are written with the first
// interpolated point after them.
bool DecodeMorph(ShapeParser& start, ShapeParser& end, std::string& text)
{
    const int32_t r = start.morphRatio;
    bool pendingMove = false;
    int fill = 0, line = 0;
    for (int i = 0; i < 1000000; i++) {
        SCurve a, b;
        const int kind = start.NextRecord(a);
        if (start.Failed())
            return false;
        if (kind == ShapeParser::kEnd)
            return true;
        if (kind != ShapeParser::kEdge) {
            if (kind & ShapeParser::kMove)
                pendingMove = true;
            fill = start.fillStyle0 ? start.fillStyle0 : start.fillStyle1;
            line = start.lineStyle;
            continue;
        }
        int other = end.NextRecord(b);
        if (other != ShapeParser::kEdge)
            other = end.NextRecord(b);
        if (other != ShapeParser::kEdge || end.Failed())
            return false;
        SCurve c;
        c.anchor1 = {MorphLerp(a.anchor1.x, b.anchor1.x, r), MorphLerp(a.anchor1.y, b.anchor1.y, r)};
        c.control = {MorphLerp(a.control.x, b.control.x, r), MorphLerp(a.control.y, b.control.y, r)};
        c.anchor2 = {MorphLerp(a.anchor2.x, b.anchor2.x, r), MorphLerp(a.anchor2.y, b.anchor2.y, r)};
        c.isLine = a.isLine && b.isLine;
        char piece[128];
        if (pendingMove) {
            snprintf(piece, sizeof piece, "%sM %d %d f%d l%d", text.empty() ? "" : "; ", c.anchor1.x, c.anchor1.y,
                     fill, line);
            text += piece;
            pendingMove = false;
        }
        if (c.isLine)
            snprintf(piece, sizeof piece, "; L %d %d", c.anchor2.x, c.anchor2.y);
        else
            snprintf(piece, sizeof piece, "; Q %d %d %d %d", c.control.x, c.control.y, c.anchor2.x, c.anchor2.y);
        text += piece;
    }
    return false;
}

// Decodes every record in twips (identity matrix) and hands the curves to
// the edge builder.
void Decode(ShapeParser& parser, ShapeResult& result)
{
    EdgeAllocator allocator;
    REdge* head = nullptr;
    EdgeBuilder builder;
    builder.Init(13, &allocator, &head);
    builder.rule = kEdgeRuleNonZero;
    for (int i = 0; i < 1000000; i++) {
        SCurve curve;
        const int r = parser.NextRecord(curve);
        if (parser.Failed()) {
            result.failed = true;
            break;
        }
        if (r == ShapeParser::kEnd) {
            result.ended = true;
            break;
        }
        result.records++;
        char piece[96];
        piece[0] = 0;
        if (r == ShapeParser::kEdge && curve.isLine)
            snprintf(piece, sizeof piece, "; L %d %d", curve.anchor2.x, curve.anchor2.y);
        else if (r == ShapeParser::kEdge)
            snprintf(piece, sizeof piece, "; Q %d %d %d %d", curve.control.x, curve.control.y, curve.anchor2.x,
                     curve.anchor2.y);
        else if (r & ShapeParser::kMove)
            snprintf(piece, sizeof piece, "%sM %d %d f%d l%d", result.text.empty() ? "" : "; ", parser.twips.x,
                     parser.twips.y, parser.fillStyle0 ? parser.fillStyle0 : parser.fillStyle1, parser.lineStyle);
        result.text += piece;
        if (r == ShapeParser::kEdge) {
            Grow(result.curveBounds, curve.GetTightBounds());
            builder.AddCurve(curve);
        }
    }
    for (REdge* e = head; e; e = e->next)
        Grow(result.edgeBounds, e->curve.GetBounds());
    allocator.FreeList(head);
}

bool Inside(const SRECT& inner, const SRECT& outer, int slack)
{
    return inner.xmin >= outer.xmin - slack && inner.xmax <= outer.xmax + slack && inner.ymin >= outer.ymin - slack &&
           inner.ymax <= outer.ymax + slack;
}

TEST(ShapeParserTest, SceneMoviesShapesAndGlyphs)
{
    // "scene id" -> the description's records.
    std::map<std::string, std::string> expected;
    for (const char* line : kShapeExpectations) {
        const std::string text(line);
        const size_t second = text.find(' ', text.find(' ') + 1);
        expected[text.substr(0, second)] = text.substr(second + 1);
    }
    std::set<std::string> matched;
    int shapes = 0, shape4 = 0, glyphs = 0, morphs = 0;
    for (const auto& dir : std::filesystem::directory_iterator(VIREO_SCENE_DIR)) {
        if (!dir.is_directory())
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() != ".swf")
                continue;
            const std::vector<uint8_t> file = LoadMovie(entry.path());
            ASSERT_FALSE(file.empty()) << entry.path();
            SwfStream s;
            ASSERT_TRUE(s.Attach(file.data(), 8, int32_t(file.size())));
            SRECT frame;
            s.ReadRect(&frame);
            s.pos += 4;
            const std::string name = entry.path().filename().string();
            while (!s.error) {
                const int code = s.ReadTagHeader(int32_t(file.size()));
                if (code <= 0)
                    break;
                const int32_t end = s.tagEnd;
                if (code == 2 || code == 22 || code == 32 || code == 83) {
                    const std::string key = dir.path().filename().string() + " " + std::to_string(s.ReadU16());
                    SRECT bounds, edges;
                    s.ReadRect(&bounds);
                    edges = bounds;
                    if (code == 83) {
                        s.ReadRect(&edges);
                        s.ReadU8();
                    }
                    ShapeParser parser(file.data(), s.pos, end, Identity());
                    parser.hasAlpha = code >= 32;
                    parser.lineStyleVersion = code == 83 ? 2 : 0;
                    ASSERT_TRUE(parser.ReadStyles()) << name;
                    ShapeResult r;
                    Decode(parser, r);
                    EXPECT_TRUE(r.ended && !r.failed) << name << " tag " << code;
                    if (auto it = expected.find(key); it != expected.end()) {
                        EXPECT_EQ(r.text, it->second) << name;
                        matched.insert(key);
                    }
                    if (r.records && r.curveBounds.xmin != INT32_MAX) {
                        EXPECT_TRUE(Inside(r.curveBounds, bounds, 0)) << name;
                        EXPECT_TRUE(Inside(r.edgeBounds, bounds, 0)) << name;
                        // DefineShape4's edge bounds: the curves' box, up to rounding.
                        if (code == 83) {
                            EXPECT_TRUE(Inside(r.curveBounds, edges, 1)) << name;
                            EXPECT_TRUE(Inside(edges, r.curveBounds, 1)) << name;
                            shape4++;
                        }
                    }
                    shapes++;
                } else if (code == 46 || code == 84) {
                    const std::string key = dir.path().filename().string() + " " + std::to_string(s.ReadU16());
                    SRECT bounds[4];
                    s.ReadRect(&bounds[0]);
                    s.ReadRect(&bounds[1]);
                    if (code == 84) {
                        s.ReadRect(&bounds[2]);
                        s.ReadRect(&bounds[3]);
                        s.ReadU8();
                    }
                    const uint32_t offset = s.ReadU32();
                    const int32_t endEdges = s.pos + int32_t(offset);
                    ASSERT_LE(endEdges, end);
                    for (int32_t ratio : {0, 65535}) {
                        ShapeParser first(file.data(), s.pos, end, Identity());
                        ShapeParser second(file.data(), endEdges, end, Identity());
                        first.hasAlpha = second.hasAlpha = true;
                        first.lineStyleVersion = code == 84 ? 2 : 0;
                        first.morphRatio = ratio;
                        second.lenient = true;
                        second.numFillBits = int(second.stream.GetBits(4));
                        second.numLineBits = int(second.stream.GetBits(4));
                        ASSERT_TRUE(first.ReadMorphStyles(endEdges)) << name;
                        first.stream.InitBits();
                        first.numFillBits = int(first.stream.GetBits(4));
                        first.numLineBits = int(first.stream.GetBits(4));
                        std::string text;
                        EXPECT_TRUE(DecodeMorph(first, second, text)) << name;
                        const std::string at = key + "@" + std::to_string(ratio);
                        auto it = expected.find(at);
                        ASSERT_NE(it, expected.end()) << at;
                        EXPECT_EQ(text, it->second) << name << " ratio " << ratio;
                        matched.insert(at);
                    }
                    morphs++;
                } else if (code == 48 || code == 75) {
                    s.ReadU16();
                    const uint8_t flags = s.ReadU8();
                    s.ReadU8();
                    s.Skip(s.ReadU8());
                    const int32_t count = s.ReadU16();
                    const int32_t table = s.pos;
                    std::vector<uint32_t> offsets(size_t(count) + 1);
                    for (int32_t i = 0; i <= count; i++)
                        offsets[size_t(i)] = (flags & 8) ? s.ReadU32() : s.ReadU16();
                    for (int32_t i = 0; i < count; i++) {
                        const int32_t start = table + int32_t(offsets[size_t(i)]);
                        const int32_t stop = table + int32_t(offsets[size_t(i) + 1]);
                        ASSERT_LE(stop, end);
                        ShapeParser parser(file.data(), start, stop, Identity());
                        parser.stream.InitBits();
                        parser.fillCount = 1;
                        parser.numFillBits = int(parser.stream.GetBits(4));
                        parser.numLineBits = int(parser.stream.GetBits(4));
                        ShapeResult r;
                        Decode(parser, r);
                        EXPECT_TRUE(r.ended && !r.failed) << name << " glyph " << i;
                        glyphs++;
                    }
                }
                s.pos = end;
                s.InitBits();
                if (code == 0)
                    break;
            }
        }
    }
    EXPECT_GT(shapes, 0);
    EXPECT_EQ(matched.size(), expected.size());
    std::printf("shapes %d (DefineShape4 %d), morphs %d, glyphs %d\n", shapes, shape4, morphs, glyphs);
}

// A DefineShape3 body: styles, bit counts and records.
struct Bits {
    std::vector<uint8_t> bytes;
    int used = 0;
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            if (used % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (used % 8));
            used++;
        }
    }
};

std::vector<uint8_t> OneFillBody(std::vector<uint8_t> styles, int fill0)
{
    Bits b;
    b.bytes = std::move(styles);
    b.used = int(b.bytes.size()) * 8;
    b.Put(0x22, 8); // two fill bits, two line bits
    b.Put(0, 1);    // style change: move and FillStyle0
    b.Put(0x03, 5);
    b.Put(4, 5);
    b.Put(0, 4);
    b.Put(0, 4);
    b.Put(uint32_t(fill0), 2);
    b.Put(1, 1); // straight edge, 8 bits, general: (10, 5)
    b.Put(1, 1);
    b.Put(6, 4);
    b.Put(1, 1);
    b.Put(10, 8);
    b.Put(5, 8);
    b.Put(0, 6); // end
    return b.bytes;
}

TEST(ShapeParserTest, StyleIndicesAndEdges)
{
    // One solid fill, no lines.
    const std::vector<uint8_t> styles = {1, 0x00, 10, 20, 30, 128, 0};
    for (int lenient = 0; lenient < 2; lenient++) {
        for (int fill0 : {1, 2}) {
            const std::vector<uint8_t> body = OneFillBody(styles, fill0);
            ShapeParser parser(body.data(), 0, int32_t(body.size()), Identity());
            parser.hasAlpha = true;
            parser.lenient = lenient != 0;
            ASSERT_TRUE(parser.ReadStyles());
            EXPECT_EQ(parser.fills[1].colour, 0x800A141Eu);
            EXPECT_TRUE(parser.fills[1].transparent);
            SCurve c;
            EXPECT_EQ(parser.NextRecord(c), ShapeParser::kMove | ShapeParser::kFill0);
            const bool bad = fill0 > 1;
            EXPECT_EQ(parser.Failed(), bad && !lenient);
            if (bad && !lenient)
                continue;
            EXPECT_EQ(parser.fillStyle0, bad ? 0 : 1);
            ASSERT_EQ(parser.NextRecord(c), ShapeParser::kEdge);
            EXPECT_EQ(c.anchor2.x, 10);
            EXPECT_EQ(c.anchor2.y, 5);
            EXPECT_EQ(c.control.x, 5); // the midpoint, rounded down
            EXPECT_EQ(c.control.y, 2);
            EXPECT_EQ(parser.NextRecord(c), ShapeParser::kEnd);
            EXPECT_FALSE(parser.Failed());
        }
    }
}

TEST(ShapeParserTest, CountExtensionsAndTruncation)
{
    // 0xFF 0x03 0x00: 255 fills; 0xFF 0x05 0x00: 128 lines.
    std::vector<uint8_t> body = {0xFF, 0x03, 0x00};
    for (int i = 0; i < 255; i++)
        body.insert(body.end(), {0x00, 1, 2, 3});
    body.insert(body.end(), {0xFF, 0x05, 0x00});
    for (int i = 0; i < 128; i++)
        body.insert(body.end(), {20, 0, 4, 5, 6});
    body.insert(body.end(), {0x88, 0x00});
    {
        ShapeParser parser(body.data(), 0, int32_t(body.size()), Identity());
        ASSERT_TRUE(parser.ReadStyles());
        EXPECT_EQ(parser.fillCount, 255);
        EXPECT_EQ(parser.lineCount, 128);
        EXPECT_EQ(parser.lines[128].fill.colour, 0xFF040506u);
        EXPECT_EQ(parser.lines[128].width, 20);
        EXPECT_EQ(parser.numFillBits, 8);
        SCurve c;
        EXPECT_EQ(parser.NextRecord(c), ShapeParser::kEnd);
        EXPECT_FALSE(parser.Failed());
    }
    // Every shorter prefix fails cleanly; a start outside the data fails.
    for (size_t n = 0; n + 2 < body.size(); n += 37) {
        ShapeParser parser(body.data(), 0, int32_t(n), Identity());
        EXPECT_FALSE(parser.ReadStyles() && !parser.Failed()) << n;
    }
    ShapeParser outside(body.data(), 10, 5, Identity());
    EXPECT_TRUE(outside.Failed());
    // An unknown fill type and a radial gradient that repeats.
    const std::vector<uint8_t> unknown = {1, 0x20, 0};
    ShapeParser bad(unknown.data(), 0, 3, Identity());
    EXPECT_FALSE(bad.ReadStyles());
    const std::vector<uint8_t> radial = {1, 0x12, 0x00, 0x81, 0, 1, 2, 3, 0, 0x22};
    ShapeParser r(radial.data(), 0, int32_t(radial.size()), Identity());
    ASSERT_TRUE(r.ReadStyles());
    EXPECT_EQ(r.fills[1].type, 0x13);
    EXPECT_EQ(r.fills[1].focalPoint, 0);
    EXPECT_EQ(r.fills[1].gradientCount, 1);
}

TEST(ShapeParserTest, NonScalingStrokeWidths)
{
    // LINESTYLE2 with both no-scale bits: width x 4 / 20, at least 1.
    for (auto [width, expected] : {std::pair{20, 4}, std::pair{1, 1}}) {
        const std::vector<uint8_t> body = {0, 1, uint8_t(width), 0, 0x06, 0x00, 1, 2, 3, 4, 0x01};
        ShapeParser parser(body.data(), 0, int32_t(body.size()), Identity());
        parser.hasAlpha = true;
        parser.lineStyleVersion = 2;
        ASSERT_TRUE(parser.ReadStyles());
        EXPECT_EQ(parser.lines[1].width, expected);
        EXPECT_EQ(parser.lines[1].fill.colour, 0x04010203u);
    }
}

TEST(ShapeParserTest, MorphInterpolationAndLimits)
{
    struct {
        int32_t start, end, ratio, expected;
    } cases[] = {{5, 900, 0, 5}, {0, 32768, 65535, 32768}, {0, -32767, 65535, -32767},
                 {0, 100000, 65535, 99998}, {0, -100000, 65535, -99998}, {0, 100, 32768, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(MorphLerp(c.start, c.end, c.ratio), c.expected) << c.end << " " << c.ratio;

    // One MORPHLINESTYLE2 with both no-scale bits, widths 16 and 16: 16 x 4 / 16.
    const std::vector<uint8_t> styles = {0, 1, 16, 0, 16, 0, 0x06, 0x00, 1, 2, 3, 255, 3, 4, 5, 255};
    ShapeParser parser(styles.data(), 0, int32_t(styles.size()), Identity());
    parser.lineStyleVersion = 2;
    parser.morphRatio = 65535;
    ASSERT_TRUE(parser.ReadMorphStyles(int32_t(styles.size())));
    EXPECT_EQ(parser.lines[1].width, 4);
    EXPECT_EQ(parser.lines[1].fill.colour, 0xFF030405u);
    // Styles that reach the end edges before their count fail.
    ShapeParser early(styles.data(), 0, int32_t(styles.size()), Identity());
    early.lineStyleVersion = 2;
    EXPECT_FALSE(early.ReadMorphStyles(3));
    EXPECT_TRUE(early.Failed());
}

} // namespace
