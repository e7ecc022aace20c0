#include "tervinx/exec/Interpreter.h"

#include "tervinx/exec/DomainEnv.h"
#include "tervinx/exec/Invokers.h"

#include "tervinx/abc/AbcBytes.h"
#include "tervinx/abc/Opcodes.h"
#include "tervinx/runtime/ArrayObject.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/FunctionObject.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"

#include <cmath>
#include <cstring>

namespace tervinx {

using namespace abc;

// ---------------------------------------------------------------------------
// Arithmetic

namespace arith {

Atom modulo(AvmCore* core, Atom a, Atom b)
{
    if (atomIsIntptr(a) && atomIsIntptr(b)) {
        const intptr_t x = atomGetIntptr(a);
        const intptr_t y = atomGetIntptr(b);
        // The remainder of two integers is an integer (0, not -0, for a
        // negative dividend); by -1 it is 0 without dividing, since the
        // smallest integer divided by -1 traps.
        if (y == -1)
            return zeroIntAtom;
        if (y != 0)
            return intptrToAtomUnchecked(x % y);
    }
    return doubleToAtom(core, std::fmod(number(a), number(b)));
}

uint32_t switchCase(Atom index, uint32_t caseCount)
{
    if (atomIsIntptr(index)) {
        const intptr_t i = atomGetIntptr(index);
        return i >= 0 && uint64_t(i) < caseCount ? uint32_t(i) : caseCount;
    }
    // Truncated toward zero; NaN fails both tests.
    const double d = number(index);
    if (d > -1 && d < double(caseCount))
        return uint32_t(d);
    return caseCount;
}

Atom add(AvmCore* core, Atom a, Atom b)
{
    if (atomIsIntptr(a) && atomIsIntptr(b))
        return doubleToAtom(core, double(atomGetIntptr(a)) + double(atomGetIntptr(b)));
    a = AvmCore::primitive(a);
    b = AvmCore::primitive(b);
    if (isStringPtr(a) || isStringPtr(b))
        return concatStrings(core, string(core, a), string(core, b))->toAtom();
    return doubleToAtom(core, number(a) + number(b));
}

} // namespace arith

// ---------------------------------------------------------------------------
// The interpreter

MethodBody readMethodBody(const MethodInfo* m)
{
    const uint8_t* p = m->body_pos;
    MethodBody b;
    b.maxStack = readU30Trusted(p);
    b.localCount = readU30Trusted(p);
    const uint32_t initScope = readU30Trusted(p);
    const uint32_t maxScope = readU30Trusted(p);
    const uint32_t length = readU30Trusted(p);
    b.scopeCount = maxScope > initScope ? maxScope - initScope : 0;
    b.code = p;
    b.codeEnd = p + length;
    return b;
}

namespace {

[[noreturn]] void notImplemented(Toplevel* toplevel, AvmCore* core, const char* what)
{
    toplevel->throwError(kNotImplementedError, core->newStringLatin1(what));
}

// The declared type's coercion of an argument (the verifier typed the locals
// by the signature).
Atom coerceArgument(Toplevel* toplevel, Atom a, Traits* t)
{
    return t ? toplevel->coerceAtom(a, t) : a;
}

bool lessThan(AvmCore* core, Atom a, Atom b) { return compare(core, a, b) == trueAtom; }
// a <= b: b < a is false (undefined, from NaN, is not false).
bool lessEquals(AvmCore* core, Atom a, Atom b) { return compare(core, b, a) == falseAtom; }

Atom toInt(AvmCore* core, Atom a) { return intToAtom(core, integer(a)); }
Atom toUint(AvmCore* core, Atom a) { return uintToAtom(core, uint32_t(integer(a))); }
Atom toNumber(AvmCore* core, Atom a) { return atomIsIntptr(a) ? a : doubleToAtom(core, number(a)); }

int32_t shiftCount(Atom a) { return integer(a) & 31; }

// The object whose slot id (from 1) an instruction reads or writes; the
// verifier checks ids against the static type, this the value itself.
ScriptObject* slotOwner(Toplevel* toplevel, Atom a, uint32_t id)
{
    if (atomIsNull(a))
        toplevel->throwTypeError(1009);
    if (a == undefinedAtom)
        toplevel->throwTypeError(1010);
    if (!isObjectPtr(a))
        toplevel->throwVerifyError(1026, toplevel->core()->toErrorString(int32_t(id)));
    ScriptObject* o = atomToScriptObject(a);
    if (id == 0 || id > o->traits()->getTraitsBindings()->slotCount)
        toplevel->throwVerifyError(1026, toplevel->core()->toErrorString(int32_t(id)));
    return o;
}

// One call's state. The loop keeps its working copies in locals and stores
// the exception position before each instruction; a caught exception resumes
// the loop from what is stored here.
struct Frame {
    MethodEnv* env;
    MethodInfo* method;
    AvmCore* core;
    Toplevel* toplevel;
    MethodSignature* sig;
    MethodBody body;
    Atom* locals;
    Atom* scopes;
    Atom* stackBase;
    const uint8_t* pc; // where the loop starts or resumes
    Atom* sp;          // the top value at that point
    int32_t scopeDepth;
    intptr_t position; // offset of the instruction that may throw
    Multiname name;    // scratch: the name an instruction uses
};

Atom execute(Frame& f);

// Name index of an instruction whose name has no run-time parts, decoded into
// the frame's scratch name.
const Multiname& staticName(Frame& f, uint32_t index)
{
    f.method->pool->parseMultiname(f.name, index);
    if (f.name.isRuntime())
        notImplemented(f.toplevel, f.core, "names with run-time parts");
    return f.name;
}

// A property name whose run-time parts the instruction takes from the stack
// (the name on top, the namespace under it; sp moves below them). *index is
// set when the name is a non-negative int, an element index.
const Multiname& runtimeName(Frame& f, uint32_t index, Atom*& sp, bool* isIndex, uint32_t* elementIndex)
{
    f.method->pool->parseMultiname(f.name, index);
    *isIndex = false;
    if (!f.name.isRuntime())
        return f.name;
    Atom nameAtom = 0;
    if (f.name.isRtname())
        nameAtom = *sp--;
    if (f.name.isRtns()) {
        const Atom ns = *sp--;
        if (!isNamespacePtr(ns))
            f.toplevel->throwTypeError(1034);
        f.name.setNamespace(atomToNamespace(ns));
        f.name.setRtns(false);
    }
    if (f.name.isRtname()) {
        if (atomIsIntptr(nameAtom) && atomGetIntptr(nameAtom) >= 0 && uint64_t(atomGetIntptr(nameAtom)) <= 0xFFFFFFFEu &&
            !f.name.isAttr()) {
            *isIndex = true;
            *elementIndex = uint32_t(atomGetIntptr(nameAtom));
        }
        f.name.setName(f.core->internString(string(f.core, nameAtom)));
        f.name.setRtname(false);
    }
    return f.name;
}

// The innermost scope that has the name: the method's own scopes from the top,
// then its outer chain; 0 when none has it.
Atom findOnScopes(Frame& f, int32_t scopeDepth, const Multiname& name)
{
    for (int32_t i = scopeDepth - 1; i >= 0; i--) {
        const Atom a = f.scopes[i];
        if (!isNullOrUndefined(a) && f.toplevel->hasMultinameProperty(a, &name, f.toplevel->toVTable(a)))
            return a;
    }
    const ScopeChain* outer = f.env->_scope;
    for (int32_t i = outer ? outer->getSize() - 1 : -1; i >= 0; i--) {
        const Atom a = outer->getScope(i);
        if (!isNullOrUndefined(a) && f.toplevel->hasMultinameProperty(a, &name, f.toplevel->toVTable(a)))
            return a;
    }
    return 0;
}

// Calls property name of argv[0] with argc arguments after it: a method,
// getter or slot its traits bind, else a dynamic property that must hold a
// function. A lexical call passes null as the receiver of a function value.
Atom callProperty(Frame& f, const Multiname& name, int32_t argc, Atom* argv, bool lexical)
{
    Toplevel* toplevel = f.toplevel;
    const Atom obj = argv[0];
    if (isNullOrUndefined(obj))
        toplevel->throwNullOrUndefined(obj);
    VTable* vtable = toplevel->toVTable(obj);
    const Binding b = toplevel->getBinding(vtable->traits, &name);
    if (bindingKind(b) != BKIND_NONE)
        return toplevel->callBinding(obj, vtable, b, argc, argv);
    const Atom fn = toplevel->getproperty(obj, &name, vtable);
    if (!isObjectPtr(fn))
        toplevel->throwTypeErrorWithArg(1006, f.core->toErrorString(&name));
    argv[0] = lexical ? nullObjectAtom : obj;
    return atomToScriptObject(fn)->call(argc, argv);
}

// The global object of the script that defines name in the method's
// domain (its initializer run first), or 0.
Atom findDefinition(Frame& f, const Multiname& name)
{
    AbcEnv* abcEnv = f.env->abcEnv();
    return abcEnv && abcEnv->domainEnv ? abcEnv->domainEnv->findGlobal(name) : 0;
}

// The bytes of a domain-memory access of width bytes at addr, else
// RangeError 1506. The range is read at each access, after the operands'
// conversions (which may run script code that moves it); it may be shorter
// than the width, so the test never subtracts the width from the size.
uint8_t* domainMemory(Frame& f, uint32_t addr, uint32_t width)
{
    AbcEnv* abcEnv = f.env->abcEnv();
    DomainEnv* domain = abcEnv ? abcEnv->domainEnv : nullptr;
    const uint32_t size = domain ? domain->memorySize : 0;
    if (!domain || !domain->memoryBase || addr > size || size - addr < width)
        mop_rangeCheckFailed(f.toplevel);
    return domain->memoryBase + addr;
}

template <typename T>
T loadMemory(Frame& f, Atom address)
{
    T value;
    std::memcpy(&value, domainMemory(f, uint32_t(integer(address)), sizeof(T)), sizeof(T));
    return value;
}

template <typename T>
void storeMemory(Frame& f, uint32_t address, T value)
{
    std::memcpy(domainMemory(f, address, sizeof(T)), &value, sizeof(T));
}

// The stack top after a call whose receiver sat at argv: its result there,
// or nothing for the void forms.
Atom* leaveResult(Atom* argv, Atom result, bool isVoid)
{
    if (isVoid)
        return argv - 1;
    *argv = result;
    return argv;
}

// The vtable of the base class of the method's class (super calls).
VTable* superVTable(Frame& f)
{
    VTable* vtable = f.env->vtable();
    if (!vtable || !vtable->base)
        f.toplevel->throwVerifyError(1107);
    return vtable->base;
}

// The class object of class ctraits with the given base class object: its
// two vtables, the scopes its methods run in (the method's scope chain and
// the scopes pushed so far, then the class object for its instances'
// methods), its prototype, and its initializer run.
Atom newClass(Frame& f, Traits* ctraits, Atom baseAtom, int32_t scopeDepth)
{
    Toplevel* toplevel = f.toplevel;
    AvmCore* core = f.core;
    VXgc::GC* gc = core->gc;
    Traits* itraits = ctraits->itraits;
    ClassClosure* base = isObjectPtr(baseAtom) ? atomToScriptObject(baseAtom)->toClassClosure() : nullptr;
    if (itraits->base && !itraits->isInterface() && (!base || !base->ivtable() || base->ivtable()->traits != itraits->base))
        toplevel->throwVerifyError(1107);
    itraits->resolve(toplevel);
    ctraits->resolve(toplevel);
    VTable* ivtable = VTable::create(core, itraits, base ? base->ivtable() : toplevel->object_ivtable, toplevel);
    VTable* cvtable = VTable::create(core, ctraits, toplevel->class_ivtable, toplevel);
    VXgc::writeBarrier(&cvtable->ivtable, ivtable);

    const ScopeChain* outer = f.env->_scope;
    AbcEnv* abcEnv = f.env->abcEnv();
    Namespace* dxns = outer ? outer->getDefaultNamespace() : core->publicNamespace;
    ScopeChain* cscope = ScopeChain::create(gc, cvtable, abcEnv, ctraits->declaringScope, outer, dxns);
    const int32_t outerSize = outer ? outer->getSize() : 0;
    for (int32_t i = 0; i < scopeDepth; i++)
        cscope->setScope(gc, outerSize + i, f.scopes[i]);
    cvtable->linkMethods(cscope);
    ClassClosure* cls = ClassClosure::createClassClosure(cvtable);
    ScopeChain* iscope = ScopeChain::create(gc, ivtable, abcEnv, itraits->declaringScope, cscope, dxns);
    iscope->setScope(gc, cscope->getSize(), cls->toAtom());
    ivtable->linkMethods(iscope);

    // The prototype inherits the base class's; the class object delegates
    // to Class's prototype.
    if (base && base->prototypePtr()) {
        VTable* objectVTable = toplevel->object_ivtable;
        cls->setPrototypePtr(new (gc, objectVTable->traits->getExtraSize())
                                 ScriptObject(objectVTable, base->prototypePtr()));
    }
    if (ClassClosure* classClass = toplevel->getBuiltinClass(abcclass_Class))
        cls->setDelegate(classClass->prototypePtr());
    if (cvtable->init)
        cvtable->init->coerceEnter(cls->toAtom());
    return cls->toAtom();
}

// new ctor(argv[1..argc]); only objects construct (TypeError 1007).
Atom constructValue(Toplevel* toplevel, Atom ctor, int32_t argc, Atom* argv)
{
    if (!isObjectPtr(ctor))
        toplevel->throwTypeError(1007);
    argv[0] = ctor;
    return atomToScriptObject(ctor)->construct(argc, argv);
}

// The global scope: the outer chain's first entry, else the first scope the
// method pushed (null before it has).
Atom globalScope(Frame& f, int32_t scopeDepth)
{
    const ScopeChain* outer = f.env->_scope;
    if (outer && outer->getSize() > 0)
        return outer->getScope(0);
    return scopeDepth > 0 ? f.scopes[0] : nullObjectAtom;
}

// Resumes at the handler that catches the core's current exception, or
// throws it on.
void enterHandler(Frame& f)
{
    Exception* e = f.core->exceptionAddr;
    ExceptionHandler* h = f.core->findExceptionHandler(f.method, f.position, e);
    f.pc = f.body.code + h->target;
    for (int32_t i = 0; i < f.scopeDepth; i++)
        f.scopes[i] = nullObjectAtom;
    f.scopeDepth = 0;
    f.sp = f.stackBase;
    *f.sp = e->atom;
}

// The registers of the optional parameters not given (argc of them were):
// their declared defaults, read from the method's record.
void fillDefaults(Frame& f, int32_t argc)
{
    const uint8_t* p = f.method->info_pos;
    const uint32_t paramCount = readU30Trusted(p);
    readU30Trusted(p); // return type
    for (uint32_t j = 0; j < paramCount; j++)
        readU30Trusted(p);
    readU30Trusted(p); // name
    p++;               // flags
    const uint32_t options = readU30Trusted(p); // 1..paramCount (checked by the reader)
    for (uint32_t j = 0; j < options; j++) {
        const uint32_t index = readU30Trusted(p);
        const uint8_t kind = *p++;
        const uint32_t param = paramCount - options + 1 + j;
        if (int64_t(param) > argc && param < f.body.localCount)
            f.locals[param] = f.method->pool->getLegalDefaultValue(
                f.toplevel, index, kind, f.sig ? f.sig->paramTraits(int32_t(param)) : nullptr);
    }
}

// The largest frame kept on the machine stack.
constexpr size_t kStackFrameBytes = 4000;

Atom run(MethodEnv* env, int32_t argc, Atom* args)
{
    Frame f;
    f.env = env;
    f.method = env->method;
    f.core = env->core();
    f.toplevel = env->toplevel();
    f.body = readMethodBody(f.method);
    MethodInfo* const m = f.method;
    AvmCore* const core = f.core;
    Toplevel* const toplevel = f.toplevel;

    // Small frames live on the machine stack, larger ones in collected
    // memory: either way the collector sees their atoms, and a throw (which
    // runs no destructor) leaves nothing to release.
    const uint64_t frameSize = f.body.frameSize();
    if (frameSize > (uint64_t(64) << 20) / sizeof(Atom))
        toplevel->throwMemoryError(1000);
    const size_t frameBytes = size_t(frameSize ? frameSize : 1) * sizeof(Atom);
    Atom* const frame = frameBytes <= kStackFrameBytes
        ? static_cast<Atom*>(__builtin_alloca(frameBytes))
        : static_cast<Atom*>(core->gc->alloc(frameBytes, VXgc::kContainsPointers));
    f.locals = frame;
    f.scopes = frame + f.body.localCount;
    f.stackBase = f.scopes + f.body.scopeCount;
    for (uint32_t i = 0; i < f.body.localCount; i++)
        f.locals[i] = undefinedAtom;
    for (uint32_t i = 0; i < f.body.scopeCount; i++)
        f.scopes[i] = nullObjectAtom;
    std::memset(f.stackBase, 0, f.body.maxStack * sizeof(Atom)); // no stale words for the collector

    // Arguments: the receiver and the declared ones, coerced.
    f.sig = m->signature;
    const int32_t declared = f.sig ? f.sig->param_count() : 0;
    checkArgumentCount(env, f.sig, argc);
    for (int32_t i = 0; i <= declared && i <= argc && uint32_t(i) < f.body.localCount; i++)
        f.locals[i] = coerceArgument(toplevel, args[i], f.sig ? f.sig->paramTraits(i) : nullptr);
    if ((m->abcFlags & MethodInfo::HAS_OPTIONAL) && argc < declared)
        fillDefaults(f, argc);
    // The register after the declared parameters: the arguments beyond them
    // (rest) or all of them (arguments), as an array.
    if ((m->abcFlags & (MethodInfo::NEED_ARGUMENTS | MethodInfo::NEED_REST)) &&
        uint32_t(declared) + 1 < f.body.localCount) {
        const bool rest = (m->abcFlags & MethodInfo::NEED_REST) != 0;
        const int32_t first = rest ? declared + 1 : 1;
        const int32_t count = argc >= first ? argc - first + 1 : 0;
        f.locals[declared + 1] = ArrayObject::create(toplevel, count, args + first)->toAtom();
    }

    f.pc = f.body.code;
    f.sp = f.stackBase - 1;
    f.scopeDepth = 0;
    f.position = 0;
    if (!(m->flags & MethodInfo::kHasExceptions) || !m->exceptions)
        return execute(f);

    // A method with handlers runs inside an exception frame; a caught
    // exception resumes the loop at its handler, inside a new frame, so that
    // the handler's own throws search the same table.
    for (;;) {
        ExceptionFrame ef;
        Atom result = undefinedAtom;
        bool caught = false;
        TRY(core, ef) { result = execute(f); }
        CATCH(ef)
        {
            caught = true;
            enterHandler(f);
        }
        END_CATCH(ef)
        if (!caught)
            return result;
    }
}

Atom execute(Frame& f)
{
    MethodEnv* const env = f.env;
    MethodInfo* const m = f.method;
    AvmCore* const core = f.core;
    Toplevel* const toplevel = f.toplevel;
    MethodSignature* const sig = f.sig;
    const MethodBody& body = f.body;
    Atom* const locals = f.locals;
    Atom* const scopes = f.scopes;
    const bool interruptible = !(m->flags & MethodInfo::kNonInterruptible);

    Atom* sp = f.sp;
    int32_t scopeDepth = f.scopeDepth;
    const uint8_t* pc = f.pc;
    Instruction in;

    // Branches and switches move pc (from the next instruction, or from the
    // switch itself); a backward move is where a running script notices an
    // interrupt, raised as if at the target (so that a handler covering the
    // loop catches a timeout).
    auto branch = [&](const uint8_t* from, int32_t offset) {
        // from is the next instruction or the switch itself: a branch to
        // itself counts as backward.
        pc = from + offset;
        if (pc <= from && interruptible && core->interruptReason != 0) {
            f.position = pc - body.code;
            handleInterruptMethodEnv(env);
        }
    };

    for (;;) {
        f.position = pc - body.code;
        f.scopeDepth = scopeDepth; // a handler clears the scopes pushed so far
        const uint8_t* next = decodeInstruction(pc, body.codeEnd, in);
        switch (in.opcode) {
        case OP_nop:
        case OP_label:
        case OP_bkpt:
        case OP_debug:
        case OP_debugline:
        case OP_debugfile:
        case OP_bkptline:
        case OP_timestamp:
        case OP_coerce_a:
            break;
        // ---- constants
        case OP_pushnull: *++sp = nullObjectAtom; break;
        case OP_pushundefined: *++sp = undefinedAtom; break;
        case OP_pushtrue: *++sp = trueAtom; break;
        case OP_pushfalse: *++sp = falseAtom; break;
        case OP_pushnan: *++sp = doubleToAtom(core, std::nan("")); break;
        case OP_pushbyte: *++sp = intptrToAtomUnchecked(int8_t(in.a)); break;
        case OP_pushshort: *++sp = intptrToAtomUnchecked(int16_t(in.a)); break;
        case OP_pushint: *++sp = intToAtom(core, m->pool->cpool_int[in.a]); break;
        case OP_pushuint: *++sp = uintToAtom(core, m->pool->cpool_uint[in.a]); break;
        case OP_pushdouble: *++sp = doubleToAtom(core, *m->pool->cpool_double[in.a]); break;
        case OP_pushstring: *++sp = m->pool->getString(in.a)->toAtom(); break;
        // ---- stack and registers
        case OP_pop: sp--; break;
        case OP_dup: sp[1] = sp[0]; sp++; break;
        case OP_swap: { const Atom t = sp[0]; sp[0] = sp[-1]; sp[-1] = t; break; }
        case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3:
            *++sp = locals[in.opcode - OP_getlocal0];
            break;
        case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
            locals[in.opcode - OP_setlocal0] = *sp--;
            break;
        case OP_getlocal: *++sp = locals[in.a]; break;
        case OP_setlocal: locals[in.a] = *sp--; break;
        case OP_kill: locals[in.a] = undefinedAtom; break;
        case OP_inclocal: locals[in.a] = doubleToAtom(core, number(locals[in.a]) + 1); break;
        case OP_declocal: locals[in.a] = doubleToAtom(core, number(locals[in.a]) - 1); break;
        case OP_inclocal_i: locals[in.a] = intToAtom(core, arith::addInt(integer(locals[in.a]), 1)); break;
        case OP_declocal_i: locals[in.a] = intToAtom(core, arith::subtractInt(integer(locals[in.a]), 1)); break;
        // ---- scopes
        case OP_pushscope:
        case OP_pushwith:
            scopes[scopeDepth++] = *sp--;
            break;
        case OP_popscope: scopeDepth--; break;
        case OP_getscopeobject: *++sp = scopes[in.a]; break;
        case OP_newcatch: {
            // The catch scope: an object of the handler's scope traits.
            Traits* t = m->exceptions->exceptions[in.a].scopeTraits;
            t->resolve(toplevel);
            VTable* vt = VTable::create(core, t, toplevel->object_ivtable, toplevel);
            *++sp = (new (core->gc, t->getExtraSize()) ScriptObject(vt, nullptr))->toAtom();
            break;
        }
        case OP_getslot: *sp = slotOwner(toplevel, *sp, in.a)->getSlotAtom(in.a - 1); break;
        case OP_setslot: {
            const Atom value = *sp--;
            slotOwner(toplevel, *sp--, in.a)->coerceAndSetSlot(in.a - 1, value);
            break;
        }
        // ---- conversions
        case OP_convert_i: case OP_coerce_i: *sp = toInt(core, *sp); break;
        case OP_convert_u: case OP_coerce_u: *sp = toUint(core, *sp); break;
        case OP_convert_d: case OP_coerce_d: *sp = toNumber(core, *sp); break;
        case OP_convert_b: case OP_coerce_b: *sp = boolToAtom(boolean(*sp)); break;
        case OP_convert_s: *sp = string(core, *sp)->toAtom(); break;
        case OP_coerce_s:
            *sp = isNullOrUndefined(*sp) ? nullStringAtom : string(core, *sp)->toAtom();
            break;
        case OP_typeof: *sp = typeOf(core, *sp)->toAtom(); break;
        case OP_convert_o:
            if (isNullOrUndefined(*sp))
                toplevel->throwNullOrUndefined(*sp);
            break;
        case OP_coerce_o:
            if (*sp == undefinedAtom)
                *sp = nullObjectAtom;
            break;
        case OP_sxi1: *sp = intptrToAtomUnchecked(-(integer(*sp) & 1)); break;
        case OP_sxi8: *sp = intptrToAtomUnchecked(int8_t(integer(*sp))); break;
        case OP_sxi16: *sp = intptrToAtomUnchecked(int16_t(integer(*sp))); break;
        case OP_pushnamespace: *++sp = m->pool->getNamespace(in.a)->toAtom(); break;
        // ---- objects (names without run-time parts so far)
        case OP_getproperty: {
            bool isIndex;
            uint32_t index = 0;
            const Multiname& name = runtimeName(f, in.a, sp, &isIndex, &index);
            if (isIndex && isObjectPtr(*sp) && atomToScriptObject(*sp)->toArrayObject())
                *sp = atomToScriptObject(*sp)->getUintProperty(index);
            else
                *sp = toplevel->getproperty(*sp, &name, toplevel->toVTable(*sp));
            break;
        }
        case OP_setproperty:
        case OP_initproperty: {
            const Atom value = *sp--;
            bool isIndex;
            uint32_t index = 0;
            const Multiname& name = runtimeName(f, in.a, sp, &isIndex, &index);
            const Atom obj = *sp--;
            if (isIndex && isObjectPtr(obj) && atomToScriptObject(obj)->toArrayObject()) {
                atomToScriptObject(obj)->setUintProperty(index, value);
                break;
            }
            VTable* vtable = toplevel->toVTable(obj);
            if (in.opcode == OP_initproperty && isObjectPtr(obj)) {
                // Initialisation may write what later writes may not: a
                // constant or a class's slot.
                const Binding b = toplevel->getBinding(vtable->traits, &name);
                if (isSlotBinding(b)) {
                    atomToScriptObject(obj)->coerceAndSetSlot(uint32_t(bindingIndex(b)), value);
                    break;
                }
            }
            toplevel->setproperty(obj, &name, value, vtable);
            break;
        }
        case OP_deleteproperty: {
            bool isIndex;
            uint32_t index = 0;
            const Multiname& name = runtimeName(f, in.a, sp, &isIndex, &index);
            const Atom obj = *sp;
            if (isNullOrUndefined(obj))
                toplevel->throwNullOrUndefined(obj);
            bool deleted = true;
            if (isObjectPtr(obj)) {
                ScriptObject* o = atomToScriptObject(obj);
                deleted = isIndex && o->toArrayObject() ? o->delUintProperty(index) : o->deleteMultinameProperty(&name);
            }
            *sp = boolToAtom(deleted);
            break;
        }
        case OP_newfunction: {
            // The function keeps the scopes it is made in: the method's
            // outer chain, then the scopes pushed so far.
            MethodInfo* fm = m->pool->methods[in.a];
            const ScopeChain* outer = env->_scope;
            Namespace* dxns = outer ? outer->getDefaultNamespace() : core->publicNamespace;
            ScopeChain* scope = ScopeChain::create(core->gc, outer ? outer->_vtable : nullptr, env->abcEnv(),
                                                   fm->declaringScope, outer, dxns);
            const int32_t base = outer ? outer->getSize() : 0;
            for (int32_t i = 0; i < scopeDepth; i++)
                scope->setScope(core->gc, base + i, f.scopes[i]);
            *++sp = FunctionObject::create(toplevel, MethodEnv::create(core->gc, fm, scope))->toAtom();
            break;
        }
        case OP_newactivation: {
            Traits* t = m->activationTraits;
            VTable* vtable = VTable::create(core, t, toplevel->object_ivtable, toplevel);
            *++sp = (new (core->gc, t->getExtraSize()) ScriptObject(vtable, nullptr))->toAtom();
            break;
        }
        // ---- domain memory: the address on top, a stored value below it
        case OP_li8: *sp = intToAtom(core, loadMemory<uint8_t>(f, *sp)); break;
        case OP_li16: *sp = intToAtom(core, loadMemory<uint16_t>(f, *sp)); break;
        case OP_li32: *sp = intToAtom(core, loadMemory<int32_t>(f, *sp)); break;
        case OP_lf32: *sp = doubleToAtom(core, double(loadMemory<float>(f, *sp))); break;
        case OP_lf64: *sp = doubleToAtom(core, loadMemory<double>(f, *sp)); break;
        case OP_si8:
        case OP_si16:
        case OP_si32: {
            const uint32_t address = uint32_t(integer(sp[0]));
            const int32_t value = integer(sp[-1]);
            if (in.opcode == OP_si8)
                storeMemory(f, address, uint8_t(value));
            else if (in.opcode == OP_si16)
                storeMemory(f, address, uint16_t(value));
            else
                storeMemory(f, address, value);
            sp -= 2;
            break;
        }
        case OP_sf32:
        case OP_sf64: {
            const uint32_t address = uint32_t(integer(sp[0]));
            const double value = number(sp[-1]);
            if (in.opcode == OP_sf32)
                storeMemory(f, address, float(value));
            else
                storeMemory(f, address, value);
            sp -= 2;
            break;
        }
        case OP_newclass: *sp = newClass(f, m->pool->cinits[in.a], *sp, scopeDepth); break;
        case OP_constructsuper: {
            // The receiver and in.a arguments: the base class's constructor
            // runs on the receiver.
            // Object's own constructor has no base to run.
            Atom* argv = sp - in.a;
            VTable* vtable = env->vtable();
            VTable* base = vtable ? vtable->base : nullptr;
            if (base && base->init)
                base->init->coerceEnter(int32_t(in.a), argv);
            sp = argv - 1;
            break;
        }
        case OP_callsuper:
        case OP_callsupervoid: {
            const Multiname& name = staticName(f, in.a);
            Atom* argv = sp - in.b;
            VTable* base = superVTable(f);
            const Binding b = toplevel->getBinding(base->traits, &name);
            if (bindingKind(b) == BKIND_NONE)
                toplevel->throwReferenceError(1070, &name, base->traits);
            const Atom result = toplevel->callBinding(argv[0], base, b, int32_t(in.b), argv);
            sp = leaveResult(argv, result, in.opcode == OP_callsupervoid);
            break;
        }
        case OP_getsuper: {
            const Multiname& name = staticName(f, in.a);
            *sp = toplevel->getproperty(*sp, &name, superVTable(f));
            break;
        }
        case OP_setsuper: {
            const Multiname& name = staticName(f, in.a);
            const Atom value = *sp--;
            const Atom obj = *sp--;
            toplevel->setproperty(obj, &name, value, superVTable(f));
            break;
        }
        case OP_newarray: {
            // in.a values, the first deepest.
            Atom* values = sp - intptr_t(in.a) + 1;
            const Atom array = ArrayObject::create(toplevel, int32_t(in.a), values)->toAtom();
            sp = values;
            *sp = array;
            break;
        }
        case OP_newobject: {
            // n name and value pairs, the first pair deepest.
            ScriptObject* o = toplevel->requireBuiltinClass(abcclass_Object)->newScriptObjectInstance();
            sp -= 2 * intptr_t(in.a);
            for (uint32_t i = 0; i < in.a; i++) {
                const Atom name = core->internString(string(core, sp[1 + 2 * i]))->toAtom();
                o->setAtomProperty(name, sp[2 + 2 * i]);
            }
            *++sp = o->toAtom();
            break;
        }
        case OP_findpropstrict:
        case OP_findproperty:
        case OP_getlex: {
            const Multiname& name = staticName(f, in.a);
            Atom owner = findOnScopes(f, scopeDepth, name);
            if (owner == 0)
                owner = findDefinition(f, name);
            if (owner == 0) {
                if (in.opcode == OP_findproperty)
                    owner = globalScope(f, scopeDepth);
                else
                    toplevel->throwReferenceError(1065, &name);
            }
            *++sp = in.opcode == OP_getlex ? toplevel->getproperty(owner, &name, toplevel->toVTable(owner)) : owner;
            break;
        }
        case OP_callproperty:
        case OP_callpropvoid:
        case OP_callproplex: {
            // The receiver and in.b arguments: argv[0] is the receiver's slot.
            const Multiname& name = staticName(f, in.a);
            Atom* argv = sp - in.b;
            const Atom result = callProperty(f, name, int32_t(in.b), argv, in.opcode == OP_callproplex);
            sp = leaveResult(argv, result, in.opcode == OP_callpropvoid);
            break;
        }
        case OP_call: {
            // The function, the receiver and in.a arguments: argv[0] is the
            // receiver's slot, the function sits below it.
            Atom* argv = sp - in.a;
            const Atom fn = argv[-1];
            if (!isObjectPtr(fn))
                toplevel->throwTypeErrorWithArg(1006, core->constant(kstr_value));
            sp = argv - 1;
            *sp = atomToScriptObject(fn)->call(int32_t(in.a), argv);
            break;
        }
        case OP_construct: {
            // The constructor and in.a arguments: argv[0] is the
            // constructor's slot, which receives the new object.
            Atom* argv = sp - in.a;
            *argv = constructValue(toplevel, *argv, int32_t(in.a), argv);
            sp = argv;
            break;
        }
        case OP_constructprop: {
            const Multiname& name = staticName(f, in.a);
            Atom* argv = sp - in.b;
            const Atom obj = *argv;
            if (isNullOrUndefined(obj))
                toplevel->throwNullOrUndefined(obj);
            *argv = constructValue(toplevel, toplevel->getproperty(obj, &name, toplevel->toVTable(obj)),
                                   int32_t(in.b), argv);
            sp = argv;
            break;
        }
        // ---- enumeration (own properties of objects so far)
        case OP_hasnext: {
            const int32_t index = integer(*sp--);
            *sp = intToAtom(core, isObjectPtr(*sp) ? atomToScriptObject(*sp)->nextNameIndex(index) : 0);
            break;
        }
        case OP_hasnext2: {
            // Register a holds the object, register b the position; past the
            // object's own names the walk goes on along its delegates.
            Atom obj = locals[in.a];
            int32_t index = integer(locals[in.b]);
            bool more = false;
            while (isObjectPtr(obj)) {
                ScriptObject* o = atomToScriptObject(obj);
                index = o->nextNameIndex(index);
                if (index != 0) {
                    more = true;
                    break;
                }
                obj = o->getDelegate() ? o->getDelegate()->toAtom() : nullObjectAtom;
            }
            locals[in.a] = more ? obj : nullObjectAtom;
            locals[in.b] = intToAtom(core, more ? index : 0);
            *++sp = boolToAtom(more);
            break;
        }
        case OP_nextname:
        case OP_nextvalue: {
            const int32_t index = integer(*sp--);
            if (!isObjectPtr(*sp))
                *sp = undefinedAtom;
            else if (in.opcode == OP_nextname)
                *sp = atomToScriptObject(*sp)->nextName(index);
            else
                *sp = atomToScriptObject(*sp)->nextValue(index);
            break;
        }
        case OP_getglobalscope: *++sp = globalScope(f, scopeDepth); break;
        case OP_istypelate: sp--; *sp = boolToAtom(AvmCore::istype(sp[0], toplevel->toClassITraits(sp[1]))); break;
        case OP_astypelate:
            sp--;
            if (!AvmCore::istype(sp[0], toplevel->toClassITraits(sp[1])))
                *sp = nullObjectAtom;
            break;
        case OP_in: sp--; *sp = toplevel->in(sp[0], sp[1]); break;
        case OP_instanceof: sp--; *sp = toplevel->instanceof(sp[0], sp[1]); break;
        case OP_not: *sp = boolToAtom(!boolean(*sp)); break;
        // ---- arithmetic
        case OP_negate: *sp = doubleToAtom(core, -number(*sp)); break;
        case OP_increment: *sp = doubleToAtom(core, number(*sp) + 1); break;
        case OP_decrement: *sp = doubleToAtom(core, number(*sp) - 1); break;
        case OP_negate_i: *sp = intToAtom(core, arith::negateInt(integer(*sp))); break;
        case OP_increment_i: *sp = intToAtom(core, arith::addInt(integer(*sp), 1)); break;
        case OP_decrement_i: *sp = intToAtom(core, arith::subtractInt(integer(*sp), 1)); break;
        case OP_bitnot: *sp = intToAtom(core, ~integer(*sp)); break;
        case OP_add: sp--; *sp = arith::add(core, sp[0], sp[1]); break;
        case OP_subtract: sp--; *sp = doubleToAtom(core, number(sp[0]) - number(sp[1])); break;
        case OP_multiply: sp--; *sp = doubleToAtom(core, number(sp[0]) * number(sp[1])); break;
        case OP_divide: sp--; *sp = doubleToAtom(core, number(sp[0]) / number(sp[1])); break;
        case OP_modulo: sp--; *sp = arith::modulo(core, sp[0], sp[1]); break;
        case OP_add_i: sp--; *sp = intToAtom(core, arith::addInt(integer(sp[0]), integer(sp[1]))); break;
        case OP_subtract_i: sp--; *sp = intToAtom(core, arith::subtractInt(integer(sp[0]), integer(sp[1]))); break;
        case OP_multiply_i: sp--; *sp = intToAtom(core, arith::multiplyInt(integer(sp[0]), integer(sp[1]))); break;
        case OP_lshift:
            sp--;
            *sp = intToAtom(core, int32_t(uint32_t(integer(sp[0])) << shiftCount(sp[1])));
            break;
        case OP_rshift: sp--; *sp = intToAtom(core, integer(sp[0]) >> shiftCount(sp[1])); break;
        case OP_urshift: sp--; *sp = uintToAtom(core, uint32_t(integer(sp[0])) >> shiftCount(sp[1])); break;
        case OP_bitand: sp--; *sp = intToAtom(core, integer(sp[0]) & integer(sp[1])); break;
        case OP_bitor: sp--; *sp = intToAtom(core, integer(sp[0]) | integer(sp[1])); break;
        case OP_bitxor: sp--; *sp = intToAtom(core, integer(sp[0]) ^ integer(sp[1])); break;
        // ---- comparisons
        case OP_equals: sp--; *sp = equals(core, sp[0], sp[1]); break;
        case OP_strictequals: sp--; *sp = stricteq(core, sp[0], sp[1]); break;
        case OP_lessthan: sp--; *sp = boolToAtom(lessThan(core, sp[0], sp[1])); break;
        case OP_lessequals: sp--; *sp = boolToAtom(lessEquals(core, sp[0], sp[1])); break;
        case OP_greaterthan: sp--; *sp = boolToAtom(lessThan(core, sp[1], sp[0])); break;
        case OP_greaterequals: sp--; *sp = boolToAtom(lessEquals(core, sp[1], sp[0])); break;
        // ---- branches
        case OP_jump: branch(next, in.offset); continue;
        case OP_iftrue: case OP_iffalse: {
            const bool taken = boolean(*sp--) == (in.opcode == OP_iftrue);
            if (taken) {
                branch(next, in.offset);
                continue;
            }
            break;
        }
        case OP_ifeq: case OP_ifne: case OP_ifstricteq: case OP_ifstrictne:
        case OP_iflt: case OP_ifle: case OP_ifgt: case OP_ifge:
        case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge: {
            const Atom a = sp[-1];
            const Atom b = sp[0];
            sp -= 2;
            bool taken;
            switch (in.opcode) {
            case OP_ifeq: taken = equals(core, a, b) == trueAtom; break;
            case OP_ifne: taken = equals(core, a, b) != trueAtom; break;
            case OP_ifstricteq: taken = stricteq(core, a, b) == trueAtom; break;
            case OP_ifstrictne: taken = stricteq(core, a, b) != trueAtom; break;
            case OP_iflt: taken = lessThan(core, a, b); break;
            case OP_ifle: taken = lessEquals(core, a, b); break;
            case OP_ifgt: taken = lessThan(core, b, a); break;
            case OP_ifge: taken = lessEquals(core, b, a); break;
            case OP_ifnlt: taken = !lessThan(core, a, b); break;
            case OP_ifnle: taken = !lessEquals(core, a, b); break;
            case OP_ifngt: taken = !lessThan(core, b, a); break;
            default: taken = !lessEquals(core, b, a); break; // ifnge
            }
            if (taken) {
                branch(next, in.offset);
                continue;
            }
            break;
        }
        case OP_lookupswitch: {
            // Offsets are from the switch instruction itself.
            const uint32_t c = arith::switchCase(*sp--, in.caseCount);
            const int32_t offset = c < in.caseCount ? readS24(in.cases + 3 * size_t(c)) : in.offset;
            branch(pc, offset);
            continue;
        }
        // ---- leaving
        case OP_returnvoid: return undefinedAtom;
        case OP_returnvalue: {
            Traits* rt = sig ? sig->returnTraits() : nullptr;
            return rt ? toplevel->coerceAtom(*sp, rt) : *sp;
        }
        case OP_throw: core->throwAtom(*sp);
        default:
            notImplemented(toplevel, core, kOpcodeInfo[in.opcode].name ? kOpcodeInfo[in.opcode].name : "opcode");
        }
        pc = next;
    }
}

} // namespace

Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* args)
{
    AvmCore* core = env->core();
    const char marker = 0;
    if (uintptr_t(&marker) < core->stackCheckLimit)
        handleStackOverflowMethodEnv(env);
    return run(env, argc, args);
}

void mop_rangeCheckFailed(Toplevel* toplevel) { toplevel->throwRangeError(1506); }

} // namespace tervinx
