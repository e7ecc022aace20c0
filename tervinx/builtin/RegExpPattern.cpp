#include "tervinx/builtin/RegExpPattern.h"

#include "tervinx/base/UTF8Codec.h"
#include "tervinx/builtin/ByteBuilder.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/VXAlloc.h"

#include <pcre.h>

#include <algorithm>
#include <cstring>

namespace tervinx {

namespace {

// PCRE's backtracking steps per match before the match is given up.
constexpr unsigned long kMatchStepLimit = 10000000;
// Machine stack one level of PCRE's matching recursion may take, with room
// for sanitizer builds; the recursion limit is what is left over this.
constexpr uintptr_t kStackPerRecursion = 2048;
// Stack assumed free when the core has no limit set (tests, tools).
constexpr uintptr_t kDefaultMatchStack = 1u << 20;

// The core whose stack limit the compile-time check of the running thread
// compares against, and whether the check refused.
thread_local AvmCore* t_checkedCore = nullptr;
thread_local bool t_stackLow = false;

uintptr_t stackPointer()
{
    return uintptr_t(__builtin_frame_address(0));
}

// PCRE calls this as its compiler nests; a non-zero answer makes it give up.
int regExpStackGuard()
{
    AvmCore* core = t_checkedCore;
    if (core && core->stackCheckLimit && stackPointer() < core->stackCheckLimit) {
        t_stackLow = true;
        return 1;
    }
    return 0;
}

void* regExpAlloc(size_t size)
{
    return vxAllocFlags(size, VXgc::kAllocCanFail);
}

void regExpFree(void* p)
{
    vxFree(p);
}

// PCRE's memory comes from the system's allocator; its compiler asks the
// thread's core about the stack.
bool installPcreHooks()
{
    pcre_malloc = regExpAlloc;
    pcre_free = regExpFree;
    pcre_stack_guard = regExpStackGuard;
    return true;
}

void ensurePcreHooks()
{
    static const bool installed = installPcreHooks();
    (void)installed;
}

// Scoped registration of the core for the compile-time stack check.
class StackCheckScope {
public:
    explicit StackCheckScope(AvmCore* core)
        : m_saved(t_checkedCore)
    {
        t_checkedCore = core;
        t_stackLow = false;
    }
    ~StackCheckScope() { t_checkedCore = m_saved; }
    StackCheckScope(const StackCheckScope&) = delete;
    StackCheckScope& operator=(const StackCheckScope&) = delete;

private:
    AvmCore* m_saved;
};

// Above U+00FF the white-space classes of a pattern take exactly these code
// points as white space (below, the engine's own table decides).
constexpr char kExtraWhiteSpace[] = "\\x{200B}\\x{2060}\\x{3000}\\x{FEFF}";

// The pattern with \s and \S widened by kExtraWhiteSpace: outside a class
// \s becomes [\s...] and \S [^\s...]; inside a class \s gains the extra
// code points. Literal runs (\Q...\E) and POSIX classes are copied as they
// are.
void widenWhiteSpaceClasses(const char* p, size_t n, ByteBuilder& out)
{
    bool inClass = false;
    for (size_t i = 0; i < n; i++) {
        char c = p[i];
        if (c == '\\' && i + 1 < n) {
            char e = p[i + 1];
            if (e == 'Q') {
                const char* end = nullptr;
                for (size_t j = i + 2; j + 1 < n; j++) {
                    if (p[j] == '\\' && p[j + 1] == 'E') {
                        end = p + j + 2;
                        break;
                    }
                }
                size_t stop = end ? size_t(end - p) : n;
                out.append(p + i, stop - i);
                i = stop - 1;
                continue;
            }
            if (e == 's' && inClass) {
                out.append("\\s");
                out.append(kExtraWhiteSpace);
            } else if (e == 's' || e == 'S') {
                out.append(e == 's' ? "[\\s" : "[^\\s");
                out.append(kExtraWhiteSpace);
                out.append("]");
            } else {
                out.append(p + i, 2);
            }
            i++;
            continue;
        }
        if (!inClass && c == '[') {
            inClass = true;
            out.append(p + i, 1);
            // A "]" straight after "[" or "[^" is a member, not the end.
            if (i + 1 < n && p[i + 1] == '^')
                out.append(p + ++i, 1);
            if (i + 1 < n && p[i + 1] == ']')
                out.append(p + ++i, 1);
            continue;
        }
        if (inClass && c == '[' && i + 1 < n && p[i + 1] == ':') {
            const char* close = nullptr;
            for (size_t j = i + 2; j + 1 < n; j++) {
                if (p[j] == ':' && p[j + 1] == ']') {
                    close = p + j + 2;
                    break;
                }
            }
            if (close) {
                out.append(p + i, size_t(close - p) - i);
                i = size_t(close - p) - 1;
                continue;
            }
        }
        if (inClass && c == ']')
            inClass = false;
        out.append(p + i, 1);
    }
}

} // namespace

RegExpFlags parseRegExpFlags(String* source, String* flags)
{
    RegExpFlags result;
    int32_t n = source ? source->length() : 0;
    int32_t slashes = 0;
    int32_t flagsStart = -1;
    for (int32_t i = 0; i < n; i++) {
        uint16_t c = source->charAt(i);
        if (c == 0)
            break;
        if (c == '(' && i + 3 < n && source->charAt(i + 1) == '?' && source->charAt(i + 2) == 'P'
            && source->charAt(i + 3) == '<')
            result.hasNamedGroups = true;
        if (!flags && c == '/' && (i == 0 || source->charAt(i - 1) != '\\') && ++slashes == 2 && flagsStart < 0)
            flagsStart = i + 1;
    }
    String* text = flags ? flags : (flagsStart >= 0 ? source : nullptr);
    int32_t from = flags ? 0 : flagsStart;
    for (int32_t i = from; text && i < text->length(); i++) {
        switch (text->charAt(i)) {
        case 'g': result.global = true; break;
        case 'i': result.options |= kRegExpCaseless; break;
        case 'm': result.options |= kRegExpMultiline; break;
        case 's': result.options |= kRegExpDotAll; break;
        case 'x': result.options |= kRegExpExtended; break;
        default: break;
        }
    }
    return result;
}

CompiledRegExp* CompiledRegExp::compile(Toplevel* toplevel, String* source, int32_t options)
{
    ensurePcreHooks();
    CompiledRegExp* re = new (static_cast<CompiledRegExp*>(vxAlloc(sizeof(CompiledRegExp)))) CompiledRegExp();
    bool stackLow = false;
    {
        // Non-collected copies: freed at the end of this block, before any
        // error is raised.
        StUTF8String utf8(source);
        ByteBuilder pattern;
        widenWhiteSpaceClasses(utf8.c_str(), size_t(utf8.length()), pattern);
        if (!pattern.failed()) {
            StackCheckScope scope(toplevel->core());
            const char* error = nullptr;
            int errorOffset = 0;
            re->m_pattern = pcre_compile(pattern.bytes(), options, &error, &errorOffset, nullptr);
            stackLow = t_stackLow;
        }
    }
    if (re->m_pattern) {
        int count = 0;
        pcre_fullinfo(re->m_pattern, nullptr, PCRE_INFO_CAPTURECOUNT, &count);
        re->m_groupCount = count;
        const char* error = nullptr;
        re->m_extra = pcre_study(re->m_pattern, 0, &error);
        if (!re->m_extra)
            re->m_extra = static_cast<pcre_extra*>(vxAllocFlags(sizeof(pcre_extra), VXgc::kAllocZero));
    }
    if (stackLow) {
        re->~CompiledRegExp();
        vxFree(re);
        toplevel->core()->handleStackOverflow(toplevel);
        toplevel->throwError(1023);
    }
    return re;
}

CompiledRegExp::~CompiledRegExp()
{
    if (m_extra)
        pcre_free_study(m_extra);
    if (m_pattern)
        pcre_free(m_pattern);
}

int32_t CompiledRegExp::exec(Toplevel* toplevel, const char* subject, int32_t length, int32_t startByte,
                             int32_t* ovector, bool* validated) const
{
    if (!m_pattern || startByte < 0 || startByte > length)
        return kNoMatch;
    AvmCore* core = toplevel->core();
    uintptr_t sp = stackPointer();
    uintptr_t room = core->stackCheckLimit ? (sp > core->stackCheckLimit ? sp - core->stackCheckLimit : 0)
                                           : kDefaultMatchStack;
    m_extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    m_extra->match_limit = kMatchStepLimit;
    m_extra->match_limit_recursion = std::max<unsigned long>(room / kStackPerRecursion, 1);
    // The engine's own copy is well-formed except where a string holds a
    // lone surrogate; PCRE checks a subject once, and skips the check on
    // the later matches of the same subject.
    int flags = *validated ? PCRE_NO_UTF8_CHECK : 0;
    int rc = pcre_exec(m_pattern, m_extra, subject, length, startByte, flags, ovector, ovectorSize());
    if (rc >= 0 || rc == PCRE_ERROR_NOMATCH)
        *validated = true;
    if (rc == PCRE_ERROR_MATCHLIMIT)
        return kStepLimit;
    if (rc == PCRE_ERROR_RECURSIONLIMIT)
        return kStackLimit;
    return rc > 0 ? rc : kNoMatch;
}

void CompiledRegExp::throwLimit(Toplevel* toplevel, int32_t result)
{
    if (result == kStackLimit) {
        toplevel->core()->handleStackOverflow(toplevel);
        toplevel->throwError(1023);
    }
    toplevel->throwError(1502);
}

int32_t CompiledRegExp::nameCount() const
{
    int count = 0;
    if (m_pattern)
        pcre_fullinfo(m_pattern, nullptr, PCRE_INFO_NAMECOUNT, &count);
    return count;
}

int32_t CompiledRegExp::nameGroup(int32_t i) const
{
    int entrySize = 0;
    const unsigned char* table = nullptr;
    pcre_fullinfo(m_pattern, nullptr, PCRE_INFO_NAMEENTRYSIZE, &entrySize);
    pcre_fullinfo(m_pattern, nullptr, PCRE_INFO_NAMETABLE, &table);
    const unsigned char* entry = table + size_t(i) * size_t(entrySize);
    return entry[0] << 8 | entry[1];
}

const char* CompiledRegExp::nameText(int32_t i) const
{
    int entrySize = 0;
    const unsigned char* table = nullptr;
    pcre_fullinfo(m_pattern, nullptr, PCRE_INFO_NAMEENTRYSIZE, &entrySize);
    pcre_fullinfo(m_pattern, nullptr, PCRE_INFO_NAMETABLE, &table);
    return reinterpret_cast<const char*>(table + size_t(i) * size_t(entrySize) + 2);
}

namespace {

// The offset vector of one pattern, from the system allocator.
class Ovector {
public:
    explicit Ovector(const CompiledRegExp& re)
        : m_ints(static_cast<int32_t*>(vxAllocArray(size_t(re.ovectorSize()), sizeof(int32_t), 0, true)))
    {
    }
    ~Ovector() { vxFree(m_ints); }
    Ovector(const Ovector&) = delete;
    Ovector& operator=(const Ovector&) = delete;
    int32_t* get() { return m_ints; }
    int32_t operator[](int32_t i) const { return m_ints[i]; }

private:
    int32_t* m_ints;
};

// Expands one replacement text for the match in ovector (count groups set).
void expandReplacement(const char* subject, int32_t length, const int32_t* ov, int32_t count, int32_t groups,
                       const char* r, int32_t rn, ByteBuilder& out)
{
    auto group = [&](int32_t g) {
        if (g < count && ov[2 * g] >= 0)
            out.append(subject + ov[2 * g], size_t(ov[2 * g + 1] - ov[2 * g]));
    };
    for (int32_t i = 0; i < rn; i++) {
        char c = r[i];
        if (c != '$' || i + 1 >= rn) {
            out.append(r + i, 1);
            continue;
        }
        char d = r[i + 1];
        if (d == '$') {
            out.append("$");
            i++;
        } else if (d == '&') {
            group(0);
            i++;
        } else if (d == '`') {
            out.append(subject, size_t(ov[0]));
            i++;
        } else if (d == '\'') {
            out.append(subject + ov[1], size_t(length - ov[1]));
            i++;
        } else if (d >= '0' && d <= '9') {
            int32_t g = d - '0';
            int32_t used = 1;
            if (i + 2 < rn && r[i + 2] >= '0' && r[i + 2] <= '9') {
                int32_t two = g * 10 + (r[i + 2] - '0');
                if (two <= groups) {
                    g = two;
                    used = 2;
                }
            }
            if (g == 0 || g > groups) {
                out.append("$"); // the digit follows as text
                continue;
            }
            group(g);
            i += used;
        } else {
            out.append("$");
        }
    }
}

} // namespace

int32_t regExpSearch(Toplevel* toplevel, const CompiledRegExp& re, String* subject)
{
    int32_t rc;
    int32_t index = -1;
    {
        StIndexableUTF8String utf8(subject);
        Ovector ov(re);
        bool validated = false;
        rc = re.exec(toplevel, utf8.c_str(), utf8.length(), 0, ov.get(), &validated);
        if (rc > 0)
            index = utf8.toIndex(ov[0]);
    }
    if (rc < 0)
        CompiledRegExp::throwLimit(toplevel, rc);
    return index;
}

String* regExpReplace(Toplevel* toplevel, const CompiledRegExp& re, bool global, String* subject, String* replacement)
{
    int32_t limit = 0;
    bool outOfMemory = false;
    String* result = nullptr;
    {
        // Everything here is released at the end of the block; errors are
        // raised after it.
        StUTF8String utf8(subject);
        StUTF8String rep(replacement);
        Ovector ov(re);
        ByteBuilder out;
        const char* s = utf8.c_str();
        const int32_t n = utf8.length();
        const int32_t groups = re.groupCount();
        int32_t pos = 0;
        bool pastEnd = false;
        bool validated = false;
        for (;;) {
            int32_t rc = re.exec(toplevel, s, n, pos, ov.get(), &validated);
            if (rc < 0)
                limit = rc;
            if (rc <= 0)
                break;
            out.append(s + pos, size_t(ov[0] - pos));
            expandReplacement(s, n, ov.get(), rc, groups, rep.c_str(), rep.length(), out);
            pos = ov[1];
            if (ov[0] == ov[1]) {
                // An empty match: step over one character so the next
                // search cannot find the same place.
                if (!global)
                    break;
                if (pos >= n) {
                    pos++;
                } else {
                    int32_t step = std::max(1, Utf8Codec::sequenceLength(uint8_t(s[pos])));
                    step = std::min(step, n - pos);
                    out.append(s + pos, size_t(step));
                    pos += step;
                }
            } else if (!global) {
                break;
            }
            if (pos > n) {
                pastEnd = true;
                break;
            }
        }
        if (limit == 0) {
            if (!pastEnd)
                out.append(s + pos, size_t(n - pos));
            outOfMemory = out.failed();
            if (!outOfMemory)
                result = toplevel->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(out.bytes()),
                                                        int32_t(out.length()));
        }
    }
    if (limit < 0)
        CompiledRegExp::throwLimit(toplevel, limit);
    if (outOfMemory)
        toplevel->throwMemoryError(1000);
    return result;
}

} // namespace tervinx
