// The window's state and configure bookkeeping: window managers that send a
// maximize's state event before its configure and those that send it after
// both end with one processed change and the same stored geometry.

#include "shell/linux/window/WindowGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FakeHost : public WindowGeometry::Host {
public:
    bool IsVisible() override { return visible; }
    void Nudge() override { nudges++; }
    FrameExtents ReadExtents() override { return frame; }
    WindowRect MonitorsMeeting(const WindowRect&) override { return {0, 1280, 0, 1024}; }
    void OnMovedOrResized(bool, bool, const WindowRect& client) override { told.push_back(client); }
    void OnStateChange(uint32_t oldState, uint32_t newState) override { changes.push_back({oldState, newState}); }

    bool visible = true;
    FrameExtents frame = {1, 1, 20, 5};
    int nudges = 0;
    std::vector<WindowRect> told;
    std::vector<std::pair<uint32_t, uint32_t>> changes;
};

class WindowGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        geometry.extents = host.frame;
        geometry.OnWindowState(0); // mapped, normal
        geometry.OnConfigure(100, 100, 640, 480, false);
        host.changes.clear();
        host.told.clear();
        host.nudges = 0;
    }
    // What the server sends after a nudge: the same configure again.
    void ConfigureMaximized() { geometry.OnConfigure(1, 20, 1278, 999, false); }

    FakeHost host;
    WindowGeometry geometry{&host};
};

TEST_F(WindowGeometryTest, MaximizeStateBeforeConfigure)
{
    geometry.OnWindowState(WindowGeometry::kMaximized);
    EXPECT_TRUE(host.changes.empty()) << "waits for the configure";
    EXPECT_EQ(host.nudges, 1);
    ConfigureMaximized();
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].second, WindowGeometry::kMaximized);
    EXPECT_EQ(geometry.client, (WindowRect{1, 1279, 20, 1019}));
    EXPECT_EQ(geometry.outer, (WindowRect{0, 1280, 0, 1024}));
}

TEST_F(WindowGeometryTest, MaximizeConfigureBeforeState)
{
    ConfigureMaximized();
    geometry.OnWindowState(WindowGeometry::kMaximized);
    EXPECT_TRUE(host.changes.empty());
    ConfigureMaximized(); // the nudge's configure
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].second, WindowGeometry::kMaximized);
    EXPECT_EQ(geometry.client, (WindowRect{1, 1279, 20, 1019}));
    EXPECT_EQ(geometry.outer, (WindowRect{0, 1280, 0, 1024}));
}

TEST_F(WindowGeometryTest, UnmaximizeEitherOrderEndsNormalOnce)
{
    for (bool stateFirst : {true, false}) {
        SetUp();
        geometry.OnWindowState(WindowGeometry::kMaximized);
        ConfigureMaximized();
        host.changes.clear();
        if (stateFirst) {
            geometry.OnWindowState(0);
            geometry.OnConfigure(100, 100, 640, 480, false);
        } else {
            geometry.OnConfigure(100, 100, 640, 480, false);
            geometry.OnWindowState(0);
        }
        ASSERT_EQ(host.changes.size(), 1u) << stateFirst;
        EXPECT_EQ(host.changes[0], std::make_pair(WindowGeometry::kMaximized, 0u)) << stateFirst;
        EXPECT_EQ(geometry.client, (WindowRect{100, 740, 100, 580})) << stateFirst;
    }
}

TEST_F(WindowGeometryTest, ConfiguresThatChangeNothingOrAreInvalidAreDropped)
{
    geometry.OnConfigure(100, 100, 640, 480, false);
    geometry.OnConfigure(100, 100, 0, 480, false);
    geometry.OnConfigure(100, 100, 640, -1, false);
    EXPECT_TRUE(host.told.empty());
    EXPECT_EQ(geometry.client, (WindowRect{100, 740, 100, 580}));
    // A position off every monitor keeps the last one; the size is taken.
    geometry.OnConfigure(-50000, 90000, 320, 240, false);
    EXPECT_EQ(geometry.client, (WindowRect{100, 420, 100, 340}));
    ASSERT_EQ(host.told.size(), 1u);
    // A hidden window's configure counts only when forced.
    host.visible = false;
    geometry.OnConfigure(200, 200, 320, 240, false);
    EXPECT_EQ(geometry.client.xmin, 100);
}

} // namespace
