#!/usr/bin/env python3
"""Test tool: writes AAC LC and Main fixtures (ADTS files) from descriptions
of their raw data blocks, for what ffmpeg's encoder never writes: every
codeword of the scalefactor and spectral codebooks, every escape length,
pulse data, section lengths with escape increments, all window sequences
with both window shapes, program config and data stream elements inside a
block, CRC-protected frames, and Main-profile prediction without predictor
resets across a long digital silence.

    tools/aac-frame-writer.py [--data DIR] [--out DIR]

DIR defaults as for tools/codec-tables.py; OUT to media/aac/tests/fixtures.
The files are committed; the oracles decode them at test time.
"""
import argparse
import json
import os
import random

ONLY_LONG, LONG_START, EIGHT_SHORT, LONG_STOP = range(4)


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def code(self, word):
        self.bits.extend(int(b) for b in word)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def tobytes(self):
        self.align()
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def crc16(bits):
    reg = 0xFFFF
    for b in bits:
        top = (reg >> 15) & 1
        reg = (reg << 1) & 0xFFFF
        if top != b:
            reg ^= 0x8005
    return reg


class Tables:
    def __init__(self, data):
        with open(os.path.join(data, "aac.json")) as f:
            doc = {t["name"]: t for t in json.load(f)["tables"]}
        self.books = {}
        for cb in range(1, 12):
            entries = doc[f"spectral_codebook_{cb}"]["values"]
            self.books[cb] = {tuple(e[1:]): e[0] for e in entries}
            self.books[cb]["entries"] = [tuple(e[1:]) for e in entries]
        self.sf = {e[1] - 60: e[0] for e in doc["scalefactor_codebook"]["values"]}
        rates = doc["sampling_frequency_index"]["values"]
        self.long = {rates[i]: row for i, row in enumerate(doc["swb_offset_long"]["values"])}
        self.short = {rates[i]: row for i, row in enumerate(doc["swb_offset_short"]["values"])}
        self.index = {r: i for i, r in enumerate(rates)}


UNSIGNED = {3, 4, 7, 8, 9, 10, 11}


def dims(cb):
    return 4 if cb <= 4 else 2


class Ics:
    """One individual channel stream: the quantised values per window,
    sections, scalefactors and side data."""

    def __init__(self, seq=ONLY_LONG, shape=0, max_sfb=0, grouping=0x7F, gain=100):
        self.seq, self.shape, self.max_sfb, self.grouping, self.gain = seq, shape, max_sfb, grouping, gain
        self.sections = []  # per group: list of (cb, length)
        self.sf = []        # per group: per band scalefactor / noise / position
        self.q = [0] * 1024
        self.pulse = None   # (start_sfb, [(offset, amp)])
        self.prediction = None  # Main: list of prediction_used flags, or []

    def groups(self):
        if self.seq != EIGHT_SHORT:
            return [1]
        lengths = [1]
        for w in range(1, 8):
            if self.grouping & (0x40 >> (w - 1)):
                lengths[-1] += 1
            else:
                lengths.append(1)
        return lengths


def write_ics_info(b, ics, t, rate):
    b.put(0, 1)
    b.put(ics.seq, 2)
    b.put(ics.shape, 1)
    if ics.seq == EIGHT_SHORT:
        b.put(ics.max_sfb, 4)
        b.put(ics.grouping, 7)
    else:
        b.put(ics.max_sfb, 6)
        if ics.prediction is None:
            b.put(0, 1)
        else:
            b.put(1, 1)
            b.put(0, 1)  # no reset
            for flag in ics.prediction:
                b.put(flag, 1)


def write_spectral(b, t, cb, values):
    book = t.books[cb]
    for i in range(0, len(values), dims(cb)):
        tup = values[i:i + dims(cb)]
        if cb in UNSIGNED:
            mags = tuple(min(abs(v), 16) if cb == 11 else abs(v) for v in tup)
            b.code(book[mags])
            for v in tup:
                if v:
                    b.put(1 if v < 0 else 0, 1)
            if cb == 11:
                for v in tup:
                    m = abs(v)
                    if m >= 16:
                        n = m.bit_length() - 1
                        b.put((1 << (n - 4)) - 1, n - 4)  # n - 4 ones
                        b.put(0, 1)
                        b.put(m - (1 << n), n)
        else:
            b.code(book[tuple(tup)])


def write_ics(b, ics, t, rate, common=False):
    b.put(ics.gain, 8)
    if not common:
        write_ics_info(b, ics, t, rate)
    short = ics.seq == EIGHT_SHORT
    offsets = t.short[rate] if short else t.long[rate]
    bits, esc = (3, 7) if short else (5, 31)
    band_cb = []
    for g, sections in enumerate(ics.sections):
        cbs = []
        for cb, length in sections:
            b.put(cb, 4)
            n = length
            while n >= esc:
                b.put(esc, bits)
                n -= esc
            b.put(n, bits)
            cbs += [cb] * length
        band_cb.append(cbs)
    # Scalefactors.
    last = {"sf": ics.gain, "noise": None, "is": 0}
    for g, cbs in enumerate(band_cb):
        for band, cb in enumerate(cbs):
            v = ics.sf[g][band]
            if cb == 0:
                continue
            if cb == 13:
                if last["noise"] is None:
                    b.put(v - (ics.gain - 90) + 256, 9)
                else:
                    b.code(t.sf[v - last["noise"]])
                last["noise"] = v
            elif cb in (14, 15):
                b.code(t.sf[v - last["is"]])
                last["is"] = v
            else:
                b.code(t.sf[v - last["sf"]])
                last["sf"] = v
    if ics.pulse:
        start, pulses = ics.pulse
        b.put(1, 1)
        b.put(len(pulses) - 1, 2)
        b.put(start, 6)
        for off, amp in pulses:
            b.put(off, 5)
            b.put(amp, 4)
    else:
        b.put(0, 1)
    b.put(0, 1)  # no TNS
    b.put(0, 1)  # no gain control
    window = 0
    for g, cbs in enumerate(band_cb):
        glen = ics.groups()[g]
        for band, cb in enumerate(cbs):
            if cb == 0 or cb > 11:
                continue
            for w in range(window, window + glen):
                base = w * 128 if short else 0
                write_spectral(b, t, cb, ics.q[base + offsets[band]:base + offsets[band + 1]])
        window += glen


def adts(payload, rate_index, channels, profile=1, crc=None):
    """An ADTS frame around a raw data block; `crc` is the CRC bit list of
    the block's windows (the header's bits are added here) or None."""
    length = 7 + len(payload) + (2 if crc is not None else 0)
    h = Bits()
    h.put(0xFFF, 12)
    h.put(0, 1)
    h.put(0, 2)
    h.put(0 if crc is not None else 1, 1)
    h.put(profile, 2)
    h.put(rate_index, 4)
    h.put(0, 1)
    h.put(channels, 3)
    h.put(0, 4)
    h.put(length, 13)
    h.put(0x7FF, 11)
    h.put(0, 2)
    if crc is not None:
        h.put(crc16(h.bits[:56] + crc), 16)
    return h.tobytes() + payload


def sce_block(ics, t, rate, extra_before=None, extra_after=None):
    b = Bits()
    if extra_before:
        extra_before(b)
    b.put(0, 3)
    b.put(0, 4)
    start = len(b.bits)
    write_ics(b, ics, t, rate)
    window = b.bits[start:start + 192] + [0] * max(0, 192 - (len(b.bits) - start))
    if extra_after:
        extra_after(b)
    b.put(7, 3)
    return b, window


def fill_band_layout(ics, offsets, values, cb):
    """Lays `values` into consecutive long-window bands from band 0 with
    codebook `cb`, padding the last band with zeros."""
    pos, band = 0, 0
    while pos < len(values):
        width = offsets[band + 1] - offsets[band]
        chunk = values[pos:pos + width]
        chunk += [0] * (width - len(chunk))
        ics.q[offsets[band]:offsets[band + 1]] = chunk
        pos += width
        band += 1
    ics.max_sfb = band
    ics.sections = [[(cb, band)]]
    ics.sf = [[ics.gain] * band]


def every_codeword(t, rng):
    rate = 48000
    offsets = t.long[rate]
    frames = []
    for cb in range(1, 12):
        values = []
        for tup in t.books[cb]["entries"]:
            tup = list(tup)
            if cb in UNSIGNED:
                tup = [v * rng.choice((1, -1)) for v in tup]
            if cb == 11:
                tup = [v if abs(v) < 16 else (17 + rng.randrange(40)) * (1 if v > 0 else -1) for v in tup]
            values += tup
        ics = Ics(gain=175 if cb < 11 else 150)
        fill_band_layout(ics, offsets, values, cb)
        frames.append(ics)
    # The scalefactor codebook: every delta, as +d, -d pairs around 100.
    deltas = []
    for d in range(60, 0, -1):
        deltas += [d, -d]
    deltas.append(0)
    for first in range(0, len(deltas), 48):
        part = deltas[first:first + 48]
        ics = Ics(gain=130, max_sfb=len(part))
        ics.sections = [[(1, len(part))]]
        sf, level = [], 130
        for d in part:
            level += d
            sf.append(level)
        ics.sf = [sf]
        for k in range(offsets[len(part)]):
            ics.q[k] = rng.choice((-1, 0, 1))
        frames.append(ics)
    return rate, frames


def escapes_and_pulses(t, rng):
    rate = 44100
    offsets = t.long[rate]
    frames = []
    for n in range(4, 13):
        ics = Ics(gain=90)
        values = []
        for k in range(64):
            m = (1 << n) + rng.randrange(1 << n)
            values.append(m if k % 2 else -m)
        fill_band_layout(ics, offsets, values, 11)
        frames.append(ics)
    # Pulse data: four pulses from band 3, on zero, positive and negative values.
    ics = Ics(gain=170)
    fill_band_layout(ics, offsets, [rng.randrange(-3, 4) for _ in range(200)], 6)
    ics.pulse = (3, [(1, 3), (2, 4), (5, 15), (31, 1)])
    frames.append(ics)
    # Section lengths with escape increments: a long section of 31 + 10 bands.
    ics = Ics(gain=170)
    fill_band_layout(ics, offsets, [rng.randrange(-1, 2) for _ in range(offsets[41])], 2)
    frames.append(ics)
    return rate, frames


def windows(t, rng):
    """All four sequences with both shapes, short windows in groups, and a
    short section of 7 + 5 bands."""
    rate = 48000
    lo, sh = t.long[rate], t.short[rate]
    frames = []
    plan = [(ONLY_LONG, 0), (LONG_START, 1), (EIGHT_SHORT, 1), (EIGHT_SHORT, 0), (LONG_STOP, 0),
            (ONLY_LONG, 1), (LONG_START, 0), (EIGHT_SHORT, 0), (LONG_STOP, 1), (ONLY_LONG, 1), (ONLY_LONG, 0)]
    for seq, shape in plan:
        if seq == EIGHT_SHORT:
            ics = Ics(seq, shape, max_sfb=12, grouping=0b1011001, gain=170)
            ics.sections = [[(5, 12)] for _ in ics.groups()]
            ics.sf = [[170 + g] * 12 for g in range(len(ics.groups()))]
            for w in range(8):
                for k in range(sh[12]):
                    ics.q[w * 128 + k] = rng.randrange(-4, 5) if k < 40 else 0
        else:
            ics = Ics(seq, shape, gain=170)
            fill_band_layout(ics, lo, [rng.randrange(-4, 5) for _ in range(lo[30])], 5)
        frames.append(ics)
    return rate, frames


def write_file(path, rate, t, frames, profile=1, extras=None, crc=False):
    out = b""
    for i, ics in enumerate(frames):
        before, after = (extras(i) if extras else (None, None))
        b, window = sce_block(ics, t, rate, before, after)
        out += adts(b.tobytes(), t.index[rate], 1, profile, window if crc else None)
    with open(path, "wb") as f:
        f.write(out)


def pce_and_dse(i):
    def before(b):
        if i % 2 == 0:
            b.put(5, 3)       # program config element: one front SCE
            b.put(0, 4)
            b.put(1, 2)
            b.put(3, 4)
            b.put(1, 4)
            b.put(0, 4)
            b.put(0, 4)
            b.put(0, 2)
            b.put(0, 3)
            b.put(0, 4)
            b.put(0, 3)
            b.put(0, 5)       # front element: SCE, tag 0
            b.align()
            b.put(3, 8)
            for c in b"fix":
                b.put(c, 8)

    def after(b):
        b.put(4, 3)           # data stream element
        b.put(0, 4)
        b.put(1, 1)           # byte-aligned
        b.put(5, 8)
        b.align()
        for c in b"vireo":
            b.put(c, 8)
        b.put(6, 3)           # fill element with filler bytes
        b.put(3, 4)
        b.put(0, 4)
        b.put(0xA5, 8)
        b.put(0xA5, 8)
        b.put(0x5, 4)
    return before, after


def main_silence(t, rng):
    """Main profile, prediction used in every band and never reset: a little
    signal, then 1400 frames (30 s at 48 kHz) of digital silence, then
    signal again."""
    rate = 48000
    offsets = t.long[rate]
    frames = []
    for n in range(1440):
        ics = Ics(gain=170)
        loud = n < 20 or n >= 1420
        fill_band_layout(ics, offsets, [rng.randrange(-3, 4) if loud else 0 for _ in range(offsets[40])], 6 if loud else 0)
        if not loud:
            ics.max_sfb = 40
            ics.sections = [[(0, 40)]]
            ics.sf = [[170] * 40]
        ics.prediction = [1] * 40
        frames.append(ics)
    return rate, frames


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--data", default=os.environ.get("VIREO_CODEC_TABLES") or os.path.join(repo, "..", "shared", "codec-tables"))
    ap.add_argument("--out", default=os.path.join(repo, "media", "aac", "tests", "fixtures"))
    a = ap.parse_args()
    t = Tables(a.data)
    os.makedirs(a.out, exist_ok=True)
    rng = random.Random(26)
    rate, frames = every_codeword(t, rng)
    write_file(os.path.join(a.out, "every_codeword.aac"), rate, t, frames)
    rate, frames = escapes_and_pulses(t, rng)
    write_file(os.path.join(a.out, "escapes_pulses_sections.aac"), rate, t, frames)
    rate, frames = windows(t, rng)
    write_file(os.path.join(a.out, "windows.aac"), rate, t, frames)
    write_file(os.path.join(a.out, "pce_dse_crc.aac"), rate, t, frames, extras=pce_and_dse, crc=True)
    rate, frames = main_silence(t, rng)
    write_file(os.path.join(a.out, "main_silence.aac"), rate, t, frames, profile=0)


if __name__ == "__main__":
    main()
