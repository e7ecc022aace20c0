#pragma once

#include <cstdint>

#include "media/aac/AacBitReader.h"
#include "media/aac/AacChannelStream.h"

namespace aac {

enum AacElementId : int {
  kSce = 0,
  kCpe = 1,
  kCce = 2,
  kLfe = 3,
  kDse = 4,
  kPce = 5,
  kFil = 6,
  kEnd = 7,
};

constexpr int kMaxChannelSlots = 64;

// What the raw data block syntax needs to know of the stream.
struct AacSyntaxConfig {
  int objectType;
  int samplingIndex;  // 0-12
  int transport;      // 5 becomes 2 after a good block, 0 after a bad one
  bool crcPresent;
};

// Parses one raw data block into per-channel slots. The k-th channel of every
// frame uses slot k, so overlap and prediction history follow the channel's
// position in the frame.
class AacElementParser {
public:
  struct Element {
    int id;
    int firstChannel;
    int endBits;  // reader position after the element (test tools re-frame here)
  };

  AacElementParser() = default;
  ~AacElementParser();
  AacElementParser(const AacElementParser&) = delete;
  AacElementParser& operator=(const AacElementParser&) = delete;

  // 0, 1 (input exhausted or all slots taken), -3, -4 or -5.
  int Parse(AacBitReader& reader, AacSyntaxConfig& config);

  int ChannelsInFrame() const { return m_channels; }
  int ElementsInFrame() const { return m_elements; }
  const Element& ElementAt(int i) const { return m_element[i]; }
  AacChannelStream* Channel(int i) const { return m_slot[i]; }
  bool SbrSeen() const { return m_sbrSeen; }
  // Clears the sample blocks of the channels of the last frame.
  void ResetChannels();

  // Reads a program config element; returns the count of its front, side,
  // back and LFE elements, or -5.
  static int ReadProgramConfig(AacBitReader& reader);

private:
  AacChannelStream* Acquire();
  int ReadSingle(AacBitReader& r, AacSyntaxConfig& c, int id);
  int ReadPair(AacBitReader& r, AacSyntaxConfig& c);
  int ReadIcsInfo(AacBitReader& r, const AacSyntaxConfig& c, AacChannelStream& ch, AacChannelStream* shared);
  int ReadIcs(AacBitReader& r, const AacSyntaxConfig& c, AacChannelStream& ch, bool commonWindow);
  int ReadSectionData(AacBitReader& r, AacChannelStream& ch);
  int ReadScalefactors(AacBitReader& r, AacChannelStream& ch);
  int ReadTns(AacBitReader& r, const AacSyntaxConfig& c, AacChannelStream& ch);
  int ReadSpectrum(AacBitReader& r, AacChannelStream& ch);
  int ReadFill(AacBitReader& r, int previousId);

  AacChannelStream* m_slot[kMaxChannelSlots] = {};
  int m_created = 0;
  int m_channels = 0;
  bool m_sbrSeen = false;
  Element m_element[kMaxChannelSlots] = {};
  int m_elements = 0;
  int m_lastChannelElementFirst = -1;
};

}  // namespace aac
