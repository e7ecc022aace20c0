// The view, its client and its display context: creation, replacement and
// release of the context, the default client, listeners.

#include "core/tests/ViewTestDoubles.h"

#include "core/DisplayContext.h"
#include "core/View.h"
#include "platform/PlatformSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace coreTest {
namespace {

using coreplayer::View;

TEST_F(PlayerTest, DefaultClientPaintsNothingAndAnswersDefaults)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        DisplayList* list = DisplayList::Create(player);
        View* view = View::Create(player, list);
        ASSERT_NE(view, nullptr);
        coreplayer::ViewClient* client = view->GetViewClient();
        ASSERT_NE(client, nullptr);
        EXPECT_STREQ(view->GetIMEConversionMode(), "UNKNOWN");
        EXPECT_FALSE(view->IsFullScreen());
        EXPECT_TRUE(view->IsPlatformComposition());
        EXPECT_TRUE(client->IsTextSelectionAllowed());
        EXPECT_FALSE(client->CanPaint());
        EXPECT_EQ(view->m_cursorKind, 1);
        EXPECT_TRUE(view->m_hardwareAccelerationAllowed);
        EXPECT_FALSE(view->EnsureDisplayContext(false));
        EXPECT_EQ(view->GetDisplayContext(), nullptr);
        EXPECT_EQ(view->CreateBitmapSurface(10, 10, 1, coreplayer::kSurfaceShared), nullptr);
    });
}

TEST_F(ViewTest, InstallingAClientDestroysThePreviousOneOnce)
{
    const int before = TestViewClient::destroyed;
    auto* second = new TestViewClient(nullptr);
    view->SetViewClient(second);
    EXPECT_EQ(TestViewClient::destroyed, before + 1);
    EXPECT_EQ(second->m_view, view);
    client = second;
}

TEST_F(ViewTest, ZeroSizedWindowMakesNoContextAndLogsNothing)
{
    TraceCapture log;
    for (SRECT window : {SRECT{0, 0, 0, 100}, SRECT{0, 200, 50, 50}, SRECT{kRectEmptyCoord, 0, 0, 0}}) {
        client->window = window;
        inGC([&] { EXPECT_FALSE(view->EnsureDisplayContext(false)); });
        EXPECT_EQ(view->GetDisplayContext(), nullptr);
    }
    EXPECT_TRUE(client->requests.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ViewTest, FailedCreationIsLoggedAndTriedAgainNextTime)
{
    TraceCapture log;
    client->failKinds = 1u << coreplayer::kDisplayContextAny;
    inGC([&] { EXPECT_FALSE(view->EnsureDisplayContext(false)); });
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "FAILED to create a display context\n");
    client->failKinds = 0;
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(context()->surface->width, 200);
    EXPECT_EQ(context()->surface->height, 100);
}

TEST_F(ViewTest, OversizedWindowIsRefusedWithoutAskingTheClient)
{
    TraceCapture log;
    PlatformSettings::Get().maxDisplaySurfaceSide = 4096;
    for (SRECT window : {SRECT{0, 5000, 0, 10}, SRECT{0, 10, 0, 4097}}) {
        client->window = window;
        inGC([&] { EXPECT_FALSE(view->EnsureDisplayContext(false)); });
    }
    // Far beyond 32 bits when multiplied: refused, not wrapped.
    PlatformSettings::Get().maxDisplaySurfaceSide = 0x7FFFFFFF;
    client->window = {0, 0x40000000, 0, 0x40000000};
    inGC([&] { EXPECT_FALSE(view->EnsureDisplayContext(false)); });
    EXPECT_TRUE(client->requests.empty());
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(ViewTest, ContextKindsFollowModeFullScreenAndSafeSetting)
{
    struct Case {
        uint32_t mode;
        bool full;
        bool safe;
        std::vector<int32_t> kinds;
        int32_t requestedMode;
    } cases[] = {
        {coreplayer::kWindowModeWindow, false, false, {0}, 0},
        {coreplayer::kWindowModeDirect, false, false, {1, 0}, 3},
        {coreplayer::kWindowModeGpu, false, false, {1, 0}, 3},
        {coreplayer::kWindowModeOpaque, true, false, {1, 0}, 4},
        {coreplayer::kWindowModeDirect, false, true, {0}, 3},
        {coreplayer::kWindowModeWindow, true, true, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " full " << c.full << " safe " << c.safe);
        view->FreeDisplayContext();
        client->requests.clear();
        client->failKinds = 1u << coreplayer::kDisplayContextHardware;
        client->fullScreen = c.full;
        PlatformSettings::Get().safeFullScreen = c.safe;
        view->SetWindowMode(c.mode);
        inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
        std::vector<int32_t> kinds;
        for (const auto& r : client->requests) {
            kinds.push_back(r.kind);
            EXPECT_EQ(r.mode, c.requestedMode);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(view->m_hardwareAccelerationAllowed, !c.safe);
    }
}

TEST_F(ViewTest, FullScreenSurfaceHasTheScreenSize)
{
    client->fullScreen = true;
    client->window = {0, 640, 0, 480};
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    ASSERT_FALSE(client->requests.empty());
    EXPECT_EQ(client->requests.back(), (TestViewClient::Request{1, 0, 640, 480, 1920, 1080}));
    EXPECT_EQ(context()->surface->width, 1920);
    EXPECT_EQ(context()->surface->height, 1080);
}

TEST_F(ViewTest, InvalidOrUnresizableContextIsReplaced)
{
    inGC([&] { ASSERT_TRUE(view->EnsureDisplayContext(false)); });
    TestDisplayContext* first = context();
    // Same size: kept.
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    EXPECT_EQ(context(), first);
    EXPECT_EQ(first->resizes, 0);

    // A new size is a resize of the same context.
    client->window = {0, 300, 0, 150};
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    EXPECT_EQ(context(), first);
    EXPECT_EQ(first->resizes, 1);
    EXPECT_EQ(first->surface->width, 300);

    // A refused resize replaces it.
    first->resizable = false;
    const int liveBefore = TestDisplayContext::live;
    client->window = {0, 320, 0, 160};
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    EXPECT_NE(context(), nullptr);
    EXPECT_EQ(TestDisplayContext::live, liveBefore);
    EXPECT_EQ(context()->surface->width, 320);

    // An invalid surface replaces it (a third creation).
    context()->Invalidate();
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    EXPECT_TRUE(context()->surface->IsValid());
    EXPECT_EQ(client->requests.size(), 3u);
}

TEST_F(ViewTest, ForcedResizeFlagIsClearedByTheResize)
{
    inGC([&] { ASSERT_TRUE(view->EnsureDisplayContext(false)); });
    context()->SetFlags(true, true);
    inGC([&] { EXPECT_TRUE(view->EnsureDisplayContext(false)); });
    EXPECT_EQ(context()->resizes, 1);
    EXPECT_FALSE(context()->m_forceResize);
    EXPECT_FALSE(context()->m_flag2);
}

TEST_F(ViewTest, CanPaintAndClosedPlayerRefuse)
{
    client->canPaint = false;
    inGC([&] { EXPECT_FALSE(view->EnsureDisplayContext(false)); });
    client->canPaint = true;
    player->m_closing = true;
    view->FreeDisplayContext();
    client->requests.clear();
    inGC([&] { EXPECT_FALSE(view->EnsureDisplayContext(false)); });
    EXPECT_TRUE(client->requests.empty());
    player->m_closing = false;
}

TEST_F(ViewTest, WindowModeChangeFreesOnlyContextsOfDifferentMode)
{
    inGC([&] { ASSERT_TRUE(view->EnsureDisplayContext(false)); });
    player->SetWindowMode(coreplayer::kWindowModeWindow);
    EXPECT_NE(view->GetDisplayContext(), nullptr);
    player->SetWindowMode(coreplayer::kWindowModeDirect);
    EXPECT_EQ(view->GetDisplayContext(), nullptr);
    EXPECT_EQ(view->GetWindowMode(), uint32_t(coreplayer::kWindowModeDirect));
    EXPECT_EQ(player->GetWindowMode(), uint32_t(coreplayer::kWindowModeDirect));
    EXPECT_EQ(player->GetView(), view);
}

TEST_F(ViewTest, BitmapSurfacesComeFromTheContextOrTheSharedFlag)
{
    std::unique_ptr<PixelBuffer> surface(view->CreateBitmapSurface(8, 8, 1, 0));
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(client->sharedSurfaces, 0);
    surface.reset(view->CreateBitmapSurface(8, 8, 1, coreplayer::kSurfaceShared));
    EXPECT_NE(surface, nullptr);
    EXPECT_EQ(client->sharedSurfaces, 1);
    inGC([&] { ASSERT_TRUE(view->EnsureDisplayContext(false)); });
    surface.reset(view->CreateBitmapSurface(8, 8, 1, 0));
    EXPECT_NE(surface, nullptr);
    EXPECT_EQ(client->sharedSurfaces, 1);
}

TEST(DisplayContextTest, LetterboxAndFrameTypeCodes)
{
    struct Context : TestDisplayContext {
        using TestDisplayContext::TestDisplayContext;
    };
    Context context(nullptr, {100, 50}, 0);
    int32_t code = -1;
    const int32_t expected[9] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    for (int32_t type = 0; type < 9; type++) {
        EXPECT_TRUE(context.MapKind(type, &code));
        EXPECT_EQ(code, expected[type]);
    }
    EXPECT_FALSE(context.MapKind(9, &code));
    EXPECT_FALSE(context.MapKind(-1, &code));
    // Without a view there is no screen to fit.
    EXPECT_EQ(context.ComputeLetterbox(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(ViewTest, LetterboxFitsTheViewToTheScreen)
{
    client->window = {0, 400, 0, 300};
    inGC([&] { ASSERT_TRUE(view->EnsureDisplayContext(false)); });
    SRECT stage, dest, bars[2];
    EXPECT_EQ(context()->ComputeLetterbox(&stage, &dest, bars, nullptr), 2);
    // 4:3 on 16:9: pillars of 240 pixels on both sides.
    EXPECT_EQ(dest.xmin, 240);
    EXPECT_EQ(dest.xmax, 1680);
    EXPECT_EQ(bars[0].xmax, 240);
    EXPECT_EQ(bars[1].xmin, 1680);
    player->m_fullScreenSourceRect = {0, 1920, 0, 1080};
    EXPECT_EQ(context()->ComputeLetterbox(&stage, &dest, bars, nullptr), 0);
}

class RecordingListener : public View::EventListener {
public:
    RecordingListener(std::vector<int>* log, int id, bool handles) : log(log), id(id), handles(handles) {}
    bool OnMouseDown(View* view, int32_t, int32_t) override
    {
        log->push_back(id);
        if (removeSelf)
            view->RemoveListener(this);
        return handles;
    }
    bool OnMouseMove(View*, int32_t, int32_t) override { return false; }
    bool OnMouseUp(View*, int32_t, int32_t) override
    {
        log->push_back(-id);
        return handles;
    }
    std::vector<int>* log;
    int id;
    bool handles;
    bool removeSelf = false;
};

TEST_F(ViewTest, ListenersRunInOrderUntilOneHandlesAndMayRemoveThemselves)
{
    std::vector<int> log;
    RecordingListener first(&log, 1, false), second(&log, 2, true), third(&log, 3, true);
    EXPECT_FALSE(view->NotifyMouseDownListeners(0, 0));
    view->AddListener(&first);
    view->AddListener(&second);
    view->AddListener(&third);
    first.removeSelf = true;
    EXPECT_TRUE(view->NotifyMouseDownListeners(1, 1));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    log.clear();
    EXPECT_TRUE(view->NotifyMouseUpListeners(1, 1));
    EXPECT_EQ(log, (std::vector<int>{-2}));
    view->RemoveListener(&second);
    view->RemoveListener(&third);
    EXPECT_EQ(view->m_listeners, nullptr);
}

} // namespace
} // namespace coreTest
