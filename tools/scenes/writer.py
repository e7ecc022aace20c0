"""Writes a scene as a movie: shapes (DefineShape3, or DefineShape4 where
lines need caps and joins), sprites, and per frame the PlaceObject2 and
RemoveObject2 tags that turn one display-list state into the next."""

import struct
import zlib

from classic.movie import BUTTON_STATES, CLIP_EVENTS, BitWriter
from scenes.model import Bitmap, BitmapFill, Button, Gradient, MorphShape, SceneError, Shape, Solid, Sprite
from scenes.text import Font, StaticText, advance_twips
from vs3 import swf

TAG_SHOW_FRAME = 1
TAG_FREE_CHARACTER = 3
TAG_SET_BACKGROUND_COLOR = 9
TAG_PLACE_OBJECT2 = 26
TAG_REMOVE_OBJECT2 = 28
TAG_DEFINE_TEXT2 = 33
TAG_DEFINE_SHAPE3 = 32
TAG_DEFINE_BUTTON2 = 34
TAG_DEFINE_BITS_LOSSLESS2 = 36
TAG_DEFINE_MORPH_SHAPE = 46
TAG_DEFINE_FONT2 = 48
TAG_DEFINE_FONT3 = 75
TAG_DEFINE_SCALING_GRID = 78
TAG_DEFINE_SPRITE = 39
TAG_FRAME_LABEL = 43
TAG_FILE_ATTRIBUTES = 69
TAG_DEFINE_SHAPE4 = 83
TAG_DEFINE_MORPH_SHAPE2 = 84

FILL_SOLID, FILL_LINEAR, FILL_RADIAL = 0x00, 0x10, 0x12
FILL_BITMAP_REPEAT_HARD, FILL_BITMAP_CLIP_HARD = 0x42, 0x43
BITMAP_FORMAT_ARGB = 5
CAPS = {"round": 0, "none": 1, "square": 2}
JOINS = {"round": 0, "bevel": 1, "miter": 2}

PLACE_MOVE, PLACE_CHARACTER, PLACE_MATRIX, PLACE_CXFORM = 0x01, 0x02, 0x04, 0x08
PLACE_RATIO, PLACE_NAME, PLACE_CLIP_DEPTH, PLACE_CLIP_ACTIONS = 0x10, 0x20, 0x40, 0x80
ACTION_END = b"\x00"


def signed_bits(*values):
    """The field width that holds every value as a signed number."""
    return max([v.bit_length() + 1 if v >= 0 else (~v).bit_length() + 1 for v in values] + [1])


def unsigned_bits(value):
    return max(value.bit_length(), 1)


def write_matrix(m):
    w = BitWriter()
    if (m.a, m.d) != (65536, 65536):
        n = signed_bits(m.a, m.d)
        w.u(1, 1), w.u(5, n), w.s(n, m.a), w.s(n, m.d)
    else:
        w.u(1, 0)
    if m.b or m.c:
        n = signed_bits(m.b, m.c)
        w.u(1, 1), w.u(5, n), w.s(n, m.b), w.s(n, m.c)
    else:
        w.u(1, 0)
    n = signed_bits(m.tx, m.ty) if (m.tx or m.ty) else 0
    w.u(5, n)
    if n:
        w.s(n, m.tx), w.s(n, m.ty)
    return w.bytes()


def write_cxform(cx):
    w = BitWriter()
    has_add = cx.add != (0, 0, 0, 0)
    has_mult = cx.mult != (256, 256, 256, 256)
    terms = (list(cx.mult) if has_mult else []) + (list(cx.add) if has_add else [])
    n = signed_bits(*terms) if terms else 1
    if n > 15:
        raise SceneError("colour transform term does not fit in 15 bits")
    w.u(1, has_add), w.u(1, has_mult), w.u(4, n)
    for v in terms:
        w.s(n, v)
    return w.bytes()


def premultiplied_argb(bitmap):
    """The pixels as stored: A, R, G, B per pixel, colour premultiplied by alpha."""
    out = bytearray()
    for r, g, b, a in bitmap.pixels:
        out += bytes((a, (r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255))
    return bytes(out)


def write_bitmap(char_id, bitmap):
    body = struct.pack("<HBHH", char_id, BITMAP_FORMAT_ARGB, bitmap.width, bitmap.height)
    return swf.tag(TAG_DEFINE_BITS_LOSSLESS2, body + zlib.compress(premultiplied_argb(bitmap), 9))


def write_fill(fill, ids):
    if isinstance(fill, BitmapFill):
        kind = FILL_BITMAP_REPEAT_HARD if fill.repeat else FILL_BITMAP_CLIP_HARD
        return bytes([kind]) + struct.pack("<H", ids[fill.bitmap]) + write_matrix(fill.matrix)
    if isinstance(fill, Solid):
        return bytes([FILL_SOLID]) + bytes(fill.color)
    if isinstance(fill, Gradient):
        out = bytes([FILL_LINEAR if fill.kind == "linear" else FILL_RADIAL]) + write_matrix(fill.matrix)
        # Pad spread, normal RGB interpolation: the byte's high nibbles are 0.
        out += bytes([len(fill.stops)])
        for ratio, color in fill.stops:
            out += bytes([ratio]) + bytes(color)
        return out
    raise SceneError("fill %r cannot be written" % fill)


def count_prefix(n):
    return bytes([n]) if n < 255 else b"\xff" + struct.pack("<H", n)


def line_flags(line):
    """The caps-and-joins word of a version-8 line style, with its miter
    limit when the join needs one. Bit fields, read from the most significant
    bit of the first byte: start cap, join, no fill, both scale directions,
    no hinting; then reserved bits, closing, end cap."""
    flags = (CAPS[line.cap] << 14) | (JOINS[line.join] << 12) | CAPS[line.cap]
    out = struct.pack(">H", flags)
    if line.join == "miter":
        out += struct.pack("<H", int(round(line.miter * 256)))
    return out


def write_line(line, styles2):
    if not styles2:
        return struct.pack("<H", line.width) + bytes(line.color)
    return struct.pack("<H", line.width) + line_flags(line) + bytes(line.color)


def write_shape_records(shape, styles=True):
    """The shape's records; without styles (a morph's end edges) every path
    starts with a move alone."""
    fill_bits = unsigned_bits(len(shape.fills)) if styles else 0
    line_bits = unsigned_bits(len(shape.lines)) if styles else 0
    w = BitWriter()
    w.u(4, fill_bits), w.u(4, line_bits)
    fill0 = fill1 = line = 0
    for path in shape.paths:
        # The inside of a filled path lies on its right (fill 1) when it runs
        # clockwise on the screen, on its left (fill 0) otherwise.
        want0 = want1 = 0
        if path.fill and styles:
            if path.fill_on_right():
                want1 = path.fill
            else:
                want0 = path.fill
        w.u(1, 0)                                  # style change
        w.u(1, 0)                                  # no new styles
        new_line = styles and path.line != line
        w.u(1, new_line)
        w.u(1, want1 != fill1)
        w.u(1, want0 != fill0)
        w.u(1, 1)                                  # move to
        n = signed_bits(*path.start)
        w.u(5, n), w.s(n, path.start[0]), w.s(n, path.start[1])
        if want0 != fill0:
            w.u(fill_bits, want0)
        if want1 != fill1:
            w.u(fill_bits, want1)
        if new_line:
            w.u(line_bits, path.line)
            line = path.line
        fill0, fill1 = want0, want1
        x, y = path.start
        for seg in path.segments:
            if seg[0] == "L":
                dx, dy = seg[1] - x, seg[2] - y
                n = signed_bits(dx, dy)
                w.u(1, 1), w.u(1, 1), w.u(4, max(n, 2) - 2)
                if dx and dy:
                    w.u(1, 1), w.s(max(n, 2), dx), w.s(max(n, 2), dy)
                elif dy:
                    w.u(1, 0), w.u(1, 1), w.s(max(n, 2), dy)
                else:
                    w.u(1, 0), w.u(1, 0), w.s(max(n, 2), dx)
                x, y = seg[1], seg[2]
            else:
                cx, cy, ax, ay = seg[1] - x, seg[2] - y, seg[3] - seg[1], seg[4] - seg[2]
                n = max(signed_bits(cx, cy, ax, ay), 2)
                w.u(1, 1), w.u(1, 0), w.u(4, n - 2)
                for v in (cx, cy, ax, ay):
                    w.s(n, v)
                x, y = seg[3], seg[4]
    w.u(1, 0), w.u(5, 0)                           # end of shape
    return w.bytes()


def write_shape(char_id, shape, version, ids):
    styles2 = version >= 8
    if shape.needs_styles2() and not styles2:
        raise SceneError("line caps and joins need version 8 or later")
    xmin, xmax, ymin, ymax = shape.bounds()
    body = struct.pack("<H", char_id) + swf.rectangle(xmin, xmax, ymin, ymax)
    if styles2:
        exmin, exmax, eymin, eymax = shape.edge_bounds()
        body += swf.rectangle(exmin, exmax, eymin, eymax) + b"\x00"   # no winding or scaling flags
    body += count_prefix(len(shape.fills)) + b"".join(write_fill(f, ids) for f in shape.fills)
    body += count_prefix(len(shape.lines)) + b"".join(write_line(l, styles2) for l in shape.lines)
    body += write_shape_records(shape)
    return swf.tag(TAG_DEFINE_SHAPE4 if styles2 else TAG_DEFINE_SHAPE3, body)


def write_morph(char_id, morph, version, ids):
    styles2 = version >= 8
    start, end = morph.start, morph.end
    if morph.needs_styles2() and not styles2:
        raise SceneError("line caps and joins need version 8 or later")
    body = struct.pack("<H", char_id) + swf.rectangle(*start.bounds()) + swf.rectangle(*end.bounds())
    if styles2:
        body += swf.rectangle(*start.edge_bounds()) + swf.rectangle(*end.edge_bounds()) + b"\x00"
    styles = count_prefix(len(start.fills))
    for a, b in zip(start.fills, end.fills):
        if isinstance(a, Solid):
            styles += bytes([FILL_SOLID]) + bytes(a.color) + bytes(b.color)
        elif isinstance(a, Gradient):
            styles += bytes([FILL_LINEAR if a.kind == "linear" else FILL_RADIAL])
            styles += write_matrix(a.matrix) + write_matrix(b.matrix) + bytes([len(a.stops)])
            for (ra, ca), (rb, cb) in zip(a.stops, b.stops):
                styles += bytes([ra]) + bytes(ca) + bytes([rb]) + bytes(cb)
        else:
            raise SceneError("morph fill %r cannot be written" % a)
    styles += count_prefix(len(start.lines))
    for a, b in zip(start.lines, end.lines):
        styles += struct.pack("<HH", a.width, b.width)
        if styles2:
            styles += line_flags(a)
        styles += bytes(a.color) + bytes(b.color)
    styles += write_shape_records(start)
    # The offset counts from its own end to the end edges.
    body += struct.pack("<I", len(styles)) + styles + write_shape_records(end, styles=False)
    return swf.tag(TAG_DEFINE_MORPH_SHAPE2 if styles2 else TAG_DEFINE_MORPH_SHAPE, body)


def write_button(char_id, button, ids):
    """DefineButton2 without condition actions: records with their states,
    matrices and colour transforms."""
    records = b""
    for r in button.records:
        states = sum(1 << BUTTON_STATES.index(s) for s in r.states)
        records += bytes([states]) + struct.pack("<HH", ids[r.char], r.depth)
        records += write_matrix(r.matrix) + write_cxform(r.cxform)
    body = struct.pack("<HBH", char_id, 0, 0) + records + b"\x00"
    return swf.tag(TAG_DEFINE_BUTTON2, body)


def clip_actions(events, version):
    """Clip actions with an empty action list for each event: enough to make
    a sprite behave as a button."""
    wide = version >= 6
    fmt = "<I" if wide else "<H"
    records, union = b"", 0
    for name in events:
        flag = 1 << CLIP_EVENTS.index(name)
        if not wide and flag >= 1 << 16:
            raise SceneError("clip event %s needs version 6 or later" % name)
        records += struct.pack(fmt, flag) + struct.pack("<I", len(ACTION_END)) + ACTION_END
        union |= flag
    return b"\x00\x00" + struct.pack(fmt, union) + records + struct.pack(fmt, 0)


FONT_WIDE_OFFSETS, FONT_WIDE_CODES = 0x08, 0x04
LANGUAGE_LATIN = 1


def write_font(char_id, font, version):
    """DefineFont2 (em square of 1024) before version 8, DefineFont3 (em
    square of 20480, the same outlines times 20) from 8; no layout."""
    times = 20 if version >= 8 else 1
    shapes = []
    for _, shape, _ in font.glyphs:
        scaled = Shape(shape.fills, [], [])
        for p in shape.paths:
            q = type(p)(tuple(v * times for v in p.start),
                        [tuple([seg[0]] + [v * times for v in seg[1:]]) for seg in p.segments], p.fill, 0)
            q.side = p.side
            scaled.paths.append(q)
        shapes.append(write_shape_records(scaled))
    count = len(shapes)
    narrow = 2 * (count + 1) + sum(len(x) for x in shapes) <= 0xFFFF
    width = 2 if narrow else 4
    offsets, pos = [], width * (count + 1)
    for x in shapes:
        offsets.append(pos)
        pos += len(x)
    flags = FONT_WIDE_CODES | (0 if narrow else FONT_WIDE_OFFSETS)
    flags |= (0x02 if font.italic else 0) | (0x01 if font.bold else 0)
    name = font.name.encode("utf-8")
    body = struct.pack("<HBBB", char_id, flags, LANGUAGE_LATIN, len(name)) + name + struct.pack("<H", count)
    fmt = "<H" if narrow else "<I"
    body += b"".join(struct.pack(fmt, o) for o in offsets) + struct.pack(fmt, pos)
    body += b"".join(shapes) + b"".join(struct.pack("<H", code) for code, _, _ in font.glyphs)
    return swf.tag(TAG_DEFINE_FONT3 if version >= 8 else TAG_DEFINE_FONT2, body)


TEXT_RECORD, TEXT_HAS_FONT, TEXT_HAS_COLOR, TEXT_HAS_Y, TEXT_HAS_X = 0x80, 0x08, 0x04, 0x02, 0x01


def write_text(char_id, text, font, font_id):
    """DefineText2: one record per run, with its font, colour, position and
    height, and the glyphs' indexes and advances in twips."""
    positions = text.glyph_positions(font)
    indexes = [index for _, index, _, _ in positions] or [0]
    advances = [advance_twips(font, index, run.height) for run, index, _, _ in positions] or [0]
    glyph_bits, advance_bits = unsigned_bits(max(indexes)), signed_bits(*advances)
    body = struct.pack("<H", char_id) + swf.rectangle(*text.bounds(font)) + write_matrix_identity()
    body += bytes([glyph_bits, advance_bits])
    for run in text.runs:
        if not 0 < len(run.characters) <= 255:
            raise SceneError("a text run holds 1 to 255 glyphs")
        body += bytes([TEXT_RECORD | TEXT_HAS_FONT | TEXT_HAS_COLOR | TEXT_HAS_Y | TEXT_HAS_X])
        body += struct.pack("<H", font_id) + bytes(run.color) + struct.pack("<hhH", run.x, run.y, run.height)
        body += bytes([len(run.characters)])
        w = BitWriter()
        for c in run.characters:
            index = font.index[ord(c)]
            w.u(glyph_bits, index)
            w.s(advance_bits, advance_twips(font, index, run.height))
        body += w.bytes()
    return swf.tag(TAG_DEFINE_TEXT2, body + b"\x00")


def write_matrix_identity():
    return b"\x00"          # no scale, no rotation, no translation


def place_tag(depth, place, old, char_id, version):
    flags = 0
    body = b""
    if old is not None:
        flags |= PLACE_MOVE
    if old is None or old.char != place.char:
        flags |= PLACE_CHARACTER
        body += struct.pack("<H", char_id)
    if (old is None and not place.matrix.is_identity()) or (old is not None and old.matrix != place.matrix) \
            or flags & PLACE_CHARACTER:
        flags |= PLACE_MATRIX
        body += write_matrix(place.matrix)
    if (old is None and not place.cxform.is_identity()) or (old is not None and old.cxform != place.cxform):
        flags |= PLACE_CXFORM
        body += write_cxform(place.cxform)
    if place.ratio is not None and (old is None or old.ratio != place.ratio or flags & PLACE_CHARACTER):
        flags |= PLACE_RATIO
        body += struct.pack("<H", place.ratio)
    if place.name and old is None:
        flags |= PLACE_NAME
        body += swf.cstring(place.name)
    if place.clip_depth and old is None:
        flags |= PLACE_CLIP_DEPTH
        body += struct.pack("<H", place.clip_depth)
    if place.events and old is None:
        flags |= PLACE_CLIP_ACTIONS
        body += clip_actions(place.events, version)
    if old is not None and (old.clip_depth, old.name, old.events) != (place.clip_depth, place.name, place.events):
        raise SceneError("depth %d: clip depth, name and events are set when an object is placed" % depth)
    if flags == PLACE_MOVE:
        return b""
    return swf.tag(TAG_PLACE_OBJECT2, bytes([flags]) + struct.pack("<H", depth) + body)


def timeline_tags(timeline, ids, version, before_frame=None):
    out = b""
    prev = {}
    for index, frame in enumerate(timeline.frames):
        for depth in sorted(prev):
            if depth not in frame:
                out += swf.tag(TAG_REMOVE_OBJECT2, struct.pack("<H", depth))
        if before_frame:
            # As movie writers do: remove, free and define, then place.
            out += before_frame(index)
        for depth in sorted(frame):
            out += place_tag(depth, frame[depth], prev.get(depth), ids[frame[depth].char], version)
        label = getattr(timeline, "labels", {}).get(index)
        if label:
            out += swf.tag(TAG_FRAME_LABEL, swf.cstring(label))
        out += swf.tag(TAG_SHOW_FRAME, b"")
        prev = frame
    return out


def write_scene(scene, version, compress=False):
    """The movie of a scene, deterministic: the same scene gives the same bytes.
    Ids follow the order of definition; a sprite may place any character,
    itself included (fault scenes do)."""
    if not 1 <= len(scene.frames) <= 65535:
        raise SceneError("%s: a movie has 1 to 65535 frames" % scene.name)
    ids = {name: i + 1 for i, name in enumerate(scene.characters)}
    tags = b""
    if version >= 8:
        tags += swf.tag(TAG_FILE_ATTRIBUTES, struct.pack("<I", 0))
    tags += swf.tag(TAG_SET_BACKGROUND_COLOR, bytes(scene.background))
    for name, char in scene.characters.items():
        char_id = ids[name]
        if isinstance(char, Shape):
            tags += write_shape(char_id, char, version, ids)
        elif isinstance(char, Bitmap):
            tags += write_bitmap(char_id, char)
        elif isinstance(char, MorphShape):
            tags += write_morph(char_id, char, version, ids)
        elif isinstance(char, Button):
            tags += write_button(char_id, char, ids)
        elif isinstance(char, Font):
            tags += write_font(char_id, char, version)
        elif isinstance(char, StaticText):
            tags += write_text(char_id, char, scene.characters[char.font], ids[char.font])
        elif isinstance(char, Sprite):
            inner = timeline_tags(char, ids, version) + swf.tag(0, b"")
            tags += swf.tag(TAG_DEFINE_SPRITE, struct.pack("<HH", char_id, len(char.frames)) + inner)
            if char.grid:
                tags += swf.tag(TAG_DEFINE_SCALING_GRID, struct.pack("<H", char_id) + swf.rectangle(*char.grid))
        else:
            raise SceneError("%s: character %r cannot be written" % (scene.name, name))

    def redefinitions(index):
        out = b""
        for name, bitmap in sorted(scene.redefine.get(index, {}).items()):
            out += swf.tag(TAG_FREE_CHARACTER, struct.pack("<H", ids[name])) + write_bitmap(ids[name], bitmap)
        return out
    tags += timeline_tags(scene, ids, version, redefinitions) + swf.tag(0, b"")
    return swf.movie(version, tags, scene.stage[0], scene.stage[1], scene.rate,
                     len(scene.frames), compress)
