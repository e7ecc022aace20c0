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
- it keeps clip actions and DoInitAction bodies as raw bytes, and its clip
  action reader drops what it read (it returns nothing at the end flag): the
  shim keeps the records and runs the parser's own action reader on them.
"""

import io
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


def _clip_actions(self):
    """The parser's clip-action reading, keeping its records."""
    obj = P._make_object("ClipActions")
    width = 2 if self._version <= 5 else 4
    if P.unpack_ui16(self._src) != 0:
        raise ValueError("clip actions: reserved word is not 0")
    obj.AllEventFlags = self._src.read(width)
    obj.ClipActionRecords = []
    while True:
        flags = self._src.read(width)
        if len(flags) != width:
            raise ValueError("clip actions are truncated")
        if flags == b"\0" * width:
            return obj
        record = P._make_object("ClipActionRecord")
        record.EventFlags = int.from_bytes(flags, "little")
        size = P.unpack_ui32(self._src)
        record.Actions = self._src.read(size)
        if len(record.Actions) != size:
            raise ValueError("clip action record is truncated")
        obj.ClipActionRecords.append(record)


P.SWFParser._get_struct_clipactions = _clip_actions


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
            elif name == "PlaceObject2" and t.PlaceFlagHasClipActions:
                for record in t.ClipActions.ClipActionRecords:
                    # A key-press record starts with its key code (SWF 6 and later).
                    key = 1 if swf._version >= 6 and record.EventFlags & 0x20000 else 0
                    actions_of(swf, record.Actions[key:])
                    count[0] += 1
    walk(swf.tags, path)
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
    sys.exit(main(sys.argv[1:]))
