#include "media/codecs/Layer3Decoder.h"

#include "media/codecs/generated/MP3Tables.h"

#include <array>
#include <cstddef>
#include <vector>

namespace {

using mp3_tables::HuffmanCode;

constexpr uint32_t kUnset = 0xFFFFFFFFu;
constexpr int kLengthShift = kHuffmanLengthShift;
constexpr int kChildShift = kHuffmanChildShift;

uint32_t Leaf(int length, int value) { return static_cast<uint32_t>(length << kLengthShift) | static_cast<uint32_t>(value & 0xFF); }

// Builds the 4-ary tree of a code list; false when the codes are not
// prefix-free. Branches no codeword reaches become leaves of value 0 that
// consume the bits read, so any bit pattern ends on a leaf.
bool BuildTree(const HuffmanCode* codes, int count, bool quad, std::vector<std::array<uint32_t, 4>>& nodes)
{
    nodes.assign(1, {kUnset, kUnset, kUnset, kUnset});
    for (int c = 0; c < count; c++) {
        const int length = codes[c].length;
        const int value = quad ? codes[c].value[0] * 8 + codes[c].value[1] * 4 + codes[c].value[2] * 2 + codes[c].value[3]
                               : codes[c].value[0] * 16 + codes[c].value[1];
        auto bitAt = [&](int pos) { return static_cast<int>((codes[c].code >> (length - 1 - pos)) & 1); };
        size_t node = 0;
        int pos = 0;
        while (length - pos > 2) {
            const int two = bitAt(pos) * 2 + bitAt(pos + 1);
            uint32_t entry = nodes[node][two];
            if (entry == kUnset) {
                entry = static_cast<uint32_t>(nodes.size()) << kChildShift;
                nodes[node][two] = entry;
                nodes.push_back({kUnset, kUnset, kUnset, kUnset});
            } else if ((entry >> kLengthShift) & 0xFF) {
                return false;
            }
            node = entry >> kChildShift;
            pos += 2;
        }
        const int first = length - pos == 2 ? bitAt(pos) * 2 + bitAt(pos + 1) : bitAt(pos) * 2;
        const int last = length - pos == 2 ? first : first + 1;
        for (int two = first; two <= last; two++) {
            if (nodes[node][two] != kUnset)
                return false;
            nodes[node][two] = Leaf(length, value);
        }
    }
    // Explicit leaves for the unreached branches, and the check that every
    // child lies inside the tree (depth counted to give each leaf its bits).
    std::vector<int> depth(nodes.size(), 0);
    for (size_t n = 0; n < nodes.size(); n++) {
        for (uint32_t& entry : nodes[n]) {
            if (entry == kUnset) {
                entry = Leaf(2 * (depth[n] + 1), 0);
            } else if (((entry >> kLengthShift) & 0xFF) == 0) {
                const size_t child = entry >> kChildShift;
                if (child <= n || child >= nodes.size())
                    return false;
                depth[child] = depth[n] + 1;
            }
        }
    }
    return true;
}

struct HuffmanTables {
    static constexpr int kTrees = 17;
    std::vector<std::array<uint32_t, 4>> storage[kTrees];
    HuffmanTree trees[kTrees];
    HuffmanTableSlot slots[kHuffmanSlots];

    HuffmanTables()
    {
        struct List { const HuffmanCode* codes; int count; bool quad; };
        const List lists[kTrees] = {
            {mp3_tables::huffman_pair_1, 4, false},   {mp3_tables::huffman_pair_2, 9, false},
            {mp3_tables::huffman_pair_3, 9, false},   {mp3_tables::huffman_pair_5, 16, false},
            {mp3_tables::huffman_pair_6, 16, false},  {mp3_tables::huffman_pair_7, 36, false},
            {mp3_tables::huffman_pair_8, 36, false},  {mp3_tables::huffman_pair_9, 36, false},
            {mp3_tables::huffman_pair_10, 64, false}, {mp3_tables::huffman_pair_11, 64, false},
            {mp3_tables::huffman_pair_12, 64, false}, {mp3_tables::huffman_pair_13, 256, false},
            {mp3_tables::huffman_pair_15, 256, false}, {mp3_tables::huffman_pair_16, 256, false},
            {mp3_tables::huffman_pair_24, 256, false}, {mp3_tables::huffman_count1_table_A, 16, true},
            {mp3_tables::huffman_count1_table_B, 16, true},
        };
        for (int t = 0; t < kTrees; t++) {
            if (BuildTree(lists[t].codes, lists[t].count, lists[t].quad, storage[t]))
                trees[t] = {reinterpret_cast<const uint32_t(*)[4]>(storage[t].data()), static_cast<int32_t>(storage[t].size())};
            else
                trees[t] = {nullptr, 0};
        }
        // Table number -> tree; 16-23 and 24-31 share a tree, differing in linbits.
        static constexpr int kTreeOf[16] = {-1, 0, 1, 2, -1, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, 12};
        static constexpr int kLinbits16[8] = {1, 2, 3, 4, 6, 8, 10, 13};
        static constexpr int kLinbits24[8] = {4, 5, 6, 7, 8, 9, 11, 13};
        for (int s = 0; s < 16; s++)
            slots[s] = {kTreeOf[s] < 0 ? nullptr : Tree(kTreeOf[s]), 0};
        for (int s = 0; s < 8; s++) {
            slots[16 + s] = {Tree(13), kLinbits16[s]};
            slots[24 + s] = {Tree(14), kLinbits24[s]};
        }
        slots[32] = {Tree(15), 0};
        slots[33] = {Tree(16), 0};
    }

    const HuffmanTree* Tree(int t) const { return trees[t].nodes ? &trees[t] : nullptr; }
};

const HuffmanTables& Tables()
{
    static const HuffmanTables tables;
    return tables;
}

} // namespace

const HuffmanTableSlot* Layer3HuffmanSlots()
{
    return Tables().slots;
}
