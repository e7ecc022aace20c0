#pragma once

// The core's constant strings: fixed texts the VM compares by identity.

#include <cstdint>

namespace tervinx {

enum CoreString : int32_t {
    kstr_constructor,
    kstr_empty,
    kstr_true,
    kstr_false,
    kstr_undefined,
    kstr_null,
    kstr_toString,
    kstr_toLocaleString,
    kstr_valueOf,
    kstr_value,
    kstr_length,
    kstr_object,
    kstr_xml,
    kstr_function,
    kstr_boolean,
    kstr_void,
    kstr_number,
    kstr_string,
    kstr_uri,
    kstr_prefix,
    kstr_global,
    kstr_callee,
    kstr_NeedsDxns,
    kstr_Version,
    kstr_anonymous,
    kstr_littleEndian,
    kstr_bigEndian,
    kstr_parent,
    kstr_attribute,
    kstr_comment,
    kstr_processing_instruction,
    kstr_element,
    kstr_text,
    kstr_attributeAdded,
    kstr_attributeRemoved,
    kstr_attributeChanged,
    kstr_nodeAdded,
    kstr_nodeRemoved,
    kstr_nodeChanged,
    kstr_namespaceAdded,
    kstr_namespaceRemoved,
    kstr_namespaceSet,
    kstr_nameSet,
    kstr_textSet,
    kstr_localName,
    kstr_index,
    kstr_input,
    kstr_emptyCtor,
    kstr_asterisk,
    kstr_colon,
    kstr_underscore,
    kstr_xmlnsURI,
    kstr_zero,
    kstr_Class,
    kstr_VectorNumber,
    kstr_VectorInt,
    kstr_VectorUint,
    kstr_VectorAny,
    kCoreStringCount
};
static_assert(kCoreStringCount == 58);

// The text of each constant string, by id.
extern const char* const kCoreStringTexts[kCoreStringCount];
// The order in which the core makes and interns them (the empty string,
// made last, is not in it).
extern const CoreString kCoreStringOrder[kCoreStringCount - 1];

} // namespace tervinx
