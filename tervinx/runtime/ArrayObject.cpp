#include "tervinx/runtime/ArrayObject.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/CoreStrings.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"

#include <cmath>

namespace tervinx {

namespace {

// Table keys of elements: int atoms below this, interned strings above.
constexpr uint32_t kMaxIntKey = 1u << 28;
constexpr uint32_t kMaxLength = 0xFFFFFFFFu;
// A dense list may be this long whatever its holes.
constexpr int64_t kDenseSlack = 32;

bool tooSparse(int64_t span, int64_t limit) { return span > kDenseSlack && span > limit; }

// Takes a pending interrupt (the runner's timeout) inside a long native loop.
void pollInterrupt(AvmCore* core, Toplevel* toplevel)
{
    if (core->interruptReason != 0) {
        const int32_t reason = __atomic_exchange_n(&core->interruptReason, 0, __ATOMIC_ACQ_REL);
        if (reason != 0)
            core->interrupt(toplevel, reason);
    }
}

} // namespace

ArrayObject::ArrayObject(VTable* ivtable, ScriptObject* delegate_, uint32_t capacity)
    : ScriptObject(ivtable, delegate_)
    , m_denseStart(0)
    , m_denseUsed(0)
    , m_length(0)
{
    m_dense.create(gc(), capacity);
}

ArrayObject::~ArrayObject() { m_dense.destroy(); }

ArrayObject* ArrayObject::create(Toplevel* toplevel, int32_t argc, const Atom* argv)
{
    ClassClosure* cls = toplevel->requireBuiltinClass(abcclass_Array);
    VTable* ivtable = cls->ivtable();
    if (!ivtable)
        toplevel->throwVerifyError(1107);
    const uint32_t count = argc > 0 ? uint32_t(argc) : 0;
    ArrayObject* a = new (toplevel->gc(), ivtable->traits->getExtraSize())
        ArrayObject(ivtable, cls->prototypePtr(), count);
    for (uint32_t i = 0; i < count; i++)
        a->m_dense.add(argv[i]);
    a->m_denseUsed = count;
    a->m_length = count;
    return a;
}

bool ArrayObject::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0)
        m_dense.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

uint64_t ArrayObject::bytesUsed() const
{
    return ScriptObject::bytesUsed() + uint64_t(m_dense.capacity()) * sizeof(Atom);
}

// ---- names

bool ArrayObject::indexOf(Atom name, uint32_t* index) const
{
    if (atomIsIntptr(name)) {
        const intptr_t v = atomGetIntptr(name);
        if (v < 0 || uint64_t(v) > kMaxLength)
            return false;
        *index = uint32_t(v);
        return true;
    }
    return isStringPtr(name) && atomToString(name)->parseIndex(index);
}

bool ArrayObject::isLengthName(Atom name) const
{
    return isStringPtr(name) && atomToString(name) == core()->constant(kstr_length);
}

Atom ArrayObject::sparseKey(uint32_t i) const
{
    return i < kMaxIntKey ? intptrToAtomUnchecked(intptr_t(i)) : core()->internUint(i)->toAtom();
}

Atom ArrayObject::getAtomProperty(Atom name) const
{
    uint32_t i;
    if (indexOf(name, &i))
        return getUintProperty(i);
    if (isLengthName(name))
        return uintToAtom(core(), m_length);
    return ScriptObject::getAtomProperty(name);
}

void ArrayObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t i;
    if (indexOf(name, &i))
        setUintProperty(i, value);
    else if (isLengthName(name))
        set_length(uint32_t(integer(value)));
    else
        ScriptObject::setAtomProperty(name, value);
}

bool ArrayObject::deleteAtomProperty(Atom name)
{
    uint32_t i;
    if (indexOf(name, &i))
        return delUintProperty(i);
    return ScriptObject::deleteAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name) const
{
    uint32_t i;
    if (indexOf(name, &i))
        return hasUintProperty(i);
    return ScriptObject::hasAtomProperty(name);
}

// ---- elements

Atom ArrayObject::getUintProperty(uint32_t i) const
{
    if (m_denseStart >= 0) {
        const uint32_t k = i - uint32_t(m_denseStart);
        if (k < m_dense.length() && m_dense.get(k) != kHole)
            return m_dense.get(k);
    }
    // Missing here: the dynamic tables of the object and its delegates.
    if (i < kMaxIntKey)
        return ScriptObject::getUintProperty(i);
    String* s = nullptr;
    if (!core()->findInternedUint(i, &s))
        return undefinedAtom;
    return ScriptObject::getAtomProperty(s->toAtom());
}

void ArrayObject::setUintProperty(uint32_t i, Atom value)
{
    if (m_denseStart >= 0) {
        const uint32_t start = uint32_t(m_denseStart);
        const uint32_t n = m_dense.length();
        const uint32_t k = i - start;
        if (k < n) {
            if (m_dense.get(k) == kHole)
                m_denseUsed++;
            m_dense.set(k, value);
            return;
        }
        if (i >= 0x80000000u) {
            convertToSparse();
        } else {
            if (i >= m_length)
                m_length = i + 1;
            if (n == 0) {
                m_denseStart = int32_t(i);
                m_dense.add(value);
                m_denseUsed++;
                return;
            }
            if (i == start + n) {
                m_dense.add(value);
                m_denseUsed++;
                return;
            }
            const int64_t limit = int64_t(m_denseUsed) * 4 + 8;
            if (i < start) {
                const int64_t span = int64_t(n) + start - i;
                if (!tooSparse(span, limit)) {
                    const uint32_t gap = start - i;
                    m_dense.insert(0, nullptr, gap);
                    for (uint32_t j = 1; j < gap; j++)
                        m_dense.set(j, kHole);
                    m_dense.set(0, value);
                    m_denseStart = int32_t(i);
                    m_denseUsed++;
                    return;
                }
            } else {
                const int64_t span = int64_t(i) - start + 1;
                if (!tooSparse(span, limit)) {
                    while (m_dense.length() < uint32_t(span - 1))
                        m_dense.add(kHole);
                    m_dense.add(value);
                    m_denseUsed++;
                    return;
                }
            }
            convertToSparse();
        }
    }
    if (i != kMaxLength && i >= m_length)
        m_length = i + 1;
    ScriptObject::setAtomProperty(sparseKey(i), value);
}

bool ArrayObject::delUintProperty(uint32_t i)
{
    if (m_denseStart >= 0) {
        const uint32_t n = m_dense.length();
        const uint32_t k = i - uint32_t(m_denseStart);
        if (k < n) {
            if (m_dense.get(k) != kHole) {
                m_dense.set(k, kHole);
                m_denseUsed--;
                if (m_denseUsed == 0) {
                    m_dense.clear();
                    m_denseStart = 0;
                } else if (n > kDenseSlack && uint64_t(m_denseUsed) * 4 + 4 < n) {
                    convertToSparse();
                }
            }
            return true;
        }
    }
    return ScriptObject::deleteAtomProperty(sparseKey(i));
}

bool ArrayObject::hasUintProperty(uint32_t i) const
{
    if (m_denseStart >= 0) {
        const uint32_t k = i - uint32_t(m_denseStart);
        if (k < m_dense.length())
            return m_dense.get(k) != kHole;
    }
    if (i < kMaxIntKey)
        return ScriptObject::hasUintProperty(i);
    String* s = nullptr;
    return core()->findInternedUint(i, &s) && ScriptObject::hasAtomProperty(s->toAtom());
}

void ArrayObject::convertToSparse()
{
    const uint32_t start = uint32_t(m_denseStart);
    for (uint32_t k = 0, n = m_dense.length(); k < n; k++) {
        const Atom item = m_dense.get(k);
        if (item != kHole)
            ScriptObject::setAtomProperty(sparseKey(start + k), item);
    }
    m_dense.clear();
    m_denseStart = -1;
    m_denseUsed = 0;
}

// ---- enumeration: the dense items that are not holes, then the table

int32_t ArrayObject::nextNameIndex(int32_t index)
{
    if (index < 0)
        return 0;
    const uint32_t n = m_dense.length();
    uint32_t p = uint32_t(index);
    while (p < n) {
        p++;
        if (m_dense.get(p - 1) != kHole)
            return int32_t(p);
    }
    const int32_t next = ScriptObject::nextNameIndex(int32_t(p - n));
    return next == 0 ? 0 : next + int32_t(n);
}

Atom ArrayObject::nextName(int32_t index)
{
    const uint32_t n = m_dense.length();
    if (index > 0 && uint32_t(index) <= n)
        return uintToAtom(core(), uint32_t(m_denseStart) + uint32_t(index) - 1);
    return ScriptObject::nextName(index - int32_t(n));
}

Atom ArrayObject::nextValue(int32_t index)
{
    const uint32_t n = m_dense.length();
    if (index > 0 && uint32_t(index) <= n)
        return m_dense.get(uint32_t(index) - 1);
    return ScriptObject::nextValue(index - int32_t(n));
}

// ---- length

uint32_t ArrayObject::getLength()
{
    return traits()->builtinType == BUILTIN_array ? m_length : ScriptObject::getLength();
}

void ArrayObject::setLength(uint32_t newLength)
{
    if (traits()->builtinType == BUILTIN_array)
        set_length(newLength);
    else
        ScriptObject::setLength(newLength);
}

void ArrayObject::set_length(uint32_t n)
{
    const uint32_t old = m_length;
    m_length = n;
    if (m_denseStart < 0) {
        if (n >= old)
            return;
        // Every index key at or above the new length goes; others stay.
        for (int32_t p = ScriptObject::nextNameIndex(0); p != 0; p = ScriptObject::nextNameIndex(p)) {
            const Atom key = ScriptObject::nextName(p);
            uint32_t i;
            if (indexOf(key, &i) && i >= n)
                ScriptObject::deleteAtomProperty(key);
        }
        return;
    }
    const uint32_t start = uint32_t(m_denseStart);
    const uint32_t dn = m_dense.length();
    if ((dn == 0 && old == 0) || n == old)
        return;
    if (n < old) {
        if (n <= start) {
            m_dense.clear();
            m_denseStart = 0;
            m_denseUsed = 0;
        } else if (start + dn > n) {
            while (m_dense.length() > n - start)
                m_dense.removeLast();
            m_denseUsed = 0;
            for (uint32_t k = 0, len = m_dense.length(); k < len; k++)
                m_denseUsed += m_dense.get(k) != kHole ? 1 : 0;
        }
        return;
    }
    const int64_t span = int64_t(n) - start;
    if (tooSparse(span, int64_t(m_denseUsed) * 4 + 4)) {
        convertToSparse();
        return;
    }
    while (m_dense.length() < uint32_t(span))
        m_dense.add(kHole);
}

uint32_t ArrayObject::growthBy(int32_t argc) const
{
    if (argc <= 0)
        return 0;
    if (uint64_t(m_length) + uint64_t(argc) > kMaxLength) {
        AvmCore* c = core();
        toplevel()->throwRangeError(1125, c->doubleToString(double(m_length) + double(argc)),
                                    c->uintToString(kMaxLength));
    }
    return uint32_t(argc);
}

uint32_t ArrayObject::push(const Atom* argv, int32_t argc)
{
    const uint32_t count = growthBy(argc);
    if (count == 0)
        return m_length;
    if (m_denseStart >= 0) {
        const uint32_t start = uint32_t(m_denseStart);
        const uint64_t end = uint64_t(start) + m_dense.length();
        bool dense = true;
        if (end != m_length) {
            const int64_t span = int64_t(m_length) - start + argc;
            if (span > (int64_t(m_denseUsed) + argc + 1) * 4)
                dense = false;
            else
                while (uint64_t(start) + m_dense.length() < m_length)
                    m_dense.add(kHole);
        }
        if (dense) {
            for (uint32_t k = 0; k < count; k++)
                m_dense.add(argv[k]);
            m_denseUsed += count;
            m_length += count;
            return m_length;
        }
        convertToSparse();
    }
    for (uint32_t k = 0; k < count; k++)
        setUintProperty(m_length, argv[k]);
    return m_length;
}

uint32_t ArrayObject::unshift(const Atom* argv, int32_t argc)
{
    const uint32_t count = growthBy(argc);
    if (count == 0)
        return m_length;
    if (m_denseStart >= 0) {
        const uint32_t start = uint32_t(m_denseStart);
        const int64_t span = int64_t(start) + m_dense.length() + argc;
        if (start == 0 || span <= (int64_t(m_denseUsed) + argc + 1) * 4) {
            if (start > 0) {
                m_dense.insert(0, nullptr, start);
                for (uint32_t j = 0; j < start; j++)
                    m_dense.set(j, kHole);
            }
            m_dense.insert(0, argv, count);
            m_denseStart = 0;
            m_denseUsed += count;
            m_length += count;
            return m_length;
        }
        convertToSparse();
    }
    // Sparse: every element moves up by argc, from the top down.
    AvmCore* c = core();
    Toplevel* t = toplevel();
    const uint32_t n = m_length;
    for (uint32_t k = n; k > 0; k--) {
        if ((k & 0xFFFF) == 0)
            pollInterrupt(c, t);
        if (hasUintProperty(k - 1))
            setUintProperty(k - 1 + count, getUintProperty(k - 1));
        else
            delUintProperty(k - 1 + count);
    }
    for (uint32_t k = 0; k < count; k++)
        setUintProperty(k, argv[k]);
    set_length(n + count);
    return m_length;
}

Atom ArrayObject::pop()
{
    const uint32_t n = m_length;
    if (n == 0)
        return undefinedAtom;
    if (m_denseStart < 0) {
        const Atom v = getUintProperty(n - 1);
        set_length(n - 1);
        return v;
    }
    Atom v = undefinedAtom;
    const uint32_t dn = m_dense.length();
    if (dn > 0 && uint64_t(uint32_t(m_denseStart)) + dn == n) {
        const Atom item = m_dense.removeLast();
        if (item != kHole) {
            v = item;
            m_denseUsed--;
        }
    }
    m_length = n - 1;
    return v;
}

// ---- the class object

ArrayClass::ArrayClass(VTable* cvtable)
    : ClassClosure(cvtable)
{
}

ScriptObject* ArrayClass::createArrayInstance(ClassClosure* cls)
{
    VTable* ivtable = cls->ivtable();
    return new (cls->gc(), ivtable->traits->getExtraSize()) ArrayObject(ivtable, cls->prototypePtr(), 0);
}

Atom ArrayClass::construct(int32_t argc, Atom* argv)
{
    Toplevel* t = toplevel();
    if (argc == 1 && (atomIsIntptr(argv[1]) || atomIsDouble(argv[1]))) {
        const double d = number(argv[1]);
        if (!(d >= 0 && d <= double(kMaxLength) && std::floor(d) == d))
            t->throwRangeError(1005, core()->doubleToString(d));
        ArrayObject* a = static_cast<ArrayObject*>(createArrayInstance(this));
        a->set_length(uint32_t(d));
        return a->toAtom();
    }
    ArrayObject* a = static_cast<ArrayObject*>(createArrayInstance(this));
    a->push(argv + 1, argc);
    return a->toAtom();
}

} // namespace tervinx
