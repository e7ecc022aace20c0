#pragma once

// A 16-byte identifier compared and copied as raw bytes; all zero means
// that no identifier is present.

#include <cstdint>

struct Identifier16 {
    uint32_t words[4] = {0, 0, 0, 0};

    Identifier16() = default;
    Identifier16(const Identifier16& other) = default;
    Identifier16& operator=(const Identifier16& other);

    void Reset();
    bool IsZero() const;
};

static_assert(sizeof(Identifier16) == 16);

bool Equal16(const Identifier16& a, const Identifier16& b);
bool NotEqual16(const Identifier16& a, const Identifier16& b);
