/*
 * Keeps the cards on the list screen in step with the stored destinations. refresh() reads the
 * store, reuses the card of each uuid that is still listed, makes the missing ones and sets aside
 * those that went, and swaps in the welcome view when the store is empty. order_ holds the shown
 * sequence and cards_ owns the widgets by uuid; the two must name the same uuids between
 * refreshes. Remove buttons go to the list model, whose change signal comes back through
 * showQuestion().
 */
#include "app/export/settings/ui/ExportDestinationListView.h"

#include <utility>

#include <glibmm/main.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ExportChooserPresentation.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ui/ExportDestinationCard.h"
#include "app/export/settings/ui/ExportWelcomeView.h"
#include "app/settings/ui/SettingsSection.h"
#include "platform/base/L10n.h"
#include "platform/base/Task.h"

namespace kestrow::exporting::ui {

// model_ is built from inputs_, because the parameter has already been moved from. inputs_ must
// therefore stay declared ahead of model_.
ExportDestinationListView::ExportDestinationListView(Inputs inputs)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      inputs_(std::move(inputs)),
      model_(inputs_.store, inputs_.ports) {
  add_css_class("kestrow-export-destinations");
  // What the settings scroll to when exports failed: the list, or a card by its uuid.
  set_name(std::string(exportDestinationsScrollTarget));
  section_ = Gtk::make_managed<settings::ui::SettingsSection>(
      kf::toUtf8(kf::tr("Export Destinations", "Title of the export settings' list")), std::nullopt,
      std::nullopt, inputs_.theme);
  append(*section_);
  explanation_.set_text(kf::toUtf8(destinationListExplanation(inputs_.shortcut)));
  explanation_.set_xalign(0);
  explanation_.set_wrap(true);
  // One character as the widest natural width keeps the long sentence from widening the page; with
  // hexpand the label takes the width it is given and wraps there.
  explanation_.set_max_width_chars(1);
  explanation_.set_hexpand(true);
  explanation_.add_css_class("kestrow-export-caption");
  explanation_.add_css_class("kestrow-export-secondary");
  listBox_.append(explanation_);
  listBox_.append(cardsBox_);
  add_.set_label(kf::toUtf8(kf::tr("Add Destination…", "Opens the export destination chooser")));
  add_.set_cursor("pointer");
  add_.set_halign(Gtk::Align::START);
  add_.set_margin_top(4);
  add_.signal_clicked().connect([this] {
    if (inputs_.onAdd) inputs_.onAdd();
  });
  listBox_.append(add_);
  section_->content().append(listBox_);
  questionConnection_ = model_.confirmingRemoveChanged.connect([this] { showQuestion(); });
  refresh();
}

ExportDestinationListView::~ExportDestinationListView() {
  questionConnection_.disconnect();
  // The idle handler captures this, so it must not run once the view is gone.
  retireIdle_.disconnect();
  // The cards are ours, not their box's: take them out before they go.
  for (auto& [uuid, card] : cards_) cardsBox_.remove(*card);
  if (welcome_) section_->content().remove(*welcome_);
}

// at() relies on each uuid in order_ having a card in cards_; a missing one would throw.
std::vector<ExportDestinationCard*> ExportDestinationListView::cards() const {
  std::vector<ExportDestinationCard*> shown;
  for (const kf::Uuid& uuid : order_) shown.push_back(cards_.at(uuid).get());
  return shown;
}

// The callbacks copy the uuid, since the card outlives the reference passed in. Cancelling needs
// no uuid because the model holds at most one open question.
std::unique_ptr<ExportDestinationCard> ExportDestinationListView::makeCard(
    const ExportDestination& destination) {
  const kf::Uuid uuid = destination.uuid;
  ExportDestinationCard::Actions actions{
      .onRequestRemove = [this, uuid] { model_.requestRemove(uuid); },
      .onConfirmRemove = [this, uuid] { model_.confirmRemove(uuid); },
      .onCancelRemove = [this] { model_.cancelRemove(); },
      .onPickMediaFolder = [this, uuid] { kf::spawnMain(model_.pickMediaFolder(uuid)); },
  };
  // Every destination opens its setup, also one of a preset this build does not know: its
  // screen shows the stored name and saves nothing.
  if (inputs_.onEdit) {
    // Set only when the host supplied a handler: the card takes an empty onEdit as the sign to
    // make its setup buttons insensitive.
    actions.onEdit = [this, uuid](std::optional<SetupFocus> focus) { inputs_.onEdit(uuid, focus); };
  }
  auto card = std::make_unique<ExportDestinationCard>(
      ExportDestinationCardModel::create(destination, inputs_.cardPorts), std::move(actions));
  card->set_name(uuid.string());
  return card;
}

// For example, with cards for A and C and a stored list of B, A: A's card is reused, B's is made,
// C's is retired, and order_ becomes B, A.
void ExportDestinationListView::refresh() {
  const std::vector<ExportDestination> destinations = inputs_.store.get().destinations();
  if (destinations.empty()) {
    if (!welcome_) {
      welcome_ = std::make_unique<ExportWelcomeView>(inputs_.onAdd, inputs_.shortcut);
      section_->content().prepend(*welcome_);
    }
  } else if (welcome_) {
    // The view is owned by welcome_, not by its parent, so it is taken out of the box before it is
    // destroyed.
    section_->content().remove(*welcome_);
    welcome_.reset();
  }
  listBox_.set_visible(!destinations.empty());

  // All cards leave the box first, while order_ and cards_ still match. Appending them again below
  // then gives the stored order even when destinations were only moved.
  for (const kf::Uuid& uuid : order_) cardsBox_.remove(*cards_.at(uuid));
  std::map<kf::Uuid, std::unique_ptr<ExportDestinationCard>> kept;
  order_.clear();
  for (const ExportDestination& destination : destinations) {
    // A uuid listed twice shows once.
    if (kept.contains(destination.uuid)) continue;
    auto found = cards_.find(destination.uuid);
    std::unique_ptr<ExportDestinationCard> card;
    if (found != cards_.end()) {
      card = std::move(found->second);
      card->model().setDestination(destination);
    } else {
      card = makeCard(destination);
    }
    cardsBox_.append(*card);
    order_.push_back(destination.uuid);
    kept.emplace(destination.uuid, std::move(card));
  }
  // A card that went may be the one whose button is being handled: it goes on a later turn.
  for (auto& [uuid, card] : cards_) retired_.push_back(std::move(card));
  // Reused cards left null pointers behind in cards_, and the loop above moved those into retired_
  // too. Clearing them does nothing, but code that reads retired_ must allow for null.
  cards_ = std::move(kept);
  // One pending idle serves several refreshes in a row; their cards gather in retired_ until it
  // runs. Returning false ends it, so a later refresh can schedule another.
  if (!retired_.empty() && !retireIdle_.connected()) {
    retireIdle_ = Glib::signal_idle().connect([this] {
      retired_.clear();
      return false;
    });
  }
  // New cards know nothing of an open question, so it is applied again after each rebuild.
  showQuestion();
}

void ExportDestinationListView::refreshCards() {
  for (auto& [uuid, card] : cards_) card->refresh();
}

// An empty optional equals no uuid, so without a question each card goes back to its normal face.
void ExportDestinationListView::showQuestion() {
  const std::optional<kf::Uuid>& asking = model_.confirmingRemoveId();
  for (auto& [uuid, card] : cards_) card->setConfirmingRemove(asking == uuid);
}

}  // namespace kestrow::exporting::ui
