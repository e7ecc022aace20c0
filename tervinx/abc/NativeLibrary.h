#pragma once

// The native half of a script library that is part of the program (the
// builtin library, later the player library): its block, the native entry
// of each native method and the sizes and creator of each native class.
// Both tables are program data, sorted by index and ended by index -1.

#include "tervinx/runtime/MethodInfo.h"

#include <cstdint>

namespace tervinx {

class AbcPool;
class AvmCore;
class ClassClosure;
class Domain;
class Toplevel;
class VTable;

struct NativeMethodRow {
    NativeInvoker invoker;
    int32_t methodIndex;
};

struct NativeClassRow {
    ClassClosure* (*creator)(VTable* cvtable);
    int32_t classIndex;
    uint16_t classSize;
    uint16_t classSlotStart;
    uint16_t instanceSize;
    uint16_t instanceSlotStart;
    uint8_t flags[3];
};

class NativeLibrary {
public:
    // versionedURIs: null-terminated list of URIs that carry API versions
    // (or null); methods and classes may be null for none.
    NativeLibrary(AvmCore* core, const char* const* versionedURIs, const uint8_t* abc, uint32_t length,
                  const NativeMethodRow* methods, const NativeClassRow* classes);

    // Reads the block into domain (API version 18). Without a toplevel a
    // defect is written to the console and the answer is null.
    AbcPool* load(Domain* domain, Toplevel* toplevel = nullptr) const;

    // The entry of native method i; a native the library does not provide
    // gets an entry that raises Error 1001 naming it.
    NativeInvoker methodEntry(uint32_t i) const;
    // The row of class i, or null.
    const NativeClassRow* classEntry(uint32_t i) const;

    AvmCore* const core;
    const uint8_t* const abc;
    const uint32_t length;

private:
    const NativeMethodRow* m_methods;
    const NativeClassRow* m_classes;
};

} // namespace tervinx
