"""A Layer III frame writer for the tests: side information, scalefactors and
Huffman-coded values written from a description, for the syntax no Debian
encoder produces (mixed blocks, MPEG-2 intensity stereo, every scfsi pattern,
count1 table B, table_select 0/4/14, every codeword of every table) and for
deliberately broken side information.

Every frame carries its own main data (main_data_begin 0). A frame is a dict:
  version 1, 2 or 25; rate (Hz); mode 0 stereo, 1 joint, 2 dual, 3 mono;
  mode_ext; scfsi (per channel, MPEG-1); granules: a list (2 for MPEG-1,
  1 otherwise) of per-channel granule dicts with the fields of the side
  information (global_gain, scalefac_compress, window_switching, block_type,
  mixed, table_select, subblock_gain, region0, region1, preflag,
  scalefac_scale, count1table), "scalefactors" (values in the order they are
  read, widths worked out here), "pairs" (signed (x, y) of the big values)
  and "quads" (signed quadruples of -1, 0, 1). Optional "side" overrides
  fields as written into the side information only (part2_3_length,
  big_values, ...), which is how the broken fixtures are made.
"""
import json
import os

TABLES_PATH = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "codec-tables", "mp3.json")

with open(TABLES_PATH) as f:
    _T = {t["name"]: t for t in json.load(f)["tables"]}

RATES = _T["sfb_long_boundaries"]["rates_hz"]
BITRATES = _T["bitrate_kbps"]["values"]
SLEN1 = _T["slen_mpeg1"]["values"]
NR_OF_SFB = _T["nr_of_sfb_block"]["values"]
SELECT = _T["huffman_table_select"]["values"]


def _codes(name):
    return {tuple(e[1:]): e[0] for e in _T[name]["values"]}


PAIR_CODES = {}
for _entry in SELECT:
    if _entry["codes"] is not None:
        PAIR_CODES[_entry["table_select"]] = (_codes(f"huffman_pair_{_entry['codes']}"), _entry["linbits"],
                                              _entry["values_per_axis"])
QUAD_CODES = [_codes("huffman_count1_table_A"), _codes("huffman_count1_table_B")]


def _band_row(rate):
    # MPEG 2.5 at 11025 and 12000 Hz uses the 16000 Hz bands; at 8000 Hz its own.
    return RATES.index(16000 if rate in (11025, 12000) else rate)


def long_bounds(rate):
    return _T["sfb_long_boundaries"]["values"][_band_row(rate)]


def short_bounds(rate):
    return _T["sfb_short_boundaries"]["values"][_band_row(rate)]


def mpeg2_slen(sfc, intensity_right):
    """(slen[4], row, preflag) from an MPEG-2 scalefac_compress."""
    if intensity_right:
        isc = sfc >> 1
        if isc < 180:
            return (isc // 36, (isc % 36) // 6, (isc % 36) % 6, 0), 3, 0
        if isc < 244:
            s = isc - 180
            return ((s % 64) >> 4, (s % 16) >> 2, s % 4, 0), 4, 0
        s = isc - 244
        return (s // 3, s % 3, 0, 0), 5, 0
    if sfc < 400:
        return ((sfc >> 4) // 5, (sfc >> 4) % 5, (sfc & 15) >> 2, sfc & 3), 0, 0
    if sfc < 500:
        s = sfc - 400
        return ((s >> 2) // 5, (s >> 2) % 5, s & 3, 0), 1, 0
    s = sfc - 500
    return (s // 3, s % 3, 0, 0), 2, 1


def scalefactor_widths(frame, gr, ch):
    """Bit widths of the scalefactors of a granule and channel, in reading order."""
    g = frame["granules"][gr][ch]
    short = g.get("window_switching") and g.get("block_type") == 2
    mixed = short and g.get("mixed")
    if frame["version"] == 1:
        slen1, slen2 = SLEN1[g["scalefac_compress"]]
        if short and not mixed:
            return [slen1] * 18 + [slen2] * 18
        if mixed:
            return [slen1] * 8 + [slen1] * 9 + [slen2] * 18
        widths = []
        groups = [(0, 6, slen1), (6, 11, slen1), (11, 16, slen2), (16, 21, slen2)]
        for i, (lo, hi, w) in enumerate(groups):
            if gr == 1 and frame["scfsi"][ch] & (8 >> i):
                continue
            widths += [w] * (hi - lo)
        return widths
    intensity_right = ch == 1 and frame["mode"] == 1 and frame["mode_ext"] & 1
    slen, row, _ = mpeg2_slen(g["scalefac_compress"], intensity_right)
    kind = 2 if mixed else 1 if short else 0
    widths = []
    for part in range(4):
        widths += [slen[part]] * NR_OF_SFB[row][kind][part]
    return widths


class _Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        assert 0 <= value < (1 << n) or n == 0, (value, n)
        self.bits.extend((value >> i) & 1 for i in range(n - 1, -1, -1))

    def code(self, text):
        self.bits.extend(int(c) for c in text)


def region_starts(frame, g):
    """Line indices where regions 1 and 2 start (before capping at big_values)."""
    lb, sb = long_bounds(frame["rate"]), short_bounds(frame["rate"])
    if g.get("window_switching"):
        if g.get("block_type") == 2 and not g.get("mixed"):
            return 3 * sb[(8 + 1) // 3], 576  # region0_count is 8 here
        if g.get("block_type") == 2:
            # MPEG-1 and MPEG 2.5 at long boundary 8, MPEG-2 at long boundary
            # 6, the end of the long part (mpg123 decodes them so; ffmpeg
            # reads the MPEG-2 and 2.5 ones differently).
            if frame["version"] in (1, 25):
                return lb[8], 576
            return lb[6], 576
        return lb[8], 576
    return lb[g["region0"] + 1], lb[g["region0"] + g["region1"] + 2]


def _huffman(frame, g, out):
    pairs = g.get("pairs", [])
    r1, r2 = region_starts(frame, g)
    for i, (x, y) in enumerate(pairs):
        line = 2 * i
        t = g["table_select"][0 if line < r1 else 1 if line < r2 else 2]
        if t not in PAIR_CODES:
            assert x == 0 and y == 0, "table without codes takes zeros only"
            continue
        codes, linbits, axis = PAIR_CODES[t]
        ax, ay = min(abs(x), 15) if linbits else abs(x), min(abs(y), 15) if linbits else abs(y)
        assert ax < axis and ay < axis, (t, x, y)
        out.code(codes[(ax, ay)])
        for v, a in ((x, ax), (y, ay)):
            if linbits and a == 15:
                out.put(abs(v) - 15, linbits)
            if v:
                out.put(1 if v < 0 else 0, 1)
    for q in g.get("quads", []):
        out.code(QUAD_CODES[g.get("count1table", 0)][tuple(abs(v) for v in q)])
        for v in q:
            if v:
                out.put(1 if v < 0 else 0, 1)


def frame_bytes(frame):
    version, rate = frame["version"], frame["rate"]
    channels = 1 if frame["mode"] == 3 else 2
    mpeg1 = version == 1
    granules = frame["granules"]
    assert len(granules) == (2 if mpeg1 else 1)
    # Main data first: it gives part2_3_length.
    main = _Bits()
    lengths = []
    for gr, chans in enumerate(granules):
        for ch in range(channels):
            g = chans[ch]
            start = len(main.bits)
            widths = scalefactor_widths(frame, gr, ch)
            values = g.get("scalefactors", [0] * len(widths))
            assert len(values) == len(widths), (len(values), len(widths))
            for v, w in zip(values, widths):
                main.put(v, w)
            _huffman(frame, g, main)
            lengths.append(len(main.bits) - start)
    side = _Bits()
    side.put(0, 9 if mpeg1 else 8)  # main_data_begin
    side.put(0, (5 if channels == 1 else 3) if mpeg1 else (1 if channels == 1 else 2))
    if mpeg1:
        for ch in range(channels):
            side.put(frame["scfsi"][ch], 4)
    for gr, chans in enumerate(granules):
        for ch in range(channels):
            g = dict(chans[ch])
            g["part2_3_length"] = lengths[gr * channels + ch]
            g["big_values"] = len(g.get("pairs", []))
            g.update(g.get("side", {}))
            assert g["part2_3_length"] < 4096
            side.put(g["part2_3_length"], 12)
            side.put(g["big_values"], 9)
            side.put(g["global_gain"], 8)
            side.put(g["scalefac_compress"], 4 if mpeg1 else 9)
            side.put(1 if g.get("window_switching") else 0, 1)
            if g.get("window_switching"):
                side.put(g["block_type"], 2)
                side.put(1 if g.get("mixed") else 0, 1)
                side.put(g["table_select"][0], 5)
                side.put(g["table_select"][1], 5)
                for s in g.get("subblock_gain", (0, 0, 0)):
                    side.put(s, 3)
            else:
                for t in g["table_select"]:
                    side.put(t, 5)
                side.put(g["region0"], 4)
                side.put(g["region1"], 3)
            if mpeg1:
                side.put(g.get("preflag", 0), 1)
            side.put(g.get("scalefac_scale", 0), 1)
            side.put(g.get("count1table", 0), 1)
    # The smallest bitrate whose frame holds it all.
    row = BITRATES[0 if mpeg1 else 1][2]
    slots = 144 if mpeg1 else 72
    need = (32 + len(side.bits) + len(main.bits) + 7) // 8
    for index in range(1, 15):
        size = slots * row[index] * 1000 // rate
        if size >= need:
            break
    else:
        raise ValueError(f"{need} bytes do not fit in a frame")
    rate_index = _T["sampling_frequency_hz"]["values"][0 if mpeg1 else 1 if version == 2 else 2].index(rate)
    version_bits = {1: 3, 2: 2, 25: 0}[version]
    header = (0x7FF << 21) | (version_bits << 19) | (1 << 17) | (1 << 16) | (index << 12) | (rate_index << 10)
    header |= (frame["mode"] << 6) | (frame.get("mode_ext", 0) << 4)
    bits = _Bits()
    bits.put(header, 32)
    bits.bits += side.bits + main.bits
    bits.bits += [0] * (size * 8 - len(bits.bits))
    return bytes(int("".join(map(str, bits.bits[i:i + 8])), 2) for i in range(0, len(bits.bits), 8))
