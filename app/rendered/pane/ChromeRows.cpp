/*
 * Builds the value models that the title row and the metadata row draw from, and carries out the
 * disclosure button's toggle. The expanded state lives in the session state's map, keyed by the
 * UTF-8 form of the instance's vault path, and a title row model holds only a copy of it. After a
 * toggle, a row built earlier therefore stays as it was until `makeTitleRow` runs again.
 */
#include "app/rendered/pane/ChromeRows.h"

#include <numbers>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

// A path without an entry in the map counts as collapsed, so the first toggle of a note stores
// true.
bool expandedState(const EnvironmentBag& bag, const NoteRenderInstance& instance) {
  const auto& path = instance.vaultPath.get();
  if (!path || !bag.noteSessionState) return false;
  const auto& states = bag.noteSessionState->metadataExpandedStates.get();
  const auto it = states.find(kf::toUtf8(*path));
  return it != states.end() && it->second;
}

}  // namespace

double TitleRowModel::chevronRotation() const {
  return isMetadataExpanded ? std::numbers::pi / 2 : 0;
}

kf::Text TitleRowModel::chevronAccessibilityLabel() const {
  return isMetadataExpanded
             ? kf::tr("Collapse metadata", "Button that hides the note's metadata row")
             : kf::tr("Expand metadata", "Button that shows the note's metadata row");
}

TitleRowModel makeTitleRow(const EnvironmentBag& bag, const NoteRenderInstance& instance) {
  TitleRowModel row;
  row.displayTitle = bag.displayTitle;
  row.renderedFontSize = bag.settings ? bag.settings->renderedFontSize.get() : 16;
  row.titleColor = bag.displayTitle.isPlaceholder ? bag.theme.secondary : bag.theme.renderedText;
  row.chevronColor = bag.theme.heading;
  // Tests the same two values that `makeMetadataRow` hands over, so a value added to that row must
  // be added here too or it gets no chevron.
  row.hasMetadata = bag.noteCreatedAt || !instance.userMetadata.get().isEmpty();
  row.isMetadataExpanded = expandedState(bag, instance);
  row.canToggleMetadata = instance.vaultPath.get() && bag.noteSessionState;
  return row;
}

MetadataRowModel makeMetadataRow(const EnvironmentBag& bag, const NoteRenderInstance& instance) {
  return {.createdAt = bag.noteCreatedAt, .metadata = instance.userMetadata.get()};
}

bool toggleMetadataExpanded(const EnvironmentBag& bag, const NoteRenderInstance& instance) {
  const auto& path = instance.vaultPath.get();
  if (!path || !bag.noteSessionState) return false;
  auto& session = *bag.noteSessionState;
  const std::string key = kf::toUtf8(*path);
  // This is a copy of the map: the flip is made on it and `set` stores it whole, while
  // `expandedState` still reads the old state from the property.
  auto states = session.metadataExpandedStates.get();
  states[key] = !expandedState(bag, instance);
  session.metadataExpandedStates.set(std::move(states));
  session.touchRecency(key);
  session.scheduleWrite();
  return true;
}

}  // namespace kestrow::rendered
