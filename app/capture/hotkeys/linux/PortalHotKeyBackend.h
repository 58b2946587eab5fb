#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"

namespace kestrow::platform {

// The keysym name ("space", "F12", "a") of the key at a stored key position on the current
// layout; none when the layout has no key there.
using PortalKeyNamer = std::function<std::optional<std::string>(uint16_t keyCode)>;

// System-wide shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), for
// displays where no client may grab keys (Wayland). The first grab opens the portal's session;
// every change of the grabbed set binds the whole set anew on a later turn, each shortcut named
// by its action and offered with its combination as the preferred trigger. The desktop may ask
// the user, pick another trigger or refuse: it answers later, and a refusal is logged and
// reported through the refusal handler. Where the
// portal does not offer the interface (GNOME's on Debian 12) every grab fails. An activation
// runs the event handler with the grab's id. Main thread; takes its own reference to `bus`.
class PortalHotKeyBackend final : public capture::hotkeys::HotKeyBackend {
 public:
  static constexpr int32_t noSuchKeyStatus = -1;
  static constexpr int32_t unavailableStatus = -2;

  PortalHotKeyBackend(GDBusConnection* bus, PortalKeyNamer keyName);
  ~PortalHotKeyBackend() override;
  PortalHotKeyBackend(const PortalHotKeyBackend&) = delete;
  PortalHotKeyBackend& operator=(const PortalHotKeyBackend&) = delete;

  Grab grab(uint32_t id, shortcuts::AppAction action, uint32_t keyCode,
            uint32_t modifiers) override;
  void ungrab(uint64_t ref) override;
  void setEventHandler(std::function<void(uint32_t id)> handler) override;
  // A refused session or bind, or a portal that did not take the bind, refuses every grab it
  // held.
  void setRefusalHandler(std::function<void(uint32_t id)> handler) override;
  // Asks the portal for the session a first grab would open, when none was asked for yet;
  // false once the portal turned out to lack the interface.
  bool canGrab() override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One shortcut of the portal's answer to a bind: its name and the trigger the desktop gave it.
struct PortalBoundShortcut {
  std::string name;
  std::string trigger;
  bool operator==(const PortalBoundShortcut&) const = default;
};

// The shortcuts of a bind's answer (the results vardict of its Response, read as sent by the
// other side); an entry without a trigger description is left out.
[[nodiscard]] std::vector<PortalBoundShortcut> boundShortcuts(GVariant* results);
// The "session_handle" of a session's answer: a string or an object path; none otherwise.
[[nodiscard]] std::optional<std::string> sessionHandleOf(GVariant* results);

}  // namespace kestrow::platform
