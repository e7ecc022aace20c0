#pragma once

#include <cstdint>

namespace aac {

// Most-significant-bit-first reader over a byte range. Reading past the end
// never fails: it yields one-bits and raises the overrun flag, which the
// syntax readers test after each element. Every bit read can be fed into the
// ADTS CRC-16 (polynomial x^16 + x^15 + x^2 + 1, initial value 0xFFFF).
class AacBitReader {
public:
  virtual ~AacBitReader() = default;

  int Bind(const std::uint8_t* bytes, std::int32_t length);

  std::uint32_t ReadBits(int n);
  int ReadBit();
  std::uint32_t PeekBits32() const;
  std::int32_t SkipBits(std::int32_t n);
  std::int32_t SkipBytes(std::int32_t n);
  void ByteAlign();

  std::int32_t BitsLeft() const { return std::int32_t(m_end - m_cursor) * 8 - m_bitPos; }
  std::int32_t BytesLeft() const { return std::int32_t(m_end - m_cursor); }
  std::int32_t BytesConsumed() const { return std::int32_t(m_cursor - m_start) + (m_bitPos != 0); }
  std::int32_t BitsConsumed() const { return std::int32_t(m_cursor - m_start) * 8 + m_bitPos; }
  bool Overrun() const { return m_overrun; }

  void Mark() { m_mark = {m_cursor, m_bitPos}; }
  void Restore();
  void SaveSecondMark() { m_secondMark = {m_cursor, m_bitPos}; }
  void RestoreSecondMark();

  void CrcReset();
  void CrcStart(std::int32_t limit);
  void CrcPause() { m_crcActive = false; }
  void CrcResume() { m_crcActive = true; }
  void CrcFinish();
  std::uint16_t CrcValue() const { return m_crc; }
  std::int32_t CrcCount() const { return m_crcCount; }

private:
  struct Position {
    const std::uint8_t* cursor;
    int bitPos;
  };

  void FeedCrc(int bit);

  const std::uint8_t* m_start = nullptr;
  const std::uint8_t* m_end = nullptr;
  const std::uint8_t* m_cursor = nullptr;
  int m_bitPos = 0;  // bits already taken from *m_cursor
  Position m_mark{};
  Position m_secondMark{};
  bool m_overrun = false;
  bool m_crcActive = false;
  std::int32_t m_crcLimit = 0;  // 0: no limit
  std::int32_t m_crcCount = 0;
  std::uint16_t m_crc = 0xFFFF;
};

}  // namespace aac
