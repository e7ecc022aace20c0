// Structural checks of the generated codec tables: a wrong code length or
// value would desynchronise every frame, a wrong band offset misplace gains.
#include "media/aac/AacHuffman.h"
#include "media/aac/generated/AacTables.h"
#include "media/aac/generated/PsTables.h"
#include "media/aac/generated/SbrTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

namespace {

struct Codebook {
  const char* name;
  const codec_tables::HuffmanCode* codes;
  int count;
  int expected;
};

#define CODEBOOK(ns, table, n) Codebook{#table, ns::table, static_cast<int>(std::size(ns::table)), n}

const Codebook kCodebooks[] = {
    CODEBOOK(aac_tables, scalefactor_codebook, 121),
    CODEBOOK(aac_tables, spectral_codebook_1, 81),
    CODEBOOK(aac_tables, spectral_codebook_2, 81),
    CODEBOOK(aac_tables, spectral_codebook_3, 81),
    CODEBOOK(aac_tables, spectral_codebook_4, 81),
    CODEBOOK(aac_tables, spectral_codebook_5, 81),
    CODEBOOK(aac_tables, spectral_codebook_6, 81),
    CODEBOOK(aac_tables, spectral_codebook_7, 64),
    CODEBOOK(aac_tables, spectral_codebook_8, 64),
    CODEBOOK(aac_tables, spectral_codebook_9, 169),
    CODEBOOK(aac_tables, spectral_codebook_10, 169),
    CODEBOOK(aac_tables, spectral_codebook_11, 289),
    CODEBOOK(sbr_tables, sbr_huffman_t_env_1_5dB, 121),
    CODEBOOK(sbr_tables, sbr_huffman_f_env_1_5dB, 121),
    CODEBOOK(sbr_tables, sbr_huffman_t_env_bal_1_5dB, 49),
    CODEBOOK(sbr_tables, sbr_huffman_f_env_bal_1_5dB, 49),
    CODEBOOK(sbr_tables, sbr_huffman_t_env_3_0dB, 63),
    CODEBOOK(sbr_tables, sbr_huffman_f_env_3_0dB, 63),
    CODEBOOK(sbr_tables, sbr_huffman_t_env_bal_3_0dB, 25),
    CODEBOOK(sbr_tables, sbr_huffman_f_env_bal_3_0dB, 25),
    CODEBOOK(sbr_tables, sbr_huffman_t_noise_3_0dB, 63),
    CODEBOOK(sbr_tables, sbr_huffman_t_noise_bal_3_0dB, 25),
    CODEBOOK(ps_tables, ps_huffman_iid_df_default, 29),
    CODEBOOK(ps_tables, ps_huffman_iid_dt_default, 29),
    CODEBOOK(ps_tables, ps_huffman_iid_df_fine, 61),
    CODEBOOK(ps_tables, ps_huffman_iid_dt_fine, 61),
    CODEBOOK(ps_tables, ps_huffman_icc_df, 15),
    CODEBOOK(ps_tables, ps_huffman_icc_dt, 15),
    CODEBOOK(ps_tables, ps_huffman_ipd_df, 8),
    CODEBOOK(ps_tables, ps_huffman_ipd_dt, 8),
    CODEBOOK(ps_tables, ps_huffman_opd_df, 8),
    CODEBOOK(ps_tables, ps_huffman_opd_dt, 8),
};

struct BitSource {
  std::uint32_t code;
  int left;
  int ReadBit() { return left > 0 ? (code >> --left) & 1 : 1; }
};

TEST(AacTables, CodebooksArePrefixFreeAndComplete) {
  int total = 0;
  for (const Codebook& cb : kCodebooks) {
    SCOPED_TRACE(cb.name);
    EXPECT_EQ(cb.count, cb.expected);
    total += cb.count;
    // Kraft sum in exact integer arithmetic, in units of 2^-32.
    std::uint64_t kraft = 0;
    for (int i = 0; i < cb.count; ++i) {
      ASSERT_GE(cb.codes[i].length, 1);
      ASSERT_LE(cb.codes[i].length, 32);
      kraft += std::uint64_t{1} << (32 - cb.codes[i].length);
    }
    EXPECT_EQ(kraft, std::uint64_t{1} << 32) << "Kraft sum " << std::ldexp(double(kraft), -32);
    aac::HuffmanTree tree;
    ASSERT_TRUE(tree.Build(cb.codes, cb.count));
    EXPECT_EQ(tree.EmptyBranches(), 0);
    // Every codeword decodes to itself through the tree.
    for (int i = 0; i < cb.count; ++i) {
      BitSource bits{cb.codes[i].code, cb.codes[i].length};
      ASSERT_EQ(tree.Decode(bits), i);
      ASSERT_EQ(bits.left, 0);
    }
  }
  // The AAC books (scalefactor included), the SBR books, the PS IID and ICC
  // books, and the PS phase books.
  EXPECT_EQ(total, 1362 + 604 + 210 + 32);
}

TEST(AacTables, TreeRejectsAPrefixAndReportsAGap) {
  const codec_tables::HuffmanCode prefix[] = {{0x0, 1, {}}, {0x1, 2, {}}, {0x1, 1, {}}};
  aac::HuffmanTree tree;
  EXPECT_FALSE(tree.Build(prefix, 3));
  const codec_tables::HuffmanCode gap[] = {{0x0, 1, {}}, {0x2, 2, {}}};
  ASSERT_TRUE(tree.Build(gap, 2));
  EXPECT_EQ(tree.EmptyBranches(), 1);
}

void CheckBands(const std::int16_t* offsets, const std::int16_t* rows, const std::int8_t* counts,
                int end, std::multiset<int> expectedDistinct) {
  std::set<std::vector<int>> distinct;
  for (int r = 0; r < 13; ++r) {
    SCOPED_TRACE(r);
    std::vector<int> row(offsets + rows[r], offsets + rows[r + 1]);
    ASSERT_EQ(int(row.size()), counts[r] + 1);
    EXPECT_EQ(row.front(), 0);
    EXPECT_EQ(row.back(), end);
    for (size_t i = 1; i < row.size(); ++i) {
      EXPECT_GT(row[i], row[i - 1]);
      EXPECT_EQ((row[i] - row[i - 1]) % 4, 0);
    }
    distinct.insert(row);
  }
  std::multiset<int> bandCounts;
  for (const auto& row : distinct) {
    bandCounts.insert(int(row.size()) - 1);
  }
  EXPECT_EQ(bandCounts, expectedDistinct);
}

TEST(AacTables, BandOffsetsRiseToTheWindowLength) {
  using namespace aac_tables;
  CheckBands(swb_offset_long, swb_offset_long_rows, num_swb_long, 1024, {41, 47, 49, 51, 47, 43, 40});
  CheckBands(swb_offset_short, swb_offset_short_rows, num_swb_short, 128, {12, 14, 15, 15, 15});
  EXPECT_EQ(std::size(tns_max_bands) * std::size(tns_max_bands[0]), 52u);
  const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(sampling_frequency_index[i], rates[i]);
  }
}

TEST(AacTables, QmfWindowSymmetryAndCheckRows) {
  const float* c = sbr_tables::sbr_qmf_window;
  ASSERT_EQ(std::size(sbr_tables::sbr_qmf_window), 640u);
  for (int n = 1; n < 640; ++n) {
    EXPECT_EQ(c[640 - n], n % 128 ? c[n] : -c[n]) << n;
  }
  auto row = [&](int r) {
    if (r == 64) {
      return std::vector<float>{c[512], c[384], c[256], c[128], c[0]};
    }
    return std::vector<float>{c[r + 1], c[r + 129], c[r + 257], c[r + 385], c[r + 513]};
  };
  const struct {
    int r;
    float v[5];
  } checks[] = {
      {0, {-0.00055252865f, 0.014390467f, 0.37237954f, -0.34999141f, -0.012185f}},
      {63, {0.0026201760f, 0.070353307f, 0.85373855f, 0.070353307f, 0.0026201760f}},
      {64, {-0.013271822f, -0.36115900f, 0.36115900f, 0.013271822f, 0.0f}},
  };
  for (const auto& check : checks) {
    std::vector<float> got = row(check.r);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(got[i], check.v[i], 1e-9) << "row " << check.r << " column " << i;
    }
  }
}

TEST(AacTables, SbrStartBandsAndStopMinimum) {
  using namespace sbr_tables;
  const std::int8_t at48000[16] = {7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24, 27, 31};
  const int stopMin[] = {48, 35, 32, 32, 23, 21};
  for (int r = 0; r < 9; ++r) {
    SCOPED_TRACE(sbr_k0_fs_sbr[r]);
    if (sbr_k0_fs_sbr[r] == 48000) {
      EXPECT_TRUE(std::equal(at48000, at48000 + 16, sbr_k0[r]));
    }
    if (sbr_k0_fs_sbr[r] == 16000) {
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sbr_k0[r][i], 16 + i);
      }
    }
    if (r < 6) {
      EXPECT_EQ(sbr_k2_stop_min[r], stopMin[r]);
    }
    // Each rate's row is its start minimum plus one of the offset rows.
    bool found = false;
    for (const auto& offsets : sbr_start_offset) {
      bool same = true;
      for (int i = 0; i < 16; ++i) {
        same = same && sbr_k0[r][i] == sbr_start_min[r] + offsets[i];
      }
      found = found || same;
    }
    EXPECT_TRUE(found);
  }
}

TEST(AacTables, PsIidScaleFollowsTheGrid) {
  using namespace ps_tables;
  EXPECT_EQ(ps_iid_scale_T[7], 1.0f);
  EXPECT_EQ(ps_iid_scale_T[15 + 15], 1.0f);
  for (int i = 0; i < 46; ++i) {
    double t = std::sqrt(2.0 / (1.0 + std::pow(10.0, ps_iid_quant_grid[i] / 10.0)));
    EXPECT_NEAR(ps_iid_scale_T[i], t, 1e-6) << i;
  }
}

}  // namespace
