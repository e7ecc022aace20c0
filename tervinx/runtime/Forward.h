#pragma once

// Forward declarations of the tervinx/runtime library's types, and of the
// names its headers use before they are defined, in one place.

#include "vxgc/Forward.h"

namespace tervinx {

class AbcEnv;
class AbcPool;
class ArrayObject;
class AvmCore;
class ClassClosure;
class CodeContext;
class DomainEnv; // the execution layer's
class ErrorClass;
class InlineHashtable;
class MethodEnv;
class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class ScopeChain;
class ScopeTypeChain;
class ScriptObject;
class StackTrace;
class String;
class TextWriter;
class Toplevel;
class Traits;
class Unmanaged;
class VTable;

} // namespace tervinx
