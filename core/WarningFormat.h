#pragma once

// Formatting of the player's translated message texts. The texts carry
// printf-style placeholders and come from translation tables, their
// arguments often from content (URLs, names). The arguments therefore travel
// with their types, and each placeholder is filled only by an argument of a
// matching type: a text whose placeholders disagree with its arguments can
// never read a wrong or missing argument.

#include <cstddef>
#include <initializer_list>

struct WarningArg {
    enum Type { kInt, kDouble, kText };
    Type type;
    long long i;
    double d;
    const char* s;

    WarningArg(int v) : type(kInt), i(v), d(0), s(nullptr) {}
    WarningArg(unsigned v) : type(kInt), i(v), d(0), s(nullptr) {}
    WarningArg(long v) : type(kInt), i(v), d(0), s(nullptr) {}
    WarningArg(long long v) : type(kInt), i(v), d(0), s(nullptr) {}
    WarningArg(double v) : type(kDouble), i(0), d(v), s(nullptr) {}
    WarningArg(const char* v) : type(kText), i(0), d(0), s(v) {}
};

using WarningArgs = std::initializer_list<WarningArg>;

// Formats text with args into a new NUL-terminated buffer (freed with
// vxFree). Supported conversions: d i u x X c (integers), f e g (doubles),
// s (texts), %% and the flags, width and precision digits between; '*' is
// not supported. A placeholder whose argument is missing or of another type,
// or that is not understood, is copied as it stands. A null text formats as
// the empty text.
char* FormatMessageText(const char* text, WarningArgs args);
