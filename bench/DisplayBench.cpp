// The Linux display path's figures: full-screen scaling of a 640 x 480
// frame to 1280 x 1024 (the bilinear 16.16 scaler against the pixbuf
// context's gdk_pixbuf_scale), and the windowed blit of a whole 1280 x 720
// frame with gdk_draw_image (needs an X display, e.g. Xvfb at depth 24;
// skipped without one).

#include "shell/linux/display/FullScreenScaler.h"

#include <benchmark/benchmark.h>
#include <gdk/gdk.h>

#include <vector>

namespace {

void BM_FullScreenScaleBilinear(benchmark::State& state)
{
    std::vector<uint8_t> src(640 * 480 * 4);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = uint8_t(i * 7);
    std::vector<uint8_t> dst(1280 * 1024 * 4);
    FullScreenPlacement place;
    ComputeFullScreenPlacement(640, 480, 1280, 1024, &place);
    for (auto _ : state) {
        ScaleBilinear32(src.data(), 640 * 4, 640, 480, dst.data() + int64_t(place.offY) * 1280 * 4, 1280 * 4,
                        place.dstW, place.dstH);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_FullScreenScaleBilinear)->Unit(benchmark::kMillisecond);

void BM_FullScreenScalePixbufNearest(benchmark::State& state)
{
    GdkPixbuf* src = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 640, 480);
    GdkPixbuf* dst = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1280, 1024);
    if (!src || !dst) {
        state.SkipWithError("no pixbufs");
        return;
    }
    gdk_pixbuf_fill(src, 0x336699FFu);
    FullScreenPlacement place;
    ComputeFullScreenPlacement(640, 480, 1280, 1024, &place);
    for (auto _ : state)
        gdk_pixbuf_scale(src, dst, place.offX, place.offY, place.dstW, place.dstH, place.offX, place.offY, place.scale,
                         place.scale, GDK_INTERP_NEAREST);
    g_object_unref(src);
    g_object_unref(dst);
}
BENCHMARK(BM_FullScreenScalePixbufNearest)->Unit(benchmark::kMillisecond);

void BM_WindowedBlit1280x720(benchmark::State& state)
{
    if (!gdk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no X display");
        return;
    }
    GdkVisual* visual = gdk_visual_get_system();
    GdkWindowAttr attributes = {};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 1280;
    attributes.height = 720;
    GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
    GdkImage* image = visual ? gdk_image_new(GDK_IMAGE_FASTEST, visual, 1280, 720) : nullptr;
    GdkGC* gc = window ? gdk_gc_new(window) : nullptr;
    if (!window || !image || !gc) {
        state.SkipWithError("no window, image or GC");
        return;
    }
    gdk_window_show(window);
    for (auto _ : state) {
        gdk_draw_image(window, gc, image, 0, 0, 0, 0, 1280, 720);
        gdk_display_sync(gdk_display_get_default());
    }
    g_object_unref(gc);
    g_object_unref(image);
    gdk_window_destroy(window);
}
BENCHMARK(BM_WindowedBlit1280x720)->Unit(benchmark::kMillisecond);

} // namespace
