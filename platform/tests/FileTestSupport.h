#pragma once

// Small helpers for the file-system tests: a private temporary folder per
// test, environment variables set for the length of a test, and raw file
// access that does not go through the code under test.

#include "vmpi/tests/ScopedEnv.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace filetest {

// A fresh folder below /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/vireo-files-XXXXXX";
        const char* made = mkdtemp(name);
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!m_path.empty()) {
            // Make everything removable again first (tests take permissions
            // away). The 64-bit walk: the plain one stops at files of 2 GiB
            // and more in the 32-bit build.
            nftw64(m_path.c_str(), [](const char* p, const struct stat64*, int type, struct FTW*) {
                if (type == FTW_D || type == FTW_DNR) {
                    chmod(p, 0700);
                }
                return 0;
            }, 16, FTW_PHYS);
            nftw64(m_path.c_str(), [](const char* p, const struct stat64*, int, struct FTW*) {
                return remove(p);
            }, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

using testsupport::ScopedEnv;

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// The file's bytes, or "<missing>" when it cannot be opened.
inline std::string ReadBytes(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_LARGEFILE);
    if (fd < 0) {
        return "<missing>";
    }
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

inline bool IsDir(const std::string& path)
{
    struct stat64 st;
    return stat64(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool PathExists(const std::string& path)
{
    struct stat64 st;
    return lstat64(path.c_str(), &st) == 0;
}

// Permission bits a folder made with `mode` gets under the current umask.
inline mode_t Masked(mode_t mode)
{
    mode_t mask = umask(0);
    umask(mask);
    return mode & ~mask;
}

} // namespace filetest
