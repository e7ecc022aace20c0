#pragma once

// The scene writer's committed movies, read whole for the tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace coreTest {

// A file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

// The bytes of a scene movie by its name ("button-states-v7"); empty when
// it cannot be read.
inline std::vector<uint8_t> ReadSceneMovie(const std::string& name)
{
    const std::string scene = name.substr(0, name.rfind("-v"));
    return ReadWholeFile(std::string(VIREO_SCENE_DIR) + "/" + scene + "/" + name + ".swf");
}

} // namespace coreTest
