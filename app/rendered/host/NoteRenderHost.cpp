/*
 * Keeps the render instances in a list ordered by activation and evicts from its front. The active
 * note is not held as a pointer: `activeVaultPath` names it and `activeRenderInstance` looks it up
 * in the list, so the path and the list must stay in step. Activation saves the former note's
 * scroll position, loads the wanted note at the end of the list, sets the path and then hands over
 * the note model. Settings, session state and note model are also stored here, so an instance
 * created later gets them too.
 */
#include "app/rendered/host/NoteRenderHost.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// The vault and the math code have separate enums for this; a value other than `commaDecimal`
// becomes `canonical`.
math::MathInputConvention mathConvention(vault::MathInputConvention convention) {
  return convention == vault::MathInputConvention::commaDecimal
             ? math::MathInputConvention::commaDecimal
             : math::MathInputConvention::canonical;
}

}  // namespace

NoteRenderHost::NoteRenderHost(int64_t capacity) : capacity_(capacity) {
  // A capacity below 1 is a caller's mistake; a release build keeps one instance.
  assert(capacity >= 1);
  // With 0, `evictBeyondCapacity` would retire even the instance just activated; `std::max` turns
  // 0 or -3 into 1.
  capacity_ = std::max<int64_t>(capacity, 1);
}

// Null both when no path is active and when the active path has no instance in the list. The
// returned pointer shares ownership, so the instance outlives a change of the list while the
// caller holds it.
NoteRenderInstancePtr NoteRenderHost::activeRenderInstance() const {
  const std::optional<kf::Text>& active = activeVaultPath.get();
  if (!active) return nullptr;
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) {
    if (instance->vaultPath.get() == active) return instance;
  }
  return nullptr;
}

// The order matters: a pending capture is cancelled so that it cannot run on an emptied instance,
// and the position is read while the content is still loaded.
void NoteRenderHost::retire(NoteRenderInstance& instance) {
  instance.captureDebouncer.cancel();
  instance.captureScrollAnchor();
  instance.unload();
}

void NoteRenderHost::activateRenderInstance(
    const kf::Text& vaultPath, const RenderDependencies& deps,
    std::optional<NoteRenderInstance::ScrollRestore> restore) {
  kf::assertMain();
  const NoteRenderInstancePtr active = activeRenderInstance();
  if (active && activeVaultPath.get() == vaultPath) {
    // The active instance is already last in the list and already holds the note model, so neither
    // is touched.
    active->load(vaultPath, deps, std::move(restore));
    return;
  }
  if (active) {
    // Its position is saved before it goes to the background.
    active->captureDebouncer.cancel();
    active->captureScrollAnchor();
  }

  const auto& alive = aliveInstances.get();
  const auto found = std::find_if(alive.begin(), alive.end(), [&](const NoteRenderInstancePtr& i) {
    return i->vaultPath.get() == vaultPath;
  });
  if (found != alive.end()) {
    // The pointer is copied out first, since `moveToEnd` changes the list and leaves `found` and
    // its element invalid.
    const NoteRenderInstancePtr instance = *found;
    moveToEnd(static_cast<size_t>(found - alive.begin()));
    instance->load(vaultPath, deps, std::move(restore));
    if (activeVaultPath.get() != vaultPath) activeVaultPath.set(vaultPath);
    handOutNoteModel();
    return;
  }

  auto instance = std::make_shared<NoteRenderInstance>();
  if (instanceSetup) instanceSetup(*instance);
  // State and settings go in before `load`, so the first build already sees them. The note model
  // waits until the path is active.
  instance->sessionState = sessionState_;
  instance->vaultSettings.set(vaultSettings_.get());
  instance->load(vaultPath, deps, std::move(restore));
  aliveInstances.modify([&](auto& list) { list.push_back(instance); });
  // The list holds the instance by now, so a reader of the new path finds it through
  // `activeRenderInstance`. The path can already be equal here, when it was active without an
  // instance.
  if (activeVaultPath.get() != vaultPath) activeVaultPath.set(vaultPath);
  handOutNoteModel();
  evictBeyondCapacity();
}

// With [A, B, C] and index 0 the list becomes [B, C] and then [B, C, A]. In between, the local
// pointer keeps the instance alive.
void NoteRenderHost::moveToEnd(size_t index) {
  NoteRenderInstancePtr instance = aliveInstances.get()[index];
  aliveInstances.modify(
      [&](auto& list) { list.erase(list.begin() + static_cast<ptrdiff_t>(index)); });
  aliveInstances.modify([&](auto& list) { list.push_back(std::move(instance)); });
}

void NoteRenderHost::evictBeyondCapacity() {
  while (std::ssize(aliveInstances.get()) > capacity_) {
    // Taken off the list before it is retired, with this pointer keeping it alive meanwhile. With
    // capacity 4 and five instances one goes; the one just activated is last and stays.
    const NoteRenderInstancePtr evicted = aliveInstances.get().front();
    aliveInstances.modify([](auto& list) { list.erase(list.begin()); });
    retire(*evicted);
  }
}

void NoteRenderHost::handOutNoteModel() {
  const std::optional<kf::Text>& active = activeVaultPath.get();
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) {
    const std::weak_ptr<editor::NoteModel> wanted = active && instance->vaultPath.get() == active
                                                        ? noteModel_
                                                        : std::weak_ptr<editor::NoteModel>{};
    // Compared by the object pointed to: an expired pointer and an empty one both lock to null, so
    // neither replaces the other.
    if (instance->noteModel.lock() != wanted.lock()) instance->noteModel = wanted;
  }
}

void NoteRenderHost::setVaultSettings(std::optional<vault::VaultSettings> settings) {
  kf::assertMain();
  if (vaultSettings_.get() != settings) vaultSettings_.set(std::move(settings));
  const std::optional<vault::VaultSettings>& current = vaultSettings_.get();
  // Stays canonical when no vault settings are given. The convention is worked out on every call,
  // equal settings included, because the locale's decimal sign also goes into it.
  math::MathInputConvention convention = math::MathInputConvention::canonical;
  if (current) {
    convention =
        mathConvention(current->conventionInForce(vault::VaultSettings::localeUsesDecimalComma()));
  }
  editor::assist::setSharedMathInputConvention(convention);
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) {
    if (instance->vaultSettings.get() != current) instance->vaultSettings.set(current);
  }
}

void NoteRenderHost::setSessionState(std::weak_ptr<editor::NoteSessionState> state) {
  kf::assertMain();
  sessionState_ = std::move(state);
  const auto shared = sessionState_.lock();
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) {
    if (instance->sessionState.lock() != shared) instance->sessionState = sessionState_;
  }
}

void NoteRenderHost::setNoteModel(std::weak_ptr<editor::NoteModel> model) {
  kf::assertMain();
  noteModel_ = std::move(model);
  handOutNoteModel();
}

void NoteRenderHost::unloadAllInstances() {
  kf::assertMain();
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) retire(*instance);
  // The stored settings, session state and note model stay, ready for the next activation.
  aliveInstances.set({});
  if (activeVaultPath.get()) activeVaultPath.set(std::nullopt);
}

void NoteRenderHost::dropInactiveInstances() {
  kf::assertMain();
  const std::optional<kf::Text> active = activeVaultPath.get();
  std::vector<NoteRenderInstancePtr> kept;
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) {
    if (!active) {
      // Nothing is shown: the instances are only released, but each keeps its scroll position.
      instance->captureDebouncer.cancel();
      instance->captureScrollAnchor();
    } else if (instance->vaultPath.get() == active) {
      kept.push_back(instance);
    } else {
      retire(*instance);
    }
  }
  aliveInstances.set(std::move(kept));
}

void NoteRenderHost::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  kf::assertMain();
  for (const NoteRenderInstancePtr& instance : aliveInstances.get()) {
    if (instance->vaultPath.get() == oldPath) instance->vaultPath.set(newPath);
  }
  // Both sides of the match get the new name, so the active instance stays active and keeps its
  // note model.
  if (activeVaultPath.get() == oldPath) activeVaultPath.set(newPath);
}

}  // namespace kestrow::rendered
