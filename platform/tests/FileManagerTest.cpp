#include "platform/PlatformFileManager.h"

#include "platform/PlatformCodePage.h"
#include "platform/PlatformFileStream.h"
#include "platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using filetest::IsDir;
using filetest::Masked;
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

std::string Text(PlatformFilePath& path)
{
    const char* text = path.GetNativePath();
    return text ? text : "";
}

mode_t PermissionBits(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every test gets its own folder and a HOME inside it.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_tmp.Path().empty()); }

    TempFolder m_tmp;
    ScopedEnv m_home{"HOME", m_tmp.Path().c_str()};
    PlatformFileManager m_fm;
};

TEST_F(FileManagerTest, PlayerFoldersLiveBelowHome)
{
    const std::string home = m_tmp.Path();
    PlatformFilePath settings, cache, homeFolder, config;
    ASSERT_TRUE(m_fm.GetSettingsFolder(settings));
    ASSERT_TRUE(m_fm.GetCacheFolder(cache));
    ASSERT_TRUE(m_fm.GetHomeFolder(homeFolder));
    ASSERT_TRUE(m_fm.GetSystemConfigFolder(config));
    EXPECT_EQ(Text(settings), home + "/.halvorsken/Vireo_Player");
    EXPECT_EQ(Text(cache), home + "/.quarn/Vireo_Player");
    EXPECT_EQ(Text(homeFolder), home);
    EXPECT_EQ(Text(config), "/etc/quarn/");
    // Naming a folder creates nothing.
    EXPECT_FALSE(PathExists(home + "/.halvorsken"));
    EXPECT_FALSE(PathExists(home + "/.quarn"));

    // The logs folder is created with every missing parent, owner-only.
    PlatformFilePath logs;
    ASSERT_TRUE(m_fm.GetLogsFolder(logs));
    EXPECT_EQ(Text(logs), home + "/.halvorsken/Vireo_Player/Logs");
    for (const char* folder : {"/.halvorsken", "/.halvorsken/Vireo_Player", "/.halvorsken/Vireo_Player/Logs"}) {
        EXPECT_TRUE(IsDir(home + folder)) << folder;
        EXPECT_EQ(PermissionBits(home + folder), Masked(0700)) << folder;
    }
    EXPECT_TRUE(m_fm.GetLogsFolder(logs)); // already there
}

TEST_F(FileManagerTest, WithoutUsableHomeThereAreNoPlayerFolders)
{
    // An empty HOME counts as unset: the folders must not land at the root.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv home("HOME", value);
        PlatformFilePath path;
        EXPECT_FALSE(m_fm.GetSettingsFolder(path));
        EXPECT_FALSE(m_fm.GetCacheFolder(path));
        EXPECT_FALSE(m_fm.GetHomeFolder(path));
        EXPECT_FALSE(m_fm.GetLogsFolder(path));
        EXPECT_FALSE(PathExists("/.halvorsken"));
    }
    EXPECT_FALSE(PathExists(m_tmp / ".halvorsken"));
}

TEST_F(FileManagerTest, CreateFolderMakesMissingParentsOwnerOnly)
{
    const std::string top = m_tmp / "one";
    const std::string deep = top + "/two/three";
    ASSERT_TRUE(m_fm.CreateFolder(P(deep)));
    for (const std::string& folder : {top, top + "/two", deep}) {
        EXPECT_TRUE(IsDir(folder)) << folder;
        EXPECT_EQ(PermissionBits(folder), Masked(0700)) << folder;
    }
    EXPECT_TRUE(m_fm.CreateFolder(P(deep)));           // exists: true through stat
    EXPECT_TRUE(m_fm.CreateFolder(P(m_tmp / "a/b/"))); // trailing separator
    EXPECT_TRUE(IsDir(m_tmp / "a/b"));

    ASSERT_TRUE(WriteBytes(m_tmp / "file", "x"));
    EXPECT_FALSE(m_fm.CreateFolder(P(m_tmp / "file")));       // an existing file
    EXPECT_FALSE(m_fm.CreateFolder(P(m_tmp / "file/below"))); // below a file
    EXPECT_FALSE(m_fm.CreateFolder(PlatformFilePath()));
}

// A subclass's CreateFolder must serve the parents too.
TEST_F(FileManagerTest, CreateFolderRecursesThroughTheVirtualSlot)
{
    struct Recording : PlatformFileManager {
        std::vector<std::string> seen;
        bool CreateFolder(const PlatformFilePath& path) override
        {
            PlatformFilePath copy(path);
            seen.push_back(copy.GetNativePath());
            return PlatformFileManager::CreateFolder(path);
        }
    } fm;
    const std::string a = m_tmp / "a";
    ASSERT_TRUE(fm.CreateFolder(P(a + "/b/c")));
    const std::vector<std::string> expected = {a + "/b/c", a + "/b", a, a + "/b", a + "/b/c"};
    EXPECT_EQ(fm.seen, expected);
}

TEST_F(FileManagerTest, EnsureParentFolderCreatesTheFolderOfAFile)
{
    EXPECT_TRUE(EnsureParentFolder(&m_fm, P(m_tmp / "x/y/file.txt")));
    EXPECT_TRUE(IsDir(m_tmp / "x/y"));
    EXPECT_FALSE(PathExists(m_tmp / "x/y/file.txt"));
    EXPECT_FALSE(EnsureParentFolder(&m_fm, P("file.txt"))); // no folder part
}

TEST_F(FileManagerTest, DeleteFileReportsWhetherTheFileWentAway)
{
    ASSERT_TRUE(WriteBytes(m_tmp / "present", "x"));
    ASSERT_TRUE(m_fm.CreateFolder(P(m_tmp / "folder")));
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {m_tmp / "present", true},
        {m_tmp / "missing", false}, // unlink fails: nothing was deleted
        {m_tmp / "folder", false},  // still there afterwards
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_fm.DeleteFile(P(c.path)), c.expected) << c.path;
    }
    EXPECT_FALSE(PathExists(m_tmp / "present"));
    EXPECT_TRUE(IsDir(m_tmp / "folder"));
}

TEST_F(FileManagerTest, RenameFile)
{
    ASSERT_TRUE(WriteBytes(m_tmp / "old", "data"));
    EXPECT_FALSE(m_fm.RenameFile(PlatformFilePath(), P(m_tmp / "old")));
    EXPECT_FALSE(m_fm.RenameFile(P(""), P(m_tmp / "old")));
    EXPECT_EQ(ReadBytes(m_tmp / "old"), "data");

    EXPECT_TRUE(m_fm.RenameFile(P(m_tmp / "new"), P(m_tmp / "old")));
    EXPECT_EQ(ReadBytes(m_tmp / "new"), "data");
    EXPECT_FALSE(PathExists(m_tmp / "old"));
    EXPECT_FALSE(m_fm.RenameFile(P(m_tmp / "other"), P(m_tmp / "old"))); // source gone
}

TEST_F(FileManagerTest, QueriesOnFilesFoldersAndMissingPaths)
{
    const std::string file = m_tmp / "five";
    const std::string folder = m_tmp / "folder";
    const std::string missing = m_tmp / "missing";
    ASSERT_TRUE(WriteBytes(file, "12345"));
    ASSERT_TRUE(m_fm.CreateFolder(P(folder)));

    int64_t size = -1;
    EXPECT_TRUE(m_fm.Exists(P(file)));
    EXPECT_TRUE(m_fm.GetFileSize(P(file), &size));
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(m_fm.IsFolder(P(file)));
    EXPECT_EQ(m_fm.GetAccess(P(file)), FileManager::kAccessReadWrite);

    EXPECT_TRUE(m_fm.Exists(P(folder)));
    EXPECT_TRUE(m_fm.IsFolder(P(folder)));

    EXPECT_FALSE(m_fm.Exists(P(missing)));
    EXPECT_FALSE(m_fm.GetFileSize(P(missing), &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(m_fm.IsFolder(P(missing)));
    EXPECT_EQ(m_fm.GetAccess(P(missing)), FileManager::kAccessNone);
    double created = 0, modified = 0;
    EXPECT_FALSE(m_fm.GetFileTimes(P(missing), &created, &modified));

    EXPECT_FALSE(m_fm.Exists(PlatformFilePath()));
    EXPECT_FALSE(m_fm.GetFileSize(PlatformFilePath(), &size));

    // Times: whole seconds, in milliseconds.
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    ASSERT_TRUE(m_fm.GetFileTimes(P(file), &created, &modified));
    EXPECT_EQ(created, static_cast<double>(st.st_ctime) * 1000.0);
    EXPECT_EQ(modified, static_cast<double>(st.st_mtime) * 1000.0);

    // The lower access levels; the superuser passes every permission check.
    if (geteuid() != 0) {
        chmod(file.c_str(), 0400);
        EXPECT_EQ(m_fm.GetAccess(P(file)), FileManager::kAccessRead);
        chmod(file.c_str(), 0);
        EXPECT_EQ(m_fm.GetAccess(P(file)), FileManager::kAccessExists);
    }
}

// The native form is what the file system takes; a folder whose name is not
// ASCII is a folder whatever the process's locale.
TEST_F(FileManagerTest, IsFolderTakesTheNativeFormAsItIs)
{
    const std::string folder = m_tmp / "caf\xC3\xA9";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(m_fm.IsFolder(P(folder)));
    const std::string latin1 = m_tmp / "caf\xE9"; // not UTF-8 at all
    ASSERT_EQ(mkdir(latin1.c_str(), 0700), 0);
    EXPECT_TRUE(m_fm.IsFolder(P(latin1)));
}

TEST_F(FileManagerTest, FolderListingReportsKinds)
{
    const std::string dir = m_tmp / "list";
    ASSERT_TRUE(m_fm.CreateFolder(P(dir + "/d")));
    ASSERT_TRUE(WriteBytes(dir + "/x", "x"));
    ASSERT_EQ(symlink((dir + "/d").c_str(), (dir + "/link").c_str()), 0);

    // With and without the trailing asterisk.
    for (const std::string& pattern : {dir + "/*", dir}) {
        std::map<std::string, int> kinds;
        FileFindEntry entry;
        FileFindHandle* handle = m_fm.FindFirst(P(pattern), entry);
        ASSERT_NE(handle, nullptr) << pattern;
        do {
            kinds[Text(entry.name)] = entry.kind;
        } while (m_fm.FindNext(handle, entry));
        EXPECT_TRUE(m_fm.FindClose(handle));

        const std::map<std::string, int> expected = {
            {".", FileFindEntry::kDot},   {"..", FileFindEntry::kDotDot},
            {"d", FileFindEntry::kFolder}, {"x", FileFindEntry::kFile},
            {"link", FileFindEntry::kFile}, // a link to a folder is not followed
        };
        EXPECT_EQ(kinds, expected) << pattern;
    }

    FileFindEntry entry;
    EXPECT_EQ(m_fm.FindFirst(P(m_tmp / "missing/*"), entry), nullptr);
    EXPECT_EQ(m_fm.FindFirst(PlatformFilePath(), entry), nullptr);
    EXPECT_FALSE(m_fm.FindNext(nullptr, entry));
    EXPECT_FALSE(m_fm.FindClose(nullptr));
}

TEST_F(FileManagerTest, TempFileIsReadWriteAndNameless)
{
    FileStream* stream = m_fm.CreateTempFile();
    ASSERT_NE(stream, nullptr);
    PlatformFilePath path(stream->GetPath());
    const std::string name = Text(path);
    EXPECT_EQ(name.size(), strlen("/tmp/VireoXXXXXX"));
    EXPECT_EQ(name.rfind("/tmp/Vireo", 0), 0u);
    EXPECT_FALSE(PathExists(name)); // unlinked at once

    ASSERT_TRUE(stream->WriteData("temp", 4));
    ASSERT_TRUE(SeekStream(stream, 0, FileStream::kSeekFromStart));
    char buffer[8] = {};
    size_t count = 0;
    EXPECT_TRUE(stream->Read(buffer, sizeof(buffer), &count));
    EXPECT_EQ(std::string(buffer, count), "temp");
    delete stream;
}

TEST_F(FileManagerTest, WriteStreamWritesWhereItSeeks)
{
    const std::string file = m_tmp / "f";
    ASSERT_TRUE(WriteBytes(file, "abcdef"));
    FileWriter* writer = m_fm.OpenWriteStream(P(file), 0);
    ASSERT_NE(writer, nullptr);
    PlatformFileStream* stream = PlatformFileStream::FromWriter(writer);

    int64_t at = -1;
    ASSERT_TRUE(stream->Seek(2, FileStream::kSeekFromStart, &at));
    EXPECT_EQ(at, 2);
    EXPECT_TRUE(stream->WriteData("XY", 2));
    // The writer view always appends, wherever the stream stands.
    ASSERT_TRUE(SeekStream(stream, 0, FileStream::kSeekFromStart));
    EXPECT_TRUE(writer->Append("!", 1));
    EXPECT_TRUE(writer->Flush());
    delete writer;
    EXPECT_EQ(ReadBytes(file), "abXYef!");
}

TEST_F(FileManagerTest, OpenStreamsRefuseWhatCannotBeAFile)
{
    EXPECT_EQ(m_fm.OpenReadStream(P(m_tmp / "missing")), nullptr);
    EXPECT_EQ(m_fm.OpenReadStream(P(m_tmp.Path())), nullptr); // a folder
    EXPECT_EQ(m_fm.OpenReadStream(PlatformFilePath()), nullptr);
    EXPECT_EQ(m_fm.OpenWriteStream(P(m_tmp.Path()), 0), nullptr);
    EXPECT_EQ(m_fm.OpenWriteStream(P(m_tmp / "no/such/folder/f"), 0), nullptr);
    EXPECT_EQ(m_fm.OpenWriteStream(PlatformFilePath(), 1), nullptr);

    // A missing file is created by a write stream in either mode.
    for (int mode : {0, 1}) {
        const std::string file = m_tmp / ("new" + std::to_string(mode));
        FileWriter* writer = m_fm.OpenWriteStream(P(file), mode);
        ASSERT_NE(writer, nullptr);
        delete writer;
        EXPECT_EQ(ReadBytes(file), "");
    }
}

TEST_F(FileManagerTest, TruncateFile)
{
    ASSERT_TRUE(WriteBytes(m_tmp / "f", "abc"));
    EXPECT_TRUE(m_fm.TruncateFile(P(m_tmp / "f")));
    EXPECT_EQ(ReadBytes(m_tmp / "f"), "");
    EXPECT_FALSE(m_fm.TruncateFile(P(m_tmp / "missing")));
    EXPECT_FALSE(m_fm.TruncateFile(PlatformFilePath()));
}

TEST_F(FileManagerTest, NormalizePathNeverClimbsAboveItsStart)
{
    struct Case {
        const char* in;
        bool ok;
        const char* out; // the path afterwards
    };
    const Case cases[] = {
        {"/a/./b//c", true, "/a/b/c"},
        {"a/b/../c", true, "a/c"},
        {"/a/b/../../c", true, "/c"},
        {"/a/b/", true, "/a/b/"},
        {"a/..", true, "."},
        {"/", true, "/"},
        {"..", false, ".."},
        {"../x", false, "../x"},
        {"a/../../x", false, "a/../../x"},
        {"/a/../../etc/passwd", false, "/a/../../etc/passwd"},
        {"logs/./../..", false, "logs/./../.."},
        {"a/...b/..", true, "a"}, // "...b" is an ordinary name
    };
    for (const Case& c : cases) {
        PlatformFilePath path(c.in);
        EXPECT_EQ(m_fm.NormalizePath(path), c.ok) << c.in;
        EXPECT_EQ(Text(path), c.out) << c.in;
    }
    PlatformFilePath empty;
    EXPECT_TRUE(m_fm.NormalizePath(empty));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(FileManagerTest, PlainComponents)
{
    for (const char* good : {"log.txt", "...", ".hidden", "a b"}) {
        EXPECT_TRUE(PlatformFileManager::IsPlainComponent(good)) << good;
    }
    for (const char* bad : {static_cast<const char*>(nullptr), "", ".", "..", "a/b", "/x", "../x"}) {
        EXPECT_FALSE(PlatformFileManager::IsPlainComponent(bad)) << (bad ? bad : "null");
    }
}

TEST_F(FileManagerTest, CurrentFolder)
{
    PlatformFilePath saved;
    ASSERT_TRUE(m_fm.GetCurrentFolder(saved));

    const std::string dir = m_tmp / "cwd";
    ASSERT_TRUE(m_fm.CreateFolder(P(dir)));
    ASSERT_TRUE(m_fm.SetCurrentFolder(P(dir)));
    PlatformFilePath current;
    EXPECT_TRUE(m_fm.GetCurrentFolder(current));
    EXPECT_EQ(Text(current), dir);

    // A working folder that has been removed is a failure, not an empty path.
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    EXPECT_FALSE(m_fm.GetCurrentFolder(current));
    EXPECT_TRUE(current.IsEmpty());

    EXPECT_FALSE(m_fm.SetCurrentFolder(P(m_tmp / "missing")));
    EXPECT_TRUE(m_fm.SetCurrentFolder(saved));
}

TEST_F(FileManagerTest, MakeAbsolutePath)
{
    PlatformFilePath out;
    {
        ScopedEnv pwd("PWD", "/some/folder");
        ASSERT_TRUE(MakeAbsolutePath(P("movie.swf"), out));
        EXPECT_EQ(Text(out), "/some/folder/movie.swf");
        ASSERT_TRUE(MakeAbsolutePath(P("/abs/movie.swf"), out));
        EXPECT_EQ(Text(out), "/abs/movie.swf");
    }
    ScopedEnv noPwd("PWD", nullptr);
    EXPECT_FALSE(MakeAbsolutePath(P("movie.swf"), out));
    EXPECT_TRUE(MakeAbsolutePath(P("/abs/movie.swf"), out)); // needs no PWD
}

TEST_F(FileManagerTest, SignatureChecksFailUntilAVerifierIsInstalled)
{
    const uint8_t data[] = {1, 2, 3};
    uint8_t* content = reinterpret_cast<uint8_t*>(1);
    uint32_t contentLength = 99;
    EXPECT_FALSE(m_fm.VerifySignature(data, sizeof(data), &content, &contentLength, nullptr));
    EXPECT_EQ(content, nullptr);
    EXPECT_EQ(contentLength, 0u);

    static int calls;
    calls = 0;
    SetSignedDataVerifier([](const uint8_t* d, uint32_t length, uint8_t**, uint32_t* outLength, void* player) {
        ++calls;
        *outLength = length;
        return d[0] == 1 && player == nullptr;
    });
    EXPECT_TRUE(m_fm.VerifySignature(data, sizeof(data), &content, &contentLength, nullptr));
    EXPECT_EQ(contentLength, 3u);
    EXPECT_EQ(calls, 1);
    SetSignedDataVerifier(nullptr);
    EXPECT_FALSE(m_fm.VerifySignature(data, sizeof(data), &content, &contentLength, nullptr));
}

} // namespace

// Under a legacy codeset, a UTF-8 path whose text the code page cannot hold
// has no native form: the operation fails, and never reaches the shorter
// path that a conversion cut at the first such character would name.
TEST_F(FileManagerTest, PathsTheCodePageCannotHoldAreRefusedWhole)
{
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", nullptr);
    ASSERT_TRUE(m_fm.CreateFolder(P(m_tmp / "dir/sub")));
    ASSERT_TRUE(WriteBytes(m_tmp / "dir/name", "keep"));
    for (const char* locale : {"ja_JP.eucJP", "de_DE.iso885915"}) {
        lang.Set(locale);
        PlatformResetLocaleCaches();
        PlatformFilePath file;
        file.SetUTF8Path((m_tmp / "dir/name\xF0\x9F\x98\x80.txt").c_str());
        EXPECT_EQ(file.GetNativePath(), nullptr) << locale;
        EXPECT_FALSE(m_fm.WriteFile(file, "lost", 4, 0)) << locale;
        PlatformFilePath folder;
        folder.SetUTF8Path((m_tmp / "dir/sub/\xE2\x98\x83").c_str());
        EXPECT_FALSE(m_fm.RemoveFolder(folder)) << locale;
        // Appended to a native path, the whole still has no native form.
        PlatformFilePath joined(m_tmp.Path().c_str());
        PlatformFilePath name;
        name.SetUTF8Path("/dir/name\xF0\x9F\x98\x80.txt");
        joined.Append(name);
        EXPECT_EQ(joined.GetNativePath(), nullptr) << locale;
        // What the code page holds still converts.
        PlatformFilePath plain;
        plain.SetUTF8Path((m_tmp / "dir/name").c_str());
        EXPECT_EQ(Text(plain), m_tmp / "dir/name") << locale;
    }
    EXPECT_EQ(ReadBytes(m_tmp / "dir/name"), "keep");
    EXPECT_TRUE(IsDir(m_tmp / "dir/sub"));
    PlatformResetLocaleCaches();
}
