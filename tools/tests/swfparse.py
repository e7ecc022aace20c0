#!/usr/bin/python3
"""Parses movies with Debian's python3-yaswfp, an SWF parser nobody here
wrote, and fails unless every tag reads and every action record consumes
exactly its declared length.

    swfparse.py MOVIE...

The parser needs a small shim, each part found by trying it on our movies:
- a tag it cannot read becomes a silent "failing object" instead of an
  error: the shim counts it as a failure;
- it fails on Push type 3 (undefined) and reads a Push double as one
  little-endian double, ignoring that the high half comes first: the shim
  reads Push values itself, by the record's type table;
- it has no names for the codes 0x89 (StrictMode) and 0x5F (the debugger
  break): the shim names them;
- it keeps clip actions and DoInitAction bodies as raw bytes: the shim runs
  the parser's own action reader on them.
"""

import io
import os
import struct
import sys

import yaswfp.swfparser as P

P.ACTION_NAMES.setdefault(0x89, "ActionStrictMode")
P.ACTION_NAMES.setdefault(0x5F, "ActionDebuggerBreak")

PUSH_WIDTH = {1: 4, 2: 0, 3: 0, 4: 1, 5: 1, 6: 8, 7: 4, 8: 1, 9: 2}


def _push(self, length):
    end = self._src.tell() + length
    while self._src.tell() < end:
        obj = P._make_object("ActionPush")
        obj.Type = P.unpack_ui8(self._src)
        if obj.Type == 0:
            obj.String = self._get_struct_string()
        elif obj.Type in PUSH_WIDTH:
            raw = self._src.read(PUSH_WIDTH[obj.Type])
            if len(raw) != PUSH_WIDTH[obj.Type]:
                raise ValueError("push value is truncated")
            if obj.Type == 6:
                obj.Double = struct.unpack("<d", raw[4:] + raw[:4])[0]
        else:
            raise RuntimeError("push type %d" % obj.Type)
        yield obj


P.SWFParser._handle_actionpush = _push


def actions_of(parser, raw):
    """The parser's own action reader on raw action bytes."""
    saved = parser._src
    parser._src = io.BytesIO(raw)
    try:
        acts = parser._generic_action_parser()
        if parser._src.tell() != len(raw):
            raise RuntimeError("%d bytes after End" % (len(raw) - parser._src.tell()))
        return acts
    finally:
        parser._src = saved


def clip_action_bodies(raw, version):
    """Action bytes of the clip-action records of a PlaceObject2 payload's tail."""
    fw, fmt = (4, "<I") if version >= 6 else (2, "<H")
    pos = 2 + fw
    while True:
        flags = struct.unpack_from(fmt, raw, pos)[0]
        pos += fw
        if not flags:
            return
        size = struct.unpack_from("<I", raw, pos)[0]
        pos += 4
        key = 1 if version >= 6 and flags & 0x20000 else 0
        yield raw[pos + key:pos + size]
        pos += size


def _raw_places(data):
    """PlaceObject2 payloads with clip actions, sprites included, in file order."""
    from vs3 import swf as S
    out = []

    def walk(stream):
        for code, p in stream:
            if code == 26 and p[:1] and p[0] & 0x80:
                out.append((code, p))
            elif code == 39:
                walk(S.iter_tag_stream(p, 4, "sprite"))
    _, body = S.read_movie(data)
    walk(S.iter_tags(body))
    return out


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    swf = P.SWFParser(io.BytesIO(data))
    problems = []
    count = [0]

    def walk(tags, where):
        for t in tags:
            name = getattr(t, "name", type(t).__name__)
            if type(t).__name__ in ("FailingObject",):
                problems.append("%s: %s could not be read" % (where, name))
            elif name == "DoInitAction":
                actions_of(swf, t.raw_payload[2:])
                count[0] += 1
            elif name == "DoAction":
                count[0] += 1
            elif name == "DefineSprite":
                walk(t.ControlTags, "%s sprite %d" % (where, t.CharacterID))
    walk(swf.tags, path)
    # Clip actions: the parser skips them; they follow the name it read.
    places = []

    def find(tags):
        for t in tags:
            name = getattr(t, "name", "")
            if name == "PlaceObject2" and t.PlaceFlagHasClipActions:
                places.append(t)
            elif name == "DefineSprite":
                find(t.ControlTags)
    find(swf.tags)
    payloads = [p for code, p in _raw_places(data)]
    for t, payload in zip(places, payloads):
        if not t.PlaceFlagHasName:
            problems.append("%s: a placement with clip actions and no name is not read here" % path)
            continue
        key = t.Name.encode("utf-8") + b"\0"
        tail = payload[payload.index(key, 5) + len(key):]
        for b in clip_action_bodies(tail, data[3]):
            actions_of(swf, b)
            count[0] += 1
    return problems, count[0]


def main(argv):
    status = 0
    for path in argv:
        try:
            problems, n = check(path)
        except (ValueError, RuntimeError, KeyError, struct.error) as e:
            problems, n = ["%s: %s" % (path, e)], 0
        for p in problems:
            print(p)
            status = 1
        if not problems:
            print("%s: %d action blocks read" % (path, n))
    return status


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    sys.exit(main(sys.argv[1:]))
