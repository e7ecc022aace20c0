"""A platform window showing a view's frames under Xvfb: the display context
chosen at depths 24, 16 and 8, the picture on the screen against the frame
the probe drew (four quadrants: red, green, blue, white), repaints after
another client's window covered it, and resizes under the sanitizers; with
no window manager, with openbox and with matchbox. Pointer and keys from
xdotool reach the view with the in-input-event flag set only for presses,
releases and keys. Full screen under openbox scales the content's source
rectangle with letterbox bars and Escape leaves it; without a window
manager it is refused."""

import os
import re
import signal
import subprocess
import time
import unittest

from Xlib import X

from xharness import harness

PROBE = os.environ.get("VIREO_DISPLAY_PROBE", "vireo_display_probe")
TITLE = "vireo display probe"
QUADRANTS = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255))


def expected_colour(x, y, width, height):
    return QUADRANTS[(1 if x >= width // 2 else 0) + (2 if y >= height // 2 else 0)]


def capture_any_depth(prog, window):
    """(width, height, rgb) of a window at depth 24, 16 (RGB565) or 8 (the
    default colour map's entries)."""
    root = prog.conn.screen().root
    depth = root.get_geometry().depth
    if depth >= 24:
        return prog.capture(window)
    geometry = window.get_geometry()
    width, height = geometry.width, geometry.height
    origin = window.translate_coords(root, 0, 0)
    image = root.get_image(-origin.x, -origin.y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data if isinstance(image.data, bytes) else bytes(image.data, "latin-1")
    stride = len(data) // height
    out = bytearray(width * height * 3)
    if depth == 16:
        for y in range(height):
            for x in range(width):
                v = data[y * stride + 2 * x] | data[y * stride + 2 * x + 1] << 8
                r, g, b = v >> 11, (v >> 5) & 0x3F, v & 0x1F
                o = (y * width + x) * 3
                out[o:o + 3] = bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)))
        return width, height, bytes(out)
    colormap = prog.conn.screen().default_colormap
    pixels = sorted(set(data[y * stride + x] for y in range(height) for x in range(width)))
    colours = dict(zip(pixels, ((c.red >> 8, c.green >> 8, c.blue >> 8)
                                for c in colormap.query_colors(pixels))))
    for y in range(height):
        for x in range(width):
            o = (y * width + x) * 3
            out[o:o + 3] = bytes(colours[data[y * stride + x]])
    return width, height, bytes(out)


def pattern_mismatches(width, height, rgb, tolerance, region=None):
    """Pixels (at most a few) that differ from the pattern by more than the
    tolerance in any channel; region limits the check to (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = region or (0, 0, width, height)
    bad = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            o = (y * width + x) * 3
            want = expected_colour(x, y, width, height)
            if any(abs(rgb[o + i] - want[i]) > tolerance for i in range(3)):
                bad.append((x, y, tuple(rgb[o:o + 3]), want))
                if len(bad) > 4:
                    return bad
    return bad


class WindowManager:
    """A window manager started on the display and ended by its process id."""

    def __init__(self, vd, argv):
        self.vd, self.argv, self.proc = vd, argv, None

    def __enter__(self):
        if self.argv:
            self.proc = subprocess.Popen(self.argv, env=self.vd.env(),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        harness._end_process(self.proc)


class ProbeRun:
    """The probe on a display, its log read for the context lines."""

    def __init__(self, vd, log_path, width=320, height=240):
        self.log_path = log_path
        self.prog = harness.Program(vd, [PROBE, str(width), str(height)], TITLE, log_path=log_path)

    def __enter__(self):
        self.prog.start()
        return self

    def __exit__(self, *exc):
        self.prog.stop()

    def contexts(self):
        with open(self.log_path, errors="replace") as log:
            return re.findall(r"^context (\S+) (\d+)x(\d+) format (\d+)$", log.read(), re.M)

    def wait_for_context(self, width, height, seconds=10):
        def found():
            return [c for c in self.contexts() if (int(c[1]), int(c[2])) == (width, height)]
        return harness._wait_until(found, seconds, "a %dx%d display context" % (width, height))[-1]

    def wait_for_pattern(self, tolerance, seconds=10, region=None):
        area = self.prog.drawing_area()
        last = []

        def shown():
            width, height, rgb = capture_any_depth(self.prog, area)
            last[:] = pattern_mismatches(width, height, rgb, tolerance, region)
            return not last
        try:
            harness._wait_until(shown, seconds, "the test pattern")
        except harness.HarnessError:
            raise AssertionError("pattern not shown; first differences: %r" % (last,))

    def lines(self, pattern):
        with open(self.log_path, errors="replace") as log:
            return re.findall(pattern, log.read(), re.M)

    def wait_for_lines(self, pattern, count=1, seconds=10):
        def found():
            lines = self.lines(pattern)
            return lines if len(lines) >= count else None
        return harness._wait_until(found, seconds, "%d line(s) matching %r" % (count, pattern))

    def end(self):
        """Ends the probe with SIGTERM and returns its status (its leak check
        runs on the way out)."""
        self.prog.proc.send_signal(signal.SIGTERM)
        return self.prog.wait(20)


class DisplayTest(unittest.TestCase):
    def log_path(self, name):
        folder = os.environ.get("VIREO_TEST_LOGS", "/tmp")
        return os.path.join(folder, "vireo-display-%d-%s.log" % (os.getpid(), name))

    def test_context_and_picture_at_each_depth(self):
        # depth, expected description, pixel format, tolerance per channel
        cases = ((24, "GdkImage,", "2", 0), (16, "GdkImage,", "0", 8), (8, "Gdk,", "2", 64))
        for depth, description, pixel_format, tolerance in cases:
            with self.subTest(depth=depth), harness.VirtualDisplay(depth=depth) as vd:
                with ProbeRun(vd, self.log_path("depth%d" % depth)) as run:
                    context = run.wait_for_context(320, 240)
                    self.assertEqual(context[0], description)
                    self.assertEqual(context[3], pixel_format)
                    area = run.prog.drawing_area().get_geometry()
                    self.assertEqual((area.width, area.height), (320, 240))
                    run.wait_for_pattern(tolerance)
                    self.assertEqual(run.end(), 0)

    def test_covered_and_partly_covered_areas_are_repainted(self):
        with harness.VirtualDisplay() as vd, ProbeRun(vd, self.log_path("expose")) as run:
            run.wait_for_context(320, 240)
            run.wait_for_pattern(0)
            conn = run.prog.conn
            root = conn.screen().root
            area = run.prog.drawing_area()
            origin = area.translate_coords(root, 0, 0)
            # A second client's window over the whole area, then one over a
            # corner only: each time the uncovered pixels come back.
            for x, y, w, h in ((0, 0, 320, 240), (100, 60, 90, 70)):
                cover = root.create_window(-origin.x + x, -origin.y + y, w, h, 0, X.CopyFromParent,
                                           background_pixel=conn.screen().black_pixel,
                                           override_redirect=True)
                cover.map()
                conn.sync()
                harness._wait_until(
                    lambda: capture_any_depth(run.prog, area)[2][((y + 5) * 320 + x + 5) * 3:][:3] == b"\0\0\0",
                    10, "the covering window")
                cover.destroy()
                conn.sync()
                run.wait_for_pattern(0)
            self.assertEqual(run.end(), 0)

    def test_resizes_make_new_back_buffers(self):
        with harness.VirtualDisplay() as vd, ProbeRun(vd, self.log_path("resize")) as run:
            run.wait_for_context(320, 240)
            window = run.prog.window.id
            run.prog.xdotool("windowsize", window, 400, 300)
            run.wait_for_context(400, 300)
            run.wait_for_pattern(0)
            # A hundred resizes in a row: the sanitizers watch every back
            # buffer made and freed on the way.
            for i in range(100):
                run.prog.xdotool("windowsize", window, 200 + (i % 7) * 30, 150 + (i % 5) * 25)
            run.prog.xdotool("windowsize", window, 360, 270)
            run.wait_for_context(360, 270)
            run.wait_for_pattern(0)
            self.assertEqual(run.end(), 0)

    def test_pointer_and_keys_reach_the_view(self):
        with harness.VirtualDisplay() as vd, ProbeRun(vd, self.log_path("input")) as run:
            run.wait_for_context(320, 240)
            prog = run.prog
            area = prog.drawing_area()
            prog.move_pointer(50, 40, area)
            self.assertIn(("50", "40", "0"), run.wait_for_lines(r"^move (\d+) (\d+) input (\d)$"))
            run.wait_for_lines(r"^cursor 1$")
            prog.click(1)
            self.assertEqual(run.wait_for_lines(r"^down (\d+) (\d+) input (\d)$")[-1], ("50", "40", "1"))
            self.assertEqual(run.wait_for_lines(r"^up (\d+) (\d+) input (\d)$")[-1], ("50", "40", "1"))
            # The click gave the drawing area the keyboard focus.
            key_line = r"^key (-?\d+) (down|up) (shift|-) (control|-) location (\d+)$"
            cases = (("a", ("97", "down", "-", "-", "0")),
                     ("ctrl+c", ("10", "down", "-", "-", "0")),
                     ("KP_7", ("55", "down", "-", "-", "3")),
                     ("shift+Tab", ("18", "down", "shift", "-", "0")),
                     ("Escape", ("19", "down", "-", "-", "0")))
            # Modifiers arrive as keys of their own (Control 102, Shift 101):
            # each case looks for its key among the lines it added. The
            # probe samples the view's last key, so the release waits for
            # the press to be seen.
            for keys, expected in cases:
                seen = len(run.lines(key_line))
                prog.xdotool("keydown", "--window", area.id, keys)
                try:
                    harness._wait_until(lambda: expected in run.lines(key_line)[seen:], 10, keys)
                except harness.HarnessError:
                    self.fail("%s: %r not among %r" % (keys, expected, run.lines(key_line)[seen:]))
                prog.xdotool("keyup", "--window", area.id, keys)
                harness._wait_until(lambda: run.lines(key_line)[-1][1] == "up", 10, keys + " released")
            self.assertEqual(run.end(), 0)

    def test_full_screen_letterbox_and_escape_under_openbox(self):
        with harness.VirtualDisplay() as vd, WindowManager(vd, ["openbox", "--sm-disable"]):
            with ProbeRun(vd, self.log_path("fullscreen")) as run:
                run.wait_for_context(320, 240)
                run.wait_for_pattern(0)
                # The frame's extents come from the manager's property.
                harness._wait_until(lambda: [e for e in run.lines(r"^extents (\d+) (\d+) (\d+) (\d+)$")
                                             if e != ("0", "0", "0", "0")], 10, "openbox's frame extents")
                run.prog.proc.send_signal(signal.SIGUSR1)
                run.wait_for_lines(r"^fullscreen 1$")
                run.wait_for_context(1280, 1024)
                # The 320 x 240 source scaled by 4 to 1280 x 960 at (0, 32);
                # bars of the background (0x336699) above and below. Points
                # near the quadrant edges (bilinear blends) are not checked.
                root = run.prog.conn.screen().root

                def letterboxed():
                    image = root.get_image(0, 0, 1280, 1024, X.ZPixmap, 0xFFFFFFFF)
                    data = image.data if isinstance(image.data, bytes) else bytes(image.data, "latin-1")
                    for y in range(2, 1024, 15):
                        for x in range(2, 1280, 15):
                            if 32 <= y < 992:
                                if abs(x - 640) < 8 or abs(y - 512) < 8:
                                    continue
                                want = expected_colour(x, y - 32, 1280, 960)
                            else:
                                want = (0x33, 0x66, 0x99)
                            o = (y * 1280 + x) * 4
                            if (data[o + 2], data[o + 1], data[o]) != want:
                                return False
                    return True
                harness._wait_until(letterboxed, 10, "the letterboxed full-screen picture")
                run.prog.key("Escape")
                run.wait_for_context(320, 240)
                harness._wait_until(lambda: len([c for c in run.contexts() if c[1:3] == ("320", "240")]) >= 2,
                                    10, "a windowed context again")
                run.wait_for_pattern(0)
                self.assertEqual(run.end(), 0)

    def test_full_screen_refused_without_window_manager(self):
        with harness.VirtualDisplay() as vd, ProbeRun(vd, self.log_path("nowm")) as run:
            run.wait_for_context(320, 240)
            run.prog.proc.send_signal(signal.SIGUSR1)
            run.wait_for_lines(r"^fullscreen 0$")
            self.assertEqual(run.lines(r"^extents (.*)$"), ["0 0 0 0"])
            run.wait_for_pattern(0)
            self.assertEqual(run.end(), 0)

    def test_capture_is_clipped_to_the_drawing_window(self):
        with harness.VirtualDisplay() as vd, ProbeRun(vd, self.log_path("capture")) as run:
            run.wait_for_context(320, 240)
            run.prog.proc.send_signal(signal.SIGUSR2)
            self.assertEqual(run.wait_for_lines(r"^capture (\d+)x(\d+)$")[-1], ("320", "240"))
            self.assertEqual(run.end(), 0)

    def test_size_requests_stay_inside_the_work_area(self):
        # The work area is another client's property: a well-formed one
        # bounds the window, a malformed one (negative, beyond the screen,
        # the wrong type or too short) is ignored for the monitor's bounds.
        from Xlib import Xatom
        cases = (("well formed", Xatom.CARDINAL, 32, [0, 0, 800, 600], (800, 600)),
                 ("negative", Xatom.CARDINAL, 32, [0, 0, 0xFFFFFFFB, 600], (1280, 1024)),
                 ("beyond the screen", Xatom.CARDINAL, 32, [0, 0, 5000, 600], (1280, 1024)),
                 ("wrong type", Xatom.INTEGER, 32, [0, 0, 800, 600], (1280, 1024)),
                 ("too short", Xatom.CARDINAL, 32, [0, 0, 800], (1280, 1024)),
                 ("format 16", Xatom.CARDINAL, 16, [0, 0, 800, 600], (1280, 1024)))
        for name, kind, fmt, items, limit in cases:
            with self.subTest(case=name), harness.VirtualDisplay() as vd:
                from Xlib import display as xdisplay
                conn = xdisplay.Display(vd.name)
                root = conn.screen().root
                root.change_property(conn.intern_atom("_NET_WORKAREA"), kind, fmt, items)
                conn.sync()
                run = ProbeRun(vd, self.log_path("workarea"), width=100000, height=100000)
                with run:
                    context = harness._wait_until(lambda: run.contexts(), 10, "a display context")[-1]
                    self.assertLessEqual(int(context[1]), limit[0])
                    self.assertLessEqual(int(context[2]), limit[1])
                    self.assertGreater(int(context[1]), 100)
                    self.assertEqual(run.end(), 0)
                conn.close()

    def test_picture_under_window_managers(self):
        managers = (("openbox", ["openbox", "--sm-disable"]),
                    ("matchbox", ["matchbox-window-manager", "-use_titlebar", "no"]))
        for name, argv in managers:
            with self.subTest(manager=name), harness.VirtualDisplay() as vd, WindowManager(vd, argv):
                with ProbeRun(vd, self.log_path(name)) as run:
                    # The manager may place and size the window its own way:
                    # the context follows the drawing area's size.
                    def current():
                        g = run.prog.drawing_area().get_geometry()
                        found = [c for c in run.contexts() if (int(c[1]), int(c[2])) == (g.width, g.height)]
                        return found[-1] if found else None
                    context = harness._wait_until(current, 10, "a context of the drawing area's size")
                    self.assertEqual(context[0], "GdkImage,")
                    run.wait_for_pattern(0)
                    self.assertEqual(run.end(), 0)


if __name__ == "__main__":
    unittest.main()
