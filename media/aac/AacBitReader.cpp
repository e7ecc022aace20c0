#include "media/aac/AacBitReader.h"

namespace aac {

int AacBitReader::Bind(const std::uint8_t* bytes, std::int32_t length) {
  if (!bytes || length < 0) {
    return -2;
  }
  m_start = m_cursor = bytes;
  m_end = bytes + length;
  m_bitPos = 0;
  m_mark = m_secondMark = {bytes, 0};
  m_overrun = false;
  return 0;
}

void AacBitReader::FeedCrc(int bit) {
  if (!m_crcActive || (m_crcLimit != 0 && m_crcCount >= m_crcLimit)) {
    return;
  }
  int top = (m_crc >> 15) & 1;
  m_crc = static_cast<std::uint16_t>(m_crc << 1);
  if (top != bit) {
    m_crc ^= 0x8005;
  }
  ++m_crcCount;
}

int AacBitReader::ReadBit() {
  int bit = 1;
  if (m_cursor < m_end) {
    bit = (*m_cursor >> (7 - m_bitPos)) & 1;
    if (++m_bitPos == 8) {
      m_bitPos = 0;
      ++m_cursor;
    }
  } else {
    m_overrun = true;
  }
  FeedCrc(bit);
  return bit;
}

std::uint32_t AacBitReader::ReadBits(int n) {
  std::uint32_t v = 0;
  if (!m_crcActive && m_bitPos == 0 && n == 8 && m_cursor < m_end) {
    return *m_cursor++;
  }
  for (int i = 0; i < n; ++i) {
    v = (v << 1) | static_cast<std::uint32_t>(ReadBit());
  }
  return v;
}

std::uint32_t AacBitReader::PeekBits32() const {
  std::uint32_t v = 0;
  const std::uint8_t* p = m_cursor;
  int pos = m_bitPos;
  for (int i = 0; i < 32; ++i) {
    int bit = 1;
    if (p < m_end) {
      bit = (*p >> (7 - pos)) & 1;
      if (++pos == 8) {
        pos = 0;
        ++p;
      }
    }
    v = (v << 1) | static_cast<std::uint32_t>(bit);
  }
  return v;
}

std::int32_t AacBitReader::SkipBits(std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  if (m_crcActive) {
    std::int32_t moved = 0;
    while (moved < n && m_cursor < m_end) {
      ReadBit();
      ++moved;
    }
    if (moved < n) {
      m_overrun = true;
    }
    return moved;
  }
  std::int64_t target = std::int64_t(m_cursor - m_start) * 8 + m_bitPos + n;
  std::int64_t limit = std::int64_t(m_end - m_start) * 8;
  if (target > limit) {
    target = limit;
    m_overrun = true;
  }
  std::int32_t moved = std::int32_t(target - (std::int64_t(m_cursor - m_start) * 8 + m_bitPos));
  m_cursor = m_start + target / 8;
  m_bitPos = int(target % 8);
  return moved;
}

std::int32_t AacBitReader::SkipBytes(std::int32_t n) {
  const std::uint8_t* from = m_cursor;
  std::int64_t target = std::int64_t(m_cursor - m_start) + n;
  if (target < 0) {
    target = 0;
  }
  if (target > m_end - m_start) {
    target = m_end - m_start;
    m_overrun = true;
  }
  m_cursor = m_start + target;
  m_bitPos = 0;
  return std::int32_t(m_cursor - from);
}

void AacBitReader::ByteAlign() {
  if (m_bitPos != 0) {
    SkipBits(8 - m_bitPos);
  }
}

void AacBitReader::Restore() {
  m_cursor = m_mark.cursor;
  m_bitPos = m_mark.bitPos;
  m_overrun = false;
}

void AacBitReader::RestoreSecondMark() {
  m_cursor = m_secondMark.cursor;
  m_bitPos = m_secondMark.bitPos;
  m_overrun = false;
}

void AacBitReader::CrcReset() {
  m_crc = 0xFFFF;
  m_crcLimit = 0;
  m_crcCount = 0;
}

void AacBitReader::CrcStart(std::int32_t limit) {
  m_crcActive = true;
  m_crcCount = 0;
  m_crcLimit = limit;
}

void AacBitReader::CrcFinish() {
  if (m_crcActive && m_crcLimit != 0) {
    while (m_crcCount < m_crcLimit) {
      FeedCrc(0);
    }
  }
  m_crcActive = false;
}

}  // namespace aac
