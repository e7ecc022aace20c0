"""The harness against a plain GTK window: it finds the window by title,
captures what it shows, sends keys and pointer moves, and leaves no process
behind."""

import os
import sys
import unittest

from xharness import harness

TEST_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testwindow.py")
RED, GREEN, BLUE = "ff0000", "00ff00", "0000ff"


def centre_pixel(width, height, rgb):
    o = ((height // 2) * width + width // 2) * 3
    return "%02x%02x%02x" % tuple(rgb[o:o + 3])


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


class HarnessTest(unittest.TestCase):
    def test_window_is_found_captured_and_driven(self):
        with harness.VirtualDisplay() as vd:
            argv = [sys.executable, TEST_WINDOW, "harness test window", RED, GREEN, BLUE]
            with harness.Program(vd, argv, "harness test window") as prog:
                prog.wait_for_capture(lambda *c: centre_pixel(*c) == RED, 10, "the first colour")
                prog.key("space")
                prog.wait_for_capture(lambda *c: centre_pixel(*c) == GREEN, 10, "the colour after a key")
                width, height, _ = prog.capture()
                prog.move_pointer(width // 2, height // 2)
                prog.wait_for_capture(lambda *c: centre_pixel(*c) == BLUE, 10, "the colour under the pointer")
                prog.key("ctrl+q")
                self.assertEqual(prog.wait(10), 0)

    def test_everything_started_is_ended(self):
        with harness.VirtualDisplay() as vd:
            server = vd.proc.pid
            prog = harness.Program(vd, [sys.executable, TEST_WINDOW, "left running", RED], "left running")
            prog.start()
            child = prog.proc.pid
            prog.stop()
            self.assertFalse(alive(child))
        self.assertFalse(alive(server))
        self.assertIsNone(vd.proc)

    def test_display_numbers_in_use_are_skipped(self):
        with harness.VirtualDisplay() as first, harness.VirtualDisplay() as second:
            self.assertNotEqual(first.number, second.number)

    def test_program_that_ends_early_is_reported_not_waited_for(self):
        with harness.VirtualDisplay() as vd:
            prog = harness.Program(vd, [sys.executable, "-c", "raise SystemExit(3)"], "never shown")
            with self.assertRaisesRegex(harness.HarnessError, "status 3"):
                prog.start(seconds=10)


if __name__ == "__main__":
    unittest.main()
