/*
 * Keeps one system-wide hot key per action and carries a press from the backend to the action's
 * handler. Two maps work as a pair: one leads from the id given to the backend to the action, the
 * other from the action to its grab and handler; registering fills both and unregistering clears
 * both. A press is only queued when it arrives and is resolved through the maps on a later turn. A
 * refusal that arrives after a successful grab takes the same entries out again and is then
 * announced by a signal.
 */
#include "app/capture/hotkeys/GlobalHotKeyManager.h"

#include <string>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::capture::hotkeys {

namespace {

std::unique_ptr<GlobalHotKeyManager>& sharedSlot() {
  static std::unique_ptr<GlobalHotKeyManager> manager;
  return manager;
}

}  // namespace

GlobalHotKeyManager::GlobalHotKeyManager(std::unique_ptr<HotKeyBackend> backend)
    : backend_(std::move(backend)) {}

GlobalHotKeyManager* GlobalHotKeyManager::shared() { return sharedSlot().get(); }

void GlobalHotKeyManager::installShared(std::unique_ptr<HotKeyBackend> backend) {
  // Lives until the process ends, like the grabs it holds.
  if (!sharedSlot()) sharedSlot() = std::make_unique<GlobalHotKeyManager>(std::move(backend));
}

bool GlobalHotKeyManager::registerHotKey(shortcuts::AppAction action, uint32_t keyCode,
                                         uint32_t modifiers, std::function<void()> handler) {
  kf::assertMain();
  // Released before the new grab, so that taking the same combination again does not collide with
  // the action's own earlier grab.
  unregister(action);
  if (!handlerInstalled_) {
    handlerInstalled_ = true;
    backend_->setEventHandler([this, alive = std::weak_ptr<bool>(alive_)](uint32_t id) {
      if (alive.lock()) (void)handleHotKeyEvent(id);
    });
    backend_->setRefusalHandler([this, alive = std::weak_ptr<bool>(alive_)](uint32_t id) {
      if (alive.lock()) grabRefused(id);
    });
  }
  // Counted up even when the grab fails: after a failure with id 1 the next try gets 2, so a late
  // report about 1 cannot hit it.
  const uint32_t id = nextHotKeyId_++;
  const HotKeyBackend::Grab grab = backend_->grab(id, action, keyCode, modifiers);
  if (grab.status != 0) {
    kf::Logger("GlobalHotKeyManager")
        .error("Global hot key grab failed with status {} for action {}", grab.status,
               kf::pub(std::string(shortcuts::rawValue(action))));
    return false;
  }
  // Without a reference the grab could not be released later, so it counts as failed.
  if (!grab.ref) return false;
  registrations_[action] = Registration{.hotKeyRef = *grab.ref, .handler = std::move(handler)};
  idToAction_[id] = action;
  return true;
}

void GlobalHotKeyManager::grabRefused(uint32_t id) {
  // An id of a registration replaced or removed since is no longer known: nothing to undo.
  const auto found = idToAction_.find(id);
  if (found == idToAction_.end()) return;
  // Copied, as `unregister` erases the entry `found` points to.
  const shortcuts::AppAction action = found->second;
  kf::Logger("GlobalHotKeyManager")
      .error("The desktop refused the global hot key of action {}",
             kf::pub(std::string(shortcuts::rawValue(action))));
  unregister(action);
  hotKeyRefused_.emit(action);
}

void GlobalHotKeyManager::unregister(shortcuts::AppAction action) {
  kf::assertMain();
  const auto found = registrations_.find(action);
  if (found == registrations_.end()) return;
  Registration removed = std::move(found->second);
  registrations_.erase(found);
  backend_->ungrab(removed.hotKeyRef);
  std::erase_if(idToAction_, [action](const auto& entry) { return entry.second == action; });
}

int32_t GlobalHotKeyManager::handleHotKeyEvent(std::optional<uint32_t> id) {
  kf::assertMain();
  if (!id) return eventNotHandledErr;
  // The action runs on a later turn, never inside the display server's callback.
  pending_.remove_if([](const kf::MainTimer& timer) { return !timer.isPending(); });
  pending_.emplace_back(kf::mainLoopNow(),
                        [this, hotKeyId = *id, alive = std::weak_ptr<bool>(alive_)] {
                          if (alive.lock()) runHandler(hotKeyId);
                        });
  return noErr;
}

void GlobalHotKeyManager::runHandler(uint32_t id) {
  // Looked up now and not at the press: if the action was registered again in between and went
  // from id 3 to 4, 3 is gone and the press is dropped.
  const auto action = idToAction_.find(id);
  if (action == idToAction_.end()) return;
  const auto registration = registrations_.find(action->second);
  if (registration == registrations_.end()) return;
  // A copy: the handler may register the action again.
  const auto handler = registration->second.handler;
  if (handler) handler();
}

}  // namespace kestrow::capture::hotkeys
