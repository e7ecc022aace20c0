#pragma once

// A fixture that reads the small programs tests/make_programs.py writes (each
// block's script initializer is the program) and makes the method
// environment that runs one.

#include "tervinx/abc/AbcParser.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/VTable.h"
#include "tervinx/runtime/tests/ObjectTestSupport.h"

#include <string>
#include <vector>

namespace tervinxTest {

class ProgramTest : public ObjectTest {
protected:
    // The environment of program's initializer, its block read (not
    // verified). The block lives in the fixture.
    tervinx::MethodEnv* load(tervinx::AvmCore* core, tervinx::Toplevel* toplevel, const char* program)
    {
        using namespace tervinx;
        blocks.push_back(readFileBytes(std::string(VIREO_EXEC_PROGRAMS_DIR) + "/" + program + ".abc"));
        const std::vector<uint8_t>& data = blocks.back();
        EXPECT_FALSE(data.empty()) << program;
        AbcPool* pool = AbcParser::decodeAbc(core, data.data(), uint32_t(data.size()), toplevel,
                                             Domain::create(core, nullptr), nullptr, 0);
        Traits* script = pool->scripts[0];
        script->resolve(toplevel);
        VTable* vtable = VTable::create(core, script, nullptr, toplevel);
        AbcEnv* abcEnv = AbcEnv::create(pool, nullptr);
        ScopeChain* scope = ScopeChain::create(core->gc, vtable, abcEnv,
                                               ScopeTypeChain::createEmpty(core->gc, script), nullptr, nullptr);
        return MethodEnv::create(core->gc, pool->methods[0], scope);
    }

    // The argument words for args, the receiver (undefined) first. They live
    // in the fixture: a script error unwinds without running destructors.
    tervinx::Atom* argWords(const std::vector<tervinx::Atom>& args)
    {
        argv.assign(1, tervinx::undefinedAtom);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv.data();
    }

    std::vector<std::vector<uint8_t>> blocks;
    std::vector<tervinx::Atom> argv;
};

} // namespace tervinxTest
