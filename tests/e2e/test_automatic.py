"""Automatic mode as a user meets it: the real program, xclip (or a multi-format owner) as the other program."""
import os
import shutil

from conftest import close_to, jpeg_size_and_colour as decoded, png, wait_for

ON_OFF = (89 + 21, 46 + 9)


def jpeg_files(folder):
    return sorted(p.name for p in folder.iterdir() if p.suffix == ".jpg")


def switch_on(program):
    program.click(*ON_OFF)


def test_copied_pictures_become_numbered_files_and_the_clipboard_empties(xserver, program_factory, clipboard):
    program = program_factory().start()
    switch_on(program)
    clipboard.copy(png(64, 48, (255, 0, 0)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx1.jpg").exists(), timeout=3)
    size, colour = decoded(program.folder / "vyx1.jpg")
    assert size == (64, 48) and close_to(colour, (255, 0, 0))
    assert wait_for(lambda: clipboard.targets() == [], timeout=3)

    # The same picture again is a new copy: a second file.
    clipboard.copy(png(64, 48, (255, 0, 0)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx2.jpg").exists(), timeout=3)
    clipboard.copy(png(30, 20, (0, 0, 255)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx3.jpg").exists(), timeout=3)
    size, colour = decoded(program.folder / "vyx3.jpg")
    assert size == (30, 20) and close_to(colour, (0, 0, 255))
    assert jpeg_files(program.folder) == ["vyx1.jpg", "vyx2.jpg", "vyx3.jpg"]


def test_text_alone_is_left_alone(xserver, program_factory, clipboard):
    program = program_factory().start()
    switch_on(program)
    clipboard.copy(b"just some words", "UTF8_STRING")
    assert not wait_for(lambda: jpeg_files(program.folder), timeout=1.5)
    assert clipboard.read("UTF8_STRING") == b"just some words"


DRAWING = (b'<svg xmlns="http://www.w3.org/2000/svg" width="50" height="40">'
           b'<rect width="50" height="40" fill="#0000ff"/></svg>')


def test_several_forms_at_once(xserver, program_factory, owner, clipboard, tmp_path):
    """Text with a picture: the picture is written and the text goes; a picture with a drawing: the drawing."""
    program = program_factory().start()
    switch_on(program)
    first = owner(tmp_path, UTF8_STRING=b"caption", image__png=png(30, 20, (255, 0, 0)))
    assert wait_for(lambda: (program.folder / "vyx1.jpg").exists(), timeout=3)
    assert wait_for(lambda: first.poll() is not None, timeout=3)  # emptied: the text is gone too
    assert clipboard.targets() == []
    size, colour = decoded(program.folder / "vyx1.jpg")
    assert size == (30, 20) and close_to(colour, (255, 0, 0))

    owner(tmp_path, image__png=png(30, 20, (255, 0, 0)), **{"image__svg+xml": DRAWING})
    assert wait_for(lambda: (program.folder / "vyx2.jpg").exists(), timeout=3)
    size, colour = decoded(program.folder / "vyx2.jpg")
    assert size == (50, 40) and close_to(colour, (0, 0, 255))


def test_an_existing_file_is_never_replaced(xserver, program_factory, clipboard):
    program = program_factory()
    (program.folder / "vyx1.jpg").write_bytes(b"an older picture")
    program.start()
    switch_on(program)
    clipboard.copy(png(16, 16, (0, 255, 0)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx2.jpg").exists(), timeout=3)
    assert (program.folder / "vyx1.jpg").read_bytes() == b"an older picture"
    clipboard.copy(png(16, 16, (0, 255, 0)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx3.jpg").exists(), timeout=3)


def test_switching_off_leaves_the_clipboard_alone(xserver, program_factory, clipboard):
    program = program_factory().start()
    switch_on(program)
    switch_on(program)  # off again
    clipboard.copy(png(16, 16, (0, 255, 0)), "image/png")
    assert not wait_for(lambda: jpeg_files(program.folder), timeout=1.5)
    assert "image/png" in clipboard.targets()


def error_boxes(xserver):
    return xserver.run(["xdotool", "search", "--onlyvisible", "--name", "^VYX$"]).stdout.split()


def test_a_failed_write_shows_one_box_pauses_and_resumes_with_one_press(xserver, program_factory, clipboard):
    program = program_factory()
    program.start()
    switch_on(program)
    on_caption = program.capture(89, 46, 43, 19)
    os.chmod(program.folder, 0o500)  # the folder refuses new files
    try:
        if os.geteuid() == 0:
            # root writes anywhere: take the folder away instead
            shutil.move(program.folder / "dodore", program.folder.parent / "dodore.moved")
            shutil.rmtree(program.folder)
        clipboard.copy(png(16, 16, (255, 0, 0)), "image/png")
        assert wait_for(lambda: len(error_boxes(xserver)) == 1, timeout=3)
        box = error_boxes(xserver)[0]
        assert not wait_for(lambda: len(error_boxes(xserver)) > 1, timeout=1.5)
        xserver.run(["xdotool", "windowactivate", "--sync", box])
        xserver.run(["xdotool", "key", "Return"])
        assert wait_for(lambda: not error_boxes(xserver), timeout=3)
        assert program.capture(89, 46, 43, 19) == on_caption  # still "ON", paused
    finally:
        program.folder.mkdir(exist_ok=True)
        os.chmod(program.folder, 0o755)
    assert not wait_for(lambda: jpeg_files(program.folder), timeout=1.5)
    switch_on(program)  # one press resumes
    assert wait_for(lambda: (program.folder / "vyx1.jpg").exists(), timeout=3)


def test_works_while_minimised_and_without_focus(wm_xserver, program_factory, clipboard):
    program = program_factory().start()
    switch_on(program)
    wm_xserver.run(["xdotool", "windowminimize", "--sync", program.window], check=True)
    clipboard.copy(png(16, 16, (255, 0, 0)), "image/png")
    assert wait_for(lambda: (program.folder / "vyx1.jpg").exists(), timeout=3)
