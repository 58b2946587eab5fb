/*
 * Picks a hot-key backend by the display's type and implements two of them: key grabs on the X11
 * root window, and a fallback that refuses each grab. On X11, grab() registers a combination in
 * four lock variants and stores it under a fresh ref; a later key press arrives through the
 * display's "xevent" signal, is matched against the stored combinations, and the id found goes to
 * the event handler. The signal is connected by setEventHandler(), so a grab made before that call
 * holds its key without reporting presses. Wayland displays get the portal backend, with the
 * keyboard layout supplying its key names.
 */
#include "app/capture/hotkeys/linux/X11HotKeyBackend.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <X11/Xlib.h>
#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

#include "app/capture/hotkeys/linux/PortalHotKeyBackend.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/KeyPositions.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "platform/base/Log.h"

namespace kestrow::platform {

namespace {

using capture::hotkeys::HotKeyBackend;

// Status of a combination the display cannot express (no key at the position).
constexpr int32_t noSuchKeyStatus = -1;
// Status on a display without global key grabs.
constexpr int32_t unsupportedStatus = -2;

// The grab holds with and without Caps Lock and Num Lock.
constexpr std::array<unsigned, 4> lockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Maps stored modifier bits to X masks: command plus shift becomes ControlMask | ShiftMask, and
// control becomes Mod4Mask. Bits outside these four are dropped.
unsigned xModifiers(uint32_t modifiers) {
  unsigned mask = 0;
  if ((modifiers & shortcuts::modifier::command) != 0) mask |= ControlMask;
  if ((modifiers & shortcuts::modifier::option) != 0) mask |= Mod1Mask;
  if ((modifiers & shortcuts::modifier::shift) != 0) mask |= ShiftMask;
  if ((modifiers & shortcuts::modifier::control) != 0) mask |= Mod4Mask;
  return mask;
}

class X11HotKeyBackend final : public HotKeyBackend {
 public:
  // Holds a reference to the display for the backend's lifetime; xdisplay_ is borrowed from it and
  // needs no closing.
  explicit X11HotKeyBackend(GdkDisplay* display)
      : display_(GDK_DISPLAY(g_object_ref(display))),
        xdisplay_(gdk_x11_display_get_xdisplay(display)) {}

  ~X11HotKeyBackend() override {
    // The signal carries a bare `this`, so it is disconnected first. The grabs are released while
    // the display reference is still held.
    if (signal_ != 0) g_signal_handler_disconnect(display_, signal_);
    for (const auto& [ref, grab] : grabs_) release(grab);
    g_object_unref(display_);
  }
  X11HotKeyBackend(const X11HotKeyBackend&) = delete;
  X11HotKeyBackend& operator=(const X11HotKeyBackend&) = delete;

  // Any X11 client may grab keys on the root window.
  bool canGrab() override { return true; }

  Grab grab(uint32_t id, shortcuts::AppAction, uint32_t keyCode, uint32_t modifiers) override {
    const auto evdev = shortcuts::evdevKeyCode(static_cast<uint16_t>(keyCode));
    if (!evdev) return {.status = noSuchKeyStatus};
    // X key codes lie 8 above the evdev ones: space is 57 in evdev and 65 here.
    const Combination combination{
        .keycode = static_cast<unsigned>(*evdev + 8), .mask = xModifiers(modifiers), .id = id};
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned variant : lockVariants) {
      XGrabKey(xdisplay_, static_cast<int>(combination.keycode), combination.mask | variant,
               DefaultRootWindow(xdisplay_), True, GrabModeAsync, GrabModeAsync);
    }
    // XGrabKey only queues a request and its failure comes back later as an X error. Syncing makes
    // the server answer all four requests before the trap is popped.
    XSync(xdisplay_, False);
    if (const int error = gdk_x11_display_error_trap_pop(display_); error != 0) {
      // Another client holds it (BadAccess): none of the variants stays grabbed.
      release(combination);
      return {.status = error};
    }
    // Refs count up from 1 and are not reused, so ungrab() with a stale ref finds nothing and
    // returns.
    const uint64_t ref = nextRef_++;
    grabs_.emplace(ref, combination);
    return {.status = 0, .ref = ref};
  }

  void ungrab(uint64_t ref) override {
    const auto found = grabs_.find(ref);
    if (found == grabs_.end()) return;
    release(found->second);
    grabs_.erase(found);
  }

  void setEventHandler(std::function<void(uint32_t id)> handler) override {
    handler_ = std::move(handler);
    // Connected once; later calls just replace handler_, which is read anew for each event.
    if (signal_ == 0) {
      signal_ = g_signal_connect(display_, "xevent", G_CALLBACK(&X11HotKeyBackend::onXEvent), this);
    }
  }

 private:
  struct Combination {
    unsigned keycode = 0;
    unsigned mask = 0;
    uint32_t id = 0;
  };

  // Gives back all four lock variants. It also runs after a grab that failed partway, when some of
  // them were not held, so errors are ignored.
  void release(const Combination& combination) {
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned variant : lockVariants) {
      XUngrabKey(xdisplay_, static_cast<int>(combination.keycode), combination.mask | variant,
                 DefaultRootWindow(xdisplay_));
    }
    XSync(xdisplay_, False);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static gboolean onXEvent(GdkDisplay*, gpointer event, gpointer self) {
    static_cast<X11HotKeyBackend*>(self)->handle(*static_cast<const XEvent*>(event));
    // FALSE lets GDK go on handling the event.
    return FALSE;
  }

  void handle(const XEvent& event) {
    if (event.type != KeyPress) return;
    const XKeyEvent& key = event.xkey;
    // Lock bits are masked off before comparing: Control with Num Lock arrives as ControlMask |
    // Mod2Mask and still matches a grab stored with ControlMask.
    const unsigned relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
    for (const auto& [ref, combination] : grabs_) {
      if (combination.keycode == key.keycode && combination.mask == (key.state & relevant)) {
        // The loop ends right after the call, so it does not step through grabs_ again if the
        // handler grabs or ungrabs.
        if (handler_) handler_(combination.id);
        return;
      }
    }
  }

  GdkDisplay* display_;
  Display* xdisplay_;
  std::map<uint64_t, Combination> grabs_;
  uint64_t nextRef_ = 1;
  std::function<void(uint32_t)> handler_;
  gulong signal_ = 0;
};

// Other displays (Wayland without a session bus, Broadway): no client may grab keys for the
// whole desktop.
class UnsupportedHotKeyBackend final : public HotKeyBackend {
 public:
  Grab grab(uint32_t, shortcuts::AppAction, uint32_t, uint32_t) override {
    if (!logged_) {
      logged_ = true;
      kf::Logger("GlobalHotKeys")
          .notice(
              "This display offers no global key grabs; bind a desktop shortcut to "
              "\"gapplication action com.norv.Kestrow text-capture\" instead");
    }
    return {.status = unsupportedStatus};
  }
  void ungrab(uint64_t) override {}
  void setEventHandler(std::function<void(uint32_t)>) override {}
  bool canGrab() override { return false; }

 private:
  bool logged_ = false;
};

// The desktop portal's shortcuts, their triggers named by the display's keyboard layout.
std::unique_ptr<HotKeyBackend> makePortalHotKeyBackend(GdkDisplay* display) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  // The key namer keeps its own reference to the display, since it lives on inside the backend.
  const std::shared_ptr<GdkDisplay> held(GDK_DISPLAY(g_object_ref(display)), g_object_unref);
  auto backend = std::make_unique<PortalHotKeyBackend>(
      bus, [held](uint16_t keyCode) -> std::optional<std::string> {
        const auto keyval = GdkKeyLayout(held.get()).keyval(keyCode);
        const char* name = keyval ? gdk_keyval_name(*keyval) : nullptr;
        if (name == nullptr) return std::nullopt;
        return std::string(name);
      });
  // The backend has taken its own reference to the bus; this drops the one g_bus_get_sync()
  // returned.
  g_object_unref(bus);
  return backend;
}

}  // namespace

std::unique_ptr<HotKeyBackend> makeHotKeyBackend(GdkDisplay* display) {
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    return std::make_unique<X11HotKeyBackend>(display);
  }
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
    if (auto portal = makePortalHotKeyBackend(display)) return portal;
  }
  // Reached by a null display too, so callers get a backend in each case.
  return std::make_unique<UnsupportedHotKeyBackend>();
}

}  // namespace kestrow::platform
