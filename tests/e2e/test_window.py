"""The program's start, single instance, window and end, as a user meets them on a real X server."""
import signal
import subprocess
import time
from pathlib import Path

from conftest import WINDOW_TITLE, wait_for

REPO = Path(__file__).resolve().parents[2]

# Client-area coordinates of the buttons.
EXIT = (175 + 28, 4 + 12)


def test_second_start_exits_with_1_at_once_and_shows_nothing(xserver, program_factory):
    first = program_factory().start()
    second = program_factory().start(wait_window=False)
    started = time.monotonic()
    assert second.wait_exit(timeout=5) == 1
    assert time.monotonic() - started < 1.0
    windows = xserver.run(["xdotool", "search", "--name", f"^{WINDOW_TITLE}$"]).stdout.split()
    assert windows == [first.window]
    assert first.proc.poll() is None


def test_exit_button_ends_with_code_0_and_frees_the_lock(xserver, program_factory):
    program = program_factory().start()
    program.click(*EXIT)
    assert program.wait_exit() == 0
    again = program_factory().start()
    assert again.proc.poll() is None


def test_start_after_kill_9_runs(xserver, program_factory):
    program = program_factory().start()
    program.proc.send_signal(signal.SIGKILL)
    program.proc.wait()
    again = program_factory().start()
    assert again.window
    assert again.proc.poll() is None


def test_window_place_size_and_offered_actions(wm_xserver, program_factory):
    program = program_factory().start()

    def outer_corner():
        x, y, _, _ = program.geometry()
        left, _, top, _ = program.frame_extents()
        return (x - left, y - top)

    assert wait_for(lambda: outer_corner() == (192, 107)), outer_corner()
    assert program.geometry()[2:] == (244, 116)
    actions = wm_xserver.run(["xprop", "-id", program.window, "_NET_WM_ALLOWED_ACTIONS"]).stdout
    assert "_NET_WM_ACTION_MINIMIZE" in actions
    for refused in ("_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE"):
        assert refused not in actions
    wm_class = wm_xserver.run(["xprop", "-id", program.window, "WM_CLASS"]).stdout
    assert '"VYX"' in wm_class


def test_close_request_from_outside_ends_with_code_0(wm_xserver, program_factory):
    program = program_factory().start()
    wm_xserver.run(["wmctrl", "-c", WINDOW_TITLE], check=True)
    assert program.wait_exit() == 0


def test_close_message_sent_to_the_window_ends_with_code_0(xserver, program_factory):
    from Xlib import X, display, protocol
    program = program_factory().start()
    d = display.Display(xserver.display)
    window = d.create_resource_object("window", int(program.window))
    event = protocol.event.ClientMessage(
        window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
        data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    d.flush()
    assert program.wait_exit() == 0


def test_focus_starts_on_save_and_enter_clicks_the_focused_button(wm_xserver, program_factory):
    program = program_factory().start()
    wm_xserver.run(["xdotool", "windowactivate", "--sync", program.window], check=True)
    wm_xserver.run(["xdotool", "key", "Tab", "Tab", "Return"], check=True)  # SAVE -> slider -> EXIT
    assert program.wait_exit() == 0


def test_desktop_entry_is_valid():
    result = subprocess.run(["desktop-file-validate", str(REPO / "resources" / "dodore.desktop")],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
