#pragma once

// The platform side of a view: what the core asks of the window that shows
// it (its rectangles, full screen, the input method, display contexts). Every
// platform derives from ViewClient and keeps the slot order below; the view
// owns its client. Until the platform installs its own, a view holds a
// DefaultViewClient, which paints nothing.

#include "core/Geometry.h"

#include <cstdint>

class DisplayContext;
class HardwareVideoDecoder;
class PixelBuffer;
class SObject;

namespace coreplayer {

class View;

// Kinds of display context a view asks its client for.
enum DisplayContextKind : int32_t {
    kDisplayContextAny = 0,
    kDisplayContextHardware = 1,
};

class ViewClient {
public:
    explicit ViewClient(View* view = nullptr) : m_view(view) {}
    ViewClient(const ViewClient&) = delete;
    ViewClient& operator=(const ViewClient&) = delete;
    virtual ~ViewClient() { m_imeEnabled = false; }

    // A mouse press landed on an object that tracks the mouse, and no object
    // tracks it any more.
    virtual void OnMousePressBegin() {}
    virtual void OnMousePressEnd() {}
    virtual bool IsWindowActive() = 0;

    // ---- input method ----
    virtual bool IsIMEEnabled() { return m_imeEnabled; }
    virtual bool SetIMEEnabled(bool enabled) = 0;
    // One of "UNKNOWN", "ALPHANUMERIC_HALF", "ALPHANUMERIC_FULL",
    // "JAPANESE_HIRAGANA", "JAPANESE_KATAKANA_FULL", "CHINESE", "KOREAN" ...
    virtual const char* GetIMEConversionMode() = 0;
    virtual bool SetIMEConversionMode(const char* mode) = 0;
    virtual bool CommitIMEComposition(bool commit) = 0;
    virtual bool OnTextFocusGained();
    virtual bool OnTextFocusLost() { return SetPlatformComposition(false); }
    virtual bool SetPlatformComposition(bool platform) { (void)platform; return false; }
    virtual bool IsPlatformComposition() { return true; }
    virtual void OnCompositionSelectionChanged(int32_t start, int32_t length) { (void)start; (void)length; }
    virtual bool FilterKeyThroughIME() { return false; }
    virtual bool SetCompositionString(const uint16_t* text, int32_t length) { (void)text; (void)length; return false; }
    virtual bool DoConversion() { return false; }

    // ---- text fields ----
    virtual void OnTextFieldFocusChanged(bool focused) { (void)focused; }
    virtual void SetNativeTextFieldBounds(SObject* field, const SRECT& bounds) { (void)field; (void)bounds; }
    virtual bool IsNativeTextField(SObject* field) { (void)field; return false; }
    virtual void UpdateIMEFocus(bool focused) { (void)focused; }
    virtual bool IsSoftKeyboardSupported() { return false; }
    virtual bool IsSoftKeyboardAllowed() { return true; }
    virtual bool Reserved22() { return true; }
    virtual bool ShowSoftKeyboard(bool show) { (void)show; return false; }
    virtual bool HideSoftKeyboard() { return false; }
    virtual bool GetNativeTextSelectionBounds() { return false; }
    virtual void Reserved26() {}
    virtual void OnTextFieldChanged(SObject* field) { (void)field; }
    virtual bool Reserved28() { return false; }
    virtual bool OnTextFieldActivated(bool active) { (void)active; return false; }
    virtual bool IsTextScrollAllowed() { return true; }
    virtual bool IsTextSelectionAllowed() { return true; }

    // ---- full screen and the pointer ----
    virtual bool IsFullScreen() = 0;
    // The platform switches its window and records both flags here.
    virtual bool SetFullScreen(bool fullScreen, bool interactive) = 0;
    virtual bool IsFullScreenRequested() { return m_fullScreenRequested; }
    virtual bool IsMouseCaptured() { return false; }
    virtual bool Reserved36() { return false; }

    // ---- painting ----
    // EnsureDisplayContext fails while CanPaint is false; IsPaintReady is
    // its result.
    virtual bool CanPaint() { return true; }
    virtual bool IsPaintReady() { return true; }
    // When the host, not the core, decides when to paint, the screen update
    // asks it to paint and hands it the dirty rectangles instead.
    virtual void RequestHostPaint() {}
    virtual bool IsHostDrivenPainting() { return false; }
    virtual void OnBeginUpdate() {}
    // Paints the window in the movie's background: red, green, blue bytes.
    virtual void SetBackgroundColor(const uint8_t* rgb) = 0;
    // {0, width, 0, height} of the player's content area.
    virtual void GetContentSize(SRECT* out) { (void)out; }
    // The stage rectangle of the view, window pixels (full-screen aware).
    virtual void GetViewportRect(SRECT* out) = 0;
    // The rectangle a display context must cover, window pixels.
    virtual void GetWindowRect(SRECT* out) = 0;
    virtual void InvalidateRect(const SRECT& rect) = 0;
    // The view rectangle in screen pixels.
    virtual bool GetScreenContentRect(SRECT* out) = 0;
    // The monitor that holds the window.
    virtual void GetScreenFrame(SPOINT* origin, SRECT* frame) = 0;
    virtual int32_t GetPointerPosition() = 0;
    // A display context of `kind` (DisplayContextKind) for the window mode,
    // the window's size and the back buffer's size; null when none can be
    // made.
    virtual DisplayContext* CreateDisplayContext(int32_t kind, uint32_t windowMode, const SPOINT& windowSize,
                                                 const SPOINT& surfaceSize) = 0;
    virtual PixelBuffer* CreateSharedSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
    virtual HardwareVideoDecoder* CreateHardwareVideoDecoder(int32_t codec, bool preferred)
    {
        (void)codec;
        (void)preferred;
        return nullptr;
    }

    bool m_imeEnabled = true;
    View* m_view;
    bool m_fullScreenRequested = false;
    bool m_fullScreenInteractive = false;
};

// The client of a view whose platform window does not exist yet: nothing is
// painted (CanPaint and IsPaintReady are false) and every query answers 0,
// false or null, except the ones that keep the base's defaults.
class DefaultViewClient : public ViewClient {
public:
    explicit DefaultViewClient(View* view = nullptr) : ViewClient(view) {}

    bool IsWindowActive() override { return false; }
    bool SetIMEEnabled(bool) override { return false; }
    const char* GetIMEConversionMode() override { return "UNKNOWN"; }
    bool SetIMEConversionMode(const char*) override { return false; }
    bool CommitIMEComposition(bool) override { return false; }
    bool OnTextFocusGained() override { return false; }
    bool OnTextFocusLost() override { return false; }
    bool IsFullScreen() override { return false; }
    bool SetFullScreen(bool, bool) override { return false; }
    bool IsFullScreenRequested() override { return false; }
    bool CanPaint() override { return false; }
    bool IsPaintReady() override { return false; }
    void SetBackgroundColor(const uint8_t*) override {}
    void GetViewportRect(SRECT* out) override { *out = {0, 0, 0, 0}; }
    void GetWindowRect(SRECT* out) override { *out = {0, 0, 0, 0}; }
    void InvalidateRect(const SRECT&) override {}
    bool GetScreenContentRect(SRECT* out) override
    {
        *out = {0, 0, 0, 0};
        return false;
    }
    void GetScreenFrame(SPOINT* origin, SRECT* frame) override
    {
        *origin = {0, 0};
        *frame = {0, 0, 0, 0};
    }
    int32_t GetPointerPosition() override { return 0; }
    DisplayContext* CreateDisplayContext(int32_t, uint32_t, const SPOINT&, const SPOINT&) override { return nullptr; }
    PixelBuffer* CreateSharedSurface(int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
};

} // namespace coreplayer
