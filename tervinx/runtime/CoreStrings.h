#pragma once

// The core's constant strings: fixed texts the VM compares by identity.
//
// The one list of them, in id order: CORE_STRING(name, text, rank), where
// rank is the string's place in the order the core makes and interns them
// (the empty string, -1, is made last).
#define TERVINX_CORE_STRINGS(CORE_STRING) \
    CORE_STRING(constructor, "constructor", 0) \
    CORE_STRING(empty, "", -1) \
    CORE_STRING(true, "true", 3) \
    CORE_STRING(false, "false", 4) \
    CORE_STRING(undefined, "undefined", 1) \
    CORE_STRING(null, "null", 2) \
    CORE_STRING(toString, "toString", 5) \
    CORE_STRING(toLocaleString, "toLocaleString", 6) \
    CORE_STRING(valueOf, "valueOf", 7) \
    CORE_STRING(value, "value", 8) \
    CORE_STRING(length, "length", 9) \
    CORE_STRING(object, "object", 10) \
    CORE_STRING(xml, "xml", 15) \
    CORE_STRING(function, "function", 16) \
    CORE_STRING(boolean, "boolean", 11) \
    CORE_STRING(void, "void", 12) \
    CORE_STRING(number, "number", 13) \
    CORE_STRING(string, "string", 14) \
    CORE_STRING(uri, "uri", 19) \
    CORE_STRING(prefix, "prefix", 20) \
    CORE_STRING(global, "global", 17) \
    CORE_STRING(callee, "callee", 18) \
    CORE_STRING(NeedsDxns, "NeedsDxns", 21) \
    CORE_STRING(Version, "Version", 22) \
    CORE_STRING(anonymous, "<anonymous>", 23) \
    CORE_STRING(littleEndian, "littleEndian", 24) \
    CORE_STRING(bigEndian, "bigEndian", 25) \
    CORE_STRING(parent, "parent", 26) \
    CORE_STRING(attribute, "attribute", 27) \
    CORE_STRING(comment, "comment", 28) \
    CORE_STRING(processing_instruction, "processing-instruction", 29) \
    CORE_STRING(element, "element", 30) \
    CORE_STRING(text, "text", 31) \
    CORE_STRING(attributeAdded, "attributeAdded", 32) \
    CORE_STRING(attributeRemoved, "attributeRemoved", 33) \
    CORE_STRING(attributeChanged, "attributeChanged", 34) \
    CORE_STRING(nodeAdded, "nodeAdded", 35) \
    CORE_STRING(nodeRemoved, "nodeRemoved", 36) \
    CORE_STRING(nodeChanged, "nodeChanged", 37) \
    CORE_STRING(namespaceAdded, "namespaceAdded", 38) \
    CORE_STRING(namespaceRemoved, "namespaceRemoved", 39) \
    CORE_STRING(namespaceSet, "namespaceSet", 40) \
    CORE_STRING(nameSet, "nameSet", 41) \
    CORE_STRING(textSet, "textSet", 42) \
    CORE_STRING(localName, "localName", 43) \
    CORE_STRING(index, "index", 44) \
    CORE_STRING(input, "input", 45) \
    CORE_STRING(emptyCtor, "emptyCtor", 46) \
    CORE_STRING(asterisk, "*", 47) \
    CORE_STRING(colon, ":", 48) \
    CORE_STRING(underscore, "_", 49) \
    CORE_STRING(xmlnsURI, "http://www.w3.org/XML/1998/namespace", 50) \
    CORE_STRING(zero, "0", 51) \
    CORE_STRING(Class, "Class$", 52) \
    CORE_STRING(VectorNumber, "Vector.<Number>", 53) \
    CORE_STRING(VectorInt, "Vector.<int>", 54) \
    CORE_STRING(VectorUint, "Vector.<uint>", 55) \
    CORE_STRING(VectorAny, "Vector.<*>", 56)

#include <array>
#include <cstdint>

namespace tervinx {

enum CoreString : int32_t {
#define TERVINX_CORE_STRING_ID(name, text, rank) kstr_##name,
    TERVINX_CORE_STRINGS(TERVINX_CORE_STRING_ID)
#undef TERVINX_CORE_STRING_ID
    kCoreStringCount
};

// The text of each constant string, by id.
extern const char* const kCoreStringTexts[kCoreStringCount];
// The order in which the core makes and interns them (the empty string,
// made last, is not in it).
extern const std::array<CoreString, kCoreStringCount - 1> kCoreStringOrder;

} // namespace tervinx
