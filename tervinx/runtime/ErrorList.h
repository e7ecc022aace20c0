#pragma once

// The one list of the VM's own errors, in ascending id order:
// VM_ERROR(id, English text), the text null where none is known yet (that id
// reads as the bare "Error #" message). The id map, the count and the text
// table are expanded from it (ErrorMessages.h, ErrorTable.cpp).
#define TERVINX_VM_ERRORS(VM_ERROR) \
    VM_ERROR(1000, "The system is out of memory.") \
    VM_ERROR(1001, "The method %1 is not implemented.") \
    VM_ERROR(1002, "Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have a range of 0 to 20. Specified value is not within expected range.") \
    VM_ERROR(1003, "The radix argument must be between 2 and 36; got %1.") \
    VM_ERROR(1004, "Method %1 was invoked on an incompatible object.") \
    VM_ERROR(1005, nullptr) \
    VM_ERROR(1006, "%1 is not a function.") \
    VM_ERROR(1007, "Instantiation attempted on a non-constructor.") \
    VM_ERROR(1008, "%1 is ambiguous; Found more than one matching binding.") \
    VM_ERROR(1009, "Cannot access a property or method of a null object reference.") \
    VM_ERROR(1010, "A term is undefined and has no properties.") \
    VM_ERROR(1011, "Method %1 contained illegal opcode %2 at offset %3.") \
    VM_ERROR(1012, "The last instruction exceeded code size.") \
    VM_ERROR(1013, "Cannot call OP_findproperty when scopeDepth is 0.") \
    VM_ERROR(1014, "Class %1 could not be found.") \
    VM_ERROR(1015, "Method %1 cannot set default xml namespace") \
    VM_ERROR(1016, "Descendants operator (..) not supported on type %1.") \
    VM_ERROR(1017, "Scope stack overflow occurred.") \
    VM_ERROR(1018, "Scope stack underflow occurred.") \
    VM_ERROR(1019, "Getscopeobject %1 is out of bounds.") \
    VM_ERROR(1020, "Code cannot fall off the end of a method.") \
    VM_ERROR(1021, "At least one branch target was not on a valid instruction in the method.") \
    VM_ERROR(1022, "Type void may only be used as a function return type.") \
    VM_ERROR(1023, "Stack overflow occurred.") \
    VM_ERROR(1024, "Stack underflow occurred.") \
    VM_ERROR(1025, "An invalid register %1 was accessed.") \
    VM_ERROR(1026, "Slot %1 exceeds slotCount=%2 of %3.") \
    VM_ERROR(1027, "Method_info %1 exceeds method_count=%2.") \
    VM_ERROR(1028, nullptr) \
    VM_ERROR(1029, nullptr) \
    VM_ERROR(1030, "Stack depth is unbalanced. %1 != %2.") \
    VM_ERROR(1031, "Scope depth is unbalanced. %1 != %2.") \
    VM_ERROR(1032, "Cpool index %1 is out of range %2.") \
    VM_ERROR(1033, "Cpool entry %1 is wrong type.") \
    VM_ERROR(1034, "Type Coercion failed: cannot convert %1 to %2.") \
    VM_ERROR(1035, "Illegal super expression found in method %1.") \
    VM_ERROR(1037, "Cannot assign to a method %1 on %2.") \
    VM_ERROR(1038, nullptr) \
    VM_ERROR(1039, "Cannot verify method until it is referenced.") \
    VM_ERROR(1040, "The right-hand side of instanceof must be a class or function.") \
    VM_ERROR(1041, "The right-hand side of operator must be a class.") \
    VM_ERROR(1042, nullptr) \
    VM_ERROR(1043, "Invalid code_length=%1.") \
    VM_ERROR(1044, nullptr) \
    VM_ERROR(1045, "Unsupported traits kind=%1.") \
    VM_ERROR(1046, nullptr) \
    VM_ERROR(1047, "No entry point was found.") \
    VM_ERROR(1049, "Prototype objects must be vanilla Objects.") \
    VM_ERROR(1050, "Cannot convert %1 to primitive.") \
    VM_ERROR(1051, "Illegal early binding access to %1.") \
    VM_ERROR(1052, "Invalid URI passed to %1 function.") \
    VM_ERROR(1053, "Illegal override of %1 in %2.") \
    VM_ERROR(1054, "Illegal range or target offsets in exception handler.") \
    VM_ERROR(1056, "Cannot create property %1 on %2.") \
    VM_ERROR(1057, "%1 can only contain methods.") \
    VM_ERROR(1058, "Illegal operand type: %1 must be %2.") \
    VM_ERROR(1059, "ClassInfo-%1 is referenced before definition.") \
    VM_ERROR(1060, "ClassInfo %1 exceeds class_count=%2.") \
    VM_ERROR(1061, nullptr) \
    VM_ERROR(1063, "Argument count mismatch on %1. Expected %2, got %3.") \
    VM_ERROR(1064, "Cannot call method %1 as constructor.") \
    VM_ERROR(1065, "Variable %1 is not defined.") \
    VM_ERROR(1066, "The form function('function body') is not supported.") \
    VM_ERROR(1067, "Native method %1 has illegal method body.") \
    VM_ERROR(1068, "%1 and %2 cannot be reconciled.") \
    VM_ERROR(1069, "Property %1 not found on %2 and there is no default value.") \
    VM_ERROR(1070, "Method %1 not found on %2") \
    VM_ERROR(1071, "Function %1 has already been bound to %2.") \
    VM_ERROR(1072, "Disp_id 0 is illegal.") \
    VM_ERROR(1073, nullptr) \
    VM_ERROR(1074, "Illegal write to read-only property %1 on %2.") \
    VM_ERROR(1075, "Math is not a function.") \
    VM_ERROR(1076, "Math is not a constructor.") \
    VM_ERROR(1077, "Illegal read of write-only property %1 on %2.") \
    VM_ERROR(1078, "Illegal opcode/multiname combination: %1<%2>.") \
    VM_ERROR(1079, "Native methods are not allowed in loaded code.") \
    VM_ERROR(1080, "Illegal value for namespace.") \
    VM_ERROR(1081, "Property %1 not found on %2 and there is no default value.") \
    VM_ERROR(1082, "No default namespace has been set.") \
    VM_ERROR(1083, "The prefix \"%1\" for element \"%2\" is not bound.") \
    VM_ERROR(1084, "Element or attribute (\"%1\") does not match QName production: QName::=(NCName':')?NCName.") \
    VM_ERROR(1085, "The element type \"%1\" must be terminated by the matching end-tag \"</%2>\".") \
    VM_ERROR(1086, "The %1 method only works on lists containing one item.") \
    VM_ERROR(1087, "Assignment to indexed XML is not allowed.") \
    VM_ERROR(1088, "The markup in the document following the root element must be well-formed.") \
    VM_ERROR(1089, "Assignment to lists with more than one item is not supported.") \
    VM_ERROR(1090, "XML parser failure: element is malformed.") \
    VM_ERROR(1091, "XML parser failure: Unterminated CDATA section.") \
    VM_ERROR(1092, "XML parser failure: Unterminated XML declaration.") \
    VM_ERROR(1093, "XML parser failure: Unterminated DOCTYPE declaration.") \
    VM_ERROR(1094, "XML parser failure: Unterminated comment.") \
    VM_ERROR(1095, "XML parser failure: Unterminated attribute.") \
    VM_ERROR(1096, "XML parser failure: Unterminated element.") \
    VM_ERROR(1097, "XML parser failure: Unterminated processing instruction.") \
    VM_ERROR(1098, "Illegal prefix %1 for no namespace.") \
    VM_ERROR(1100, "Cannot supply flags when constructing one RegExp from another.") \
    VM_ERROR(1101, "Cannot verify method %1 with unknown scope.") \
    VM_ERROR(1102, "Illegal default value for type %1.") \
    VM_ERROR(1103, "Class %1 cannot extend final base class.") \
    VM_ERROR(1104, "Attribute \"%1\" was already specified for element \"%2\".") \
    VM_ERROR(1107, "The ABC data is corrupt, attempt to read out of bounds.") \
    VM_ERROR(1108, "The OP_newclass opcode was used with the incorrect base class.") \
    VM_ERROR(1109, "Attempt to directly call unbound function %1 from method %2.") \
    VM_ERROR(1110, "%1 cannot extend %2.") \
    VM_ERROR(1111, "%1 cannot implement %2.") \
    VM_ERROR(1112, "Argument count mismatch on class coercion.  Expected 1, got %1.") \
    VM_ERROR(1113, "OP_newactivation used in method without NEED_ACTIVATION flag.") \
    VM_ERROR(1114, "OP_getglobalslot or OP_setglobalslot used with no global scope.") \
    VM_ERROR(1115, "%1 is not a constructor.") \
    VM_ERROR(1116, "second argument to Function.prototype.apply must be an array.") \
    VM_ERROR(1117, "Invalid XML name: %1.") \
    VM_ERROR(1118, "Illegal cyclical loop between nodes.") \
    VM_ERROR(1119, "Delete operator is not supported with operand of type %1.") \
    VM_ERROR(1120, "Cannot delete property %1 on %2.") \
    VM_ERROR(1121, "Method %1 has a duplicate method body.") \
    VM_ERROR(1122, "Interface method %1 has illegal method body.") \
    VM_ERROR(1123, "Filter operator not supported on type %1.") \
    VM_ERROR(1124, "OP_hasnext2 requires object and index to be distinct registers.") \
    VM_ERROR(1125, "The index %1 is out of range %2.") \
    VM_ERROR(1126, "Cannot change the length of a fixed Vector.") \
    VM_ERROR(1127, "Type application attempted on a non-parameterized type.") \
    VM_ERROR(1128, "Incorrect number of type parameters for %1. Expected %2, got %3.") \
    VM_ERROR(1129, "Cyclic structure cannot be converted to JSON string.") \
    VM_ERROR(1131, "Replacer argument to JSON stringifier must be an array or a two parameter function.") \
    VM_ERROR(1132, "Invalid JSON parse input.") \
    VM_ERROR(1500, nullptr) \
    VM_ERROR(1501, nullptr) \
    VM_ERROR(1502, "A script has executed for longer than the default timeout period of 15 seconds.") \
    VM_ERROR(1503, "A script failed to exit after 30 seconds and was terminated.") \
    VM_ERROR(1504, "End of file.") \
    VM_ERROR(1505, nullptr) \
    VM_ERROR(1506, "The specified range is invalid.") \
    VM_ERROR(1507, "Argument %1 cannot be null.") \
    VM_ERROR(1508, "The value specified for argument %1 is invalid.") \
    VM_ERROR(1510, "When the callback argument is a method of a class, the optional this argument must be null.") \
    VM_ERROR(2006, "The supplied index is out of bounds.") \
    VM_ERROR(2007, "Parameter %1 must be non-null.") \
    VM_ERROR(2008, "Parameter %1 must be one of the accepted values.") \
    VM_ERROR(2012, "%1 class cannot be instantiated.") \
    VM_ERROR(2030, "End of file was encountered.") \
    VM_ERROR(2058, "There was an error decompressing the data.") \
    VM_ERROR(2088, "The Proxy class does not implement getProperty. It must be overridden by a subclass.") \
    VM_ERROR(2089, "The Proxy class does not implement setProperty. It must be overridden by a subclass.") \
    VM_ERROR(2090, "The Proxy class does not implement callProperty. It must be overridden by a subclass.") \
    VM_ERROR(2091, "The Proxy class does not implement hasProperty. It must be overridden by a subclass.") \
    VM_ERROR(2092, "The Proxy class does not implement deleteProperty. It must be overridden by a subclass.") \
    VM_ERROR(2093, "The Proxy class does not implement getDescendants. It must be overridden by a subclass.") \
    VM_ERROR(2105, "The Proxy class does not implement nextNameIndex. It must be overridden by a subclass.") \
    VM_ERROR(2106, "The Proxy class does not implement nextName. It must be overridden by a subclass.") \
    VM_ERROR(2107, "The Proxy class does not implement nextValue. It must be overridden by a subclass.")
