#pragma once

// The object that owns one script VM instance. Bound to one collector for
// its whole life and used only on that collector's thread. It is a root of
// its collector (the whole object is scanned), and it takes part in each
// sweep through its hooks so that it can prune its weak intern tables.
//
// The core is abstract: the embedding supplies the default API version and
// the reactions to interrupts and stack overflow.

#include "tervinx/runtime/Atom.h"
#include "tervinx/base/BugCompatibility.h"
#include "tervinx/runtime/CoreStrings.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/NamespaceTable.h"
#include "tervinx/runtime/StringInternTable.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GCHooks.h"
#include "vxgc/GCRoot.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {
class GC;
}

namespace tervinx {

class CallStackNode;
class ClassClosure;
class CodeContext;
class Debugger;
class Exception;
class ExceptionFrame;
class ExecutionManager; // tervinx/exec
struct ExceptionHandler;
class HeapHashtableRC;
class MethodEnv;
class MethodInfo;
class Multiname;
class ObjectCache;
class StackTrace;
class String;
class Toplevel;
struct MethodFrame;

class AvmCore : public VXgc::GCRoot {
public:
    // The core lives in general memory: the root covers its own block.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    AvmCore(VXgc::GC* gc, int32_t apiVersionSeries);
    ~AvmCore() override;

    // The core made on gc (kept in the collector's core slot), or null.
    static AvmCore* coreOf(const VXgc::GC* gc);

    // ---- virtual operations
    virtual void resetStackLimit() {}
    virtual void presweep();
    virtual void postsweep();
    virtual int32_t defaultApiVersion() = 0;
    virtual void interrupt(Toplevel* env, int32_t reason) = 0;
    virtual void stackOverflow(Toplevel* env) = 0;
    virtual int32_t determineLanguage();
    // A new flag set for a content version (collected).
    virtual BugCompatibility* createBugCompatibility(int32_t version);

    // ---- the running code (walks of the method-frame chain)
    CodeContext* findCodeContext() const;
    BugCompatibility* currentBugCompatibility() const;
    int32_t currentApiVersion();
    Namespace* findPublicNamespace();
    Namespace* currentDxns() const;

    // ---- exceptions
    [[noreturn]] void throwException(Exception* exception);
    [[noreturn]] void throwAtom(Atom atom);
    [[noreturn]] void throwErrorV(ClassClosure* type, int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                  String* a3 = nullptr);
    StackTrace* newStackTrace();
    ExceptionHandler* findExceptionHandler(MethodInfo* info, intptr_t pc, Exception* exception,
                                           int32_t* outIndex = nullptr);
    ExceptionHandler* findExceptionHandlerNoRethrow(MethodInfo* info, intptr_t pc, Exception* exception,
                                                    int32_t* outIndex = nullptr);
    void handleStackOverflow(Toplevel* toplevel);
    void handleInterrupt(Toplevel* toplevel) { handleStackOverflow(toplevel); }

    // ---- error messages
    // "Error #" + id, with ": " and the localised text while a debugger is
    // attached.
    virtual String* getErrorMessage(int32_t id);
    String* formatErrorMessage(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    String* toErrorString(const Multiname* m);
    String* toErrorString(const Traits* t);
    String* toErrorString(const MethodInfo* m);
    String* toErrorString(int32_t value) { return intToString(value); }
    String* formatAtom(Atom a);
    Debugger* debugger() const { return m_debugger; }
    void setDebugger(Debugger* d) { m_debugger = d; }

    // ---- conversions that are members
    static Atom booleanAtom(Atom a);
    Atom numberAtom(Atom a);
    static Atom primitive(Atom a);
    void incrementAtomInt(Atom* slot, int32_t delta);
    void incrementAtomNumber(Atom* slot, int32_t delta);

    // ---- types
    // Whether the value is of type t (null: any type).
    static bool istype(Atom a, Traits* t);
    static bool atomIsBuiltinType(Atom a, int builtinType);
    static bool atomBuiltinTypeInMask(Atom a, uint32_t mask);
    static bool atomHasObjectKeys(Atom a);

    // ---- caches of rebuilt data
    void setCacheSize(uint32_t bindings, uint32_t metadata, uint32_t signatures);

    TextWriter& console() { return m_console; }

    void setStackLimit(uintptr_t limit);

    // ---- API versions
    static constexpr int32_t kApiVersionCount = 19;
    // The API version that row carries in series (0 or 1); 18 for a row out
    // of range.
    static int32_t apiVersionCell(int32_t row, int32_t series);

    // ---- string creation (never interned)
    String* newStringLatin1(const char* chars, int32_t length = -1);
    String* newConstantStringLatin1(const char* text);
    String* newStringUTF8(const uint8_t* bytes, int32_t length = -1, bool strict = false);
    String* newStringUTF16(const uint16_t* units, int32_t length = -1, bool strict = false);
    String* newStringFromCString(const char* text);
    String* newStringEndianUTF16(bool nativeOrder, const uint16_t* units, int32_t length = -1, bool strict = false);

    // ---- interning
    String* internString(String* s);
    String* internStringLatin1(const char* chars, int32_t length = -1);
    String* internStringUTF16(const uint16_t* units, int32_t length = -1);
    String* internStringUTF8(const uint8_t* bytes, int32_t length = -1, bool constant = false, bool strict = false);
    String* internConstantStringLatin1(const char* text);
    String* internSubstring(String* s, int32_t start, int32_t end);
    String* internInt(int32_t value);
    String* internUint(uint32_t value);
    String* internDouble(double value);
    String* internStringAtom(Atom a);
    // Interned string form of any atom (an object's through its toString,
    // which may raise a script error).
    String* internAtom(Atom a);
    String* findInternedUTF8(const uint8_t* bytes, int32_t length);
    bool findInternedUint(uint32_t value, String** result);

    // ---- number text
    String* intToString(int32_t value);
    // Digits of value in radix 2-36 (lower-case letters above 9); the empty
    // string for a radix outside that range.
    String* intToStringRadix(int32_t value, int32_t radix, bool isUnsigned = false);
    String* intToStringDecimal(int32_t value, bool isUnsigned = false) { return intToStringRadix(value, 10, isUnsigned); }
    String* uintToString(uint32_t value);
    String* doubleToString(double value);

    // ---- namespaces
    Namespace* newNamespaceOfKind(String* uri, uint32_t kind);
    Namespace* newVersionedNamespace(String* uri, uint32_t kind, int32_t apiVersionRow);
    Namespace* internNamespace(Namespace* ns);
    // A namespace for any atom (a namespace atom lends its URI and prefix;
    // null atoms give "null"; an object gives its toString, which may raise
    // a script error). Not interned.
    Namespace* newNamespace(Atom uri, uint32_t kind = Namespace::NS_Public);
    // The variant of a public namespace with a versioned URI for that API
    // version (interned); any other namespace itself.
    Namespace* getVersionedNamespace(Namespace* ns, int32_t apiVersion);

    // ---- URIs under API versioning
    // Adds each text of a null-terminated list (constant text, interned).
    void addVersionedURIs(const char* const* uris);
    bool isVersionedURI(Atom uri) const;

    // ---- constant strings
    String* constant(CoreString id) const { return constantStrings[id]; }
    String* emptyStringOrNull() const { return constantStrings[kstr_empty]; }
    String* charStringOrNull(uint32_t c) const { return c < 128 ? charStrings[c] : nullptr; }
    String* booleanString(bool b) const { return booleanStrings[b ? 1 : 0]; }

    const StringInternTable& stringTable() const { return m_strings; }
    const NamespaceTable& namespaceTable() const { return m_namespaces; }

    // ---- members (see the class comment for their lifetimes)
    uintptr_t stackCheckLimit;
    uintptr_t stackLimit;
    int32_t interruptReason;
    const int32_t apiVersionSeries;
    const uint32_t apiVersionSeriesMask;
    bool poolCodeFlushPending;
    VXgc::GC* const gc;
    bool xmlNameCompatibility;
    int32_t languageIndex;
    bool passAllExceptionsToDebugger;

    // Execution configuration, read by the execution manager; the embedding
    // adjusts it after construction.
    struct Config {
        // byte 1: bit 0 always, bit 1 SSE2, bit 2 CMOV (from the processor)
        uint8_t jitConfig[4];
        uint8_t flag0;
        uint32_t verbose;
        uint8_t flag1;
        uint8_t flag2;
        int32_t value0;
        int32_t value1;
        uint8_t trailing[4]; // [1]: keep methods on empty entries; [2]: verify failures end the process
    } config;
    // Verification failures end the process (the verify-only run).
    bool verifyOnly() const { return config.trailing[2] != 0; }
    // How methods are verified and run (made and owned by the embedding;
    // null until then).
    ExecutionManager* exec = nullptr;

    BugCompatibility* defaultBugCompatibility;

    // Counted references, released by the destructor in reverse order.
    String* booleanStrings[2];
    Namespace* publicNamespace;
    NamespaceSet* publicNamespaces;
    String* constantStrings[kCoreStringCount];
    Atom nanAtom;
    String* charStrings[128];

    // Exception frames, method frames and the call stack of running code.
    ExceptionFrame* exceptionFrame;
    Exception* exceptionAddr;
    MethodFrame* currentMethodFrame;
    CallStackNode* callStack;

    // The builtin types; filled by the builtin classes' set-up.
    BuiltinTraits traits;
    // The class traits of the builtin classes by manifest index (null for a
    // class that is not made); filled with `traits`.
    Traits* builtinClassTraits[45] = {};
    // The shared empty traits list.
    Traits** emptyTraitsList;

    // Keep the most recent traits bindings, traits metadata and method
    // signatures alive.
    ObjectCache* tbCache;
    ObjectCache* tmCache;
    ObjectCache* msCache;

private:
    class Hooks : public VXgc::GCHooks {
    public:
        Hooks(VXgc::GC* gc, AvmCore* core)
            : VXgc::GCHooks(gc)
            , core(core)
        {
        }
        void presweep() override { core->presweep(); }
        void postsweep() override { core->postsweep(); }
        AvmCore* core;
    };

    void makeConstants();
    // Stores a counted reference into a member slot of the core.
    static void setCounted(void* slot, const void* value);
    String* insertString(String* s);
    Namespace* newPublicNamespace(int32_t apiVersion);

    void addVersionedURI(String* uri);

    // The versioned URIs: a set of interned strings (each key maps to
    // true), reached from this root so its entries are marked and counted.
    HeapHashtableRC* m_versionedURIs;

    Debugger* m_debugger;
    TextWriter m_console;

    StringInternTable m_strings;
    NamespaceTable m_namespaces;
    Hooks gcHooks;
};

} // namespace tervinx
