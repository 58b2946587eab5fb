"""A stand-in for the desktop's settings portal on the test's session bus: it answers the
colour scheme and announces a change when told. Lines on standard input: "dark" or "light".

    portal = FakeSettingsPortal.start(dark=False)
    ...
    portal.set_dark(True)     # the desktop switches to dark
    portal.stop()
"""

from __future__ import annotations

import subprocess
import sys
import threading

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
XML = f"""
<node>
  <interface name="{INTERFACE}">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


class FakeSettingsPortal:
    def __init__(self, process: subprocess.Popen):
        self._process = process

    @classmethod
    def start(cls, dark: bool = False) -> "FakeSettingsPortal":
        process = subprocess.Popen([sys.executable, __file__, "dark" if dark else "light"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if process.stdout.readline().strip() != "ready":
            process.kill()
            raise RuntimeError("the fake settings portal did not start")
        return cls(process)

    def set_dark(self, dark: bool):
        self._process.stdin.write("dark\n" if dark else "light\n")
        self._process.stdin.flush()
        if self._process.stdout.readline().strip() != "sent":
            raise RuntimeError("the fake settings portal did not announce the change")

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=5)


def _serve(initially_dark: bool):
    from gi.repository import Gio, GLib

    state = {"dark": initially_dark}
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def scheme():
        return GLib.Variant("u", 1 if state["dark"] else 2)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        namespace, key = parameters.unpack()
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            value = scheme()
            # Read wraps the value once more than ReadOne.
            if method == "Read":
                value = GLib.Variant("v", value)
            invocation.return_value(GLib.Variant("(v)", (value,)))
        else:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such key")

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 2)

    bus.register_object(PATH, node.interfaces[0], on_call, on_property, None)

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)

    def read_commands():
        for line in sys.stdin:
            GLib.idle_add(change, line.strip() == "dark")
        GLib.idle_add(loop.quit)

    def change(dark):
        state["dark"] = dark
        bus.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                        GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                scheme())))
        bus.flush_sync(None)
        print("sent", flush=True)
        return False

    threading.Thread(target=read_commands, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    _serve(sys.argv[1:] == ["dark"])
