#include "platform/PlatformSupportLibrary.h"

#include "SelfProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

// The stand-in library's controls (see SupportLibraryStandin.cpp).
enum TableKind { kFull = 0, kVersion11 = 1, kNoDelay = 2, kNoTable = 3 };

struct Standin {
    void (*setTable)(int kind);
    uintptr_t (*recordVersion)();
    int (*openCloseCounts)(int* closed);
    void (*pump)(void* handle, void* buffer, int length);
};

Standin& Controls()
{
    static Standin controls = [] {
        Standin s = {};
        // The same file the player finds by name: one loaded copy.
        void* handle = dlopen(VIREO_SUPPORT_STANDIN_PATH, RTLD_NOW);
        if (handle) {
            s.setTable = reinterpret_cast<void (*)(int)>(dlsym(handle, "StandinSetTable"));
            s.recordVersion = reinterpret_cast<uintptr_t (*)()>(dlsym(handle, "StandinRecordVersion"));
            s.openCloseCounts = reinterpret_cast<int (*)(int*)>(dlsym(handle, "StandinOpenCloseCounts"));
            s.pump = reinterpret_cast<void (*)(void*, void*, int)>(dlsym(handle, "StandinPump"));
        }
        return s;
    }();
    return controls;
}

// A sound output that plays a rising byte pattern.
class FakeOutput : public SupportSoundOutput {
public:
    void MixSupportAudio(void* buffer, int length) override
    {
        uint8_t* p = static_cast<uint8_t*>(buffer);
        for (int i = 0; i < length; ++i)
            p[i] = uint8_t(m_next++);
        m_requests++;
    }
    int m_next = 1;
    int m_requests = 0;
};

class SupportLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Controls().setTable && Controls().pump);
        ResetSupportLibraryForTesting();
    }
    void TearDown() override
    {
        Controls().setTable(kFull);
        ResetSupportLibraryForTesting();
    }
};

TEST_F(SupportLibraryTest, FoundByNameOnTheLibrarySearchPath)
{
    // Not installed where the loader looks: no support library.
    EXPECT_FALSE(LoadSupportLibrary());
    EXPECT_FALSE(SupportGroup1Available());

    // A process whose library path holds it finds it by name.
    pid_t withLibrary = StartThisTestProgram("SupportLibraryByName.DISABLED_Loads",
                                             {std::string("LD_LIBRARY_PATH=") + VIREO_SUPPORT_STANDIN_DIR});
    ASSERT_GT(withLibrary, 0);
    EXPECT_EQ(WaitForExitStatus(withLibrary), 0);
}

TEST(SupportLibraryByName, DISABLED_Loads)
{
    EXPECT_TRUE(LoadSupportLibrary());
    EXPECT_TRUE(SupportGroup1Available());
}

TEST_F(SupportLibraryTest, MissingLibraryIsLookedForAgain)
{
    EXPECT_FALSE(LoadSupportLibraryFrom("/nonexistent/vezoderareviviz.so"));
    EXPECT_FALSE(SupportGroup1Available());
    EXPECT_EQ(SupportOpen(), nullptr);
    // Not cached: a later call finds it once it is there.
    EXPECT_TRUE(LoadSupportLibraryFrom(VIREO_SUPPORT_STANDIN_PATH));
}

TEST_F(SupportLibraryTest, TableDecidesTheAnswerAndGroupOne)
{
    struct Case {
        const char* what;
        int kind;
        bool answer;
        bool group1;
    };
    const Case cases[] = {
        {"version 11", kVersion11, false, false},
        {"version 12 with all of group 1", kFull, true, true},
        {"no delay function", kNoDelay, true, false},
        {"no table", kNoTable, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSupportLibraryForTesting();
        Controls().setTable(c.kind);
        EXPECT_EQ(LoadSupportLibraryFrom(VIREO_SUPPORT_STANDIN_PATH), c.answer);
        EXPECT_EQ(SupportGroup1Available(), c.group1);
        // The library saw version 3 and could allocate through the record.
        EXPECT_EQ(Controls().recordVersion(), kSupportInitVersion);
        // The answer is cached, whatever the library would say now.
        Controls().setTable(c.answer ? kVersion11 : kFull);
        EXPECT_EQ(LoadSupportLibraryFrom(VIREO_SUPPORT_STANDIN_PATH), c.answer);
    }
}

TEST_F(SupportLibraryTest, DrivesTheOutputThroughTheCallback)
{
    ASSERT_TRUE(LoadSupportLibraryFrom(VIREO_SUPPORT_STANDIN_PATH));
    ASSERT_TRUE(SupportGroup1Available());
    EXPECT_TRUE(SupportGroup2Available());
    EXPECT_EQ(SupportReservedValue(), 0x1234u);

    void* handle = SupportOpen();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(SupportDelay(handle), 42);

    FakeOutput output;
    std::vector<uint8_t> buffer(8, 0xee);
    Controls().pump(handle, buffer.data(), 8); // not registered yet: ignored
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xee));

    RegisterSupportOutput(handle, &output);
    Controls().pump(handle, buffer.data(), 4);
    Controls().pump(handle, buffer.data() + 4, 4);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    int unknown = 0;
    Controls().pump(&unknown, buffer.data(), 8); // another handle: ignored
    Controls().pump(handle, buffer.data(), 0);   // nothing asked: nothing mixed
    EXPECT_EQ(output.m_requests, 2);

    SupportClose(handle);
    UnregisterSupportOutput(handle);
    Controls().pump(handle, buffer.data(), 8);
    EXPECT_EQ(output.m_requests, 2);
    int closed = 0;
    EXPECT_GE(Controls().openCloseCounts(&closed), 1);
    EXPECT_GE(closed, 1);
}

} // namespace
