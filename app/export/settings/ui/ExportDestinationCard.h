#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

#include "app/export/settings/ExportDestinationCardModel.h"

namespace kestrow::exporting::ui {

class ExportAppTile;
class ReadinessPill;

// One destination of the list: its tile, name, readiness, where it exports, the last test
// result, what is missing or went wrong, and the Test, Edit… and remove buttons; or, while its
// removal is asked, "Remove …? …" with Keep and Remove. Draws its model and forwards intents.
// Main thread.
class ExportDestinationCard : public Gtk::Box {
 public:
  struct Actions {
    // Opens the destination's setup at a focus; unset while there is no setup screen to open,
    // which leaves "Edit…", "Continue Setup…" and "Fix…" insensitive.
    std::function<void(std::optional<SetupFocus>)> onEdit;
    std::function<void()> onRequestRemove;
    std::function<void()> onConfirmRemove;
    std::function<void()> onCancelRemove;
    std::function<void()> onPickMediaFolder;
  };

  ExportDestinationCard(std::shared_ptr<ExportDestinationCardModel> model, Actions actions);
  ~ExportDestinationCard() override;

  [[nodiscard]] ExportDestinationCardModel& model() { return *model_; }
  // Swaps between the card and its removal question (a short cross-fade).
  void setConfirmingRemove(bool confirming);
  [[nodiscard]] bool isConfirmingRemove() const { return confirming_; }
  // Draws the model again (also after the recorded export errors or summary changed).
  void refresh();

  [[nodiscard]] const Gtk::Label& title() const { return title_; }
  [[nodiscard]] const ReadinessPill& pill() const { return *pill_; }
  [[nodiscard]] const Gtk::Label& detail() const { return detail_; }
  [[nodiscard]] const Gtk::Label& testResult() const { return testResult_; }
  [[nodiscard]] Gtk::Button& testButton() { return test_; }
  [[nodiscard]] Gtk::Button& editButton() { return edit_; }
  [[nodiscard]] Gtk::Button& removeButton() { return remove_; }
  [[nodiscard]] const Gtk::Label& removeQuestion() const { return question_; }
  [[nodiscard]] Gtk::Button& keepButton() { return keep_; }
  [[nodiscard]] Gtk::Button& confirmRemoveButton() { return confirmRemove_; }
  // The readiness and media root callouts' boxes and buttons; hidden when not shown.
  [[nodiscard]] Gtk::Box& readinessCallout() { return readinessCallout_; }
  [[nodiscard]] Gtk::Label& readinessMessage() { return readinessMessage_; }
  [[nodiscard]] Gtk::Button& readinessButton() { return readinessButton_; }
  [[nodiscard]] Gtk::Box& mediaRootCallout() { return mediaCallout_; }
  [[nodiscard]] Gtk::Button& mediaRootButton() { return mediaButton_; }
  [[nodiscard]] Gtk::Box& droppedMetadataRow() { return droppedMetadata_; }
  [[nodiscard]] Gtk::Box& droppedMediaRow() { return droppedMedia_; }

 private:
  void buildNormal();
  void buildQuestion();
  void showCallout(Gtk::Box& box, Gtk::Label& message, Gtk::Button& button,
                   const std::optional<DestinationCardCallout>& callout);
  void showWarning(Gtk::Box& row, Gtk::Label& headline,
                   const std::optional<DestinationCardWarning>& warning);

  std::shared_ptr<ExportDestinationCardModel> model_;
  Actions actions_;
  bool confirming_ = false;
  DestinationCardContent shown_;
  Gtk::Stack stack_;
  Gtk::Box normal_{Gtk::Orientation::HORIZONTAL, 12};
  ExportAppTile* tile_ = nullptr;
  Gtk::Box details_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Label title_;
  ReadinessPill* pill_ = nullptr;
  Gtk::Label detail_;
  Gtk::Label testResult_;
  Gtk::Box readinessCallout_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label readinessMessage_;
  Gtk::Button readinessButton_;
  Gtk::Box mediaCallout_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label mediaMessage_;
  Gtk::Button mediaButton_;
  Gtk::Box droppedMetadata_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label droppedMetadataText_;
  Gtk::Box droppedMedia_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label droppedMediaText_;
  Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Button test_;
  Gtk::Button edit_;
  Gtk::Button remove_;
  Gtk::Box questionRow_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Label question_;
  Gtk::Button keep_;
  Gtk::Button confirmRemove_;
  sigc::connection modelConnection_;
};

}  // namespace kestrow::exporting::ui
