#pragma once

// Test movies and images made at build time by outside producers
// (make_swf_fixtures.sh); VIREO_SWF_FIXTURE_DIR names their folder.

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A whole file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

inline std::vector<uint8_t> ReadFixture(const std::string& name)
{
    return ReadWholeFile(std::string(VIREO_SWF_FIXTURE_DIR) + "/" + name);
}

// The references made beside the movies (decoded frames, test images).
inline std::vector<uint8_t> ReadReference(const std::string& name)
{
    return ReadWholeFile(std::string(VIREO_SWF_FIXTURE_DIR) + "-references/" + name);
}

// What make_swf_fixtures.sh told the producers (facts.txt): per file, its
// key=value facts.
inline std::map<std::string, std::map<std::string, int>> FixtureFacts()
{
    std::map<std::string, std::map<std::string, int>> facts;
    const std::vector<uint8_t> text = ReadFixture("facts.txt");
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string movie, pair;
        words >> movie;
        while (words >> pair) {
            const size_t eq = pair.find('=');
            facts[movie][pair.substr(0, eq)] = std::stoi(pair.substr(eq + 1));
        }
    }
    return facts;
}
