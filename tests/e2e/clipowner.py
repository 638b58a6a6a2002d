#!/usr/bin/python3
"""A second program that owns the CLIPBOARD selection and offers several targets at once.

Usage: clipowner.py TARGET=FILE [TARGET=FILE ...]
Prints "ready" once it owns the clipboard, answers TARGETS, TIMESTAMP and each target with its file's
bytes, and exits printing "lost" when another program takes the clipboard or empties it.
"""
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

# Keep each reply well under the server's request size limit; larger data is not offered in pieces.
MAX_BYTES = 200_000


def main(argv):
    offers = {}
    for arg in argv:
        target, _, path = arg.partition("=")
        with open(path, "rb") as f:
            offers[target] = f.read()
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                                           event_mask=X.PropertyChangeMask)
    clipboard = d.intern_atom("CLIPBOARD")
    targets_atom = d.intern_atom("TARGETS")
    timestamp_atom = d.intern_atom("TIMESTAMP")
    atoms = {d.intern_atom(name): data for name, data in offers.items()}

    # A timestamp of our own: ICCCM asks owners not to take a selection at CurrentTime.
    window.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"clipowner")
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify:
            when = e.time
            break
    window.set_selection_owner(clipboard, when)
    if d.get_selection_owner(clipboard) != window:
        print("failed", flush=True)
        return 1
    print("ready", flush=True)

    while True:
        e = d.next_event()
        if e.type == X.SelectionClear:
            print("lost", flush=True)
            return 0
        if e.type != X.SelectionRequest:
            continue
        prop = e.property or e.target
        if e.target == targets_atom:
            e.requestor.change_property(prop, Xatom.ATOM, 32, [targets_atom, timestamp_atom, *atoms])
        elif e.target == timestamp_atom:
            e.requestor.change_property(prop, Xatom.INTEGER, 32, [when])
        elif e.target in atoms and len(atoms[e.target]) <= MAX_BYTES:
            e.requestor.change_property(prop, e.target, 8, atoms[e.target])
        else:
            prop = X.NONE
        e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                     target=e.target, property=prop))
        d.flush()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
