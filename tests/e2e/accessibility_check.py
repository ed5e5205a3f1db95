#!/usr/bin/python3
# The assistive tool's side of accessibility.sh, inside its session bus: starts the
# accessibility bus and the program, then reads and drives the program through AT-SPI as a
# screen reader would. Every wait is for a condition; the deadline only ends a run that can
# never succeed.
#   accessibility_check.py PROGRAM WORK_DIR
import os
import subprocess
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

program, work = sys.argv[1], sys.argv[2]
deadline = time.monotonic() + 90
failures = []


def fail(what):
    print("FAIL: " + what)
    sys.exit(1)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def wait_for(what, probe):
    """Polls probe (pumping the session's events) until it gives something true."""
    while True:
        try:
            found = probe()
        except Exception:  # an object that went away while being read: look again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        if app.poll() is not None:
            fail("the program ended while waiting for " + what)
        GLib.MainContext.default().iteration(False)
        time.sleep(0.05)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        if child.getRole() != pyatspi.ROLE_LIST:   # a list's rows are looked at one by one
            yield from descendants(child)


def find(node, role, name=None):
    for child in descendants(node):
        if child.getRole() == role and (name is None or child.name == name):
            return child
    return None


def states(node):
    return node.getState()


def action_index(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return i
    return -1


def pixel(x, y):
    """The screen's colour at (x, y), as "r,g,b"."""
    shot = os.path.join(work, "accessibility.png")
    subprocess.run(["import", "-window", "root", shot], check=True, stderr=subprocess.DEVNULL)
    at = "p{%d,%d}" % (x, y)
    fx = ",".join("%[fx:int(255*" + at + "." + channel + ")]" for channel in "rgb")
    return subprocess.run(["/usr/bin/convert", shot, "-format", fx, "info:"], check=True,
                          capture_output=True, text=True).stdout.strip()


bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
app = subprocess.Popen([program], stdout=open(os.path.join(work, "stdout.txt"), "w"),
                       stderr=open(os.path.join(work, "stderr.txt"), "w"))
try:
    desktop = pyatspi.Registry.getDesktop(0)

    def the_frame():
        for application in desktop:
            if application is None:
                continue
            for window in application:
                if window is not None and window.getRole() == pyatspi.ROLE_FRAME and window.name == "Glyphwise v0.561":
                    return application, window
        return None

    application, frame = wait_for('the frame "Glyphwise v0.561"', the_frame)

    # What the program announces, as (event type, role, name, detail1).
    events = []

    def heard(event):
        try:
            events.append((event.type, event.source.getRole(), event.source.name, event.detail1))
        except Exception:  # a source gone meanwhile
            pass

    for kind in ("object:state-changed:focused", "window:create", "object:property-change:accessible-value"):
        pyatspi.Registry.registerEventListener(heard, kind)

    def was_heard(kind, role, name=None, detail1=None):
        return any(e[0] == kind and e[1] == role and (name is None or e[2] == name)
                   and (detail1 is None or e[3] == detail1) for e in events)
    check(pyatspi.STATE_SHOWING in states(frame).getStates(), "the frame is showing")

    # The menus, their items and their states.
    bar = wait_for("the menu bar", lambda: find(frame, pyatspi.ROLE_MENU_BAR))
    option = find(bar, pyatspi.ROLE_MENU, "Option")
    check(option is not None, 'the menu bar holds "Option"')
    lines = find(option, pyatspi.ROLE_CHECK_MENU_ITEM, "Enable Lines")
    check(lines is not None, '"Enable Lines" is a check menu item of "Option"')
    lines_states = states(lines)
    check(lines_states.contains(pyatspi.STATE_CHECKED) and lines_states.contains(pyatspi.STATE_ENABLED),
          '"Enable Lines" is enabled and checked')
    quit_item = find(bar, pyatspi.ROLE_MENU_ITEM, "Quit")
    check(quit_item is not None and quit_item.queryAction().getKeyBinding(0).lower().endswith("<control>q"),
          '"Quit" has its shortcut')

    # The text field and the slider.
    field = find(frame, pyatspi.ROLE_ENTRY, "Text :")
    check(field is not None, 'the field "Text :"')
    text = field.queryText()
    check(text.getText(0, -1) == "Glyphwise For BeOS!", "the field's text: %r" % text.getText(0, -1))
    check(states(field).contains(pyatspi.STATE_EDITABLE), "the field is editable")

    # A click into the field gives it the focus, and that is announced.
    box = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width - 20), str(box.y + box.height // 2), "click", "1"],
                   check=True)
    wait_for('the focus event of "Text :"',
             lambda: was_heard("object:state-changed:focused", pyatspi.ROLE_ENTRY, "Text :", 1))
    check(states(field).contains(pyatspi.STATE_FOCUSED), "the field has the focus")
    slider = find(frame, pyatspi.ROLE_SLIDER)
    check(slider is not None, "the size slider")
    value = slider.queryValue()
    check((value.minimumValue, value.maximumValue) == (10, 60), "the slider's range: %r" % ((value.minimumValue, value.maximumValue),))
    check(value.currentValue == 48, "the slider's value: %r" % value.currentValue)

    # The list's first rows, by their names, and the selected one.
    font_list = find(frame, pyatspi.ROLE_LIST)
    check(font_list is not None and font_list.childCount > 3, "the font list with its rows")
    listed = subprocess.run([program, "--list"], capture_output=True, text=True).stdout.splitlines()
    for i in range(3):
        row = font_list.getChildAtIndex(i)
        expected = listed[i].replace("\t", " ")
        check(row.getRole() == pyatspi.ROLE_LIST_ITEM and row.name == expected,
              "row %d is the list item %r, not %r" % (i, expected, row.name))
    check(states(font_list.getChildAtIndex(0)).contains(pyatspi.STATE_SELECTED), "the first row is selected")

    # "Enable Lines" through its action: the item unchecks and the guide lines go. The first
    # row's descent guide lies at the row's bottom at x = 730 of the window.
    row0 = font_list.getChildAtIndex(0)
    extents = row0.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    guide = (extents.x + 730, extents.y + extents.height - 1)
    wait_for("the first row's guide line at %r (%r)" % (guide, (extents.x, extents.y, extents.width, extents.height)),
             lambda: pixel(*guide) == "200,200,250")
    lines.queryAction().doAction(0)
    wait_for('"Enable Lines" to uncheck', lambda: not states(lines).contains(pyatspi.STATE_CHECKED))
    wait_for("the guide line to disappear", lambda: pixel(*guide) == "255,255,255")

    # "Info" through the row's popup action, and the report's text.
    info = action_index(row0, "Info")
    check(info >= 0, 'the row offers the popup\'s "Info"')
    row0.queryAction().doAction(info)
    alert = wait_for('the "About This Font" alert',
                     lambda: next((w for w in application if w is not None and w.getRole() == pyatspi.ROLE_ALERT
                                   and w.name == "About This Font"), None))
    wait_for("the alert's window:create event", lambda: was_heard("window:create", pyatspi.ROLE_ALERT, "About This Font"))
    report = find(alert, pyatspi.ROLE_TEXT)
    check(report is not None, "the alert shows its text")
    body = report.queryText().getText(0, -1)
    check("< Font Information >" in body and listed[0].split("\t")[0] in body, "the report's text: %r" % body[:120])
    check(alert.description == body, "the alert's description is its text")
    ok = find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK")
    check(ok is not None, 'the alert\'s button "OK"')
    ok.queryAction().doAction(0)
    wait_for("the alert to close", lambda: all(w is None or w.name != "About This Font" for w in application))
    # A value change is announced: the slider set through its value interface.
    value.currentValue = 30
    wait_for("the value change's event",
             lambda: was_heard("object:property-change:accessible-value", pyatspi.ROLE_SLIDER))
    size_field = find(frame, pyatspi.ROLE_ENTRY, "Size :")
    wait_for('the size field to follow the slider to 30', lambda: size_field.queryText().getText(0, -1) == "30")

    # The size buttons are pressed through their action: one point up, and the slider follows.
    up = find(frame, pyatspi.ROLE_PUSH_BUTTON, "button_fontsize_up")
    check(up is not None and up.queryAction().getName(0) == "click", "the size-up button and its click")
    up.queryAction().doAction(0)
    wait_for("the size to go up to 31", lambda: size_field.queryText().getText(0, -1) == "31"
             and slider.queryValue().currentValue == 31)

    # "Quit" through its action: the program lets go of the desktop and ends cleanly.
    quit_item.queryAction().doAction(0)
    wait_until = time.monotonic() + 30
    while app.poll() is None and time.monotonic() < wait_until:
        time.sleep(0.05)
    check(app.poll() == 0, "the program ends through \"Quit\" with status 0, not %r" % app.poll())
finally:
    app.terminate()
    try:
        app.wait(10)
    except subprocess.TimeoutExpired:
        app.kill()
    bus.terminate()

if failures:
    sys.exit(1)
print("all accessibility checks passed")
