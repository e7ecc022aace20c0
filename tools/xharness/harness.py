"""Drives a program in a real X window for end-to-end tests: a private Xvfb
display, the program started on it, its window found by title, the drawing
area captured, keys and pointer moves sent with xdotool.

Every wait is bounded, and everything started here is ended by its process id
whatever the outcome (use the classes as context managers). A display number
whose lock file or socket exists is skipped, never reused.
"""

import os
import signal
import subprocess
import time

from Xlib import X, display as xdisplay, error as xerror

FIRST_DISPLAY = 90
LAST_DISPLAY = 189
STARTUP_SECONDS = 15.0
# Captures are bounded: no test needs more than this many pixels in one.
MAX_CAPTURE_PIXELS = 4096 * 4096


class HarnessError(Exception):
    pass


def _wait_until(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %.1f s waiting for %s" % (seconds, what))
        time.sleep(0.05)


def _end_process(proc, grace=3.0):
    """Ends a child by its process id: SIGTERM, then SIGKILL after the grace."""
    if proc is None or proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=grace)


def _display_in_use(number):
    return (os.path.exists("/tmp/.X%d-lock" % number)
            or os.path.exists("/tmp/.X11-unix/X%d" % number))


class VirtualDisplay:
    """An Xvfb server on the first free display number from FIRST_DISPLAY."""

    def __init__(self, width=1280, height=1024, depth=24):
        self.size = (width, height, depth)
        self.number = None
        self.proc = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    @property
    def name(self):
        return ":%d" % self.number

    def start(self):
        width, height, depth = self.size
        for number in range(FIRST_DISPLAY, LAST_DISPLAY + 1):
            if _display_in_use(number):
                continue
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx%d" % (width, height, depth),
                 "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            socket = "/tmp/.X11-unix/X%d" % number
            try:
                _wait_until(lambda: os.path.exists(socket) or proc.poll() is not None,
                            STARTUP_SECONDS, "Xvfb on :%d" % number)
            except HarnessError:
                _end_process(proc)
                raise
            if proc.poll() is None:
                self.number, self.proc = number, proc
                return
            # Another server took the number between our look and its start.
            proc.wait()
        raise HarnessError("no free display number in :%d to :%d" % (FIRST_DISPLAY, LAST_DISPLAY))

    def stop(self):
        _end_process(self.proc)
        self.proc = None

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env


class Program:
    """A program started on a virtual display, with its window found by title."""

    def __init__(self, vdisplay, argv, title, log_path=None):
        self.vdisplay = vdisplay
        self.argv = argv
        self.title = title
        self.log_path = log_path
        self.proc = None
        self.conn = None
        self.window = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, seconds=STARTUP_SECONDS):
        log = open(self.log_path, "wb") if self.log_path else subprocess.DEVNULL
        try:
            self.proc = subprocess.Popen(self.argv, env=self.vdisplay.env(),
                                         stdout=log, stderr=subprocess.STDOUT)
        finally:
            if self.log_path:
                log.close()
        self.conn = xdisplay.Display(self.vdisplay.name)

        def found():
            if self.proc.poll() is not None:
                raise HarnessError("%s ended with status %d before its window appeared"
                                   % (self.argv[0], self.proc.returncode))
            return self._find_window(self.conn.screen().root)
        try:
            self.window = _wait_until(found, seconds, "a window titled %r" % self.title)
            _wait_until(self._is_viewable, seconds, "the window to be mapped")
        except HarnessError:
            self.stop()
            raise

    def stop(self):
        _end_process(self.proc)
        if self.conn is not None:
            self.conn.close()
            self.conn = None

    @property
    def returncode(self):
        return self.proc.poll() if self.proc else None

    def wait(self, seconds):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s did not end within %.1f s" % (self.argv[0], seconds))

    def _title_of(self, window):
        try:
            utf8 = self.conn.get_atom("UTF8_STRING")
            prop = window.get_full_property(self.conn.get_atom("_NET_WM_NAME"), utf8)
            if prop is not None:
                value = prop.value
                return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
            name = window.get_wm_name()
            return name.decode("latin-1") if isinstance(name, bytes) else name
        except xerror.XError:
            return None

    def _find_window(self, root):
        pending = [root]
        while pending:
            window = pending.pop()
            if self._title_of(window) == self.title:
                return window
            try:
                pending.extend(window.query_tree().children)
            except xerror.XError:
                continue
        return None

    def _is_viewable(self):
        try:
            return self.window.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def drawing_area(self):
        """The largest descendant window of the program's window (the area it
        draws the movie in), or the window itself when it has none."""
        best, best_size = self.window, 0
        pending = [self.window]
        while pending:
            window = pending.pop()
            try:
                geometry = window.get_geometry()
                attrs = window.get_attributes()
                children = window.query_tree().children
            except xerror.XError:
                continue
            # Input-only windows (GTK makes them for events) hold no pixels.
            if (window is not self.window and attrs.map_state == X.IsViewable
                    and attrs.win_class == X.InputOutput):
                size = geometry.width * geometry.height
                if size > best_size:
                    best, best_size = window, size
            pending.extend(children)
        return best

    def capture(self, window=None):
        """(width, height, rgb bytes) of a window's contents, read from the
        server's frame buffer (Xvfb has no compositor: what is shown is there)."""
        window = window or self.drawing_area()
        geometry = window.get_geometry()
        width, height = geometry.width, geometry.height
        if width * height > MAX_CAPTURE_PIXELS or width <= 0 or height <= 0:
            raise HarnessError("capture of %dx%d pixels refused" % (width, height))
        # Read through the root window: a window partly off the screen cannot
        # be read directly, and only the drawing area's rectangle is read.
        root = self.conn.screen().root
        origin = window.translate_coords(root, 0, 0)
        x, y = -origin.x, -origin.y
        screen = root.get_geometry()
        if x < 0 or y < 0 or x + width > screen.width or y + height > screen.height:
            raise HarnessError("the drawing area at %d,%d (%dx%d) is not wholly on the screen"
                               % (x, y, width, height))
        image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data if isinstance(image.data, bytes) else bytes(image.data, "latin-1")
        return width, height, _zpixmap_to_rgb(data, width, height, image.depth)

    def xdotool(self, *args, seconds=10.0):
        try:
            subprocess.run(["xdotool"] + [str(a) for a in args], env=self.vdisplay.env(),
                           check=True, capture_output=True, timeout=seconds)
        except subprocess.CalledProcessError as e:
            raise HarnessError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                           e.stderr.decode(errors="replace")))
        except subprocess.TimeoutExpired:
            raise HarnessError("xdotool %s did not finish within %.1f s" % (" ".join(map(str, args)), seconds))

    def key(self, keys):
        """Sends keys (xdotool names, e.g. "ctrl+l") to the program's window."""
        self.xdotool("windowfocus", "--sync", self.window.id)
        self.xdotool("key", "--window", self.window.id, keys)

    def move_pointer(self, x, y, window=None):
        """Moves the pointer to (x, y) inside a window (default: the drawing area)."""
        window = window or self.drawing_area()
        self.xdotool("mousemove", "--window", window.id, x, y)

    def click(self, button=1):
        self.xdotool("click", button)

    def wait_for_capture(self, predicate, seconds, what):
        """Captures until predicate(width, height, rgb) holds, within the bound."""
        return _wait_until(lambda: (lambda c: c if predicate(*c) else None)(self.capture()),
                           seconds, what)


def _zpixmap_to_rgb(data, width, height, depth):
    if depth not in (24, 32):
        raise HarnessError("captures of depth %d are not supported" % depth)
    stride = len(data) // height if height else 0
    if stride < width * 4:
        raise HarnessError("capture is shorter than its size")
    out = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        o = y * width * 3
        # 24-bit TrueColor in a 32-bit little-endian word: B, G, R, pad.
        out[o:o + 3 * width:3] = row[2::4]
        out[o + 1:o + 3 * width:3] = row[1::4]
        out[o + 2:o + 3 * width:3] = row[0::4]
    return bytes(out)
