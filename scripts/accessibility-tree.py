#!/usr/bin/python3
# Prints the windows program's accessibility tree as a screen reader reads it over AT-SPI: every
# object of each window with its role, name, description, value and focusability, then for each
# window how many objects it has, how many take focus, how many of those have a name and how
# many objects have a description, and the focusable or value-holding objects without a name.
#
# It starts the program itself with accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), a
# fresh home (so no kept language choice applies) and the caller's locale, presses Make, then
# Sequencer and About > About through AT-SPI's actions so that all three windows are open, and
# ends the program afterwards. Needs an X display, a D-Bus session and Debian's at-spi2-core and
# python3-pyatspi (for /usr/bin/python3); from the repository, after a build:
#
#   Xvfb :99 -screen 0 1280x800x24 -nolisten tcp -noreset & export DISPLAY=:99
#   LANG=en_US.UTF-8 dbus-run-session -- scripts/accessibility-tree.py build/dev/program/ksynth-windows
#   LANG=ja_JP.UTF-8 dbus-run-session -- scripts/accessibility-tree.py build/dev/program/ksynth-windows
#
# Exits with 1 when a focusable or value-holding object has no name, 2 when the windows do not
# come up.
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

VALUE_ROLES = {
    pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_SLIDER, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
}


def wait_for(find, seconds=30):
    """The first true answer of `find`, asked every tenth of a second; None after `seconds`."""
    for _ in range(seconds * 10):
        try:
            found = find()
        except Exception:  # an object that went away while it was looked at
            found = None
        if found:
            return found
        time.sleep(0.1)
    return None


def program_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def descendants(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from descendants(child)


def find_object(root, role, name):
    for accessible in descendants(root):
        if accessible.getRole() == role and accessible.name == name:
            return accessible
    return None


def press(accessible):
    actions = accessible.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) in ("Press", "press", "click", "Click"):
            actions.doAction(i)
            return
    actions.doAction(0)


def value_text(accessible):
    try:
        value = accessible.queryValue()
    except NotImplementedError:
        return ""
    return " value=%g [%g..%g]" % (value.currentValue, value.minimumValue, value.maximumValue)


def report(window):
    objects = focusable = focusable_named = described = 0
    unnamed = []
    print("== %s (%s)" % (window.name, window.getRoleName()))

    def walk(accessible, depth):
        nonlocal objects, focusable, focusable_named, described
        objects += 1
        states = accessible.getState()
        takes_focus = states.contains(pyatspi.STATE_FOCUSABLE)
        named = accessible.name.strip() != ""
        if takes_focus:
            focusable += 1
            focusable_named += named
        described += accessible.description.strip() != ""
        if not named and (takes_focus or accessible.getRole() in VALUE_ROLES):
            if states.contains(pyatspi.STATE_SHOWING) or takes_focus:
                unnamed.append("%s at depth %d" % (accessible.getRoleName(), depth))
        print("%s%s %r%s%s%s%s" % (
            "  " * depth, accessible.getRoleName(), accessible.name,
            " desc=%r" % accessible.description if accessible.description else "",
            value_text(accessible), " focusable" if takes_focus else "",
            "" if states.contains(pyatspi.STATE_SHOWING) else " hidden"))
        for child in accessible:
            if child is not None:
                walk(child, depth + 1)

    walk(window, 0)
    print("-- %s: %d objects, %d focusable, %d focusable with a name, %d with a description"
          % (window.name, objects, focusable, focusable_named, described))
    for entry in unnamed:
        print("   unnamed: " + entry)
    return unnamed


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: accessibility-tree.py <path of ksynth-windows>")
    home = tempfile.mkdtemp(prefix="ksynth-a11y-")
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", HOME=home,
                       XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                       XDG_RUNTIME_DIR=home, SDL_AUDIODRIVER="dummy")
    program = subprocess.Popen([sys.argv[1]], env=environment)
    try:
        application = wait_for(lambda: program_of(program.pid), 60)
        main_window = application and wait_for(
            lambda: find_object(application, pyatspi.ROLE_FRAME, "KSynthesizer"), 60)
        if not main_window:
            print("the synthesizer window did not come up")
            return 2
        press(find_object(main_window, pyatspi.ROLE_PUSH_BUTTON, "Make"))
        sequencer_button = wait_for(lambda: (
            lambda button: button if button.getState().contains(pyatspi.STATE_SENSITIVE) else None)(
                find_object(main_window, pyatspi.ROLE_PUSH_BUTTON, "Sequencer")))
        press(sequencer_button)
        wait_for(lambda: find_object(application, pyatspi.ROLE_FRAME, "K Sequencer"))
        # The About menu's item, not the menu bar's item of the same name, which opens the menu.
        about_item = [item for item in descendants(main_window)
                      if item.getRole() == pyatspi.ROLE_MENU_ITEM and item.name == "About"
                      and item.parent.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)]
        if about_item:
            press(about_item[0])
        wait_for(lambda: application.childCount >= 3, 10)
        time.sleep(1)
        unnamed = []
        for window in application:
            if window is not None:
                unnamed += report(window)
        return 1 if unnamed else 0
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()


if __name__ == "__main__":
    sys.exit(main())
