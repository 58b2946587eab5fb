#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <sigc++/signal.h>

#include "app/shortcuts/AppAction.h"
#include "platform/base/MainLoop.h"

namespace kestrow::capture::hotkeys {

// What the display server grabs for the manager: one system-wide key combination per id.
// Main thread.
class HotKeyBackend {
 public:
  // The answer to a grab: status 0 and a reference when the combination is held; otherwise
  // the display server's status of the failure.
  struct Grab {
    int32_t status = 0;
    std::optional<uint64_t> ref;
  };

  virtual ~HotKeyBackend() = default;
  // `keyCode` and `modifiers` are a stored combination's key position and modifier flags;
  // `action` names it to desktops that list and rebind their applications' shortcuts.
  virtual Grab grab(uint32_t id, shortcuts::AppAction action, uint32_t keyCode,
                    uint32_t modifiers) = 0;
  virtual void ungrab(uint64_t ref) = 0;
  // Called once, before the first grab: the backend reports each press of a grabbed
  // combination by its id on the main thread.
  virtual void setEventHandler(std::function<void(uint32_t id)> handler) = 0;
  // Called once, before the first grab: a backend whose desktop answers a grab later (the
  // portal) reports each grab the desktop then refused by its id on the main thread. A backend
  // that answers every grab at once reports none.
  virtual void setRefusalHandler(std::function<void(uint32_t id)> handler) { (void)handler; }
  // Whether this display server lets the process hold system-wide combinations at all (a
  // single grab may still fail). May ask the display server, which it does at most once.
  [[nodiscard]] virtual bool canGrab() = 0;
};

// Packs at most the first four bytes of `text` into a code, the first byte most significant;
// "" gives 0.
[[nodiscard]] constexpr uint32_t fourCharCode(std::string_view text) {
  uint32_t code = 0;
  for (size_t index = 0; index < text.size() && index < 4; ++index) {
    code = (code << 8) | static_cast<unsigned char>(text[index]);
  }
  return code;
}

// Binds an action to a system-wide key combination, whatever window is in front. A later
// registration of an action replaces its earlier one; ids are never reused, also those of
// failed registrations. Handlers run on a later turn of the main loop, never from inside the
// manager's own calls. Main thread only.
class GlobalHotKeyManager {
 public:
  static constexpr int32_t noErr = 0;
  static constexpr int32_t eventNotHandledErr = -9874;
  static constexpr uint32_t signature = fourCharCode("KEST");

  struct Registration {
    uint64_t hotKeyRef = 0;
    std::function<void()> handler;
  };

  explicit GlobalHotKeyManager(std::unique_ptr<HotKeyBackend> backend);
  GlobalHotKeyManager(const GlobalHotKeyManager&) = delete;
  GlobalHotKeyManager& operator=(const GlobalHotKeyManager&) = delete;

  // The process's manager once `installShared` ran; nullptr before.
  [[nodiscard]] static GlobalHotKeyManager* shared();
  static void installShared(std::unique_ptr<HotKeyBackend> backend);

  // Whether the backend in use can hold system-wide hot keys on this desktop at all.
  [[nodiscard]] bool canRegister() { return backend_->canGrab(); }
  // True when the hot key is active. A failure logs the status and the action. A grab the
  // desktop refuses later is logged and unregistered, so the action reads as having no hot key
  // (`registrations`), as after a failure here.
  bool registerHotKey(shortcuts::AppAction action, uint32_t keyCode, uint32_t modifiers,
                      std::function<void()> handler);
  void unregister(shortcuts::AppAction action);
  // A press reported by the backend (nullopt: the event could not be read). Returns noErr
  // when the event was taken, also for an id no action holds.
  int32_t handleHotKeyEvent(std::optional<uint32_t> id);

  [[nodiscard]] const std::map<shortcuts::AppAction, Registration>& registrations() const {
    return registrations_;
  }
  [[nodiscard]] const std::map<uint32_t, shortcuts::AppAction>& idToAction() const {
    return idToAction_;
  }
  [[nodiscard]] uint32_t nextHotKeyId() const { return nextHotKeyId_; }

  // Emitted with the action, after it was unregistered, when the desktop refused its hot key
  // after the fact.
  [[nodiscard]] sigc::signal<void(shortcuts::AppAction)>& hotKeyRefused() { return hotKeyRefused_; }

 private:
  void runHandler(uint32_t id);
  void grabRefused(uint32_t id);

  std::unique_ptr<HotKeyBackend> backend_;
  bool handlerInstalled_ = false;
  uint32_t nextHotKeyId_ = 1;
  std::map<shortcuts::AppAction, Registration> registrations_;
  std::map<uint32_t, shortcuts::AppAction> idToAction_;
  std::list<kf::MainTimer> pending_;
  sigc::signal<void(shortcuts::AppAction)> hotKeyRefused_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::capture::hotkeys
