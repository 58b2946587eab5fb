/*
 * Passes the editor's calls on to a render instance and translates between the editor's types and
 * the instance's own. Each call locks the weak pointer for itself, which keeps the instance alive
 * until that call returns but not between calls. Two types are named `NoteRenderInstance`: inside
 * the class the bare name means the editor's interface it derives from, so the concrete one is
 * written with `rendered::`.
 */
#pragma once

#include <memory>

#include "app/editor/EditorCollaborators.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncResult.h"

namespace kestrow::rendered {

// The render instance as the editor view model reaches it: the note it shows and the edit
// events of syncs that kept the line structure. Holds the instance weakly; once it is gone the
// port shows no note and ignores events.
class EditorRenderInstancePort final : public editor::NoteRenderInstance {
 public:
  explicit EditorRenderInstancePort(std::weak_ptr<rendered::NoteRenderInstance> instance)
      : instance_(std::move(instance)) {}

  [[nodiscard]] std::optional<kf::Text> vaultPath() const override {
    const auto instance = instance_.lock();
    return instance ? instance->vaultPath.get() : std::nullopt;
  }
  void applyEditEvents(const std::set<int64_t>& lines) override {
    if (const auto instance = instance_.lock()) instance->applyEditEvents(lines);
  }
  void setLastSyncCursorLine(int64_t line) override {
    if (const auto instance = instance_.lock()) instance->lastSyncCursorLine = line;
  }
  void appendPendingExternalEvents(const std::vector<sync::NoteRenderEditEvent>& events) override {
    const auto instance = instance_.lock();
    if (!instance) return;
    // Added behind the events already pending, which are not replaced.
    for (const auto& event : events) {
      instance->pendingExternalEvents.push_back(
          {.triggerLine = event.triggerLine, .primaryLine = event.primaryLine});
    }
  }
  [[nodiscard]] int64_t lastItemsHash() const override {
    const auto instance = instance_.lock();
    return instance ? instance->lastItemsHash : 0;
  }
  // The preference hash recorded for the last build. It differs from `currentPrefHash` when the
  // preference changed after that build; a collapse moves it on through
  // `keepBuildPastCollapseChange`.
  [[nodiscard]] int64_t lastPrefHash() const override {
    const auto instance = instance_.lock();
    return instance ? instance->lastPrefHash : 0;
  }
  // Computed on each call from the cached preference, which `commitPreference` keeps up to date.
  [[nodiscard]] int64_t currentPrefHash() const override {
    const auto instance = instance_.lock();
    return instance ? preferenceHashOf(instance->cachedDisplayPreference) : 0;
  }
  // False when the instance is gone, otherwise the instance's own result. The generation is not
  // raised here; that is the separate call `bumpRebuildGeneration`.
  bool rebuild(const editor::NoteRenderRebuild& input) override {
    const auto instance = instance_.lock();
    if (!instance) return false;
    rendered::NoteRenderInstance::RebuildInput rebuildInput;
    rebuildInput.nodes = input.nodes;
    rebuildInput.document = input.document;
    // A null pointer means not given, and the field keeps its default. What is given is copied.
    if (input.footnotePairs != nullptr) rebuildInput.footnotePairs = *input.footnotePairs;
    rebuildInput.itemsHash = input.nodesHash;
    rebuildInput.renderStructureFold = input.renderStructureFold;
    if (input.touched != nullptr) rebuildInput.touched = *input.touched;
    // Passed on as a pointer, not copied: the set must live until the rebuild returns.
    rebuildInput.changedBesideTouched = input.changedBesideTouched;
    if (input.splicedLines != nullptr) rebuildInput.splice = *input.splicedLines;
    return instance->rebuild(std::move(rebuildInput));
  }
  void bumpRebuildGeneration() override {
    if (const auto instance = instance_.lock()) instance->bumpRebuildGeneration();
  }
  void setShownCacheEntry(std::optional<uint64_t> generation) override {
    if (const auto instance = instance_.lock()) instance->shownCacheEntry = generation;
  }

 private:
  std::weak_ptr<rendered::NoteRenderInstance> instance_;
};

}  // namespace kestrow::rendered
