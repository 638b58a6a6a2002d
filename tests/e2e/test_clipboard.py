"""The clipboard's picture read across processes: xclip or clipowner.py own the clipboard, stage_tool reads."""
import io
import json
import signal
import subprocess
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

from conftest import BUILD_DIR, wait_for

STAGE_TOOL = BUILD_DIR / "tests" / "stage_tool"
SVG = "image/svg+xml"


def png(image, fmt="PNG"):
    out = io.BytesIO()
    image.save(out, fmt)
    return out.getvalue()


class Stager:
    """stage_tool running its steps; `wait` steps are released with go()."""

    def __init__(self, server, folder, *steps):
        self.proc = subprocess.Popen([str(STAGE_TOOL), str(folder), *steps], env=server.env, text=True,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def next(self):
        line = self.proc.stdout.readline()
        assert line, "stage_tool ended early"
        return json.loads(line)

    def go(self):
        self.proc.stdin.write("\n")
        self.proc.stdin.flush()

    def finish(self):
        assert self.proc.wait(30) == 0


@pytest.fixture
def stage(xserver, tmp_path):
    started = []

    def run(*steps):
        s = Stager(xserver, tmp_path, *steps)
        started.append(s)
        return s

    yield run
    for s in started:
        if s.proc.poll() is None:
            s.proc.kill()
            s.proc.wait()


def stage_once(stage):
    s = stage("stage")
    facts = s.next()
    s.finish()
    return facts


def picture(facts):
    return np.asarray(Image.open(facts["file"]).convert("RGB"))


def mono_png():
    img = Image.new("1", (33, 17), 1)
    img.putpixel((0, 0), 0)
    return png(img)


def indexed_png():
    img = Image.new("P", (20, 10), 1)
    img.putpalette([0, 0, 0, 0, 128, 255] + [0] * 762)
    return png(img)


@pytest.mark.parametrize("data,target,size,fmt,color", [
    (png(Image.new("RGB", (64, 48), (255, 0, 0))), "image/png", (64, 48), "rgb32", (255, 0, 0)),
    (png(Image.new("RGB", (31, 7), (0, 255, 0)), "BMP"), "image/bmp", (31, 7), "rgb32", (0, 255, 0)),
    (png(Image.new("RGBA", (10, 10), (0, 0, 0, 0))), "image/png", (10, 10), "rgb32", (255, 255, 255)),
    (mono_png(), "image/png", (33, 17), "mono", (255, 255, 255)),
    (indexed_png(), "image/png", (20, 10), "indexed8", (0, 128, 255)),
], ids=["png", "bmp", "transparent", "one_bit", "indexed"])
def test_raster_pictures_keep_size_layout_and_colour(clipboard, stage, data, target, size, fmt, color):
    clipboard.copy(data, target)
    facts = stage_once(stage)
    assert facts["x11"] and facts["bitmap"] and not facts["metafile"]
    assert (facts["origin"], facts["width"], facts["height"], facts["format"]) == ("image1", *size, fmt)
    assert tuple(picture(facts)[5, 5]) == color


def test_drawing_is_played_onto_white(clipboard, stage):
    clipboard.copy(b'<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm">'
                   b'<rect width="10" height="10" fill="#0000ff"/></svg>', SVG)
    facts = stage_once(stage)
    assert (facts["origin"], facts["width"], facts["height"]) == ("image2", 378, 189)
    pixels = picture(facts)
    assert tuple(pixels[2, 2]) == (0, 0, 255)
    assert tuple(pixels[100, 300]) == (255, 255, 255)


def test_text_alone_stages_nothing(clipboard, stage):
    clipboard.copy(b"just words", "UTF8_STRING")
    facts = stage_once(stage)
    assert facts["text"] and not facts["bitmap"] and not facts["metafile"]
    assert not facts["staged"] and "error" not in facts


def test_several_targets_at_once(owner, stage, tmp_path):
    red = png(Image.new("RGB", (40, 30), (255, 0, 0)))
    owner(tmp_path, image__png=red, text__plain=b"caption")
    facts = stage_once(stage)
    assert facts["text"] and facts["bitmap"] and facts["origin"] == "image1"

    owner(tmp_path, image__png=red, **{"image__svg+xml": b'<svg xmlns="http://www.w3.org/2000/svg" width="12" '
                                                         b'height="8"><rect width="2" height="2"/></svg>'})
    facts = stage_once(stage)
    assert facts["bitmap"] and facts["metafile"]
    assert (facts["origin"], facts["width"], facts["height"], facts["image1"]) == ("image2", 12, 8, "12x8")


def test_drawing_cannot_reach_files(clipboard, stage, tmp_path):
    secret = tmp_path / "secret.png"
    Image.new("RGB", (50, 50), (255, 0, 0)).save(secret)
    itself = tmp_path / "itself.svg"
    itself.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                      f'width="50" height="50"><image width="50" height="50" xlink:href="{itself}"/>'
                      f'<use xlink:href="{itself}#x"/><g id="x"><use xlink:href="#x"/></g></svg>')
    for doc in (f'<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50">'
                f'<image width="50" height="50" href="{secret}"/></svg>', itself.read_text()):
        clipboard.copy(doc.encode(), SVG)
        facts = stage_once(stage)
        assert facts["staged"] and "error" not in facts
        assert not (picture(facts) == (255, 0, 0)).all(axis=2).any()


def test_truncated_picture_is_an_error_and_the_program_goes_on(clipboard, stage):
    good = png(Image.new("RGB", (64, 48), (0, 0, 255)))
    clipboard.copy(good[: len(good) // 2], "image/png")
    s = stage("stage", "wait", "stage")
    assert s.next()["error"] == "未対応のクリップボード データです"
    clipboard.copy(good, "image/png")
    s.go()
    s.next()
    facts = s.next()
    assert facts["staged"] and facts["width"] == 64
    s.finish()


def test_silent_owner_costs_one_wait(xserver, clipboard, stage):
    # In the foreground, so the stop reaches the process that owns the clipboard.
    silent = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"],
                              env=xserver.env, stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
    clipboard.owners.append(silent)
    silent.stdin.write(png(Image.new("RGB", (8, 8))))
    silent.stdin.close()
    assert wait_for(lambda: "image/png" in clipboard.targets())
    silent.send_signal(signal.SIGSTOP)
    s = stage("stage", "stage", "stage", "wait", "stage")
    first, second, third = s.next(), s.next(), s.next()
    assert first["look_ms"] >= 4000 and not first["bitmap"]
    assert second["ms"] < 1000 and third["ms"] < 1000 and not second["bitmap"]
    clipboard.copy(png(Image.new("RGB", (9, 9), (0, 255, 0))), "image/png")
    s.go()
    s.next()
    facts = s.next()
    assert facts["staged"] and facts["width"] == 9
    s.finish()


def test_screenshot_of_8k_is_read(clipboard, stage):
    rng = np.random.default_rng(1)
    big = np.repeat(rng.integers(0, 255, (4320, 960, 3), dtype=np.uint8), 8, axis=1)
    clipboard.copy(png(Image.fromarray(big)), "image/png")
    facts = stage_once(stage)
    assert (facts["width"], facts["height"]) == (7680, 4320)


def test_emptying_leaves_a_later_picture(clipboard, stage):
    first = clipboard.copy(png(Image.new("RGB", (8, 8), (255, 0, 0))), "image/png")
    s = stage("stage", "wait", "empty", "wait", "stage", "empty")
    assert s.next()["width"] == 8
    later = png(Image.new("RGB", (11, 11), (0, 255, 0)))
    clipboard.copy(later, "image/png")
    assert wait_for(lambda: first.poll() is not None)
    s.go()
    s.next(), s.next()
    assert clipboard.read("image/png") == later

    s.go()
    s.next()
    assert s.next()["width"] == 11
    assert "error" not in s.next()
    assert wait_for(lambda: "image/png" not in clipboard.targets())
    s.finish()
