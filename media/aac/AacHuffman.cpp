#include "media/aac/AacHuffman.h"

namespace aac {

bool HuffmanTree::Build(const HuffmanCode* codes, int count) {
  m_codes = codes;
  m_used = 1;
  for (auto& n : m_nodes) {
    n = {kEmpty, kEmpty};
  }
  if (count < 2 || count > kMaxCodes) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    int length = codes[i].length;
    if (length < 1 || length > 32) {
      return false;
    }
    int node = 0;
    for (int b = length - 1; b >= 0; --b) {
      int bit = (codes[i].code >> b) & 1;
      std::int16_t& slot = m_nodes[node][bit];
      if (b == 0) {
        if (slot != kEmpty) {
          return false;  // another codeword ends here or passes through
        }
        slot = static_cast<std::int16_t>(-(i + 1));
        break;
      }
      if (slot == kEmpty) {
        if (m_used >= kMaxCodes) {
          return false;
        }
        slot = static_cast<std::int16_t>(m_used++);
      } else if (slot < 0) {
        return false;  // a shorter codeword is a prefix of this one
      }
      node = slot;
    }
  }
  return true;
}

int HuffmanTree::EmptyBranches() const {
  int empty = 0;
  for (int n = 0; n < m_used; ++n) {
    empty += (m_nodes[n][0] == kEmpty) + (m_nodes[n][1] == kEmpty);
  }
  return empty;
}

}  // namespace aac
