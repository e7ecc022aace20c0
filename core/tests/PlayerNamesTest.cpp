// The player's name table: case rules by SWF version, growth, rebuilding,
// the purge of dead names, integer names and index names.

#include "core/tests/TestPlatformPlayer.h"

#include "core/StringRep16.h"
#include "vxgc/GC.h"

#include <string>

using namespace coreTest;

namespace {

class PlayerNames : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(makePlayer());
    }
};

std::string textOf(ScriptAtom atom)
{
    std::string text;
    StringRep16* s = atom.GetName();
    for (int i = 0; s && i < s->Length(); i++)
        text += char(s->GetBuffer()[i]);
    return text;
}

TEST_F(PlayerNames, CaseInsensitiveBelowSwf6ExactFrom6)
{
    inGC([&] {
        player->m_rootSwfVersion = 5;
        EXPECT_EQ(player->Intern("MyClip"), player->Intern("myclip"));
        player->m_rootSwfVersion = 6;
        EXPECT_NE(player->Intern("OtherClip"), player->Intern("otherclip"));
        // The running code's version decides when code runs.
        player->m_actionContextSwfVersion = 5;
        EXPECT_EQ(player->Intern("OtherClip"), player->Intern("OTHERCLIP"));
        player->m_actionContextSwfVersion = 0;
    });
}

TEST_F(PlayerNames, LongNamesAndSixteenBitTextMeetTheSameObject)
{
    inGC([&] {
        player->m_rootSwfVersion = 10;
        std::string name(256, 'n');
        name[0] = 'N';
        std::u16string wide(name.begin(), name.end());
        const ScriptAtom a = player->Intern(name.c_str());
        EXPECT_EQ(a, player->InternUTF16(reinterpret_cast<const uint16_t*>(wide.c_str())));
        EXPECT_EQ(textOf(a), name);
        // A string object that is new becomes the interned one itself.
        StringRep16* s = MakeStringRep16(player, "fresh-name", 10);
        EXPECT_EQ(player->InternStringRep16(s).GetName(), s);
        EXPECT_EQ(player->Intern("fresh-name").GetName(), s);
    });
}

TEST_F(PlayerNames, IntegerNamesCarryTheirValue)
{
    inGC([&] {
        struct Case {
            const char* text;
            bool hasValue;
            int32_t value;
        };
        const Case cases[] = {
            {"12", true, 12},        {"+7", true, 7},       {"-3", true, -3},
            {" 5", true, 5},         {"1e3", false, 0},     {"12a", false, 0},
            {"-", false, 0},         {"2147483647", true, 2147483647},
            {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},
            {"99999999999999999999", false, 0}, // would wrap to another index
        };
        for (const Case& c : cases) {
            StringRep16* s = player->Intern(c.text).GetName();
            EXPECT_EQ(s->m_hasIntValue, c.hasValue) << c.text;
            if (c.hasValue) {
                EXPECT_EQ(s->m_intValue, c.value) << c.text;
            }
        }
    });
}

TEST_F(PlayerNames, TheTableDoublesWhenFull)
{
    inGC([&] {
        const uint32_t before = player->m_internTableSize;
        for (int i = 0; i < 1000; i++)
            player->Intern(("grow" + std::to_string(i)).c_str());
        EXPECT_EQ(player->m_internTableSize, before * 2);
        for (int i = 0; i < 1000; i++)
            EXPECT_EQ(textOf(player->Intern(("grow" + std::to_string(i)).c_str())), "grow" + std::to_string(i));
    });
}

__attribute__((noinline)) void internTemporaries(CorePlayer* player, const char* prefix, int n)
{
    for (int i = 0; i < n; i++)
        player->Intern((prefix + std::to_string(i)).c_str());
}

__attribute__((noinline)) void clobberStack()
{
    volatile char pad[16384];
    for (char& c : const_cast<char(&)[16384]>(pad))
        c = 0;
}

TEST_F(PlayerNames, DeadNamesArePurgedAndTheTableRebuildsAtTheSameCapacity)
{
    inGC([&] {
        const ScriptAtom kept = player->Intern("kept-name");
        internTemporaries(player, "dead", 720);
        clobberStack();
        gc->collect();
        // Unreferenced names were dropped before the sweep; live ones stay.
        EXPECT_GE(player->m_internDeleted, 650u);
        EXPECT_EQ(player->Intern("kept-name"), kept);
        const uint32_t capacity = player->m_internTableSize;
        const uint32_t count = player->m_internCount;
        // A dead name's text makes a new, live name.
        const ScriptAtom again = player->Intern("dead1");
        EXPECT_EQ(textOf(again), "dead1");
        EXPECT_EQ(player->m_internCount, count + 1);
        // Enough new names push count + deleted over four fifths: the
        // table rebuilds at the same capacity, dropping the deleted slots.
        bool rebuilt = false;
        for (int i = 0; i < 430 && !rebuilt; i++) {
            player->Intern(("new" + std::to_string(i)).c_str());
            rebuilt = player->m_internDeleted == 0;
        }
        EXPECT_TRUE(rebuilt);
        EXPECT_EQ(player->m_internTableSize, capacity);
        EXPECT_EQ(player->Intern("kept-name"), kept);
    });
}

TEST_F(PlayerNames, IndexNamesAndTheirCache)
{
    inGC([&] {
        EXPECT_EQ(textOf(player->InternIndex(42)), "42");
        EXPECT_EQ(player->InternIndex(42), player->Intern("42"));
        EXPECT_EQ(player->m_indexNamesCapacity, 100);
        player->InternIndex(100);
        EXPECT_EQ(player->m_indexNamesCapacity, 125);
        EXPECT_NE(player->m_indexNames[100], nullptr);
        EXPECT_EQ(textOf(player->InternIndex(200)), "200"); // not below 156: not cached
        EXPECT_EQ(player->m_indexNamesCapacity, 125);
        EXPECT_EQ(textOf(player->InternIndex(1000000)), "1000000");
        EXPECT_EQ(textOf(player->InternIndex(-1)), "-1");
        EXPECT_EQ(textOf(player->InternIndex(0)), "0");
        EXPECT_EQ(textOf(player->InternIndex(INT32_MIN)), "-2147483648");
        EXPECT_EQ(textOf(player->InternNumber(0.5)), "0.5");
        EXPECT_EQ(player->InternNumber(7), player->InternIndex(7));
    });
}

TEST_F(PlayerNames, MakeNumberKeepsSmallIntegersUnboxed)
{
    inGC([&] {
        EXPECT_EQ(player->MakeNumber(268435455).GetKind(), ScriptAtom::kInteger);
        EXPECT_EQ(player->MakeNumber(-268435456).GetKind(), ScriptAtom::kInteger);
        EXPECT_EQ(player->MakeNumber(268435456).GetKind(), ScriptAtom::kDouble);
        EXPECT_EQ(player->MakeNumber(-0.0).word, player->MakeNumber(0).word);
        EXPECT_EQ(player->MakeNumber(1.5).GetKind(), ScriptAtom::kDouble);
    });
}

} // namespace
