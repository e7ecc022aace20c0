#!/usr/bin/python3
"""Makes the image decoders' test files and their reference pixels.

Images come from ImageMagick (/usr/bin/convert), gifsicle, cjpeg, jpegtran
and JxrEncApp; PNG files are checked with pngcheck. References: Pillow for
PNG and GIF, djpeg for JPEG, JxrDecApp for JPEG XR, each turned into the
player's pixels by the rules written out below (premultiplied 0xAARRGGBB,
16-bit samples by their high byte, the transparent colour, gamma).

Usage: make_image_fixtures.py OUT/ImageFixtures.h; the files go to
OUT/images/. A reference file NAME.ref holds width and height (u32 LE) and
then one u32 LE pixel per pixel.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

from PIL import Image

CONVERT = "/usr/bin/convert"  # ImageMagick itself


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def write_ref(path, width, height, pixels):
    with open(path, "wb") as f:
        f.write(struct.pack("<II", width, height))
        f.write(struct.pack("<%dI" % len(pixels), *pixels))


def premultiply(a, r, g, b):
    if a == 0:
        return 0
    if a < 255:
        r, g, b = r * a >> 8, g * a >> 8, b * a >> 8
    return a << 24 | r << 16 | g << 8 | b


# ---- PNG ----

def png_chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind.decode("latin-1"), data[pos + 8:pos + 8 + length]
        pos += length + 12


def gamma_table(value, version):
    if not value:
        return None
    e = 1.0 / (value / 100000.0 * 2.2)
    if version < 13:
        table = [int(255.0 * math.pow(i / 256.0, e)) for i in range(256)]
    else:
        if abs(e - 1.0) < 0.05:
            e = 1.0
        table = [int(255.0 * math.pow(i / 255.0, e)) for i in range(256)]
    return table if table[255] else None


def png_reference(path, version):
    """The player's pixels of a PNG: samples from Pillow, rules applied here."""
    data = open(path, "rb").read()
    chunks = list(png_chunks(data))
    ihdr = chunks[0][1]
    width, height, depth, ctype = struct.unpack(">IIBB", ihdr[:10])
    trns = next((c for k, c in chunks if k == "tRNS"), None)
    gama = next((c for k, c in chunks if k == "gAMA"), None)
    gamma = gamma_table(struct.unpack(">I", gama)[0], version) if gama else None
    im = Image.open(path)
    im.load()
    transparent = None
    if trns is not None and ctype == 0:
        v = struct.unpack(">H", trns)[0]
        grey = {1: 255 if v else 0, 2: (v & 3) * 0x55, 4: (v & 15) * 0x11, 8: v & 255, 16: v >> 8}[depth]
        transparent = (grey, grey, grey)
    elif trns is not None and ctype == 2:
        hi = 0 if depth == 16 else 1
        transparent = (trns[hi], trns[2 + hi], trns[4 + hi])
    if ctype == 0:
        if depth == 16:
            samples = [(v >> 8,) * 3 + (255,) for v in im.getdata()]
        else:
            samples = [(v,) * 3 + (255,) for v in im.convert("L").getdata()]
    elif ctype == 4:
        samples = [(g, g, g, a) for g, a in im.convert("LA").getdata()]
    elif ctype == 2:
        samples = [p + (255,) for p in im.convert("RGB").getdata()]
    else:
        samples = list(im.convert("RGBA").getdata())
    out = []
    for r, g, b, a in samples:
        if transparent is not None and (r, g, b) == transparent:
            out.append(0)
            continue
        if gamma:
            r, g, b = gamma[r], gamma[g], gamma[b]
        out.append(premultiply(a, r, g, b))
    return width, height, out


def make_png(folder, name, args, expect_type, expect_depth, versions=(13,)):
    path = os.path.join(folder, name + ".png")
    if expect_depth == 16:
        args = list(args) + ["-define", "png:bit-depth=16"]
    run(CONVERT, *args, path)
    run("pngcheck", path)
    with open(path, "rb") as f:
        head = f.read(33)
    depth, ctype = head[24], head[25]
    if "trns" in name and b"tRNS" not in open(path, "rb").read():
        sys.exit("%s: ImageMagick wrote no tRNS chunk" % name)
    if (ctype, depth) != (expect_type, expect_depth):
        sys.exit("%s: ImageMagick wrote colour type %d depth %d" % (name, ctype, depth))
    for version in versions:
        w, h, pixels = png_reference(path, version)
        write_ref(os.path.join(folder, "%s.v%d.ref" % (name, version)), w, h, pixels)
    return name


def make_pngs(folder):
    names = []
    rose = ["rose:"]
    for depth in (1, 2, 4, 8, 16):
        names.append(make_png(folder, "grey%d" % depth,
                              rose + ["-colorspace", "Gray", "-depth", str(depth),
                                      "-define", "png:color-type=0", "-define", "png:bit-depth=%d" % depth],
                              0, depth))
    for depth in (8, 16):
        names.append(make_png(folder, "rgb%d" % depth,
                              rose + ["-depth", str(depth), "-define", "png:color-type=2"], 2, depth))
    for depth, colours in ((1, 2), (2, 4), (4, 16), (8, 200)):
        names.append(make_png(folder, "palette%d" % depth,
                              rose + ["-colors", str(colours), "-define", "png:exclude-chunk=bKGD", "-define", "png:color-type=3",
                                      "-define", "png:bit-depth=%d" % depth], 3, depth))
    alpha = ["(", "-size", "70x46", "gradient:white-black", ")", "-alpha", "off", "-compose",
             "CopyOpacity", "-composite"]
    for depth in (8, 16):
        names.append(make_png(folder, "greyalpha%d" % depth,
                              rose + ["-colorspace", "Gray"] + alpha +
                              ["-depth", str(depth), "-define", "png:color-type=4"], 4, depth))
        names.append(make_png(folder, "rgba%d" % depth,
                              rose + alpha + ["-depth", str(depth), "-define", "png:color-type=6"], 6, depth))
    names.append(make_png(folder, "rgba8-interlaced", rose + alpha + ["-interlace", "PNG",
                          "-define", "png:color-type=6"], 6, 8))
    names.append(make_png(folder, "palette4-interlaced", rose + ["-colors", "16", "-interlace", "PNG", "-define", "png:exclude-chunk=bKGD",
                          "-define", "png:color-type=3", "-define", "png:bit-depth=4"], 3, 4))
    names.append(make_png(folder, "grey1-interlaced", rose + ["-colorspace", "Gray", "-depth", "1",
                          "-interlace", "PNG", "-define", "png:color-type=0",
                          "-define", "png:bit-depth=1"], 0, 1))
    names.append(make_png(folder, "grey16-interlaced", rose + ["-colorspace", "Gray", "-depth", "16",
                          "-interlace", "PNG", "-define", "png:color-type=0"], 0, 16))
    # Transparent colours.
    names.append(make_png(folder, "grey8-trns", ["-size", "16x8", "gradient:black-white", "-colorspace", "Gray",
                          "-depth", "8", "-transparent", "black", "-define", "png:color-type=0",
                          "-define", "png:bit-depth=8"], 0, 8))
    corner = run(CONVERT, "rose:", "-format", "%[pixel:p{0,0}]", "info:").decode()
    names.append(make_png(folder, "rgb8-trns", rose + ["-transparent", corner,
                          "-define", "png:color-type=2"], 2, 8))
    p16 = os.path.join(folder, "p16-source.png")
    run(CONVERT, "rose:", "-colors", "16", p16)
    corner16 = run(CONVERT, p16, "-format", "%[pixel:p{0,0}]", "info:").decode()
    names.append(make_png(folder, "palette4-trns", [p16, "-transparent", corner16, "-define", "png:exclude-chunk=bKGD"], 3, 4))
    # Gamma: ImageMagick's own 0.45455 and a strong one, under both rules.
    names.append(make_png(folder, "rgb8-gamma", rose + ["-define", "png:color-type=2"], 2, 8, (10, 13)))
    names.append(make_png(folder, "rgb8-gamma2", rose + ["-set", "gamma", "0.8",
                          "-define", "png:color-type=2"], 2, 8, (10, 13)))
    return names


# ---- GIF ----

def gif_reference(path):
    """First image over the logical screen: Pillow's indices inside the
    image, the background index outside it, through the colour table used;
    the transparent index is transparent black."""
    data = open(path, "rb").read()
    sw, sh = struct.unpack("<HH", data[6:10])
    background = data[11]
    im = Image.open(path)
    x0, y0, x1, y1 = im.tile[0][1]
    im.load()
    palette = im.getpalette() or []
    transparency = im.info.get("transparency")
    idx = im.getdata()
    out = []
    for y in range(sh):
        for x in range(sw):
            i = idx[y * sw + x] if x0 <= x < x1 and y0 <= y < y1 else background
            if i == transparency:
                out.append(0)
            elif 3 * i + 2 < len(palette):
                out.append(0xFF000000 | palette[3 * i] << 16 | palette[3 * i + 1] << 8 | palette[3 * i + 2])
            else:
                out.append(0)
    return sw, sh, out


def make_gifs(folder):
    names = []

    def made(name):
        path = os.path.join(folder, name + ".gif")
        w, h, pixels = gif_reference(path)
        write_ref(os.path.join(folder, name + ".ref"), w, h, pixels)
        names.append(name)

    def gif(name, *args, coder=""):
        run(CONVERT, *args, coder + os.path.join(folder, name + ".gif"))
        made(name)

    gif("gif87", "rose:", "-colors", "64", coder="gif87:")
    gif("gif89", "rose:", "-colors", "200")
    gif("gif89-interlaced", "rose:", "-colors", "100", "-interlace", "GIF")
    corner = run(CONVERT, "rose:", "-colors", "32", "-format", "%[pixel:p{0,0}]", "info:").decode()
    gif("gif89-transparent", "rose:", "-colors", "32", "-transparent", corner)
    gif("gif89-mono", "rose:", "-monochrome")
    # gifsicle: an image placed inside a larger screen, and two frames with
    # local colour tables.
    base = os.path.join(folder, "gif89.gif")
    offset = os.path.join(folder, "gifsicle-offset.gif")
    run("gifsicle", "--logical-screen", "90x60", "--position", "12,7", base, "-o", offset)
    made("gifsicle-offset")
    other = os.path.join(folder, "gif-other.gif")
    run(CONVERT, "rose:", "-negate", "-colors", "200", other)
    anim = os.path.join(folder, "gifsicle-frames.gif")
    run("gifsicle", "--no-extensions", "--change-color", "#000000", "#000001", other, base, "-o", anim)
    made("gifsicle-frames")
    local = os.path.join(folder, "gifsicle-local.gif")
    run("gifsicle", "--interlace", "--transparent", "3", other, base, "-o", local)
    made("gifsicle-local")
    return names


# ---- JPEG ----

def read_pnm(data):
    parts = data.split(maxsplit=4)
    kind, w, h = parts[0], int(parts[1]), int(parts[2])
    body = parts[4]
    return kind, w, h, body


def djpeg_reference(path, scale=None):
    args = ["djpeg", "-pnm"] + (["-scale", scale] if scale else []) + [path]
    done = subprocess.run(args, capture_output=True)
    if done.returncode not in (0, 2):  # 2: finished with warnings (cut-off data)
        sys.exit("djpeg failed on " + path)
    kind, w, h, body = read_pnm(done.stdout)
    if kind == b"P5":
        return w, h, [0xFF000000 | v * 0x010101 for v in body[:w * h]]
    return w, h, [0xFF000000 | body[3 * i] << 16 | body[3 * i + 1] << 8 | body[3 * i + 2] for i in range(w * h)]


def jpeg_segments(data):
    pos = 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        yield marker, pos, pos + 2 + length
        if marker == 0xDA:
            return
        pos += 2 + length


def make_jpegs(folder):
    names = []
    ppm = os.path.join(folder, "rose.ppm")
    run(CONVERT, "rose:", "ppm:" + ppm)

    def jpeg(name, data, scales=()):
        path = os.path.join(folder, name + ".jpg")
        if data is not None:
            open(path, "wb").write(data)
        w, h, pixels = djpeg_reference(path)
        write_ref(os.path.join(folder, name + ".ref"), w, h, pixels)
        for s in scales:
            w, h, pixels = djpeg_reference(path, "1/%d" % s)
            write_ref(os.path.join(folder, "%s.s%d.ref" % (name, s)), w, h, pixels)
        names.append(name)

    baseline = run("cjpeg", "-quality", "80", ppm)
    jpeg("baseline", baseline, (2, 4, 8))
    # Cut off in the middle: the library completes it with an end marker.
    jpeg("baseline-cut", baseline[:len(baseline) // 2])
    jpeg("progressive", run("jpegtran", "-progressive", os.path.join(folder, "baseline.jpg")))
    jpeg("greyscale", run("cjpeg", "-grayscale", ppm))
    jpeg("restart", run("cjpeg", "-restart", "1", "-sample", "1x1", ppm))
    run(CONVERT, "rose:", "-quality", "90", "-interlace", "JPEG", os.path.join(folder, "magick-progressive.jpg"))
    jpeg("magick-progressive", None)
    run(CONVERT, "rose:", "-colorspace", "CMYK", os.path.join(folder, "cmyk.jpg"))
    jpeg("cmyk", None)
    # The same image as a tables-only stream and an image stream without
    # tables, the way a movie's JPEGTables and DefineBits tags hold it.
    tables = b"\xff\xd8"
    image = b"\xff\xd8"
    for marker, start, end in jpeg_segments(baseline):
        if marker in (0xDB, 0xC4):
            tables += baseline[start:end]
        elif marker == 0xDA:
            image += baseline[start:]
        else:
            image += baseline[start:end]
    open(os.path.join(folder, "split-tables.bin"), "wb").write(tables + b"\xff\xd9")
    open(os.path.join(folder, "split-image.bin"), "wb").write(image)
    return names


# ---- JPEG XR ----

def make_jxrs(folder):
    """JPEG XR files from JxrEncApp; references decoded by JxrDecApp and
    premultiplied by the player's rule."""
    names = []
    rgb = os.path.join(folder, "jxr-source.bmp")
    run(CONVERT, "rose:", "-type", "TrueColor", "BMP3:" + rgb)
    grey = os.path.join(folder, "jxr-source.pgm")
    run(CONVERT, "rose:", "-colorspace", "Gray", "-depth", "8", grey)
    rgba = os.path.join(folder, "jxr-source.tif")
    run(CONVERT, "rose:", "(", "-size", "70x46", "gradient:white-black", ")", "-alpha", "off", "-compose",
        "CopyOpacity", "-composite", "-depth", "8", "-define", "tiff:alpha=unassociated", rgba)
    for name, src, extra, out in (("jxr-lossless", rgb, ["-q", "1"], ".bmp"),
                                  ("jxr-lossy", rgb, ["-q", "40"], ".bmp"),
                                  ("jxr-grey", grey, ["-q", "1"], ".pnm"),
                                  ("jxr-alpha-plane", rgba, ["-q", "1", "-a", "2"], ".tif"),
                                  ("jxr-alpha-interleaved", rgba, ["-q", "1", "-a", "3"], ".tif")):
        path = os.path.join(folder, name + ".jxr")
        run("JxrEncApp", "-i", src, "-o", path, *extra)
        decoded = os.path.join(folder, name + "-decoded" + out)
        run("JxrDecApp", "-i", path, "-o", decoded)
        im = Image.open(decoded).convert("RGBA")
        w, h = im.size
        write_ref(os.path.join(folder, name + ".ref"), w, h, [premultiply(a, r, g, b) for r, g, b, a in im.getdata()])
        names.append(name)
    return names


def main():
    header = sys.argv[1]
    folder = os.path.join(os.path.dirname(os.path.abspath(header)), "images")
    os.makedirs(folder, exist_ok=True)
    pngs = make_pngs(folder)
    gifs = make_gifs(folder)
    jpegs = make_jpegs(folder)
    jxrs = make_jxrs(folder)

    def table(name, items):
        return "const char* const %s[] = {%s};\n" % (name, ", ".join('"%s"' % i for i in items))

    with open(header, "w") as f:
        f.write("// Made by make_image_fixtures.py; lists the images it wrote.\n#pragma once\n\n")
        f.write('constexpr const char* kImageFixtureDir = "%s";\n' % folder)
        f.write(table("kPngFixtures", pngs))
        f.write(table("kGifFixtures", gifs))
        f.write(table("kJpegFixtures", jpegs))
        f.write(table("kJxrFixtures", jxrs))


if __name__ == "__main__":
    main()
