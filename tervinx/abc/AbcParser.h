#pragma once

// The reader of one ABC block: checks the whole block in one forward pass
// and turns it into an AbcPool with its method records, class, instance,
// script and activation traits. Every defect ends the read with a
// VerifyError by its id; nothing is repaired or skipped.
//
// The forward pass checks everything and makes the traits; a second pass,
// once every class of the block is known by name, walks each traits block
// again to give the traits their declarations with resolved types, builds
// the method signatures and validates each traits' names.

#include "tervinx/runtime/Traits.h"

#include <csetjmp>
#include <cstdint>

namespace tervinx {

class AbcPool;
class AvmCore;
class Domain;
class MethodInfo;
class Namespace;
class NamespaceSet;
class NativeLibrary;
class String;
class TextWriter;
class Toplevel;

class AbcParser {
public:
    // Reads bytes[0, length) (copied into the pool) for domain. Without a
    // toplevel a defect is written to the core's console and the answer is
    // null; with one it raises the VerifyError.
    static AbcPool* decodeAbc(AvmCore* core, const uint8_t* bytes, uint32_t length, Toplevel* toplevel,
                              Domain* domain, const NativeLibrary* natives, int32_t apiVersion);

private:
    // One trait as the block gives it.
    struct TraitRecord {
        uint32_t nameIndex;
        Namespace* ns;
        NamespaceSet* nsset; // embedded libraries may name a trait by a set
        String* name;
        uint8_t tag;
        uint8_t kind;
        uint32_t slotId;
        uint32_t index;    // type name (slots), class or method index
        uint32_t vindex;
        uint8_t vkind;
        const uint8_t* metadata; // the metadata index list, or null
    };

    AbcParser(AvmCore* core, Toplevel* toplevel, Domain* domain, const NativeLibrary* natives);

    AbcPool* parse(int32_t apiVersion, const uint8_t* bytes, uint32_t length);
    void parseCpool(int32_t apiVersion);
    void parseIntegers();
    void parseDoubles();
    void parseStrings();
    void parseNamespaces();
    void parseNamespaceSets();
    void parseMultinames();
    void checkTypeNames();
    void parseMethodInfos();
    void parseMetadataInfos();
    bool parseInstanceInfos();
    void parseClassInfos();
    bool parseScriptInfos();
    void parseMethodBodies();
    Traits* parseTraits(uint16_t nativeSize, uint16_t slotStart, Traits* base, Namespace* ns, String* name,
                        MethodInfo* script, TraitsPosType kind, Namespace* protectedNs, bool isFinal);
    void readTrait(TraitRecord& t, bool inScript);
    void registerScriptName(const TraitRecord& t, MethodInfo* script, Traits* classTraits);

    // ---- the "parse" dump
    bool dumping() const;
    TextWriter& dumpRecord(const uint8_t* record, const uint8_t* sectionStart, const char* what, uint32_t index);
    void dumpTrait(const TraitRecord& t);

    // ---- the second pass
    void declareAll();
    void declareTraits(Traits* t);
    void buildSignature(MethodInfo* m);

    // ---- the builtin type table (first block only)
    void assignBuiltinCodes();
    void setupInstanceTypes();
    void setupClassTypes();
    Traits* ownInstanceTraits(const char* name) const;

    // ---- small readers, each checked against the block
    uint8_t readByte();
    uint32_t readU30();
    uint32_t readU32();
    double readDouble();
    // A count that sizes a list: never more entries than bytes left.
    uint32_t readCount();
    uint32_t readIndex(uint32_t count); // below count, else 1032
    MethodInfo* resolveMethodInfo(uint32_t index);
    MethodInfo* readMethod() { return resolveMethodInfo(readU30()); }
    void parseTraitName(uint32_t index, Namespace** ns, NamespaceSet** nsset, String** name);
    Namespace* publicNamespace() const;
    void bindMethod(MethodInfo* m, Traits* t, int32_t failId);
    Traits* requireType(uint32_t index, bool allowVoid);

    [[noreturn]] void fail(int32_t id, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void failInt(int32_t id, int64_t a1);
    [[noreturn]] void failInts(int32_t id, int64_t a1, int64_t a2);

    AvmCore* const core;
    Toplevel* const toplevel;
    Domain* const domain;
    const NativeLibrary* const natives;
    AbcPool* pool = nullptr;
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* pos = nullptr;
    uint32_t classCount = 0;
    Traits** instances = nullptr;  // collected array, by class index
    String** metadataNames = nullptr;
    String* needsDxns = nullptr;
    bool firstBlock = false;
    std::jmp_buf* failJump = nullptr;
};

} // namespace tervinx
