#include "core/tests/TestPlatformPlayer.h"

#include "platform/PlatformGlobals.h"
#include "platform/PlatformSettings.h"
#include "vxgc/GCHeap.h"

namespace coreTest {

const char* TestPlatformPlayer::GetLocalizedString(int messageId)
{
    for (const auto& t : texts) {
        if (t.first == messageId)
            return t.second.c_str();
    }
    return "";
}

void runInGC(VXgc::GC* gc, const std::function<void()>& body)
{
    VXgc::GCEnterScope scope(gc);
    body();
    asm volatile("" : : "r"(&scope) : "memory");
}

void PlayerTest::SetUp()
{
    PlatformSettings::Get() = PlatformSettings();
    VXgc::GCConfig config;
    config.minimumBudget = 1u << 18; // nothing collects unless asked
    gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, &config);
}

void PlayerTest::TearDown()
{
    destroyPlayer();
    delete gc;
    PlatformSettings::Get() = PlatformSettings();
}

bool PlayerTest::makePlayer()
{
    inGC([&] { player = CorePlayer::Create<TestPlatformPlayer>(PlatformGlobals::Get(), gc); });
    return player != nullptr;
}

void PlayerTest::destroyPlayer()
{
    if (!player)
        return;
    inGC([&] { delete player; });
    player = nullptr;
}

namespace {
std::vector<std::string>* s_captured = nullptr;
void captureLine(const char* text) { s_captured->push_back(text); }
} // namespace

TraceCapture::TraceCapture()
{
    s_captured = &lines;
    SetTraceLogSink(captureLine);
}

TraceCapture::~TraceCapture()
{
    SetTraceLogSink(nullptr);
    s_captured = nullptr;
}

} // namespace coreTest
