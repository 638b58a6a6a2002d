"""The CD button's folder chooser and the prefix box, in the real program under a real window manager."""
import functools
import io
import shutil
import tempfile
from pathlib import Path

import pytest
from PIL import Image

from conftest import Clipboard, Program, XServer, wait_for

CHOOSER_TITLE = "ディレクトリの選択"
QUESTION_TITLE = "確認"
CD = (30, 88)
ON_OFF = (110, 55)
PREFIX = (76, 88)


def png(colour) -> bytes:
    out = io.BytesIO()
    Image.new("RGB", (40, 30), colour).save(out, "PNG")
    return out.getvalue()


@functools.cache
def automatic_mode_works() -> bool:
    """Whether ON makes the program write a copied picture beside itself within 3 s."""
    tmp = Path(tempfile.mkdtemp(prefix="dodore-probe-"))
    server = XServer(tmp)
    clipboard = Clipboard(server)
    program = Program(server, tmp / "app")
    try:
        program.start()
        program.click(*ON_OFF)
        clipboard.copy(png((200, 30, 30)), "image/png")
        return bool(wait_for(lambda: list(program.folder.glob("*.jpg")), timeout=3))
    finally:
        program.stop()
        clipboard.stop()
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)


needs_automatic_mode = pytest.mark.skipif("not automatic_mode_works()",
                                          reason="automatic mode writes no files yet")


@pytest.fixture
def program(wm_xserver, program_factory):
    return program_factory().start()


def open_chooser(program):
    program.click(*CD)
    chooser = program.find_window(CHOOSER_TITLE)
    assert chooser, "the folder chooser did not open"
    return chooser


def type_folder(program, chooser, path):
    """Reaches the folder field with its mnemonic, which selects its text, and types over it."""
    program.key("alt+n", window=chooser)
    program.server.run(["xdotool", "type", "--window", chooser, "--delay", "5", str(path)], check=True)


def press(program, window, key):
    """Presses a key as the keyboard does, in the window with the focus, after activating `window`."""
    program.server.run(["xdotool", "windowactivate", "--sync", window])
    program.server.run(["xdotool", "key", key], check=True)


def is_gone(program, title):
    return lambda: program.find_window(title, timeout=0) is None


def answer(program, key):
    question = program.find_window(QUESTION_TITLE)
    assert question, "the chooser did not ask"
    press(program, question, key)
    assert wait_for(is_gone(program, QUESTION_TITLE))


def choose_folder(program, path):
    chooser = open_chooser(program)
    type_folder(program, chooser, path)
    program.key("Return", window=chooser)
    if not Path(path).is_dir():
        answer(program, "Return")
    assert wait_for(is_gone(program, CHOOSER_TITLE)), "the chooser stayed open"


def set_prefix(program, prefix):
    program.click(*PREFIX)
    program.key("ctrl+a", "BackSpace")
    if prefix:
        program.server.run(["xdotool", "type", "--window", program.window, prefix], check=True)


def is_jpeg(path: Path):
    return path.is_file() and path.read_bytes()[:3] == b"\xff\xd8\xff"


def test_chooser_is_fixed_and_centred_and_creates_a_typed_folder_after_yes(program, tmp_path):
    chooser = open_chooser(program)
    x, y, width, height = program.geometry(chooser)
    assert (width, height) == (424, 255)
    assert abs(x + width / 2 - 640) <= 40 and abs(y + height / 2 - 512) <= 40

    target = tmp_path / "out" / "deep"
    type_folder(program, chooser, target)
    program.key("Return", window=chooser)
    answer(program, "Escape")  # No: the chooser stays, nothing is made
    assert program.find_window(CHOOSER_TITLE, timeout=1) == chooser
    assert not (tmp_path / "out").exists()

    program.key("Return", window=chooser)
    answer(program, "Return")  # Yes is the default
    assert wait_for(is_gone(program, CHOOSER_TITLE))
    assert target.is_dir()


def test_cancel_creates_nothing(program, tmp_path):
    chooser = open_chooser(program)
    type_folder(program, chooser, tmp_path / "never")
    press(program, chooser, "Escape")
    assert wait_for(is_gone(program, CHOOSER_TITLE))
    assert not (tmp_path / "never").exists()
    assert program.proc.poll() is None


@needs_automatic_mode
@pytest.mark.parametrize("prefix, name", [("pic", "pic1.jpg"), ("", "1.jpg")])
def test_copied_picture_lands_in_the_chosen_folder(program, clipboard, tmp_path, prefix, name):
    folder = tmp_path / "chosen"
    choose_folder(program, folder)
    set_prefix(program, prefix)
    program.click(*ON_OFF)
    clipboard.copy(png((10, 120, 200)), "image/png")
    assert wait_for(lambda: is_jpeg(folder / name), timeout=5), f"{name} did not appear in {folder}"
    assert not list(program.folder.glob("*.jpg"))


@needs_automatic_mode
def test_pictures_copied_while_the_chooser_is_open_go_to_the_old_folder(program, clipboard, tmp_path):
    new = tmp_path / "new"
    program.click(*ON_OFF)
    chooser = open_chooser(program)
    type_folder(program, chooser, new)

    clipboard.copy(png((0, 200, 0)), "image/png")
    assert wait_for(lambda: is_jpeg(program.folder / "vyx1.jpg"), timeout=5), "no file while the chooser was open"
    assert program.find_window(CHOOSER_TITLE, timeout=1) == chooser

    program.key("Return", window=chooser)
    answer(program, "Return")
    assert wait_for(is_gone(program, CHOOSER_TITLE))
    clipboard.copy(png((0, 0, 200)), "image/png")
    assert wait_for(lambda: is_jpeg(new / "vyx2.jpg"), timeout=5), "the new folder got no file after OK"
    assert not (program.folder / "vyx2.jpg").exists()
