#pragma once

// The builtin types and class objects made in code, for as long as the
// builtin library cannot be read yet: Object, Class, Function,
// MethodClosure, the primitive types, Namespace, QName, Array and the Error
// family, with the members the runtime core uses (an Error has "message"
// and "errorID"). The bytecode loader will make the same types from the
// builtin library.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/ClassClosure.h"

#include <cstdint>

namespace tervinx {

// A qualified name value (builtin type QName): a namespace URI (null for any
// namespace), a local name (null for any name) and the attribute mark.
class QNameObject : public ScriptObject {
public:
    QNameObject(VTable* vtable, ScriptObject* delegate);
    ~QNameObject() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    static QNameObject* create(Toplevel* toplevel, Namespace* ns, String* localName, bool attribute);
    String* getURI() const;
    String* getLocalName() const { return m_name; }
    Namespace* getNamespace() const { return m_ns; }
    bool isAttr() const { return m_attr; }

    Namespace* m_ns; // counted
    String* m_name;  // counted
    bool m_attr;
};

// Makes the builtin traits once per core and stores them in core->traits.
void initBuiltinTraits(AvmCore* core);
// The builtin pool of the core (made by initBuiltinTraits).
AbcPool* builtinPool(AvmCore* core);
// The class factory of the builtin manifest.
ClassClosure* createBuiltinClass(Toplevel* toplevel, int32_t index);
// A toplevel whose manifest makes the builtin classes.
Toplevel* createBuiltinToplevel(AvmCore* core);

} // namespace tervinx
