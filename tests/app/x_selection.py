#!/usr/bin/python3
"""Prints the text of an X selection (PRIMARY unless another is named), as
its owner hands it over: a GTK text field that holds selected text owns
PRIMARY, so this reads what the field shows selected.

Usage: x_selection.py [SELECTION]
Exits 1, printing nothing, when nobody owns the selection, the owner refuses
it or gives no answer within a minute.
"""
import select
import sys
import time

from Xlib import X, display

d = display.Display()
selection = d.intern_atom(sys.argv[1] if len(sys.argv) > 1 else "PRIMARY")
if d.get_selection_owner(selection) == X.NONE:
    sys.exit(1)

window = d.screen().root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
into = d.intern_atom("VORLA_SELECTION")
window.convert_selection(selection, d.intern_atom("UTF8_STRING"), into, X.CurrentTime)
d.flush()

end = time.monotonic() + 60.0
while time.monotonic() < end:
    if not d.pending_events():
        select.select([d.fileno()], [], [], max(0.0, end - time.monotonic()))
        continue
    e = d.next_event()
    if e.type == X.SelectionNotify:
        if e.property == X.NONE:
            sys.exit(1)
        text = window.get_full_property(into, X.AnyPropertyType)
        print(bytes(text.value).decode("utf-8") if text else "")
        sys.exit(0)
sys.exit(1)
