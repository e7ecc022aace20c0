#include "render/Identifier16.h"

#include <cstring>

Identifier16& Identifier16::operator=(const Identifier16& other)
{
    if (this != &other)
        std::memcpy(words, other.words, sizeof(words));
    return *this;
}

void Identifier16::Reset() { std::memset(words, 0, sizeof(words)); }

bool Identifier16::IsZero() const { return Equal16(*this, Identifier16()); }

bool Equal16(const Identifier16& a, const Identifier16& b)
{
    return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
}

bool NotEqual16(const Identifier16& a, const Identifier16& b) { return !Equal16(a, b); }
