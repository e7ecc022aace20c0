#include "platform/PlatformFileStream.h"

#include "platform/PlatformFileManager.h"
#include "platform/tests/FileTestSupport.h"
#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using filetest::PathExists;
using filetest::ReadBytes;
using filetest::ScopedEnv;
using filetest::TempFolder;
using filetest::WriteBytes;

namespace {

PlatformFilePath P(const std::string& text)
{
    return PlatformFilePath(text.c_str());
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_tmp.Path().empty()); }

    // A stream on a file holding `bytes`.
    FileStream* OpenWith(const std::string& bytes)
    {
        const std::string file = m_tmp / "data";
        if (!WriteBytes(file, bytes)) {
            return nullptr;
        }
        return m_fm.OpenReadStream(P(file));
    }

    TempFolder m_tmp;
    ScopedEnv m_home{"HOME", m_tmp.Path().c_str()};
    PlatformFileManager m_fm;
};

TEST_F(FileStreamTest, TellSeekAndSize)
{
    FileStream* s = OpenWith("0123456789");
    ASSERT_NE(s, nullptr);
    struct Step {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    };
    const Step steps[] = {
        {2, FileStream::kSeekFromStart, true, 2},
        {3, FileStream::kSeekFromCurrent, true, 5},
        {-3, FileStream::kSeekFromEnd, true, 7},
        {1, 7 /* any other origin: from the current position */, true, 8},
        {-100, FileStream::kSeekFromStart, false, -1},
    };
    for (const Step& step : steps) {
        int64_t position = 1234;
        EXPECT_EQ(s->Seek(step.offset, step.origin, &position), step.ok) << step.offset;
        EXPECT_EQ(position, step.position) << step.offset;
    }
    // GetSize leaves the position where it was.
    int64_t size = 0, at = 0;
    EXPECT_TRUE(s->GetSize(&size));
    EXPECT_EQ(size, 10);
    EXPECT_TRUE(s->Tell(&at));
    EXPECT_EQ(at, 8);
    delete s;
}

TEST_F(FileStreamTest, ReadStopsQuietlyAtTheEnd)
{
    FileStream* s = OpenWith("0123456789");
    ASSERT_NE(s, nullptr);
    char buffer[16] = {};
    size_t count = 99;
    EXPECT_FALSE(s->Read(buffer, 0, &count)); // nothing asked
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(SeekStream(s, 8, FileStream::kSeekFromStart));
    EXPECT_TRUE(s->Read(buffer, sizeof(buffer), &count)); // short at the end
    EXPECT_EQ(std::string(buffer, count), "89");
    EXPECT_TRUE(s->Read(buffer, sizeof(buffer), &count)); // at the end
    EXPECT_EQ(count, 0u);
    delete s;

    s = OpenWith("one\ntwo");
    ASSERT_NE(s, nullptr);
    char line[8];
    ASSERT_NE(s->ReadLine(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(s->ReadLine(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(s->ReadLine(line, sizeof(line)), nullptr);
    delete s;
}

// Reading and writing one handle in turn: each write lands at the position
// the reads reached, and reads after it see what was written.
TEST_F(FileStreamTest, ReadThenWriteOnOneStream)
{
    const std::string file = m_tmp / "rw";
    ASSERT_TRUE(WriteBytes(file, "abcdef"));
    PlatformFileStream* s = m_fm.OpenWriteFileStream(P(file), 0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(SeekStream(s, 0, FileStream::kSeekFromStart));
    char buffer[8] = {};
    size_t count = 0;
    ASSERT_TRUE(s->Read(buffer, 2, &count));
    EXPECT_EQ(std::string(buffer, count), "ab");
    EXPECT_TRUE(s->WriteData("XY", 2));
    ASSERT_TRUE(s->Read(buffer, sizeof(buffer), &count));
    EXPECT_EQ(std::string(buffer, count), "ef");
    delete s;
    EXPECT_EQ(ReadBytes(file), "abXYef");
}

// Runs `body` in a child process (for process-wide limits) and answers
// whether it returned true there.
template <typename Body>
bool InChild(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A write that stops part-way leaves a cut-off file: it must not count as
// written. The file-size limit makes the system take only the first bytes.
TEST_F(FileStreamTest, PartialWriteIsAFailure)
{
    const std::string file = m_tmp / "limited";
    const bool childSawFailure = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {5000, 5000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
        PlatformFileStream* s = m_fm.OpenWriteFileStream(P(file), 1);
        if (!s) {
            return false;
        }
        std::vector<char> data(64 * 1024, 'z');
        bool wrote = s->WriteData(data.data(), data.size());
        delete s;
        return !wrote;
    });
    EXPECT_TRUE(childSawFailure);
    EXPECT_EQ(ReadBytes(file).size(), 5000u); // some bytes did go out
}

// Bytes that stay in the buffer because the device is full are lost: the
// flush, and any whole-file write, must say so.
TEST_F(FileStreamTest, FailedFlushIsAFailure)
{
    if (!PathExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    FileWriter* writer = m_fm.OpenWriteStream(P("/dev/full"), 0);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->Append("abc", 3)); // still in the buffer
    EXPECT_FALSE(writer->Flush());
    delete writer;
    EXPECT_FALSE(m_fm.WriteFile(P("/dev/full"), "abc", 3, 0));
    EXPECT_FALSE(m_fm.WriteFile(P("/dev/full"), "abc", 3, 1));
}

TEST_F(FileStreamTest, ReadWholeFile)
{
    for (const std::string& bytes : {std::string(), std::string("abc"), std::string("a\0b", 3)}) {
        const std::string file = m_tmp / "whole";
        ASSERT_TRUE(WriteBytes(file, bytes));
        uint32_t length = 99;
        uint8_t* data = m_fm.ReadWholeFile(P(file), &length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(length, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), bytes);
        EXPECT_EQ(data[length], 0); // terminated as 8-bit and 16-bit text
        EXPECT_EQ(data[length + 1], 0);
        vxFree(data);
    }
    uint32_t length = 99;
    EXPECT_EQ(m_fm.ReadWholeFile(P(m_tmp / "missing"), &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(m_fm.ReadWholeFile(P(m_tmp.Path()), &length), nullptr); // a folder
}

// Sizes near 4 GiB must be refused before the buffer size (size plus the
// terminators) is computed, or it would wrap to a tiny buffer in 32 bits.
// The other calls must still see such files whole in the 32-bit build.
// The files are sparse: nothing is written or read.
TEST_F(FileStreamTest, FilesNear4GiB)
{
    const std::string file = m_tmp / "huge";
    for (uint64_t size : {0xFFFFEFFDull, 0xFFFFFFFCull, 0xFFFFFFFFull, 0xFFFFFFFEull, 0x100000000ull, 0x100000002ull}) {
        ASSERT_TRUE(WriteBytes(file, ""));
        if (truncate64(file.c_str(), static_cast<off64_t>(size)) != 0) {
            GTEST_SKIP() << "no sparse files here";
        }
        uint32_t length = 99;
        EXPECT_EQ(m_fm.ReadWholeFile(P(file), &length), nullptr) << size;
        EXPECT_EQ(length, 0u);

        int64_t seen = 0;
        EXPECT_TRUE(m_fm.GetFileSize(P(file), &seen)) << size;
        EXPECT_EQ(static_cast<uint64_t>(seen), size);
        PlatformFileStream* s = m_fm.OpenWriteFileStream(P(file), 0);
        ASSERT_NE(s, nullptr) << size;
        EXPECT_TRUE(s->WriteData("!", 1)); // at the end, past 4 GiB
        EXPECT_TRUE(s->GetSize(&seen));
        EXPECT_EQ(static_cast<uint64_t>(seen), size + 1);
        delete s;
    }
}

TEST_F(FileStreamTest, ReadTextFileHonoursByteOrderMarks)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text; // UTF-8
    };
    // "hé€": U+0068 U+00E9 U+20AC.
    const Case cases[] = {
        {"utf8 mark", std::string("\xEF\xBB\xBF" "abc"), "abc"},
        {"utf16le", std::string("\xFF\xFE" "h\0\xE9\0\xAC\x20", 8), "h\xC3\xA9\xE2\x82\xAC"},
        {"utf16be", std::string("\xFE\xFF" "\0h\0\xE9\x20\xAC", 8), "h\xC3\xA9\xE2\x82\xAC"},
        {"utf16le odd length", std::string("\xFF\xFE" "A\0B", 5), "AB"},
        {"ascii", "plain text\n", "plain text\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const std::string file = m_tmp / "text";
        ASSERT_TRUE(WriteBytes(file, c.bytes));
        uint32_t length = 0;
        char* text = m_fm.ReadTextFile(P(file), &length);
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        EXPECT_EQ(length, c.bytes.size()) << c.name;
        vxFree(text);
    }
    EXPECT_EQ(m_fm.ReadTextFile(P(m_tmp / "missing"), nullptr), nullptr);
}

TEST_F(FileStreamTest, WriteFileReplacesOrAppends)
{
    struct Case {
        int mode;
        std::string data;
        bool ok;
        std::string after;
    };
    const Case cases[] = {
        {1, "x", true, "x"},
        {0, "x", true, "abcx"},
        {2, "x", true, "abcx"}, // any mode but 1 appends
        {1, "", false, ""},     // emptied, though nothing was written
        {0, "", false, "abc"},
    };
    for (const Case& c : cases) {
        const std::string file = m_tmp / "w";
        ASSERT_TRUE(WriteBytes(file, "abc"));
        EXPECT_EQ(m_fm.WriteFile(P(file), c.data.data(), c.data.size(), c.mode), c.ok) << c.mode << c.data;
        EXPECT_EQ(ReadBytes(file), c.after) << c.mode << c.data;
    }
    EXPECT_TRUE(m_fm.WriteFile(P(m_tmp / "created"), "new", 3, 0));
    EXPECT_EQ(ReadBytes(m_tmp / "created"), "new");
    EXPECT_FALSE(m_fm.WriteFile(P(m_tmp / "created"), nullptr, 3, 0));
}

TEST_F(FileStreamTest, WriteLogFileStaysInTheLogsFolder)
{
    const std::string logs = m_tmp / ".halvorsken/Vireo_Player/Logs";
    EXPECT_TRUE(WriteLogFile(&m_fm, "log.txt", "one ", 0));
    EXPECT_TRUE(WriteLogFile(&m_fm, "log.txt", "two", 0));
    EXPECT_EQ(ReadBytes(logs + "/log.txt"), "one two");
    EXPECT_TRUE(WriteLogFile(&m_fm, "log.txt", "new", 1));
    EXPECT_EQ(ReadBytes(logs + "/log.txt"), "new");

    EXPECT_FALSE(WriteLogFile(&m_fm, "quiet.txt", "", 0)); // nothing to write
    EXPECT_FALSE(PathExists(logs + "/quiet.txt"));
    EXPECT_FALSE(WriteLogFile(&m_fm, "empty.txt", "", 1)); // emptied, nothing written
    EXPECT_EQ(ReadBytes(logs + "/empty.txt"), "");

    // Names that would leave the folder are refused before anything is made.
    for (const char* name : {"../escape.txt", "..", ".", "a/b.txt", "/tmp/abs.txt", ""}) {
        EXPECT_FALSE(WriteLogFile(&m_fm, name, "x", 1)) << name;
    }
    EXPECT_FALSE(PathExists(m_tmp / ".halvorsken/Vireo_Player/escape.txt"));
    EXPECT_FALSE(PathExists(logs + "/a"));

    ScopedEnv noHome("HOME", nullptr);
    EXPECT_FALSE(WriteLogFile(&m_fm, "log.txt", "x", 0));
}

TEST_F(FileStreamTest, ReadFileBytesWantsExactlyTheLength)
{
    const std::string file = m_tmp / "bytes";
    ASSERT_TRUE(WriteBytes(file, "abcdef"));
    char buffer[10] = {};
    EXPECT_TRUE(ReadFileBytes(&m_fm, P(file), buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_FALSE(ReadFileBytes(&m_fm, P(file), buffer, sizeof(buffer))); // file too short
    EXPECT_FALSE(ReadFileBytes(&m_fm, P(m_tmp / "missing"), buffer, 4));
}

TEST(ClampInt64ToInt32, Table)
{
    struct Case {
        int64_t in;
        uint32_t out;
        bool clamped;
    };
    const Case cases[] = {
        {5000000000LL, 4294967295u, true},
        {-1, 0, true},
        {INT64_MIN, 0, true},
        {3000000000LL, 3000000000u, false},
        {4294967295LL, 4294967295u, false},
        {4294967296LL, 4294967295u, true},
        {0, 0, false},
    };
    for (const Case& c : cases) {
        uint32_t out = 7;
        EXPECT_EQ(ClampInt64ToInt32(&c.in, &out), c.clamped) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

} // namespace
