// Following links inside the window: the in-app navigator's requests and going back.
#include <algorithm>
#include <utility>

#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowController.h"
#include "platform/base/CaseFold.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::window {

void MainWindowController::observeInAppNavigator() {
  kf::assertMain();
  for (auto& connection : navigatorConnections_) connection.disconnect();
  navigatorConnections_.clear();
  // Another vault: the notes left behind are not there to go back to.
  backHistory_.clear();
  canGoBack.set(false);
  if (!vaultLifecycle_) return;
  auto& navigator = vaultLifecycle_->environment()->inAppNavigator();
  std::weak_ptr<MainWindowController> weak = weak_from_this();
  navigatorConnections_.push_back(navigator.pendingOpen.changed().connect([weak] {
    if (const auto window = weak.lock()) window->handlePendingOpenRequest();
  }));
  navigatorConnections_.push_back(navigator.pendingCreate.changed().connect([weak] {
    if (const auto window = weak.lock()) window->handlePendingCreateRequest();
  }));
  // Links of the shown note may now point at notes that appeared or went away (one made
  // through a link, for instance). A note only saved anew names the same notes.
  navigatorConnections_.push_back(
      vaultLifecycle_->environment()->vaultStore().namesGeneration().changed().connect([weak] {
        const auto window = weak.lock();
        if (window && window->renderHost_->activeRenderInstance()) {
          window->renderHost_->reresolveActiveNoteLinks();
        }
      }));
  // A request made before any window was there waits for one.
  handlePendingOpenRequest();
  handlePendingCreateRequest();
}

void MainWindowController::handlePendingCreateRequest() {
  if (!vaultLifecycle_) return;
  auto& navigator = vaultLifecycle_->environment()->inAppNavigator();
  const auto request = navigator.pendingCreate.get();
  if (!request) return;
  navigator.pendingCreate.set(std::nullopt);
  if (isBrowsing.get()) cancelBrowse();
  const std::optional<kf::Text> shown = noteListVM_->selectedVaultPath();
  // A link names a note as links resolve: a note of that title in any folder, in any case.
  if (const auto existing = linkedVaultPath(request->target)) {
    noteListVM_->setSelectedVaultPath(*existing);
    rememberForGoingBack(shown, *existing);
    return;
  }
  const std::optional<kf::Text> created = noteListVM_->createNoteFromLinkTarget(request->target);
  // The list logs its own failures.
  if (!created) return;
  rememberForGoingBack(shown, *created);
}

std::optional<kf::Text> MainWindowController::linkedVaultPath(const kf::Text& name) const {
  if (!vaultLifecycle_) return std::nullopt;
  const auto& store = vaultLifecycle_->environment()->vaultStore();
  const kf::Text wanted = kf::nfc(name);
  if (store.byPath().contains(wanted)) return wanted;
  // Links name notes in folders by their title alone.
  for (const auto& note : noteListVM_->notes()) {
    if (kf::ciEqual(note.vaultPath, wanted) || kf::ciEqual(note.title, wanted)) {
      return note.vaultPath;
    }
  }
  return std::nullopt;
}

void MainWindowController::rememberForGoingBack(const std::optional<kf::Text>& shown,
                                                const kf::Text& nextPath) {
  if (!shown || kf::nfc(*shown) == kf::nfc(nextPath)) return;
  backHistory_.push_back(*shown);
  if (backHistory_.size() > backHistoryLimit) backHistory_.erase(backHistory_.begin());
  canGoBack.set(true);
}

void MainWindowController::goBack() {
  kf::assertMain();
  const std::optional<kf::Text> shown = noteListVM_->selectedVaultPath();
  while (!backHistory_.empty()) {
    const kf::Text path = std::move(backHistory_.back());
    backHistory_.pop_back();
    const bool isShown = shown && kf::nfc(*shown) == kf::nfc(path);
    if (isShown || !vaultLifecycle_ ||
        !vaultLifecycle_->environment()->vaultStore().byPath().contains(kf::nfc(path))) {
      continue;
    }
    openNote(path);
    break;
  }
  canGoBack.set(!backHistory_.empty());
}

}  // namespace kestrow::window
