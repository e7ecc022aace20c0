#include "platform/FileManager.h"

// Default bodies: what a platform without the feature answers.

bool FileManager::GetLogsFolder(PlatformFilePath& path)
{
    path.Clear();
    if (!GetSettingsFolder(path)) {
        return false;
    }
    path.AppendComponent("Logs");
    return CreateFolder(path);
}

void FileManager::SetOwnerTag(uint32_t) {}

bool FileManager::Flush(const PlatformFilePath&)
{
    return true;
}

bool FileManager::SetFileTypes(const PlatformFilePath&, const char*, const char*)
{
    return false;
}

bool FileManager::UsesAlternateWriter()
{
    return false;
}

FileWriter* FileManager::OpenAlternateWriter(const PlatformFilePath&)
{
    return nullptr;
}

bool FileManager::FinishDownload(const PlatformFilePath&, const char*)
{
    return true;
}

const PlatformFilePath& FileManager::ResolvePath(const PlatformFilePath& path)
{
    return path;
}

bool EnsureParentFolder(FileManager* fileManager, const PlatformFilePath& path)
{
    if (!fileManager) {
        return false;
    }
    PlatformFilePath folder(path);
    if (!folder.SplitLeafName(nullptr)) {
        return false;
    }
    return fileManager->CreateFolder(folder);
}

bool ReadFileBytes(FileManager* fileManager, const PlatformFilePath& path, void* buffer, size_t length)
{
    if (!fileManager) {
        return false;
    }
    FileStream* stream = fileManager->OpenReadStream(path);
    if (!stream) {
        return false;
    }
    size_t count = 0;
    bool ok = stream->Read(buffer, length, &count) && count == length;
    delete stream;
    return ok;
}
