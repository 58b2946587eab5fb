"""The journeys' surroundings: one X display, session bus and accessibility bus per test
process, and the `kestrow` fixture that starts programs and saves what a failure leaves."""

from __future__ import annotations

import faulthandler
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from kestrow_e2e import Launcher, find_program, have_display_tools  # noqa: E402
from keyring_daemon import KeyringDaemon  # noqa: E402

SCREEN = "1400x900x24"

# Under CTest a journey is killed after 300 s without a word of where it waited: shortly before,
# every thread's stack goes to the output that CTest reports.
if os.environ.get("KESTROW_E2E_OUTPUT"):
    faulthandler.dump_traceback_later(280, exit=False)


def _start_display() -> subprocess.Popen:
    """An Xvfb server on the first free display number (-displayfd picks it without races)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
         "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return server


# Services of the desktop that the session bus must not start when a program asks for them: the
# keyring daemon would run on the test runner's own HOME, and its locked keyring (or the prompter
# it shows) waits for a password on the display that no one types. A journey that needs a keyring
# starts its own (the `keyring` fixture); without one, a call fails at once.
UNSTARTED_SERVICES = ("org.freedesktop.secrets", "org.gnome.keyring",
                      "org.freedesktop.impl.portal.Secret", "org.gnome.keyring.SystemPrompter",
                      "org.gnome.keyring.PrivatePrompter")


def _session_bus_config(folder: pathlib.Path) -> pathlib.Path:
    """The desktop's session bus configuration, behind a service folder of our own whose files
    take precedence (the first folder listed wins) and start nothing for UNSTARTED_SERVICES."""
    services = folder / "services"
    services.mkdir()
    for name in UNSTARTED_SERVICES:
        (services / f"{name}.service").write_text(
            f"[D-BUS Service]\nName={name}\nExec=/bin/false\n")
    config = folder / "session.conf"
    config.write_text(
        '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
        f"<busconfig>\n  <servicedir>{services}</servicedir>\n"
        "  <include>/usr/share/dbus-1/session.conf</include>\n</busconfig>\n")
    return config


def _start_session_bus(folder: pathlib.Path) -> subprocess.Popen:
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={_session_bus_config(folder)}",
                            "--nofork", "--print-address=1"], stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        raise RuntimeError("dbus-daemon did not start")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def _drawing_setup() -> pathlib.Path | None:
    """How the programs draw, set for every program a journey starts; a value already in the
    environment stands (GSK_RENDERER=gl runs the journeys on the toolkit's GL renderer).

    Under Xvfb the GL is Mesa's software rasterizer: the toolkit's GL renderer compiles its
    shaders through LLVM at every start on a fresh HOME (about 2.5 of a start's 4 CPU seconds
    in the sanitizer build) and rasterizes each frame of the whole window on the CPU. Its cairo
    renderer draws the same widgets, the damaged regions only, with no shaders. Mesa's shader
    cache, for what still runs on GL, is shared by the journeys of a run: a folder under the
    build ($KESTROW_E2E_CACHE, CTest sets it), else one that lives as long as the test process.
    The programs' own caches stay in each journey's fresh HOME. Returns a folder to remove at
    the end, if one was made."""
    os.environ.setdefault("GSK_RENDERER", "cairo")
    if "MESA_SHADER_CACHE_DIR" in os.environ:
        return None
    configured = os.environ.get("KESTROW_E2E_CACHE")
    if configured:
        cache = pathlib.Path(configured) / "mesa"
        cache.mkdir(parents=True, exist_ok=True)
        made = None
    else:
        made = cache = pathlib.Path(tempfile.mkdtemp(prefix="kestrow-e2e-cache-"))
    os.environ["MESA_SHADER_CACHE_DIR"] = str(cache)
    return made


@pytest.fixture(scope="session", autouse=True)
def desktop():
    if not have_display_tools():
        pytest.skip("Xvfb, xdotool, ImageMagick or dbus-daemon is missing")
    bus_folder = pathlib.Path(tempfile.mkdtemp(prefix="kestrow-e2e-bus-"))
    processes = [_start_display(), _start_session_bus(bus_folder)]
    os.environ["GTK_A11Y"] = "atspi"
    os.environ.pop("WAYLAND_DISPLAY", None)
    made_cache = _drawing_setup()
    # The accessibility bus starts on the first request of an application or of pyatspi.
    yield
    if made_cache is not None:
        shutil.rmtree(made_cache, ignore_errors=True)
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
    shutil.rmtree(bus_folder, ignore_errors=True)


def _launcher(name: str):
    base = pathlib.Path(tempfile.mkdtemp(prefix="kestrow-e2e-"))
    launcher = Launcher(find_program(), base)
    launcher.failed_tests = []
    yield launcher
    failed = bool(launcher.failed_tests)
    if failed:
        _save_failure(name, launcher)
    launcher.stop_all()
    if not failed:
        shutil.rmtree(base, ignore_errors=True)


@pytest.fixture
def kestrow(request):
    yield from _launcher(request.node.name)


@pytest.fixture(scope="class")
def shared_kestrow(request):
    """A `Launcher` for the tests of one class that share one program: a class-scoped fixture
    starts it once, and each test leaves it as the test found it (a menu or the settings shown
    and closed again, nothing written). A test that changes the vault or the settings, or needs
    the program's first start, takes `kestrow`. The program ends after the class's last test,
    before the next test starts one of its own on the same display."""
    yield from _launcher(request.node.name)


@pytest.fixture
def keyring():
    """The journey's own Secret Service with an unlocked login keyring (`KeyringDaemon`), gone
    after the journey: no secret outlives it, and the next journey starts on an empty one."""
    daemon = KeyringDaemon.start()
    yield daemon
    daemon.stop()


@pytest.hookimpl(tryfirst=True, hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        for value in getattr(item, "funcargs", {}).values():
            if isinstance(value, Launcher):
                value.failed_tests.append(item.name)


def _save_failure(name: str, launcher: Launcher):
    """A failed journey leaves its screen, the window's AT-SPI tree and the program's log in
    $KESTROW_E2E_OUTPUT (CTest sets it to the build's e2e folder) or the test folder."""
    output = pathlib.Path(os.environ.get("KESTROW_E2E_OUTPUT", launcher.base)) / name
    output.mkdir(parents=True, exist_ok=True)
    for index, app in enumerate(launcher.started):
        prefix = output / f"run{index}"
        try:
            subprocess.run(["import", "-window", "root", f"{prefix}-screen.png"], timeout=20,
                           capture_output=True)
        except Exception:
            pass
        if app.is_running():
            (output / f"run{index}-tree.txt").write_text(app.tree_text())
        log = app.log_text()
        (output / f"run{index}-log.txt").write_text(log)
        # The saved folder does not outlive a CI machine: the log's end goes with the report.
        tail = "\n".join(log.splitlines()[-40:])
        print(f"\n--- end of run {index}'s program log ---\n{tail}", file=sys.stderr)
    print(f"\njourney output saved in {output}", file=sys.stderr)
