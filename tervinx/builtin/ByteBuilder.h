#pragma once

// A growable byte buffer from the system allocator that never raises: a
// failed growth is remembered, and its owner releases it and raises after.
// Natives build text in one while script errors may still unwind (they
// skip destructors), so every path frees it before raising.

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tervinx {

class ByteBuilder {
public:
    ByteBuilder() = default;
    ~ByteBuilder() { vxFree(m_bytes); }
    ByteBuilder(const ByteBuilder&) = delete;
    ByteBuilder& operator=(const ByteBuilder&) = delete;

    void append(const char* p, size_t n)
    {
        if (m_failed || n == 0)
            return;
        if (m_length + n + 1 > m_capacity && !reserve(m_length + n + 1))
            return;
        std::memcpy(m_bytes + m_length, p, n);
        m_length += n;
        m_bytes[m_length] = 0;
    }
    void append(const char* text) { append(text, std::strlen(text)); }

    // Releases the memory early, so that an error can be raised after it.
    void release()
    {
        vxFree(m_bytes);
        m_bytes = nullptr;
        m_length = m_capacity = 0;
    }

    const char* bytes() const { return m_bytes ? m_bytes : ""; }
    size_t length() const { return m_length; }
    bool failed() const { return m_failed; }

private:
    bool reserve(size_t needed)
    {
        // A string is at most 2^31 - 1 units; more output than that is an
        // out-of-memory error, not a wrapped size.
        if (needed > 0x7FFFFFFFu) {
            m_failed = true;
            return false;
        }
        size_t capacity = std::max<size_t>(needed, std::max<size_t>(m_capacity * 2, 64));
        capacity = std::min<size_t>(capacity, 0x80000000u);
        char* bigger = static_cast<char*>(vxAllocFlags(capacity, VXgc::kAllocCanFail));
        if (!bigger) {
            m_failed = true;
            return false;
        }
        if (m_length)
            std::memcpy(bigger, m_bytes, m_length);
        vxFree(m_bytes);
        m_bytes = bigger;
        m_capacity = capacity;
        return true;
    }

    char* m_bytes = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

} // namespace tervinx
