#pragma once

// Objects for the conversion and comparison tests: an object whose primitive
// and string forms are fixed by the test (and which logs each conversion),
// and stand-ins for XML and XMLList objects answering the questions that
// equality asks through a registered table.

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/CoreStrings.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <string>

namespace tervinxTest {

// Instance traits below Object for native objects of nativeSize bytes, with
// the given builtin type, and optionally a native toString in place of
// Object's.
inline tervinx::VTable* makeInstanceVTable(tervinx::AvmCore* core, tervinx::Toplevel* toplevel, const char* name,
                                           uint16_t nativeSize, uint8_t builtinType,
                                           tervinx::NativeInvoker toStringOverride = nullptr)
{
    using namespace tervinx;
    AbcPool* pool = builtinPool(core);
    Traits* t = Traits::create(core, pool, core->traits.object_itraits, nativeSize, nativeSize, TRAITSTYPE_INSTANCE);
    t->setName(core->publicNamespace, core->internConstantStringLatin1(name));
    t->builtinType = builtinType;
    if (toStringOverride) {
        String* toStringName = core->constant(kstr_toString);
        t->addMethod(core->publicNamespace, toStringName, MethodInfo::create(pool, 9000, toStringName, toStringOverride),
                     TRAIT_Method, true);
    }
    VTable* vt = VTable::create(core, t, toplevel->object_ivtable, toplevel);
    VXgc::GC* gc = core->gc;
    vt->linkMethods(ScopeChain::create(gc, vt, toplevel->abcEnv(), ScopeTypeChain::createEmpty(gc, t), nullptr,
                                             core->publicNamespace));
    return vt;
}

// An object whose defaultValue and toString answer fixed atoms; each call
// appends a letter to the log ("v" defaultValue, "s" toString) after the
// object's tag.
class ValueObject : public tervinx::ScriptObject {
public:
    ValueObject(tervinx::VTable* vt, char tag, tervinx::Atom value, tervinx::String* text, std::string* log)
        : ScriptObject(vt, nullptr)
        , m_value(0)
        , m_text(nullptr)
        , m_tag(tag)
        , m_log(log)
    {
        tervinx::atomWriteBarrierInit(gc(), this, &m_value, value);
        VXgc::writeBarrierRC(&m_text, text);
    }
    ~ValueObject() override
    {
        // Safe while the sweep finalizes the referents alongside.
        if (tervinx::atomIsCountedPtr(m_value))
            tervinx::releaseCountedInDestructor(gc(), &m_value);
        m_value = 0;
        tervinx::releaseCountedInDestructor(gc(), reinterpret_cast<uintptr_t*>(&m_text));
    }
    static ValueObject* create(tervinx::VTable* vt, char tag, tervinx::Atom value, tervinx::String* text,
                               std::string* log)
    {
        return new (vt->traits->core->gc, vt->traits->getExtraSize()) ValueObject(vt, tag, value, text, log);
    }
    bool gcTrace(VXgc::GC* gc, size_t cursor) override
    {
        const bool more = ScriptObject::gcTrace(gc, cursor);
        if (cursor == 0) {
            gc->markExactAtom(m_value);
            gc->markExactPointer(m_text);
        }
        return more;
    }
    tervinx::Atom defaultValue() override
    {
        if (m_log)
            *m_log += std::string(1, m_tag) + "v";
        return m_value;
    }
    tervinx::String* toString() override
    {
        if (m_log)
            *m_log += std::string(1, m_tag) + "s";
        return m_text;
    }

private:
    tervinx::Atom m_value;
    tervinx::String* m_text;
    char m_tag;
    std::string* m_log;
};

} // namespace tervinxTest
