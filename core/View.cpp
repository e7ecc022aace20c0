#include "core/View.h"

#include "core/CorePlayer.h"
#include "core/DisplayContext.h"
#include "core/DisplayList.h"
#include "core/LogChannel.h"
#include "platform/PlatformSettings.h"
#include "platform/VireoString.h"
#include "render/PixelBuffer.h"

#include <vector>

namespace coreplayer {

namespace {

LogChannel* DisplayContextLog()
{
    static LogChannel* channel = RegisterLogChannel("DC");
    return channel;
}

constexpr int kLogError = -1;
constexpr int kLogDetail = 1;

} // namespace

// Listeners in registration order. Notification walks a copy, so a listener
// may add or remove listeners (itself included) while it is called.
class View::EventListenerList {
public:
    std::vector<EventListener*> items;
};

View* View::Create(CorePlayer* player, DisplayList* displayList)
{
    void* mem = VXgc::RCObject::operator new(sizeof(View), player->m_gc, VXgc::kZero | VXgc::kCanFail);
    if (!mem)
        return nullptr;
    return ::new (mem) View(player, displayList);
}

View::View(CorePlayer* player, DisplayList* displayList)
    : m_player(player)
    , m_windowMode(player ? player->GetWindowMode() : kWindowModeWindow)
{
    m_displayList = displayList;
    m_clipRect = {kRectEmptyCoord, 0, 0, 0};
    m_client = new DefaultViewClient(this);
}

View::~View()
{
    // The collector may finalize the display list in the same sweep, so the
    // context is destroyed here without telling the list.
    delete m_displayContext;
    m_displayContext = nullptr;
    // Traced members are cleared without barriers: the collector may be
    // finalizing what they point to.
    m_player = nullptr;
    m_displayList.t = nullptr;
    delete m_client;
    m_client = nullptr;
    m_keyDownResult = false;
    m_keyDownCount = 0;
    m_savedKeyLocation = 0;
    m_cursorKind = 0;
    m_windowMode = 0;
    m_clipRect = {kRectEmptyCoord, 0, 0, 0};
    m_stageVideoCount = 0;
    m_stageVideos = nullptr;
    for (auto& slot : m_stage3Ds)
        slot.t = nullptr;
    delete m_listeners;
    m_listeners = nullptr;
    m_objectReference.t = nullptr;
    m_flag = false;
    m_compositionOwner.t = nullptr;
    m_interactiveFocus.t = nullptr;
}

void View::SetViewClient(ViewClient* client)
{
    ViewClient* old = m_client;
    m_client = client ? client : new DefaultViewClient(this);
    m_client->m_view = this;
    delete old;
}

void* View::GetPlatformWindow() const
{
    DisplayList* list = m_displayList;
    return list ? list->m_platformWindow : nullptr;
}

// ---- listeners ---------------------------------------------------------------

void View::AddListener(EventListener* listener)
{
    if (!listener)
        return;
    if (!m_listeners)
        m_listeners = new EventListenerList;
    m_listeners->items.push_back(listener);
}

void View::RemoveListener(EventListener* listener)
{
    if (!m_listeners)
        return;
    auto& items = m_listeners->items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it == listener) {
            items.erase(it);
            break;
        }
    }
    if (items.empty()) {
        delete m_listeners;
        m_listeners = nullptr;
    }
}

namespace {

template <class Call> bool NotifyListeners(View::EventListenerList* list, Call call)
{
    if (!list)
        return false;
    const std::vector<View::EventListener*> snapshot = list->items;
    for (View::EventListener* listener : snapshot) {
        if (call(listener))
            return true;
    }
    return false;
}

} // namespace

bool View::NotifyMouseDownListeners(int32_t x, int32_t y)
{
    return NotifyListeners(m_listeners, [&](EventListener* l) { return l->OnMouseDown(this, x, y); });
}

bool View::NotifyMouseUpListeners(int32_t x, int32_t y)
{
    return NotifyListeners(m_listeners, [&](EventListener* l) { return l->OnMouseUp(this, x, y); });
}

bool View::NotifyMouseMoveListeners(int32_t x, int32_t y)
{
    return NotifyListeners(m_listeners, [&](EventListener* l) { return l->OnMouseMove(this, x, y); });
}

// ---- the display context ---------------------------------------------------------

SPOINT View::SurfaceSizeFor(const SPOINT& windowSize)
{
    if (IsFullScreen() && m_player) {
        SPOINT screen = m_player->GetFullScreenSize();
        // The size at the last creation is kept by the player.
        m_player->m_fullScreenWidth = screen.x;
        m_player->m_fullScreenHeight = screen.y;
        return screen;
    }
    return windowSize;
}

namespace {

// Window sizes come from windows that content can resize: a back buffer
// larger than the configured side, or one whose bytes reach 2^31 (computed
// in 64 bits), is not made.
bool SurfaceSizeAllowed(const SPOINT& size)
{
    const int64_t maxSide = PlatformSettings::Get().maxDisplaySurfaceSide;
    if (size.x <= 0 || size.y <= 0 || size.x > maxSide || size.y > maxSide)
        return false;
    return uint64_t(size.x) * uint64_t(size.y) * 4u < (uint64_t(1) << 31);
}

} // namespace

DisplayContext* View::CreateDisplayContext(const SRECT& windowRect)
{
    if (RectIsEmpty(windowRect))
        return nullptr;
    const int64_t width = int64_t(windowRect.xmax) - windowRect.xmin;
    const int64_t height = int64_t(windowRect.ymax) - windowRect.ymin;
    if (width <= 0 || height <= 0)
        return nullptr;
    const SPOINT windowSize = {int32_t(width), int32_t(height)};

    uint32_t mode = m_windowMode;
    if (mode == kWindowModeGpu)
        mode = kWindowModeDirect;
    const PlatformSettings& settings = PlatformSettings::Get();
    if (settings.forceGpuBlend && mode == kWindowModeWindow)
        mode = kWindowModeDirect;
    const bool full = IsFullScreen();
    m_hardwareAccelerationAllowed = !settings.safeFullScreen;
    const SPOINT surfaceSize = SurfaceSizeFor(windowSize);

    DisplayContext* context = nullptr;
    if (SurfaceSizeAllowed(windowSize) && SurfaceSizeAllowed(surfaceSize)) {
        int32_t kinds[2] = {kDisplayContextAny, kDisplayContextAny};
        int kindCount = 1;
        if (m_hardwareAccelerationAllowed && (mode == kWindowModeDirect || full)) {
            kinds[0] = kDisplayContextHardware;
            kinds[1] = kDisplayContextAny;
            kindCount = 2;
        }
        for (int i = 0; i < kindCount && !context; i++)
            context = m_client->CreateDisplayContext(kinds[i], mode, windowSize, surfaceSize);
    }
    if (!context) {
        LogChannelWrite(DisplayContextLog(), kLogError, "FAILED to create a display context\n");
        return nullptr;
    }
    VireoString description;
    context->GetDescription(&description);
    LogChannelWrite(DisplayContextLog(), kLogDetail, "Created display context %s\n",
                    description.m_buf ? description.m_buf : "");
    return context;
}

void View::AttachContextToDisplayList()
{
    DisplayList* list = m_displayList;
    if (!list)
        return;
    list->SetDisplayContext(m_displayContext);
    UpdateScaling(kRepaintNone);
    list->OnMatrixChanged();
}

void View::SetDisplayContext(DisplayContext* context)
{
    m_displayContext = context;
    // Stage videos and the stage's availability event come with stage video;
    // no context offers video planes yet.
    AttachContextToDisplayList();
}

void View::FreeDisplayContext()
{
    LogChannelWrite(DisplayContextLog(), kLogDetail, "Freeing Display Context");
    DisplayContext* context = m_displayContext;
    m_displayContext = nullptr;
    // An operation of the context may be on the stack (an expose inside a
    // blit's nested main loop): it goes when the outermost update ends.
    if (context && m_paintDepth > 0)
        m_retiredContexts.push_back(context);
    else
        delete context;
    if (DisplayList* list = m_displayList) {
        list->SetDisplayContext(nullptr);
        list->InvalidateAll();
    }
}

bool View::EnsureDisplayContext(bool notify)
{
    if (!m_player || m_player->m_closing || m_player->m_dead || m_player->m_abortScript)
        return false;
    SRECT windowRect;
    m_client->GetWindowRect(&windowRect);
    const bool hasArea = !RectIsEmpty(windowRect) && windowRect.xmax > windowRect.xmin && windowRect.ymax > windowRect.ymin;

    if (m_displayContext) {
        PixelBuffer* surface = m_displayContext->GetSurface();
        if (!surface || !surface->IsValid()) {
            FreeDisplayContext();
        } else if (!hasArea) {
            return true;
        } else {
            const SPOINT windowSize = {windowRect.xmax - windowRect.xmin, windowRect.ymax - windowRect.ymin};
            const SPOINT surfaceSize = SurfaceSizeFor(windowSize);
            if (m_displayContext->NeedsResize(windowSize, surfaceSize)) {
                if (SurfaceSizeAllowed(surfaceSize) && m_displayContext->Resize(windowSize, surfaceSize)) {
                    m_displayContext->SetFlags(false, false);
                    if (DisplayList* list = m_displayList)
                        list->InvalidateAll();
                    AttachContextToDisplayList();
                } else {
                    FreeDisplayContext();
                }
            }
        }
    }
    if (!m_displayContext) {
        DisplayContext* context = CreateDisplayContext(windowRect);
        if (!context)
            return false;
        PixelBuffer* surface = context->GetSurface();
        if (!surface || !surface->IsValid()) {
            delete context;
            FreeDisplayContext();
            return false;
        }
        SetDisplayContext(context);
    }
    if (!m_client->CanPaint())
        return false;
    if (notify) {
        if (DisplayList* list = m_displayList)
            list->RenderDirty();
    }
    return m_client->IsPaintReady();
}

PixelBuffer* View::CreateBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    if (m_displayContext)
        return m_displayContext->CreateBitmapSurface(width, height, format, flags);
    if (flags & kSurfaceShared)
        return m_client->CreateSharedSurface(width, height, format, flags);
    return nullptr;
}

void View::FlushDisplayContext()
{
    if (!m_displayContext)
        return;
    PresentFrame();
}

void View::CallDisplayContextHook()
{
    if (m_displayContext)
        m_displayContext->CallHook();
}

} // namespace coreplayer

// ---- the player's views -------------------------------------------------------

coreplayer::View* CorePlayer::GetStageView() const
{
    return m_displayList ? m_displayList->m_view.value() : nullptr;
}

void CorePlayer::SetWindowMode(uint32_t mode)
{
    m_windowMode = mode;
    coreplayer::View* view = GetStageView();
    if (view && view->GetWindowMode() != mode) {
        view->SetWindowMode(mode);
        view->FreeDisplayContext();
    }
}

void* CorePlayer::GetView() { return GetStageView(); }

void* CorePlayer::GetDisplayContext()
{
    coreplayer::View* view = GetStageView();
    return view ? view->GetDisplayContext() : nullptr;
}
