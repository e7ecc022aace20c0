#pragma once

// The MP3 decoder's result codes: unsigned, their class in the top two bits
// (00 success, 01 success with a warning, 10 information - nothing was
// output, 11 error). A code is a success when its top bit is clear.

#include <cstdint>

enum MP3Result : uint32_t {
    MP3_OK = 0x00000000,
    MP3_W_SIDE_INFO_CONCEALED = 0x41010001, // side information bad: spectrum concealed, reservoir emptied
    MP3_W_RESERVOIR_CONCEALED = 0x41010002, // the reservoir lacked the data the frame refers to
    MP3_I_SEARCHING = 0x81010001,           // not synchronised; more input needed
    MP3_I_SYNC_LOST = 0x81010002,           // the expected header did not match; state reset
    MP3_I_NEED_DATA = 0x81010003,           // synchronised, the frame is not complete yet
    MP3_I_END_OF_STREAM = 0x81010004,       // input ended, no complete frame left
    MP3_E_BAD_VALUE = 0xC0000001,
    MP3_E_OUT_OF_MEMORY = 0xC0000002,
    MP3_E_INVALID_HANDLE = 0xC0000003,
    MP3_E_OUTPUT_TOO_SMALL = 0xC1010003,
};

constexpr uint32_t kMP3ErrorClass = 0xC0000000;

inline bool MP3Succeeded(uint32_t code) { return (code & 0x80000000u) == 0; }
