#pragma once

// A compiled regular expression over the PCRE library, and the operations of
// RegExp that need no script array: flag parsing, one match from a byte
// offset of a UTF-8 subject, search, and replace with a replacement text.
// Matching works on UTF-8; script-visible positions are character indices.
//
// Nothing unwinds out of PCRE: the stack check only reports to PCRE, and
// every error (the stack running low, a match or recursion limit) is raised
// after PCRE has returned and the operation's buffers are freed.

#include "tervinx/runtime/Forward.h"

#include <cstdint>

struct real_pcre;
struct pcre_extra;

namespace tervinx {

// PCRE compile options of the script flags.
enum RegExpOption : int32_t {
    kRegExpCaseless = 0x1,   // i
    kRegExpMultiline = 0x2,  // m
    kRegExpDotAll = 0x4,     // s
    kRegExpExtended = 0x8,   // x
    kRegExpUTF8 = 0x800,     // always set
};

struct RegExpFlags {
    int32_t options = kRegExpUTF8;
    bool global = false;
    bool hasNamedGroups = false;
};

// The options of a source and its flags text. Without a flags text (null),
// the text after the source's second unescaped "/" is taken as the flags.
RegExpFlags parseRegExpFlags(String* source, String* flags);

class CompiledRegExp {
public:
    // Outcome of one match (exec's result when it is not a group count).
    enum : int32_t { kNoMatch = 0, kStackLimit = -1, kStepLimit = -2 };

    // The compiled source; an invalid source gives a pattern that never
    // matches. Raises Error 1023 when the stack runs low while compiling.
    static CompiledRegExp* compile(Toplevel* toplevel, String* source, int32_t options);
    ~CompiledRegExp();
    CompiledRegExp(const CompiledRegExp&) = delete;
    CompiledRegExp& operator=(const CompiledRegExp&) = delete;

    bool valid() const { return m_pattern != nullptr; }
    int32_t groupCount() const { return m_groupCount; }
    // Integers of the offset vector a match needs.
    int32_t ovectorSize() const { return 3 * (m_groupCount + 1); }

    // One match of subject[0, length) from startByte: the count of groups
    // set (1 or more, group 0 the whole match), kNoMatch, or a limit; the
    // byte spans are in ovector (ovectorSize() integers). validated says the
    // subject was already found to be well-formed UTF-8 (it is set here).
    int32_t exec(Toplevel* toplevel, const char* subject, int32_t length, int32_t startByte, int32_t* ovector,
                 bool* validated) const;
    // Raises the error of a limit result of exec.
    [[noreturn]] static void throwLimit(Toplevel* toplevel, int32_t result);

    // The named groups: count, and for each its group number and name.
    int32_t nameCount() const;
    int32_t nameGroup(int32_t i) const;
    const char* nameText(int32_t i) const;

private:
    CompiledRegExp() = default;

    real_pcre* m_pattern = nullptr;
    pcre_extra* m_extra = nullptr;
    int32_t m_groupCount = 0;
};

// The character index of the first match at or after character 0, or -1.
int32_t regExpSearch(Toplevel* toplevel, const CompiledRegExp& re, String* subject);
// subject with the first match (every match when global) replaced by the
// expansion of replacement ($$, $&, $`, $', $n and $nn).
String* regExpReplace(Toplevel* toplevel, const CompiledRegExp& re, bool global, String* subject, String* replacement);

} // namespace tervinx
