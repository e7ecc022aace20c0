// The benchmark scene (1280 x 720, about 2000 shapes, clip layers, gradients
// and translucent strokes; made by tools/scenes/make_benchmark.py) drawn by
// cairo's image backend from its path file: the reference time per frame
// that the player's own renderer is measured against.
//
// The path file's layout is documented in tools/scenes/pathfile.py. It is a
// file the build made, but it is read as outside data all the same: every
// count and index is checked against the bytes there are.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint8_t { OpSolid = 1, OpLinear = 2, OpRadial = 3, OpStroke = 4 };
enum : uint8_t { ItemDraw = 1, ItemClipBegin = 2, ItemClipEnd = 3 };
enum : uint8_t { SegMove = 0, SegLine = 1, SegQuad = 2, SegClose = 3 };

// Half the side of the gradient square, in gradient units.
constexpr double kGradientHalf = 16384.0;

struct Segment {
    uint8_t kind;
    int32_t v[4];
};

struct Stop {
    uint8_t ratio;
    uint8_t rgba[4];
};

struct Operation {
    uint8_t kind;
    uint8_t rgba[4];        // solid fill or stroke colour
    float matrix[6];        // gradient square to shape twips
    std::vector<Stop> stops;
    float width, miter;     // stroke, in twips
    uint8_t cap, join;
    std::vector<Segment> segments;
};

struct Transform {
    int16_t mult[4], add[4];
};

struct Item {
    uint8_t kind;
    uint16_t shape;
    float matrix[6];
    std::vector<Transform> transforms;
};

struct PathFile {
    uint32_t width = 0, height = 0;
    uint8_t background[3] = {};
    std::vector<std::vector<Operation>> shapes;
    std::vector<std::vector<Item>> frames;
};

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    template <class T>
    T take()
    {
        T value{};
        if (m_ok && m_bytes.size() - m_pos >= sizeof(T)) {
            std::memcpy(&value, m_bytes.data() + m_pos, sizeof(T));
            m_pos += sizeof(T);
        } else {
            m_ok = false;
        }
        return value;
    }
    // A count of records of at least minSize bytes each: never more than the
    // bytes left could hold.
    uint32_t takeCount(size_t minSize)
    {
        uint32_t n = take<uint32_t>();
        if (m_ok && n > (m_bytes.size() - m_pos) / minSize)
            m_ok = false;
        return m_ok ? n : 0;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

bool readSegments(Reader& r, std::vector<Segment>& out)
{
    uint32_t n = r.takeCount(1);
    out.reserve(n);
    for (uint32_t i = 0; i < n && r.ok(); i++) {
        Segment s{};
        s.kind = r.take<uint8_t>();
        int coords = s.kind == SegQuad ? 4 : (s.kind == SegClose ? 0 : 2);
        if (s.kind > SegClose)
            return false;
        for (int k = 0; k < coords; k++)
            s.v[k] = r.take<int32_t>();
        out.push_back(s);
    }
    return r.ok();
}

bool readOperation(Reader& r, Operation& op)
{
    op.kind = r.take<uint8_t>();
    switch (op.kind) {
    case OpSolid:
        for (auto& c : op.rgba)
            c = r.take<uint8_t>();
        break;
    case OpLinear:
    case OpRadial: {
        for (auto& m : op.matrix)
            m = r.take<float>();
        uint8_t n = r.take<uint8_t>();
        for (uint8_t i = 0; i < n && r.ok(); i++) {
            Stop s{};
            s.ratio = r.take<uint8_t>();
            for (auto& c : s.rgba)
                c = r.take<uint8_t>();
            op.stops.push_back(s);
        }
        break;
    }
    case OpStroke:
        op.width = r.take<float>();
        op.cap = r.take<uint8_t>();
        op.join = r.take<uint8_t>();
        op.miter = r.take<float>();
        for (auto& c : op.rgba)
            c = r.take<uint8_t>();
        if (op.cap > 2 || op.join > 2)
            return false;
        break;
    default:
        return false;
    }
    return r.ok() && readSegments(r, op.segments);
}

bool readPathFile(const char* path, PathFile& file, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    } else {
        error = std::string("cannot open ") + path + " (build the vireo_bench_scene target)";
        return false;
    }
    Reader r(bytes);
    char magic[8];
    for (auto& c : magic)
        c = static_cast<char>(r.take<uint8_t>());
    file.width = r.take<uint32_t>();
    file.height = r.take<uint32_t>();
    uint32_t frames = r.take<uint32_t>();
    uint32_t shapes = r.take<uint32_t>();
    for (auto& c : file.background)
        c = r.take<uint8_t>();
    r.take<uint8_t>();
    if (!r.ok() || std::memcmp(magic, "VRPATHS1", 8) != 0 || file.width == 0 || file.height == 0
        || file.width > 8192 || file.height > 8192) {
        error = "not a path file";
        return false;
    }
    for (uint32_t s = 0; s < shapes && r.ok(); s++) {
        uint16_t ops = r.take<uint16_t>();
        std::vector<Operation> shape(ops);
        for (auto& op : shape) {
            if (!readOperation(r, op)) {
                error = "bad shape operation";
                return false;
            }
        }
        file.shapes.push_back(std::move(shape));
    }
    for (uint32_t f = 0; f < frames && r.ok(); f++) {
        uint32_t n = r.takeCount(1);
        std::vector<Item> items(n);
        for (auto& item : items) {
            item.kind = r.take<uint8_t>();
            if (item.kind == ItemClipEnd)
                continue;
            if (item.kind != ItemDraw && item.kind != ItemClipBegin) {
                error = "bad frame item";
                return false;
            }
            item.shape = r.take<uint16_t>();
            for (auto& m : item.matrix)
                m = r.take<float>();
            if (item.shape >= file.shapes.size()) {
                error = "frame item names a missing shape";
                return false;
            }
            if (item.kind == ItemDraw) {
                item.transforms.resize(r.take<uint8_t>());
                for (auto& t : item.transforms) {
                    for (auto& v : t.mult)
                        v = r.take<int16_t>();
                    for (auto& v : t.add)
                        v = r.take<int16_t>();
                }
            }
        }
        file.frames.push_back(std::move(items));
    }
    if (!r.ok()) {
        error = "path file is truncated";
        return false;
    }
    return true;
}

void traceSegments(cairo_t* cr, const std::vector<Segment>& segments)
{
    double x = 0, y = 0;
    for (const Segment& s : segments) {
        switch (s.kind) {
        case SegMove:
            cairo_move_to(cr, x = s.v[0], y = s.v[1]);
            break;
        case SegLine:
            cairo_line_to(cr, x = s.v[0], y = s.v[1]);
            break;
        case SegQuad: {
            // The quadratic curve as the cubic with the same shape.
            double cx = s.v[0], cy = s.v[1], ex = s.v[2], ey = s.v[3];
            cairo_curve_to(cr, x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), ex + 2.0 / 3 * (cx - ex),
                           ey + 2.0 / 3 * (cy - ey), ex, ey);
            x = ex;
            y = ey;
            break;
        }
        default:
            cairo_close_path(cr);
        }
    }
}

// The colour transforms in order, clamping after each, as the scene renderer does.
void transformed(const uint8_t in[4], const std::vector<Transform>& transforms, double out[4])
{
    int c[4] = {in[0], in[1], in[2], in[3]};
    for (const Transform& t : transforms) {
        for (int i = 0; i < 4; i++) {
            int v = ((c[i] * t.mult[i]) >> 8) + t.add[i];
            c[i] = v < 0 ? 0 : (v > 255 ? 255 : v);
        }
    }
    for (int i = 0; i < 4; i++)
        out[i] = c[i] / 255.0;
}

cairo_matrix_t toCairo(const float m[6])
{
    cairo_matrix_t out;
    cairo_matrix_init(&out, m[0], m[1], m[2], m[3], m[4], m[5]);
    return out;
}

void drawItem(cairo_t* cr, const PathFile& file, const Item& item)
{
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_matrix_t m = toCairo(item.matrix);
    if (item.kind == ItemClipBegin) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_set_matrix(cr, &m);
        for (const Operation& op : file.shapes[item.shape])
            if (op.kind != OpStroke)
                traceSegments(cr, op.segments);
        cairo_restore(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        return;
    }
    cairo_save(cr);
    cairo_set_matrix(cr, &m);
    for (const Operation& op : file.shapes[item.shape]) {
        cairo_new_path(cr);
        traceSegments(cr, op.segments);
        double rgba[4];
        if (op.kind == OpSolid || op.kind == OpStroke) {
            transformed(op.rgba, item.transforms, rgba);
            cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
        } else {
            cairo_pattern_t* pattern = op.kind == OpLinear
                ? cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0)
                : cairo_pattern_create_radial(0, 0, 0, 0, 0, kGradientHalf);
            for (const Stop& s : op.stops) {
                transformed(s.rgba, item.transforms, rgba);
                cairo_pattern_add_color_stop_rgba(pattern, s.ratio / 255.0, rgba[0], rgba[1], rgba[2], rgba[3]);
            }
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_matrix_t inverse = toCairo(op.matrix);
            if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
                cairo_pattern_set_matrix(pattern, &inverse);
                cairo_set_source(cr, pattern);
            }
            cairo_pattern_destroy(pattern);
        }
        if (op.kind == OpStroke) {
            cairo_set_line_width(cr, op.width);
            cairo_set_line_cap(cr, caps[op.cap]);
            cairo_set_line_join(cr, joins[op.join]);
            cairo_set_miter_limit(cr, op.miter);
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

void renderFrame(cairo_t* cr, const PathFile& file, const std::vector<Item>& items)
{
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    cairo_set_source_rgb(cr, file.background[0] / 255.0, file.background[1] / 255.0, file.background[2] / 255.0);
    cairo_paint(cr);
    int depth = 0;
    for (const Item& item : items) {
        if (item.kind == ItemClipEnd) {
            if (depth > 0) {
                cairo_restore(cr);
                depth--;
            }
            continue;
        }
        if (item.kind == ItemClipBegin)
            depth++;
        drawItem(cr, file, item);
    }
    while (depth-- > 0)
        cairo_restore(cr);
}

const char* scenePath()
{
    if (const char* env = std::getenv("VIREO_BENCH_SCENE"))
        return env;
#ifdef VIREO_BENCH_SCENE
    return VIREO_BENCH_SCENE;
#else
    return "benchmark.paths";
#endif
}

// One iteration draws one frame, the frames in order and looping, as a
// player at 60 frames per second would; the figure is the time per frame.
void BM_CairoReplayBenchmarkScene(benchmark::State& state)
{
    static PathFile file;
    static std::string error;
    static const bool loaded = readPathFile(scenePath(), file, error);
    if (!loaded || file.frames.empty()) {
        state.SkipWithError(error.empty() ? "the path file has no frames" : error.c_str());
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(file.width),
                                                          static_cast<int>(file.height));
    cairo_t* cr = cairo_create(surface);
    size_t frame = 0;
    for (auto _ : state) {
        renderFrame(cr, file, file.frames[frame]);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        frame = (frame + 1) % file.frames.size();
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoReplayBenchmarkScene)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
