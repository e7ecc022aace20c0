#include "tervinx/abc/Verifier.h"

#include "tervinx/abc/AbcBytes.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstdio>
#include <cstring>

namespace tervinx {

using namespace abc;

namespace {

constexpr int kScratch = VXgc::kZero | VXgc::kContainsPointers;

// Error ids of the verifier.
constexpr int32_t kIllegalOpcodeError = 1011;
constexpr int32_t kLastInstructionExceedsCodeSizeError = 1012;
constexpr int32_t kFindVarWithNoScopeError = 1013;
constexpr int32_t kIllegalSetDxns = 1015;
constexpr int32_t kScopeStackOverflowError = 1017;
constexpr int32_t kScopeStackUnderflowError = 1018;
constexpr int32_t kGetScopeObjectBoundsError = 1019;
constexpr int32_t kCannotFallOffMethodError = 1020;
constexpr int32_t kInvalidBranchTargetError = 1021;
constexpr int32_t kStackOverflowError = 1023;
constexpr int32_t kStackUnderflowError = 1024;
constexpr int32_t kInvalidRegisterError = 1025;
constexpr int32_t kSlotExceedsCountError = 1026;
constexpr int32_t kStackDepthUnbalancedError = 1030;
constexpr int32_t kScopeDepthUnbalancedError = 1031;
constexpr int32_t kIllegalSuperCallError = 1035;
constexpr int32_t kCannotVerifyUntilReferencedError = 1039;
constexpr int32_t kIllegalEarlyBindingError = 1051;
constexpr int32_t kIllegalExceptionHandlerError = 1054;
constexpr int32_t kIllegalOperandTypeError = 1058;
constexpr int32_t kWrongArgumentCountError = 1063;
constexpr int32_t kCannotMergeTypesError = 1068;
constexpr int32_t kIllegalMethodDispIdError = 1072;
constexpr int32_t kIllegalOpMultinameError = 1078;
constexpr int32_t kUnknownScopeError = 1101;
constexpr int32_t kUnboundFunctionCallError = 1109;
constexpr int32_t kActivationWithoutFlagError = 1113;
constexpr int32_t kNoGlobalScopeError = 1114;
constexpr int32_t kHasNext2DistinctRegistersError = 1124;
constexpr int32_t kOutOfMemoryError = 1000;

constexpr uint32_t kMaxHandlers = 214748365; // 20-byte records must not wrap 32 bits

bool isBuiltin(const Traits* t, int code) { return t && t->builtinType == code; }

// The signature of m, resolved through toplevel when the reader could not
// resolve it (a type named there raises its VerifyError now).
MethodSignature* signatureOf(MethodInfo* m, Toplevel* toplevel)
{
    if (!m->signature && m->info_pos)
        m->setSignature(m->pool->resolveSignature(m, toplevel));
    return m->signature;
}

CodeWriter s_nothing;

} // namespace

// ---------------------------------------------------------------------------
// Set-up

Verifier::Verifier(MethodInfo* m, Toplevel* toplevel_, const ScopeTypeChain* outer_)
    : method(m)
    , sig(signatureOf(m, toplevel_))
    , pool(m->pool)
    , toplevel(toplevel_)
    , core(m->pool->core)
    , outer(outer_)
    , verbose((m->pool->verbose & kVerboseVerify) != 0)
{
}

const ScopeTypeChain* Verifier::declaringScopeOf(MethodInfo* m)
{
    if (m->declaringScope)
        return m->declaringScope;
    return m->declaringTraits ? m->declaringTraits->declaringScope : nullptr;
}

const ScopeTypeChain* Verifier::outerScopeOf(MethodInfo* m)
{
    Traits* t = m->declaringTraits;
    if (t && t->posType == TRAITSTYPE_SCRIPT && !t->declaringScope) {
        VXgc::GC* gc = m->pool->core->gc;
        VXgc::writeBarrier(&t->declaringScope, ScopeTypeChain::create(gc, t, nullptr, nullptr, 0, nullptr, t));
    }
    return declaringScopeOf(m);
}

void Verifier::fail(int32_t id, String* a1, String* a2, String* a3)
{
    // Verify once more with the trace on, so that the console shows where
    // and why the body was refused; only when there is a console to show it
    // on, and never from the traced run itself. Its own error is dropped.
    const TextWriter& console = core->console();
    if (!verbose && (console.plainStream || console.collectedStream)) {
        Verifier traced(method, toplevel, outer);
        traced.verbose = true;
        traced.tryFrom = tryFrom;
        traced.tryTo = tryTo;
        ExceptionFrame ef;
        TRY(core, ef) { traced.verifyMethod(); }
        CATCH(ef) {}
        END_CATCH(ef)
    }
    toplevel->throwVerifyError(id, a1, a2, a3);
}

void Verifier::traceValue(const AbstractValue& v)
{
    TextWriter& w = core->console();
    if (v.traits)
        v.traits->print(w);
    else
        w.writeChar('*');
    const int c = v.traits ? int(v.traits->builtinType) : int(BUILTIN_any);
    if (v.notNull && (!v.traits || (c != BUILTIN_int_t && c != BUILTIN_number_t && c != BUILTIN_uint_t &&
                                    c != BUILTIN_boolean_t && c != BUILTIN_null_t && c != BUILTIN_void_t)))
        w.writeChar('~');
    if (v.kinds) {
        static const char kLetters[] = {'A', 'S', 'N', 'O', 'I', 'U', 'B', 'D'};
        w.writeChar('[');
        for (int k = 0; k < 8; k++) {
            if (v.kinds & (1 << k))
                w.writeChar(kLetters[k]);
        }
        w.writeChar(']');
    }
}

void Verifier::traceState(const char* prefix, const uint8_t* at)
{
    TextWriter& w = core->console();
    char head[64];
    if (at)
        std::snprintf(head, sizeof(head), "%s%d:", prefix, int(at - codeStart));
    else
        std::snprintf(head, sizeof(head), "%s", prefix);
    char padded[80];
    std::snprintf(padded, sizeof(padded), "%-23s", head);
    w.writeChars(padded).writeChar('[');
    for (int32_t i = 0; i < localCount; i++) {
        if (i)
            w.writeChar(' ');
        traceValue(state->values[i]);
    }
    w.writeChars("] {");
    for (int32_t i = 0; i < state->scopeDepth; i++) {
        if (i)
            w.writeChar(' ');
        traceValue(state->values[scopeBase + i]);
    }
    w.writeChars("} (");
    int32_t first = 0;
    if (state->stackDepth > 20) {
        first = state->stackDepth - 20;
        w.writeChars("...").writeInt(stackBase + first).writeChars(": ");
    }
    for (int32_t i = first; i < state->stackDepth; i++) {
        if (i > first)
            w.writeChar(' ');
        traceValue(state->values[stackBase + i]);
    }
    w.writeChar(')');
    if (state->targetOfBackwardsBranch)
        w.writeChars(" B");
    if (state->targetOfException)
        w.writeChars(" E");
    w.writeChar('\n');
}

void Verifier::traceInstruction(const uint8_t* pc, const Instruction& in)
{
    TextWriter& w = core->console();
    w.writeChars("  ").writeInt(int32_t(pc - codeStart)).writeChar(':');
    w.writeChars(kOpcodeInfo[in.opcode].name ? kOpcodeInfo[in.opcode].name : "?");
    switch (kOpcodeInfo[in.opcode].layout) {
    case kU30:
    case kU8:
        w.writeChar(' ').writeUInt(in.a);
        break;
    case kU30U30:
        w.writeChar(' ').writeUInt(in.a).writeChar(' ').writeUInt(in.b);
        break;
    case kS24:
        w.writeChar(' ').writeInt(in.offset);
        break;
    case kSwitch:
        w.writeChar(' ').writeInt(in.offset).writeChar(' ').writeUInt(in.caseCount);
        break;
    default:
        break;
    }
    w.writeChar('\n');
}

void Verifier::failInts(int32_t id, int64_t a1, int64_t a2)
{
    fail(id, core->doubleToString(double(a1)), a2 >= 0 ? core->doubleToString(double(a2)) : nullptr);
}

String* Verifier::typeName(Traits* t) const
{
    return t ? core->toErrorString(t) : core->constant(kstr_asterisk);
}

void Verifier::readBodyHeader()
{
    const uint8_t* p = method->body_pos;
    const uint32_t ms = readU30Trusted(p);
    const uint32_t locals = readU30Trusted(p);
    const uint32_t initScope = readU30Trusted(p);
    const uint32_t maxScopeDepth = readU30Trusted(p);
    codeLength = readU30Trusted(p);
    codeStart = p;
    codeEnd = p + codeLength;
    // Each field is below 2^30 (the reader checked); their sum is computed
    // in 64 bits and capped so that no frame index can wrap.
    const int64_t scopes = int64_t(maxScopeDepth) - int64_t(initScope);
    const int64_t size = int64_t(ms) + int64_t(locals) + (scopes > 0 ? scopes : 0);
    if (scopes < 0 || size > 0x0FFFFFFF)
        toplevel->throwVerifyError(kCorruptABCError);
    maxStack = int32_t(ms);
    localCount = int32_t(locals);
    maxScope = int32_t(scopes);
    frameSize = int32_t(size);
    scopeBase = localCount;
    stackBase = localCount + maxScope;
}

void Verifier::readHandlerTable()
{
    if (handlers || !(method->flags & MethodInfo::kHasExceptions))
        return;
    const uint8_t* p = codeEnd;
    const uint32_t count = readU30Trusted(p);
    if (count == 0)
        return;
    if (count > kMaxHandlers)
        toplevel->throwVerifyError(kIllegalExceptionHandlerError);
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(core->gc, int32_t(count));
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t from = readU30Trusted(p);
        const uint32_t to = readU30Trusted(p);
        const uint32_t target = readU30Trusted(p);
        const uint32_t typeIndex = readU30Trusted(p);
        const uint32_t nameIndex = readU30Trusted(p);
        Traits* type = typeIndex ? resolveTypeOperand(typeIndex) : nullptr;
        Traits* scope = core->traits.object_itraits;
        if (nameIndex) {
            Multiname m;
            readMultiname(nameIndex, m);
            if (!m.getName() || m.isAttr() || m.isRuntime() || m.isNsset() || !m.getNamespace())
                fail(kCorruptABCError);
            scope = Traits::newCatchTraits(toplevel, pool, type, m.getName(), m.getNamespace());
        }
        if (!(from <= to && to <= target && target < codeLength))
            fail(kIllegalExceptionHandlerError);
        if (!tryFrom || codeStart + from < tryFrom)
            tryFrom = codeStart + from;
        if (codeStart + to > tryTo)
            tryTo = codeStart + to;
        ExceptionHandler& h = table->exceptions[i];
        VXgc::writeBarrier(&h.traits, type);
        VXgc::writeBarrier(&h.scopeTraits, scope);
        h.from = intptr_t(from);
        h.to = intptr_t(to);
        h.target = intptr_t(target);
    }
    handlers = table;
    VXgc::writeBarrier(&method->exceptions, table);
}

FrameState* Verifier::newState()
{
    // Block states times the frame size are bounded by a budget, so that a
    // body with many branches and a huge frame cannot exhaust memory.
    const uint64_t bytes = uint64_t(frameSize) * sizeof(AbstractValue) + sizeof(FrameState);
    stateBytes += bytes;
    if (stateBytes > kStateBudget)
        toplevel->throwMemoryError(kOutOfMemoryError);
    VXgc::GC* gc = core->gc;
    FrameState* s = static_cast<FrameState*>(gc->alloc(sizeof(FrameState), kScratch));
    s->values = static_cast<AbstractValue*>(
        gc->alloc(size_t(frameSize ? frameSize : 1) * sizeof(AbstractValue), kScratch));
    s->withBase = -1;
    return s;
}

void Verifier::copyState(FrameState* to, const FrameState* from) const
{
    to->scopeDepth = from->scopeDepth;
    to->stackDepth = from->stackDepth;
    to->withBase = from->withBase;
    to->targetOfBackwardsBranch = from->targetOfBackwardsBranch;
    to->targetOfException = from->targetOfException;
    std::memcpy(to->values, from->values, size_t(frameSize) * sizeof(AbstractValue));
}

uint8_t Verifier::storageKindOf(Traits* t)
{
    return uint8_t(1u << (t ? storageKindOfBuiltinType(t->builtinType) : SST_atom));
}

void Verifier::setValue(int32_t i, Traits* t, bool notNull)
{
    AbstractValue& v = state->values[i];
    v.traits = t;
    v.notNull = notNull ? 1 : 0;
    v.isWith = 0;
    v.kinds = storageKindOf(t);
}

void Verifier::buildEntryFrame()
{
    const int32_t params = sig ? sig->param_count() : 0;
    if (params >= localCount)
        toplevel->throwVerifyError(kCorruptABCError);
    Traits* owner = method->declaringTraits;
    const bool isInit = owner && owner->init == method;
    if (!isInit && !declaringScopeOf(method))
        fail(kUnknownScopeError, method->getMethodName());
    state = newState();
    state->pc = codeStart;
    for (int32_t i = 0; i <= params; i++)
        setValue(i, sig ? sig->paramTraits(i) : nullptr, i == 0);
    int32_t next = params + 1;
    if (method->abcFlags & (MethodInfo::NEED_REST | MethodInfo::NEED_ARGUMENTS)) {
        if (next >= localCount)
            failInts(kInvalidRegisterError, next);
        setValue(next++, core->traits.array_itraits, true);
    }
    for (int32_t i = next; i < localCount; i++)
        setValue(i, nullptr, false);
}

// ---------------------------------------------------------------------------
// The two passes

void Verifier::verifyMethod(CodeWriter* w)
{
    if (!method->body_pos)
        toplevel->throwVerifyError(kNotImplementedError, method->getMethodName());
    if (!method->declaringTraits && !method->declaringScope)
        fail(kCannotVerifyUntilReferencedError);
    writer = &s_nothing;

    // Typecheck pass: follow control flow until no block state changes.
    emitPass = false;
    if (verbose) {
        TextWriter& w = core->console();
        w.writeChars("\ntypecheck ");
        method->print(w);
        w.writeChar('\n');
    }
    readBodyHeader();
    readHandlerTable();
    buildEntryFrame();
    writer->beginMethod(state, codeStart);
    if (codeLength == 0)
        verifyRun(codeStart);
    else if (*codeStart == OP_label)
        reachTarget(codeStart - 1, codeStart, false);
    else
        verifyRun(codeStart);
    while (FrameState* b = worklist) {
        worklist = b->next;
        b->next = nullptr;
        b->queued = false;
        verifyRun(enterBlock(b));
    }
    writer->endMethod(state);

    // Emitting pass: every block once, in code order, from its state.
    writer = w ? w : &s_nothing;
    emitPass = true;
    if (verbose) {
        TextWriter& tw = core->console();
        tw.writeChars("\nverify ");
        method->print(tw);
        tw.writeChar('\n');
    }
    readBodyHeader();
    buildEntryFrame();
    writer->beginMethod(state, codeStart);
    const uint8_t* endOfRun = codeStart;
    if (!isBlockStart(codeStart))
        endOfRun = verifyRun(codeStart);
    for (int32_t i = 0; i < blockCount; i++) {
        const uint8_t* p = enterBlock(blocks[i]);
        if (p < endOfRun)
            fail(kInvalidBranchTargetError);
        endOfRun = verifyRun(p);
    }
    state->pc = codeEnd;
    writer->endMethod(state);
}

const uint8_t* Verifier::enterBlock(FrameState* block)
{
    copyState(state, block);
    state->pc = block->pc;
    if (verbose)
        traceState("B", block->pc);
    writer->beginBlock(state);
    return block->pc;
}

void Verifier::addExceptionEdges(const uint8_t* pc, bool startAfterBackwardBranch)
{
    (void)startAfterBackwardBranch;
    if (!handlers || pc < tryFrom || pc >= tryTo)
        return;
    for (int32_t i = 0; i < handlers->exception_count; i++) {
        const ExceptionHandler& h = handlers->exceptions[i];
        if (pc < codeStart + h.from || pc >= codeStart + h.to)
            continue;
        const int32_t stackDepth = state->stackDepth;
        const int32_t scopeDepth = state->scopeDepth;
        const int32_t withBase = state->withBase;
        const AbstractValue first = maxStack > 0 ? state->values[stackBase] : AbstractValue{};
        if (maxStack < 1)
            fail(kStackOverflowError);
        state->stackDepth = 0;
        state->scopeDepth = 0;
        state->withBase = -1;
        push(h.traits, false);
        reachTarget(pc, codeStart + h.target, true);
        state->stackDepth = stackDepth;
        state->scopeDepth = scopeDepth;
        state->withBase = withBase;
        state->values[stackBase] = first;
        exceptionEdges = true;
    }
}

const uint8_t* Verifier::verifyRun(const uint8_t* start)
{
    const bool backwardTarget = state->targetOfBackwardsBranch;
    state->targetOfBackwardsBranch = false;
    state->targetOfException = false;
    const uint8_t* pc = start;
    while (pc < codeEnd) {
        writer->beforeInstruction(state, pc);
        const uint8_t op = *pc;
        if (!isLegalInInput(op))
            fail(kIllegalOpcodeError, method->getMethodName(), core->intToString(op),
                 core->intToString(int32_t(pc - codeStart)));
        state->pc = pc;
        if (pc != start && (op == OP_label || isBlockStart(pc))) {
            reachTarget(pc - 1, pc, false);
            return pc;
        }
        if (kOpcodeInfo[op].canThrow || (pc == start && backwardTarget))
            addExceptionEdges(pc, pc == start && backwardTarget);
        Instruction in;
        const uint8_t* next = decodeInstruction(pc, codeEnd, in);
        if (!next)
            fail(kLastInstructionExceedsCodeSizeError);
        if (in.wideU30 && op != OP_pushshort)
            fail(kCorruptABCError);
        if (verbose)
            traceInstruction(pc, in);
        verifyInstruction(pc, in, next);
        if (op == OP_jump || op == OP_lookupswitch || op == OP_throw || op == OP_returnvoid ||
            op == OP_returnvalue) {
            writer->afterInstruction(state, pc, op);
            return next;
        }
        writer->afterInstruction(state, pc, op);
        if (verbose)
            traceState("");
        pc = next;
    }
    fail(kCannotFallOffMethodError);
}

// ---------------------------------------------------------------------------
// Blocks and merging

FrameState* Verifier::blockAt(const uint8_t* pc) const
{
    int32_t lo = 0, hi = blockCount - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (blocks[mid]->pc == pc)
            return blocks[mid];
        if (blocks[mid]->pc < pc)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

int32_t Verifier::blockIndexBefore(const uint8_t* pc) const
{
    int32_t lo = 0, hi = blockCount - 1, found = -1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (blocks[mid]->pc < pc) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

void Verifier::insertBlock(FrameState* s)
{
    if (blockCount == blockCapacity) {
        const int32_t capacity = blockCapacity ? blockCapacity * 2 : 64;
        FrameState** grown = static_cast<FrameState**>(core->gc->alloc(size_t(capacity) * sizeof(FrameState*), kScratch));
        if (blockCount)
            std::memcpy(grown, blocks, size_t(blockCount) * sizeof(FrameState*));
        blocks = grown;
        blockCapacity = capacity;
    }
    const int32_t at = blockIndexBefore(s->pc) + 1;
    std::memmove(&blocks[at + 1], &blocks[at], size_t(blockCount - at) * sizeof(FrameState*));
    blocks[at] = s;
    blockCount++;
}

void Verifier::reachTarget(const uint8_t* from, const uint8_t* target, bool exceptionEdge)
{
    if (emitPass)
        return;
    if (target < codeStart || target >= codeEnd)
        fail(kInvalidBranchTargetError);
    const bool backward = target <= from;
    FrameState* block = blockAt(target);
    if (backward && !block && *target != OP_label)
        fail(kInvalidBranchTargetError);
    bool changed;
    if (block) {
        changed = mergeInto(block);
    } else {
        if (!backward) {
            // A block verified as one run through the target must now end
            // there: verify it again.
            const int32_t before = blockIndexBefore(target);
            if (before >= 0 && blocks[before]->pc > from && !blocks[before]->queued) {
                FrameState* again = blocks[before];
                again->queued = true;
                again->next = worklist;
                worklist = again;
            }
        }
        block = newState();
        block->pc = target;
        copyState(block, state);
        block->targetOfBackwardsBranch = false;
        block->targetOfException = false;
        insertBlock(block);
        changed = true;
    }
    if (backward && !block->targetOfBackwardsBranch) {
        block->targetOfBackwardsBranch = true;
        changed = true;
    }
    if (exceptionEdge && !block->targetOfException) {
        block->targetOfException = true;
        changed = true;
    }
    if (changed && !block->queued) {
        block->queued = true;
        block->next = worklist;
        worklist = block;
    }
}

Traits* Verifier::join(Traits* a, Traits* b)
{
    if (a == b)
        return a;
    if (!a || !b)
        return nullptr;
    auto nonReference = [](Traits* t) {
        const int c = t->builtinType;
        return c == BUILTIN_boolean_t || c == BUILTIN_int_t || c == BUILTIN_number_t || c == BUILTIN_object_t ||
               c == BUILTIN_uint_t || c == BUILTIN_void_t;
    };
    if (a->builtinType == BUILTIN_null_t)
        return nonReference(b) ? nullptr : b;
    if (b->builtinType == BUILTIN_null_t)
        return nonReference(a) ? nullptr : a;
    // The nearest common base class; interfaces play no part.
    for (Traits* x = a; x; x = x->base) {
        for (Traits* y = b; y; y = y->base) {
            if (x == y)
                return x;
        }
    }
    return nullptr;
}

bool Verifier::mergeInto(FrameState* target)
{
    if (state->stackDepth != target->stackDepth)
        failInts(kStackDepthUnbalancedError, state->stackDepth, target->stackDepth);
    if (state->scopeDepth != target->scopeDepth)
        failInts(kScopeDepthUnbalancedError, state->scopeDepth, target->scopeDepth);
    bool changed = false;
    auto mergeSlot = [&](int32_t i) {
        const AbstractValue& c = state->values[i];
        AbstractValue& t = target->values[i];
        if (c.isWith != t.isWith)
            fail(kCannotMergeTypesError, typeName(t.traits), typeName(c.traits));
        Traits* type = join(c.traits, t.traits);
        const uint8_t notNull = c.notNull && t.notNull;
        uint8_t kinds = uint8_t(c.kinds | t.kinds);
        const uint8_t so = uint8_t(1u << SST_string | 1u << SST_scriptobject);
        const uint8_t no = uint8_t(1u << SST_namespace | 1u << SST_scriptobject);
        if ((isBuiltin(type, BUILTIN_string_t) && kinds == so) || (isBuiltin(type, BUILTIN_namespace_t) && kinds == no))
            kinds &= uint8_t(~(1u << SST_scriptobject));
        if (type != t.traits || notNull != t.notNull || kinds != t.kinds) {
            t.traits = type;
            t.notNull = notNull;
            t.kinds = kinds;
            changed = true;
        }
    };
    for (int32_t i = 0; i < scopeBase + state->scopeDepth; i++)
        mergeSlot(i);
    for (int32_t i = stackBase; i < stackBase + state->stackDepth; i++)
        mergeSlot(i);
    return changed;
}

// ---------------------------------------------------------------------------
// Frame helpers

void Verifier::requireStack(int64_t pops, int64_t pushes)
{
    if (pops > state->stackDepth)
        fail(kStackUnderflowError);
    if (int64_t(state->stackDepth) - pops + pushes > maxStack)
        fail(kStackOverflowError);
}

void Verifier::push(Traits* t, bool notNull)
{
    if (state->stackDepth >= maxStack)
        fail(kStackOverflowError);
    setValue(stackBase + state->stackDepth, t, notNull);
    state->stackDepth++;
}

void Verifier::replace(int32_t n, Traits* t, bool notNull)
{
    state->stackDepth -= n;
    push(t, notNull);
}

void Verifier::coerceSlot(int32_t slot, Traits* t)
{
    writer->emitCoerce(state, slot, t);
    AbstractValue& v = state->values[slot];
    v.traits = t;
    v.isWith = 0;
    v.kinds = storageKindOf(t);
}

void Verifier::nullCheckSlot(int32_t slot)
{
    AbstractValue& v = state->values[slot];
    if (!v.notNull) {
        writer->emitNullCheck(state, slot);
        v.notNull = 1;
    }
}

void Verifier::checkRegister(uint32_t r)
{
    if (r >= uint32_t(localCount))
        failInts(kInvalidRegisterError, r);
}

void Verifier::checkCpoolIndex(uint32_t i, uint32_t count)
{
    if (i == 0 || i >= count)
        failInts(kCpoolIndexRangeError, i, count);
}

bool Verifier::isNumeric(Traits* t) const
{
    return t && (t->builtinType == BUILTIN_int_t || t->builtinType == BUILTIN_uint_t ||
                 t->builtinType == BUILTIN_number_t);
}

// ---------------------------------------------------------------------------
// Names and types

void Verifier::readMultiname(uint32_t index, Multiname& m)
{
    checkCpoolIndex(index, pool->cpool_mn_count);
    pool->parseMultiname(m, index);
}

int32_t Verifier::runtimeParts(const Multiname& m) const
{
    return (m.isRtname() ? 1 : 0) + (m.isRtns() ? 1 : 0);
}

void Verifier::checkRuntimeOperands(const Multiname& m, int32_t below)
{
    int32_t at = below;
    if (m.isRtname()) {
        Traits* t = stackValue(at).traits;
        if (!m.isNsset() && !isBuiltin(t, BUILTIN_string_t) && m.isRtns())
            fail(kIllegalOperandTypeError, typeName(t), typeName(core->traits.string_itraits));
        at++;
    }
    if (m.isRtns()) {
        Traits* t = stackValue(at).traits;
        if (!isBuiltin(t, BUILTIN_namespace_t))
            fail(kIllegalOperandTypeError, typeName(t), typeName(core->traits.namespace_itraits));
    }
}

int32_t Verifier::readCalledName(uint32_t index, int32_t argc, Multiname& m)
{
    // The receiver, its arguments and the name's run-time parts are on the
    // stack; an attribute name cannot be called or constructed.
    readMultiname(index, m);
    const int32_t r = runtimeParts(m);
    requireStack(int64_t(argc) + 1 + r, 1);
    if (m.isAttr())
        fail(kIllegalOpMultinameError, core->toErrorString(&m), core->toErrorString(&m));
    checkRuntimeOperands(m, argc);
    return r;
}

void Verifier::checkNotAttribute(const Multiname& m)
{
    if (m.isAttr())
        fail(kIllegalOpMultinameError, core->toErrorString(&m));
}

Traits* Verifier::resolveTypeOperand(uint32_t index)
{
    checkCpoolIndex(index, pool->cpool_mn_count);
    return pool->resolveTypeName(index, toplevel, false);
}

Traits* Verifier::superBase()
{
    Traits* owner = method->declaringTraits;
    if (!owner || !owner->base)
        fail(kIllegalSuperCallError, method->getMethodName());
    return owner->base;
}

int32_t Verifier::outerSize() const
{
    return outer ? outer->size : 0;
}

Traits* Verifier::globalScopeType(bool* notNull)
{
    *notNull = true;
    if (outerSize() > 0)
        return outer->getScopeTraitsAt(0);
    if (state->scopeDepth == 0)
        failInts(kGetScopeObjectBoundsError, 0);
    *notNull = state->values[scopeBase].notNull != 0;
    return state->values[scopeBase].traits;
}

void Verifier::checkSlotOwner(Traits* owner)
{
    if (!owner || owner->pool != pool || !owner->isBaseSlotsInSamePool())
        fail(kIllegalEarlyBindingError, typeName(owner));
}

Traits* Verifier::slotTypeAt(Traits* owner, uint32_t slotId)
{
    owner->resolve(toplevel);
    TraitsBindings* tb = owner->getTraitsBindings();
    // Slot id 0 is index -1: out of range like any index past the count.
    if (slotId == 0 || slotId - 1 >= tb->slotCount)
        fail(kSlotExceedsCountError, core->doubleToString(double(slotId)), core->intToString(int32_t(tb->slotCount)),
             typeName(owner));
    return tb->slot(slotId - 1).type;
}

Traits* Verifier::returnTypeOf(MethodInfo* m) const
{
    MethodSignature* ms = signatureOf(m, toplevel);
    return ms ? ms->returnTraits() : nullptr;
}

void Verifier::coerceCallArguments(MethodInfo* callee, uint32_t argc)
{
    MethodSignature* ms = signatureOf(callee, toplevel);
    if (!ms)
        return;
    const int32_t required = ms->param_count() - ms->optional_count();
    if (int64_t(argc) < required || (int64_t(argc) > ms->param_count() && !ms->allowExtraArgs()))
        fail(kWrongArgumentCountError, callee->getMethodName(), core->intToString(required),
             core->doubleToString(double(argc)));
    for (uint32_t i = argc; i >= 1; i--)
        coerceSlot(stackSlot(int32_t(argc - i)), int32_t(i) <= ms->param_count() ? ms->paramTraits(int32_t(i)) : nullptr);
    coerceSlot(stackSlot(int32_t(argc)), ms->paramTraits(0));
}

Binding Verifier::bindingOf(Traits* t, const Multiname& m) const
{
    if (!t || m.isRuntime() || m.isAttr() || !m.getName())
        return BIND_NONE;
    t->resolve(toplevel);
    return Toplevel::getBindingStatic(toplevel, t, &m);
}

const uintptr_t* Verifier::scopeTypes() const
{
    // Each entry: the scope's traits, bit 0 set for a with scope.
    uintptr_t* scopes = static_cast<uintptr_t*>(
        core->gc->alloc(size_t(state->scopeDepth + 1) * sizeof(uintptr_t), kScratch));
    for (int32_t i = 0; i < state->scopeDepth; i++) {
        const AbstractValue& v = state->values[scopeBase + i];
        scopes[i] = reinterpret_cast<uintptr_t>(v.traits) | (v.isWith ? 1 : 0);
    }
    return scopes;
}

void Verifier::recordScope(Traits* ctraits)
{
    if (!emitPass || ctraits->declaringScope)
        return;
    VXgc::GC* gc = core->gc;
    const ScopeTypeChain* cscope =
        ScopeTypeChain::create(gc, ctraits, outer, scopeTypes(), state->scopeDepth, nullptr, ctraits);
    VXgc::writeBarrier(&ctraits->declaringScope, cscope);
    Traits* itraits = ctraits->itraits;
    if (itraits && !itraits->declaringScope) {
        const ScopeTypeChain* iscope = ScopeTypeChain::create(gc, itraits, cscope, nullptr, 0, ctraits, itraits);
        VXgc::writeBarrier(&itraits->declaringScope, iscope);
    }
}

void Verifier::recordClosureScope(MethodInfo* f)
{
    if (!emitPass || f->declaringScope)
        return;
    f->setDeclaringScope(ScopeTypeChain::create(core->gc, core->traits.function_itraits, outer, scopeTypes(),
                                                state->scopeDepth, nullptr, nullptr));
}

uint32_t Verifier::verifyAll(AbcPool* pool, Toplevel* toplevel, MethodInfo** current)
{
    uint8_t* done = static_cast<uint8_t*>(pool->core->gc->alloc(size_t(pool->methodCount) + 1, VXgc::kZero));
    uint32_t verified = 0;
    auto verify = [&](MethodInfo* m) {
        if (current)
            *current = m;
        Verifier(m, toplevel, outerScopeOf(m)).verifyMethod();
        verified++;
    };
    for (uint32_t s = 0; s < pool->scriptCount; s++) {
        MethodInfo* init = pool->scripts[s]->init;
        verify(init);
        if (init->method_id >= 0)
            done[init->method_id] = 1;
    }
    for (bool progress = true; progress;) {
        progress = false;
        for (uint32_t i = 0; i < pool->methodCount; i++) {
            MethodInfo* m = pool->methods[i];
            const bool init = m->declaringTraits && m->declaringTraits->init == m;
            if (done[i] || !m->body_pos || !(init || declaringScopeOf(m)))
                continue;
            verify(m);
            done[i] = 1;
            progress = true;
        }
    }
    // Synthetic initializers of activations are not in the method list.
    for (uint32_t i = 0; i < pool->methodCount; i++) {
        Traits* act = pool->methods[i]->activationTraits;
        if (act && act->init && act->init->method_id < 0)
            verify(act->init);
    }
    return verified;
}

// ---------------------------------------------------------------------------
// The rules of each opcode

void Verifier::verifyInstruction(const uint8_t* pc, const Instruction& in, const uint8_t* next)
{
    const BuiltinTraits& bt = core->traits;
    const uint8_t op = in.opcode;
    auto emit = [&](Traits* result, uint32_t a = 0, uint32_t b = 0) { writer->emit(state, pc, op, a, b, result); };
    auto top = [&]() -> AbstractValue& { return stackValue(0); };

    switch (op) {
    case OP_bkpt:
    case OP_nop:
    case OP_bkptline:
    case OP_timestamp:
    case OP_label:
    case OP_debugline:
        emit(nullptr);
        break;
    case OP_throw:
        requireStack(1, 0);
        emit(nullptr);
        pop();
        break;
    case OP_getsuper:
    case OP_setsuper: {
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        const int32_t n = (op == OP_getsuper ? 1 : 2) + r;
        requireStack(n, op == OP_getsuper ? 1 : 0);
        checkNotAttribute(m);
        checkRuntimeOperands(m, op == OP_getsuper ? 0 : 1);
        Traits* base = superBase();
        const int32_t object = stackSlot(n - 1);
        coerceSlot(object, base);
        nullCheckSlot(object);
        emit(base, in.a, uint32_t(n));
        if (op == OP_getsuper)
            replace(n, base->readBindingType(bindingOf(base, m)));
        else
            pop(n);
        break;
    }
    case OP_dxns:
    case OP_dxnslate:
        if (!(method->abcFlags & MethodInfo::SETS_DXNS))
            fail(kIllegalSetDxns, method->getMethodName());
        if (op == OP_dxns) {
            checkCpoolIndex(in.a, pool->constantStringCount);
        } else {
            requireStack(1, 0);
            pop();
        }
        emit(nullptr);
        break;
    case OP_kill:
        checkRegister(in.a);
        emit(nullptr);
        setValue(int32_t(in.a), nullptr, false);
        break;
    case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge: case OP_ifeq: case OP_ifne:
    case OP_iflt: case OP_ifle: case OP_ifgt: case OP_ifge: case OP_ifstricteq: case OP_ifstrictne:
        requireStack(2, 0);
        emit(nullptr, uint32_t(in.offset));
        pop(2);
        reachTarget(pc, next + in.offset, false);
        break;
    case OP_jump:
        emit(nullptr, uint32_t(in.offset));
        reachTarget(pc, next + in.offset, false);
        break;
    case OP_iftrue:
    case OP_iffalse:
        requireStack(1, 0);
        coerceSlot(stackSlot(0), bt.boolean_itraits);
        emit(nullptr, uint32_t(in.offset));
        pop();
        reachTarget(pc, next + in.offset, false);
        break;
    case OP_lookupswitch: {
        requireStack(1, 0);
        if (!isBuiltin(top().traits, BUILTIN_int_t))
            fail(kIllegalOperandTypeError, typeName(top().traits), typeName(bt.int_itraits));
        emit(nullptr);
        pop();
        // Offsets count from the lookupswitch opcode itself.
        reachTarget(pc, pc + in.offset, false);
        for (uint32_t i = 0; i < in.caseCount; i++)
            reachTarget(pc, pc + readS24(in.cases + 3 * size_t(i)), false);
        break;
    }
    case OP_pushwith:
    case OP_pushscope: {
        requireStack(1, 0);
        if (state->scopeDepth >= maxScope)
            fail(kScopeStackOverflowError);
        const AbstractValue v = top();
        if (op == OP_pushscope && outer) {
            const int32_t at = outerSize() + state->scopeDepth;
            if (at < outer->fullsize) {
                Traits* want = outer->getScopeTraitsAt(at);
                if (!v.traits || (want && !v.traits->subtypeof(want)))
                    fail(kIllegalOperandTypeError, typeName(v.traits), typeName(want));
            }
        }
        nullCheckSlot(stackSlot(0));
        emit(nullptr, uint32_t(scopeBase + state->scopeDepth));
        pop();
        const int32_t slot = scopeBase + state->scopeDepth;
        setValue(slot, v.traits, true);
        if (op == OP_pushwith) {
            state->values[slot].isWith = 1;
            if (state->withBase < 0)
                state->withBase = state->scopeDepth;
        }
        state->scopeDepth++;
        break;
    }
    case OP_popscope:
        if (state->scopeDepth < 1)
            fail(kScopeStackUnderflowError);
        emit(nullptr);
        state->scopeDepth--;
        if (state->scopeDepth <= state->withBase)
            state->withBase = -1;
        break;
    case OP_nextname:
    case OP_nextvalue:
    case OP_hasnext:
        requireStack(2, 1);
        if (!isBuiltin(top().traits, BUILTIN_int_t))
            fail(kIllegalOperandTypeError, typeName(top().traits), typeName(bt.int_itraits));
        emit(nullptr);
        replace(2, op == OP_hasnext ? bt.int_itraits : nullptr);
        break;
    case OP_pushnull:
        requireStack(0, 1);
        emit(bt.null_itraits);
        push(bt.null_itraits);
        break;
    case OP_pushundefined:
        requireStack(0, 1);
        emit(bt.void_itraits);
        push(bt.void_itraits);
        break;
    case OP_pushbyte:
    case OP_pushshort:
        requireStack(0, 1);
        emit(bt.int_itraits, in.a);
        push(bt.int_itraits, true);
        break;
    case OP_pushtrue:
    case OP_pushfalse:
        requireStack(0, 1);
        emit(bt.boolean_itraits);
        push(bt.boolean_itraits, true);
        break;
    case OP_pushnan:
        requireStack(0, 1);
        emit(bt.number_itraits);
        push(bt.number_itraits, true);
        break;
    case OP_pop:
        requireStack(1, 0);
        emit(nullptr);
        pop();
        break;
    case OP_dup: {
        requireStack(1, 2);
        emit(nullptr);
        const AbstractValue v = top();
        push(v.traits, v.notNull != 0);
        break;
    }
    case OP_swap: {
        requireStack(2, 2);
        emit(nullptr);
        const AbstractValue a = stackValue(0);
        stackValue(0) = stackValue(1);
        stackValue(1) = a;
        stackValue(0).isWith = stackValue(1).isWith = 0;
        break;
    }
    case OP_pushstring:
    case OP_pushint:
    case OP_pushuint:
    case OP_pushdouble:
    case OP_pushnamespace: {
        // A constant of its pool, by index: entry 0 is no constant.
        requireStack(0, 1);
        Traits* t;
        uint32_t count;
        switch (op) {
        case OP_pushstring: t = bt.string_itraits; count = pool->constantStringCount; break;
        case OP_pushint: t = bt.int_itraits; count = pool->constantIntCount; break;
        case OP_pushuint: t = bt.uint_itraits; count = pool->constantUIntCount; break;
        case OP_pushdouble: t = bt.number_itraits; count = pool->constantDoubleCount; break;
        default: t = bt.namespace_itraits; count = pool->constantNsCount; break;
        }
        checkCpoolIndex(in.a, count);
        emit(t, in.a);
        push(t, true);
        break;
    }
    case OP_hasnext2:
        requireStack(0, 1);
        checkRegister(in.a);
        checkRegister(in.b);
        if (in.a == in.b)
            fail(kHasNext2DistinctRegistersError);
        if (!isBuiltin(value(int32_t(in.b)).traits, BUILTIN_int_t))
            fail(kIllegalOperandTypeError, typeName(value(int32_t(in.b)).traits), typeName(bt.int_itraits));
        emit(nullptr, in.a, in.b);
        setValue(int32_t(in.a), nullptr, false);
        push(bt.boolean_itraits);
        break;
    case OP_li8: case OP_li16: case OP_li32: case OP_lf32: case OP_lf64:
        requireStack(1, 1);
        coerceSlot(stackSlot(0), bt.int_itraits);
        emit(nullptr);
        replace(1, op == OP_lf32 || op == OP_lf64 ? bt.number_itraits : bt.int_itraits);
        break;
    case OP_si8: case OP_si16: case OP_si32: case OP_sf32: case OP_sf64:
        requireStack(2, 0);
        coerceSlot(stackSlot(1), op == OP_sf32 || op == OP_sf64 ? bt.number_itraits : bt.int_itraits);
        coerceSlot(stackSlot(0), bt.int_itraits);
        emit(nullptr);
        pop(2);
        break;
    case OP_newfunction: {
        requireStack(0, 1);
        if (in.a >= pool->methodCount)
            failInts(kMethodInfoExceedsCountError, in.a, pool->methodCount);
        recordClosureScope(pool->methods[in.a]);
        emit(bt.function_itraits, in.a);
        push(bt.function_itraits, true);
        break;
    }
    case OP_call:
        requireStack(int64_t(in.a) + 2, 1);
        emit(nullptr, in.a);
        replace(int32_t(in.a) + 2, nullptr);
        break;
    case OP_construct: {
        requireStack(int64_t(in.a) + 1, 1);
        Traits* cls = stackValue(int32_t(in.a)).traits;
        emit(nullptr, in.a);
        replace(int32_t(in.a) + 1, cls ? cls->itraits : nullptr, true);
        break;
    }
    case OP_callmethod:
        requireStack(int64_t(in.b) + 1, 1);
        if (in.a == 0)
            fail(kIllegalMethodDispIdError);
        if (!stackValue(int32_t(in.b)).traits)
            fail(kCorruptABCError);
        fail(kIllegalEarlyBindingError, typeName(stackValue(int32_t(in.b)).traits));
    case OP_callstatic: {
        if (in.a >= pool->methodCount)
            fail(kCorruptABCError);
        requireStack(int64_t(in.b) + 1, 1);
        MethodInfo* callee = pool->methods[in.a];
        MethodSignature* ms = signatureOf(callee, toplevel);
        if (!ms || !ms->paramTraits(0))
            fail(kUnboundFunctionCallError, callee->getMethodName(), method->getMethodName());
        coerceCallArguments(callee, in.b);
        nullCheckSlot(stackSlot(int32_t(in.b)));
        emit(ms->returnTraits(), uint32_t(callee->method_id), in.b);
        replace(int32_t(in.b) + 1, ms->returnTraits());
        break;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        requireStack(int64_t(in.b) + 1 + r, 1);
        checkNotAttribute(m);
        checkRuntimeOperands(m, int32_t(in.b));
        Traits* base = superBase();
        const int32_t receiver = stackSlot(int32_t(in.b) + r);
        coerceSlot(receiver, base);
        nullCheckSlot(receiver);
        emit(base, in.a, in.b);
        Traits* result = nullptr;
        const Binding b = bindingOf(base, m);
        if (bindingKind(b) == BKIND_METHOD) {
            TraitsBindings* tb = base->getTraitsBindings();
            const uint32_t index = uint32_t(bindingIndex(b));
            if (index >= tb->methodCount || !tb->method(index))
                fail(kCorruptABCError);
            result = returnTypeOf(tb->method(index));
        }
        replace(int32_t(in.b) + 1 + r, result);
        if (op == OP_callsupervoid)
            pop();
        break;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid: {
        Multiname m;
        const int32_t r = readCalledName(in.a, int32_t(in.b), m);
        const int32_t receiver = stackSlot(int32_t(in.b) + r);
        Traits* type = state->values[receiver].traits;
        const Binding b = bindingOf(type, m);
        Traits* result = nullptr;
        bool resultNotNull = false;
        MethodInfo* callee = nullptr;
        if (bindingKind(b) == BKIND_METHOD) {
            TraitsBindings* tb = type->getTraitsBindings();
            const uint32_t index = uint32_t(bindingIndex(b));
            MethodInfo* m0 = index < tb->methodCount ? tb->method(index) : nullptr;
            MethodSignature* ms = m0 ? signatureOf(m0, toplevel) : nullptr;
            // A call its signature does not accept stays a property call:
            // it fails when it runs, not here.
            if (ms && int64_t(in.b) >= ms->param_count() - ms->optional_count() &&
                (int64_t(in.b) <= ms->param_count() || ms->allowExtraArgs())) {
                callee = m0;
                coerceCallArguments(callee, in.b);
                result = ms->returnTraits();
            }
        } else if (isSlotBinding(b) && in.b == 1 && r == 0) {
            // A call of a class held in a slot with one argument converts
            // (the number, Boolean and String classes) or coerces (a script
            // class) that argument.
            Traits* k = type->readBindingType(b);
            Traits* instances = k && k->posType == TRAITSTYPE_CLASS ? k->itraits : nullptr;
            const int code = instances ? int(instances->builtinType) : int(BUILTIN_none);
            if (code == BUILTIN_int_t || code == BUILTIN_uint_t || code == BUILTIN_number_t ||
                code == BUILTIN_boolean_t || code == BUILTIN_string_t) {
                result = instances;
                resultNotNull = true;
            } else if (instances && !k->creator) {
                result = instances;
                resultNotNull = stackValue(0).notNull != 0;
            }
        }
        nullCheckSlot(receiver);
        // A method of a class the static type decides is called by its
        // dispatch index (an interface's methods have no fixed index).
        if (callee && !type->isInterface())
            writer->emit(state, pc, OP_callmethod, uint32_t(bindingIndex(b)), in.b, result);
        else
            emit(result, in.a, in.b);
        replace(int32_t(in.b) + 1 + r, result, resultNotNull);
        if (op == OP_callpropvoid)
            pop();
        break;
    }
    case OP_returnvoid:
        emit(nullptr);
        break;
    case OP_returnvalue:
        requireStack(1, 0);
        coerceSlot(stackSlot(0), sig ? sig->returnTraits() : nullptr);
        emit(nullptr);
        pop();
        break;
    case OP_constructsuper: {
        requireStack(int64_t(in.a) + 1, 0);
        // The compiler also writes constructsuper in the root class of the
        // builtin library, which has no base: there it calls nothing.
        if (pool->isBuiltin && method->declaringTraits && !method->declaringTraits->base) {
            nullCheckSlot(stackSlot(int32_t(in.a)));
            emit(nullptr, 0, in.a);
            pop(int32_t(in.a) + 1);
            break;
        }
        Traits* base = superBase();
        const int32_t receiver = stackSlot(int32_t(in.a));
        coerceSlot(receiver, base);
        if (base->init)
            coerceCallArguments(base->init, in.a);
        nullCheckSlot(receiver);
        emit(base, 0, in.a);
        pop(int32_t(in.a) + 1);
        break;
    }
    case OP_constructprop: {
        Multiname m;
        const int32_t r = readCalledName(in.a, int32_t(in.b), m);
        const int32_t object = stackSlot(int32_t(in.b) + r);
        Traits* type = state->values[object].traits;
        Traits* c = type ? type->readBindingType(bindingOf(type, m)) : nullptr;
        nullCheckSlot(object);
        emit(c, in.a, in.b);
        Traits* instance = c ? c->itraits : nullptr;
        replace(int32_t(in.b) + 1 + r, instance, instance != nullptr);
        break;
    }
    case OP_sxi1: case OP_sxi8: case OP_sxi16:
        requireStack(1, 1);
        coerceSlot(stackSlot(0), bt.int_itraits);
        emit(nullptr);
        replace(1, bt.int_itraits);
        break;
    case OP_applytype:
        requireStack(int64_t(in.a) + 1, 1);
        emit(nullptr, in.a);
        replace(int32_t(in.a) + 1, nullptr, true);
        break;
    case OP_newobject: {
        requireStack(2 * int64_t(in.a), 1);
        for (uint32_t i = 0; i < in.a; i++) {
            Traits* name = stackValue(int32_t(2 * i + 1)).traits;
            if (!isBuiltin(name, BUILTIN_string_t))
                fail(kIllegalOperandTypeError, typeName(name), typeName(bt.string_itraits));
        }
        emit(bt.object_itraits, in.a);
        replace(int32_t(2 * in.a), bt.object_itraits, true);
        break;
    }
    case OP_newarray:
        requireStack(in.a, 1);
        emit(bt.array_itraits, in.a);
        replace(int32_t(in.a), bt.array_itraits, true);
        break;
    case OP_newactivation:
        requireStack(0, 1);
        if (!(method->abcFlags & MethodInfo::NEED_ACTIVATION))
            fail(kActivationWithoutFlagError);
        emit(method->activationTraits);
        push(method->activationTraits, true);
        break;
    case OP_newclass: {
        requireStack(1, 1);
        if (in.a >= pool->classCount)
            failInts(kClassInfoExceedsCountError, in.a, pool->classCount);
        coerceSlot(stackSlot(0), bt.class_itraits);
        Traits* ctraits = pool->cinits[in.a];
        recordScope(ctraits);
        emit(ctraits, in.a);
        replace(1, ctraits, true);
        break;
    }
    case OP_getdescendants: {
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        requireStack(1 + r, 1);
        checkRuntimeOperands(m, 0);
        nullCheckSlot(stackSlot(r));
        emit(nullptr, in.a);
        replace(1 + r, nullptr);
        break;
    }
    case OP_newcatch:
        requireStack(0, 1);
        if (!handlers || in.a >= uint32_t(handlers->exception_count))
            fail(kActivationWithoutFlagError);
        emit(handlers->exceptions[in.a].scopeTraits, in.a);
        push(handlers->exceptions[in.a].scopeTraits, true);
        break;
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_getlex: {
        if (state->scopeDepth + outerSize() == 0)
            fail(kFindVarWithNoScopeError);
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        if (op == OP_getlex && r)
            fail(kIllegalOpMultinameError, core->intToString(OP_getlex), core->toErrorString(&m));
        requireStack(r, 1);
        checkRuntimeOperands(m, 0);
        // The scope that binds the name, searched from the innermost; a
        // with scope stops the search (its properties are dynamic).
        Traits* found = nullptr;
        bool decided = false;
        for (int32_t i = state->scopeDepth - 1; i >= 0 && !decided; i--) {
            const AbstractValue& v = state->values[scopeBase + i];
            if (v.isWith)
                decided = true;
            else if (bindingOf(v.traits, m) != BIND_NONE)
                found = v.traits, decided = true;
        }
        for (int32_t i = outerSize() - 1; i >= 0 && !decided; i--) {
            Traits* t = outer->getScopeTraitsAt(i);
            if (outer->getScopeIsWithAt(i))
                decided = true;
            else if (bindingOf(t, m) != BIND_NONE)
                found = t, decided = true;
        }
        // Not in scope: the script of the domain that defines the name, or
        // a generic object when none or several do.
        if (!decided && m.getName() && !m.isRuntime() && !m.isAttr() && pool->domain) {
            MethodInfo* script = nullptr;
            for (uint32_t i = 0, n = m.namespaceCount(); i < n; i++) {
                MethodInfo* s1 = pool->domain->getNamedScript(m.getName(), m.getNamespace(i));
                if (s1 && script && s1 != script) {
                    script = nullptr;
                    break;
                }
                script = s1 ? s1 : script;
            }
            if (script && !script->declaringTraits)
                fail(kCorruptABCError);
            if (script)
                found = script->declaringTraits;
        }
        if (!found && op != OP_getlex)
            found = bt.object_itraits;
        if (op == OP_getlex) {
            // The scope's slot, when the name is one, is read by its index.
            const Binding b = bindingOf(found, m);
            Traits* result = found ? found->readBindingType(b) : nullptr;
            if (isSlotBinding(b))
                writer->emit(state, pc, OP_getslot, uint32_t(bindingIndex(b)), 0, result);
            else
                emit(result, in.a);
            push(result);
        } else {
            emit(found, in.a);
            replace(r, found, true);
        }
        break;
    }
    case OP_finddef: {
        Multiname m;
        readMultiname(in.a, m);
        requireStack(0, 1);
        if (!m.getName() || m.isAttr() || m.isRuntime() || m.isNsset() || !m.getNamespace())
            fail(kIllegalOpMultinameError, core->intToString(OP_finddef), core->toErrorString(&m));
        MethodInfo* script = pool->domain ? pool->domain->getNamedScript(m.getName(), m.getNamespace()) : nullptr;
        Traits* t = script ? script->declaringTraits : bt.object_itraits;
        if (script && !t)
            fail(kCorruptABCError);
        emit(t, in.a);
        push(t, true);
        break;
    }
    case OP_setproperty:
    case OP_initproperty: {
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        requireStack(2 + r, 0);
        checkRuntimeOperands(m, 1);
        const int32_t object = stackSlot(1 + r);
        Traits* type = state->values[object].traits;
        const Binding b = bindingOf(type, m);
        nullCheckSlot(object);
        // A variable (or, from an initializer, a constant) the static type
        // decides is written by its index, coerced to the slot's type.
        const bool slot = bindingKind(b) == BKIND_VAR || (bindingKind(b) == BKIND_CONST && op == OP_initproperty);
        if (slot) {
            coerceSlot(stackSlot(0), type->readBindingType(b));
            writer->emit(state, pc, OP_setslot, uint32_t(bindingIndex(b)), 0, nullptr);
        } else {
            emit(nullptr, in.a, uint32_t(2 + r));
        }
        pop(2 + r);
        break;
    }
    case OP_getproperty: {
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        requireStack(1 + r, 1);
        checkRuntimeOperands(m, 0);
        const int32_t object = stackSlot(r);
        Traits* type = state->values[object].traits;
        const Binding b = bindingOf(type, m);
        Traits* result = type ? type->readBindingType(b) : nullptr;
        nullCheckSlot(object);
        // A slot the static type decides is read by its index.
        if (isSlotBinding(b))
            writer->emit(state, pc, OP_getslot, uint32_t(bindingIndex(b)), 0, result);
        else
            emit(result, in.a, uint32_t(1 + r));
        replace(1 + r, result);
        break;
    }
    case OP_getlocal:
    case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: {
        const uint32_t reg = op == OP_getlocal ? in.a : uint32_t(op - OP_getlocal0);
        requireStack(0, 1);
        checkRegister(reg);
        emit(nullptr, reg);
        const AbstractValue v = value(int32_t(reg));
        push(v.traits, v.notNull != 0);
        break;
    }
    case OP_setlocal:
    case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3: {
        const uint32_t reg = op == OP_setlocal ? in.a : uint32_t(op - OP_setlocal0);
        requireStack(1, 0);
        checkRegister(reg);
        emit(nullptr, reg);
        const AbstractValue v = top();
        setValue(int32_t(reg), v.traits, v.notNull != 0);
        pop();
        break;
    }
    case OP_getglobalscope: {
        requireStack(0, 1);
        bool notNull;
        Traits* t = globalScopeType(&notNull);
        emit(nullptr);
        push(t, notNull);
        break;
    }
    case OP_getscopeobject:
        requireStack(0, 1);
        if (int32_t(in.a) >= state->scopeDepth)
            failInts(kGetScopeObjectBoundsError, in.a);
        emit(nullptr, in.a);
        {
            const AbstractValue v = state->values[scopeBase + int32_t(in.a)];
            push(v.traits, v.notNull != 0);
        }
        break;
    case OP_getouterscope:
        requireStack(0, 1);
        if (outerSize() < 1)
            failInts(kGetScopeObjectBoundsError, in.a);
        if (int32_t(in.a) >= outerSize())
            toplevel->throwVerifyError(kGetScopeObjectBoundsError);
        emit(outer->getScopeTraitsAt(int32_t(in.a)), in.a);
        push(outer->getScopeTraitsAt(int32_t(in.a)), true);
        break;
    case OP_deleteproperty: {
        Multiname m;
        readMultiname(in.a, m);
        const int32_t r = runtimeParts(m);
        requireStack(1 + r, 1);
        checkRuntimeOperands(m, 0);
        nullCheckSlot(stackSlot(r));
        emit(nullptr, in.a);
        replace(1 + r, bt.boolean_itraits);
        break;
    }
    case OP_getslot: {
        requireStack(1, 1);
        Traits* owner = top().traits;
        checkSlotOwner(owner);
        Traits* type = slotTypeAt(owner, in.a);
        nullCheckSlot(stackSlot(0));
        emit(type, in.a);
        replace(1, type);
        break;
    }
    case OP_setslot: {
        requireStack(2, 0);
        Traits* owner = stackValue(1).traits;
        checkSlotOwner(owner);
        Traits* type = slotTypeAt(owner, in.a);
        coerceSlot(stackSlot(0), type);
        nullCheckSlot(stackSlot(1));
        emit(nullptr, in.a);
        pop(2);
        break;
    }
    case OP_getglobalslot: {
        requireStack(0, 1);
        bool notNull;
        Traits* global = globalScopeType(&notNull);
        checkSlotOwner(global);
        Traits* type = slotTypeAt(global, in.a);
        emit(type, in.a - 1);
        push(type);
        break;
    }
    case OP_setglobalslot: {
        if (state->scopeDepth == 0 && outerSize() == 0)
            fail(kNoGlobalScopeError);
        Traits* global = outerSize() ? outer->getScopeTraitsAt(0) : state->values[scopeBase].traits;
        requireStack(1, 0);
        checkSlotOwner(global);
        Traits* type = slotTypeAt(global, in.a);
        coerceSlot(stackSlot(0), type);
        emit(type, in.a - 1);
        pop();
        break;
    }
    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr:
        requireStack(1, 1);
        emit(nullptr);
        replace(1, bt.string_itraits, true);
        break;
    case OP_convert_i: case OP_coerce_i:
    case OP_convert_u: case OP_coerce_u:
    case OP_convert_d: case OP_coerce_d:
    case OP_convert_b: case OP_coerce_b:
    case OP_coerce_a: case OP_coerce_s: case OP_coerce_o: {
        requireStack(1, 1);
        Traits* t = (op == OP_convert_i || op == OP_coerce_i)   ? bt.int_itraits
                    : (op == OP_convert_u || op == OP_coerce_u) ? bt.uint_itraits
                    : (op == OP_convert_d || op == OP_coerce_d) ? bt.number_itraits
                    : (op == OP_convert_b || op == OP_coerce_b) ? bt.boolean_itraits
                    : op == OP_coerce_s                         ? bt.string_itraits
                    : op == OP_coerce_o                         ? bt.object_itraits
                                                                : nullptr;
        const bool notNull = top().notNull != 0;
        emit(t);
        replace(1, t, notNull);
        break;
    }
    case OP_convert_o:
    case OP_checkfilter:
        requireStack(1, 1);
        nullCheckSlot(stackSlot(0));
        emit(nullptr);
        break;
    case OP_coerce: {
        requireStack(1, 1);
        Traits* t = resolveTypeOperand(in.a);
        const bool notNull = top().notNull != 0;
        emit(t, in.a);
        replace(1, t, notNull);
        break;
    }
    case OP_astype: {
        requireStack(1, 1);
        Traits* t = resolveTypeOperand(in.a);
        if (Traits::canAssignWithoutConversion(t, top().traits))
            break;
        emit(t, in.a);
        const int c = t ? int(t->builtinType) : int(BUILTIN_any);
        const bool nonReference = c == BUILTIN_boolean_t || c == BUILTIN_int_t || c == BUILTIN_number_t ||
                                  c == BUILTIN_object_t || c == BUILTIN_uint_t || c == BUILTIN_void_t;
        replace(1, nonReference ? bt.object_itraits : t);
        break;
    }
    case OP_astypelate: {
        requireStack(2, 1);
        Traits* cls = top().traits;
        Traits* r = nullptr;
        if (cls) {
            r = cls->itraits;
            const int c = r ? int(r->builtinType) : int(BUILTIN_any);
            if (!r || c == BUILTIN_boolean_t || c == BUILTIN_int_t || c == BUILTIN_number_t ||
                c == BUILTIN_object_t || c == BUILTIN_uint_t || c == BUILTIN_void_t)
                r = bt.object_itraits;
        }
        emit(r);
        replace(2, r);
        break;
    }
    case OP_negate: case OP_increment: case OP_decrement:
        requireStack(1, 1);
        coerceSlot(stackSlot(0), bt.number_itraits);
        emit(nullptr);
        break;
    case OP_inclocal: case OP_declocal:
        checkRegister(in.a);
        coerceSlot(int32_t(in.a), bt.number_itraits);
        emit(nullptr, in.a);
        break;
    case OP_typeof:
        requireStack(1, 1);
        emit(nullptr);
        replace(1, bt.string_itraits, true);
        break;
    case OP_not:
        requireStack(1, 1);
        coerceSlot(stackSlot(0), bt.boolean_itraits);
        emit(bt.boolean_itraits);
        replace(1, bt.boolean_itraits);
        break;
    case OP_bitnot:
    case OP_increment_i: case OP_decrement_i: case OP_negate_i:
        requireStack(1, 1);
        coerceSlot(stackSlot(0), bt.int_itraits);
        emit(nullptr);
        break;
    case OP_add: {
        requireStack(2, 1);
        const AbstractValue& a = stackValue(1);
        const AbstractValue& b = stackValue(0);
        if ((isBuiltin(a.traits, BUILTIN_string_t) && a.notNull) || (isBuiltin(b.traits, BUILTIN_string_t) && b.notNull)) {
            emit(bt.string_itraits);
            replace(2, bt.string_itraits, true);
        } else if (isNumeric(a.traits) && isNumeric(b.traits)) {
            emit(bt.number_itraits);
            replace(2, bt.number_itraits);
        } else {
            emit(bt.object_itraits);
            replace(2, bt.object_itraits, true);
        }
        break;
    }
    case OP_subtract: case OP_multiply: case OP_divide: case OP_modulo:
        requireStack(2, 1);
        coerceSlot(stackSlot(1), bt.number_itraits);
        coerceSlot(stackSlot(0), bt.number_itraits);
        emit(nullptr);
        replace(2, bt.number_itraits);
        break;
    case OP_lshift: case OP_rshift: case OP_urshift: case OP_bitand: case OP_bitor: case OP_bitxor:
    case OP_add_i: case OP_subtract_i: case OP_multiply_i:
        requireStack(2, 1);
        coerceSlot(stackSlot(1), bt.int_itraits);
        coerceSlot(stackSlot(0), bt.int_itraits);
        emit(nullptr);
        replace(2, op == OP_urshift ? bt.uint_itraits : bt.int_itraits);
        break;
    case OP_equals: case OP_strictequals: case OP_instanceof: case OP_istypelate:
        requireStack(2, 1);
        emit(nullptr);
        replace(2, bt.boolean_itraits);
        break;
    case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals: {
        requireStack(2, 1);
        Traits* a = stackValue(1).traits;
        Traits* b = stackValue(0).traits;
        if (isNumeric(a) && b && !isNumeric(b))
            coerceSlot(stackSlot(0), bt.number_itraits);
        else if (isNumeric(b) && a && !isNumeric(a))
            coerceSlot(stackSlot(1), bt.number_itraits);
        emit(bt.boolean_itraits);
        replace(2, bt.boolean_itraits);
        break;
    }
    case OP_istype:
        requireStack(1, 1);
        emit(resolveTypeOperand(in.a), in.a);
        replace(1, bt.boolean_itraits);
        break;
    case OP_in:
        requireStack(2, 1);
        nullCheckSlot(stackSlot(0));
        emit(nullptr);
        replace(2, bt.boolean_itraits);
        break;
    case OP_inclocal_i: case OP_declocal_i:
        checkRegister(in.a);
        coerceSlot(int32_t(in.a), bt.int_itraits);
        emit(nullptr, in.a);
        break;
    case OP_debug:
        // Registers named by debug information beyond the locals are
        // ignored; only the name must be a string of the pool.
        if (in.b == 1)
            checkCpoolIndex(in.a, pool->constantStringCount);
        emit(nullptr);
        break;
    case OP_debugfile:
        checkCpoolIndex(in.a, pool->constantStringCount);
        emit(nullptr);
        break;
    default:
        fail(kIllegalOpcodeError, method->getMethodName(), core->intToString(op),
             core->intToString(int32_t(pc - codeStart)));
    }
}

} // namespace tervinx
