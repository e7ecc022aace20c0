"""Classic test movies from a JSON description.

    {"version": 8, "width": 550, "height": 400, "frameRate": 12,
     "background": "#ffffff", "fileAttributes": 0,
     "scriptLimits": {"recursion": 256, "timeout": 15}, "compress": false,
     "functions": 2, "codepage": "cp1252",
     "frames": [[tag, ...], ...]}

Each frame is a list of tags, closed by ShowFrame. A tag is an object with one
of the keys doAction, doInitAction (with "sprite"), frameLabel, defineSprite
(with "frames"), defineShape, defineButton2, defineEditText, place, remove,
exportAssets, raw. Code is {"source": path} or {"sources": [paths]} or
{"sources": "pattern"} (classic source, compiled into one block; a pattern's
files in file-name order), {"asm": path} or {"inline": text}
(assembler, written exactly as given). Paths are relative to the description.
"""

import glob
import json
import os
import struct

from vs3 import swf as S

from . import asm as A

TAG_SET_BACKGROUND_COLOR = 9
TAG_DEFINE_SHAPE = 2
TAG_DO_ACTION = 12
TAG_PLACE_OBJECT2 = 26
TAG_REMOVE_OBJECT2 = 28
TAG_DEFINE_EDIT_TEXT = 37
TAG_DEFINE_SPRITE = 39
TAG_FRAME_LABEL = 43
TAG_DEFINE_BUTTON2 = 34
TAG_EXPORT_ASSETS = 56
TAG_DO_INIT_ACTION = 59
TAG_SCRIPT_LIMITS = 65

# Clip event flags, bit 0 first (16 bits wide up to SWF 5, 32 from 6).
CLIP_EVENTS = ["load", "enterFrame", "unload", "mouseMove", "mouseDown", "mouseUp", "keyDown", "keyUp",
               "data", "initialize", "press", "release", "releaseOutside", "rollOver", "rollOut",
               "dragOver", "dragOut", "keyPress", "construct"]
CLIP_KEY_PRESS = 1 << CLIP_EVENTS.index("keyPress")

# Button condition transitions, bit 0 first; the key code sits in bits 9 to 15.
BUTTON_CONDITIONS = ["idleToOverUp", "overUpToIdle", "overUpToOverDown", "overDownToOverUp",
                     "overDownToOutDown", "outDownToOverDown", "outDownToIdle", "idleToOverDown",
                     "overDownToIdle"]
BUTTON_STATES = ["up", "over", "down", "hit"]


class MovieError(Exception):
    """A description that cannot make a movie."""


class BitWriter:
    def __init__(self):
        self.bits = []

    def u(self, n, v):
        if v < 0 or v >= (1 << n):
            raise MovieError("%d does not fit in %d bits" % (v, n))
        self.bits += [(v >> (n - 1 - i)) & 1 for i in range(n)]

    def s(self, n, v):
        if not -(1 << (n - 1)) <= v < (1 << (n - 1)):
            raise MovieError("%d does not fit in %d signed bits" % (v, n))
        self.u(n, v & ((1 << n) - 1))

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def _sbits(*vals):
    return max(max(v.bit_length() + 1 if v >= 0 else (~v).bit_length() + 1 for v in vals), 2)


def _u16(v, what):
    if not isinstance(v, int) or not 0 <= v <= 65535:
        raise MovieError("%s %r does not fit in 16 bits" % (what, v))
    return struct.pack("<H", v)


def _rgb(text):
    t = text.lstrip("#")
    if len(t) != 6:
        raise MovieError("colour %r is not #rrggbb" % text)
    try:
        return bytes.fromhex(t)
    except ValueError:
        raise MovieError("colour %r is not #rrggbb" % text)


def _twips_rect(r):
    if not isinstance(r, list) or len(r) != 4:
        raise MovieError("a rectangle is [xmin, xmax, ymin, ymax] in pixels")
    return [int(round(v * 20)) for v in r]


def _matrix(x, y):
    w = BitWriter()
    w.u(1, 0)
    w.u(1, 0)
    tx, ty = int(round(x * 20)), int(round(y * 20))
    n = _sbits(tx, ty) if (tx or ty) else 0
    w.u(5, n)
    if n:
        w.s(n, tx)
        w.s(n, ty)
    return w.bytes()


class Writer:
    def __init__(self, desc, base, compile_code):
        self.d = desc
        self.base = base
        self.compile_code = compile_code
        self.version = desc.get("version", 8)
        if not isinstance(self.version, int) or not 1 <= self.version <= 255:
            raise MovieError("version %r is out of range" % self.version)
        self.codepage = desc.get("codepage", "cp1252")

    def text(self, s):
        """A NUL-terminated text of a tag, in the version's encoding."""
        try:
            raw = s.encode("utf-8" if self.version >= 6 else self.codepage)
        except (UnicodeEncodeError, LookupError) as e:
            raise MovieError("text %r cannot be written: %s" % (s, e))
        if b"\0" in raw:
            raise MovieError("text %r holds a NUL" % s)
        return raw + b"\0"

    def code(self, spec, what):
        if not isinstance(spec, dict):
            raise MovieError("%s: code is {source|sources|asm|inline: ...}" % what)
        if "source" in spec or "sources" in spec:
            paths = spec.get("sources") or [spec["source"]]
            if isinstance(paths, str):
                # A pattern: the matching files in file-name order.
                paths = sorted(glob.glob(os.path.join(self.base, paths)))
                if not paths:
                    raise MovieError("%s: no source matches %s" % (what, spec["sources"]))
            return self.compile_code([os.path.join(self.base, p) for p in paths], self.d)
        if "asm" in spec:
            path = os.path.join(self.base, spec["asm"])
            with open(path, encoding="utf-8") as f:
                return A.assemble_text(f.read(), path)
        if "inline" in spec:
            return A.assemble_text(spec["inline"], what)
        raise MovieError("%s: code is {source|sources|asm|inline: ...}" % what)

    def frames(self, frames, where):
        out = b""
        if not isinstance(frames, list):
            raise MovieError("%s: frames is a list of frames" % where)
        for i, frame in enumerate(frames):
            for j, t in enumerate(frame):
                out += self.tag(t, "%s frame %d tag %d" % (where, i + 1, j + 1))
            out += S.tag(S.TAG_SHOW_FRAME, b"")
        return out + S.tag(S.TAG_END, b""), len(frames)

    def tag(self, t, where):
        try:
            return self._tag(t, where)
        except (KeyError, TypeError, ValueError) as e:
            if isinstance(e, MovieError):
                raise
            raise MovieError("%s: bad tag %s: %s" % (where, json.dumps(t)[:80], e))

    def _tag(self, t, where):
        if "doAction" in t:
            return S.tag(TAG_DO_ACTION, self.code(t["doAction"], where), long_header=True)
        if "doInitAction" in t:
            return S.tag(TAG_DO_INIT_ACTION, _u16(t["sprite"], "sprite id") + self.code(t["doInitAction"], where))
        if "frameLabel" in t:
            return S.tag(TAG_FRAME_LABEL, self.text(t["frameLabel"]))
        if "defineSprite" in t:
            tags, count = self.frames(t["frames"], "%s sprite %d" % (where, t["defineSprite"]))
            return S.tag(TAG_DEFINE_SPRITE, _u16(t["defineSprite"], "sprite id") + _u16(count, "frame count") + tags)
        if "defineShape" in t:
            return S.tag(TAG_DEFINE_SHAPE, self.shape(t))
        if "defineButton2" in t:
            return S.tag(TAG_DEFINE_BUTTON2, self.button(t, where))
        if "defineEditText" in t:
            r = _twips_rect(t["rect"])
            flags = 0x8000 if "text" in t else 0
            p = _u16(t["defineEditText"], "character id") + S.rectangle(*r) + struct.pack(">H", flags)
            p += self.text(t.get("variable", ""))
            if "text" in t:
                p += self.text(t["text"])
            return S.tag(TAG_DEFINE_EDIT_TEXT, p)
        if "place" in t:
            return S.tag(TAG_PLACE_OBJECT2, self.place(t, where))
        if "remove" in t:
            return S.tag(TAG_REMOVE_OBJECT2, _u16(t["remove"], "depth"))
        if "exportAssets" in t:
            p = _u16(len(t["exportAssets"]), "export count")
            for cid, name in t["exportAssets"]:
                p += _u16(cid, "character id") + self.text(name)
            return S.tag(TAG_EXPORT_ASSETS, p)
        if "raw" in t:
            payload = bytes.fromhex(t.get("hex", ""))
            code = t["raw"]
            if not isinstance(code, int) or not 0 <= code < 1024:
                raise MovieError("%s: tag code %r does not fit in 10 bits" % (where, code))
            if "length" in t:
                n = t["length"]
                if not isinstance(n, int) or not 0 <= n < 2**31:
                    raise MovieError("%s: tag length %r is out of range" % (where, n))
                return struct.pack("<HI", (code << 6) | 0x3F, n) + payload
            return S.tag(code, payload)
        raise MovieError("%s: unknown tag %s" % (where, json.dumps(t)[:80]))

    def shape(self, t):
        x0, x1, y0, y1 = _twips_rect(t["rect"])
        p = _u16(t["defineShape"], "character id") + S.rectangle(x0, x1, y0, y1)
        p += b"\x01\x00" + _rgb(t.get("color", "#000000")) + b"\x00"   # one solid fill, no lines
        w = BitWriter()
        w.u(4, 1)
        w.u(4, 0)
        # Move to the top left corner with fill style 1, then four edges.
        w.u(1, 0)
        w.u(5, 0b00101)
        n = _sbits(x0, y0)
        w.u(5, n)
        w.s(n, x0)
        w.s(n, y0)
        w.u(1, 1)
        for dx, dy in ((x1 - x0, 0), (0, y1 - y0), (x0 - x1, 0), (0, y0 - y1)):
            d = dx or dy
            n = _sbits(d)
            w.u(1, 1)
            w.u(1, 1)
            w.u(4, n - 2)
            w.u(1, 0)
            w.u(1, 1 if dy else 0)
            w.s(n, d)
        w.u(6, 0)
        return p + w.bytes()

    def button(self, t, where):
        p = _u16(t["defineButton2"], "character id") + bytes([1 if t.get("menu") else 0])
        recs = b""
        for r in t.get("records", []):
            states = 0
            for s in r.get("states", BUTTON_STATES):
                states |= 1 << BUTTON_STATES.index(s)
            recs += bytes([states]) + _u16(r["id"], "character id") + _u16(r.get("depth", 1), "depth")
            recs += _matrix(r.get("x", 0), r.get("y", 0)) + b"\x00"    # no colour transform
        recs += b"\x00"
        actions = t.get("actions", [])
        conds = b""
        for i, a in enumerate(actions):
            c = 0
            for name in a.get("conditions", []):
                c |= 1 << BUTTON_CONDITIONS.index(name)
            key = a.get("key", 0)
            if not isinstance(key, int) or not 0 <= key < 128:
                raise MovieError("%s: key code %r does not fit in 7 bits" % (where, key))
            body = struct.pack("<H", c | (key << 9)) + self.code(a, "%s condition %d" % (where, i + 1))
            last = i == len(actions) - 1
            conds += _u16(0 if last else len(body) + 2, "condition record size") + body
        offset = 0 if not actions else len(recs) + 2
        return p + _u16(offset, "action offset") + recs + conds

    def place(self, t, where):
        flags = 0x02 | (0x01 if t.get("move") else 0)
        rest = b""
        if "x" in t or "y" in t:
            flags |= 0x04
            rest += _matrix(t.get("x", 0), t.get("y", 0))
        if "name" in t:
            flags |= 0x20
            rest += self.text(t["name"])
        if t.get("actions"):
            flags |= 0x80
            rest += self.clip_actions(t["actions"], where)
        return bytes([flags]) + _u16(t.get("depth", 1), "depth") + _u16(t["place"], "character id") + rest

    def clip_actions(self, actions, where):
        wide = self.version >= 6
        fmt = "<I" if wide else "<H"
        limit = (1 << 32) if wide else (1 << 16)
        recs, union = b"", 0
        for i, a in enumerate(actions):
            flags = 0
            for name in a["events"]:
                if name not in CLIP_EVENTS:
                    raise MovieError("%s: unknown clip event %r" % (where, name))
                flags |= 1 << CLIP_EVENTS.index(name)
            if flags >= limit:
                raise MovieError("%s: clip events %s need SWF 6 or later" % (where, a["events"]))
            body = b""
            if flags & CLIP_KEY_PRESS:
                body += bytes([a.get("key", 0)])
            body += self.code(a, "%s clip action %d" % (where, i + 1))
            recs += struct.pack(fmt, flags) + struct.pack("<I", len(body)) + body
            union |= flags
        return b"\x00\x00" + struct.pack(fmt, union) + recs + struct.pack(fmt, 0)

    def movie(self):
        d = self.d
        head = b""
        if "fileAttributes" in d:
            head += S.tag(S.TAG_FILE_ATTRIBUTES, struct.pack("<I", d["fileAttributes"]))
        if "scriptLimits" in d:
            sl = d["scriptLimits"]
            head += S.tag(TAG_SCRIPT_LIMITS, _u16(sl.get("recursion", 256), "recursion limit")
                          + _u16(sl.get("timeout", 15), "script timeout"))
        if "background" in d:
            head += S.tag(TAG_SET_BACKGROUND_COLOR, _rgb(d["background"]))
        tags, count = self.frames(d.get("frames", []), "movie")
        try:
            return S.movie(self.version, head + tags, d.get("width", 550), d.get("height", 400),
                           d.get("frameRate", 12), count, compress=bool(d.get("compress")))
        except S.SwfError as e:
            raise MovieError(str(e))


def write_movie(desc_path, compile_code):
    """The bytes of the movie a description file gives."""
    try:
        with open(desc_path, encoding="utf-8") as f:
            desc = json.load(f)
    except (json.JSONDecodeError, RecursionError) as e:
        raise MovieError("%s: %s" % (desc_path, e))
    if not isinstance(desc, dict):
        raise MovieError("%s: a description is a JSON object" % desc_path)
    try:
        return Writer(desc, os.path.dirname(os.path.abspath(desc_path)), compile_code).movie()
    except RecursionError:
        raise MovieError("%s: sprites nest too deeply" % desc_path)
    except (TypeError, ValueError, KeyError, AttributeError) as e:
        # A header field of the wrong kind (tags report their own).
        raise MovieError("%s: %s" % (desc_path, e))
