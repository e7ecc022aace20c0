"""Reading SWF movies and SWC libraries (their tags, sprites' tag streams and
ABC blocks) and writing movies: the header, tags and a minimal ABC movie.

SWF and SWC files come from outside the tool: every length is checked against
the bytes there are, decompression is bounded by the declared length, and a
defect raises SwfError.
"""

import io
import lzma
import struct
import zipfile
import zlib

TAG_END = 0
TAG_SHOW_FRAME = 1
TAG_DO_ABC_PLAIN = 72
TAG_FILE_ATTRIBUTES = 69
TAG_SYMBOL_CLASS = 76
TAG_DO_ABC = 82

# The movie header's declared length is a u32; refuse what no tool of ours needs.
MAX_SWF_BYTES = 256 * 1024 * 1024
MAX_SWC_MEMBER_BYTES = 256 * 1024 * 1024


class SwfError(Exception):
    """A structural defect of a SWF or SWC file."""


def _inflate_bounded(data, limit):
    d = zlib.decompressobj()
    out = d.decompress(data, limit + 1)
    if len(out) > limit:
        raise SwfError("compressed body is longer than the declared length")
    if not d.eof:
        raise SwfError("compressed body is truncated")
    return out


def _lzma_bounded(data, limit):
    # LZMA movies: u32 compressed length, 5 property bytes, then raw LZMA data.
    if len(data) < 9:
        raise SwfError("LZMA header is truncated")
    props = data[4:9]
    lc_lp_pb = props[0]
    if lc_lp_pb >= 9 * 5 * 5:
        raise SwfError("bad LZMA properties")
    lc, rem = lc_lp_pb % 9, lc_lp_pb // 9
    lp, pb = rem % 5, rem // 5
    dict_size = struct.unpack_from("<I", props, 1)[0]
    filt = [{"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb, "dict_size": max(dict_size, 4096)}]
    d = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filt)
    try:
        out = d.decompress(data[9:], limit)
    except lzma.LZMAError as e:
        raise SwfError("bad LZMA body: %s" % e)
    return out


def read_movie(data):
    """Returns (version, body) where body is the uncompressed movie after the 8-byte header."""
    if len(data) < 8:
        raise SwfError("file of %d bytes is too short for a movie header" % len(data))
    sig = bytes(data[:3])
    version = data[3]
    length = struct.unpack_from("<I", data, 4)[0]
    if length < 8 or length > MAX_SWF_BYTES:
        raise SwfError("declared movie length %d is out of range" % length)
    if sig == b"FWS":
        body = bytes(data[8:])
    elif sig == b"CWS":
        body = _inflate_bounded(bytes(data[8:]), length - 8)
    elif sig == b"ZWS":
        body = _lzma_bounded(bytes(data[8:]), length - 8)
    else:
        raise SwfError("not a movie: signature %r" % sig)
    if len(body) < length - 8:
        raise SwfError("movie body is %d bytes, %d declared" % (len(body), length - 8))
    return version, body[:length - 8]


def movie_header_length(body):
    """Bytes of the frame rectangle, frame rate and frame count at the start of a body."""
    if not body:
        raise SwfError("movie has no frame rectangle")
    nbits = body[0] >> 3
    pos = (5 + 4 * nbits + 7) // 8 + 4       # rectangle, frame rate, frame count
    if pos > len(body):
        raise SwfError("movie header is truncated")
    return pos


def iter_tags(body):
    """Yields (code, payload) for each tag of an uncompressed movie body."""
    return iter_tag_stream(body, movie_header_length(body))


def iter_tag_stream(data, pos, where="movie"):
    """Yields (code, payload) for each tag of data from pos up to its End tag:
    a movie body after its header, or a sprite's own tag stream."""
    while pos < len(data):
        if pos + 2 > len(data):
            raise SwfError("tag header at %d of the %s is truncated" % (pos, where))
        word = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        code, length = word >> 6, word & 0x3F
        if length == 0x3F:
            if pos + 4 > len(data):
                raise SwfError("long tag header at %d of the %s is truncated" % (pos, where))
            length = struct.unpack_from("<I", data, pos)[0]
            pos += 4
        if length > len(data) - pos:
            raise SwfError("tag %d at %d of the %s runs past the end" % (code, pos, where))
        yield code, data[pos:pos + length]
        pos += length
        if code == TAG_END:
            return
    raise SwfError("%s has no end tag" % where)


def abc_blocks_of_movie(data):
    """Returns [(name, abc bytes)] of the DoABC tags of a movie, in file order."""
    _, body = read_movie(data)
    blocks = []
    for code, payload in iter_tags(body):
        if code == TAG_DO_ABC:
            if len(payload) < 4:
                raise SwfError("DoABC tag is truncated")
            end = payload.find(b"\0", 4)
            if end < 0:
                raise SwfError("DoABC name is not terminated")
            blocks.append((payload[4:end].decode("utf-8", "replace"), payload[end + 1:]))
        elif code == TAG_DO_ABC_PLAIN:
            blocks.append(("", payload))
    return blocks


def library_movie_of_swc(data):
    """The library.swf member of a SWC library."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            info = z.getinfo("library.swf")
            if info.file_size > MAX_SWC_MEMBER_BYTES:
                raise SwfError("library.swf is too large")
            with z.open(info) as f:
                out = f.read(MAX_SWC_MEMBER_BYTES + 1)
    except (zipfile.BadZipFile, KeyError, EOFError, zlib.error) as e:
        raise SwfError("not a SWC library: %s" % e)
    if len(out) > MAX_SWC_MEMBER_BYTES:
        raise SwfError("library.swf is too large")
    return out


def abc_blocks_of_file(data):
    """ABC blocks of a SWF movie or a SWC library (told apart by their signatures)."""
    if data[:4] == b"PK\x03\x04":
        data = library_movie_of_swc(data)
    return abc_blocks_of_movie(data)


# Tags whose readers expect the long header even for short payloads.
LONG_HEADER_TAGS = (TAG_DO_ABC, TAG_SYMBOL_CLASS)
MAX_TAG_BYTES = 2**31 - 1
MAX_MOVIE_BYTES = 2**32 - 1


def tag(code, payload, long_header=False):
    """One tag: the short header for payloads under 63 bytes unless asked otherwise."""
    if not 0 <= code < 1024:
        raise SwfError("tag code %d does not fit in 10 bits" % code)
    if len(payload) > MAX_TAG_BYTES:
        raise SwfError("tag %d of %d bytes is too long" % (code, len(payload)))
    if len(payload) < 0x3F and not long_header and code not in LONG_HEADER_TAGS:
        return struct.pack("<H", (code << 6) | len(payload)) + payload
    return struct.pack("<HI", (code << 6) | 0x3F, len(payload)) + payload


def rectangle(xmin, xmax, ymin, ymax):
    """A rectangle record in twips, with the smallest field width that holds all four."""
    vals = (xmin, xmax, ymin, ymax)
    nbits = max(max(v.bit_length() + 1 if v >= 0 else (~v).bit_length() + 1 for v in vals), 1)
    if nbits > 31:
        raise SwfError("rectangle coordinate does not fit in 31 bits")
    bits = "{:05b}".format(nbits) + "".join(format(v & ((1 << nbits) - 1), "0%db" % nbits) for v in vals)
    bits += "0" * (-len(bits) % 8)
    return int(bits, 2).to_bytes(len(bits) // 8, "big")


def movie(version, tags, width=550, height=400, frame_rate=24, frame_count=1, compress=False):
    """A movie of already written tags (including ShowFrame and End): header,
    frame rectangle from 0 to the stage size in pixels, rate in 8.8 fixed
    point, frame count. Deterministic; compressed with zlib on request."""
    if not 0 <= version <= 255:
        raise SwfError("version %d does not fit in a byte" % version)
    if not 0 <= frame_count <= 65535:
        raise SwfError("frame count %d does not fit in 16 bits" % frame_count)
    rate = int(round(frame_rate * 256))
    if not 0 <= rate <= 65535:
        raise SwfError("frame rate %r does not fit in 8.8 fixed point" % frame_rate)
    body = rectangle(0, int(width * 20), 0, int(height * 20)) + struct.pack("<HH", rate, frame_count) + tags
    if 8 + len(body) > MAX_MOVIE_BYTES:
        raise SwfError("movie of %d bytes is too long" % (8 + len(body)))
    head = struct.pack("<I", 8 + len(body))
    if compress:
        return b"CWS" + bytes([version]) + head + zlib.compress(body, 9)
    return b"FWS" + bytes([version]) + head + body


def cstring(text):
    raw = text.encode("utf-8")
    if b"\0" in raw:
        raise SwfError("name %r holds a NUL" % text)
    return raw + b"\0"


def wrap_movie(abc_blocks, symbol_class=None, version=10, width=550, height=400, frame_rate=24):
    """A one-frame movie: FileAttributes (script 3 flag), one DoABC per block in
    order, a SymbolClass binding the main timeline (tag 0) to symbol_class, and
    ShowFrame. Deterministic: the same input gives the same bytes."""
    tags = tag(TAG_FILE_ATTRIBUTES, struct.pack("<I", 0x08))
    for name, abc in abc_blocks:
        tags += tag(TAG_DO_ABC, struct.pack("<I", 1) + cstring(name) + bytes(abc))
    if symbol_class:
        tags += tag(TAG_SYMBOL_CLASS, struct.pack("<HH", 1, 0) + cstring(symbol_class))
    tags += tag(TAG_SHOW_FRAME, b"") + tag(TAG_END, b"")
    return movie(version, tags, width, height, frame_rate)
