// The generated binding of the builtin library, compiled against the stand-in
// VM declarations: the tables, the thunks' argument unpacking and defaults in
// this build's word size, the factories, and the loud failure of natives that
// are not written yet.
#include "BuiltinNatives.h"

#include "BuiltinNativeTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tervinx {
namespace {

// What the natives defined below were called with.
struct Call {
    std::string native;
    std::vector<double> numbers;
    std::vector<intptr_t> words;
    const Atom* rest = nullptr;
    uint32_t restCount = 0;
};
Call g_call;
String* const kDefaultString = reinterpret_cast<String*>(uintptr_t(0x1000));
std::vector<uint32_t> g_defaultStrings;
std::vector<double> g_defaultNumbers;

void record(const char* name)
{
    g_call = Call();
    g_call.native = name;
}

// Packs argv in the thunk convention of this build.
class Args
{
public:
    Args& word(uintptr_t w)
    {
        append(&w, sizeof w);
        return *this;
    }
    Args& number(double d)
    {
        append(&d, sizeof d);
        return *this;
    }
    ArgWord* argv() { return reinterpret_cast<ArgWord*>(m_bytes.data()); }

private:
    void append(const void* p, size_t n)
    {
        const char* c = static_cast<const char*>(p);
        m_bytes.insert(m_bytes.end(), c, c + n);
        while (m_bytes.size() % sizeof(ArgWord))
            m_bytes.push_back(0);
    }
    // Words are appended whole, so every value lands at its packed offset.
    std::vector<char> m_bytes;
};

NativeThunk thunkOf(int32_t methodIndex)
{
    for (const NativeMethodEntry* e = builtin::kNativeMethods; e->methodIndex != -1; ++e)
        if (e->methodIndex == methodIndex)
            return e->thunk;
    return nullptr;
}

ArgWord callWord(int32_t method, uint32_t argc, Args& args)
{
    return thunkOf(method)(nullptr, argc, args.argv());
}

double callDouble(int32_t method, uint32_t argc, Args& args)
{
    return doubleThunk(thunkOf(method))(nullptr, argc, args.argv());
}

} // namespace

String* thunkDefaultString(MethodEnv*, uint32_t index)
{
    g_defaultStrings.push_back(index);
    return kDefaultString;
}

Atom thunkDefaultStringAtom(MethodEnv*, uint32_t index)
{
    g_defaultStrings.push_back(index);
    return Atom(kDefaultString) | 2;
}

Atom thunkDefaultNumberAtom(MethodEnv*, double value)
{
    g_defaultNumbers.push_back(value);
    return Atom(value) << 3 | 6;
}

// Natives written for this test; every other native keeps its failing stub.
int32_t String::indexOf(String* s, double from)
{
    record("String::indexOf");
    g_call.words = {intptr_t(this), intptr_t(s)};
    g_call.numbers = {from};
    return -1;
}

double MathClass::min(double x, double y, Atom* rest, uint32_t count)
{
    record("MathClass::min");
    g_call.numbers = {x, y};
    g_call.rest = rest;
    g_call.restCount = count;
    return 42.5;
}

bool Toplevel::isNaN(ScriptObject* global, double n)
{
    record("Toplevel::isNaN");
    g_call.words = {intptr_t(global)};
    g_call.numbers = {n};
    return std::isnan(n);
}

double Toplevel::parseInt(ScriptObject*, String* s, int32_t radix)
{
    record("Toplevel::parseInt");
    g_call.words = {intptr_t(s), radix};
    return 0;
}

double DateClass::UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms,
                      Atom* rest, uint32_t count)
{
    record("DateClass::UTC");
    g_call.words = {intptr_t(year), intptr_t(month), intptr_t(date), intptr_t(hours), intptr_t(minutes), intptr_t(seconds), intptr_t(ms)};
    g_call.rest = rest;
    g_call.restCount = count;
    return 0;
}

Atom FunctionObject::call(Atom thisArg, Atom* rest, uint32_t count)
{
    record("FunctionObject::call");
    g_call.words = {intptr_t(thisArg)};
    g_call.rest = rest;
    g_call.restCount = count;
    return kAtomNull;
}

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    record("ByteArrayObject::readBytes");
    g_call.words = {intptr_t(bytes), intptr_t(offset), intptr_t(length)};
}

void XMLClass::set_prettyPrinting(bool value)
{
    record("XMLClass::set_prettyPrinting");
    g_call.words = {intptr_t(value)};
}

namespace {

// Receivers: real objects, since the thunks call members on them.
VTable g_vtable;
MathClass g_math(&g_vtable);
DateClass g_date(&g_vtable);
XMLClass g_xml(&g_vtable);
FunctionObject g_function(&g_vtable, nullptr);
ByteArrayObject g_bytes(&g_vtable, nullptr);
ScriptObject g_global(&g_vtable, nullptr);
String g_string;

uintptr_t word(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(BuiltinTables, MethodTableIsSortedCompleteAndTerminated)
{
    EXPECT_EQ(builtin::kNativeMethodCount, 343u);
    int32_t last = -1;
    for (uint32_t i = 0; i < builtin::kNativeMethodCount; ++i) {
        const NativeMethodEntry& e = builtin::kNativeMethods[i];
        EXPECT_NE(e.thunk, nullptr) << i;
        EXPECT_GT(e.methodIndex, last) << i;
        EXPECT_LT(uint32_t(e.methodIndex), builtin::kMethodCount);
        last = e.methodIndex;
    }
    EXPECT_EQ(builtin::kNativeMethods[builtin::kNativeMethodCount].thunk, nullptr);
    EXPECT_EQ(builtin::kNativeMethods[builtin::kNativeMethodCount].methodIndex, -1);
}

TEST(BuiltinTables, ClassTableHasEveryClassButTheInterfaces)
{
    ASSERT_EQ(builtin::kClassCount, 45u);
    ASSERT_EQ(builtin::kNativeClassCount, 43u);
    std::vector<int32_t> indexes;
    for (const NativeClassEntry* e = builtin::kNativeClasses; e->classIndex != -1; ++e) {
        EXPECT_NE(e->factory, nullptr);
        EXPECT_GE(e->classSize, sizeof(ClassClosure));
        indexes.push_back(e->classIndex);
    }
    ASSERT_EQ(indexes.size(), 43u);
    for (size_t i = 0, want = 0; i < indexes.size(); ++i, ++want) {
        if (want == builtin::cls::vireo_utils_IDataInput)
            want += 2;
        EXPECT_EQ(indexes[i], int32_t(want));
    }
    EXPECT_EQ(builtin::kNativeClasses[builtin::kNativeClassCount].factory, nullptr);
}

TEST(BuiltinTables, CustomConstructionFlag)
{
    struct Case {
        int32_t cls;
        uint32_t flags;
    } const cases[] = {
        {builtin::cls::Object, 1}, {builtin::cls::String, 1}, {builtin::cls::AS3_vec_Vector_double, 1},
        {builtin::cls::Date, 1}, {builtin::cls::Array, 0}, {builtin::cls::Error, 0},
        {builtin::cls::ArgumentError, 0}, {builtin::cls::JSON, 0}, {builtin::cls::vireo_utils_ByteArray, 0},
        {builtin::cls::vireo_errors_EOFError, 0},
    };
    for (const Case& c : cases) {
        const NativeClassEntry* row = builtin::kNativeClasses;
        while (row->classIndex != c.cls && row->classIndex != -1)
            ++row;
        ASSERT_EQ(row->classIndex, c.cls);
        EXPECT_EQ(row->flags, c.flags) << c.cls;
    }
}

TEST(BuiltinTables, PackagesAndBlock)
{
    std::vector<std::string> packages;
    for (const char* const* p = builtin::kPackages; *p; ++p)
        packages.push_back(*p);
    EXPECT_EQ(packages, (std::vector<std::string>{"__AS3__.vec", "tervinx", "vireo.errors", "vireo.utils"}));
    // Minor 16, major 46, little-endian.
    EXPECT_EQ(std::memcmp(builtin::kAbcData, "\x10\x00\x2e\x00", 4), 0);
}

TEST(BuiltinThunks, StringIndexOfFillsBothDefaults)
{
    String* const receiver = &g_string;
    String* const searched = reinterpret_cast<String*>(uintptr_t(0x3000));
    g_defaultStrings.clear();
    Args none;
    none.word(uintptr_t(receiver));
    ArgWord r = callWord(builtin::method::String_indexOf, 0, none);
    EXPECT_EQ(int32_t(r), -1);
    EXPECT_EQ(g_call.words, (std::vector<intptr_t>{intptr_t(receiver), intptr_t(kDefaultString)}));
    EXPECT_EQ(g_call.numbers, std::vector<double>{0.0});
    EXPECT_EQ(g_defaultStrings.size(), 1u);

    Args both;
    both.word(uintptr_t(receiver)).word(uintptr_t(searched)).number(7.5);
    callWord(builtin::method::String_indexOf, 2, both);
    EXPECT_EQ(g_call.words, (std::vector<intptr_t>{intptr_t(receiver), intptr_t(searched)}));
    EXPECT_EQ(g_call.numbers, std::vector<double>{7.5});
    EXPECT_EQ(g_defaultStrings.size(), 1u);
}

TEST(BuiltinThunks, MathMinDefaultsAndRest)
{
    Args none;
    none.word(word(&g_math));
    EXPECT_EQ(callDouble(builtin::method::Math_static_min, 0, none), 42.5);
    EXPECT_EQ(g_call.numbers, (std::vector<double>{INFINITY, INFINITY}));
    EXPECT_EQ(g_call.rest, nullptr);
    EXPECT_EQ(g_call.restCount, 0u);

    Args three;
    three.word(word(&g_math)).number(1).number(2).word(Atom(0x55));
    callDouble(builtin::method::Math_static_min, 3, three);
    EXPECT_EQ(g_call.numbers, (std::vector<double>{1, 2}));
    ASSERT_EQ(g_call.restCount, 1u);
    EXPECT_EQ(*g_call.rest, Atom(0x55));
}

TEST(BuiltinThunks, PackageFunctionsGetTheGlobalAndDefaults)
{
    ScriptObject* const global = &g_global;
    Args none;
    none.word(uintptr_t(global));
    EXPECT_EQ(callWord(builtin::method::Toplevel_isNaN, 0, none), 1u);
    EXPECT_EQ(g_call.words, std::vector<intptr_t>{intptr_t(global)});
    EXPECT_TRUE(std::isnan(g_call.numbers.at(0)));

    callDouble(builtin::method::Toplevel_parseInt, 0, none);
    EXPECT_EQ(g_call.words, (std::vector<intptr_t>{intptr_t(kDefaultString), 0}));
}

TEST(BuiltinThunks, DateUtcDefaultsAreNumberAtoms)
{
    g_defaultNumbers.clear();
    Args two;
    two.word(word(&g_date)).word(Atom(2000 << 3 | 6)).word(Atom(1 << 3 | 6));
    callDouble(builtin::method::Date_static_UTC, 2, two);
    EXPECT_EQ(g_defaultNumbers, (std::vector<double>{1, 0, 0, 0, 0}));
    EXPECT_EQ(g_call.words.at(0), Atom(2000 << 3 | 6));
    EXPECT_EQ(g_call.words.at(2), Atom(1 << 3 | 6));
    EXPECT_EQ(g_call.restCount, 0u);
}

TEST(BuiltinThunks, FunctionCallWithoutArgumentsHasUndefinedReceiver)
{
    Args none;
    none.word(word(&g_function));
    EXPECT_EQ(callWord(builtin::method::Function_call, 0, none), ArgWord(kAtomNull));
    EXPECT_EQ(g_call.words, std::vector<intptr_t>{kAtomUndefined});
    EXPECT_EQ(g_call.rest, nullptr);
}

TEST(BuiltinThunks, UnsignedDefaultsAndVoidResult)
{
    Args one;
    one.word(word(&g_bytes)).word(0x5000);
    EXPECT_EQ(callWord(builtin::method::vireo_utils_ByteArray_readBytes, 1, one), ArgWord(kAtomUndefined));
    EXPECT_EQ(g_call.words, (std::vector<intptr_t>{0x5000, 0, 0}));
}

TEST(BuiltinThunks, AnyNonzeroBooleanWordIsTrueAndSettersReturnUndefined)
{
    Args args;
    args.word(word(&g_xml)).word(2);
    EXPECT_EQ(callWord(builtin::method::XML_static_prettyPrinting_set, 1, args), ArgWord(kAtomUndefined));
    EXPECT_EQ(g_call.words, std::vector<intptr_t>{1});
}

TEST(BuiltinFactories, InstanceCreatorsFollowTheConstructionKind)
{
    struct Case {
        int32_t cls;
        bool creates;
        int guarded;
        int refused;
    } const cases[] = {
        {builtin::cls::Object, true, 0, 0},
        {builtin::cls::Array, true, 0, 0},
        {builtin::cls::String, false, 1, 0},
        {builtin::cls::JSON, false, 0, 1},
        {builtin::cls::vireo_errors_IOError, true, 0, 0},
    };
    for (const Case& c : cases) {
        const NativeClassEntry* row = builtin::kNativeClasses;
        while (row->classIndex != c.cls)
            ++row;
        VTable vtable;
        ClassClosure* cls = row->factory(&vtable);
        ASSERT_NE(vtable.createInstance, nullptr);
        StandinLog before = standinLog();
        ScriptObject* instance = vtable.createInstance(cls);
        EXPECT_EQ(instance != nullptr, c.creates) << c.cls;
        EXPECT_EQ(standinLog().guarded - before.guarded, c.guarded) << c.cls;
        EXPECT_EQ(standinLog().refused - before.refused, c.refused) << c.cls;
        delete instance;
        delete cls;
    }
}

TEST(BuiltinFactories, GeneratedClassTracesItsStringSlots)
{
    const NativeClassEntry* row = builtin::kNativeClasses;
    while (row->classIndex != builtin::cls::vireo_utils_CompressionAlgorithm)
        ++row;
    EXPECT_GE(row->classSlotOffset, sizeof(ClassClosure));
    EXPECT_GE(row->classSize, row->classSlotOffset + 2 * sizeof(void*));
    VTable vtable;
    ClassClosure* cls = row->factory(&vtable);
    GC gc;
    EXPECT_FALSE(cls->gcTrace(&gc, 0));
    EXPECT_EQ(gc.traced, 2);
    delete cls;
}

TEST(BuiltinNativesDeathTest, UnwrittenNativeFailsLoudlyWithItsName)
{
    Args args;
    args.word(word(&g_math)).number(1);
    EXPECT_DEATH(callDouble(builtin::method::Math_static_abs, 1, args), "native method MathClass::abs is not implemented");
}

} // namespace
} // namespace tervinx
