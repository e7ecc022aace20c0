#pragma once

// The VM's error messages: the id map and texts of its own errors, the
// table search the player's core also uses for its table, and the
// formatter that fills a message's %1..%3 placeholders.
//
// A message is always "Error #" followed by the id. Only while a debugger is
// attached does ": " and the localised text follow, so that content never
// sees argument values it could mine without one.
//
// Which build carries the texts is decided at configure time by the CMake
// option VIREO_VM_ERROR_TEXTS (ON: the standalone player; OFF: the plug-in,
// whose tables are empty and whose messages are only "Error #" and the id).
//
// The core's virtual getErrorMessage and its formatErrorMessage,
// lookupErrorMessage and toErrorString* members delegate here. The method
// and traits writers wait for those types (toErrorStringMethod,
// toErrorStringTraits).

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/ErrorList.h"

#include <cstdint>

namespace tervinx {

// One record of an id map: sorted by ascending errorID.
struct ErrorIdRecord {
    int32_t errorID;
    int32_t textIndex;
};
static_assert(sizeof(ErrorIdRecord) == 8, "id map records are two 32-bit words");

namespace ErrorMessages {

// The count of the VM's errors in the one list (ErrorList.h).
constexpr int32_t kVMErrorCount = 0
#define TERVINX_VM_ERROR_COUNT(id, text) +1
    TERVINX_VM_ERRORS(TERVINX_VM_ERROR_COUNT)
#undef TERVINX_VM_ERROR_COUNT
    ;
constexpr int32_t kLanguageCount = 16;

// Language indexes, as determineLanguage answers them.
enum Language : int32_t {
    kEnglish = 0, kCzech, kGerman, kSpanish, kFrench, kItalian, kJapanese, kKorean,
    kDutch, kPolish, kPortuguese, kRussian, kSwedish, kTurkish, kChineseSimplified, kChineseTraditional
};

// The VM's id map (always present: it is what makes an id a VM error).
extern const ErrorIdRecord kVMErrorIds[kVMErrorCount];

// The VM's texts, language-major (language * kVMErrorCount + textIndex),
// UTF-8 and NUL-terminated; null in the plug-in build. An entry may be null
// where no text is known: that id then reads as the bare "Error #" message.
const char* const* vmErrorTexts();
bool hasVMErrorTexts();

// The record of id in map[0..count) (sorted by id), or -1. Reads only
// records inside the map.
int32_t findErrorRecord(int32_t id, const ErrorIdRecord* map, int32_t count);

// The text the record of id selects, as a new String, or null when id is
// not in the map, the table has no text for it, or the text is not UTF-8.
String* lookupErrorMessage(AvmCore* core, int32_t id, const ErrorIdRecord* map, const char* const* texts,
                           int32_t count);

// The core's default message: "Error #" + id, and with a debugger ": " and
// the raw text (placeholders unfilled) in the core's language.
String* getErrorMessage(AvmCore* core, int32_t id, bool debuggerAttached);

// message with "%1".."%3" replaced by the arguments (null arguments write
// nothing; "%" and any other character write nothing). The empty string
// for a null message.
String* formatErrorMessage(AvmCore* core, String* message, String* a1 = nullptr, String* a2 = nullptr,
                           String* a3 = nullptr);

// The multiname as it prints itself; the empty string for null.
String* toErrorStringMultiname(AvmCore* core, const Multiname* name);

// The atom in the text writer's debug form.
String* formatAtom(AvmCore* core, Atom a);

} // namespace ErrorMessages
} // namespace tervinx
