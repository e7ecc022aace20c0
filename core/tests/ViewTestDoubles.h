#pragma once

// Test doubles of the platform side of a view: a client whose window size,
// full-screen state and answers the test sets, and a display context over a
// memory pixel buffer that records every blit and present.

#include "core/DisplayContext.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/View.h"
#include "core/ViewClient.h"
#include "core/tests/TestPlatformPlayer.h"
#include "platform/VireoString.h"
#include "render/PixelBuffer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coreTest {

struct Blit {
    int32_t x, y, width, height;
    bool operator==(const Blit&) const = default;
};

class TestDisplayContext : public DisplayContext {
public:
    TestDisplayContext(coreplayer::View* view, SPOINT size, int32_t kind)
        : DisplayContext(view), kind(kind), surface(std::make_unique<MemoryPixelBuffer>(size.x, size.y, 1))
    {
        live++;
    }
    ~TestDisplayContext() override
    {
        live--;
        // A context must never be destroyed while one of its operations runs.
        EXPECT_EQ(inOperation, 0);
    }

    PixelBuffer* GetSurface() override { return surface.get(); }
    bool IsHardwareAccelerated() override { return kind == coreplayer::kDisplayContextHardware; }
    bool Resize(const SPOINT&, const SPOINT& target) override
    {
        resizes++;
        if (!resizable)
            return false;
        surface = std::make_unique<MemoryPixelBuffer>(target.x, target.y, 1);
        return true;
    }
    bool PreservesContents() override { return preserves; }
    bool HasPendingFrame() override { return pendingFrame; }
    void FlushPendingFrame() override { pendingFlushes++; }
    void BltRectToScreen(int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        inOperation++;
        blits.push_back({x, y, w, h});
        if (duringBlit)
            duringBlit();
        inOperation--;
    }
    bool BltFullFrameToScreen(const void*) override
    {
        presents++;
        return true;
    }
    bool PresentWithoutChanges() override
    {
        unchangedPresents++;
        return true;
    }
    PixelBuffer* CreateBitmapSurface(int32_t w, int32_t h, int32_t format, uint32_t) override
    {
        return new MemoryPixelBuffer(w, h, format);
    }
    bool GetDescription(VireoString* out) override
    {
        *out = "Test,";
        return true;
    }
    void Invalidate() { surface = std::make_unique<MemoryPixelBuffer>(0, 0, 1); }

    int32_t kind;
    std::unique_ptr<MemoryPixelBuffer> surface;
    bool resizable = true;
    bool preserves = true;
    bool pendingFrame = false;
    int resizes = 0;
    int presents = 0;
    int unchangedPresents = 0;
    int pendingFlushes = 0;
    int inOperation = 0;
    std::vector<Blit> blits;
    std::function<void()> duringBlit;
    static inline int live = 0;
};

class TestViewClient : public coreplayer::ViewClient {
public:
    explicit TestViewClient(coreplayer::View* view) : ViewClient(view) {}
    ~TestViewClient() override { destroyed++; }

    bool IsWindowActive() override { return true; }
    bool SetIMEEnabled(bool enabled) override
    {
        m_imeEnabled = enabled;
        return true;
    }
    const char* GetIMEConversionMode() override { return "UNKNOWN"; }
    bool SetIMEConversionMode(const char*) override { return false; }
    bool CommitIMEComposition(bool) override { return false; }
    bool IsFullScreen() override { return fullScreen; }
    bool SetFullScreen(bool full, bool interactive) override
    {
        m_fullScreenRequested = full;
        m_fullScreenInteractive = interactive;
        fullScreen = full;
        return true;
    }
    bool CanPaint() override { return canPaint; }
    bool IsHostDrivenPainting() override { return hostDriven; }
    void RequestHostPaint() override { hostPaints++; }
    void OnBeginUpdate() override { beginUpdates++; }
    void SetBackgroundColor(const uint8_t* rgb) override
    {
        backgrounds.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
    }
    void GetViewportRect(SRECT* out) override { *out = window; }
    void GetWindowRect(SRECT* out) override { *out = window; }
    void InvalidateRect(const SRECT& rect) override { invalidated.push_back(rect); }
    bool GetScreenContentRect(SRECT* out) override
    {
        *out = window;
        return true;
    }
    void GetScreenFrame(SPOINT* origin, SRECT* frame) override
    {
        *origin = {0, 0};
        *frame = {0, screen.x, 0, screen.y};
    }
    int32_t GetPointerPosition() override { return 0; }
    DisplayContext* CreateDisplayContext(int32_t kind, uint32_t mode, const SPOINT& windowSize,
                                         const SPOINT& surfaceSize) override
    {
        requests.push_back({kind, int32_t(mode), windowSize.x, windowSize.y, surfaceSize.x, surfaceSize.y});
        if (failKinds & (1u << kind))
            return nullptr;
        lastContext = new TestDisplayContext(m_view, surfaceSize, kind);
        return lastContext;
    }
    PixelBuffer* CreateSharedSurface(int32_t w, int32_t h, int32_t format, uint32_t) override
    {
        sharedSurfaces++;
        return new MemoryPixelBuffer(w, h, format);
    }

    struct Request {
        int32_t kind, mode, windowWidth, windowHeight, surfaceWidth, surfaceHeight;
        bool operator==(const Request&) const = default;
    };
    SRECT window = {0, 200, 0, 100};
    SPOINT screen = {1920, 1080};
    bool fullScreen = false;
    bool canPaint = true;
    bool hostDriven = false;
    uint32_t failKinds = 0;
    int hostPaints = 0;
    int beginUpdates = 0;
    int sharedSurfaces = 0;
    std::vector<uint32_t> backgrounds;
    std::vector<SRECT> invalidated;
    std::vector<Request> requests;
    TestDisplayContext* lastContext = nullptr;
    static inline int destroyed = 0;
};

// Links child under parent at the end of its chain.
inline void AttachChild(SObject* parent, SObject* child)
{
    child->m_parent = parent;
    SObject** link = &parent->m_firstChild.t;
    while (*link)
        link = &(*link)->m_nextSibling.t;
    *link = child;
}

// A player with a stage display list shown by a view with a test client.
class ViewTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(makePlayer());
        inGC([&] {
            list = DisplayList::Create(player);
            player->m_displayList = list;
            view = coreplayer::View::Create(player, list);
            list->m_view = view;
            client = new TestViewClient(view);
            view->SetViewClient(client);
        });
        player->m_fullScreenWidth = 1920;
        player->m_fullScreenHeight = 1080;
    }
    void TearDown() override
    {
        inGC([&] {
            if (list)
                list->m_view = nullptr;
            if (player)
                player->m_displayList = nullptr;
        });
        PlayerTest::TearDown();
    }
    TestDisplayContext* context() { return static_cast<TestDisplayContext*>(view->GetDisplayContext()); }

    DisplayList* list = nullptr;
    coreplayer::View* view = nullptr;
    TestViewClient* client = nullptr;
};

} // namespace coreTest
