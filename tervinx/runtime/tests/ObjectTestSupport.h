#pragma once

// A core with the builtin classes and a toplevel, and a way to run code that
// may throw a script error and see which error it threw.

#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "VMTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace tervinxTest {

class ObjectTest : public VMTest {
protected:
    void withToplevel(const std::function<void(tervinx::AvmCore*, tervinx::Toplevel*)>& body)
    {
        withCore([&](tervinx::AvmCore* core) {
            tervinx::Toplevel* toplevel = tervinx::createBuiltinToplevel(core);
            body(core, toplevel);
        });
    }
};

// What a run of script code threw.
struct Thrown {
    bool threw = false;
    tervinx::Atom value = 0;
    int32_t errorID = 0;   // of an Error object; 0 otherwise
    int32_t classIndex = -1; // the builtin error class, -1 when none matched
};

// A String's text for assertions ("<null>" for none).
inline std::string text(tervinx::String* s)
{
    if (!s)
        return "<null>";
    tervinx::StUTF8String copy(s);
    return std::string(copy.c_str(), size_t(copy.length()));
}

// Runs body inside an exception frame.
Thrown catchScriptError(tervinx::AvmCore* core, const std::function<void()>& body);

// The bytes of a file (empty when it cannot be read).
std::vector<uint8_t> readFileBytes(const std::string& path);

} // namespace tervinxTest
