"""A stand-in for the desktop's notification server on the test's session bus: it records every
notification it is sent and, when told, reports a click on one of its buttons.

    server = FakeNotificationServer.start()
    notice = server.wait_for_notice(timeout=90)   # {"summary", "body", "actions": [key, label…]}
    server.invoke(notice["actions"][4])           # the user clicks that button
    server.stop()
"""

from __future__ import annotations

import json
import queue
import subprocess
import sys
import threading

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = f"""
<node>
  <interface name="{NAME}">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{{sv}}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""


class FakeNotificationServer:
    def __init__(self, process: subprocess.Popen):
        self._process = process
        self._notices: queue.Queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    @classmethod
    def start(cls) -> "FakeNotificationServer":
        process = subprocess.Popen([sys.executable, __file__], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        if process.stdout.readline().strip() != "ready":
            process.kill()
            raise RuntimeError("the fake notification server did not start")
        return cls(process)

    def _read(self):
        for line in self._process.stdout:
            self._notices.put(json.loads(line))

    def wait_for_notice(self, timeout: float) -> dict:
        try:
            return self._notices.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no notification within {timeout} s") from None

    def invoke(self, action_key: str):
        """Reports a click on the button (or the body, "default") of the last notification."""
        self._process.stdin.write(action_key + "\n")
        self._process.stdin.flush()

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=5)


def _serve():
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    state = {"last": 0}

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            _app, _replaces, _icon, summary, body, actions, _hints, _timeout = parameters.unpack()
            state["last"] += 1
            print(json.dumps({"summary": summary, "body": body, "actions": actions}), flush=True)
            invocation.return_value(GLib.Variant("(u)", (state["last"],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "kestrow-e2e", "1", "1.2")))
        else:
            invocation.return_value(None)

    bus.register_object(PATH, node.interfaces[0], on_call, None, None)
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda connection, name: print("ready", flush=True), None)

    def invoke(key):
        bus.emit_signal(None, PATH, NAME, "ActionInvoked",
                        GLib.Variant("(us)", (state["last"], key)))
        bus.flush_sync(None)
        return False

    def read_commands():
        for line in sys.stdin:
            GLib.idle_add(invoke, line.strip())
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    _serve()
