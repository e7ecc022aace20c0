#pragma once

#include <array>
#include <cstdint>

#include "media/aac/generated/AacTables.h"

namespace aac {

// Every codebook of the decoder (AAC, SBR, PS) is a list of codewords; the
// decoder walks a binary tree built from one. Node entries: >= 0 is the next
// node, < 0 is a leaf holding -(codeword index + 1), kEmpty a branch no
// codeword reaches. A complete prefix code leaves no kEmpty branch, so every
// bit pattern ends on a leaf within the longest code length.
using HuffmanCode = codec_tables::HuffmanCode;

class HuffmanTree {
public:
  static constexpr int kMaxCodes = 289;
  static constexpr std::int16_t kEmpty = INT16_MAX;

  // False when the codes are not prefix-free, too many or too long.
  bool Build(const HuffmanCode* codes, int count);
  // Branches that no codeword reaches (0 for a complete code).
  int EmptyBranches() const;

  // Decodes one codeword; ReadBit() returns the next bit (0 or 1).
  template <class Reader>
  int Decode(Reader& reader) const {
    int node = 0;
    for (;;) {
      std::int16_t next = m_nodes[node][reader.ReadBit()];
      if (next < 0) {
        return -next - 1;
      }
      if (next == kEmpty) {
        return -1;
      }
      node = next;
    }
  }

  const HuffmanCode* Codes() const { return m_codes; }

private:
  const HuffmanCode* m_codes = nullptr;
  int m_used = 0;
  std::array<std::array<std::int16_t, 2>, kMaxCodes> m_nodes{};
};

}  // namespace aac
