"""Fixtures for end-to-end tests: a private X server, a window manager, the real program, xclip."""
import io
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest
from PIL import Image

BUILD_DIR = Path(os.environ.get("DODORE_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
PROGRAM = BUILD_DIR / "dodore"
WINDOW_TITLE = "VYX v1.3"
CLIPOWNER = Path(__file__).with_name("clipowner.py")
# A window manager that honours a window's wish to offer no Close (openbox deliberately ignores it).
WM_COMMAND = ["metacity", "--sm-disable", "--replace"]


def png(width, height, colour):
    """A PNG of one colour."""
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, "PNG")
    return out.getvalue()


def jpeg_size_and_colour(path):
    """The size of a JPEG file and the colour at its centre; fails on anything but a JPEG."""
    with Image.open(path) as im:
        assert im.format == "JPEG"
        return im.size, im.convert("RGB").getpixel((im.width // 2, im.height // 2))


def close_to(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def wait_for(predicate, timeout=5.0, interval=0.05):
    """Polls predicate until it returns a true value or the timeout passes; returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class XServer:
    def __init__(self, tmp: Path):
        read_fd, write_fd = os.pipe()
        self.runtime = tmp / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=str(self.runtime),
                        QT_QPA_PLATFORM="xcb", HOME=str(tmp / "home"), LANG="C.UTF-8")
        self.env.pop("WAYLAND_DISPLAY", None)
        (tmp / "home").mkdir(exist_ok=True)
        self.wm = None

    def start_window_manager(self):
        self.wm = subprocess.Popen(WM_COMMAND, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The window manager announces itself on the root window once it manages the screen.
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout, timeout=10)

    def run(self, args, **kw):
        kw.setdefault("capture_output", True)
        kw.setdefault("text", True)
        return subprocess.run(args, env=self.env, **kw)

    def stop(self):
        for p in (self.wm, self.proc):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


@pytest.fixture
def xserver(tmp_path):
    server = XServer(tmp_path)
    yield server
    server.stop()


@pytest.fixture
def wm_xserver(xserver):
    xserver.start_window_manager()
    return xserver


class Program:
    """The real program, started from a copy of the binary in its own folder."""

    def __init__(self, server: XServer, folder: Path):
        self.server = server
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        self.exe = folder / "dodore"
        shutil.copy2(PROGRAM, self.exe)
        self.proc = None
        self.window = None

    def start(self, wait_window=True):
        self.proc = subprocess.Popen([str(self.exe)], env=self.server.env, cwd=self.folder,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if wait_window:
            self.window = self.find_window(WINDOW_TITLE)
            assert self.window, "the main window did not appear"
        return self

    def find_window(self, name, timeout=10):
        def search():
            r = self.server.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"])
            ids = r.stdout.split()
            return ids[0] if ids else None
        return wait_for(search, timeout=timeout)

    def geometry(self, window=None):
        """The window's client area on the screen as (x, y, width, height)."""
        r = self.server.run(["xwininfo", "-id", window or self.window])
        values = {}
        for line in r.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def frame_extents(self, window=None):
        """The window manager's frame around the client area as (left, right, top, bottom)."""
        r = self.server.run(["xprop", "-id", window or self.window, "_NET_FRAME_EXTENTS"])
        if "=" not in r.stdout:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in r.stdout.split("=", 1)[1].split(","))

    def click(self, x, y, window=None):
        """Clicks at a point of the client area, given in window coordinates."""
        self.server.run(["xdotool", "mousemove", "--window", window or self.window, str(x), str(y),
                         "click", "1"], check=True)

    def key(self, *keys, window=None):
        self.server.run(["xdotool", "key", "--window", window or self.window, *keys], check=True)

    def capture(self, x, y, width, height, window=None):
        """The pixels of a part of the client area, for comparing what the window shows at two moments."""
        from Xlib import X, display
        d = display.Display(self.server.display)
        try:
            target = d.create_resource_object("window", int(window or self.window))
            return target.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        finally:
            d.close()

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


@pytest.fixture
def program_factory(xserver, tmp_path):
    started = []

    def make(folder=None):
        p = Program(xserver, folder or tmp_path / f"app{len(started)}")
        started.append(p)
        return p

    yield make
    for p in started:
        p.stop()


class Clipboard:
    """The other program: xclip owns the CLIPBOARD selection with the data given."""

    def __init__(self, server: XServer):
        self.server = server
        self.owners = []

    def copy(self, data: bytes, target: str):
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", target, "-i"], env=self.server.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.stdin.write(data)
        p.stdin.close()
        self.owners.append(p)
        assert wait_for(lambda: target in self.targets()), "xclip did not take the clipboard"
        return p

    def targets(self):
        """The offered targets; none while the owner does not answer (a stopped one, say)."""
        try:
            r = self.server.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"], timeout=2)
        except subprocess.TimeoutExpired:
            return []
        return r.stdout.split() if r.returncode == 0 else []

    def read(self, target):
        r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target], env=self.server.env,
                           capture_output=True, timeout=10)
        return r.stdout if r.returncode == 0 else None

    def stop(self):
        for p in self.owners:
            if p.poll() is None:
                p.send_signal(signal.SIGCONT)
                p.kill()
                p.wait()


@pytest.fixture
def clipboard(xserver):
    c = Clipboard(xserver)
    yield c
    c.stop()


@pytest.fixture
def owner(xserver):
    """clipowner.py offering several targets at once."""
    started = []

    def start(tmp, **offers):
        args = []
        for i, (target, data) in enumerate(offers.items()):
            path = tmp / f"offer{i}"
            path.write_bytes(data)
            args.append(f"{target.replace('__', '/')}={path}")
        p = subprocess.Popen(["/usr/bin/python3", str(CLIPOWNER), *args], env=xserver.env, text=True,
                             stdout=subprocess.PIPE)
        started.append(p)
        assert p.stdout.readline().strip() == "ready"
        return p

    yield start
    for p in started:
        if p.poll() is None:
            p.kill()
            p.wait()
