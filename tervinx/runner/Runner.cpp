#include "tervinx/runner/Runner.h"

#include "tervinx/abc/AbcParser.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/abc/NativeLibrary.h"
#include "tervinx/abc/Verifier.h"
#include "tervinx/builtin/BuiltinLibrary.h"
#include "tervinx/exec/DomainEnv.h"
#include "tervinx/runner/RunnerCore.h"
#include "tervinx/runner/SwfBlocks.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <string>

namespace tervinx {

// The shell library's block (tervinx/runner/shell/generated).
extern const uint8_t kShellAbc[];
extern const size_t kShellAbcLength;

namespace {

// Method indexes of the shell library's natives (its script's two package
// functions; the runner's tests fail when a rebuild moves them).
constexpr int32_t kShellPrintMethod = 1;
constexpr int32_t kShellTraceMethod = 2;

void writeText(std::FILE* out, String* s)
{
    StUTF8String text(s);
    std::fwrite(text.c_str(), 1, size_t(text.length()), out);
}

// print(...args) and trace(...args): the text of each argument, one space
// between, a newline, flushed.
Atom shellPrint(MethodEnv* env, int32_t argc, Atom* args)
{
    AvmCore* core = env->core();
    for (int32_t i = 1; i <= argc; i++) {
        if (i > 1)
            std::fputc(' ', stdout);
        writeText(stdout, string(core, args[i]));
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return undefinedAtom;
}

const NativeMethodRow kShellNatives[] = {
    { shellPrint, kShellPrintMethod },
    { shellPrint, kShellTraceMethod },
    { nullptr, -1 },
};

bool readFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool endsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// What stderr shows of an exception: an Error as "<class>: <message>",
// anything else as its string.
String* describe(AvmCore* core, Atom value)
{
    if (isObjectPtr(value) && core->traits.error_itraits && AvmCore::istype(value, core->traits.error_itraits)) {
        ScriptObject* obj = atomToScriptObject(value);
        if (obj->traits()->nativeSize >= sizeof(ErrorObject)) {
            String* message = static_cast<ErrorObject*>(obj)->message();
            String* name = obj->traits()->name ? obj->traits()->name : core->newStringLatin1("Error");
            if (!message || message->length() == 0)
                return name;
            return String::concatStrings(String::concatStrings(name, core->newStringLatin1(": ")), message);
        }
    }
    return string(core, value);
}

// The files' blocks, in order; false (reported) for bad input.
bool gatherBlocks(const std::vector<std::string>& files, std::vector<std::vector<uint8_t>>* blocks,
                  std::string* mainClass)
{
    for (const std::string& path : files) {
        std::vector<uint8_t> data;
        if (!readFile(path, &data)) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return false;
        }
        if (endsWith(path, ".abc")) {
            blocks->push_back(std::move(data));
        } else if (endsWith(path, ".swf")) {
            SwfScripts scripts;
            std::string error;
            if (!readSwfScripts(data.data(), data.size(), &scripts, &error)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                return false;
            }
            for (std::vector<uint8_t>& b : scripts.blocks)
                blocks->push_back(std::move(b));
            if (!scripts.mainClass.empty())
                *mainClass = scripts.mainClass;
        } else {
            std::fprintf(stderr, "%s: neither an ABC block (.abc) nor a movie (.swf)\n", path.c_str());
            return false;
        }
    }
    return true;
}

// The class a SymbolClass names ("a.b.C", "a.b::C" or "C"), constructed.
void constructMainClass(AvmCore* core, Toplevel* toplevel, DomainEnv* env, const std::string& qualified)
{
    size_t split = qualified.rfind("::");
    size_t nameStart = split == std::string::npos ? std::string::npos : split + 2;
    if (split == std::string::npos) {
        split = qualified.rfind('.');
        nameStart = split == std::string::npos ? 0 : split + 1;
    }
    const std::string package = split == std::string::npos ? "" : qualified.substr(0, split);
    const std::string local = qualified.substr(nameStart);
    Namespace* ns = package.empty()
        ? core->findPublicNamespace()
        : core->internNamespace(core->newNamespace(core->internStringLatin1(package.c_str())->toAtom()));
    const Multiname name(ns, core->internStringLatin1(local.c_str()), true);
    const Atom holder = env->findGlobal(name);
    if (!holder)
        toplevel->throwReferenceError(1065, &name);
    const Atom cls = toplevel->getproperty(holder, &name, toplevel->toVTable(holder));
    if (!isObjectPtr(cls))
        toplevel->throwTypeError(1007);
    Atom argv[1] = { cls };
    atomToScriptObject(cls)->construct(0, argv);
}

struct Run {
    RunnerCore* core;
    Toplevel* toplevel;
    DomainEnv* appEnv;
    Domain* appDomain;
};

__attribute__((noinline)) void callBody(const std::function<void()>* body) { (*body)(); }

// Runs body; false when it threw, the exception then written to stderr
// after prefix.
bool guarded(AvmCore* core, const char* prefix, const std::function<void()>& body)
{
    volatile bool ok = true;
    ExceptionFrame ef;
    TRY(core, ef) { callBody(&body); }
    CATCH(ef)
    {
        std::fputs(prefix, stderr);
        writeText(stderr, describe(core, core->exceptionAddr->atom));
        std::fputc('\n', stderr);
        ok = false;
    }
    END_CATCH(ef)
    return ok;
}

// Loads and runs each block, then constructs the main class; answers the
// exit status.
int runBlocks(Run& run, const RunOptions& options, const std::vector<std::vector<uint8_t>>& blocks,
              const std::string& mainClass)
{
    AvmCore* core = run.core;
    for (const std::vector<uint8_t>& block : blocks) {
        // Reading a block: its faults are bad input.
        AbcPool* pool = nullptr;
        if (!guarded(core, "", [&] {
                pool = AbcParser::decodeAbc(core, block.data(), uint32_t(block.size()), run.toplevel, run.appDomain,
                                            nullptr, 0);
            }))
            return kRunBadInput;
        const bool ran = guarded(core, "Uncaught ", [&] {
            MethodEnv* entry = run.appEnv->addScripts(pool);
            if (options.verifyOnly)
                Verifier::verifyAll(pool, run.toplevel);
            else if (entry)
                run.appEnv->initScript(entry);
        });
        if (!ran)
            return kRunUncaught;
    }
    if (mainClass.empty() || options.verifyOnly)
        return kRunOk;
    const bool constructed = guarded(core, "Uncaught ", [&] {
        constructMainClass(core, run.toplevel, run.appEnv, mainClass);
    });
    return constructed ? kRunOk : kRunUncaught;
}

// Script calls may use half of the main thread's stack below here (at most
// 64 MB): deeper recursion raises Error 1023 instead of crashing.
uintptr_t stackLimitBelow(uintptr_t here)
{
    rlimit limit{};
    uint64_t room = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room = uint64_t(limit.rlim_cur);
    uint64_t budget = room / 2;
    if (budget > (64u << 20))
        budget = 64u << 20;
    return here > budget ? here - uintptr_t(budget) : 0;
}

__attribute__((noinline)) int runInCore(VXgc::GC* gc, const RunOptions& options,
                                        const std::vector<std::vector<uint8_t>>& blocks, const std::string& mainClass)
{
    RunnerCore* core = new RunnerCore(gc);
    core->setStackLimit(stackLimitBelow(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))));
    ExecutionManager exec(core, options.mode);
    exec.verifyOnly = options.verifyOnly;
    core->exec = &exec;
    core->config.verbose = options.verbose;
    int status = kRunOk;
    {
        Domain* builtinDomain = Domain::create(core, nullptr);
        Toplevel* toplevel = createLibraryToplevel(core, builtinDomain);
        if (!toplevel) {
            std::fputs("the builtin library does not load\n", stderr);
            status = kRunBadInput;
        } else {
            Run run{ core, toplevel, nullptr, Domain::create(core, builtinDomain) };
            run.appEnv = DomainEnv::create(toplevel, run.appDomain, createBuiltinDomainEnv(toplevel, builtinDomain));
            AbcPool* shellPool = loadShellLibrary(core, run.appDomain);
            if (!shellPool) {
                std::fputs("the shell library does not load\n", stderr);
                status = kRunBadInput;
            } else {
                if (!guarded(core, "", [&] { run.appEnv->addScripts(shellPool); })) {
                    status = kRunBadInput;
                } else {
                    core->startTimeout(options.timeoutSeconds);
                    status = runBlocks(run, options, blocks, mainClass);
                }
            }
        }
    }
    std::fflush(stdout);
    delete core;
    return status;
}

} // namespace

AbcPool* loadShellLibrary(AvmCore* core, Domain* domain)
{
    const NativeLibrary shell(core, nullptr, kShellAbc, uint32_t(kShellAbcLength), kShellNatives, nullptr);
    return shell.load(domain);
}

int runFiles(const RunOptions& options, const std::vector<std::string>& files)
{
    std::vector<std::vector<uint8_t>> blocks;
    std::string mainClass;
    if (!gatherBlocks(files, &blocks, &mainClass))
        return kRunBadInput;
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    int status;
    {
        VXgc::GC gc(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, nullptr);
        VXgc::GCEnterScope scope(&gc);
        status = runInCore(&gc, options, blocks, mainClass);
    }
    VXgc::GCHeap::destroy();
    VXgc::GCHeap::clearEntryLock();
    return status;
}

} // namespace tervinx
