// A smaller quarantine for the address sanitizer in the programs a test
// starts, so that freed memory it keeps back is not counted as held.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

// While one lives, a program started keeps at most 1 MiB of freed memory back
// under the address sanitizer; without the sanitizer the variable is unread.
class SmallQuarantine {
public:
    SmallQuarantine() {
        const char* old = getenv("ASAN_OPTIONS");
        m_had = old != nullptr;
        m_saved = old ? old : "";
        setenv("ASAN_OPTIONS", (m_saved + (m_saved.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
    }
    ~SmallQuarantine() {
        if (m_had) setenv("ASAN_OPTIONS", m_saved.c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
    }
    SmallQuarantine(const SmallQuarantine&) = delete;
    SmallQuarantine& operator=(const SmallQuarantine&) = delete;

private:
    bool m_had;
    std::string m_saved;
};

}  // namespace testsupport
