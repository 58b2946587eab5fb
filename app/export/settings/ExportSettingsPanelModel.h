#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportDestinationStore.h"
#include "app/export/setup/SetupSteps.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Uuid.h"

namespace kf {
class Defaults;
}

namespace kestrow::exporting {

class ActionFeedback;

// Which screen the export tab shows: one destination's setup (brought to `focus`), the
// destination list, or the preset chooser.
struct ExportNav {
  struct Setup {
    kf::Uuid destination;
    std::optional<SetupFocus> focus;
    bool operator==(const Setup&) const = default;
  };
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Chooser {
    bool operator==(const Chooser&) const = default;
  };

  std::variant<Setup, List, Chooser> screen = List{};

  static ExportNav list() { return {List{}}; }
  static ExportNav chooser() { return {Chooser{}}; }
  static ExportNav setup(kf::Uuid destination, std::optional<SetupFocus> focus) {
    return {Setup{destination, focus}};
  }
  [[nodiscard]] bool isList() const { return std::holds_alternative<List>(screen); }
  bool operator==(const ExportNav&) const = default;
};

// Reads and writes the stored destination list as a whole, so a screen never holds a copy that
// could overwrite a newer list.
struct ExportDestinationStoreBinding {
  std::function<ExportDestinationStore()> get;
  std::function<void(const ExportDestinationStore&)> set;

  // Writes `destination` over the stored element with its uuid; a destination no longer stored
  // (removed meanwhile) is dropped. True when it was written.
  bool write(const ExportDestination& destination) const;
};

// A new destination of `preset` with the defaults every new one gets.
[[nodiscard]] ExportDestination newDestination(interchange::ExportPreset preset, kf::Uuid uuid);

// The export tab: its screen state and the stored list of destinations, which lives in the
// settings store under "exportDestinations" and is written whole on every change. The screen
// starts at the list each time a panel is made. Borrows `defaults` and `feedback`, which must
// outlive it (the binding it hands out borrows `defaults` alone). Main thread.
class ExportSettingsPanelModel {
 public:
  enum class Motion { animated, immediate };

  ExportSettingsPanelModel(kf::Defaults& defaults, ActionFeedback& feedback);
  ~ExportSettingsPanelModel();
  ExportSettingsPanelModel(const ExportSettingsPanelModel&) = delete;
  ExportSettingsPanelModel& operator=(const ExportSettingsPanelModel&) = delete;

  [[nodiscard]] const ExportNav& nav() const { return nav_; }
  [[nodiscard]] ExportDestinationStore store() const;
  [[nodiscard]] const ExportDestinationStoreBinding& binding() const { return binding_; }
  // The destination the setup screen is open on; none outside the setup screen.
  [[nodiscard]] std::optional<ExportDestination> setupDestination() const;
  // The chooser or a setup is shown: Escape brings the list back.
  [[nodiscard]] bool isDrilledIn() const { return !nav_.isList(); }

  // The list's add button.
  void showChooser();
  // A card's edit, setup or fix action.
  void showSetup(const kf::Uuid& destination, std::optional<SetupFocus> focus);
  // Back from the chooser or a setup, or Escape.
  void showList();
  // The chooser's choice: a new destination of `preset` is appended to the stored list and its
  // setup opens. Returns its uuid.
  kf::Uuid choose(interchange::ExportPreset preset);

  // The screen changed, and whether the change slides in.
  sigc::signal<void(Motion)> navChanged;
  // The stored list changed, from here or anywhere else.
  sigc::signal<void()> storeChanged;

 private:
  void setNav(ExportNav nav, Motion motion);
  void storedListChanged();
  void exportErrorsChanged();

  kf::Defaults& defaults_;
  ActionFeedback& feedback_;
  ExportDestinationStoreBinding binding_;
  ExportNav nav_;
  bool hadExportErrors_ = false;
  sigc::connection defaultsConnection_;
  sigc::connection errorsConnection_;
};

}  // namespace kestrow::exporting
