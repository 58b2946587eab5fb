/*
 * Moves the export tab between its screens and keeps them in step with the stored destination
 * list. The list is loaded from the settings store on each read and written back whole through the
 * binding, so no copy stays in the panel. Changes to the store come back through one signal
 * handler, which leaves a setup whose destination has gone before it tells listeners. Screen
 * changes pass through setNav(), which stays silent when nothing differs.
 */
#include "app/export/settings/ExportSettingsPanelModel.h"

#include <string>
#include <utility>
#include <vector>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/urls/URLTemplates.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

// Loads the list at the moment of writing, so edits made elsewhere since the caller's read
// survive, and replaces the element in place, which keeps its position. When the uuid is not found
// nothing is saved, so a late write cannot bring back a removed destination.
bool ExportDestinationStoreBinding::write(const ExportDestination& destination) const {
  ExportDestinationStore current = get();
  std::vector<ExportDestination> destinations = current.destinations();
  for (ExportDestination& stored : destinations) {
    if (stored.uuid != destination.uuid) continue;
    stored = destination;
    // The vector is moved away while the loop still runs over it, so the function has to return
    // from this branch without another turn.
    current.setDestinations(std::move(destinations));
    set(current);
    return true;
  }
  return false;
}

ExportDestination newDestination(ExportPreset preset, kf::Uuid uuid) {
  ExportDestination destination;
  destination.uuid = uuid;
  destination.presetId = kf::Text(interchange::rawValue(preset));
  destination.displayName = kf::Text(interchange::displayName(preset));
  destination.transport = presetTransport(preset);
  destination.format = ExportFormat::markdown;
  // Set before the URL template below, which is built from it: true for Obsidian, false for the
  // other presets.
  destination.appendToDailyNote = preset == ExportPreset::obsidian;
  destination.urlSchemeTemplate =
      urlTemplateForPreset({.appendToDailyNote = destination.appendToDailyNote,
                            .dailyNoteMode = u"core",
                            .dailyNotePeriod = kf::Text(u"daily")},
                           preset);
  destination.fileExtension = u"md";
  destination.includeMedia = true;
  destination.includeCompletedTasks = false;
  // Mode and period repeat the values handed to the URL template above; change them together, or
  // the template and the fields describe different daily notes.
  destination.dailyNoteMode = u"core";
  destination.dailyNoteFormat = u"YYYY-MM-DD";
  destination.dailyNotePeriod = u"daily";
  destination.emitMetadata = true;
  destination.tagMergeMode = TagMergeMode::merge;
  destination.groupBySection = true;
  destination.includeBacklink = true;
  destination.autoAlarmOnDue = true;
  return destination;
}

ExportSettingsPanelModel::ExportSettingsPanelModel(kf::Defaults& defaults, ActionFeedback& feedback)
    : defaults_(defaults), feedback_(feedback), hadExportErrors_(!feedback.exportErrors().empty()) {
  // The binding holds the settings store alone, so a write that lands after the panel has gone
  // (a folder chooser answered late) still reaches the stored list.
  kf::Defaults* store = &defaults;
  binding_ = {.get = [store] { return ExportDestinationStore::load(*store); },
              .set = [store](const ExportDestinationStore& list) { list.save(*store); }};
  defaultsConnection_ = defaults.changed.connect([this](const std::string& key) {
    if (key == ExportDestinationStore::defaultsKey) storedListChanged();
  });
  errorsConnection_ = feedback.exportErrorsChanged.connect([this] { exportErrorsChanged(); });
}

// Both slots hold a raw `this` while the settings and the feedback live on, so a later change
// would call into a destroyed panel.
ExportSettingsPanelModel::~ExportSettingsPanelModel() {
  defaultsConnection_.disconnect();
  errorsConnection_.disconnect();
}

ExportDestinationStore ExportSettingsPanelModel::store() const { return binding_.get(); }

std::optional<ExportDestination> ExportSettingsPanelModel::setupDestination() const {
  const auto* setup = std::get_if<ExportNav::Setup>(&nav_.screen);
  if (!setup) return std::nullopt;
  for (ExportDestination& destination : store().destinations()) {
    if (destination.uuid == setup->destination) return std::move(destination);
  }
  return std::nullopt;
}

void ExportSettingsPanelModel::showChooser() { setNav(ExportNav::chooser(), Motion::animated); }

void ExportSettingsPanelModel::showSetup(const kf::Uuid& destination,
                                         std::optional<SetupFocus> focus) {
  // Set first, because setupDestination() takes the uuid it looks for from the current screen.
  setNav(ExportNav::setup(destination, focus), Motion::animated);
  // A destination that is not (or no longer) stored has no setup to show.
  if (!setupDestination()) setNav(ExportNav::list(), Motion::immediate);
}

void ExportSettingsPanelModel::showList() { setNav(ExportNav::list(), Motion::animated); }

namespace {

// A stored list that does not read as one is kept aside under its own key before a new list is
// written over it, so that nothing the user had is lost.
void keepUnreadableListAside(kf::Defaults& defaults) {
  const std::optional<std::string> text =
      defaults.stringForKey(ExportDestinationStore::defaultsKey);
  if (!text || ExportDestinationStore::fromText(*text)) return;
  const std::string aside = std::string(ExportDestinationStore::defaultsKey) + ".unreadable";
  defaults.set(aside, kf::PlistValue(*text));
  kf::Logger("ExportSettings")
      .error("The stored export destinations could not be read; they were kept as {}", aside);
}

}  // namespace

kf::Uuid ExportSettingsPanelModel::choose(ExportPreset preset) {
  // Has to come before the list is written below, since that write replaces the unreadable text.
  keepUnreadableListAside(defaults_);
  const kf::Uuid uuid = kf::Uuid::random();
  ExportDestinationStore current = store();
  std::vector<ExportDestination> destinations = current.destinations();
  destinations.push_back(newDestination(preset, uuid));
  current.setDestinations(std::move(destinations));
  // Stored before the setup opens, so listeners to the screen change already find the destination.
  binding_.set(current);
  setNav(ExportNav::setup(uuid, std::nullopt), Motion::animated);
  return uuid;
}

// The focus is part of the comparison, so opening the same destination at another focus still
// counts as a change.
void ExportSettingsPanelModel::setNav(ExportNav nav, Motion motion) {
  if (nav == nav_) return;
  nav_ = std::move(nav);
  navChanged.emit(motion);
}

void ExportSettingsPanelModel::storedListChanged() {
  if (std::holds_alternative<ExportNav::Setup>(nav_.screen) && !setupDestination()) {
    setNav(ExportNav::list(), Motion::immediate);
  }
  storeChanged.emit();
}

void ExportSettingsPanelModel::exportErrorsChanged() {
  // Only errors appearing where there were none bring the list back, at once.
  const bool hasErrors = !feedback_.exportErrors().empty();
  // Going from 0 to 2 errors shows the list; going from 2 to 3 leaves the user on the current
  // screen. Errors already there when the panel was made do not count as new.
  if (hasErrors && !hadExportErrors_) setNav(ExportNav::list(), Motion::immediate);
  hadExportErrors_ = hasErrors;
}

}  // namespace kestrow::exporting
