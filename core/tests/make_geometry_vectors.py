#!/usr/bin/python3
"""Writes GeometryVectors.h: expected results of the fixed-point and float
geometry, computed independently of the C++ code. Fixed mode uses Python's
exact integers; float mode uses numpy float32 scalars, which round after
every operation exactly as the single-precision rules require.

Run with Debian's interpreter (python3-numpy): make_geometry_vectors.py OUT
"""
import random
import sys
from math import isqrt, sqrt

import numpy as np

np.seterr(all="ignore")
f32 = np.float32
INT_MIN, INT_MAX = -0x80000000, 0x7FFFFFFF
EMPTY = 0x7FFFFFF


def wrap(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def nint(v):
    v = float(v)
    if v != v or v in (float("inf"), float("-inf")):
        return INT_MIN
    r = float(np.rint(v))  # ties to even
    return int(r) if -2147483648.0 <= r < 2147483648.0 else INT_MIN


def trunc_int(v):
    v = float(v)
    if v != v or v in (float("inf"), float("-inf")):
        return INT_MIN
    r = int(v)  # toward zero
    return r if INT_MIN <= r <= INT_MAX else INT_MIN


def word(f):
    return int(np.array([f32(f)], dtype=np.float32).view(np.int32)[0])


def coef(w):
    return np.array([w], dtype=np.int32).view(np.float32)[0]


def fmul(x, y):
    return wrap((x * y + 0x8000) >> 16)


def div_trunc(n, d):
    q = abs(n) // abs(d)
    return -q if (n < 0) != (d < 0) else q


def fdiv(a, b):
    if a == 0:
        return 0
    if b == 0:
        return INT_MAX if a > 0 else INT_MIN
    q = div_trunc(a << 17, b)
    h = (abs(q) + 1) // 2
    return max(INT_MIN, min(INT_MAX, -h if q < 0 else h))


def ratio_entry(i):
    n = (1 << 28) * (4096 + i * i)
    r = isqrt(n)
    return r + 1 if 4 * n >= (2 * r + 1) ** 2 else r


RATIO = [ratio_entry(i) for i in range(65)] + [ratio_entry(64)]


def hypot(p, q):
    big, small = max(abs(p), abs(q)), min(abs(p), abs(q))
    if big == 0:
        return 0
    factor = 65536
    if small:
        r = ((small << 17) // big + 1) // 2
        i, f = r >> 10, r & 1023
        factor = (RATIO[i] * (1024 - f) + RATIO[i + 1] * f) >> 14
    return wrap((big * factor + 0x8000) >> 16)


def to_float_coef(w):
    return f32(f32(w) * f32(2.0 ** -16))


def to_fixed(c):
    return nint(f32(f32(c) * f32(65536.0)))


def as_float(m):
    a, b, c, d, tx, ty, fl = m
    if fl & 1:
        return list(m)
    return [word(to_float_coef(w)) for w in (a, b, c, d)] + [tx, ty, 1]


# --- matrix operations -------------------------------------------------------

def delta(m, x, y):
    a, b, c, d, tx, ty, fl = m
    if fl & 1:
        fx, fy = f32(x), f32(y)
        return (nint(f32(f32(coef(a) * fx) + f32(coef(c) * fy))),
                nint(f32(f32(coef(b) * fx) + f32(coef(d) * fy))))
    return wrap(fmul(a, x) + fmul(c, y)), wrap(fmul(d, y) + fmul(b, x))


def transform(m, x, y):
    u, v = delta(m, x, y)
    return wrap(u + m[4]), wrap(v + m[5])


def transform_f(m, x, y):
    a, b, c, d = (coef(w) for w in m[:4])
    x, y = f32(x), f32(y)
    if m[1] == 0 and m[2] == 0:
        return f32(f32(a * x) + f32(m[4])), f32(f32(d * y) + f32(m[5]))
    return (f32(f32(f32(a * x) + f32(c * y)) + f32(m[4])),
            f32(f32(f32(b * x) + f32(d * y)) + f32(m[5])))


def length(m, n):
    u, v = delta(m, n, n)
    r = fmul(hypot(u, v), 46341)
    return 1 if n > 0 and r < 1 else r


def transform_rect(m, r):
    if r[0] == EMPTY:
        return [EMPTY] * 4
    a, b, c, d, tx, ty, fl = m
    if b == 0 and c == 0:
        if fl & 1:
            sc = lambda k, v: nint(f32(coef(k) * f32(v)))
        else:
            sc = fmul
        x1, x2, y1, y2 = sc(a, r[0]), sc(a, r[1]), sc(d, r[2]), sc(d, r[3])
        out = [wrap(min(x1, x2) + tx), wrap(max(x1, x2) + tx), wrap(min(y1, y2) + ty), wrap(max(y1, y2) + ty)]
        if out[1] < out[0] or out[3] < out[2]:
            out = [EMPTY] * 4
        return out
    pts = [transform(m, x, y) for x, y in ((r[0], r[3]), (r[1], r[3]), (r[1], r[2]), (r[0], r[2]))]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return [min(xs), max(xs), min(ys), max(ys)]


def lin_f(m1, m2):
    a1, b1, c1, d1 = (coef(w) for w in m1[:4])
    a2, b2, c2, d2 = (coef(w) for w in m2[:4])
    return [word(f32(f32(a1 * a2) + f32(b1 * c2))), word(f32(f32(a1 * b2) + f32(b1 * d2))),
            word(f32(f32(c1 * a2) + f32(d1 * c2))), word(f32(f32(c1 * b2) + f32(d1 * d2)))]


def concat(m1, m2):
    """Returns (out, m1 after, m2 after)."""
    if not (m1[6] & 1) and not (m2[6] & 1):
        a1, b1, c1, d1, tx1, ty1, _ = m1
        a2, b2, c2, d2, tx2, ty2, _ = m2
        if b1 == c1 == b2 == c2 == 0:
            out = [fmul(a1, a2), 0, 0, fmul(d1, d2), wrap(fmul(tx1, a2) + tx2), wrap(fmul(ty1, d2) + ty2), 0]
        else:
            out = [wrap(fmul(a1, a2) + fmul(b1, c2)), wrap(fmul(a1, b2) + fmul(b1, d2)),
                   wrap(fmul(c1, a2) + fmul(d1, c2)), wrap(fmul(c1, b2) + fmul(d1, d2)),
                   wrap(fmul(tx1, a2) + fmul(ty1, c2) + tx2), wrap(fmul(ty1, d2) + fmul(tx1, b2) + ty2), 0]
        return out, m1, m2
    m1, m2 = as_float(m1), as_float(m2)
    ftx, fty = f32(m1[4]), f32(m1[5])
    a2, b2, c2, d2 = (coef(w) for w in m2[:4])
    if m1[1] == m1[2] == m2[1] == m2[2] == 0:
        out = [word(f32(coef(m1[0]) * a2)), 0, 0, word(f32(coef(m1[3]) * d2)),
               wrap(nint(f32(ftx * a2)) + m2[4]), wrap(nint(f32(fty * d2)) + m2[5]), 1]
    else:
        out = lin_f(m1, m2) + [wrap(nint(f32(f32(ftx * a2) + f32(fty * c2))) + m2[4]),
                               wrap(nint(f32(f32(fty * d2) + f32(b2 * ftx))) + m2[5]), 1]
    return out, m1, m2


def concat_to_float(m1, m2, snap):
    m1, m2 = as_float(m1), as_float(m2)
    ftx, fty = f32(m1[4]), f32(m1[5])
    a2, b2, c2, d2 = (coef(w) for w in m2[:4])
    X = f32(f32(f32(a2 * ftx) + f32(m2[4])) + f32(c2 * fty))
    Y = f32(f32(f32(d2 * fty) + f32(m2[5])) + f32(b2 * ftx))
    if snap:
        # X + 0.5 is exact in double; one rounding to float
        tx, ty = (nint(np.floor(f32(float(v) + 0.5))) for v in (X, Y))
    else:
        tx, ty = nint(X), nint(Y)
    return lin_f(m1, m2) + [tx, ty, 1]


def identity(float_mode):
    return [word(1.0), 0, 0, word(1.0), 0, 0, 1] if float_mode else [65536, 0, 0, 65536, 0, 0, 0]


def invert(m):
    a, b, c, d, tx, ty, fl = m
    if fl & 1:
        fa, fb, fc, fd = (coef(w) for w in m[:4])
        ftx, fty = f32(tx), f32(ty)
        if fb == 0 and fc == 0:
            if (a >> 23) & 0xFF == 0 or (d >> 23) & 0xFF == 0:
                return False, identity(False)
            ia, idd = f32(f32(1) / fa), f32(f32(1) / fd)
            return True, [word(ia), 0, 0, word(idd), wrap(-nint(f32(ia * ftx))), wrap(-nint(f32(idd * fty))), 1]
        det = f32(f32(fa * fd) - f32(fb * fc))
        if det == 0:
            return False, identity(False)
        ia, ib, ic, idd = f32(fd / det), f32(-fb / det), f32(-fc / det), f32(fa / det)
        return True, [word(ia), word(ib), word(ic), word(idd),
                      wrap(-nint(f32(f32(ic * fty) + f32(ia * ftx)))),
                      wrap(-nint(f32(f32(ib * ftx) + f32(idd * fty)))), 1]
    if b == 0 and c == 0:
        if a == 0 or d == 0:
            return False, identity(False)
        ia, idd = fdiv(65536, a), fdiv(65536, d)
        return True, [ia, 0, 0, idd, wrap(-fmul(tx, ia)), wrap(-fmul(ty, idd)), 0]
    e = abs(a) | abs(b) | abs(c) | abs(d)
    n = 0
    while not (e & 0xFF000000):
        e, n = e << 6, n + 6
    while not (e & 0xE0000000):
        e, n = e << 1, n + 1
    g = 32 - 2 * n
    if g > 0:
        det = wrap(((a * d + (1 << (g - 1))) >> g) - ((b * c + (1 << (g - 1))) >> g))
    else:
        g = 0
        det = wrap(a * d - b * c)
    if det == 0:
        return False, identity(False)
    s = 16 - g
    sh = (lambda v: wrap(v << s)) if s >= 0 else (lambda v: v >> -s)
    out = [fdiv(sh(d), det), wrap(-fdiv(sh(b), det)), wrap(-fdiv(sh(c), det)), fdiv(sh(a), det), 0, 0, 0]
    u, v = delta(out, tx, ty)
    out[4], out[5] = wrap(-u), wrap(-v)
    return True, out


def map_rect(frm, to, float_mode):
    sw, sh = wrap(frm[1] - frm[0]), wrap(frm[3] - frm[2])
    sw, sh = (1 if sw <= 0 else sw), (1 if sh <= 0 else sh)
    dw, dh = wrap(to[1] - to[0]), wrap(to[3] - to[2])
    if float_mode:
        a, d = f32(f32(dw) / f32(sw)), f32(f32(dh) / f32(sh))
        return [word(a), 0, 0, word(d), nint(f32(f32(to[0]) - f32(f32(frm[0]) * a))),
                nint(f32(f32(to[2]) - f32(f32(frm[2]) * d))), 1]
    a, d = fdiv(dw, sw), fdiv(dh, sh)
    return [a, 0, 0, d, wrap(to[0] - fmul(frm[0], a)), wrap(to[2] - fmul(frm[2], d)), 0]


def normalize(x, y, n):
    fx, fy = f32(x), f32(y)
    L = f32(sqrt(float(f32(f32(fx * fx) + f32(fy * fy)))))
    if not L > 0:
        return x, y
    s = f32(f32(n) / L)
    return nint(f32(fx * s)), nint(f32(fy * s))


# --- inputs ------------------------------------------------------------------

rng = random.Random(20261218)
EXTREMES = [0, 1, -1, INT_MAX, INT_MIN, 0x10000, -0x10000, 0x7FFF, 0x8000, 0x4000000]


def r_int(lo, hi):
    return rng.choice(EXTREMES) if rng.random() < 0.08 else rng.randint(lo, hi)


def r_twips():
    return r_int(-200000, 200000)


def r_fixed_coef():
    return r_int(-0x40000, 0x40000) if rng.random() < 0.8 else r_int(INT_MIN, INT_MAX)


FLOAT_SPECIALS = [0.0, -0.0, 1.0, -1.0, 1e-40, 3e38, float("inf"), float("nan"), 0.5, 1e6]


def r_float_coef():
    if rng.random() < 0.08:
        return word(rng.choice(FLOAT_SPECIALS))
    return word(rng.uniform(-4, 4))


def r_matrix(float_mode, axis_aligned=False):
    coefs = [r_float_coef() if float_mode else r_fixed_coef() for _ in range(4)]
    if axis_aligned or rng.random() < 0.25:
        coefs[1] = coefs[2] = 0
    return coefs + [r_twips(), r_twips(), 1 if float_mode else 0]


def r_rect():
    x1, x2, y1, y2 = r_twips(), r_twips(), r_twips(), r_twips()
    return [min(x1, x2), max(x1, x2), min(y1, y2), max(y1, y2)]


def arr(v):
    return "{" + ", ".join(str(x) if x != INT_MIN else "INT32_MIN" for x in v) + "}"


def main(path):
    L = ["// Generated by make_geometry_vectors.py (exact integers and numpy float32).",
         "#pragma once", "#include <cstdint>", ""]

    def table(decl, rows):
        L.append(decl + " = {")
        L.extend("    {" + ", ".join(r) + "}," for r in rows)
        L.append("};")
        L.append("")

    pairs = [(r_int(INT_MIN, INT_MAX), r_int(INT_MIN, INT_MAX)) for _ in range(300)]
    pairs += [(r_int(-0x80000, 0x80000), r_int(-0x80000, 0x80000)) for _ in range(300)]
    table("struct IntOp { int32_t x, y, r; };\nconst IntOp kFixedMulCases[]",
          [[arr([x])[1:-1], arr([y])[1:-1], arr([fmul(x, y)])[1:-1]] for x, y in pairs])
    table("const IntOp kFixedDivCases[]",
          [[arr([x])[1:-1], arr([y])[1:-1], arr([fdiv(x, y)])[1:-1]] for x, y in pairs])
    hp = [(r_twips(), r_twips()) for _ in range(300)] + [(3 << 16, 4 << 16), (0, -7), (0, 0), (INT_MAX, INT_MAX // 3)]
    table("const IntOp kHypotCases[]",
          [[str(p), str(q), str(hypot(p, q))] for p, q in hp])

    rows = []
    for fm in (False, True):
        for _ in range(300):
            m = r_matrix(fm)
            x, y = r_twips(), r_twips()
            rows.append([arr(m), str(x), str(y), arr(transform(m, x, y)), str(length(m, x))])
    table("struct PointCase { int32_t m[7]; int32_t x, y; int32_t out[2]; int32_t length; };\n"
          "const PointCase kPointCases[]", rows)

    rows = []
    for _ in range(300):
        m = r_matrix(True)
        x, y = f32(rng.uniform(-1e5, 1e5)), f32(rng.uniform(-1e5, 1e5))
        ox, oy = transform_f(m, x, y)
        rows.append([arr(m), str(word(x)), str(word(y)), str(word(ox)), str(word(oy))])
    table("struct PointFCase { int32_t m[7]; int32_t x, y, outX, outY; };\nconst PointFCase kPointFCases[]", rows)

    rows = []
    for fm in (False, True):
        for _ in range(300):
            m = r_matrix(fm)
            r = r_rect() if rng.random() > 0.05 else [EMPTY] * 4
            rows.append([arr(m), arr(r), arr(transform_rect(m, r))])
    table("struct RectCase { int32_t m[7]; int32_t src[4]; int32_t dst[4]; };\nconst RectCase kRectCases[]", rows)

    rows = []
    for f1, f2 in ((False, False), (True, True), (False, True), (True, False)):
        for _ in range(200):
            m1, m2 = r_matrix(f1), r_matrix(f2)
            out, a1, a2 = concat(m1, m2)
            snap = rng.random() < 0.5
            rows.append([arr(m1), arr(m2), arr(out), arr(a1), arr(a2), "true" if snap else "false",
                         arr(concat_to_float(m1, m2, snap))])
    table("struct ConcatCase { int32_t m1[7], m2[7], out[7], m1After[7], m2After[7]; bool snap; int32_t toFloat[7]; };\n"
          "const ConcatCase kConcatCases[]", rows)

    rows = []
    for fm in (False, True):
        for _ in range(400):
            m = r_matrix(fm)
            if rng.random() < 0.05:
                m[0] = m[3] = 0
            ok, out = invert(m)
            rows.append([arr(m), "true" if ok else "false", arr(out)])
    table("struct InvertCase { int32_t m[7]; bool ok; int32_t out[7]; };\nconst InvertCase kInvertCases[]", rows)

    rows = []
    for fm in (False, True):
        for _ in range(200):
            frm, to = r_rect(), r_rect()
            rows.append([arr(frm), arr(to), "true" if fm else "false", arr(map_rect(frm, to, fm))])
    table("struct MapRectCase { int32_t from[4], to[4]; bool floatMode; int32_t out[7]; };\n"
          "const MapRectCase kMapRectCases[]", rows)

    rows = []
    values = [0.99999, 1.5 / 65536, -1.5 / 65536, 2.5 / 65536, 40000.0, -32768.0, 1e10, -1e10] + \
             [rng.uniform(-100, 100) for _ in range(200)]
    for v in values:
        rows.append([float(v).hex(), str(to_fixed(f32(v))), str(trunc_int(v * 65536.0))])
    table("struct CoefCase { double value; int32_t setA, set; };\nconst CoefCase kCoefCases[]", rows)

    rows = []
    for _ in range(300):
        x, y, n = r_int(-100000, 100000), r_int(-100000, 100000), rng.randint(-5000, 50000)
        rows.append([str(x), str(y), str(n), arr(normalize(x, y, n))])
    table("struct NormalizeCase { int32_t x, y, length; int32_t out[2]; };\nconst NormalizeCase kNormalizeCases[]", rows)

    with open(path, "w") as f:
        f.write("\n".join(L) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
