#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include "app/export/settings/ExportDestinationSetupModel.h"

// The option sections a destination's setup places among its fields: media, task options,
// metadata and the Ulysses authorization. They own no data: each reads the setup model when
// refreshed and writes through it, which saves the destination. Main thread.
namespace kestrow::exporting {
class ExportSetupOptionsModel;
}

namespace kestrow::exporting::ui {

class ExportSetupStepBox;

// A switch with its title and, when given, an explanation under the title; the switch is named
// after the title for assistive technology.
class ExportToggleRow : public Gtk::Box {
 public:
  ExportToggleRow(const kf::Text& title, std::optional<kf::Text> explanation,
                  std::function<bool()> get, std::function<void(bool)> set);
  void refresh();
  void setExplanation(const kf::Text& text);
  [[nodiscard]] Gtk::Switch& toggle() { return switch_; }
  [[nodiscard]] const Gtk::Label* explanation() const { return explanation_; }

 private:
  std::function<bool()> get_;
  std::function<void(bool)> set_;
  Gtk::Label* explanation_ = nullptr;
  Gtk::Switch switch_;
  bool refreshing_ = false;
};

// Whether media go with an export; for Obsidian and iA Writer the root media are copied into,
// with its grant, Revoke and (iA Writer) the library path check; Notion's and Custom Folder's
// note. Every other preset shows the toggle alone.
class ExportMediaSection : public Gtk::Box {
 public:
  explicit ExportMediaSection(std::shared_ptr<ExportDestinationSetupModel> model);
  void refresh();

  [[nodiscard]] Gtk::Switch& includeMedia() { return toggle_->toggle(); }
  // Null unless the preset chooses a root.
  [[nodiscard]] ExportSetupStepBox* rootStep() const { return rootStep_; }
  [[nodiscard]] Gtk::Button* revoke() const { return revoke_; }
  [[nodiscard]] const Gtk::Widget* pathWarning() const { return warning_; }

 private:
  std::shared_ptr<ExportDestinationSetupModel> model_;
  std::optional<interchange::ExportPreset> preset_;
  ExportToggleRow* toggle_ = nullptr;
  ExportSetupStepBox* rootStep_ = nullptr;
  Gtk::Label* rootPath_ = nullptr;
  Gtk::Box* warningSlot_ = nullptr;
  Gtk::Widget* warning_ = nullptr;
  std::optional<kf::Text> shownWarning_;
  Gtk::Box* accessRow_ = nullptr;
  Gtk::Button* revoke_ = nullptr;
  Gtk::Widget* note_ = nullptr;
};

// Completed tasks, grouping by section heading and the source link.
class ExportTaskOptionsSection : public Gtk::Box {
 public:
  explicit ExportTaskOptionsSection(std::shared_ptr<ExportDestinationSetupModel> model);
  void refresh();

 private:
  std::vector<ExportToggleRow*> rows_;
};

// "Emit note metadata" explained in the user's metadata prefix, the tag merge picker of the
// tag-taking presets while metadata is on, and Reminders' alarm at the due time.
class ExportMetadataSection : public Gtk::Box {
 public:
  ExportMetadataSection(std::shared_ptr<ExportDestinationSetupModel> model,
                        std::function<kf::Text()> prefix);
  void refresh();

  [[nodiscard]] ExportToggleRow& emitMetadata() { return *emit_; }
  // Null for presets without one.
  [[nodiscard]] Gtk::Box* tagMerge() const { return tagMerge_; }
  [[nodiscard]] ExportToggleRow* alarm() const { return alarm_; }

 private:
  std::shared_ptr<ExportDestinationSetupModel> model_;
  std::function<kf::Text()> prefix_;
  std::optional<interchange::ExportPreset> preset_;
  ExportToggleRow* emit_ = nullptr;
  Gtk::Box* tagMerge_ = nullptr;
  std::vector<std::pair<TagMergeMode, Gtk::ToggleButton*>> modes_;
  Gtk::Label* tagMergeExplanation_ = nullptr;
  ExportToggleRow* alarm_ = nullptr;
};

// Whether Ulysses gave this destination a token, with Connect (or Reconnect) and Disconnect.
class ExportUlyssesAuthorizeRow : public Gtk::Box {
 public:
  explicit ExportUlyssesAuthorizeRow(std::shared_ptr<ExportSetupOptionsModel> options);
  void refresh();

 private:
  std::shared_ptr<ExportSetupOptionsModel> options_;
  Gtk::Box symbol_;
  Gtk::Label text_;
  Gtk::Button connect_;
  Gtk::Button disconnect_;
};

}  // namespace kestrow::exporting::ui
