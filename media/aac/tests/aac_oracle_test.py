#!/usr/bin/env python3
"""Decodes the AAC corpus with our decoder and with the oracles (ffmpeg's
float decoder, faad's float output) and compares them sample by sample.

    aac_oracle_test.py TOOL CORPUS_DIR

Limits against each oracle: RMS of the difference at accuracy level K >= 16
(below 2^-15/sqrt(12) of full scale) and largest difference at most 2 LSB of
16-bit PCM. Our decoder drops the first frame as faad does: the lag is 1024
samples against ffmpeg and 0 against faad. A missing oracle fails the test.
Prints per-file figures.
"""
import array
import cmath
import math
import os
import shutil
import subprocess
import sys
import tempfile

# name: channels; faad is left out at 24 kHz and below, where it assumes
# implicit SBR and upsamples; `order` maps our channel i to the oracle's.
RATES = [8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000]
CORPUS = {f"lc_{r}.aac": dict(channels=2, faad=r > 24000) for r in RATES}
CORPUS.update({
    "lc_mono_16k.aac": dict(channels=1, faad=True),
    "lc_stereo_320k.aac": dict(channels=2, faad=True),
    "lc_51.aac": dict(channels=6, faad=True),
    # With a program config element the encoder orders the elements
    # differently; the decoder maps channels by element order.
    "lc_51_pce.aac": dict(channels=6, faad=True, order=[1, 2, 0, 5, 3, 4]),
    "main_pred.aac": dict(channels=2, faad=True),
})
# Fixtures of tools/aac-frame-writer.py (mono).
FIXTURES = ["every_codeword.aac", "escapes_pulses_sections.aac", "windows.aac", "pce_dse_crc.aac",
            "main_silence.aac"]


def load(path):
    a = array.array("f")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a


def run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {r.stderr.decode(errors='replace')[-400:]}")


class Decoders:
    def __init__(self, tool, tmp):
        self.tool, self.tmp = tool, tmp

    def ours(self, path, channels=6, suffix="", extra=()):
        out = os.path.join(self.tmp, os.path.basename(path) + suffix + ".ours")
        run([self.tool, path, out, "--channels", str(channels), *extra])
        return load(out)

    def ffmpeg(self, path):
        out = os.path.join(self.tmp, os.path.basename(path) + ".ffmpeg")
        run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path, "-f", "f32le", out])
        return load(out)

    def faad(self, path):
        out = os.path.join(self.tmp, os.path.basename(path) + ".faad")
        run(["faad", "-q", "-b", "4", "-f", "2", "-o", out, path])
        return load(out)


def compare(ours, ref, channels, ref_channels, lag, order=None):
    """RMS and largest difference in LSB; ours[n][i] against ref[n + lag][order[i]]."""
    order = order or list(range(channels))
    frames = min(len(ours) // channels, len(ref) // ref_channels - lag)
    sq, peak = 0.0, 0.0
    for n in range(frames):
        for i in range(channels):
            d = ours[n * channels + i] - 32768.0 * ref[(n + lag) * ref_channels + order[i]]
            sq += d * d
            peak = max(peak, abs(d))
    rms = math.sqrt(sq / max(1, frames * channels))
    k = int(math.floor(16 - math.log2(rms * math.sqrt(12)))) if rms > 0 else 99
    return frames, rms, peak, k


# SBR streams of the SBR test tool (mono core, SBR detected implicitly by
# both oracles; ffmpeg writes such streams as two identical channels, faad
# too). Ours must agree with each oracle at least as well as the two agree
# with each other (twice their RMS difference plus 0.05 LSB) and never
# below level K = 14. sbr_limiter_end_22050 has patches that end below usb
# and limiter bands that end below the patches.
SBR = {
    "sbr_plain_22050.aac": True,
    "sbr_grid_24000.aac": True,
    "sbr_invf_16000.aac": True,
    "sbr_limiter_22050.aac": True,
    "sbr_noise_22050.aac": True,
    "sbr_random_22050.aac": True,
    "sbr_random_24000.aac": True,
    "sbr_linear_22050.aac": True,
    "sbr_limiter_end_22050.aac": True,
}
# Lags of the oracles' outputs behind ours: our decoder drops the first frame
# and 1069 more samples; ffmpeg drops nothing and faad the first frame.
SBR_LAG_FFMPEG, SBR_LAG_FAAD = 3117, 1069
# Parametric stereo (a mono core, stereo out): our decoder drops 1922
# samples after the first frame, so the lags grow by 853.
PS = {
    "ps_plain_22050.aac": True,
    "ps_grid_24000.aac": True,
    # Random PS data: ffmpeg differs from faad (K = 10); ours agrees with faad.
    "ps_random_24000.aac": False,
}
PS_LAG_FFMPEG, PS_LAG_FAAD = 3970, 1922


def level(rms):
    return int(math.floor(16 - math.log2(rms * math.sqrt(12)))) if rms > 0 else 99


def sbr_figures(ours, ff, fa, channels=1, lag_ffmpeg=SBR_LAG_FFMPEG, lag_faad=SBR_LAG_FAAD):
    # Both oracles write two channels; a mono result is compared with the first.
    n = min(len(ours) // channels, len(ff) // 2 - lag_ffmpeg, len(fa) // 2 - lag_faad) - 2048
    pairs = {"ffmpeg": [0.0, 0.0], "faad": [0.0, 0.0], "oracles": [0.0, 0.0]}
    for i in range(n):
        for ch in range(channels):
            a = ours[i * channels + ch]
            b = 32768.0 * ff[2 * (i + lag_ffmpeg) + ch]
            c = 32768.0 * fa[2 * (i + lag_faad) + ch]
            for key, d in (("ffmpeg", a - b), ("faad", a - c), ("oracles", c - b)):
                pairs[key][0] += d * d
                pairs[key][1] = max(pairs[key][1], abs(d))
    return n, {k: (math.sqrt(v[0] / max(n * channels, 1)), v[1]) for k, v in pairs.items()}


def segmental_snr(ours, ff, lag, block=1024):
    """Mean SNR in dB over blocks of a mono result against ffmpeg's first
    channel; blocks below -90 dBFS in the reference are left out."""
    n = min(len(ours), len(ff) // 2 - lag) - 2048
    segments = []
    for start in range(0, n - block, block):
        sig = err = 0.0
        for i in range(start, start + block):
            b = 32768.0 * ff[2 * (i + lag)]
            sig += b * b
            err += (ours[i] - b) ** 2
        if sig > block * 1.0:
            segments.append(10 * math.log10(sig / max(err, 1e-12)))
    return sum(segments) / len(segments) if segments else 0.0


def fft(x):
    n = len(x)
    if n == 1:
        return x
    even, odd = fft(x[0::2]), fft(x[1::2])
    out = [0j] * n
    for k in range(n // 2):
        t = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k], out[k + n // 2] = even[k] + t, even[k] - t
    return out


def band_energies(pcm, channels, channel, start, block=1024, bands=8):
    x = [pcm[(start + n) * channels + channel] for n in range(block)]
    spectrum = fft(x)[: block // 2]
    width = len(spectrum) // bands
    return [sum(abs(v) ** 2 for v in spectrum[b * width:(b + 1) * width]) for b in range(bands)]


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    fixtures = os.path.abspath(os.path.join(corpus, "..", "fixtures"))
    for name in FIXTURES:
        CORPUS[os.path.join(fixtures, name)] = dict(channels=1, faad=True)
    for oracle in ("ffmpeg", "faad"):
        if not shutil.which(oracle):
            print(f"oracle {oracle} is missing")
            return 1
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        dec = Decoders(tool, tmp)
        for name, c in sorted(CORPUS.items()):
            path = os.path.join(corpus, name)
            name = os.path.basename(name)
            ours = dec.ours(path)
            if any(v != v for v in ours):
                failures.append(f"{name}: NaN in our output")
            ch = c["channels"]
            refs = [("ffmpeg", dec.ffmpeg(path), ch, 1024)]
            if c["faad"]:
                # faad writes mono as two identical channels.
                refs.append(("faad", dec.faad(path), 2 if ch == 1 else ch, 0))
            for oracle, ref, ref_ch, lag in refs:
                frames, rms, peak, k = compare(ours, ref, ch, ref_ch, lag, c.get("order"))
                ok = frames > 0 and k >= 16 and peak <= 2.0
                print(f"{name:22} {oracle:6} lag {lag:4}: {frames:6} samples, RMS {rms:.5f} LSB, "
                      f"max {peak:.4f} LSB, K = {k}{'' if ok else '  FAIL'}")
                if not ok:
                    failures.append(f"{name} against {oracle}")

        # The same stream as ADTS and as raw access units in FLV.
        adts = dec.ours(os.path.join(corpus, "lc_44100.aac"))
        flv = dec.ours(os.path.join(corpus, "lc_44100.flv"), suffix=".flv")
        same = adts.tobytes() == flv.tobytes() and len(adts) > 0
        print(f"ADTS and FLV raw access units give identical PCM: {same}")
        if not same:
            failures.append("ADTS against FLV")

        # Down-mix of 5.1 to stereo and mono equals the formula applied to
        # our own six channels (L, R, C, LFE, Ls, Rs).
        six = dec.ours(os.path.join(corpus, "lc_51.aac"))
        for limit in (2, 1):
            mixed = dec.ours(os.path.join(corpus, "lc_51.aac"), limit, f".{limit}")
            worst = 0.0
            frames = min(len(mixed) // limit, len(six) // 6)
            for n in range(frames):
                L, R, C, LFE, Ls, Rs = six[n * 6:n * 6 + 6]
                if limit == 2:
                    want = [(0.7071 * C + L + 0.5 * Ls + 0.3535534 * LFE) / 2.5606534,
                            (0.7071 * C + R + 0.5 * Rs + 0.3535534 * LFE) / 2.5606534]
                else:
                    want = [(0.7071 * C + L + R + 0.5 * Ls + 0.5 * Rs + 0.3535534 * LFE) / 4.0606534]
                for o in range(limit):
                    worst = max(worst, abs(mixed[n * limit + o] - want[o]))
            ok = frames > 0 and worst < 0.01
            print(f"5.1 down-mix to {limit}: largest difference from the formula {worst:.5f} LSB")
            if not ok:
                failures.append(f"down-mix to {limit}")

        # Noise substitution: each decoder draws its own noise, so compare
        # short-time band energies with ffmpeg's instead of samples. faad and
        # ffmpeg themselves differ by up to about 2 dB in single bands of
        # single frames; ours must stay within faad's deviation plus 0.5 dB.
        path = os.path.join(corpus, "lc_pns.aac")
        ours, ref, other = dec.ours(path), dec.ffmpeg(path), dec.faad(path)
        worst, worst_faad = 0.0, 0.0
        frames = min(len(ours), len(ref) - 2048) // 2
        for start in range(0, frames - 1024, 1024):
            for channel in range(2):
                a = band_energies(ours, 2, channel, start)
                b = [e * 32768.0 ** 2 for e in band_energies(ref, 2, channel, start + 1024)]
                c = [e * 32768.0 ** 2 for e in band_energies(other, 2, channel, start)]
                top = max(max(a), 1e-9)
                for ea, eb, ec in zip(a, b, c):
                    if ea > top * 1e-4 and eb > 0 and ec > 0:
                        worst = max(worst, abs(10 * math.log10(ea / eb)))
                        worst_faad = max(worst_faad, abs(10 * math.log10(ec / eb)))
        print(f"noise-substituted stream: largest band energy difference from ffmpeg {worst:.2f} dB "
              f"(faad's {worst_faad:.2f} dB)")
        if worst > max(1.0, worst_faad + 0.5):
            failures.append("noise band energies")

        streams = [(name, strict, 1, SBR_LAG_FFMPEG, SBR_LAG_FAAD) for name, strict in SBR.items()]
        streams += [(name, strict, 2, PS_LAG_FFMPEG, PS_LAG_FAAD) for name, strict in PS.items()]
        for name, strict, channels, lag_ffmpeg, lag_faad in streams:
            path = os.path.join(corpus, name)
            n, figures = sbr_figures(dec.ours(path), dec.ffmpeg(path), dec.faad(path), channels, lag_ffmpeg, lag_faad)
            between = figures["oracles"][0]
            for oracle in ("ffmpeg", "faad"):
                rms, peak = figures[oracle]
                ok = n > 0 and level(rms) >= 14 and rms <= 2 * between + 0.05
                print(f"{name:22} {oracle:6}: {n:6} samples, RMS {rms:.4f} LSB, max {peak:.2f} LSB, K = {level(rms)}"
                      f" (ffmpeg-faad RMS {between:.4f}, K = {level(between)})"
                      f"{'' if ok else ('  FAIL' if strict else '  (reported only)')}")
                if strict and not ok:
                    failures.append(f"{name} against {oracle}")
            if channels == 1:
                # Channel pairs run in the low-power mode, which neither
                # oracle has: forced onto these single channels it must keep
                # a segmental SNR of 35 dB against ffmpeg.
                path_lp = dec.ours(path, suffix=".lp", extra=("--sbr-low-power",))
                snr = segmental_snr(path_lp, dec.ffmpeg(path), lag_ffmpeg)
                print(f"{name:22} low-power against ffmpeg: segmental SNR {snr:.2f} dB"
                      f"{'' if snr >= 35 else '  FAIL'}")
                if snr < 35:
                    failures.append(f"{name} low-power")

    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
