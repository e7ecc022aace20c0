#pragma once

// What the tests of the builtin natives share: objects of a native class on
// a toplevel, and outside tools (Python's zlib) as the reference.

#include "ObjectTestSupport.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tervinxTest {

// A vtable for sealed instances of a native class whose C++ object is
// nativeSize bytes.
tervinx::VTable* nativeVTable(tervinx::AvmCore* core, tervinx::Toplevel* toplevel, const char* name, size_t nativeSize);

template <class T> T* newNativeObject(tervinx::VTable* vt)
{
    return new (VXgc::GC::GetGC(vt), vt->traits->getExtraSize()) T(vt, nullptr);
}

// Runs a Python 3 program with input on its stdin and returns its stdout;
// the program reads and writes bytes (sys.stdin.buffer, sys.stdout.buffer).
std::vector<uint8_t> runPython(const std::string& program, const std::vector<uint8_t>& input);

} // namespace tervinxTest
