#pragma once

// Class objects: calling one coerces a value to the instance type,
// constructing one creates an instance, and it owns the class's prototype.
// The procedure that creates instances is chosen once, when the class
// object is built. The toplevel's manifest makes the builtin class objects
// on first use.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/ScriptObject.h"

#include <cstdint>

namespace tervinx {

typedef ScriptObject* (*CreateInstanceProc)(ClassClosure* cls);

class ClassClosure : public ScriptObject {
public:
    explicit ClassClosure(VTable* cvtable);
    ClassClosure(VTable* cvtable, CreateInstanceProc candidate);
    ~ClassClosure() override;

    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    uint64_t bytesUsed() const override;
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    String* implToString() const override;
    ClassClosure* toClassClosure() override { return this; }
    void debugPrint(TextWriter& w) const override;

    // The default class factory for classes defined by script.
    static ClassClosure* createClassClosure(VTable* cvtable);
    static CreateInstanceProc inheritCreateInstanceProc(VTable* cvtable);
    static CreateInstanceProc chooseCreateInstanceProc(VTable* ivtable, CreateInstanceProc candidate);

    static ScriptObject* createPlainInstance(ClassClosure* cls);
    static ScriptObject* createInstanceFirstUse(ClassClosure* cls);
    static ScriptObject* refuseInstance(ClassClosure* cls);

    Atom get_prototype() const;
    void setPrototypePtr(ScriptObject* p);
    ScriptObject* prototypePtr() const { return prototype; }
    void createDefaultPrototype();
    // A new plain instance of this class (Object's: a new empty object).
    ScriptObject* newScriptObjectInstance();

    Atom constructWithProc(CreateInstanceProc proc, int32_t argc, Atom* argv);
    ScriptObject* constructObject();
    Atom coerceToInstanceType(Atom a);
    Atom asType(Atom a);
    bool isType(Atom a);

    VTable* ivtable() const { return vtable->ivtable; }

    ScriptObject* prototype; // counted
    CreateInstanceProc createInstanceProc;
};

// The class object of Class.
class ClassClass : public ClassClosure {
public:
    explicit ClassClass(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
};

// A method bound to a receiver: what reading a method property gives.
// Calling it calls the method with the bound receiver in place of the
// caller's. (One is made per read; a per-receiver cache may come later.)
class MethodClosure : public ScriptObject {
public:
    MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom savedThis);
    ~MethodClosure() override;

    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* asMethodClosure() override { return this; }
    MethodEnv* getCallMethodEnv() override { return m_call; }

    // A closure of the builtin MethodClosure class of toplevel.
    static MethodClosure* create(Toplevel* toplevel, MethodEnv* env, Atom savedThis);

    MethodEnv* m_call;  // traced
    Atom m_savedThis;   // counted atom
};

// Builtin class indices of the manifest: the builtin library's class
// indexes (its loader checks each against the library's generated constants).
enum BuiltinClassIndex : int32_t {
    abcclass_Object = 0,
    abcclass_Class = 1,
    abcclass_Function = 2,
    abcclass_Namespace = 3,
    abcclass_Boolean = 4,
    abcclass_Number = 5,
    abcclass_int = 6,
    abcclass_uint = 7,
    abcclass_String = 8,
    abcclass_Array = 9,
    abcclass_Vector = 10,
    abcclass_Vector_object = 11,
    abcclass_Vector_int = 12,
    abcclass_Vector_uint = 13,
    abcclass_Vector_double = 14,
    abcclass_MethodClosure = 15,
    abcclass_Math = 16,
    abcclass_Error = 17,
    abcclass_DefinitionError = 18,
    abcclass_EvalError = 19,
    abcclass_RangeError = 20,
    abcclass_ReferenceError = 21,
    abcclass_SecurityError = 22,
    abcclass_SyntaxError = 23,
    abcclass_TypeError = 24,
    abcclass_URIError = 25,
    abcclass_VerifyError = 26,
    abcclass_UninitializedError = 27,
    abcclass_ArgumentError = 28,
    abcclass_IOError = 29,
    abcclass_MemoryError = 30,
    abcclass_IllegalOperationError = 31,
    abcclass_EOFError = 32,
    abcclass_RegExp = 33,
    abcclass_Date = 34,
    abcclass_XML = 35,
    abcclass_XMLList = 36,
    abcclass_QName = 37,
    abcclass_IDataInput = 38,
    abcclass_IDataOutput = 39,
    abcclass_JSON = 40,
    abcclass_Walker = 41,
    abcclass_Proxy = 42,
    abcclass_CompressionAlgorithm = 43,
    abcclass_ByteArray = 44,
    kBuiltinClassCount = 45,
};

// The builtin class objects of one toplevel, each made on first use by the
// factory the embedding registered (the builtin library's loader).
class ClassManifest : public VXgc::GCTraceableObject {
public:
    typedef ClassClosure* (*ClassFactory)(Toplevel* toplevel, int32_t index);

    static ClassManifest* create(VXgc::GC* gc, Toplevel* toplevel, ClassFactory factory);
    ~ClassManifest() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // The class object, made on first use; null when it cannot be made.
    ClassClosure* lazyInitClass(int32_t index);
    // Stores cls only into an empty entry.
    void registerClass(int32_t index, ClassClosure* cls);
    ClassClosure* peek(int32_t index) const
    {
        return index >= 0 && index < kBuiltinClassCount ? m_classes[index] : nullptr;
    }

private:
    ClassManifest(Toplevel* toplevel, ClassFactory factory);
    Toplevel* const m_toplevel;
    const ClassFactory m_factory;
    ClassClosure* m_classes[kBuiltinClassCount]; // counted
    // Classes whose factory is running: asking for one of them again (a
    // class that needs itself while it is being made) answers null instead
    // of recursing.
    uint64_t m_building;
};

} // namespace tervinx
