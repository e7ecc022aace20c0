#pragma once

// Test support shared by every area's tests: environment variables and the
// time zone set for one scope and restored when it ends, so tests that
// depend on them leave the process as they found it.

#include <cstdlib>
#include <ctime>
#include <string>

namespace testsupport {

// Sets (or, for a null value, unsets) one environment variable until the end
// of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        const char* old = getenv(name);
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        Set(value);
    }
    ~ScopedEnv()
    {
        Set(m_hadOld ? m_old.c_str() : nullptr);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value)
    {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld = false;
};

// TZ for one scope; the C library re-reads it on each change and once more
// after it has been restored.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = nullptr)
        : m_tz("TZ", zone)
    {
        tzset();
    }
    void Use(const char* zone)
    {
        m_tz.Set(zone);
        tzset();
    }

private:
    struct TzsetOnExit {
        ~TzsetOnExit() { tzset(); }
    };
    // Members end in reverse order: TZ is restored first, then re-read.
    TzsetOnExit m_tzsetOnExit;
    ScopedEnv m_tz;
};

} // namespace testsupport
