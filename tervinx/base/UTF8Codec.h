#pragma once

// Conversion between the VM's UTF-16 strings and UTF-8 bytes: whole buffers
// either way (with a counting mode that sizes the output first) and single
// characters. Stateless. Lengths are element counts: bytes for UTF-8, 16-bit
// units for UTF-16; no terminator is read or written.

#include <cstdint>

namespace tervinx {
namespace Utf8Codec {

// One sequence of up to four bytes at bytes (byteCount > 0 of them), read
// the way toUtf16 reads: its length (1 to 4) with its value in *value, or 0
// when the lead byte starts no well-formed sequence (a stray continuation, a
// truncated or overlong sequence). Leads from 0xF8 up read as four-byte
// leads with their extra bits masked away; strict readers refuse them first.
int32_t readSequence(const uint8_t* bytes, int32_t byteCount, uint32_t* value);

// Length of a sequence from its lead byte alone, as readSequence and
// fromUtf16 shape sequences: 1 to 4, with a continuation byte counting 1
// and every lead from 0xF0 up 4.
int32_t sequenceLength(uint8_t lead);

// Decodes bytes into units. With out null, counts the units needed. Strict
// mode fails (-1) on anything that is not well-formed UTF-8 (surrogates
// encoded in three bytes pass); lenient mode takes each bad byte as one unit
// of its own value (as if Latin-1). Four-byte sequences become a surrogate
// pair. Fails (-1) when the output does not fit or a length is negative.
int32_t toUtf16(const uint8_t* bytes, int32_t byteCount, uint16_t* out, int32_t unitCapacity, bool strict);

// Encodes units into bytes. With out null, counts the bytes needed (the count
// always predicts the writing run). A pair becomes four bytes; a high
// surrogate followed by anything else becomes U+FFFD and absorbs that unit; a
// lone low surrogate becomes U+FFFD. Fails (-1) on a high surrogate as the
// last unit, when the output does not fit, or when the count would pass
// INT32_MAX.
int32_t fromUtf16(const uint16_t* units, int32_t unitCount, uint8_t* out, int32_t byteCapacity);

// One sequence of up to six bytes at bytes: its length (1 to 6), or 0 when
// the bytes do not start a valid, shortest-form sequence. Sequences of four
// or more bytes are only decoded when allowLongForms is set.
int32_t decodeChar(const uint8_t* bytes, int32_t byteCount, uint32_t* codePoint, bool allowLongForms);

// Writes code point (below 2^31) as 1 to 6 bytes into out, which must have
// room for 6; returns the count, or 0 for a code point at or above 2^31.
int32_t encodeChar(uint32_t codePoint, uint8_t* out);

} // namespace Utf8Codec
} // namespace tervinx
