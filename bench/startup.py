#!/usr/bin/python3
"""Start-up time: from exec to the window being mapped, for dodore and a minimal Qt Widgets window.

Both run alternately in one private Xvfb; the time is taken from just before the process is started to the
MapNotify of its top-level window. Usage: bench/startup.py [build-dir] [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30

tmp = tempfile.mkdtemp()
read_fd, write_fd = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                        pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
os.close(write_fd)
name = ":" + os.fdopen(read_fd).readline().strip()
os.makedirs(f"{tmp}/runtime", mode=0o700)
env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=f"{tmp}/runtime")
# A session bus, as a desktop session has: without one every Qt program would start its own on the spot.
bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                       text=True, env=env)
env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
d = display.Display(name)
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
d.sync()


def time_to_map(cmd):
    while d.pending_events():
        d.next_event()
    started = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        event = d.next_event()
        if event.type == X.MapNotify and not event.override:
            elapsed = time.perf_counter() - started
            break
    proc.kill()
    proc.wait()
    return elapsed


programs = {
    "dodore": [f"{build}/dodore"],
    "minimal Qt window": [f"{build}/bench/minimal_window"],
    "minimal with a label": [f"{build}/bench/minimal_window", "label"],
}
times = {k: [] for k in programs}
for _ in range(3):  # warm the caches
    for cmd in programs.values():
        time_to_map(cmd)
for _ in range(runs):
    for label, cmd in programs.items():
        times[label].append(time_to_map(cmd) * 1000)

for label, values in times.items():
    print(f"{label:22s} median {statistics.median(values):7.1f} ms   min {min(values):7.1f} ms")
for base in ("minimal Qt window", "minimal with a label"):
    ratio = statistics.median(times["dodore"]) / statistics.median(times[base])
    print(f"dodore / {base:22s} {ratio:.2f}")
print("target: dodore / minimal Qt window <= 1.20")
bus.terminate()
xvfb.terminate()
shutil.rmtree(tmp, ignore_errors=True)
