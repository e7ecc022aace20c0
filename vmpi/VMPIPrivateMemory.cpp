#include "vmpi/VMPI.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Streaming parser over the file's bytes, fed 32 bytes at a time: a line
// whose first three characters are "Pri" (Private_Clean, Private_Dirty ...)
// contributes its first decimal number, in kilobytes, as pages rounded up.
class PrivateLineCounter {
public:
    explicit PrivateLineCounter(size_t pageSize)
        : m_pageSize(pageSize ? pageSize : 4096)
    {
    }

    void feed(const char* bytes, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            step(bytes[i]);
    }

    uint32_t finish()
    {
        if (m_state == Number)
            addNumber();
        return uint32_t(m_total);
    }

private:
    enum State { LineStart, SeekDigit, Number, SkipLine };

    void step(char c)
    {
        const bool digit = c >= '0' && c <= '9';
        switch (m_state) {
        case LineStart:
            if (c == '\n') {
                m_column = 0;
                return;
            }
            if (c != "Pri"[m_column]) {
                m_state = SkipLine;
                return;
            }
            if (++m_column == 3)
                m_state = SeekDigit;
            return;
        case SeekDigit:
            if (digit) {
                m_value = uint64_t(c - '0');
                m_state = Number;
            } else if (c == '\n') {
                newLine();
            }
            return;
        case Number:
            if (digit) {
                // Saturate instead of wrapping on absurd figures.
                if (m_value < (uint64_t(1) << 40))
                    m_value = m_value * 10 + uint64_t(c - '0');
                return;
            }
            addNumber();
            if (c == '\n')
                newLine();
            else
                m_state = SkipLine;
            return;
        case SkipLine:
            if (c == '\n')
                newLine();
            return;
        }
    }

    void newLine()
    {
        m_state = LineStart;
        m_column = 0;
    }

    void addNumber()
    {
        const uint64_t bytes = m_value * 1024;
        m_total += bytes / m_pageSize + (bytes % m_pageSize ? 1 : 0);
        // Held at the most finish() reports, so that millions of absurd lines
        // cannot wrap the sum back to a small figure.
        if (m_total > 0xFFFFFFFFu)
            m_total = 0xFFFFFFFFu;
        m_value = 0;
    }

    size_t m_pageSize;
    State m_state = LineStart;
    int m_column = 0;
    uint64_t m_value = 0;
    uint64_t m_total = 0;
};
}

uint32_t VMPIGetPrivateMemoryPagesFromFile(const char* path, size_t pageSize)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    PrivateLineCounter counter(pageSize);
    char chunk[32];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        counter.feed(chunk, size_t(n));
    }
    close(fd);
    return counter.finish();
}

uint32_t VMPIGetPrivateMemoryPages()
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps", int(getpid()));
    return VMPIGetPrivateMemoryPagesFromFile(path, systemPageSize());
}
