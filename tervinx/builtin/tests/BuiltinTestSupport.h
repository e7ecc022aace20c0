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

// Runs a shell command with input on its stdin and returns its stdout.
std::vector<uint8_t> runTool(const std::string& command, const std::vector<uint8_t>& input);
// A Python 3 program that reads and writes bytes (sys.stdin.buffer,
// sys.stdout.buffer); a node program (no single quotes in either).
std::vector<uint8_t> runPython(const std::string& program, const std::vector<uint8_t>& input);
std::vector<uint8_t> runNode(const std::string& program, const std::vector<uint8_t>& input);

// The text as a JSON string literal (UTF-8 kept, quotes and controls escaped).
std::string jsonQuote(const std::string& text);
// Output split at NUL bytes.
std::vector<std::string> splitAtNul(const std::vector<uint8_t>& bytes);

} // namespace tervinxTest
