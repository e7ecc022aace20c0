#include "core/WarningFormat.h"

#include "vxgc/VXAlloc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isFlagOrDigit(char c) { return std::strchr("-+ #0123456789.", c) != nullptr && c != '\0'; }

// Whether the conversion letter takes an argument of the given type.
bool conversionTakes(char conversion, WarningArg::Type type)
{
    switch (conversion) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'c':
        return type == WarningArg::kInt;
    case 'f': case 'e': case 'g': case 'E': case 'G':
        return type == WarningArg::kDouble;
    case 's':
        return type == WarningArg::kText;
    default:
        return false;
    }
}

void appendOne(std::string& out, const std::string& spec, char conversion, const WarningArg& arg)
{
    char buffer[512];
    int n = 0;
    switch (arg.type) {
    case WarningArg::kInt: {
        // The length modifier is ours, so the argument's width always matches.
        std::string f = spec + "ll" + conversion;
        if (conversion == 'c')
            n = std::snprintf(buffer, sizeof buffer, (spec + 'c').c_str(), int(arg.i));
        else
            n = std::snprintf(buffer, sizeof buffer, f.c_str(), arg.i);
        break;
    }
    case WarningArg::kDouble:
        n = std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), arg.d);
        break;
    case WarningArg::kText: {
        // Texts may be longer than the buffer: only precision and width
        // matter, so a plain copy serves the common unadorned "%s".
        const char* s = arg.s ? arg.s : "";
        if (spec == "%") {
            out += s;
            return;
        }
        n = std::snprintf(buffer, sizeof buffer, (spec + 's').c_str(), s);
        break;
    }
    }
    if (n > 0)
        out.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

} // namespace

char* FormatMessageText(const char* text, WarningArgs args)
{
    std::string out;
    const WarningArg* next = args.begin();
    for (const char* p = text ? text : ""; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char* start = p++;
        while (*p && isFlagOrDigit(*p) && p - start < 16)
            p++;
        const char conversion = *p;
        if (conversion && next != args.end() && conversionTakes(conversion, next->type)) {
            appendOne(out, std::string(start, p), conversion, *next++);
            p++;
        } else {
            // Not ours to fill: copy the placeholder text literally.
            if (conversion)
                p++;
            out.append(start, p);
        }
    }
    char* result = static_cast<char*>(vxAlloc(out.size() + 1));
    std::memcpy(result, out.c_str(), out.size() + 1);
    return result;
}
