/*
 * Shows one export destination as a card with its details, test result, callouts, warnings and
 * buttons, and swaps it for a removal question in the same stack. The widgets are built once;
 * refresh then copies the model's content into them, first from the constructor and later on each
 * changed signal. Button handlers read shown_, the content of the last refresh, so they act on
 * what the user sees. Apart from the test send, which goes straight to the model, clicks are
 * passed to the host through the actions, and the host switches the question on and off with
 * setConfirmingRemove.
 */
#include "app/export/settings/ui/ExportDestinationCard.h"

#include <string>
#include <tuple>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/spinner.h>

#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/ui/ExportAppTile.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

constexpr const char* toneClasses[] = {"kestrow-export-tone-green", "kestrow-export-tone-amber",
                                       "kestrow-export-tone-red"};

void setTone(Gtk::Widget& widget, const char* tone) {
  // All tones are removed first, so a reused widget never carries two at once; a null tone leaves
  // it without one. A new tone class must be added to toneClasses, or it would stay on the widget.
  for (const char* name : toneClasses) widget.remove_css_class(name);
  if (tone) widget.add_css_class(tone);
}

const char* calloutTone(const kf::Rgba& color) {
  // Amber is the only color told apart; any other color is drawn red.
  return color == attentionAmber ? "kestrow-export-tone-amber" : "kestrow-export-tone-red";
}

void styleCaption(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_wrap(true);
  // Breaks inside a word when needed, so a long path or name without spaces still fits the card.
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  // Keeps the label's natural width tiny, so a long text does not widen the card; hexpand then
  // gives it the space left in the row, where it wraps.
  label.set_max_width_chars(1);
  label.set_hexpand(true);
  label.add_css_class("kestrow-export-caption");
}

void styleSmallButton(Gtk::Button& button) {
  button.set_cursor("pointer");
  // A mouse click leaves the keyboard focus where it was.
  button.set_focus_on_click(false);
  button.set_valign(Gtk::Align::CENTER);
  button.add_css_class("kestrow-export-tinted");
}

}  // namespace

ExportDestinationCard::ExportDestinationCard(std::shared_ptr<ExportDestinationCardModel> model,
                                             Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(std::move(model)), actions_(std::move(actions)) {
  add_css_class("kestrow-export-card");
  set_hexpand(true);
  stack_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
  stack_.set_transition_duration(150);
  // The stack takes the height of the visible page, not of the taller one, and animates between
  // the two heights.
  stack_.set_vhomogeneous(false);
  stack_.set_interpolate_size(true);
  buildNormal();
  buildQuestion();
  stack_.add(normal_, "card");
  stack_.add(questionRow_, "question");
  stack_.set_visible_child("card");
  append(stack_);
  // The model is shared and can outlive the card, while the lambda captures this; the destructor
  // therefore disconnects it.
  modelConnection_ = model_->changed.connect([this] { refresh(); });
  // Each time the card comes on screen a custom folder's grant is resolved again.
  signal_map().connect([this] { model_->appeared(); });
  // The signal reports later changes only, so the first content is filled in here.
  refresh();
}

ExportDestinationCard::~ExportDestinationCard() { modelConnection_.disconnect(); }

void ExportDestinationCard::buildNormal() {
  normal_.set_valign(Gtk::Align::START);
  // Built without a preset, as the pill is built with a placeholder state; refresh sets both
  // before the constructor returns.
  tile_ = Gtk::make_managed<ExportAppTile>(std::nullopt, 36);
  tile_->set_valign(Gtk::Align::START);
  normal_.append(*tile_);

  details_.set_hexpand(true);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::EllipsizeMode::END);
  for (const char* name :
       {"kestrow-export-callout", "kestrow-export-semibold", "kestrow-export-primary"}) {
    title_.add_css_class(name);
  }
  titleRow->append(title_);
  pill_ = Gtk::make_managed<ReadinessPill>(DestinationReadiness::Kind::ready);
  titleRow->append(*pill_);
  details_.append(*titleRow);
  styleCaption(detail_);
  detail_.add_css_class("kestrow-export-secondary");
  details_.append(detail_);
  styleCaption(testResult_);
  testResult_.set_margin_top(2);
  details_.append(testResult_);

  // The readiness and media callouts have the same structure, so one loop styles both through
  // pointers to the members. Their visibility, texts and tones come from showCallout.
  for (auto [box, message, button] :
       {std::tuple{&readinessCallout_, &readinessMessage_, &readinessButton_},
        std::tuple{&mediaCallout_, &mediaMessage_, &mediaButton_}}) {
    box->add_css_class("kestrow-export-status");
    box->set_margin_top(6);
    styleCaption(*message);
    box->append(*message);
    styleSmallButton(*button);
    box->append(*button);
    details_.append(*box);
  }
  readinessButton_.signal_clicked().connect([this] {
    // The callout is looked up at click time rather than captured, so the setup opens at the focus
    // of the callout now shown. The check covers content that no longer has one.
    if (shown_.readinessCallout && actions_.onEdit) actions_.onEdit(shown_.readinessCallout->focus);
  });
  mediaButton_.signal_clicked().connect([this] {
    if (actions_.onPickMediaFolder) actions_.onPickMediaFolder();
  });

  for (auto [row, text] : {std::pair{&droppedMetadata_, &droppedMetadataText_},
                           std::pair{&droppedMedia_, &droppedMediaText_}}) {
    row->set_margin_top(4);
    row->append(
        *makeFirstLineSymbol("exclamationmark.triangle.fill", "kestrow-export-warning-icon"));
    styleCaption(*text);
    text->add_css_class("kestrow-export-secondary");
    // Two lines at most, then an ellipsis; showWarning puts the warning's tooltip text on the
    // whole row.
    text->set_lines(2);
    text->set_ellipsize(Pango::EllipsizeMode::END);
    row->append(*text);
    details_.append(*row);
  }
  normal_.append(details_);

  buttons_.set_valign(Gtk::Align::START);
  applyExportGhostButtonStyle(test_, GhostButtonLook::outlined);
  test_.signal_clicked().connect([this] { model_->sendTest(); });
  buttons_.append(test_);
  edit_.set_label(kf::toUtf8(kf::tr("Edit…", "Opens an export destination's setup")));
  applyExportGhostButtonStyle(edit_, GhostButtonLook::outlined);
  edit_.signal_clicked().connect([this] {
    // No focus is passed, unlike the readiness callout's button, which names the place in the
    // setup to open at.
    if (actions_.onEdit) actions_.onEdit(std::nullopt);
  });
  buttons_.append(edit_);
  applyExportGhostButtonStyle(remove_, GhostButtonLook::subtle);
  remove_.set_child(*makeSymbol("xmark", 11));
  remove_.set_tooltip_text(
      kf::toUtf8(kf::tr("Remove destination", "Tooltip of the remove button")));
  remove_.signal_clicked().connect([this] {
    // Removes nothing by itself: the card keeps its normal page until the host calls
    // setConfirmingRemove(true).
    if (actions_.onRequestRemove) actions_.onRequestRemove();
  });
  buttons_.append(remove_);
  normal_.append(buttons_);
}

// Builds the second stack page. Its buttons only report the answer; neither one switches the page
// back or removes the destination here.
void ExportDestinationCard::buildQuestion() {
  questionRow_.set_valign(Gtk::Align::CENTER);
  question_.set_xalign(0);
  question_.set_wrap(true);
  question_.set_max_width_chars(1);
  question_.set_hexpand(true);
  question_.add_css_class("kestrow-export-callout");
  question_.add_css_class("kestrow-export-primary");
  questionRow_.append(question_);
  keep_.set_label(kf::toUtf8(kf::tr("Keep", "Keeps an export destination it was asked to remove")));
  keep_.set_cursor("pointer");
  keep_.set_valign(Gtk::Align::CENTER);
  keep_.signal_clicked().connect([this] {
    if (actions_.onCancelRemove) actions_.onCancelRemove();
  });
  questionRow_.append(keep_);
  confirmRemove_.set_label(kf::toUtf8(kf::tr("Remove", "Removes an export destination")));
  confirmRemove_.add_css_class("destructive-action");
  confirmRemove_.set_cursor("pointer");
  confirmRemove_.set_valign(Gtk::Align::CENTER);
  confirmRemove_.signal_clicked().connect([this] {
    if (actions_.onConfirmRemove) actions_.onConfirmRemove();
  });
  questionRow_.append(confirmRemove_);
}

void ExportDestinationCard::setConfirmingRemove(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  // Uses the page names given in the constructor. refresh does not touch the visible page, so a
  // model change leaves an open question in place.
  stack_.set_visible_child(confirming ? "question" : "card");
}

void ExportDestinationCard::showCallout(Gtk::Box& box, Gtk::Label& message, Gtk::Button& button,
                                        const std::optional<DestinationCardCallout>& callout) {
  box.set_visible(callout.has_value());
  // The hidden box keeps its old texts and tone, which are all set again before a later callout is
  // seen.
  if (!callout) return;
  const char* tone = calloutTone(callout->color);
  setTone(box, tone);
  message.set_text(kf::toUtf8(callout->message));
  setTone(message, tone);
  button.set_label(kf::toUtf8(callout->buttonTitle));
  setTone(button, tone);
  box.set_tooltip_text(kf::toUtf8(callout->tooltip));
  // A card shown without a host to open setups gets no edit action: its buttons rest.
  const bool opensSetup = callout->action == DestinationCardCallout::Action::editSetup;
  button.set_sensitive(opensSetup ? static_cast<bool>(actions_.onEdit)
                                  : static_cast<bool>(actions_.onPickMediaFolder));
}

void ExportDestinationCard::showWarning(Gtk::Box& row, Gtk::Label& headline,
                                        const std::optional<DestinationCardWarning>& warning) {
  row.set_visible(warning.has_value());
  if (!warning) return;
  headline.set_text(kf::toUtf8(warning->headline));
  row.set_tooltip_text(kf::toUtf8(warning->tooltip));
}

void ExportDestinationCard::refresh() {
  // Replaced before anything else, because the rest of this method and the click handlers read it.
  shown_ = model_->content();
  tile_->setPreset(shown_.preset);
  title_.set_text(kf::toUtf8(shown_.title));
  pill_->setState(shown_.readiness.kind);
  detail_.set_text(kf::toUtf8(shown_.detail));
  // The test result and the running flag come from the model directly and are not part of the
  // content.
  const std::optional<kf::Text>& result = model_->testResult();
  testResult_.set_visible(result.has_value());
  if (result) {
    testResult_.set_text(kf::toUtf8(*result));
    // The tone is worked out from the result text; everything but a sent result is red.
    setTone(testResult_, testResultTone(*result) == TestResultTone::sent
                             ? "kestrow-export-tone-green"
                             : "kestrow-export-tone-red");
  }
  showCallout(readinessCallout_, readinessMessage_, readinessButton_, shown_.readinessCallout);
  showCallout(mediaCallout_, mediaMessage_, mediaButton_, shown_.mediaRootCallout);
  showWarning(droppedMetadata_, droppedMetadataText_, shown_.droppedMetadata);
  showWarning(droppedMedia_, droppedMediaText_, shown_.droppedMedia);

  test_.set_visible(shown_.showsTestButton);
  // Disabled while a test runs, so a second click cannot start another one from this card.
  test_.set_sensitive(!model_->testInProgress());
  if (model_->testInProgress()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(12, 12);
    spinner->start();
    // The spinner takes the place of the button's label; set_label in the other branch replaces
    // the spinner again once the test has ended.
    test_.set_child(*spinner);
  } else {
    test_.set_label(kf::toUtf8(kf::tr("Test", "Sends a test note to an export destination")));
  }
  // Set in both states, since the button has no text to announce while it shows the spinner.
  setAccessibleLabel(test_, kf::tr("Test", "Sends a test note to an export destination"));
  test_.set_tooltip_text(kf::toUtf8(shown_.testTooltip));
  // As with the callout buttons, a card whose host gave no edit action shows Edit disabled instead
  // of ignoring clicks.
  edit_.set_sensitive(static_cast<bool>(actions_.onEdit));
  // The remove button holds only a symbol, so assistive technology needs this label to name it.
  setAccessibleLabel(remove_, shown_.removeLabel);
  question_.set_text(kf::toUtf8(shown_.removeQuestion));
}

}  // namespace kestrow::exporting::ui
