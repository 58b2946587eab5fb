/*
 * Changes how the note is displayed: collapsed sections, and uplifted, downcast, hidden and
 * ordered categories. Each change copies the preference from `operationBase`, edits the copy and
 * passes it to `commitPreference`. A collapse then keeps the existing build and only moves its
 * recorded hashes on, while a category change rebuilds from the last nodes. The changing methods
 * do nothing without a vault path and `deps`, and the private steps rely on that check.
 */
#include <algorithm>
#include <utility>

#include "app/rendered/SectionBuilder.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/VaultManager.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// Removes the first occurrence of `value`; whether there was one.
bool eraseFirst(std::vector<kf::Text>& list, const kf::Text& value) {
  const auto found = std::find(list.begin(), list.end(), value);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace

// The note's own preference comes first, then the user's default, then the built-in one. The first
// change therefore copies the whole default into the note: with a default that hides A, hiding B
// stores [A, B], and later changes start from that copy.
DisplayPreference NoteRenderInstance::operationBase() const {
  if (const auto& preference = displayPreference.get()) return *preference;
  if (userDefaultPreference) return userDefaultPreference();
  return DisplayPreference::builtIn();
}

// Needs `deps` and a vault path, both dereferenced here. `cachedDisplayPreference` must follow
// `displayPreference`, as the editor's port computes the current preference hash from it; the
// store is optional.
void NoteRenderInstance::commitPreference(const DisplayPreference& preference) {
  displayPreference.set(preference);
  cachedDisplayPreference = preference;
  if (deps->displayPreferenceStore) {
    deps->displayPreferenceStore->update(preference, *vaultPath.get());
  }
}

// Call it after the commit, with the hash taken before it. Only a build made under the former
// preference is carried over: with a former hash of 7 and a new one of 9, a recorded 7 becomes 9,
// while a recorded 5 stays and still shows that the build is older.
void NoteRenderInstance::keepBuildPastCollapseChange(int64_t formerPrefHash) {
  const int64_t prefHash = preferenceHashOf(displayPreference.get());
  if (lastPrefHash == formerPrefHash) lastPrefHash = prefHash;
  if (lastRenderDigest && lastRenderDigest->prefHash == formerPrefHash) {
    lastRenderDigest->prefHash = prefHash;
  }
}

void NoteRenderInstance::rebuildAfterCategoryChange() {
  // The result is not announced: the pane follows `sections` for these changes.
  if (!lastNodes) return;
  (void)rebuild(
      {.nodes = *lastNodes, .document = lastDocument, .footnotePairs = lastFootnotePairs});
}

void NoteRenderInstance::toggleSectionCollapsed(const kf::Text& key) {
  kf::assertMain();
  if (!vaultPath.get() || !deps) return;
  // Taken before `commitPreference` replaces the preference it is computed from.
  const int64_t formerPrefHash = preferenceHashOf(displayPreference.get());
  DisplayPreference preference = operationBase();
  std::set<kf::Text> keys = collapsedSections.get();
  // The stored list decides the direction and the live set follows it. A key that is in the set
  // but not in the list is added to the list, and the set stays as it was.
  if (eraseFirst(preference.collapsedSections, key)) {
    keys.erase(key);
  } else {
    preference.collapsedSections.push_back(key);
    keys.insert(key);
  }
  commitPreference(preference);
  keepBuildPastCollapseChange(formerPrefHash);
  // Set last, so that whoever reacts to it finds the preference committed and the build's hashes
  // already moved.
  if (keys != collapsedSections.get()) collapsedSections.set(std::move(keys));
}

NoteRenderInstance::SectionCollapseState NoteRenderInstance::sectionCollapseState() const {
  const std::vector<RenderedSectionPtr>& shown = sections.get();
  const std::set<kf::Text>& collapsed = collapsedSections.get();
  // With none collapsed, a section with a heading is all that is asked for: its key is not made.
  if (collapsed.empty()) {
    return {.anyCollapsible = std::any_of(
                shown.begin(), shown.end(),
                [](const RenderedSectionPtr& section) { return section->heading().has_value(); })};
  }
  std::vector<std::pair<kf::Text, std::optional<kf::Text>>> headings;
  headings.reserve(shown.size());
  for (const RenderedSectionPtr& section : shown) {
    headings.emplace_back(section->id(), section->heading());
  }
  // Asked with no collapsed keys, as just the mapping from section to key is wanted here.
  const CollapsedSections all = collapsedSectionIDs(headings, {});
  // `all_of` over an empty map is true, so without this return a note with no collapse keys would
  // count as fully collapsed.
  if (all.keyByID.empty()) return {};
  // With keys A and B shown, a collapsed set of {A} gives false and {A, B, C} gives true: a key
  // with no shown section does not matter.
  const bool every = std::all_of(all.keyByID.begin(), all.keyByID.end(), [&](const auto& entry) {
    return collapsed.contains(entry.second);
  });
  return {.anyCollapsible = true, .allCollapsed = every};
}

// A category is never left both uplifted and downcast by this: adding it here takes it off the
// other list. Toggling it off again does not put it back there.
void NoteRenderInstance::toggleUpliftedCategory(const kf::Text& category) {
  kf::assertMain();
  if (!vaultPath.get() || !deps) return;
  DisplayPreference preference = operationBase();
  if (!eraseFirst(preference.upliftedCategories, category)) {
    preference.upliftedCategories.push_back(category);
    eraseFirst(preference.downcastedCategories, category);
  }
  commitPreference(preference);
  rebuildAfterCategoryChange();
}

// The mirror of `toggleUpliftedCategory`, with the two lists exchanged.
void NoteRenderInstance::toggleDowncastCategory(const kf::Text& category) {
  kf::assertMain();
  if (!vaultPath.get() || !deps) return;
  DisplayPreference preference = operationBase();
  if (!eraseFirst(preference.downcastedCategories, category)) {
    preference.downcastedCategories.push_back(category);
    eraseFirst(preference.upliftedCategories, category);
  }
  commitPreference(preference);
  rebuildAfterCategoryChange();
}

void NoteRenderInstance::toggleHiddenCategory(const kf::Text& category) {
  kf::assertMain();
  if (!vaultPath.get() || !deps) return;
  DisplayPreference preference = operationBase();
  // Hiding leaves the uplifted and downcast lists alone, so a category shown again still has its
  // former place in them.
  if (!eraseFirst(preference.hiddenCategories, category)) {
    preference.hiddenCategories.push_back(category);
  }
  commitPreference(preference);
  writeVaultDisplayDefaults();
  rebuildAfterCategoryChange();
}

// Replaces the whole order. It is not compared with the former one, so an equal order is also
// stored and rebuilt.
void NoteRenderInstance::setCategoryOrder(std::vector<kf::Text> order) {
  kf::assertMain();
  if (!vaultPath.get() || !deps) return;
  DisplayPreference preference = operationBase();
  preference.categoryOrder = std::move(order);
  commitPreference(preference);
  rebuildAfterCategoryChange();
}

// Kept apart so that this write into the vault's settings can be dropped on its own: it copies
// the application-wide lists, not the note's, into the vault's defaults.
void NoteRenderInstance::writeVaultDisplayDefaults() {
  if (!deps->vaultManager) return;
  // Starts from the loaded settings, so that the save changes these four lists and keeps the other
  // fields.
  vault::VaultSettings settings = deps->vaultManager->loadSettings();
  const DisplayPreference application =
      userDefaultPreference ? userDefaultPreference() : DisplayPreference::builtIn();
  settings.defaultHiddenCategories = application.hiddenCategories;
  settings.defaultUpliftedCategories = application.upliftedCategories;
  settings.defaultDowncastCategories = application.downcastedCategories;
  settings.defaultCategoryOrder = application.categoryOrder;
  vaultSettings.set(settings);
  // A failed save changes nothing the user sees now; the vault keeps its old file.
  (void)deps->vaultManager->saveSettings(settings);
}

}  // namespace kestrow::rendered
