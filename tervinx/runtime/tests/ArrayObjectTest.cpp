// Arrays: where elements are kept (dense part or table), the length rules
// and the operations that would pass the largest length.

#include "tervinx/runtime/ArrayObject.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/tests/ObjectTestSupport.h"

#include <string>
#include <vector>

using namespace tervinx;
using namespace tervinxTest;

namespace {

class ArrayObjectTest : public ObjectTest {
protected:
    static ArrayObject* empty(Toplevel* toplevel) { return ArrayObject::create(toplevel, 0, nullptr); }
};

TEST_F(ArrayObjectTest, AFarStoreTurnsTheArraySparseForGood)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ArrayObject* a = empty(toplevel);
        a->setUintProperty(0, intToAtom(core, 1));
        a->setUintProperty(1, intToAtom(core, 2));
        EXPECT_TRUE(a->isDense());
        // span 41 > 32 and > 2 x 4 + 8
        a->setUintProperty(40, intToAtom(core, 3));
        EXPECT_FALSE(a->isDense());
        a->setUintProperty(10, intToAtom(core, 4));
        EXPECT_FALSE(a->isDense());
        EXPECT_EQ(a->get_length(), 41u);
        EXPECT_EQ(a->getUintProperty(1), intToAtom(core, 2));
        EXPECT_EQ(a->getUintProperty(10), intToAtom(core, 4));
        EXPECT_EQ(a->getUintProperty(5), undefinedAtom);
    });
}

TEST_F(ArrayObjectTest, AStoreBeyondTheEndLeavesHolesAndUnshiftKeepsThem)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ArrayObject* a = empty(toplevel);
        const Atom x = core->newStringLatin1("x")->toAtom();
        a->setUintProperty(5, x);
        EXPECT_EQ(a->get_length(), 6u);
        EXPECT_EQ(a->denseLength(), 1u);
        const Atom y = core->newStringLatin1("y")->toAtom();
        EXPECT_EQ(a->unshift(&y, 1), 7u);
        EXPECT_TRUE(a->isDense());
        EXPECT_EQ(a->getUintProperty(0), y);
        EXPECT_FALSE(a->hasUintProperty(3));
        EXPECT_EQ(a->getUintProperty(6), x);
    });
}

TEST_F(ArrayObjectTest, LengthChangesNeverMakeElements)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        const struct {
            bool startsWithOne;
            uint32_t newLength;
            bool dense;
            uint32_t denseLength;
        } cases[] = {
            { false, 20, true, 0 },   // empty: only the length
            { false, 1000, true, 0 },
            { true, 20, true, 20 },   // [1]: 19 holes
            { true, 1000, false, 0 }, // [1]: too sparse
        };
        for (const auto& c : cases) {
            ArrayObject* a = empty(toplevel);
            if (c.startsWithOne)
                a->setUintProperty(0, intToAtom(core, 1));
            a->set_length(c.newLength);
            EXPECT_EQ(a->get_length(), c.newLength);
            EXPECT_EQ(a->isDense(), c.dense) << c.newLength;
            EXPECT_EQ(a->denseLength(), c.denseLength) << c.newLength;
            EXPECT_FALSE(a->hasUintProperty(c.newLength - 1));
        }
    });
}

TEST_F(ArrayObjectTest, ShorteningASparseArrayDropsOnlyIndexesAtOrAboveTheLength)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ArrayObject* a = empty(toplevel);
        a->setUintProperty(100000, intToAtom(core, 1));
        a->setUintProperty(3, intToAtom(core, 2));
        const Atom abc = core->internStringLatin1("abc")->toAtom();
        a->setAtomProperty(abc, intToAtom(core, 3));
        ASSERT_FALSE(a->isDense());
        a->set_length(50);
        EXPECT_FALSE(a->hasUintProperty(100000));
        EXPECT_TRUE(a->hasUintProperty(3));
        EXPECT_EQ(a->getAtomProperty(abc), intToAtom(core, 3));
    });
}

TEST_F(ArrayObjectTest, PopTakesTheLastElementOrAHole)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Atom three[3] = { intToAtom(core, 1), intToAtom(core, 2), intToAtom(core, 3) };
        ArrayObject* a = ArrayObject::create(toplevel, 3, three);
        EXPECT_EQ(a->pop(), intToAtom(core, 3));
        EXPECT_EQ(a->get_length(), 2u);
        a->delUintProperty(1);
        EXPECT_EQ(a->pop(), undefinedAtom);
        EXPECT_EQ(a->get_length(), 1u);
        ArrayObject* none = empty(toplevel);
        EXPECT_EQ(none->pop(), undefinedAtom);
        EXPECT_EQ(none->get_length(), 0u);
    });
}

TEST_F(ArrayObjectTest, TheLengthNeverWrapsPastTheLargest)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ArrayObject* a = empty(toplevel);
        a->set_length(0xFFFFFFFFu);
        const Atom v = intToAtom(core, 1);
        for (bool front : { true, false }) {
            const Thrown t = catchScriptError(core, [&] { front ? a->unshift(&v, 1) : a->push(&v, 1); });
            EXPECT_EQ(t.classIndex, abcclass_RangeError);
            EXPECT_EQ(t.errorID, 1125);
            EXPECT_EQ(a->get_length(), 0xFFFFFFFFu);
        }
        // The largest uint is a name, not an index: the length stays.
        ArrayObject* b = empty(toplevel);
        b->setUintProperty(0xFFFFFFFFu, v);
        EXPECT_EQ(b->get_length(), 0u);
        EXPECT_EQ(b->getUintProperty(0xFFFFFFFFu), v);
    });
}

TEST_F(ArrayObjectTest, EnumerationSkipsHolesThenYieldsOtherNames)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ArrayObject* a = empty(toplevel);
        a->setUintProperty(0, intToAtom(core, 10));
        a->setUintProperty(2, intToAtom(core, 12));
        a->setAtomProperty(core->internStringLatin1("name")->toAtom(), intToAtom(core, 1));
        std::vector<std::string> names;
        for (int32_t p = a->nextNameIndex(0); p != 0; p = a->nextNameIndex(p))
            names.push_back(text(string(core, a->nextName(p))));
        EXPECT_EQ(names, (std::vector<std::string>{ "0", "2", "name" }));
    });
}

} // namespace
