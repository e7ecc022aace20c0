// Feeds arbitrary path text to PlatformFileManager::NormalizePath. A refused
// path must come back unchanged; an accepted one must hold no "." or ".."
// component and no empty component, keep its leading "/" (or its absence),
// and normalise to itself again.

#include "platform/PlatformFileManager.h"

#include "vxgc/GCHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

namespace {

std::string Text(PlatformFilePath& path)
{
    const char* text = path.GetNativePath();
    return text ? text : "";
}

bool HasBadComponent(const std::string& text)
{
    size_t start = text[0] == '/' ? 1 : 0;
    size_t end = text.size();
    if (end > start && text[end - 1] == '/') {
        --end; // one trailing separator is kept on purpose
    }
    if (text == "/" || text == ".") {
        return false;
    }
    while (start <= end) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos || slash > end) {
            slash = end;
        }
        const std::string component = text.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..") {
            return true;
        }
        start = slash + 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in(reinterpret_cast<const char*>(data), size);
    in.resize(strlen(in.c_str()));
    if (in.empty()) {
        return 0;
    }
    PlatformFileManager fm;
    PlatformFilePath path(in.c_str());
    if (!fm.NormalizePath(path)) {
        if (Text(path) != in)
            abort();
        return 0;
    }
    const std::string out = Text(path);
    if (out.empty() || (out[0] == '/') != (in[0] == '/') || HasBadComponent(out))
        abort();
    PlatformFilePath again(out.c_str());
    if (!fm.NormalizePath(again) || Text(again) != out)
        abort();
    return 0;
}
