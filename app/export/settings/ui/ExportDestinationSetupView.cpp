/*
 * Lays out the setup screen of one destination and keeps it drawn from the shared setup model. The
 * constructor picks the layout by preset (Obsidian options, plain fields or numbered steps) and
 * appends the media, further options and footer parts where they apply. Controls write their edits
 * into the model, and its changed signal leads to refresh(), which updates the widgets in place.
 * scrollTo() answers the model's scroll requests by easing the enclosing scrolled window to a
 * step. Widget pointers kept as members belong to their GTK parents and stay null for parts that
 * were not built.
 */
#include "app/export/settings/ui/ExportDestinationSetupView.h"

#include <algorithm>
#include <utility>

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/image.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/scrolledwindow.h>

#include "app/export/settings/ui/ExportDestinationChooserView.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportOptionSections.h"
#include "app/export/settings/ui/ExportServiceSteps.h"
#include "app/export/settings/ui/ExportSetupOptionsView.h"
#include "app/export/settings/ui/ExportSetupStepBox.h"
#include "app/export/settings/ui/ExportTaskFolderPicker.h"
#include "app/export/ui/ExportAppTile.h"
#include "platform/base/Easing.h"
#include "platform/base/L10n.h"
#include "platform/base/Task.h"

namespace kestrow::exporting::ui {

namespace {

// In seconds. scrollTo multiplies it by 1e6, as the frame clock counts microseconds: 0.15 becomes
// 150000.
constexpr double scrollSeconds = 0.15;

// The scrolling view the screen sits in, if any.
GtkScrolledWindow* enclosingScroller(GtkWidget* widget) {
  // Starts at the parent and stops at the nearest scrolled window. With none above the widget the
  // result is null, and scrollTo then does nothing.
  for (GtkWidget* up = gtk_widget_get_parent(widget); up; up = gtk_widget_get_parent(up)) {
    if (GTK_IS_SCROLLED_WINDOW(up)) return GTK_SCROLLED_WINDOW(up);
  }
  return nullptr;
}

}  // namespace

// The model must not be null, as it is read throughout. Without services a live set is created
// from the model's store; that expression reads model_ because the parameter has been moved from,
// so model_ has to be initialised before services_. Without options the screen has neither the
// further options card nor the footer.
ExportDestinationSetupView::ExportDestinationSetupView(
    std::shared_ptr<ExportDestinationSetupModel> model, std::function<void()> onBack,
    std::shared_ptr<ExportSetupOptionsModel> options,
    std::shared_ptr<ExportServiceSetupModel> services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      model_(std::move(model)),
      onBack_(std::move(onBack)),
      services_(services ? std::move(services)
                         : ExportServiceSetupModel::create(
                               model_, ExportServiceSetupPorts::live(model_->store()))),
      options_(std::move(options)) {
  set_name("export-destination-setup");
  set_margin_top(8);
  set_margin_bottom(16);
  append(*Gtk::make_managed<ExportDrillBackButton>(u"Export", [this] {
    if (onBack_) onBack_();
  }));

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  tile_ = Gtk::make_managed<ExportAppTile>(model_->preset(), 36);
  tile_->set_valign(Gtk::Align::CENTER);
  header->append(*tile_);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  titles->set_valign(Gtk::Align::CENTER);
  titles->set_hexpand(true);
  title_.set_xalign(0);
  title_.set_wrap(true);
  for (const char* style :
       {"kestrow-export-title3", "kestrow-export-bold", "kestrow-export-primary"}) {
    title_.add_css_class(style);
  }
  titles->append(title_);
  subtitle_.set_xalign(0);
  subtitle_.set_wrap(true);
  subtitle_.add_css_class("kestrow-export-caption");
  subtitle_.add_css_class("kestrow-export-secondary");
  titles->append(subtitle_);
  header->append(*titles);
  append(*header);

  // The banner's widgets are made once and left empty here. refresh() fills in the icon and texts,
  // and hides the whole banner when the model has none to show.
  banner_.set_name("setup-readiness-banner");
  banner_.add_css_class("kestrow-export-banner");
  banner_.set_valign(Gtk::Align::START);
  banner_.set_hexpand(true);
  bannerIcons_.set_valign(Gtk::Align::START);
  bannerIcons_.set_margin_top(1);
  banner_.append(bannerIcons_);
  auto* bannerTexts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
  bannerTexts->set_hexpand(true);
  bannerHeadline_.set_xalign(0);
  bannerHeadline_.add_css_class("kestrow-export-callout");
  bannerHeadline_.add_css_class("kestrow-export-semibold");
  bannerTexts->append(bannerHeadline_);
  bannerSentence_.set_xalign(0);
  bannerSentence_.set_wrap(true);
  // Keeps a long sentence from asking for a wide window: its natural width is held to one
  // character, and the expanding column decides where it wraps.
  bannerSentence_.set_max_width_chars(1);
  bannerSentence_.add_css_class("kestrow-export-caption");
  bannerTexts->append(bannerSentence_);
  banner_.append(*bannerTexts);
  append(banner_);

  // Stands above the steps. When the model's preset changes with the chosen mode, refresh()
  // notices and rebuilds the steps below it.
  if (services_->selectsCraftMode()) {
    append(*Gtk::make_managed<ExportCraftModeChooser>(services_));
  }
  // The layout is chosen once, here. Obsidian is tested first and gets its own block whatever its
  // step rows are; for the others, a preset without step rows gets plain fields. refresh() can
  // rebuild the steps but does not choose a layout again.
  if (model_->preset() == interchange::ExportPreset::obsidian) {
    buildObsidianOptions();
  } else if (model_->stepRows().empty()) {
    buildPlainFields();
  } else {
    // The steps have a box of their own, so rebuilding them leaves their place on the screen, and
    // the fields appended after them, untouched.
    append(steps_);
    buildSteps();
    if (model_->preset() == interchange::ExportPreset::todoist) {
      append(*makeTaskFolderPicker(kf::tr("Project Name", "Setup field")));
    } else if (model_->preset() == interchange::ExportPreset::appleNotesShortcut) {
      // The Apple Notes folder the Shortcut files notes into; empty leaves its default.
      append(*makeField(kf::tr("Folder", "Setup field"),
                        kf::tr("Default: Notes", "Placeholder of the Apple Notes folder field"),
                        &FieldSnapshot::folder));
    }
  }
  if (mediaSectionChoosesRoot(model_->preset())) buildMediaCard();
  // The further options and the footer share one model and appear together. The footer's callback
  // leaves the screen through onBack_, the same way as the back link.
  if (options_) {
    moreOptions_ = Gtk::make_managed<ExportMoreOptionsCard>(options_);
    append(*moreOptions_);
    footer_ = Gtk::make_managed<ExportSetupFooter>(options_, [this] {
      if (onBack_) onBack_();
    });
    append(*footer_);
    connections_.push_back(options_->changed.connect([this] { refresh(); }));
  }

  // These connections are kept for the destructor: the models are shared and may outlive the view,
  // while the handlers capture this.
  connections_.push_back(model_->changed.connect([this] { refresh(); }));
  connections_.push_back(
      model_->scrollRequested.connect([this](SetupStepID step) { scrollTo(step); }));
  // Done on mapping rather than in the constructor, where the view has no parent yet and scrollTo
  // could find no scrolled window. GTK can map a widget more than once, so the model gets this
  // call on each showing.
  signal_map().connect([this] { model_->handleFirstAppear(); });
  // The widgets above were made without their changing texts and states; this first call fills
  // them in.
  refresh();
}

// Disconnecting first keeps a later change in a shared model from calling into a view that is
// gone.
ExportDestinationSetupView::~ExportDestinationSetupView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  // A scroll still running holds only the adjustment and ends by itself within its 0.15 s.
}

// Serves both the first build and a change of preset. Taking the old boxes out of steps_ lets GTK
// destroy them, so stepBoxes_ is cleared with them to leave no pointers to dead widgets.
void ExportDestinationSetupView::buildSteps() {
  while (Gtk::Widget* old = steps_.get_first_child()) steps_.remove(*old);
  stepBoxes_.clear();
  // Remembers which preset the boxes were made for; refresh() compares it with the model's current
  // one. It stays unset in the layouts without steps, so those never trigger a rebuild.
  stepsPreset_ = model_->preset();
  for (const SetupStepRow& row : model_->stepRows()) {
    auto* box = Gtk::make_managed<ExportSetupStepBox>(row.step.id, row.number, row.step.title,
                                                      row.state, row.isHighlighted);
    fillStep(*box, row.step);
    stepBoxes_.push_back(box);
    steps_.append(*box);
  }
}

ExportTaskFolderPicker* ExportDestinationSetupView::makeTaskFolderPicker(const kf::Text& label) {
  std::weak_ptr<ExportDestinationSetupModel> weak = model_;
  auto picker = ExportTaskFolderPickerModel::create(
      model_->preset().value_or(interchange::ExportPreset::todoist), model_->uuid(),
      {.get =
           [weak] {
             auto model = weak.lock();
             return model ? model->field(PlainField::Binding::folder) : kf::Text();
           },
       .set =
           [weak](const kf::Text& text) {
             if (auto model = weak.lock()) model->setField(PlainField::Binding::folder, text);
           }},
      ExportTaskFolderPickerModel::Ports::live());
  taskFolderPicker_ = Gtk::make_managed<ExportTaskFolderPicker>(label, model_, std::move(picker));
  return taskFolderPicker_;
}

// Puts the controls for one step into its box, chosen by the step's content. It is called while
// the boxes are being built; later changes of state reach the box through setState instead.
void ExportDestinationSetupView::fillStep(ExportSetupStepBox& box, const SetupStep& step) {
  switch (step.content) {
    case SetupStepContent::folderPick: {
      std::weak_ptr<ExportDestinationSetupModel> weak = model_;
      // The row gets the folder known now, and refresh() passes it later ones. Picking runs as a
      // task on the main thread, so the click handler returns without waiting for the user's
      // choice.
      folderRow_ = Gtk::make_managed<ExportFolderPickerRow>(model_->resolvedPath(), [weak] {
        if (auto model = weak.lock()) kf::spawnMain(model->pickDestinationFolder());
      });
      box.content().append(*folderRow_);
      break;
    }
    case SetupStepContent::shortcutInstall: {
      auto* link = Gtk::make_managed<Gtk::LinkButton>();
      link->set_uri(KESTROW_SHORTCUT_SHARE_URL);
      auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
      // The desktop's download-into-a-tray arrow.
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name("document-save-symbolic");
      icon->set_pixel_size(14);
      label->append(*icon);
      label->append(
          *makeExportLabel(kf::tr("Install Shortcut", "Opens the Shortcut's share link"), {}));
      link->set_child(*label);
      link->set_halign(Gtk::Align::START);
      link->set_cursor("pointer");
      // The visible text sits in a box beside an icon, so the link is given its spoken name
      // explicitly.
      setAccessibleLabel(*link, kf::tr("Install Shortcut", "Opens the Shortcut's share link"));
      // The false at the end of connect() puts this handler ahead of GTK's own, which opens the
      // link. Connected after it, the handler could be skipped, because a handler that reports the
      // link as handled ends the signal.
      std::weak_ptr<ExportDestinationSetupModel> weak = model_;
      // Recorded first; returning false lets GTK open the link in the browser.
      link->signal_activate_link().connect(
          [weak] {
            if (auto model = weak.lock()) model->recordShortcutInstallOpened();
            return false;
          },
          false);
      box.content().append(*link);
      box.content().append(*makeWrappingLabel(
          kf::tr("Requires the \"Kestrow to Apple Notes\" Shortcut. Click above to install it, or "
                 "build your own in Shortcuts.app: enable Use as Quick Action in the shortcut's "
                 "details (set \"If there's no input\" to Continue), then add Get Clipboard, "
                 "Create Note with Clipboard in [Shortcut Input], and Stop and Output the "
                 "created note. Use Send Test Note below to confirm it works.",
                 "Shortcut install step"),
          {"kestrow-export-caption", "kestrow-export-secondary"}));
      box.content().append(*makeWrappingLabel(
          kf::tr("The folder must already exist in Apple Notes: the Shortcut files notes into a "
                 "matching folder but can't create one, and an unknown name falls back to the "
                 "default folder. If you installed the Shortcut before folder support was added, "
                 "install it again; older versions ignore the folder.",
                 "Shortcut install step"),
          {"kestrow-export-caption", "kestrow-export-tertiary"}));
      break;
    }
    // The remaining contents are left to ExportServiceStepContent when it says it draws them. Any
    // other content adds nothing, and the box keeps just its number, title and state.
    default:
      if (ExportServiceStepContent::draws(step.content)) {
        box.content().append(*Gtk::make_managed<ExportServiceStepContent>(step.content, services_));
      }
      break;
  }
}

// Makes one text field for each entry the model lists, bound by the entry's binding. An empty list
// adds none, though Reminders still gets its list picker.
void ExportDestinationSetupView::buildPlainFields() {
  for (const PlainField& field : model_->plainFields()) {
    std::weak_ptr<ExportDestinationSetupModel> weak = model_;
    // Copied out because the closures live as long as the widget, beyond the loop's reference to
    // the field.
    const PlainField::Binding binding = field.binding;
    auto* widget = Gtk::make_managed<ExportStyledTextField>(
        field.label, field.placeholder,
        ExportTextBinding{.get =
                              [weak, binding] {
                                auto model = weak.lock();
                                return model ? model->field(binding) : kf::Text();
                              },
                          .set =
                              [weak, binding](const kf::Text& text) {
                                if (auto model = weak.lock()) model->setField(binding, text);
                              }});
    // Registered so that refresh() can show values changed elsewhere; the parent box owns the
    // widget.
    plainFields_.push_back(widget);
    append(*widget);
  }
  if (model_->preset() == interchange::ExportPreset::reminders) {
    append(*makeTaskFolderPicker(kf::tr("List Name", "Setup field")));
  }
}

// Binds a text field to one member of the field snapshot. Given &FieldSnapshot::vault, reading
// returns fieldSnapshot().vault and typing assigns that same member through editFields. The field
// is registered for refresh() here, but the caller has to append it to a box.
ExportStyledTextField* ExportDestinationSetupView::makeField(const kf::Text& label,
                                                             const kf::Text& placeholder,
                                                             kf::Text FieldSnapshot::*member) {
  std::weak_ptr<ExportDestinationSetupModel> weak = model_;
  auto* widget = Gtk::make_managed<ExportStyledTextField>(
      label, placeholder,
      ExportTextBinding{.get =
                            [weak, member] {
                              auto model = weak.lock();
                              return model ? model->fieldSnapshot().*member : kf::Text();
                            },
                        .set =
                            [weak, member](const kf::Text& text) {
                              if (auto model = weak.lock()) {
                                // The inner closure refers to text and member by reference, so it
                                // relies on editFields calling it before returning.
                                model->editFields(
                                    [&](FieldSnapshot& fields) { fields.*member = text; });
                              }
                            }});
  plainFields_.push_back(widget);
  return widget;
}

// Builds the controls for all the modes at once. refreshObsidianOptions() then shows the part that
// fits the chosen mode, so switching modes neither creates nor destroys widgets and the hidden
// fields stay bound to the model.
void ExportDestinationSetupView::buildObsidianOptions() {
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
  block->set_name("obsidian-options");
  block->append(*makeExportLabel(kf::tr("When exporting, Obsidian should:", "Obsidian options"),
                                 {"kestrow-export-callout", "kestrow-export-primary"}));
  // The label was appended straight from the helper's result, so it is reached as the block's last
  // child. This line must directly follow that append.
  block->get_last_child()->set_halign(Gtk::Align::START);

  struct Card {
    ObsidianMode mode;
    kf::Text title;
    kf::Text subtitle;
  };
  auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  cards->set_valign(Gtk::Align::START);
  std::weak_ptr<ExportDestinationSetupModel> weak = model_;
  for (Card& card : std::vector<Card>{
           {ObsidianMode::dailyNote, kf::tr("Add to my daily note", "Obsidian mode"),
            kf::tr("Appends to the end of today's daily note.", "Obsidian mode")},
           {ObsidianMode::newNote, kf::tr("Create a new note", "Obsidian mode"),
            kf::tr("Makes a fresh note named after this note's title.", "Obsidian mode")},
           {ObsidianMode::advancedURI, kf::tr("Advanced URI plugin", "Obsidian mode"),
            kf::tr("Appends to your daily, weekly, or monthly note.", "Obsidian mode")},
       }) {
    // The card list is a temporary that ends with the loop, so the closure takes its own copy of
    // the mode.
    const ObsidianMode mode = card.mode;
    // Each card starts unselected. Choosing one edits the model's fields, and the selection is
    // drawn from those fields in refreshObsidianOptions().
    auto* widget =
        Gtk::make_managed<ExportRadioCard>(card.title, card.subtitle, false, [weak, mode] {
          if (auto model = weak.lock()) {
            model->editFields([mode](FieldSnapshot& fields) { chooseObsidianMode(fields, mode); });
          }
        });
    // Stretches the cards to the height of the tallest, so that subtitles wrapping to different
    // line counts still give an even row.
    widget->set_valign(Gtk::Align::FILL);
    obsidianCards_.emplace_back(mode, widget);
    cards->append(*widget);
  }
  block->append(*cards);

  // Appending to Obsidian's own daily note: where that note is, and today's file.
  dailyNoteColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  dailyNoteColumn_->append(*makeField(kf::tr("Daily note location", "Setup field"),
                                      kf::tr("e.g. Daily/YYYY-MM-DD", "Setup field placeholder"),
                                      &FieldSnapshot::dailyNoteFormat));
  // Starts empty; refreshObsidianOptions() writes the sentence with today's path.
  dailyNotePreview_ = makeWrappingLabel({}, {"kestrow-export-caption", "kestrow-export-tertiary"});
  dailyNotePreview_->set_name("daily-note-preview");
  dailyNoteColumn_->append(*dailyNotePreview_);
  block->append(*dailyNoteColumn_);

  // Appending through Advanced URI: which periodic note.
  periodColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  auto* periodRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  Gtk::Label* periodTitle =
      makeExportLabel(kf::tr("Period", "Obsidian period picker"), {"kestrow-export-secondary"});
  periodRow->append(*periodTitle);
  auto* segments = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  segments->add_css_class("linked");
  setAccessibleLabel(*segments, kf::tr("Period", "Obsidian period picker"));
  // The first button leads the group and the others join it, which makes GTK switch the old one
  // off when another is pressed.
  Gtk::ToggleButton* first = nullptr;
  for (auto& [value, title] : std::vector<std::pair<kf::Text, kf::Text>>{
           {u"daily", kf::tr("Daily", "Obsidian period")},
           {u"weekly", kf::tr("Weekly", "Obsidian period")},
           {u"monthly", kf::tr("Monthly", "Obsidian period")}}) {
    auto* button = Gtk::make_managed<Gtk::ToggleButton>(kf::toUtf8(title));
    button->set_cursor("pointer");
    if (first)
      button->set_group(*first);
    else
      first = button;
    const kf::Text period = value;
    button->signal_toggled().connect([weak, button, period] {
      // Changing from daily to weekly raises the signal twice, once for the button going off and
      // once for the one going on. Only the one now active writes its period.
      if (!button->get_active()) return;
      if (auto model = weak.lock()) {
        model->editFields([&](FieldSnapshot& fields) { fields.dailyNotePeriod = period; });
      }
    });
    periodButtons_.emplace_back(value, button);
    segments->append(*button);
  }
  periodRow->append(*segments);
  periodColumn_->append(*periodRow);
  periodColumn_->append(*makeWrappingLabel(
      kf::tr("Requires the Advanced URI community plugin. Install it in Obsidian if you haven't.",
             "Obsidian period picker caption"),
      {"kestrow-export-caption", "kestrow-export-tertiary"}));
  block->append(*periodColumn_);

  // Kept as a member because its visibility follows the mode. The vault field below is shown in
  // every mode, so it needs no such pointer.
  obsidianFolder_ =
      makeField(kf::tr("Folder", "Setup field"),
                kf::tr("e.g. Notes/Inbox", "Setup field placeholder"), &FieldSnapshot::folder);
  block->append(*obsidianFolder_);
  block->append(*makeField(kf::tr("Vault", "Setup field"),
                           kf::tr("Default: last opened", "Setup field placeholder"),
                           &FieldSnapshot::vault));
  append(*block);
}

// Called on every refresh, whatever the preset. Without radio cards the block was never built and
// the pointers used below are null, so it returns first.
void ExportDestinationSetupView::refreshObsidianOptions() {
  if (obsidianCards_.empty()) return;
  const FieldSnapshot& fields = model_->fieldSnapshot();
  for (auto& [mode, card] : obsidianCards_) card->setSelected(obsidianModeSelected(fields, mode));
  // One detail value decides all three parts, so at most one of location, period and folder shows
  // at a time.
  const ObsidianDetail detail = obsidianDetail(fields);
  dailyNoteColumn_->set_visible(detail == ObsidianDetail::location);
  periodColumn_->set_visible(detail == ObsidianDetail::period);
  obsidianFolder_->set_visible(detail == ObsidianDetail::folder);
  dailyNotePreview_->set_text(kf::toUtf8(
      kf::trf("Today this writes to %@. This should match the Daily Notes setting in Obsidian.",
              "Daily note preview caption", model_->dailyNotePreviewPath())));
  // Activating a button raises its toggled signal, which writes the period back to the model and
  // may lead here again. The get_active() test ends that round, as the button is already on. A
  // period that matches no button leaves the buttons as they are.
  for (auto& [period, button] : periodButtons_) {
    if (fields.dailyNotePeriod == period && !button->get_active()) button->set_active(true);
  }
}

// Called only for presets whose media section chooses a root. For the others mediaSection_ stays
// null, and the three accessors below return null as well.
void ExportDestinationSetupView::buildMediaCard() {
  auto* card = Gtk::make_managed<ExportCardSection>(kf::tr("Media", "Setup section title"));
  card->set_margin_top(4);
  mediaSection_ = Gtk::make_managed<ExportMediaSection>(model_);
  card->content().append(*mediaSection_);
  append(*card);
}

Gtk::Switch* ExportDestinationSetupView::includeMedia() const {
  return mediaSection_ ? &mediaSection_->includeMedia() : nullptr;
}
ExportSetupStepBox* ExportDestinationSetupView::mediaRootStep() const {
  return mediaSection_ ? mediaSection_->rootStep() : nullptr;
}
Gtk::Button* ExportDestinationSetupView::revokeMediaGrant() const {
  return mediaSection_ ? mediaSection_->revoke() : nullptr;
}

// Redraws everything that can change from the current models. It runs at the end of the
// constructor and on each change signal, so it has to cope with parts that were not built.
void ExportDestinationSetupView::refresh() {
  title_.set_text(kf::toUtf8(model_->title()));
  subtitle_.set_text(kf::toUtf8(model_->subtitle()));
  tile_->setPreset(model_->preset());

  const std::optional<ReadinessBanner> banner = model_->banner();
  banner_.set_visible(banner.has_value());
  if (banner) {
    const bool ready = banner->tone == ReadinessBanner::Tone::ready;
    // The class of the other tone goes first. Otherwise a banner that changes from warning to
    // ready would carry both styles.
    banner_.remove_css_class(ready ? "kestrow-export-banner-warning"
                                   : "kestrow-export-banner-ready");
    banner_.add_css_class(ready ? "kestrow-export-banner-ready" : "kestrow-export-banner-warning");
    while (Gtk::Widget* icon = bannerIcons_.get_first_child()) bannerIcons_.remove(*icon);
    // The desktop's icon set has no circled exclamation mark: the warning triangle stands in.
    bannerIcons_.append(
        *makeSymbol(ready ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 14));
    bannerHeadline_.set_text(kf::toUtf8(banner->headline));
    bannerSentence_.set_text(kf::toUtf8(banner->sentence));
  }

  // A Craft destination switched mode: its other steps.
  if (stepsPreset_ && stepsPreset_ != model_->preset()) buildSteps();
  // Read after the possible rebuild, so that rows and boxes belong to the same preset. They are
  // matched by id rather than position, and a box whose id has no row keeps its last state.
  const std::vector<SetupStepRow> rows = model_->stepRows();
  for (ExportSetupStepBox* box : stepBoxes_) {
    for (const SetupStepRow& row : rows) {
      if (row.step.id == box->id()) box->setState(row.state, row.isHighlighted);
    }
  }
  if (folderRow_) folderRow_->setResolvedPath(model_->resolvedPath());
  refreshObsidianOptions();
  if (mediaSection_) mediaSection_->refresh();
  if (moreOptions_) moreOptions_->refresh();
  if (footer_) footer_->refresh();
  for (ExportStyledTextField* field : plainFields_) {
    // Typing reaches the model first; only a change from elsewhere shows here.
    if (!field->entry().has_focus()) field->refresh();
  }
}

// Gives up quietly when the step has no box in this layout or the view is not inside a scrolled
// window.
void ExportDestinationSetupView::scrollTo(SetupStepID step) {
  ExportSetupStepBox* target = nullptr;
  for (ExportSetupStepBox* box : stepBoxes_) {
    if (box->id() == step) target = box;
  }
  GtkScrolledWindow* scroller = enclosingScroller(GTK_WIDGET(gobj()));
  if (!target || !scroller) return;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t at;
  // Gives the top of the box relative to the scrolled window, that is, to what shows now and not
  // to the whole content. The current scroll value is therefore added below. It fails when GTK
  // cannot relate the two widgets, and then nothing scrolls.
  if (!gtk_widget_compute_point(GTK_WIDGET(target->gobj()), GTK_WIDGET(scroller), &origin, &at)) {
    return;
  }
  // The box's middle in the middle of what shows, as far as the view can scroll.
  const double from = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  const double lower = gtk_adjustment_get_lower(adjustment);
  // The furthest scroll value is the upper bound less one page. For content shorter than the page
  // that would fall below lower, so max keeps the clamp's bounds in order.
  const double upper = std::max(lower, gtk_adjustment_get_upper(adjustment) - page);
  // With from 200, the box at 500 and 100 high, and a page of 600, the target is 200 + 500 + 50 -
  // 300 = 450. If the view can scroll no further than 400, it becomes 400.
  const double to = std::clamp(from + at.y + target->get_height() / 2.0 - page / 2.0, lower, upper);
  Gtk::Widget* view = Glib::wrap(GTK_WIDGET(scroller));
  if (scrollTick_ != 0) view->remove_tick_callback(scrollTick_);
  // The scrolled window owns the adjustment and lent it without a reference. Passing true takes
  // one for the RefPtr, so the closure can hold it even after this view is gone.
  Glib::RefPtr<Gtk::Adjustment> kept = Glib::wrap(adjustment, true);
  // Zero means that no frame has been seen. The first tick stores its own time, so a delay before
  // drawing starts does not use up part of the movement.
  gint64 start = 0;
  scrollTick_ = view->add_tick_callback([kept, from, to, start](
                                            const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
    const gint64 now = clock->get_frame_time();
    if (start == 0) start = now;
    // The share of the time that has passed, held within 0 and 1: 75000 microseconds after the
    // first tick it is 75000 / 150000 = 0.5. A late frame gives 1 rather than running past the
    // target.
    const double t = std::clamp(static_cast<double>(now - start) / (scrollSeconds * 1e6), 0.0, 1.0);
    kept->set_value(from + (to - from) * kf::easeInOut(t));
    // Returning false at the full time makes GTK drop the callback, and with it the closure's
    // reference to the adjustment.
    return t < 1.0;
  });
}

}  // namespace kestrow::exporting::ui
