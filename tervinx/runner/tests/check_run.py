#!/usr/bin/python3
"""Runs tervinx_run on one input and checks the result.

  check_run.py RUNNER MODE INPUT [STEM]
    compares what the run printed with STEM.out, its exit status with the
    "// exit: N" line of STEM.as (default 0) and, when STEM.err exists, its
    standard error with that file; STEM defaults to INPUT without its
    extension. A "// timeout: S" line sets the runner's timeout (default 20).
  check_run.py RUNNER MODE INPUT --status N
    checks only the exit status (bad input).
MODE is interp, mixed or jit, or verify for a verify-only run."""

import os
import re
import subprocess
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    runner, mode, program = sys.argv[1:4]
    rest = sys.argv[4:]
    stem = rest[0] if rest and rest[0] != "--status" else os.path.splitext(program)[0]
    source = read(stem + ".as") if os.path.exists(stem + ".as") else ""
    m = re.search(r"^// timeout: (\d+)$", source, re.M)
    timeout = m.group(1) if m else "20"
    cmd = [runner, "--verify-only" if mode == "verify" else "--mode=" + mode, "--timeout=" + timeout, program]
    r = subprocess.run(cmd, capture_output=True, timeout=120)
    out, err = r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
    if rest[:1] == ["--status"]:
        if r.returncode != int(rest[1]):
            sys.stderr.write("exit status %d, want %s\nstderr:\n%s" % (r.returncode, rest[1], err))
            return 1
        return 0
    m = re.search(r"^// exit: (\d+)$", source, re.M)
    want_status = int(m.group(1)) if m else 0
    want_out = read(stem + ".out")
    want_err = read(stem + ".err") if os.path.exists(stem + ".err") else None
    ok = True
    if out != want_out:
        sys.stderr.write("stdout differs\n--- want\n%s--- got\n%s" % (want_out, out))
        ok = False
    if r.returncode != want_status:
        sys.stderr.write("exit status %d, want %d\n" % (r.returncode, want_status))
        ok = False
    if want_err is not None and err != want_err:
        sys.stderr.write("stderr differs\n--- want\n%s--- got\n%s" % (want_err, err))
        ok = False
    if not ok:
        sys.stderr.write("stderr was:\n%s" % err)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
