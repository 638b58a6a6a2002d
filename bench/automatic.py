#!/usr/bin/python3
"""Automatic mode under load: soak, races, idle cost and latency, on a private Xvfb with xclip.

Usage: bench/automatic.py [build-dir] [soak|races|idle|latency|all] [count]
"""
import io
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
os.environ.setdefault("DODORE_BUILD_DIR", os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build"))

import conftest  # noqa: E402  (the end-to-end fixtures: private X server, the program)
from PIL import Image  # noqa: E402

ON_OFF = (89 + 21, 46 + 9)
what = sys.argv[2] if len(sys.argv) > 2 else "all"
count = int(sys.argv[3]) if len(sys.argv) > 3 else None


def png(width, height, colour, mode="RGB"):
    out = io.BytesIO()
    Image.new(mode, (width, height), colour).save(out, "PNG", compress_level=1)
    return out.getvalue()


def marker(i):
    """A colour per picture number, far enough apart to survive JPEG."""
    return (i % 10 * 25, i // 10 % 10 * 25, i // 100 % 10 * 25)


def copy(server, data, loops=None):
    """xclip owns the clipboard with the picture; it ends when it loses the clipboard (or after `loops`)."""
    args = ["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"]
    if loops:
        args[1:1] = ["-loops", str(loops)]
    p = subprocess.Popen(args, env=server.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    p.stdin.write(data)
    p.stdin.close()
    return p


def start(tmp):
    server = conftest.XServer(tmp)
    program = conftest.Program(server, tmp / "app").start()
    program.click(*ON_OFF)
    return server, program


def files(folder):
    return sorted(folder.glob("vyx*.jpg"), key=lambda p: int(p.stem[3:]))


def soak(tmp, n=1000):
    server, program = start(tmp)
    started = time.monotonic()
    for i in range(n):
        owner = copy(server, png(64, 48, marker(i)))
        owner.wait(30)  # taken: the emptying ends xclip's ownership
    written = conftest.wait_for(lambda: len(files(program.folder)) >= n, timeout=10) and files(program.folder)
    elapsed = time.monotonic() - started
    seen = []
    for path in files(program.folder):
        with Image.open(path) as im:
            colour = im.convert("RGB").getpixel((32, 24))
        seen.append(min(range(n), key=lambda i: sum(abs(a - b) for a, b in zip(colour, marker(i)))))
    lost = sorted(set(range(n)) - set(seen))
    twice = len(seen) - len(set(seen))
    in_order = seen == sorted(seen)
    print(f"soak: {n} pictures copied, {len(written or [])} files in {elapsed:.0f} s; "
          f"lost {len(lost)}, written twice {twice}, in copy order {in_order}")
    program.stop(), server.stop()


def races(tmp, n=200):
    server, program = start(tmp)
    big = png(3840, 2160, (200, 30, 30))
    ok = 0
    for i in range(n):
        before = len(files(program.folder))
        # The large picture's owner ends after serving the look and the read: the program is now encoding.
        copy(server, big, loops=2).wait(30)
        owner = copy(server, png(32, 32, marker(i % 1000)))
        done = conftest.wait_for(lambda: len(files(program.folder)) >= before + 2, timeout=15)
        owner.wait(10)
        ok += bool(done)
    print(f"races: {n} rounds of a picture copied while a 3840x2160 picture is encoded: "
          f"{ok} rounds with both pictures in files, {len(files(program.folder))} files")
    program.stop(), server.stop()


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle(tmp, seconds=60):
    server, program = start(tmp)
    for label in ("text", "nothing"):
        owner = None
        if label == "text":
            owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=server.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            owner.stdin.write(b"some words")
            owner.stdin.close()
        time.sleep(1)
        before, t0 = cpu_seconds(program.proc.pid), time.monotonic()
        time.sleep(seconds)
        used = (cpu_seconds(program.proc.pid) - before) / (time.monotonic() - t0) * 100
        print(f"idle with {label} on the clipboard: {used:.3f} % of one core over {seconds} s (target < 0.2 %)")
        if owner:
            owner.kill()
    program.stop(), server.stop()


def latency(tmp, n=100):
    server, program = start(tmp)
    times = []
    rng = random.Random(1)
    for i in range(n):
        data = png(1920, 1080, marker(i))
        time.sleep(rng.uniform(0, 0.5))  # copies come at any moment of the poll
        target = program.folder / f"vyx{i + 1}.jpg"
        t0 = time.monotonic()
        owner = copy(server, data)
        conftest.wait_for(target.exists, timeout=10, interval=0.002)
        times.append((time.monotonic() - t0) * 1000)
        owner.wait(10)
    print(f"latency, copy to complete file, {n} copies of 1920x1080: median {statistics.median(times):.0f} ms, "
          f"worst {max(times):.0f} ms (poll 500 ms plus the encoding)")
    program.stop(), server.stop()


benches = {"soak": soak, "races": races, "idle": idle, "latency": latency}
for name, bench in benches.items():
    if what in (name, "all"):
        with tempfile.TemporaryDirectory() as tmp:
            bench(Path(tmp), *([count] if count else []))
