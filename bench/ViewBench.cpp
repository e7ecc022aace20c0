// The view's own cost around painting: an update with nothing dirty (the
// common tick), the bookkeeping of a whole 1280 x 720 update (dirty list,
// EnsureDisplayContext, blit and present calls; rendering itself is the
// display list's and not measured here), and pointer moves, to a new point
// and repeated to one point.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/DisplayContext.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "render/PixelBuffer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class BenchContext : public DisplayContext {
public:
    BenchContext(coreplayer::View* view, SPOINT size) : DisplayContext(view), surface(size.x, size.y, 1) {}
    PixelBuffer* GetSurface() override { return &surface; }
    bool IsHardwareAccelerated() override { return false; }
    bool Resize(const SPOINT&, const SPOINT&) override { return false; }
    void BltRectToScreen(int32_t, int32_t, int32_t w, int32_t h) override { pixels += int64_t(w) * h; }
    bool BltFullFrameToScreen(const void*) override { return ++presents > 0; }
    PixelBuffer* CreateBitmapSurface(int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    MemoryPixelBuffer surface;
    int64_t pixels = 0;
    int64_t presents = 0;
};

class BenchClient : public coreplayer::DefaultViewClient {
public:
    bool CanPaint() override { return true; }
    bool IsPaintReady() override { return true; }
    void GetViewportRect(SRECT* out) override { *out = {0, 1280, 0, 720}; }
    void GetWindowRect(SRECT* out) override { *out = {0, 1280, 0, 720}; }
    DisplayContext* CreateDisplayContext(int32_t, uint32_t, const SPOINT&, const SPOINT& size) override
    {
        return new BenchContext(m_view, size);
    }
};

// Runs body with a stage view of 1280 x 720 pixels that has its context.
template <typename Body> void WithView(Body body)
{
    RunWithFuzzPlayer([&](CorePlayer* player) {
        DisplayList* list = DisplayList::Create(player);
        player->m_displayList = list;
        coreplayer::View* view = coreplayer::View::Create(player, list);
        list->m_view = view;
        view->SetViewClient(new BenchClient);
        view->EnsureDisplayContext(false);
        list->ClearViewDirtyRects();
        body(player, list, view);
        list->m_view = nullptr;
        player->m_displayList = nullptr;
    });
}

void BM_ViewUpdateNothingDirty(benchmark::State& state)
{
    WithView([&](CorePlayer* player, DisplayList*, coreplayer::View*) {
        for (auto _ : state)
            player->UpdateScreens();
    });
}
BENCHMARK(BM_ViewUpdateNothingDirty);

void BM_ViewUpdateWholeFrame(benchmark::State& state)
{
    WithView([&](CorePlayer*, DisplayList* list, coreplayer::View* view) {
        for (auto _ : state) {
            list->InvalidateRect({0, 1280, 0, 720});
            view->UpdateScreen();
        }
    });
}
BENCHMARK(BM_ViewUpdateWholeFrame);

void BM_PointerMove(benchmark::State& state)
{
    WithView([&](CorePlayer*, DisplayList*, coreplayer::View* view) {
        int32_t x = 0;
        for (auto _ : state) {
            x = (x + 7) % 1280;
            benchmark::DoNotOptimize(view->HandleMouseMove(x, 360, false));
        }
    });
}
BENCHMARK(BM_PointerMove);

void BM_PointerMoveSamePoint(benchmark::State& state)
{
    WithView([&](CorePlayer*, DisplayList*, coreplayer::View* view) {
        view->HandleMouseMove(640, 360, false);
        for (auto _ : state)
            benchmark::DoNotOptimize(view->HandleMouseMove(640, 360, false));
    });
}
BENCHMARK(BM_PointerMoveSamePoint);

} // namespace
