// The rasterizer against cairo's image backend on the same paths: random
// half-transparent polygons with quadratic curves filled on a 1280 x 720
// canvas (non-zero), and the same with a linear gradient. Ours paints at
// anti-alias factor 4 on one thread and banded over 8 render workers.

#include "render/Gradient.h"
#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/Matrix.h"
#include "core/RenderJobQueue.h"
#include "vxgc/GCHeap.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kShapes = 200;

void ensureHeap()
{
    static const bool ready = [] {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        return true;
    }();
    (void)ready;
}

struct Shape {
    uint32_t argb;
    std::vector<SCurve> segments; // quarter pixels
};

const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = [] {
        std::mt19937 rng(5);
        std::vector<Shape> out;
        for (int s = 0; s < kShapes; s++) {
            Shape shape;
            shape.argb = (s % 2 ? 0xFF000000u : 0x80000000u) | (rng() & 0xFFFFFF);
            const int cx = int(rng() % (kWidth * 4)), cy = int(rng() % (kHeight * 4));
            std::vector<SPOINT> v;
            for (int i = 0; i < 8; i++)
                v.push_back({cx + int(rng() % 1200) - 600, cy + int(rng() % 1200) - 600});
            for (size_t i = 0; i < v.size(); i++) {
                const SPOINT& p = v[i];
                const SPOINT& q = v[(i + 1) % v.size()];
                SCurve c;
                if (i % 2)
                    c.Set(p, {(p.x + q.x) / 2 + int(rng() % 200) - 100, (p.y + q.y) / 2 + int(rng() % 200) - 100}, q);
                else
                    c.SetLine(p, q);
                shape.segments.push_back(c);
            }
            out.push_back(std::move(shape));
        }
        return out;
    }();
    return shapes;
}

void PaintOurs(benchmark::State& state, bool banded, bool gradient)
{
    ensureHeap();
    static std::atomic<int32_t> claimLock{0};
    static RenderJobQueue queue(claimLock, 9);
    MemoryPixelBuffer buffer(kWidth, kHeight, pixBGRA8888);
    RRaster raster;
    raster.SetTarget(&buffer, nullptr, 4);
    if (banded)
        raster.jobQueue = &queue;
    EdgeAllocator allocator;
    std::vector<std::unique_ptr<RColor>> colours;
    std::vector<REdge*> lists;
    MATRIX m = {};
    m.isFloat = 1;
    MatrixSet(m, 0.02, 0.01, -0.01, 0.02, 640, 360);
    for (const Shape& s : Shapes()) {
        colours.push_back(std::make_unique<RColor>(&raster));
        RColor* c = colours.back().get();
        if (gradient) {
            GradientRecord stops = {};
            stops.stopCount = 2;
            stops.ratios[1] = 255;
            stops.colors[0] = s.argb;
            stops.colors[1] = 0xFF000000u | ~s.argb;
            c->SetGradientFill(nullptr, true, 0, 0, m, stops);
            BuildGradientCache(c, m);
        } else {
            c->SetSolidColour(nullptr, (s.argb >> 16) & 0xFF, (s.argb >> 8) & 0xFF, s.argb & 0xFF, s.argb >> 24);
        }
        REdge* edges = nullptr;
        EdgeBuilder builder;
        builder.Init(14, &allocator, &edges);
        builder.rule = kEdgeRuleNonZero;
        builder.fill0 = c;
        for (const SCurve& seg : s.segments)
            builder.AddCurve(seg);
        lists.push_back(edges);
    }
    for (auto _ : state) {
        raster.AllocEdgeBuckets();
        for (size_t i = 0; i < lists.size(); i++)
            raster.AddEdges(lists[i], colours[i].get(), nullptr);
        buffer.Lock(nullptr, 0);
        raster.Paint();
        buffer.Unlock(false);
    }
    for (REdge* e : lists)
        allocator.FreeList(e);
}

void PaintCairo(benchmark::State& state, bool gradient)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 0.25, 0.25);
    for (auto _ : state) {
        for (const Shape& s : Shapes()) {
            const double r = ((s.argb >> 16) & 0xFF) / 255.0, g = ((s.argb >> 8) & 0xFF) / 255.0,
                         b = (s.argb & 0xFF) / 255.0, a = (s.argb >> 24) / 255.0;
            cairo_pattern_t* pattern = nullptr;
            if (gradient) {
                pattern = cairo_pattern_create_linear(-16384, 0, 16384, 0);
                cairo_pattern_add_color_stop_rgba(pattern, 0, r, g, b, a);
                cairo_pattern_add_color_stop_rgba(pattern, 255.0 / 256, 1 - r, 1 - g, 1 - b, 1);
                cairo_matrix_t m;
                cairo_matrix_init(&m, 0.02 * 4, 0.01 * 4, -0.01 * 4, 0.02 * 4, 640 * 4, 360 * 4);
                cairo_matrix_invert(&m);
                cairo_pattern_set_matrix(pattern, &m);
                cairo_set_source(cr, pattern);
            } else {
                cairo_set_source_rgba(cr, r, g, b, a);
            }
            cairo_move_to(cr, s.segments[0].anchor1.x, s.segments[0].anchor1.y);
            for (const SCurve& c : s.segments) {
                if (c.isLine) {
                    cairo_line_to(cr, c.anchor2.x, c.anchor2.y);
                } else {
                    SPOINT cubic[4];
                    c.ToCubic(cubic);
                    cairo_curve_to(cr, cubic[1].x, cubic[1].y, cubic[2].x, cubic[2].y, cubic[3].x, cubic[3].y);
                }
            }
            cairo_close_path(cr);
            cairo_fill(cr);
            if (pattern)
                cairo_pattern_destroy(pattern);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void RasterSolidSingle(benchmark::State& state) { PaintOurs(state, false, false); }
void RasterSolidBanded(benchmark::State& state) { PaintOurs(state, true, false); }
void RasterSolidCairo(benchmark::State& state) { PaintCairo(state, false); }
void RasterGradientSingle(benchmark::State& state) { PaintOurs(state, false, true); }
void RasterGradientBanded(benchmark::State& state) { PaintOurs(state, true, true); }
void RasterGradientCairo(benchmark::State& state) { PaintCairo(state, true); }

BENCHMARK(RasterSolidSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(RasterSolidBanded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RasterSolidCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(RasterGradientSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(RasterGradientBanded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RasterGradientCairo)->Unit(benchmark::kMillisecond);

} // namespace
