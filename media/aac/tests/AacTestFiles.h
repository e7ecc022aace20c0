#pragma once

// Whole-file reading for the AAC test tools and tests.

#include <cstdint>
#include <cstdio>
#include <vector>

inline std::vector<std::uint8_t> ReadWholeFile(const char* path) {
  std::vector<std::uint8_t> data;
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    return data;
  }
  std::uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
  }
  std::fclose(f);
  return data;
}
