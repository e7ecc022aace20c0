#include "tervinx/runtime/ErrorMessages.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "vxgc/GC.h"

namespace tervinx {
namespace ErrorMessages {

int32_t findErrorRecord(int32_t id, const ErrorIdRecord* map, int32_t count)
{
    if (!map || count <= 0)
        return -1;
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (map[mid].errorID == id)
            return mid;
        if (id < map[mid].errorID)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

String* lookupErrorMessage(AvmCore* core, int32_t id, const ErrorIdRecord* map, const char* const* texts,
                           int32_t count)
{
    if (!texts)
        return nullptr;
    const int32_t record = findErrorRecord(id, map, count);
    if (record < 0)
        return nullptr;
    const int32_t index = map[record].textIndex;
    if (index < 0)
        return nullptr;
    const char* text = texts[index];
    if (!text)
        return nullptr;
    // Strict: a text that is not UTF-8 gives no string rather than a
    // guessed one.
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text), -1, true);
}

String* getErrorMessage(AvmCore* core, int32_t id, bool debuggerAttached)
{
    String* prefix = String::concatStrings(core->newConstantStringLatin1("Error #"), core->internInt(id));
    if (!debuggerAttached)
        return prefix;
    int32_t language = core->determineLanguage();
    if (language < 0 || language >= kLanguageCount)
        language = kEnglish;
    const char* const* texts = vmErrorTexts();
    if (!texts)
        return prefix;
    String* text = lookupErrorMessage(core, id, kVMErrorIds, texts + language * kVMErrorCount, kVMErrorCount);
    if (!text)
        return prefix;
    return String::concatStrings(String::concatStrings(prefix, core->newConstantStringLatin1(": ")), text);
}

String* formatErrorMessage(AvmCore* core, String* message, String* a1, String* a2, String* a3)
{
    if (!message)
        return core->constant(kstr_empty);
    StUTF8String utf8(message);
    TextBuffer buffer;
    TextWriter writer(&buffer);
    writer.core = core;
    writer.writeFormatted(utf8.c_str(), a1, a2, a3);
    return buffer.toString(core);
}

String* toErrorStringMultiname(AvmCore* core, const Multiname* name)
{
    if (!name)
        return core->constant(kstr_empty);
    TextBuffer buffer;
    TextWriter writer(&buffer);
    writer.core = core;
    writer.writeMultiname(name);
    return buffer.toString(core);
}

String* formatAtom(AvmCore* core, Atom a)
{
    TextBuffer buffer;
    TextWriter writer(&buffer);
    writer.core = core;
    writer.writeAtomValue(a);
    return buffer.toString(core);
}

} // namespace ErrorMessages
} // namespace tervinx
