#include "media/codecs/Layer3Decoder.h"

#include "media/codecs/generated/MP3Tables.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint16_t kCrcPolynomial = 0x8005;
constexpr int kMaxBigValues = 288;
constexpr int kCount1Limit = 572;
constexpr int kMpeg1Marker = 7;
constexpr double kSqrtHalf = 0.7071067811865476;

// Requantisation and stereo constants, computed once in double precision and
// stored as floats.
struct Layer3Tables {
    uint16_t crc[256];
    float pow43[128];       // |is|^(4/3)
    float gain[128];        // 2^(15 - k/4)
    float intensity1[7][2]; // MPEG-1 kl, kr by position 0..6
    float intensity2[2][32];// MPEG-2 f^n for intensity scale 0 and 1

    Layer3Tables()
    {
        for (int b = 0; b < 256; b++) {
            uint16_t c = static_cast<uint16_t>(b << 8);
            for (int i = 0; i < 8; i++)
                c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ kCrcPolynomial : c << 1);
            crc[b] = c;
        }
        for (int i = 0; i < 128; i++) {
            pow43[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
            gain[i] = static_cast<float>(std::pow(2.0, 15.0 - i / 4.0));
        }
        for (int p = 0; p < 7; p++) {
            if (p == 6) {
                intensity1[p][0] = 1.0f;
                intensity1[p][1] = 0.0f;
            } else {
                const double t = std::tan(p * M_PI / 12.0);
                intensity1[p][0] = static_cast<float>(t / (1.0 + t));
                intensity1[p][1] = static_cast<float>(1.0 / (1.0 + t));
            }
        }
        for (int n = 0; n < 32; n++) {
            intensity2[0][n] = static_cast<float>(std::pow(2.0, -0.25 * n));
            intensity2[1][n] = static_cast<float>(std::pow(2.0, -0.5 * n));
        }
    }
};

const Layer3Tables& Tables()
{
    static const Layer3Tables tables;
    return tables;
}

// The CRC-16 of the side information, over `bits` bits of the stream.
uint16_t CrcBits(BitRingBuffer& ring, uint16_t crc, int bits)
{
    const Layer3Tables& t = Tables();
    for (; bits >= 8; bits -= 8)
        crc = static_cast<uint16_t>((crc << 8) ^ t.crc[((crc >> 8) ^ ring.ReadBits(8)) & 0xFF]);
    for (; bits > 0; bits--) {
        const bool top = ((crc >> 15) ^ ring.ReadBits(1)) & 1;
        crc = static_cast<uint16_t>(crc << 1);
        if (top)
            crc ^= kCrcPolynomial;
    }
    return crc;
}

int SideInfoBytes(const Layer3FrameInfo& f)
{
    if (f.mpeg1)
        return f.channels == 1 ? 17 : 32;
    return f.channels == 1 ? 9 : 17;
}

const int16_t* LongBands(const Layer3FrameInfo& f) { return mp3_tables::sfb_long_boundaries[f.BandRow()]; }
const int16_t* ShortBands(const Layer3FrameInfo& f) { return mp3_tables::sfb_short_boundaries[f.BandRow()]; }

// Long bands of the long part of a mixed block.
int MixedLongBands(const Layer3FrameInfo& f) { return f.mpeg1 ? 8 : 6; }

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

} // namespace

Layer3Decoder::Layer3Decoder(MP3FrameStream* stream)
    : m_pStream(stream)
    , m_reservoir(kReservoirBytes)
{
    memset(&m_frame, 0, sizeof(m_frame));
    m_synthesis.channels = &m_frame.channels;
    m_synthesis.floatTap = nullptr;
    ResetState(true);
}

void Layer3Decoder::ResetState(bool full)
{
    m_reservoir.Reset();
    if (!full)
        return;
    memset(m_spectrum, 0, sizeof(m_spectrum));
    memset(m_values, 0, sizeof(m_values));
    memset(m_synthesisInput, 0, sizeof(m_synthesisInput));
    memset(&m_side, 0, sizeof(m_side));
    memset(m_scale, 0, sizeof(m_scale));
    m_hybrid.Reset();
    m_synthesis.Reset();
    m_concealer.Reset();
}

uint32_t Layer3Decoder::DecodeFrame(int16_t* out, int capacity, int* bytesOut)
{
    const MP3FrameHeader& h = m_pStream->m_header;
    const int size = h.SamplesPerFrame() * h.channels * 2;
    if (capacity < size)
        return MP3_E_OUTPUT_TOO_SMALL;

    m_pStream->SkipBits(h.HeaderBits());
    m_frame.channels = h.channels;
    m_frame.sampleRateIndex = h.sampleRateIndex;
    m_frame.frameBits = h.frameBits;
    m_frame.mode = h.mode;
    m_frame.modeExtension = h.modeExtension;
    m_frame.headerBits = h.HeaderBits();
    m_frame.tableSet = h.versionIndex == 0 ? 1 : h.versionIndex == 1 ? 0 : 2;
    m_frame.crcPresent = h.crcPresent;
    m_frame.mpeg1 = h.versionIndex == 0;

    const bool ok = ReadSideInfo();
    uint32_t result = LoadMainData() ? DecodeGranules(ok, out) : ConcealGranules(out);

    m_pStream->SkipBits(m_frame.frameBits - m_pStream->Consumed());
    if (MP3Succeeded(result) && bytesOut)
        *bytesOut = size;
    if (!ok) {
        ResetState(false);
        if (MP3Succeeded(result))
            result = MP3_W_SIDE_INFO_CONCEALED;
    }
    return result;
}

// ---- side information and main data ------------------------------------------

bool Layer3Decoder::ReadSideInfo()
{
    BitRingBuffer& in = *m_pStream;
    const Layer3FrameInfo& f = m_frame;
    for (auto& gr : m_side.granule) {
        for (GranuleChannelInfo& g : gr) {
            g.intensityScale = 0;
            g.nonzeroCount = 0;
            g.longOnly = 0;
            g.longExtent = 0;
            g.shortExtent = 0;
            g.windowExtent[0] = g.windowExtent[1] = g.windowExtent[2] = 0;
            g.nonzeroSubbands = 0;
        }
    }
    if (f.crcPresent) {
        const int bits = SideInfoBytes(f) * 8;
        in.SkipBits(-32); // back to the header's third byte
        uint16_t crc = CrcBits(in, 0xFFFF, 16);
        const uint32_t stored = in.ReadBits(16);
        crc = CrcBits(in, crc, bits);
        if (crc != stored) {
            memset(&m_side, 0, sizeof(m_side));
            return false;
        }
        in.SkipBits(-bits);
    }

    m_side.mainDataBegin = static_cast<int32_t>(in.ReadBits(f.mpeg1 ? 9 : 8));
    m_side.privateBits = static_cast<int32_t>(in.ReadBits(f.mpeg1 ? (f.channels == 1 ? 5 : 3) : f.channels));
    if (f.mpeg1) {
        for (int ch = 0; ch < f.channels; ch++) {
            for (int band = 0; band < 4; band++)
                m_side.scfsi[ch][band] = static_cast<int32_t>(in.ReadBits(1));
        }
    }
    for (int gr = 0; gr < f.Granules(); gr++) {
        for (int ch = 0; ch < f.channels; ch++) {
            GranuleChannelInfo& g = m_side.granule[gr][ch];
            g.part23Length = static_cast<int32_t>(in.ReadBits(12));
            g.bigValues = static_cast<int32_t>(in.ReadBits(9));
            g.globalGain = static_cast<int32_t>(in.ReadBits(8));
            g.scalefacCompress = static_cast<int32_t>(in.ReadBits(f.mpeg1 ? 4 : 9));
            g.windowSwitching = static_cast<int32_t>(in.ReadBits(1));
            // Out-of-range fields silence this granule and channel only.
            bool silence = g.bigValues > kMaxBigValues;
            if (g.windowSwitching) {
                g.blockType = static_cast<int32_t>(in.ReadBits(2));
                g.mixedBlock = static_cast<int32_t>(in.ReadBits(1));
                g.tableSelect[0] = static_cast<int32_t>(in.ReadBits(5));
                g.tableSelect[1] = static_cast<int32_t>(in.ReadBits(5));
                g.tableSelect[2] = 0;
                for (int w = 0; w < 3; w++)
                    g.subblockGain[w] = static_cast<int32_t>(in.ReadBits(3));
                if (g.blockType == 0)
                    silence = true;
                g.region0Count = g.blockType == 2 && !g.mixedBlock ? 8 : 7;
                g.region1Count = 20 - g.region0Count;
            } else {
                for (int r = 0; r < 3; r++)
                    g.tableSelect[r] = static_cast<int32_t>(in.ReadBits(5));
                g.region0Count = static_cast<int32_t>(in.ReadBits(4));
                g.region1Count = static_cast<int32_t>(in.ReadBits(3));
                g.blockType = 0;
                g.mixedBlock = 0;
                g.subblockGain[0] = g.subblockGain[1] = g.subblockGain[2] = 0;
            }
            g.preflag = f.mpeg1 ? static_cast<int32_t>(in.ReadBits(1)) : 0;
            g.scalefacScale = static_cast<int32_t>(in.ReadBits(1));
            g.count1Table = static_cast<int32_t>(in.ReadBits(1));
            if (silence) {
                g.part23Length = 0;
                g.bigValues = 0;
                g.scalefacCompress = 0;
            }
            if (g.region0Count + 1 > kLongBands || g.region0Count + g.region1Count + 2 > kLongBands) {
                memset(&m_side, 0, sizeof(m_side));
                return false;
            }
        }
    }
    return true;
}

bool Layer3Decoder::LoadMainData()
{
    int mainBytes = (m_frame.frameBits - m_frame.headerBits) / 8 - SideInfoBytes(m_frame);
    if (mainBytes < 0)
        mainBytes = 0;
    const int prior = m_reservoir.BitsAvailable();
    const int free = m_reservoir.FreeBytes();
    if (free < mainBytes)
        m_reservoir.SkipBits((mainBytes - free) * 8);
    const int copied = m_reservoir.CopyBytesFrom(*m_pStream, mainBytes);
    if (copied < mainBytes || prior / 8 < m_side.mainDataBegin)
        return false;
    m_reservoir.SkipBits(m_reservoir.BitsAvailable());
    m_reservoir.RewindBits((mainBytes + m_side.mainDataBegin) * 8);
    return true;
}

// ---- scalefactors --------------------------------------------------------------

void Layer3Decoder::ReadScalefactors(int gr, int ch)
{
    BitRingBuffer& in = m_reservoir;
    in.ClearConsumed();
    GranuleChannelInfo& g = m_side.granule[gr][ch];
    ScalefactorBlock& s = m_scale[ch];
    if (!m_frame.mpeg1) {
        ReadMpeg2Scalefactors(gr, ch);
        return;
    }
    const int slen1 = mp3_tables::slen_mpeg1[g.scalefacCompress][0];
    const int slen2 = mp3_tables::slen_mpeg1[g.scalefacCompress][1];
    if (g.IsShort()) {
        int first = 0;
        if (g.mixedBlock) {
            for (int b = 0; b < 8; b++)
                s.longScale[b] = static_cast<int32_t>(in.ReadBits(slen1));
            first = 3;
        }
        for (int b = first; b < 12; b++) {
            for (int w = 0; w < 3; w++)
                s.shortScale[b][w] = static_cast<int32_t>(in.ReadBits(b < 6 ? slen1 : slen2));
        }
        s.shortScale[12][0] = s.shortScale[12][1] = s.shortScale[12][2] = 0;
    } else {
        const int8_t* groups = mp3_tables::scfsi_band_groups;
        for (int group = 0; group < 4; group++) {
            if (gr == 1 && m_side.scfsi[ch][group])
                continue;
            for (int b = groups[group]; b < groups[group + 1]; b++)
                s.longScale[b] = static_cast<int32_t>(in.ReadBits(group < 2 ? slen1 : slen2));
        }
        s.longScale[21] = 0;
        s.longScale[22] = 0;
    }
    for (int32_t& marker : s.longMarker)
        marker = kMpeg1Marker;
    for (int32_t& marker : s.shortMarker)
        marker = kMpeg1Marker;
}

void Layer3Decoder::ReadMpeg2Scalefactors(int gr, int ch)
{
    BitRingBuffer& in = m_reservoir;
    GranuleChannelInfo& g = m_side.granule[gr][ch];
    ScalefactorBlock& s = m_scale[ch];
    const int sfc = g.scalefacCompress;
    int slen[4] = {0, 0, 0, 0};
    int row;
    if (ch == 1 && (m_frame.modeExtension & 1)) {
        g.intensityScale = sfc & 1;
        const int isc = sfc >> 1;
        if (isc < 180) {
            row = 3;
            slen[0] = isc / 36;
            slen[1] = (isc % 36) / 6;
            slen[2] = (isc % 36) % 6;
        } else if (isc < 244) {
            row = 4;
            const int v = isc - 180;
            slen[0] = (v % 64) >> 4;
            slen[1] = (v % 16) >> 2;
            slen[2] = v % 4;
        } else {
            row = 5;
            const int v = isc - 244;
            slen[0] = v / 3;
            slen[1] = v % 3;
        }
        g.preflag = 0;
    } else if (sfc < 400) {
        row = 0;
        slen[0] = (sfc >> 4) / 5;
        slen[1] = (sfc >> 4) % 5;
        slen[2] = (sfc & 15) >> 2;
        slen[3] = sfc & 3;
        g.preflag = 0;
    } else if (sfc < 500) {
        row = 1;
        const int v = sfc - 400;
        slen[0] = (v >> 2) / 5;
        slen[1] = (v >> 2) % 5;
        slen[2] = v & 3;
        g.preflag = 0;
    } else {
        row = 2;
        const int v = sfc - 500;
        slen[0] = v / 3;
        slen[1] = v % 3;
        g.preflag = 1;
    }
    const int kind = !g.IsShort() ? 0 : g.mixedBlock ? 2 : 1;
    const int8_t* nr = mp3_tables::nr_of_sfb_block[row][kind];
    auto marker = [&](int p) { return (1 << slen[p]) - 1; };

    memset(&s, 0, sizeof(s));
    if (kind == 0) {
        int band = 0;
        for (int p = 0; p < 4; p++) {
            for (int i = 0; i < nr[p] && band < 21; i++, band++) {
                s.longScale[band] = static_cast<int32_t>(in.ReadBits(slen[p]));
                s.longMarker[band] = marker(p);
            }
        }
        for (int b = band; b < 23; b++)
            s.longMarker[b] = 1;
        return;
    }
    int band = 0;
    int p = 0;
    if (kind == 2) {
        for (int b = 0; b < 6; b++) {
            s.longScale[b] = static_cast<int32_t>(in.ReadBits(slen[0]));
            s.longMarker[b] = marker(0);
        }
        band = 3;
        for (int i = 0; i < (nr[0] - 6) / 3 && band < 12; i++, band++) {
            for (int w = 0; w < 3; w++)
                s.shortScale[band][w] = static_cast<int32_t>(in.ReadBits(slen[0]));
            s.shortMarker[band] = marker(0);
        }
        p = 1;
    }
    for (; p < 4; p++) {
        for (int i = 0; i < nr[p] / 3 && band < 12; i++, band++) {
            for (int w = 0; w < 3; w++)
                s.shortScale[band][w] = static_cast<int32_t>(in.ReadBits(slen[p]));
            s.shortMarker[band] = marker(p);
        }
    }
    for (int b = band; b < 13; b++)
        s.shortMarker[b] = 1;
}

// ---- Huffman decoding ----------------------------------------------------------

void Layer3Decoder::DecodeSpectrum(int gr, int ch)
{
    // The read position in locals: the decoded values stored below could
    // otherwise alias the ring's counters.
    BitRingCursor in(m_reservoir);
    GranuleChannelInfo& g = m_side.granule[gr][ch];
    int32_t* x = m_values[ch];
    const int16_t* longB = LongBands(m_frame);
    const int16_t* shortB = ShortBands(m_frame);
    const HuffmanTableSlot* slots = Layer3HuffmanSlots();

    int region1;
    int region2;
    if (g.IsShort()) {
        if (!g.mixedBlock)
            region1 = 3 * shortB[(g.region0Count + 1) / 3];
        else if (m_frame.mpeg1 || m_frame.tableSet == 2)
            region1 = longB[g.region0Count + 1];
        else
            region1 = longB[6]; // MPEG-2: the end of the long part (as mpg123 reads both)
        region2 = kGranuleLines;
    } else {
        region1 = longB[g.region0Count + 1];
        region2 = longB[g.region0Count + g.region1Count + 2];
    }
    const int bigEnd = 2 * g.bigValues;
    if (region1 > bigEnd)
        region1 = bigEnd;
    if (region2 > bigEnd)
        region2 = bigEnd;

    auto readSigned = [&](int magnitude) {
        return magnitude && in.ReadBit() ? -magnitude : magnitude;
    };
    // The big values, region by region, each with its own table.
    const int ends[3] = {region1, region2, bigEnd};
    int i = 0;
    for (int region = 0; region < 3; region++) {
        const HuffmanTableSlot& slot = slots[g.tableSelect[region]];
        const int end = ends[region];
        if (!slot.tree) {
            for (; i < end; i += 2)
                x[i] = x[i + 1] = 0;
            continue;
        }
        const HuffmanTree& tree = *slot.tree;
        const int linbits = slot.linbits;
        for (; i < end; i += 2) {
            const int v = DecodeValue(in, tree);
            int a = v >> 4;
            int b = v & 15;
            if (a == 15 && linbits)
                a += static_cast<int>(in.ReadBits(linbits));
            x[i] = readSigned(a);
            if (b == 15 && linbits)
                b += static_cast<int>(in.ReadBits(linbits));
            x[i + 1] = readSigned(b);
        }
    }
    const HuffmanTree& quad = *slots[32 + g.count1Table].tree;
    while (in.Consumed() < g.part23Length && i <= kCount1Limit) {
        const int v = DecodeValue(in, quad);
        for (int k = 0; k < 4; k++)
            x[i + k] = readSigned((v >> (3 - k)) & 1);
        i += 4;
    }
    if (in.Consumed() > g.part23Length) {
        // The last quadruple (or pair run) overran the part: it is dropped
        // and the next granule starts exactly at the part's end.
        in.RewindBits(in.Consumed() - g.part23Length);
        i = i >= 4 ? i - 4 : 0;
    } else if (in.Consumed() < g.part23Length) {
        in.SkipBits(g.part23Length - in.Consumed());
    }
    in.Commit();

    int nonzero = 0;
    for (int k = 0; k < i; k++) {
        if (x[k])
            nonzero = k + 1;
    }
    for (int k = nonzero; k < kGranuleLines; k++)
        x[k] = 0;
    g.nonzeroCount = nonzero;
    ComputeExtents(g, x);
}

void Layer3Decoder::ComputeExtents(GranuleChannelInfo& g, const int32_t* x)
{
    const int16_t* longB = LongBands(m_frame);
    const int16_t* shortB = ShortBands(m_frame);
    const int nonzero = g.nonzeroCount;
    if (!g.IsShort() || (g.mixedBlock && nonzero <= longB[m_frame.mpeg1 ? 7 : 5])) {
        g.longOnly = 1;
        int bands = 0;
        while (bands < kLongBands && longB[bands] < nonzero)
            bands++;
        g.longExtent = bands;
        return;
    }
    g.longOnly = 0;
    int extent = 0;
    while (extent < kShortBands && 3 * shortB[extent] < nonzero)
        extent++;
    g.shortExtent = extent;
    for (int w = 0; w < 3; w++) {
        g.windowExtent[w] = extent;
        for (int b = extent - 1; b >= 0; b--) {
            const int width = shortB[b + 1] - shortB[b];
            const int32_t* line = x + 3 * shortB[b] + w * width;
            bool any = false;
            for (int k = 0; k < width && !any; k++)
                any = line[k] != 0;
            if (any) {
                g.windowExtent[w] = b + 1;
                break;
            }
        }
    }
}

// ---- requantisation, stereo, reordering and alias reduction ------------------------

void Layer3Decoder::Requantize(int gr, int ch)
{
    const Layer3Tables& t = Tables();
    const GranuleChannelInfo& g = m_side.granule[gr][ch];
    const ScalefactorBlock& s = m_scale[ch];
    const int32_t* x = m_values[ch];
    float* xr = m_spectrum[ch];
    const int16_t* longB = LongBands(m_frame);
    const int16_t* shortB = ShortBands(m_frame);
    const int multiplier = 2 + 2 * g.scalefacScale;
    memset(xr, 0, sizeof(m_spectrum[ch]));

    auto scaleLines = [&](int start, int end, int k) {
        if (k < 0 || k > 127)
            return; // the band stays silent
        // Without a branch on zero values (|0|^(4/3) is 0 and gives +0, as
        // the cleared line holds): spectra are sparse and that branch
        // mispredicts.
        const double gain = t.gain[k];
        for (int i = start; i < end; i++) {
            const int v = x[i];
            const int magnitude = v < 0 ? -v : v;
            const double p = magnitude < 128 ? t.pow43[magnitude] : std::pow(static_cast<double>(magnitude), 4.0 / 3.0);
            const float value = static_cast<float>(p * gain);
            xr[i] = v < 0 ? -value : value;
        }
    };
    auto longBand = [&](int b) {
        const int k = 210 - g.globalGain + multiplier * (s.longScale[b] + g.preflag * mp3_tables::pretab[b]);
        scaleLines(longB[b], longB[b + 1], k);
    };
    auto shortBand = [&](int b) {
        const int width = shortB[b + 1] - shortB[b];
        for (int w = 0; w < 3; w++) {
            const int k = 210 - g.globalGain + 8 * g.subblockGain[w] + multiplier * s.shortScale[b][w];
            const int start = 3 * shortB[b] + w * width;
            scaleLines(start, start + width, k);
        }
    };

    if (!g.IsShort()) {
        for (int b = 0; b < g.longExtent; b++)
            longBand(b);
    } else if (!g.mixedBlock) {
        for (int b = 0; b < g.shortExtent; b++)
            shortBand(b);
    } else {
        for (int b = 0; b < MixedLongBands(m_frame); b++)
            longBand(b);
        if (!g.longOnly) {
            for (int b = 3; b < g.shortExtent; b++)
                shortBand(b);
        }
    }
    for (int i = g.nonzeroCount; i < kGranuleLines; i++)
        xr[i] = 0.0f;
}

uint32_t Layer3Decoder::ProcessStereo(int gr)
{
    if (m_frame.channels != 2 || m_frame.mode != 1)
        return MP3_OK;
    const Layer3Tables& t = Tables();
    const bool ms = (m_frame.modeExtension & 2) != 0;
    const bool intensity = (m_frame.modeExtension & 1) != 0;
    GranuleChannelInfo& left = m_side.granule[gr][0];
    GranuleChannelInfo& right = m_side.granule[gr][1];
    const ScalefactorBlock& rs = m_scale[1];
    float* l = m_spectrum[0];
    float* r = m_spectrum[1];
    const int16_t* longB = LongBands(m_frame);
    const int16_t* shortB = ShortBands(m_frame);
    bool bad = false;

    auto band = [&](int start, int width, int position, int marker, bool belowBound) {
        if (belowBound || position == marker) {
            if (!ms)
                return;
            for (int i = start; i < start + width; i++) {
                const float sum = l[i] + r[i];
                const float difference = l[i] - r[i];
                l[i] = static_cast<float>(sum * kSqrtHalf);
                r[i] = static_cast<float>(difference * kSqrtHalf);
            }
            return;
        }
        float kl;
        float kr;
        if (m_frame.mpeg1) {
            if (position > 6) {
                bad = true;
                return;
            }
            kl = t.intensity1[position][0];
            kr = t.intensity1[position][1];
        } else {
            const float* f = t.intensity2[right.intensityScale];
            const int p = position & 31;
            kl = (p & 1) ? f[(p + 1) / 2] : 1.0f;
            kr = (p & 1) ? 1.0f : f[p / 2];
        }
        for (int i = start; i < start + width; i++) {
            const float v = l[i];
            l[i] = v * kl;
            r[i] = v * kr;
        }
    };
    auto longBands = [&](int from, int to, int bound) {
        for (int b = from; b < to; b++)
            band(longB[b], longB[b + 1] - longB[b], rs.longScale[b], rs.longMarker[b], b < bound);
    };
    auto shortBands = [&](int from, int to, const int* bounds) {
        for (int w = 0; w < 3; w++) {
            for (int b = from; b < to; b++) {
                const int width = shortB[b + 1] - shortB[b];
                band(3 * shortB[b] + w * width, width, rs.shortScale[b][w], rs.shortMarker[b], b < bounds[w]);
            }
        }
    };
    const int longTop = left.longExtent > right.longExtent ? left.longExtent : right.longExtent;
    const int shortTop = left.shortExtent > right.shortExtent ? left.shortExtent : right.shortExtent;

    if (!left.IsShort()) {
        longBands(0, longTop, intensity ? right.longExtent : kLongBands);
    } else if (!left.mixedBlock) {
        int bounds[3];
        for (int w = 0; w < 3; w++)
            bounds[w] = intensity ? right.windowExtent[w] : kShortBands;
        shortBands(0, shortTop, bounds);
    } else {
        longBands(0, MixedLongBands(m_frame), intensity && right.longOnly ? right.longExtent : kLongBands);
        int bounds[3];
        for (int w = 0; w < 3; w++)
            bounds[w] = !intensity ? kShortBands : right.longOnly ? 0 : right.windowExtent[w];
        shortBands(3, shortTop, bounds);
    }
    if (bad)
        return MP3_E_BAD_VALUE;

    auto merge = [](int32_t& a, int32_t& b) { a = b = a > b ? a : b; };
    merge(left.nonzeroCount, right.nonzeroCount);
    merge(left.longExtent, right.longExtent);
    merge(left.shortExtent, right.shortExtent);
    for (int w = 0; w < 3; w++)
        merge(left.windowExtent[w], right.windowExtent[w]);
    return MP3_OK;
}

void Layer3Decoder::ReorderShortBlocks(int gr, int ch)
{
    const GranuleChannelInfo& g = m_side.granule[gr][ch];
    if (!g.IsShort())
        return;
    const int16_t* shortB = ShortBands(m_frame);
    float* xr = m_spectrum[ch];
    float tmp[3 * 192];
    for (int b = g.mixedBlock ? 3 : 0; b < kShortBands; b++) {
        const int start = 3 * shortB[b];
        const int width = shortB[b + 1] - shortB[b];
        for (int w = 0; w < 3; w++) {
            for (int k = 0; k < width; k++)
                tmp[3 * k + w] = xr[start + w * width + k];
        }
        memcpy(xr + start, tmp, sizeof(float) * static_cast<size_t>(3 * width));
    }
}

void Layer3Decoder::ReduceAliasing(int gr, int ch)
{
    GranuleChannelInfo& g = m_side.granule[gr][ch];
    const int16_t* shortB = ShortBands(m_frame);
    // A mixed block whose lines all sit in its long part has no short extent;
    // its nonzero count then says how far the lines reach.
    int subbands = CeilDiv(g.nonzeroCount, kSubbandLines);
    if (g.IsShort()) {
        const int shortReach = CeilDiv(3 * shortB[g.shortExtent], kSubbandLines);
        if (shortReach > subbands || !g.mixedBlock)
            subbands = shortReach;
    }
    g.nonzeroSubbands = subbands;

    int boundaries;
    if (!g.IsShort())
        boundaries = subbands < kSubbands - 1 ? subbands : kSubbands - 1;
    else if (g.mixedBlock)
        boundaries = 1; // between the two long subbands, at every rate
    else
        return;
    float* xr = m_spectrum[ch];
    const float* cs = mp3_tables::alias_cs_ca[0];
    const float* ca = mp3_tables::alias_cs_ca[1];
    for (int i = 0; i < boundaries; i++) {
        float* up = xr + kSubbandLines * i + 17;
        float* down = xr + kSubbandLines * (i + 1);
        for (int k = 0; k < 8; k++) {
            const float a = up[-k];
            const float b = down[k];
            up[-k] = a * cs[k] - b * ca[k];
            down[k] = b * cs[k] + a * ca[k];
        }
    }
}

// ---- granule flow ----------------------------------------------------------------

int16_t* Layer3Decoder::FilterGranule(int gr, int16_t* out, bool substitute)
{
    for (int ch = 0; ch < m_frame.channels; ch++) {
        GranuleChannelInfo& g = m_side.granule[gr][ch];
        m_concealer.StoreOrSubstitute(substitute, m_frame, g, m_spectrum[ch], ch);
        m_hybrid.Process(ch, g, m_spectrum[ch]);
        for (int s = 0; s < kSubbands; s++) {
            for (int slot = 0; slot < kSubbandLines; slot++)
                m_synthesisInput[ch][slot][s] = m_spectrum[ch][s * kSubbandLines + slot];
        }
    }
    return m_synthesis.Process(m_synthesisInput, out);
}

uint32_t Layer3Decoder::DecodeGranules(bool ok, int16_t* out)
{
    for (int gr = 0; gr < m_frame.Granules(); gr++) {
        for (int ch = 0; ch < m_frame.channels; ch++) {
            ReadScalefactors(gr, ch);
            DecodeSpectrum(gr, ch);
            Requantize(gr, ch);
        }
        const uint32_t stereo = ProcessStereo(gr);
        if (!MP3Succeeded(stereo))
            return stereo;
        for (int ch = 0; ch < m_frame.channels; ch++) {
            ReorderShortBlocks(gr, ch);
            ReduceAliasing(gr, ch);
        }
        out = FilterGranule(gr, out, !ok);
    }
    return MP3_OK;
}

uint32_t Layer3Decoder::ConcealGranules(int16_t* out)
{
    for (int gr = 0; gr < m_frame.Granules(); gr++) {
        memset(m_spectrum, 0, sizeof(m_spectrum));
        out = FilterGranule(gr, out, true);
    }
    return MP3_W_RESERVOIR_CONCEALED;
}
