#!/usr/bin/python3
"""cmhost's and Quorvane's windows as a screen reader reads them.

A real AT-SPI client (pyatspi, as Orca uses it) reads both programs under Xvfb
on a session bus of the test's own: every control is named after the caption
a sighted user reads, a held contact says so, and a recording is made through
accessible actions alone: a contact's row selected in cmhost's table, the
Regarding text filled in, "Current contact" chosen and OK pressed; the record
is then found on that contact.

Run by ctest through run.sh (an X server and a session bus of its own), with
CMHOST and QUORVANE naming the programs. CI also runs `run.sh
TestAtspi.test_recording_through_accessible_actions` against the installed
packages' programs (scripts/package.sh).
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest


import pyatspi

CMHOST = os.environ.get("CMHOST", "cmhost")
QUORVANE = os.environ.get("QUORVANE", "quorvane")
WAIT = 30  # seconds a window or a change may take on a loaded machine


def wait_for(what, probe, timeout=WAIT):
    """Polls probe() until it returns something true; that value."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under a reader: try again
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            shown = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)
                     if desktop.getChildAtIndex(i) is not None]
            raise AssertionError(f"{what}: not within {timeout} seconds (programs on the "
                                 f"accessibility bus: {shown})")
        time.sleep(0.1)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRoleName() == role and (name is None or node.name == name) and showing(node):
            return node
    return None


def do_action(node, *names):
    """Runs the first of the named actions the node offers."""
    action = node.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for name in names:
        if name in offered:
            action.doAction(offered.index(name))
            return
    raise AssertionError(f"{node.getRoleName()} {node.name!r} offers {offered}, none of {names}")


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


class TestAtspi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="atspi-")
        cls.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            cls.env.pop(name, None)
        cls.env.update({
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "XDG_CONFIG_HOME": os.path.join(cls.dir, "config"),
            "XDG_DATA_HOME": os.path.join(cls.dir, "data"),
            "XDG_RUNTIME_DIR": os.path.join(cls.dir, "runtime"),
        })
        os.makedirs(cls.env["XDG_RUNTIME_DIR"], mode=0o700)
        cls.database = os.path.join(cls.dir, "contacts.cmdb")
        subprocess.run([CMHOST, "create", cls.database, "--contacts", "6", "--users", "2"],
                       env=cls.env, check=True, stdout=subprocess.DEVNULL)
        cls.contacts = cls.show("contacts")
        cls.cmhost = subprocess.Popen(
            [CMHOST, "serve", cls.database, "--app-folder", os.path.join(cls.dir, "app")], env=cls.env)
        # Also when a step below fails: no contact manager is left behind.
        cls.addClassCleanup(cls.stop_cmhost)
        cls.cmhostApp = wait_for("cmhost's window on the accessibility bus", lambda: application("cmhost"))
        cls.contactTable = wait_for("cmhost's contact table",
                                    lambda: find(cls.cmhostApp, "table", "Contacts"))

    @classmethod
    def stop_cmhost(cls):
        subprocess.run([CMHOST, "ctl", "close"], env=cls.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            cls.cmhost.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            cls.cmhost.kill()
            cls.cmhost.wait()
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def show(cls, what):
        out = subprocess.run([CMHOST, "show", cls.database, what, "--json"], env=cls.env, check=True,
                             capture_output=True, text=True).stdout
        return json.loads(out)

    def ctl(self, *args):
        out = subprocess.run([CMHOST, "ctl", *args], env=self.env, check=True, capture_output=True,
                             text=True).stdout
        return out

    def current_contact(self):
        return json.loads(self.ctl("status")).get("current")

    def start_quorvane(self):
        program = subprocess.Popen([QUORVANE], env=self.env)
        self.addCleanup(self.end, program)
        app = wait_for("Quorvane's window on the accessibility bus", lambda: application("Quorvane"))
        frame = wait_for("Quorvane's loaded window", lambda: find(app, "push button", "OK") and app)
        return program, frame

    def end(self, program):
        if program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()

    def cell(self, row, column):
        table = self.contactTable.queryTable()
        return table.getAccessibleAt(row, column)

    # ------------------------------------------------------------------ cmhost

    def test_cmhost_tables_are_named(self):
        for name in ("Contacts", "History"):
            self.assertIsNotNone(find(self.cmhostApp, "table", name), name)

    def test_held_contact_is_described(self):
        held = self.contacts[2]["1"]
        self.ctl("lock", held)
        self.addCleanup(self.ctl, "unlock", held)
        wait_for("the held contact's description",
                 lambda: self.cell(2, 0).description == "Held by another user")
        # The others say nothing of it.
        for row in (0, 1, 3):
            self.assertEqual(self.cell(row, 0).description, "", row)

    def test_selecting_a_row_makes_its_contact_current(self):
        for row in (3, 1):
            self.contactTable.queryTable().addRowSelection(row)
            wanted = self.contacts[row]["1"]
            wait_for(f"row {row}'s contact current", lambda: self.current_contact() == wanted)

    # ---------------------------------------------------------------- Quorvane

    def test_every_control_is_named_after_its_caption(self):
        program, app = self.start_quorvane()
        expected = [
            ("combo box", "Activity type"), ("text", "Regarding"),
            ("radio button", "Completed"), ("radio button", "Attempted"),
            ("radio button", "Received call"), ("radio button", "Left message"),
            ("spin button", "Date"), ("spin button", "Time"),
            ("radio button", "Current contact"), ("radio button", "Current lookup"),
            ("radio button", "All contacts"), ("combo box", "Record manager"),
            ("push button", "OK"), ("push button", "Cancel"),
        ]
        for role, name in expected:
            self.assertIsNotNone(find(app, role, name), f"{role} {name!r}")
        # Every control a user can reach has a name, and a list is named by
        # its caption, with the caption as its label, not by the entry shown.
        for node in descendants(app):
            if showing(node) and node.getState().contains(pyatspi.STATE_FOCUSABLE) \
                    and node.getRoleName() != "list item":
                self.assertTrue(node.name, f"an unnamed {node.getRoleName()}")
        activities = find(app, "combo box", "Activity type")
        self.assertEqual(labelled_by(activities), ["Activity type :"])
        self.assertEqual(labelled_by(find(app, "combo box", "Record manager")), ["Record manager :"])

    def test_recording_through_accessible_actions(self):
        program, app = self.start_quorvane()
        # The contact: its row selected in cmhost's table, as Orca selects it.
        row = 4
        contact = self.contacts[row]["1"]
        self.contactTable.queryTable().addRowSelection(row)
        wait_for("the selected row's contact current", lambda: self.current_contact() == contact)

        regarding = f"Called about the offer ({os.getpid()})"
        text = find(app, "text", "Regarding")
        text.queryEditableText().setTextContents(regarding)
        wait_for("the Regarding text", lambda: text.queryText().getText(0, -1) == regarding)
        current = find(app, "radio button", "Current contact")
        do_action(current, "Toggle", "Check", "Press", "Click")
        wait_for("Current contact chosen", lambda: current.getState().contains(pyatspi.STATE_CHECKED))
        do_action(find(app, "push button", "OK"), "Press", "Click")

        # A recording that went through ends the program.
        self.assertEqual(program.wait(timeout=WAIT), 0)
        records = [h for h in self.show("history") if h["26"] == regarding]
        self.assertEqual(len(records), 1, records)
        self.assertEqual(records[0]["29"], contact)
        self.assertEqual(records[0]["25"], "1")  # a completed call


if __name__ == "__main__":
    unittest.main(verbosity=2)
