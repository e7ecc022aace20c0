#include "BuiltinTestSupport.h"

#include "tervinx/runtime/AvmCore.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tervinxTest {

using namespace tervinx;

VTable* nativeVTable(AvmCore* core, Toplevel* toplevel, const char* name, size_t nativeSize)
{
    Traits* t = Traits::create(core, nullptr, nullptr, uint16_t(nativeSize), 0, TRAITSTYPE_INSTANCE);
    t->setName(core->publicNamespace, core->internStringLatin1(name));
    t->resolve(toplevel);
    return VTable::create(core, t, nullptr, toplevel);
}

std::vector<uint8_t> runPython(const std::string& program, const std::vector<uint8_t>& input)
{
    return runTool("/usr/bin/python3 -c '" + program + "'", input);
}

std::vector<uint8_t> runNode(const std::string& program, const std::vector<uint8_t>& input)
{
    return runTool("node -e '" + program + "'", input);
}

std::string jsonQuote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::vector<std::string> splitAtNul(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> parts(1);
    for (uint8_t b : bytes) {
        if (b == 0)
            parts.emplace_back();
        else
            parts.back() += char(b);
    }
    parts.pop_back(); // after the last separator
    return parts;
}

std::vector<uint8_t> runTool(const std::string& tool, const std::vector<uint8_t>& input)
{
    char inPath[] = "/tmp/vireo-builtin-in-XXXXXX";
    int fd = mkstemp(inPath);
    if (fd < 0)
        return {};
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    std::string command = tool + " < " + inPath;
    std::vector<uint8_t> out;
    if (FILE* p = popen(command.c_str(), "r")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(p);
    }
    unlink(inPath);
    return out;
}

} // namespace tervinxTest
