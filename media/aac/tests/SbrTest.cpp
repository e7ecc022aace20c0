// SBR band tables, patches, header and grid parsing.
#include "media/aac/AacBitReader.h"
#include "media/aac/SbrBitstream.h"
#include "media/aac/SbrFrequency.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

aac::SbrHeader DefaultHeader(int sbrRate) {
  aac::SbrHeader h;
  aac::SbrInitHeader(h, sbrRate / 2);
  h.sbrRate = sbrRate;
  return h;
}

TEST(SbrTables, DefaultHeaderAt48000AndRangeLimits) {
  aac::SbrHeader h = DefaultHeader(48000);
  aac::SbrFrequencyTables t{};
  ASSERT_EQ(aac::SbrBuildTables(h, t), 0);
  const std::vector<int> master(t.master, t.master + t.numMaster + 1);
  EXPECT_EQ(master, (std::vector<int>{13, 14, 15, 16, 17, 19, 21}));
  EXPECT_EQ(t.kx, 13);
  EXPECT_EQ(t.usb, 21);
  // stopFreq 15 with k0 = 31 asks for 93 bands, limited to 64: too wide at 48 kHz.
  h.startFreq = 15;
  h.stopFreq = 15;
  EXPECT_EQ(aac::SbrBuildTables(h, t), -1);
  // A rate without SBR tables.
  aac::SbrHeader other = DefaultHeader(64000);
  EXPECT_EQ(aac::SbrBuildTables(other, t), -1);
}

TEST(SbrTables, PatchesAndLimiterBandsForEveryValidHeader) {
  // Every header that gives tables gives at most six patches that cover
  // kx upwards without gaps, and limiter bands inside the SBR range.
  int headers = 0;
  for (int rate : {32000, 44100, 48000}) {
    for (int start = 0; start < 16; ++start) {
      for (int stop = 0; stop < 16; ++stop) {
        for (int scale = 0; scale < 4; ++scale) {
          for (int alter = 0; alter < 2; ++alter) {
            aac::SbrHeader h = DefaultHeader(rate);
            h.startFreq = start;
            h.stopFreq = stop;
            h.freqScale = scale;
            h.alterScale = alter;
            aac::SbrFrequencyTables t{};
            if (aac::SbrBuildTables(h, t) != 0) {
              continue;
            }
            ++headers;
            aac::SbrPatches p{};
            int r = aac::SbrBuildPatches(t, rate, p);
            if (r != 0) {
              continue;
            }
            ASSERT_LE(p.numPatches, 6);
            int next = t.kx;
            for (int i = 0; i < p.numPatches; ++i) {
              EXPECT_EQ(p.targetStart[i], next);
              EXPECT_GE(p.sourceStart[i], 0);
              EXPECT_LE(p.sourceStart[i] + p.numBands[i], t.kx);
              next += p.numBands[i];
            }
            EXPECT_LE(next, t.usb);
            for (int lb = 0; lb < 4; ++lb) {
              if (aac::SbrBuildLimiterTable(t, p, lb) == 0) {
                EXPECT_EQ(t.limiter[0], 0);
                // The limiter bands end at usb when the patches reach it;
                // otherwise usb may be dropped as no patch border.
                if (lb == 0 || next == t.usb) {
                  EXPECT_EQ(t.limiter[t.numLimiter], t.usb - t.kx);
                } else {
                  EXPECT_LE(t.limiter[t.numLimiter], t.usb - t.kx);
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(headers, 100);
}

TEST(SbrTables, LimiterBandsEndWithThePatchesWhenAShortLastPatchIsDropped) {
  // 44100 Hz, linear bands from 19 to 47: the patches cover 19..36 and
  // 37..45, the one-band patch at 46 is dropped. Band 47 is then no patch
  // border and the limiter bands end at 45 (other decoders leave bands 45
  // and 46 silent there).
  aac::SbrHeader h = DefaultHeader(44100);
  h.startFreq = 10;
  h.stopFreq = 9;
  h.freqScale = 0;
  h.alterScale = 0;
  aac::SbrFrequencyTables t{};
  ASSERT_EQ(aac::SbrBuildTables(h, t), 0);
  ASSERT_EQ(t.kx, 19);
  ASSERT_EQ(t.usb, 47);
  aac::SbrPatches p{};
  ASSERT_EQ(aac::SbrBuildPatches(t, 44100, p), 0);
  ASSERT_EQ(p.numPatches, 2);
  EXPECT_EQ(p.targetStart[1] + p.numBands[1], 46);
  ASSERT_EQ(aac::SbrBuildLimiterTable(t, p, 2), 0);
  EXPECT_EQ(std::vector<int>(t.limiter, t.limiter + t.numLimiter + 1), (std::vector<int>{0, 4, 10, 18, 26}));
  ASSERT_EQ(aac::SbrBuildLimiterTable(t, p, 0), 0);
  EXPECT_EQ(std::vector<int>(t.limiter, t.limiter + t.numLimiter + 1), (std::vector<int>{0, 28}));
}

struct Bits {
  std::vector<std::uint8_t> bytes;
  int bit = 0;
  void Put(unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bit == 0) {
        bytes.push_back(0);
      }
      bytes.back() |= static_cast<std::uint8_t>(((v >> i) & 1) << (7 - bit));
      bit = (bit + 1) & 7;
    }
  }
};

TEST(SbrBitstream, HeaderChangesThatRebuildTables) {
  aac::SbrHeader h = DefaultHeader(44100);
  h.state = 2;
  auto parse = [&](int limiterGains, int startFreq) {
    Bits b;
    b.Put(1, 1);           // ampRes
    b.Put(startFreq, 4);
    b.Put(0, 4);           // stopFreq
    b.Put(0, 3);           // xoverBand
    b.Put(0, 2);
    b.Put(0, 1);           // defaults for freqScale, alterScale, noiseBands
    b.Put(1, 1);
    b.Put(2, 2);           // limiterBands
    b.Put(limiterGains, 2);
    b.Put(1, 1);
    b.Put(1, 1);
    aac::AacBitReader r;
    r.Bind(b.bytes.data(), static_cast<int>(b.bytes.size()));
    return aac::SbrParseHeader(h, r, false);
  };
  EXPECT_EQ(parse(2, 5), 0);  // same fields as the header in force
  EXPECT_EQ(parse(3, 5), 0);  // only limiterGains changed
  EXPECT_EQ(parse(3, 6), 1);  // a new start band
}

TEST(SbrBitstream, GridsThatDoNotFitAreRefused) {
  aac::SbrHeader h = DefaultHeader(44100);
  struct Case {
    const char* name;
    std::vector<std::pair<unsigned, int>> fields;
    bool parses;
    bool valid;
  } cases[] = {
      {"FIXFIX with eight envelopes", {{0, 2}, {3, 2}, {0, 1}}, false, false},
      {"FIXFIX with four envelopes", {{0, 2}, {2, 2}, {1, 1}}, true, true},
      // FIXVAR: border 3 (slot 19), one relative border, pointer 3 > L_E 2
      {"FIXVAR pointer beyond the envelopes", {{1, 2}, {3, 2}, {1, 2}, {0, 2}, {3, 2}}, false, false},
      // VARFIX starting at slot 3 with one envelope: valid
      {"VARFIX from slot 3", {{2, 2}, {3, 2}, {0, 2}, {0, 1}, {0, 1}}, true, true},
      // VARVAR with 3 + 3 relative borders: six envelopes
      {"VARVAR with six envelopes", {{3, 2}, {0, 2}, {0, 2}, {3, 2}, {3, 2}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bits b;
    for (auto [v, n] : c.fields) {
      b.Put(v, n);
    }
    b.Put(0, 16);
    aac::AacBitReader r;
    r.Bind(b.bytes.data(), static_cast<int>(b.bytes.size()));
    aac::SbrChannelData d{};
    bool parsed = aac::SbrParseGrid(h, d, r);
    EXPECT_EQ(parsed, c.parses);
    if (parsed) {
      EXPECT_EQ(aac::SbrCheckGrid(h, d), c.valid);
    }
    EXPECT_LE(d.numEnv, 5);
  }
}

}  // namespace
