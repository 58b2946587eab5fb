#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/connection.h>

#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportServiceSetupModel.h"
#include "app/export/settings/ExportSetupOptions.h"

namespace kestrow::exporting::ui {

class ExportAppTile;
class ExportFolderPickerRow;
class ExportMediaSection;
class ExportMoreOptionsCard;
class ExportSetupFooter;
class ExportRadioCard;
class ExportSetupStepBox;
class ExportStyledTextField;
class ExportTaskFolderPicker;

// The guided setup screen of one destination: the back link, the "Set Up …" header, the
// readiness banner, then the preset's numbered steps or its plain fields, the Media card of
// Obsidian and iA Writer, and, given `options`, the More Options card and the footer whose
// "Done" runs `onBack`. Every edit is saved by
// the model at once; there is no save button. The host places it in a vertically scrolling
// view, which the screen scrolls to the step it was opened on. Main thread.
class ExportDestinationSetupView : public Gtk::Box {
 public:
  // Without `services` the web services are reached through the program's installed ones.
  ExportDestinationSetupView(std::shared_ptr<ExportDestinationSetupModel> model,
                             std::function<void()> onBack,
                             std::shared_ptr<ExportSetupOptionsModel> options = nullptr,
                             std::shared_ptr<ExportServiceSetupModel> services = nullptr);
  ~ExportDestinationSetupView() override;

  [[nodiscard]] ExportDestinationSetupModel& model() { return *model_; }
  [[nodiscard]] ExportServiceSetupModel& services() { return *services_; }
  // The stored record changed: show it again.
  void refresh();

  [[nodiscard]] const Gtk::Label& title() const { return title_; }
  [[nodiscard]] const Gtk::Box& banner() const { return banner_; }
  [[nodiscard]] const Gtk::Label& bannerHeadline() const { return bannerHeadline_; }
  [[nodiscard]] const Gtk::Label& bannerSentence() const { return bannerSentence_; }
  [[nodiscard]] const std::vector<ExportSetupStepBox*>& stepBoxes() const { return stepBoxes_; }
  [[nodiscard]] const std::vector<ExportStyledTextField*>& plainFields() const {
    return plainFields_;
  }
  // The Obsidian block's parts; empty for the other presets.
  [[nodiscard]] const std::vector<std::pair<ObsidianMode, ExportRadioCard*>>& obsidianCards()
      const {
    return obsidianCards_;
  }
  [[nodiscard]] const Gtk::Label* dailyNotePreview() const { return dailyNotePreview_; }
  // The Media card's parts; null for presets without one.
  [[nodiscard]] Gtk::Switch* includeMedia() const;
  [[nodiscard]] ExportSetupStepBox* mediaRootStep() const;
  [[nodiscard]] Gtk::Button* revokeMediaGrant() const;
  [[nodiscard]] ExportMediaSection* mediaSection() const { return mediaSection_; }
  // Null without options.
  [[nodiscard]] ExportMoreOptionsCard* moreOptions() const { return moreOptions_; }
  [[nodiscard]] ExportSetupFooter* footer() const { return footer_; }
  // The project or list picker of a task destination; null for the others.
  [[nodiscard]] ExportTaskFolderPicker* taskFolderPicker() const { return taskFolderPicker_; }
  // The folder step's row; null for presets without one.
  [[nodiscard]] ExportFolderPickerRow* folderRow() const { return folderRow_; }

 private:
  void buildSteps();
  void buildPlainFields();
  // The Obsidian block: how an export lands, the field that mode needs, and the vault.
  void buildObsidianOptions();
  void refreshObsidianOptions();
  // The Media card: whether images go along, and the root they are copied into.
  void buildMediaCard();
  ExportStyledTextField* makeField(const kf::Text& label, const kf::Text& placeholder,
                                   kf::Text FieldSnapshot::*member);
  // The step's body; nothing yet for the kinds of step still to come.
  void fillStep(ExportSetupStepBox& box, const SetupStep& step);
  void scrollTo(SetupStepID step);

  // The steps' own picker of a task destination's project or list.
  ExportTaskFolderPicker* makeTaskFolderPicker(const kf::Text& label);

  std::shared_ptr<ExportDestinationSetupModel> model_;
  std::function<void()> onBack_;
  std::shared_ptr<ExportServiceSetupModel> services_;
  // The step boxes, made again when a Craft destination changes mode.
  Gtk::Box steps_{Gtk::Orientation::VERTICAL, 12};
  std::optional<interchange::ExportPreset> stepsPreset_;
  ExportTaskFolderPicker* taskFolderPicker_ = nullptr;
  ExportAppTile* tile_ = nullptr;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Box banner_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Box bannerIcons_;
  Gtk::Label bannerHeadline_;
  Gtk::Label bannerSentence_;
  std::vector<ExportSetupStepBox*> stepBoxes_;
  std::vector<ExportStyledTextField*> plainFields_;
  ExportFolderPickerRow* folderRow_ = nullptr;
  std::vector<std::pair<ObsidianMode, ExportRadioCard*>> obsidianCards_;
  Gtk::Box* dailyNoteColumn_ = nullptr;
  Gtk::Box* periodColumn_ = nullptr;
  ExportStyledTextField* obsidianFolder_ = nullptr;
  Gtk::Label* dailyNotePreview_ = nullptr;
  std::vector<std::pair<kf::Text, Gtk::ToggleButton*>> periodButtons_;
  ExportMediaSection* mediaSection_ = nullptr;
  std::shared_ptr<ExportSetupOptionsModel> options_;
  ExportMoreOptionsCard* moreOptions_ = nullptr;
  ExportSetupFooter* footer_ = nullptr;
  std::vector<sigc::connection> connections_;
  guint scrollTick_ = 0;
};

}  // namespace kestrow::exporting::ui
