"""The program's window under Xvfb: its title and size, the menu bar's
accelerators, the About box and the ends of the program (Ctrl+Q, SIGINT,
a fatal signal). The drawing area shows nothing yet."""

import glob
import os
import signal
import subprocess
import time
import unittest

from xharness import harness

PROGRAM = os.environ.get("VIREOPLAYER", "vireoplayer")
MOVIES = os.environ.get("VIREO_MOVIE", "")
TITLE = "Quarn Vireo Player 11,1,102,62"


def movie():
    found = sorted(glob.glob(os.path.join(MOVIES, "*.swf")))
    return found[0] if found else None


def windows_titled(vd, title):
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                         env=vd.env(), capture_output=True, text=True, timeout=10)
    return [line for line in out.stdout.split() if line]


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class WindowTest(unittest.TestCase):
    def test_window_menus_about_and_ctrl_q(self):
        with harness.VirtualDisplay() as vd:
            argv = [PROGRAM] + ([movie()] if movie() else [])
            with harness.Program(vd, argv, TITLE, log_path=os.environ.get("VIREO_LOG")) as prog:
                geometry = prog.window.get_geometry()
                self.assertEqual((geometry.width, geometry.height), (640, 520))
                # Help (Alt+H), its one item: the About box opens as a second
                # window of the same title.
                prog.key("alt+h")
                time.sleep(0.3)
                prog.key("Return")
                wait_for(lambda: len(windows_titled(vd, TITLE)) == 2, 10, "the About box")
                # Accelerators reach the main window again.
                prog.xdotool("windowfocus", "--sync", str(prog.window.id))
                # xdotool remaps keys it types; a short pause between keys
                # keeps one key's mapping from reaching the next.
                for key in ("ctrl+l", "ctrl+r", "ctrl+1", "ctrl+3", "ctrl+w"):
                    prog.key(key)
                    time.sleep(0.2)
                    self.assertIsNone(prog.returncode, "the window stays after " + key)
                try:
                    prog.key("ctrl+q")
                except harness.HarnessError:
                    pass  # the window went between the key's press and release
                self.assertEqual(prog.wait(10), 0)

    def test_sigint_and_abort_through_the_window(self):
        with harness.VirtualDisplay() as vd:
            for sig, status in ((signal.SIGINT, 0), (signal.SIGABRT, 1)):
                with harness.Program(vd, [PROGRAM], TITLE) as prog:
                    prog.proc.send_signal(sig)
                    self.assertEqual(prog.wait(10), status)


if __name__ == "__main__":
    unittest.main()
