#!/usr/bin/python3
"""A window that takes files dropped on it the way a DAW or file manager does
(XDND version 5): it says it is aware, accepts text/uri-list, asks the source
for the data on the drop and prints every URI it received, one per line.

Usage: xdnd_target.py X Y W H SECONDS   (the window's place and size)
Prints "ready WINDOW_ID" once mapped and "accepting" once it has told the
source it takes the drag. Exits 0 after one drop was received,
1 when none came within SECONDS.
"""
import select
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

x, y, w, h, seconds = (int(v) for v in sys.argv[1:6])
d = display.Display()
atom = lambda name: d.intern_atom(name)
URI_LIST = atom("text/uri-list")

win = d.screen().root.create_window(x, y, w, h, 0, X.CopyFromParent,
                                    background_pixel=d.screen().white_pixel,
                                    override_redirect=True,
                                    event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
win.change_property(atom("XdndAware"), Xatom.ATOM, 32, [5])
win.set_wm_name("VORLA drop target")
win.map()
d.sync()
print("ready", hex(win.id), flush=True)

source = None
accepting = False
end = time.time() + seconds
while time.time() < end:
    if not d.pending_events():
        # Until the display has something for us, or the time is up.
        select.select([d.fileno()], [], [], max(0.0, end - time.time()))
        continue
    e = d.next_event()
    if e.type == X.ClientMessage:
        kind = d.get_atom_name(e.client_type)
        data = e.data[1]
        if kind == "XdndEnter":
            source = data[0]
        elif kind == "XdndPosition":
            reply = event.ClientMessage(window=d.create_resource_object("window", data[0]),
                                        client_type=atom("XdndStatus"),
                                        data=(32, [win.id, 1, 0, 0, atom("XdndActionCopy")]))
            d.create_resource_object("window", data[0]).send_event(reply, event_mask=0)
            d.flush()
            if not accepting:
                accepting = True
                print("accepting", flush=True)
        elif kind == "XdndDrop":
            source = data[0]
            win.convert_selection(atom("XdndSelection"), URI_LIST, atom("VORLA_DROP"), data[2] or X.CurrentTime)
            d.flush()
    elif e.type == X.SelectionNotify and e.property != X.NONE:
        prop = win.get_full_property(e.property, X.AnyPropertyType)
        text = bytes(prop.value).decode("utf-8") if prop else ""
        for line in text.split("\r\n"):
            if line.strip():
                print(line.strip(), flush=True)
        finished = event.ClientMessage(window=d.create_resource_object("window", source),
                                       client_type=atom("XdndFinished"),
                                       data=(32, [win.id, 1, atom("XdndActionCopy"), 0, 0]))
        d.create_resource_object("window", source).send_event(finished, event_mask=0)
        d.flush()
        sys.exit(0)
sys.exit(1)
