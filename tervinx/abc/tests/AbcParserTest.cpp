// The bytecode reader against blocks from the outside world: the committed
// builtin library, a program compiled by the project's compiler, and the
// defective blocks tools/vs3's writer makes (each named with the error id
// the reader must raise).

#include "tervinx/abc/AbcParser.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/abc/InitialValues.h"
#include "tervinx/abc/NativeLibrary.h"
#include "tervinx/abc/TraitsMetadata.h"
#include "tervinx/abc/Verifier.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/tests/ObjectTestSupport.h"
#include "vxgc/GC.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace tervinx;
using namespace tervinxTest;

namespace {

// Console text of the reader (class-not-found lines, failure reports).
class CaptureSink : public TextSink {
public:
    void write(const char* text) override { out += text; }
    void write(const void* bytes, size_t length) override { out.append(static_cast<const char*>(bytes), length); }
    std::string out;
};

class AbcParserTest : public ObjectTest {
protected:
    std::vector<uint8_t> builtin = readFileBytes(VIREO_BUILTIN_ABC_PATH);

    // Every class, class object and script of pool resolved through toplevel
    // (or none).
    static void resolveAll(AbcPool* pool, Toplevel* toplevel)
    {
        for (uint32_t i = 0; i < pool->classCount; i++) {
            pool->cinits[i]->itraits->resolve(toplevel);
            pool->cinits[i]->resolve(toplevel);
        }
        for (uint32_t i = 0; i < pool->scriptCount; i++)
            pool->scripts[i]->resolve(toplevel);
    }

    // The public namespace of library blocks and of blocks read for API
    // version 0.
    static Namespace* pub(AvmCore* core)
    {
        return core->internNamespace(core->newVersionedNamespace(core->constant(kstr_empty), Namespace::NS_Public, 0));
    }

    // Every method with a body, and the synthetic initializers.
    static uint32_t verifiable(AbcPool* pool)
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < pool->methodCount; i++) {
            n += pool->methods[i]->body_pos ? 1 : 0;
            Traits* act = pool->methods[i]->activationTraits;
            n += act && act->init && act->init->method_id < 0 ? 1 : 0;
        }
        return n;
    }

    static std::string nameOf(MethodInfo* m) { return m ? text(m->getMethodName()) : "<none>"; }

    static Traits* named(AvmCore* core, Domain* d, const char* name)
    {
        return d->getNamedTraits(core->internStringLatin1(name), pub(core));
    }

    // A class of pool by its name, whatever its namespace.
    static Traits* classNamed(AbcPool* pool, const char* name)
    {
        for (uint32_t i = 0; i < pool->classCount; i++) {
            if (text(pool->cinits[i]->itraits->name) == name)
                return pool->cinits[i]->itraits;
        }
        return nullptr;
    }

    static Binding bindingOf(AvmCore* core, Traits* t, const char* name, Namespace* ns)
    {
        return t->getTraitsBindings()->findBinding(core->internStringLatin1(name), ns);
    }

    // The builtin library read into a core that already has the builtin
    // types made in code (and so a toplevel to raise errors through).
    Domain* loadBuiltinWithToplevel(AvmCore* core, Toplevel* toplevel)
    {
        Domain* domain = Domain::create(core, nullptr);
        NativeLibrary lib(core, nullptr, builtin.data(), uint32_t(builtin.size()), nullptr, nullptr);
        const Thrown t = catchScriptError(core, [&] { lib.load(domain, toplevel); });
        EXPECT_FALSE(t.threw) << "error " << t.errorID;
        return domain;
    }
};

TEST_F(AbcParserTest, BuiltinLibraryFillsTheBuiltinTypesOfAFreshCore)
{
    ASSERT_FALSE(builtin.empty());
    withCore([&](AvmCore* core) {
        CaptureSink console;
        core->console().plainStream = &console;
        Domain* domain = Domain::create(core, nullptr);
        NativeLibrary lib(core, nullptr, builtin.data(), uint32_t(builtin.size()), nullptr, nullptr);
        AbcPool* pool = lib.load(domain);
        ASSERT_NE(pool, nullptr) << console.out;
        EXPECT_EQ(console.out, "");

        const BuiltinTraits& bt = core->traits;
        ASSERT_NE(bt.object_itraits, nullptr);
        EXPECT_EQ(bt.object_itraits->base, nullptr);
        EXPECT_EQ(bt.object_itraits->builtinType, BUILTIN_object_t);
        EXPECT_EQ(bt.class_itraits, named(core, domain, "Class"));
        EXPECT_EQ(bt.object_ctraits->itraits, bt.object_itraits);
        EXPECT_EQ(bt.void_itraits, named(core, domain, "void"));
        EXPECT_EQ(bt.int_itraits->builtinType, BUILTIN_int_t);
        EXPECT_EQ(classNamed(pool, "Vector$int")->builtinType, BUILTIN_vectorint);
        EXPECT_EQ(named(core, domain, "Date")->builtinType, BUILTIN_date);

        resolveAll(pool, nullptr);
        for (uint32_t i = 0; i < pool->classCount; i++) {
            EXPECT_TRUE(pool->cinits[i]->isResolved());
            EXPECT_TRUE(pool->cinits[i]->itraits->isResolved());
        }
        // Its run-time environment has a method entry per method, empty,
        // and counts nothing without a debugger.
        AbcEnv* env = AbcEnv::create(pool, nullptr);
        ASSERT_EQ(env->methodCount(), pool->methodCount);
        EXPECT_EQ(env->getMethod(pool->methodCount - 1), nullptr);
        EXPECT_EQ(env->invocationCounts, nullptr);
        env->countInvocation(0);

        // Native methods of the library without an entry get one that
        // raises Error 1001 when called.
        uint32_t natives = 0;
        for (uint32_t i = 0; i < pool->methodCount; i++)
            natives += pool->methods[i]->isNative() && pool->methods[i]->invoker ? 1 : 0;
        EXPECT_GT(natives, 300u);
        EXPECT_EQ(console.out, "");
        core->console().plainStream = nullptr;
    });
}

TEST_F(AbcParserTest, BuiltinLibraryResolvesEveryTraitsThroughAToplevel)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* domain = loadBuiltinWithToplevel(core, toplevel);
        Traits* string = named(core, domain, "String");
        ASSERT_NE(string, nullptr);
        AbcPool* pool = string->pool;
        const Thrown t = catchScriptError(core, [&] { resolveAll(pool, toplevel); });
        EXPECT_FALSE(t.threw) << "error " << t.errorID;

        // Signatures name the library's own types.
        Traits* number = named(core, domain, "Number");
        Traits* intT = named(core, domain, "int");
        const Binding length = bindingOf(core, string, "length", pub(core));
        ASSERT_TRUE(hasGetterBinding(length));
        EXPECT_EQ(string->readBindingType(length), intT);
        const Binding indexOf = bindingOf(core, string, "indexOf", pub(core));
        ASSERT_EQ(bindingKind(indexOf), BKIND_METHOD);
        MethodInfo* m = string->getTraitsBindings()->method(uint32_t(bindingIndex(indexOf)));
        ASSERT_NE(m->signature, nullptr);
        EXPECT_EQ(m->signature->returnTraits(), intT);
        EXPECT_EQ(m->signature->paramTraits(0), string);
        EXPECT_EQ(m->signature->optional_count(), 2);
        EXPECT_EQ(m->signature->paramTraits(2), number);
    });
}

TEST_F(AbcParserTest, CompiledProgramDeclaresItsClassesOverridesAndAccessors)
{
    const std::vector<uint8_t> program = readFileBytes(VIREO_SHAPES_ABC_PATH);
    ASSERT_FALSE(program.empty());
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        Domain* app = Domain::create(core, libs);
        AbcPool* pool = nullptr;
        Thrown t = catchScriptError(core, [&] {
            pool = AbcParser::decodeAbc(core, program.data(), uint32_t(program.size()), toplevel, app, nullptr, 0);
            resolveAll(pool, toplevel);
        });
        ASSERT_FALSE(t.threw) << "error " << t.errorID;
        ASSERT_EQ(pool->classCount, 4u);

        Traits* shapes = named(core, app, "Shapes");
        ASSERT_NE(shapes, nullptr);
        Traits* square = nullptr;
        Traits* shape = nullptr;
        Traits* ishape = nullptr;
        for (uint32_t i = 0; i < pool->classCount; i++) {
            Traits* it = pool->cinits[i]->itraits;
            const std::string n = text(it->name);
            (n == "Square" ? square : n == "Shape" ? shape : n == "IShape" ? ishape : it) = it;
        }
        ASSERT_TRUE(square && shape && ishape);
        EXPECT_EQ(square->base, shape);
        EXPECT_TRUE(square->isFinal());
        EXPECT_TRUE(ishape->isInterface());
        EXPECT_TRUE(square->subtypeof(ishape));

        // An override takes the overridden method's slot in the table.
        Namespace* pub = AbcParserTest::pub(core);
        const Binding baseArea = bindingOf(core, shape, "area", pub);
        const Binding area = bindingOf(core, square, "area", pub);
        ASSERT_EQ(bindingKind(area), BKIND_METHOD);
        EXPECT_EQ(bindingIndex(area), bindingIndex(baseArea));
        EXPECT_NE(square->getTraitsBindings()->method(uint32_t(bindingIndex(area))),
                  shape->getTraitsBindings()->method(uint32_t(bindingIndex(area))));

        // Accessor types come from the getter's return type, or the
        // setter's parameter.
        Traits* number = named(core, libs, "Number");
        const Binding length = bindingOf(core, square, "length", pub);
        EXPECT_EQ(bindingKind(length), BKIND_GETSET);
        EXPECT_EQ(square->readBindingType(length), number);
        EXPECT_EQ(square->readBindingType(bindingOf(core, square, "name", pub)), named(core, libs, "String"));

        // Static slots live on the class traits, typed.
        Traits* shapesClass = nullptr;
        for (uint32_t i = 0; i < pool->classCount; i++)
            if (pool->cinits[i]->itraits == shapes)
                shapesClass = pool->cinits[i];
        ASSERT_NE(shapesClass, nullptr);
        const Binding unit = bindingOf(core, shapesClass, "UNIT", pub);
        EXPECT_EQ(bindingKind(unit), BKIND_CONST);
        EXPECT_EQ(shapesClass->readBindingType(unit), number);

        // Of the class's slots only UNIT's default differs from zero memory.
        struct Seen : InitialValueVisitor {
            void visit(Atom value, uint32_t slot, Traits* type) override
            {
                values.push_back(atomIsDouble(value) ? atomGetDouble(value) : -1);
                slots.push_back(slot);
                types.push_back(type);
            }
            std::vector<double> values;
            std::vector<uint32_t> slots;
            std::vector<Traits*> types;
        } seen;
        visitInitialSlotValues(shapesClass, seen, toplevel);
        ASSERT_EQ(seen.values.size(), 1u);
        EXPECT_EQ(seen.values[0], 1.5);
        EXPECT_EQ(seen.slots[0], uint32_t(bindingIndex(unit)));
        EXPECT_EQ(seen.types[0], number);
        // Vector.<int> resolves to the library's int vector; a vector of a
        // class gets its own traits, made once, on the object vector.
        AbcPool* lib = named(core, libs, "Object")->pool;
        EXPECT_EQ(shapes->readBindingType(bindingOf(core, shapes, "sizes", pub)), classNamed(lib, "Vector$int"));
        Traits* ofShapes = shapes->readBindingType(bindingOf(core, shapes, "all", pub));
        ASSERT_NE(ofShapes, nullptr);
        EXPECT_EQ(ofShapes->base, classNamed(lib, "Vector$object"));
        EXPECT_EQ(ofShapes->builtinType, BUILTIN_none);
        const std::string vname = text(ofShapes->name);
        EXPECT_EQ(vname.rfind("Vector.<", 0), 0u) << vname;
        EXPECT_NE(vname.find("IShape>"), std::string::npos) << vname;
        EXPECT_EQ(pool->resolveParameterizedType(toplevel, classNamed(lib, "Vector"), ishape), ofShapes);
        EXPECT_EQ(pool->resolveParameterizedType(toplevel, classNamed(lib, "Vector"), nullptr),
                  classNamed(lib, "Vector$object"));
        EXPECT_EQ(pool->resolveParameterizedType(toplevel, shape, ishape), nullptr);
    });
}

TEST_F(AbcParserTest, DefectiveBlocksRaiseTheirVerifyErrors)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(VIREO_ABC_SUITE_DIR)) {
        while (dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".abc") == 0)
                files.push_back(n);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 30u);
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        for (const std::string& name : files) {
            // <case>.<error id>.abc; id 0: a sound block.
            const size_t dot = name.rfind('.', name.size() - 5);
            const int32_t expected = std::atoi(name.c_str() + dot + 1);
            const std::vector<uint8_t> data = readFileBytes(std::string(VIREO_ABC_SUITE_DIR) + "/" + name);
            Domain* app = Domain::create(core, libs);
            uint32_t verified = 0;
            const Thrown t = catchScriptError(core, [&] {
                AbcPool* pool = AbcParser::decodeAbc(core, data.data(), uint32_t(data.size()), toplevel, app,
                                                     nullptr, 0);
                resolveAll(pool, toplevel);
                verified = Verifier::verifyAll(pool, toplevel);
            });
            EXPECT_EQ(t.errorID, expected) << name;
            if (name.find("activation_with_default") != std::string::npos) {
                EXPECT_EQ(verified, 2u); // the script and the synthetic initializer
            }
            if (expected) {
                // Content sizes beyond the verifier's budget are a MemoryError.
                EXPECT_EQ(t.classIndex, expected == 1000 ? abcclass_MemoryError : abcclass_VerifyError) << name;
            }
        }
    });
}

TEST_F(AbcParserTest, EveryMethodOfTheBuiltinLibraryAndOfACompiledProgramVerifies)
{
    const std::vector<uint8_t> program = readFileBytes(VIREO_SHAPES_ABC_PATH);
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        AbcPool* lib = named(core, libs, "Object")->pool;
        uint32_t verified = 0;
        MethodInfo* current = nullptr;
        Thrown t = catchScriptError(core, [&] { verified = Verifier::verifyAll(lib, toplevel, &current); });
        ASSERT_FALSE(t.threw) << "error " << t.errorID << " in " << nameOf(current);
        EXPECT_EQ(verified, verifiable(lib));

        Domain* app = Domain::create(core, libs);
        t = catchScriptError(core, [&] {
            AbcPool* pool = AbcParser::decodeAbc(core, program.data(), uint32_t(program.size()), toplevel, app,
                                                 nullptr, 0);
            verified = Verifier::verifyAll(pool, toplevel, &current);
            EXPECT_EQ(verified, verifiable(pool));
        });
        EXPECT_FALSE(t.threw) << "error " << t.errorID << " in " << nameOf(current);
    });
}

TEST_F(AbcParserTest, MergedValuesTakeTheNearestCommonBase)
{
    const std::vector<uint8_t> program = readFileBytes(VIREO_SHAPES_ABC_PATH);
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        AbcPool* pool = AbcParser::decodeAbc(core, program.data(), uint32_t(program.size()), toplevel,
                                             Domain::create(core, libs), nullptr, 0);
        AbcPool* lib = named(core, libs, "Object")->pool;
        Traits* object = classNamed(lib, "Object");
        Traits* intT = classNamed(lib, "int");
        Traits* string = classNamed(lib, "String");
        Traits* shape = classNamed(pool, "Shape");
        Traits* square = classNamed(pool, "Square");
        Traits* shapes = classNamed(pool, "Shapes");
        Traits* null = core->traits.null_itraits;
        struct Case {
            Traits* a;
            Traits* b;
            Traits* joined;
        };
        const Case cases[] = {
            {intT, string, object},    {square, shape, shape}, {shape, square, shape},
            {square, shapes, object},  {square, nullptr, nullptr}, {null, square, square},
            {square, null, square},    {null, object, nullptr}, {null, intT, nullptr},
            {string, string, string},  {classNamed(pool, "IShape"), shape, nullptr},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Verifier::join(c.a, c.b), c.joined) << text(c.a ? c.a->name : nullptr) << " + "
                                                            << text(c.b ? c.b->name : nullptr);
    });
}

TEST_F(AbcParserTest, MetadataOfDeclarationsIsInheritedWhereTheSubclassHasNone)
{
    const std::vector<uint8_t> data = readFileBytes(std::string(VIREO_ABC_SUITE_DIR) + "/metadata_override.0.abc");
    ASSERT_FALSE(data.empty());
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        AbcPool* pool = AbcParser::decodeAbc(core, data.data(), uint32_t(data.size()), toplevel,
                                             Domain::create(core, libs), nullptr, 0);
        resolveAll(pool, toplevel);
        String* anno = core->internStringLatin1("Anno");
        for (const char* cls : {"C", "D"}) {
            Traits* t = classNamed(pool, cls);
            const Binding m = bindingOf(core, t, "m", pub(core));
            ASSERT_EQ(bindingKind(m), BKIND_METHOD) << cls;
            AbcPool* owner = nullptr;
            const uint8_t* at = TraitsMetadata::generate(t)->getMetadataAt(uint32_t(bindingIndex(m)), &owner);
            ASSERT_NE(at, nullptr) << cls;
            EXPECT_EQ(owner, pool);
            EXPECT_TRUE(pool->hasMetadataName(at, anno)) << cls;
        }
        // The library's classes carry their native metadata.
        AbcPool* lib = named(core, libs, "Object")->pool;
        Traits* string = classNamed(lib, "String");
        ASSERT_NE(string->metadataPosition, 0u);
        EXPECT_TRUE(lib->hasMetadataName(lib->abcStart + string->metadataPosition, core->internStringLatin1("native")));
        EXPECT_EQ(TraitsMetadata::generate(string)->classMetadata, lib->abcStart + string->metadataPosition);
    });
}

TEST_F(AbcParserTest, ARefusedMethodIsTracedOnceOnTheConsole)
{
    const std::vector<uint8_t> data = readFileBytes(std::string(VIREO_ABC_SUITE_DIR) + "/verify_stack_underflow.1024.abc");
    ASSERT_FALSE(data.empty());
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        CaptureSink console;
        core->console().plainStream = &console;
        const Thrown t = catchScriptError(core, [&] {
            AbcPool* pool = AbcParser::decodeAbc(core, data.data(), uint32_t(data.size()), toplevel,
                                                 Domain::create(core, libs), nullptr, 0);
            Verifier::verifyAll(pool, toplevel);
        });
        core->console().plainStream = nullptr;
        EXPECT_EQ(t.errorID, 1024);
        size_t runs = 0;
        for (size_t at = console.out.find("typecheck "); at != std::string::npos; at = console.out.find("typecheck ", at + 1))
            runs++;
        EXPECT_EQ(runs, 1u) << console.out;
        EXPECT_NE(console.out.find("  0:pop"), std::string::npos) << console.out;
    });
}

TEST_F(AbcParserTest, TheParseDumpWritesALinePerRecord)
{
    const std::vector<uint8_t> data = readFileBytes(std::string(VIREO_ABC_SUITE_DIR) + "/class_sound.0.abc");
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        CaptureSink console;
        core->console().plainStream = &console;
        core->config.verbose |= 0x40000000; // "parse"
        const Thrown t = catchScriptError(core, [&] {
            AbcParser::decodeAbc(core, data.data(), uint32_t(data.size()), toplevel, Domain::create(core, libs),
                                 nullptr, 0);
        });
        core->config.verbose &= ~0x40000000u;
        core->console().plainStream = nullptr;
        EXPECT_FALSE(t.threw);
        for (const char* line : {"major=46 minor=16\n", ":cpool_string[1]=utf8 \n", ":cpool_ns[1]=namespace \n",
                                 ":cpool_mn[1]=qname C\n", "method_count=3\n", "class_count=1\n",
                                 "script_count=1\n", "bodies_count=3\n", "        trait_count=1\n",
                                 "            class name=C slot_id=1 type=C$\n"})
            EXPECT_NE(console.out.find(line), std::string::npos) << line << " in\n" << console.out;
    });
}

TEST_F(AbcParserTest, SlotsTheStaticTypeDecidesReachTheWriterByIndex)
{
    const std::vector<uint8_t> program = readFileBytes(VIREO_SHAPES_ABC_PATH);
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Domain* libs = loadBuiltinWithToplevel(core, toplevel);
        struct Recorder : CodeWriter {
            void emit(FrameState*, const uint8_t*, uint8_t opcode, uint32_t a, uint32_t, Traits*) override
            {
                ops.push_back(opcode);
                args.push_back(a);
            }
            std::vector<uint8_t> ops;
            std::vector<uint32_t> args;
        } recorder;
        const Thrown t = catchScriptError(core, [&] {
            AbcPool* pool = AbcParser::decodeAbc(core, program.data(), uint32_t(program.size()), toplevel,
                                                 Domain::create(core, libs), nullptr, 0);
            Verifier::verifyAll(pool, toplevel); // records the classes' scopes
            Traits* shapes = classNamed(pool, "Shapes");
            MethodInfo* ctor = shapes->init;
            Verifier(ctor, toplevel, Verifier::outerScopeOf(ctor)).verifyMethod(&recorder);
            // "all" is a slot of Shapes, found on the scope: written and
            // read by its index.
            const Binding all = bindingOf(core, shapes, "all", pub(core));
            bool readsAll = false, writesAll = false;
            for (size_t i = 0; i < recorder.ops.size(); i++) {
                readsAll |= recorder.ops[i] == abc::OP_getslot && recorder.args[i] == uint32_t(bindingIndex(all));
                writesAll |= recorder.ops[i] == abc::OP_setslot && recorder.args[i] == uint32_t(bindingIndex(all));
            }
            EXPECT_TRUE(readsAll);
            EXPECT_TRUE(writesAll);
            // all.push(...) on Vector.<IShape> calls the vector's method by
            // its dispatch index.
            Traits* vector = shapes->readBindingType(all);
            const Binding push = bindingOf(core, vector, "push", pub(core));
            bool callsPush = false;
            for (size_t i = 0; i < recorder.ops.size(); i++)
                callsPush |= recorder.ops[i] == abc::OP_callmethod && recorder.args[i] == uint32_t(bindingIndex(push));
            EXPECT_EQ(bindingKind(push), BKIND_METHOD);
            EXPECT_TRUE(callsPush);
        });
        EXPECT_FALSE(t.threw) << t.errorID;
    });
}

TEST_F(AbcParserTest, ReadingWithoutAToplevelReportsOnTheConsole)
{
    withCore([&](AvmCore* core) {
        CaptureSink console;
        core->console().plainStream = &console;
        const uint8_t notAbc[] = {0x0F, 0x00, 0x2E, 0x00, 0x00};
        Domain* domain = Domain::create(core, nullptr);
        EXPECT_EQ(AbcParser::decodeAbc(core, notAbc, sizeof(notAbc), nullptr, domain, nullptr, 0), nullptr);
        EXPECT_NE(console.out.find("VERIFY FAILED: Error #1042"), std::string::npos) << console.out;
        core->console().plainStream = nullptr;
    });
}

TEST_F(AbcParserTest, PoolStringsAreMadeOnceAndOutliveTheCallersBuffer)
{
    withCore([&](AvmCore* core) {
        std::vector<uint8_t> copy = builtin;
        Domain* domain = Domain::create(core, nullptr);
        NativeLibrary lib(core, nullptr, copy.data(), uint32_t(copy.size()), nullptr, nullptr);
        AbcPool* pool = lib.load(domain);
        ASSERT_NE(pool, nullptr);
        // The caller's bytes may go: the pool reads its own copy.
        std::fill(copy.begin(), copy.end(), 0xFF);
        EXPECT_EQ(pool->getString(0), core->constant(kstr_empty));
        const uint32_t last = pool->constantStringCount - 1;
        String* s = pool->getString(last);
        EXPECT_EQ(pool->getString(last), s);
        EXPECT_TRUE(s->isInterned());
        EXPECT_NE(pool->abcStart, copy.data());
        // Every multiname decodes from the pool's bytes.
        for (uint32_t i = 1; i < pool->cpool_mn_count; i++) {
            Multiname m;
            pool->parseMultiname(m, i);
            if (m.isParameterizedType()) {
                EXPECT_LT(m.getTypeParameter(), pool->cpool_mn_count);
            }
        }
    });
}

} // namespace
