#pragma once

// The native instances of the builtin class Array, and its class object.
//
// Elements live in a dense list (item k is element denseStart + k; the atom
// 0 marks a hole, a missing element) until an operation would leave the
// list too empty; the array then turns sparse for good, its elements keyed
// in the dynamic-property table (int atoms below 2^28, interned decimal
// strings above). The length is a 32-bit count that never wraps: an
// operation that would pass 2^32 - 1 raises RangeError 1125.

#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/GCList.h"
#include "tervinx/runtime/ScriptObject.h"

#include <cstdint>

namespace tervinx {

class ArrayObject : public ScriptObject {
public:
    ArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t capacity);
    ~ArrayObject() override;

    // A new array of Array's instance vtable holding argv[0 .. argc).
    static ArrayObject* create(Toplevel* toplevel, int32_t argc, const Atom* argv);

    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    uint64_t bytesUsed() const override;
    Atom getAtomProperty(Atom name) const override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) const override;
    Atom getUintProperty(uint32_t i) const override;
    void setUintProperty(uint32_t i, Atom value) override;
    bool delUintProperty(uint32_t i) override;
    bool hasUintProperty(uint32_t i) const override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    ArrayObject* toArrayObject() override { return this; }
    uint32_t getLength() override;
    void setLength(uint32_t newLength) override;

    uint32_t get_length() const { return m_length; }
    void set_length(uint32_t newLength);
    // The natives of push, unshift and pop.
    uint32_t push(const Atom* argv, int32_t argc);
    uint32_t unshift(const Atom* argv, int32_t argc);
    Atom pop();

    bool isDense() const { return m_denseStart >= 0; }
    uint32_t denseLength() const { return m_dense.length(); }

private:
    static constexpr Atom kHole = 0;

    // An index name (an int atom or a string of an index), or false.
    bool indexOf(Atom name, uint32_t* index) const;
    bool isLengthName(Atom name) const;
    // The table key of element i.
    Atom sparseKey(uint32_t i) const;
    void convertToSparse();
    // The count of argc values added (0 for none); RangeError 1125 when the
    // length would pass 2^32 - 1.
    uint32_t growthBy(int32_t argc) const;

    AtomList m_dense;
    int32_t m_denseStart; // -1: sparse
    uint32_t m_denseUsed; // items of the dense list that are not holes
    uint32_t m_length;
};

// The class object of Array: new Array(n) makes an empty array of length n
// (RangeError 1005 unless n is a whole number below 2^32), new Array(a, b,
// ...) one holding its arguments; called as a function it does the same.
class ArrayClass : public ClassClosure {
public:
    explicit ArrayClass(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    static ScriptObject* createArrayInstance(ClassClosure* cls);
};

} // namespace tervinx
