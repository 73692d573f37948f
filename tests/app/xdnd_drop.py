#!/usr/bin/env python3
"""Drops files on an X window the way a Linux file manager does (XDND up to 5).

Usage: xdnd_drop.py WINDOW_ID X Y FILE...   (X, Y inside the window)
Exits 0 once the target reported it took the drop; 1 with a message when it
refused it or stopped answering. Every wait has a time limit.
"""
import select
import sys
import time
import urllib.parse

from Xlib import X, display
from Xlib.protocol import event

# A hang detector: a busy machine answers late, not never.
TIMEOUT = 60.0

d = display.Display()
target = d.create_resource_object("window", int(sys.argv[1], 0))
x, y = int(sys.argv[2]), int(sys.argv[3])
uris = "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in sys.argv[4:]).encode()
atom = lambda name: d.intern_atom(name)
URI_LIST = atom("text/uri-list")
SELECTION = atom("XdndSelection")

source = d.screen().root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
source.set_selection_owner(SELECTION, X.CurrentTime)
origin = d.screen().root.translate_coords(target, 0, 0)  # the window's place on the screen


def send(kind, *data):
    words = [source.id] + list(data) + [0] * (4 - len(data))
    target.send_event(event.ClientMessage(window=target, client_type=atom(kind), data=(32, words)),
                      event_mask=0)
    d.flush()


def answer(request):
    """Hands the file list to the target when it asks for it."""
    prop = request.property or request.target
    if request.target == URI_LIST:
        request.requestor.change_property(prop, URI_LIST, 8, uris)
    else:
        prop = X.NONE
    request.requestor.send_event(event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                       selection=request.selection, target=request.target,
                                                       property=prop))
    d.flush()


def wait_for(kind):
    """Returns the data of the next client message KIND, serving selection requests meanwhile."""
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if not d.pending_events():
            select.select([d.fileno()], [], [], max(0.0, end - time.monotonic()))
            if not d.pending_events():
                continue
        e = d.next_event()
        if e.type == X.SelectionRequest:
            answer(e)
        elif e.type == X.ClientMessage and e.client_type == atom(kind):
            return e.data[1]
    sys.exit(f"no {kind} from window {target.id:#x} within {TIMEOUT:.0f} s")


# As a file manager does, speak the newest version both sides know.
aware = target.get_full_property(atom("XdndAware"), X.AnyPropertyType)
if aware is None:
    sys.exit(f"window {target.id:#x} does not take drops (no XdndAware)")
version = min(5, aware.value[0])
send("XdndEnter", version << 24, URI_LIST)
send("XdndPosition", 0, ((origin.x + x) << 16) | (origin.y + y), X.CurrentTime, atom("XdndActionCopy"))
status = wait_for("XdndStatus")
if not status[1] & 1:
    send("XdndLeave")
    sys.exit("the window refused the drag")
send("XdndDrop", 0, X.CurrentTime)
finished = wait_for("XdndFinished")
if version >= 5 and not finished[1] & 1:  # older versions carry no verdict
    sys.exit("the window did not take the drop")
print("dropped:", uris.decode().strip())
