"""SAVE as a user meets it: the real program and its save dialog under a window manager, xclip on the
other side, xdotool as the user."""
from conftest import close_to, jpeg_size_and_colour as centre_colour, png, wait_for

SAVE = (11 + 40, 4 + 12)
ON_OFF = (89 + 21, 46 + 9)


def visible(server, name):
    return server.run(["xdotool", "search", "--onlyvisible", "--name", name]).stdout.split()


def wait_window(server, name, timeout=5):
    found = wait_for(lambda: visible(server, name), timeout=timeout)
    assert found, f"no window named {name}"
    return found[0]


def type_into(server, window, *keys, text=None):
    server.run(["xdotool", "windowactivate", "--sync", window])
    if text is not None:
        server.run(["xdotool", "key", "ctrl+a"])
        server.run(["xdotool", "type", "--delay", "5", text], check=True)
    if keys:
        server.run(["xdotool", "key", "--delay", "50", *keys], check=True)


def save_as(server, program, text):
    program.click(*SAVE)
    dialog = wait_window(server, "^Save As$")
    type_into(server, dialog, "Return", text=text)
    return dialog


def test_a_name_without_extension_gets_jpg(wm_xserver, program_factory, clipboard, tmp_path):
    program = program_factory().start()
    clipboard.copy(png(40, 30, (255, 0, 0)), "image/png")
    save_as(wm_xserver, program, str(tmp_path / "shot"))
    assert wait_for(lambda: (tmp_path / "shot.jpg").exists())
    size, colour = centre_colour(tmp_path / "shot.jpg")
    assert size == (40, 30) and close_to(colour, (255, 0, 0))
    assert "image/png" in clipboard.targets()  # SAVE leaves the clipboard alone


def test_text_or_nothing_gives_the_type_error_box_and_no_dialog(wm_xserver, program_factory, clipboard):
    program = program_factory().start()
    for offer in ("text", "nothing"):
        if offer == "text":
            clipboard.copy(b"some words", "UTF8_STRING")
        else:
            clipboard.stop()
        program.click(*SAVE)
        box = wait_window(wm_xserver, "^TYPE ERROR$")
        assert not visible(wm_xserver, "^Save As$")
        type_into(wm_xserver, box, "Return")
        assert wait_for(lambda: not visible(wm_xserver, "^TYPE ERROR$"))
    assert not list(program.folder.glob("*.jpg"))


def test_cancel_writes_nothing_and_leaves_the_clipboard(wm_xserver, program_factory, clipboard, tmp_path):
    program = program_factory().start()
    clipboard.copy(png(20, 20, (0, 255, 0)), "image/png")
    program.click(*SAVE)
    dialog = wait_window(wm_xserver, "^Save As$")
    type_into(wm_xserver, dialog, "Escape")
    assert wait_for(lambda: not visible(wm_xserver, "^Save As$"))
    assert not list(tmp_path.rglob("*.jpg"))
    assert "image/png" in clipboard.targets()


def test_second_save_opens_on_the_first_name_and_asks_before_replacing(wm_xserver, program_factory, clipboard,
                                                                       tmp_path):
    program = program_factory().start()
    clipboard.copy(png(20, 20, (255, 0, 0)), "image/png")
    save_as(wm_xserver, program, str(tmp_path / "first.jpg"))
    assert wait_for(lambda: (tmp_path / "first.jpg").exists())
    assert wait_for(lambda: not visible(wm_xserver, "^Save As$"))

    clipboard.copy(png(20, 20, (0, 0, 255)), "image/png")
    program.click(*SAVE)
    dialog = wait_window(wm_xserver, "^Save As$")
    type_into(wm_xserver, dialog, "Return")  # the name as it stands: the first one
    # The question comes in a box of its own over the dialog, with the dialog's title.
    question = wait_for(lambda: [w for w in visible(wm_xserver, "^Save As$") if w != dialog], timeout=5)
    assert question, "no question before replacing"
    assert close_to(centre_colour(tmp_path / "first.jpg")[1], (255, 0, 0))
    type_into(wm_xserver, question[0], "alt+y")
    assert wait_for(lambda: close_to(centre_colour(tmp_path / "first.jpg")[1], (0, 0, 255)))


def test_a_tick_during_the_dialog_writes_the_new_picture_and_the_dialog_the_old(
        wm_xserver, program_factory, clipboard, tmp_path):
    program = program_factory().start()
    program.click(*ON_OFF)
    clipboard.copy(png(20, 20, (255, 0, 0)), "image/png")
    # A tick has just written vyx1.jpg: the next look comes half a second later, time enough to copy a
    # picture and press SAVE.
    assert wait_for(lambda: (program.folder / "vyx1.jpg").exists(), timeout=3, interval=0.01)
    clipboard.copy(png(24, 24, (0, 255, 0)), "image/png")
    program.click(*SAVE)
    dialog = wait_window(wm_xserver, "^Save As$")
    # While the dialog is open, ticks go on: the picture of the click, then a new one.
    assert wait_for(lambda: (program.folder / "vyx2.jpg").exists(), timeout=3)
    clipboard.copy(png(28, 28, (0, 0, 255)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx3.jpg").exists(), timeout=3)
    size, colour = centre_colour(program.folder / "vyx3.jpg")
    assert size == (28, 28) and close_to(colour, (0, 0, 255))
    type_into(wm_xserver, dialog, "Return", text=str(tmp_path / "clicked.jpg"))
    assert wait_for(lambda: (tmp_path / "clicked.jpg").exists())
    size, colour = centre_colour(tmp_path / "clicked.jpg")
    assert size == (24, 24) and close_to(colour, (0, 255, 0))
