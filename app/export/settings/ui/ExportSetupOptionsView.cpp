/*
 * Builds the setup screen's options card and footer once, then keeps them in step with one shared
 * options model. Clicks go to the model, or to the caller's callback for "Done", and refresh()
 * copies the model's answers back into the widgets. Nothing here listens to the model, so the
 * owner must call refresh() after each change to it. The card's sections depend on the preset, so
 * the card also rebuilds its contents when refresh() finds another preset than the one it was
 * built for.
 */
#include "app/export/settings/ui/ExportSetupOptionsView.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/image.h>

#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportOptionSections.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

// Also how long a closing card's contents stay visible before the child_revealed handler hides
// them.
constexpr unsigned revealMilliseconds = 150;

}  // namespace

ExportMoreOptionsCard::ExportMoreOptionsCard(std::shared_ptr<ExportSetupOptionsModel> options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), options_(std::move(options)) {
  set_name("export-more-options");
  add_css_class("kestrow-export-more-options");
  set_margin_top(4);

  header_.set_has_frame(false);
  header_.add_css_class("kestrow-export-more-options-header");
  header_.set_cursor("pointer");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(11);
  row->set_margin_bottom(11);
  chevron_ = Gtk::make_managed<Gtk::Image>();
  chevron_->set_pixel_size(10);
  chevron_->add_css_class("kestrow-export-tertiary");
  row->append(*chevron_);
  row->append(*makeExportLabel(
      kf::tr("More Options", "Setup options card"),
      {"kestrow-export-callout", "kestrow-export-semibold", "kestrow-export-primary"}));
  summary_ =
      makeExportLabel(options_->summary(), {"kestrow-export-caption", "kestrow-export-tertiary"});
  row->append(*summary_);
  header_.set_child(*row);
  setAccessibleLabel(header_, kf::tr("More Options", "Setup options card"));
  // Handlers lock the weak pointer for each click, so the click itself holds the model: it stays
  // alive to the end of the call even if the call leads to this card's destruction.
  std::weak_ptr<ExportSetupOptionsModel> weak = options_;
  header_.signal_clicked().connect([weak] {
    if (auto options = weak.lock()) options->toggleMoreOptions();
  });
  append(header_);

  revealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
  revealer_.set_transition_duration(revealMilliseconds);
  // Closed cards are hidden outright once they slid away, so nothing of them is read out.
  revealer_.property_child_revealed().signal_changed().connect([this] {
    // The property changes after opening as well as after closing. Testing reveal_child too keeps
    // the contents visible if the card has been asked to open again in the meantime.
    if (!revealer_.get_child_revealed() && !revealer_.get_reveal_child()) {
      revealer_.get_child()->set_visible(false);
    }
  });
  append(revealer_);
  // Must run before refresh(), which uses the revealer's child without testing for null. It also
  // records the preset, so the refresh() below does not build everything a second time.
  buildContents();
  refresh();
}

// Fills the revealer with new sections for the current preset. The section pointers are cleared
// first because their widgets go away with the old column. A pointer left null tells refresh()
// that the preset has no such section.
void ExportMoreOptionsCard::buildContents() {
  builtFor_ = options_->preset();
  media_ = nullptr;
  taskOptions_ = nullptr;
  metadata_ = nullptr;
  copyCSS_ = nullptr;
  copyIcon_ = nullptr;
  copyLabel_ = nullptr;
  ulysses_ = nullptr;
  // Replacing the child lets the earlier cards go.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
  column->set_margin_start(14);
  column->set_margin_end(14);
  column->set_margin_bottom(12);
  // Set before the early return below, so that a preset without contents still leaves the revealer
  // an empty child for refresh() to show and hide.
  revealer_.set_child(*column);
  const std::optional<MoreOptionsContents> contents = options_->contents();
  if (!contents) return;
  const std::shared_ptr<ExportDestinationSetupModel>& setup = options_->sharedSetup();
  // Wraps a widget in a titled section at the end of the column, so the order of the tests below
  // is the order on screen.
  const auto card = [&](const kf::Text& title, Gtk::Widget& content) {
    auto* section = Gtk::make_managed<ExportCardSection>(title);
    section->content().append(content);
    column->append(*section);
  };
  if (contents->media) {
    media_ = Gtk::make_managed<ExportMediaSection>(setup);
    card(kf::tr("Media", "Setup section title"), *media_);
  }
  if (contents->taskOptions) {
    taskOptions_ = Gtk::make_managed<ExportTaskOptionsSection>(setup);
    card(kf::tr("Options", "Setup section title"), *taskOptions_);
  }
  if (contents->metadata) {
    std::weak_ptr<ExportSetupOptionsModel> weak = options_;
    // The section gets a function rather than a text, so it reads the model's prefix as it is at
    // the time of the call. Once the model is gone it gets an empty text.
    metadata_ = Gtk::make_managed<ExportMetadataSection>(setup, [weak] {
      auto options = weak.lock();
      return options ? options->prefix() : kf::Text();
    });
    card(kf::tr("Metadata", "Setup section title"), *metadata_);
  }
  if (contents->tools) {
    auto* tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    tools->set_halign(Gtk::Align::START);
    copyCSS_ = Gtk::make_managed<Gtk::Button>();
    copyCSS_->set_cursor("pointer");
    copyCSS_->set_halign(Gtk::Align::START);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    // Icon and text stay empty here. refresh() fills them, since they alternate between the copy
    // and the "Copied!" look.
    copyIcon_ = Gtk::make_managed<Gtk::Image>();
    copyIcon_->set_pixel_size(12);
    label->append(*copyIcon_);
    copyLabel_ = makeExportLabel({}, {});
    label->append(*copyLabel_);
    copyCSS_->set_child(*label);
    std::weak_ptr<ExportSetupOptionsModel> weak = options_;
    copyCSS_->signal_clicked().connect([weak] {
      if (auto options = weak.lock()) options->copyCalloutCSS();
    });
    tools->append(*copyCSS_);
    Gtk::Label* caption =
        makeWrappingLabel({}, {"kestrow-export-caption", "kestrow-export-secondary"});
    // Parsed as Pango markup because of the <tt> tags, so every translation must be valid markup
    // too: a bare "&" or "<" in it would make the parse fail.
    caption->set_markup(kf::toUtf8(
        kf::tr("Paste into <tt>.obsidian/snippets/</tt> and enable in Settings → Appearance → "
               "CSS Snippets.",
               "Callout style sheet caption")));
    tools->append(*caption);
    card(kf::tr("Tools", "Setup section title"), *tools);
  }
  if (contents->note) column->append(*Gtk::make_managed<ExportInfoRow>(*contents->note));
  if (contents->ulyssesAuthorize) {
    ulysses_ = Gtk::make_managed<ExportUlyssesAuthorizeRow>(options_);
    column->append(*ulysses_);
  }
}

// Brings the card in line with the model. It can be called at any time: the sections are replaced
// only when the preset changed, and otherwise just refreshed in place, which keeps their widgets.
void ExportMoreOptionsCard::refresh() {
  if (options_->preset() != builtFor_) {
    buildContents();
    summary_->set_text(kf::toUtf8(options_->summary()));
  }
  const bool open = options_->moreOptionsExpanded();
  chevron_->set_from_icon_name(open ? "pan-down-symbolic" : "pan-end-symbolic");
  // The chevron shows the state only to the eye; this reports it to assistive technology. The -1
  // ends the C argument list and must stay last.
  gtk_accessible_update_state(GTK_ACCESSIBLE(header_.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                              open ? TRUE : FALSE, -1);
  // The contents must be visible before the slide starts, as a hidden child has no height to slide
  // open.
  if (open) revealer_.get_child()->set_visible(true);
  if (revealer_.get_reveal_child() != open) revealer_.set_reveal_child(open);
  // Covers a card that is already shut, such as at construction or after a rebuild while closed,
  // where no slide will end and trigger the handler. During a closing slide child_revealed is
  // still true, so this line leaves the contents alone and the handler hides them about 150 ms
  // later.
  if (!open && !revealer_.get_child_revealed()) revealer_.get_child()->set_visible(false);
  if (media_) media_->refresh();
  if (taskOptions_) taskOptions_->refresh();
  if (metadata_) metadata_->refresh();
  if (ulysses_) ulysses_->refresh();
  if (copyCSS_) {
    const bool copied = options_->cssCopied();
    copyIcon_->set_from_icon_name(copied ? "object-select-symbolic" : "edit-copy-symbolic");
    const kf::Text text = copied ? kf::tr("Copied!", "Callout style sheet copied")
                                 : kf::tr("Copy Callout CSS", "Copies the callout style sheet");
    copyLabel_->set_text(kf::toUtf8(text));
    setAccessibleLabel(*copyCSS_, text);
  }
}

ExportSetupFooter::ExportSetupFooter(std::shared_ptr<ExportSetupOptionsModel> options,
                                     std::function<void()> onDone)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4),
      options_(std::move(options)),
      onDone_(std::move(onDone)) {
  set_name("export-setup-footer");
  add_css_class("kestrow-export-footer");
  set_hexpand(true);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  progress_.set_xalign(0);
  progress_.set_wrap(true);
  // A tiny natural width together with wrapping and hexpand makes the sentence wrap inside the
  // room the buttons leave, instead of widening the footer.
  progress_.set_max_width_chars(1);
  progress_.set_hexpand(true);
  progress_.add_css_class("kestrow-export-caption");
  progress_.add_css_class("kestrow-export-tertiary");
  row->append(progress_);

  sendTest_.set_label(kf::toUtf8(kf::tr("Send Test Note", "Setup footer")));
  sendTest_.set_valign(Gtk::Align::CENTER);
  sendTest_.set_cursor("pointer");
  // Set apart from the visible text, because refresh() replaces that text with a spinner during a
  // test send.
  setAccessibleLabel(sendTest_, kf::tr("Send Test Note", "Setup footer"));
  std::weak_ptr<ExportSetupOptionsModel> weak = options_;
  sendTest_.signal_clicked().connect([weak] {
    if (auto options = weak.lock()) options->startTestSend();
  });
  row->append(sendTest_);
  done_.set_label(kf::toUtf8(kf::tr("Done", "Setup footer")));
  done_.set_valign(Gtk::Align::CENTER);
  done_.set_cursor("pointer");
  done_.add_css_class("suggested-action");
  done_.signal_clicked().connect([this] {
    // An empty callback is allowed and makes the button do nothing.
    if (onDone_) onDone_();
  });
  row->append(done_);
  append(*row);

  result_.set_xalign(1);
  result_.set_hexpand(true);
  result_.set_wrap(true);
  result_.set_max_width_chars(1);
  result_.add_css_class("kestrow-export-caption");
  append(result_);
  refresh();
}

void ExportSetupFooter::refresh() {
  progress_.set_text(kf::toUtf8(options_->progressText()));
  const bool running = options_->testNoteInProgress();
  // Swaps the button's child only when the running state flips. Doing it on each refresh would
  // replace the spinner and restart its animation. The flag starts false, which matches the text
  // set in the constructor.
  if (running != showingSpinner_) {
    showingSpinner_ = running;
    if (running) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      sendTest_.set_child(*spinner);
    } else {
      // Setting the label replaces the button's child, so this also removes the spinner.
      sendTest_.set_label(kf::toUtf8(kf::tr("Send Test Note", "Setup footer")));
    }
  }
  sendTest_.set_sensitive(options_->testSendEnabled());
  done_.set_sensitive(options_->doneEnabled());
  const std::optional<kf::Text>& result = options_->testNoteResult();
  // Without a result the label is hidden, so whatever text and colour it had before cannot be
  // seen.
  result_.set_visible(result.has_value());
  if (result) {
    result_.set_text(kf::toUtf8(*result));
    // The cards' colours: green for "Sent.", else red.
    const bool sent = testResultTone(*result) == TestResultTone::sent;
    // The opposite class goes first, so a success after a failure does not carry both colours.
    result_.remove_css_class(sent ? "kestrow-export-tone-red" : "kestrow-export-tone-green");
    result_.add_css_class(sent ? "kestrow-export-tone-green" : "kestrow-export-tone-red");
  }
}

}  // namespace kestrow::exporting::ui
