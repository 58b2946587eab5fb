"""A journey's own Secret Service: a gnome-keyring-daemon on the test's session bus, with an
unlocked login keyring in a folder of its own, started for one journey and gone after it.

    keyring = KeyringDaemon.start()
    ...                                    # the program stores its secrets there
    assert keyring.lookup("craftAPIKey-" + uuid) == "craft_e2e_key"
    keyring.stop()

The session bus (conftest.py) starts no keyring of the desktop's on demand: a call to the
Secret Service while no journey's daemon runs fails at once instead of starting one on the test
runner's own HOME, whose locked keyring would wait for a password on the display.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import tempfile
from typing import Optional

from kestrow_e2e import JourneyError, wait_until

BUS_NAME = "org.freedesktop.secrets"
# The program's schema: one item per account of the service.
SCHEMA_NAME = "com.norv.Kestrow"
PASSWORD = "kestrow-test"


def _secret_module():
    import gi
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    return Secret


def _bus_call(method: str, name: str, reply_type: str):
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", method, GLib.Variant("(s)", (name,)),
                          GLib.VariantType.new(reply_type), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def name_owner_pid() -> Optional[int]:
    """The process that owns the Secret Service's name on the session bus, if one does."""
    if not _bus_call("NameHasOwner", BUS_NAME, "(b)"):
        return None
    try:
        return _bus_call("GetConnectionUnixProcessID", BUS_NAME, "(u)")
    except Exception:  # the owner left between the two questions
        return None


class KeyringDaemon:
    def __init__(self, folder: pathlib.Path, daemon: subprocess.Popen):
        self.folder = folder
        self._daemon = daemon
        self._service = None
        Secret = _secret_module()
        self._schema = Secret.Schema.new(
            SCHEMA_NAME, Secret.SchemaFlags.NONE,
            {"service": Secret.SchemaAttributeType.STRING,
             "account": Secret.SchemaAttributeType.STRING})

    @classmethod
    def start(cls, timeout: float = 30) -> "KeyringDaemon":
        # A daemon of an earlier journey may still be leaving the bus: this one could not take
        # the name, and exits.
        wait_until(lambda: name_owner_pid() is None, timeout=timeout,
                   message="the Secret Service name free of an earlier keyring")
        folder = pathlib.Path(tempfile.mkdtemp(prefix="kestrow-keyring-"))
        runtime = folder / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, HOME=str(folder), XDG_DATA_HOME=str(folder / "data"),
                   XDG_CONFIG_HOME=str(folder / "config"), XDG_RUNTIME_DIR=str(runtime))
        # --unlock reads the login keyring's password from standard input and makes the keyring
        # with it when there is none.
        daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock",
                                   "--components=secrets"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        daemon.stdin.write(PASSWORD.encode())
        daemon.stdin.close()
        keyring = cls(folder, daemon)
        try:
            keyring._wait_ready(timeout)
        except BaseException:
            keyring.stop()
            raise
        return keyring

    def _wait_ready(self, timeout: float):
        # No Secret Service call before this daemon owns the name: it would reach no one.
        wait_until(lambda: name_owner_pid() == self._daemon.pid or self._daemon.poll() is not None,
                   timeout=timeout, message="the keyring daemon on the session bus")
        if self._daemon.poll() is not None:
            raise JourneyError(f"gnome-keyring-daemon exited ({self._daemon.returncode})")
        Secret = _secret_module()
        # A service object of this daemon's own: the shared one of libsecret keeps the session it
        # opened with the first daemon it met, which an earlier journey's daemon took with it.
        self._service = Secret.Service.open_sync(Secret.Service, None,
                                                 Secret.ServiceFlags.OPEN_SESSION, None)
        # Ready once an item can be stored in the login keyring and read back.
        wait_until(lambda: self._store("probe", "1") and self.lookup("probe") == "1",
                   timeout=timeout, message="the login keyring storing an item", interval=0.3)

    def _store(self, account: str, text: str) -> bool:
        Secret = _secret_module()
        value = Secret.Value.new(text, -1, "text/plain")
        return self._service.store_sync(self._schema,
                                        {"service": SCHEMA_NAME, "account": account},
                                        Secret.COLLECTION_DEFAULT, account, value, None)

    def lookup(self, account: str) -> Optional[str]:
        """The text the program stored for `account`, or None."""
        value = self._service.lookup_sync(self._schema,
                                          {"service": SCHEMA_NAME, "account": account}, None)
        return value.get_text() if value is not None else None

    def stop(self):
        """Ends the daemon and waits until its name has left the bus, for the next journey."""
        self._service = None
        self._daemon.terminate()
        try:
            self._daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._daemon.kill()
            self._daemon.wait()
        wait_until(lambda: name_owner_pid() != self._daemon.pid, timeout=10,
                   message="the keyring daemon gone from the bus")
        shutil.rmtree(self.folder, ignore_errors=True)
