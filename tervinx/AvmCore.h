#pragma once

// The object that owns one script VM instance. Bound to one collector for
// its whole life and used only on that collector's thread. It is a root of
// its collector (the whole object is scanned), and it takes part in each
// sweep through its hooks so that it can prune its weak intern tables.
//
// The core is abstract: the embedding supplies the default API version and
// the reactions to interrupts and stack overflow.

#include "tervinx/Atom.h"
#include "tervinx/BugCompatibility.h"
#include "tervinx/CoreStrings.h"
#include "tervinx/Namespace.h"
#include "tervinx/NamespaceTable.h"
#include "tervinx/StringInternTable.h"
#include "vxgc/GCHooks.h"
#include "vxgc/GCRoot.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {
class GC;
}

namespace tervinx {

class String;
class Toplevel;

class AvmCore : public VXgc::GCRoot {
public:
    // The core lives in general memory: the root covers its own block.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    AvmCore(VXgc::GC* gc, int32_t apiVersionSeries);
    ~AvmCore() override;

    // The core made on gc, or null. (The collector has no slot for its
    // core yet; a small registry here stands in for it.)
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

    // The flags of the running non-builtin code; no method frames run at
    // this layer yet, so the core's default (null before initialisation).
    BugCompatibility* currentBugCompatibility() const { return defaultBugCompatibility; }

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
    // Interned string form of a non-object atom; null for an object atom
    // (whose toString is not available at this layer yet).
    String* internAtom(Atom a);
    String* findInternedUTF8(const uint8_t* bytes, int32_t length);
    bool findInternedUint(uint32_t value, String** result);

    // ---- number text
    String* intToString(int32_t value);
    String* uintToString(uint32_t value);
    String* doubleToString(double value);

    // ---- namespaces
    Namespace* newNamespaceOfKind(String* uri, uint32_t kind);
    Namespace* newVersionedNamespace(String* uri, uint32_t kind, int32_t apiVersionRow);
    Namespace* internNamespace(Namespace* ns);
    // A namespace for any non-object atom (a namespace atom lends its URI
    // and prefix; null atoms give "null"); null for an object atom, whose
    // string conversion is not available at this layer yet. Not interned.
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

    BugCompatibility* defaultBugCompatibility;

    // Counted references, released by the destructor in reverse order.
    String* booleanStrings[2];
    Namespace* publicNamespace;
    NamespaceSet* publicNamespaces;
    String* constantStrings[kCoreStringCount];
    Atom nanAtom;
    String* charStrings[128];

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

    // Stand-in for the versioned-URI hash table until the VM's hash tables
    // exist: a collected array of counted, interned strings, reached from
    // this root (so its entries are marked), searched linearly.
    String** m_versionedURIs;
    int32_t m_versionedURICount;
    int32_t m_versionedURICapacity;

    StringInternTable m_strings;
    NamespaceTable m_namespaces;
    Hooks gcHooks;
};

} // namespace tervinx
