/*
 * Builds the option rows that sit among a destination's setup fields and shows the models' state
 * in them. The constructors make the widgets once, and the refresh() methods then read the model
 * again and set switches, texts and visibility. Input runs the other way: a signal handler locks a
 * weak pointer to the model and calls it, and does nothing once the model is gone. No class here
 * listens for model changes, so the owner has to call refresh() after one. The media section does
 * not even refresh itself when built, so its first refresh() has to come from outside too.
 */
#include "app/export/settings/ui/ExportOptionSections.h"

#include <utility>

#include <gtkmm/image.h>
#include <sys/stat.h>

#include "app/export/settings/ExportSetupOptions.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportSetupStepBox.h"
#include "platform/base/L10n.h"
#include "platform/base/Task.h"

namespace kestrow::exporting::ui {

using interchange::ExportPreset;

namespace {

// An icon of the desktop's icon theme at a caption size, for symbols the symbol table lacks.
Gtk::Image* makeThemeIcon(const char* name, int pixelSize) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name);
  // A pixel size takes precedence over the image's icon size, so the icon comes out at exactly
  // this size and not at the theme's usual one.
  image->set_pixel_size(pixelSize);
  return image;
}

// True for whatever stat can reach, a file as well as a folder, with symbolic links followed. An
// empty path, a missing one and one below a folder that may not be searched all count as absent,
// since the error code is not looked at.
bool pathExists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// The row reads and writes only through get and set and keeps no value of its own beyond the
// switch's position. The label column takes the spare width, which pushes the switch to the end of
// the row.
ExportToggleRow::ExportToggleRow(const kf::Text& title, std::optional<kf::Text> explanation,
                                 std::function<bool()> get, std::function<void(bool)> set)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), get_(std::move(get)), set_(std::move(set)) {
  auto* labels = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  labels->set_hexpand(true);
  labels->set_valign(Gtk::Align::CENTER);
  Gtk::Label* titleLabel =
      makeExportLabel(title, {"kestrow-export-callout", "kestrow-export-primary"});
  titleLabel->set_xalign(0);
  labels->append(*titleLabel);
  if (explanation) {
    // The label exists only if an explanation was passed, even an empty one. A caller that wants
    // to fill it in later passes an empty text, as the metadata rows do.
    explanation_ =
        makeWrappingLabel(*explanation, {"kestrow-export-caption2", "kestrow-export-secondary"});
    labels->append(*explanation_);
  }
  append(*labels);
  // Centred because a switch left to fill would stretch to the height of a row with a long
  // explanation.
  switch_.set_valign(Gtk::Align::CENTER);
  switch_.set_cursor("pointer");
  setAccessibleLabel(switch_, title);
  // The property reports a change by click, by key and by code alike, so refreshing_ has to tell
  // refresh() from the user. Without it, showing the model's value would write that value back and
  // save the destination again. Capturing this is enough here, as switch_ is a member and goes
  // with the row.
  switch_.property_active().signal_changed().connect([this] {
    if (!refreshing_ && set_) set_(switch_.get_active());
  });
  append(switch_);
  // get is called during construction already, so what it reads has to be ready by then.
  refresh();
}

void ExportToggleRow::refresh() {
  const bool on = get_ && get_();
  if (switch_.get_active() == on) return;
  // The flag has to be up before set_active, because the change signal arrives inside that call.
  // With the model on and the switch off, set_active(true) runs the handler, which sees the flag
  // and does not call set_.
  refreshing_ = true;
  switch_.set_active(on);
  refreshing_ = false;
}

// Does nothing on a row built without an explanation; it never adds the label.
void ExportToggleRow::setExplanation(const kf::Text& text) {
  if (explanation_) explanation_->set_text(kf::toUtf8(text));
}

// The preset is read once and decides which parts exist: the toggle always, the note if the preset
// has one, the root step if it chooses a root. Where it chooses none, the early return leaves
// rootStep_ and the pointers to its parts null, which refresh() relies on. A different preset
// therefore needs a new section. The model must not be null, and model_ has to stay declared
// before preset_, which is read through it.
ExportMediaSection::ExportMediaSection(std::shared_ptr<ExportDestinationSetupModel> model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), model_(std::move(model)), preset_(model_->preset()) {
  set_name("export-media-section");
  std::weak_ptr<ExportDestinationSetupModel> weak = model_;
  toggle_ = Gtk::make_managed<ExportToggleRow>(
      mediaToggleTitle(preset_), std::nullopt,
      [weak] {
        auto model = weak.lock();
        return model && model->fieldSnapshot().includeMedia;
      },
      [weak](bool on) {
        if (auto model = weak.lock()) {
          model->editFields([on](FieldSnapshot& fields) { fields.includeMedia = on; });
        }
      });
  append(*toggle_);

  if (const std::optional<kf::Text> note = mediaPresetNote(preset_)) {
    note_ = Gtk::make_managed<ExportInfoRow>(*note);
    append(*note_);
  }
  if (!mediaSectionChoosesRoot(preset_)) return;

  // Changes only the wording: iA Writer's root is called a library, that of any other preset with
  // a root a vault.
  const bool library = preset_ == ExportPreset::iaWriter;
  rootStep_ = Gtk::make_managed<ExportSetupStepBox>(
      SetupStepID::location, 1,
      library ? kf::tr("Choose your library root", "Media root step")
              : kf::tr("Choose your vault root", "Media root step"),
      ExportSetupStepVisualState::current, false);
  rootStep_->set_name("setup-media-root");
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  body->set_halign(Gtk::Align::FILL);
  auto* rootRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  rootRow->append(*makeExportLabel(
      library ? kf::tr("Library Root:", "Media root row") : kf::tr("Vault Root:", "Media root row"),
      {"kestrow-export-caption", "kestrow-export-secondary"}));
  auto* choose = Gtk::make_managed<Gtk::Button>(kf::toUtf8(kf::tr("Choose…", "Media root row")));
  choose->set_cursor("pointer");
  // The pick is handed over as a task and nothing here waits for it, so the path and the grant row
  // change only at the next refresh().
  choose->signal_clicked().connect([weak] {
    if (auto model = weak.lock()) kf::spawnMain(model->pickMediaFolder());
  });
  rootRow->append(*choose);
  // Empty until the first refresh(). Cutting in the middle keeps both the start of a long path and
  // its last folder in view.
  rootPath_ = makeExportLabel({}, {"kestrow-export-caption"});
  rootPath_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  rootRow->append(*rootPath_);
  body->append(*rootRow);
  body->append(*Gtk::make_managed<ExportInfoRow>(
      library ? kf::tr("Choose your iA Writer library root so Kestrow can copy images there "
                       "during export.",
                       "Media root row")
              : kf::tr("Choose your Obsidian vault root so Kestrow can copy images there during "
                       "export.",
                       "Media root row")));
  // A slot of its own holds the warning's place between the note and the access row, so refresh()
  // can swap the warning without disturbing its neighbours.
  warningSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  body->append(*warningSlot_);
  accessRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  // The desktop's icon set has no shield with a tick: the padlock stands in.
  Gtk::Image* shield = makeThemeIcon("channel-secure-symbolic", 12);
  shield->add_css_class("kestrow-export-completion-success");
  accessRow_->append(*shield);
  Gtk::Label* granted =
      makeExportLabel(library ? kf::tr("Library folder access: granted", "Media root row")
                              : kf::tr("Vault folder access: granted", "Media root row"),
                      {"kestrow-export-caption", "kestrow-export-secondary"});
  granted->set_hexpand(true);
  granted->set_xalign(0);
  accessRow_->append(*granted);
  revoke_ = Gtk::make_managed<Gtk::Button>(kf::toUtf8(kf::tr("Revoke", "Media root row")));
  revoke_->set_has_frame(false);
  revoke_->set_cursor("pointer");
  revoke_->signal_clicked().connect([weak] {
    if (auto model = weak.lock()) model->revokeMediaFolderGrant();
  });
  accessRow_->append(*revoke_);
  body->append(*accessRow_);
  rootStep_->content().append(*body);
  append(*rootStep_);
}

// With media off the note and the root step are hidden, yet the step's contents are still brought
// up to date below.
void ExportMediaSection::refresh() {
  toggle_->refresh();
  const bool on = model_->fieldSnapshot().includeMedia;
  if (note_) note_->set_visible(on);
  if (!rootStep_) return;
  rootStep_->set_visible(on);
  const bool granted = model_->hasMediaFolderGrant();
  // The grant alone makes the step done. With a path but no grant, the path is shown, the step
  // stays current and the access row is hidden.
  rootStep_->setState(
      granted ? ExportSetupStepVisualState::done : ExportSetupStepVisualState::current, false);
  const std::optional<kf::Text>& path = model_->resolvedMediaPath();
  rootPath_->set_text(
      kf::toUtf8(path ? *path : kf::tr("Not set: images won't be included", "Media root row")));
  // One class is taken off before the other goes on, so the label never carries both tones.
  // Removing a class that is not set does nothing.
  rootPath_->remove_css_class(path ? "kestrow-export-tertiary" : "kestrow-export-secondary");
  rootPath_->add_css_class(path ? "kestrow-export-secondary" : "kestrow-export-tertiary");
  accessRow_->set_visible(granted);
  // The library path is checked on every refresh: the folder may have appeared meanwhile.
  const std::optional<kf::Text> warning =
      libraryPathWarning(preset_, model_->fieldSnapshot().folder, path, pathExists);
  // The warning row is rebuilt only when its text changes: from none to a text builds it, the same
  // text again returns here, and back to none removes it. Whatever has to run on every refresh
  // belongs above this return.
  if (warning == shownWarning_) return;
  shownWarning_ = warning;
  // The row is managed, so taking it out of its slot destroys it; warning_ has to be reset before
  // anyone asks pathWarning() for it.
  if (warning_) warningSlot_->remove(*warning_);
  warning_ = nullptr;
  if (warning) {
    warning_ = Gtk::make_managed<ExportWarningRow>(*warning);
    warningSlot_->append(*warning_);
  }
}

// Unlike the other sections, this one keeps no strong pointer to the model, so someone else has to
// keep it alive. Once it is gone the rows read as off and clicks are dropped.
ExportTaskOptionsSection::ExportTaskOptionsSection(
    std::shared_ptr<ExportDestinationSetupModel> model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
  set_name("export-task-options");
  std::weak_ptr<ExportDestinationSetupModel> weak = model;
  // The member pointer picks the setting, so the rows share one pair of closures: with
  // &FieldSnapshot::groupBySection, get reads that flag and set writes the same one. The closures
  // copy weak and member because they outlive this constructor.
  const auto row = [&](const kf::Text& title, std::optional<kf::Text> explanation,
                       bool FieldSnapshot::*member) {
    auto* widget = Gtk::make_managed<ExportToggleRow>(
        title, std::move(explanation),
        [weak, member] {
          auto model = weak.lock();
          return model && model->fieldSnapshot().*member;
        },
        [weak, member](bool on) {
          if (auto model = weak.lock()) {
            model->editFields([&](FieldSnapshot& fields) { fields.*member = on; });
          }
        });
    rows_.push_back(widget);
    append(*widget);
  };
  row(kf::tr("Include completed tasks", "Task option"), std::nullopt,
      &FieldSnapshot::includeCompletedTasks);
  // This explanation depends on the preset and is fixed here; refresh() updates the switches only.
  row(kf::tr("Group by section heading", "Task option"), groupBySectionExplanation(model->preset()),
      &FieldSnapshot::groupBySection);
  row(kf::tr("Include source link", "Task option"),
      kf::tr("Adds the source note title and a kestrow:// link to each task's notes.",
             "Task option"),
      &FieldSnapshot::includeBacklink);
}

void ExportTaskOptionsSection::refresh() {
  for (ExportToggleRow* row : rows_) row->refresh();
}

// prefix is called again at each refresh, so the explanations follow a changed prefix; an empty
// function counts as an empty prefix. The preset is read once and settles whether the tag merge
// picker and the alarm row exist.
ExportMetadataSection::ExportMetadataSection(std::shared_ptr<ExportDestinationSetupModel> model,
                                             std::function<kf::Text()> prefix)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      model_(std::move(model)),
      prefix_(std::move(prefix)),
      preset_(model_->preset()) {
  set_name("export-metadata-section");
  std::weak_ptr<ExportDestinationSetupModel> weak = model_;
  emit_ = Gtk::make_managed<ExportToggleRow>(
      kf::tr("Emit note metadata", "Metadata option"), kf::Text(),
      [weak] {
        auto model = weak.lock();
        return model && model->fieldSnapshot().emitMetadata;
      },
      [weak](bool on) {
        if (auto model = weak.lock()) {
          model->editFields([on](FieldSnapshot& fields) { fields.emitMetadata = on; });
        }
      });
  append(*emit_);

  if (offersTagMerge(preset_)) {
    tagMerge_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    tagMerge_->set_halign(Gtk::Align::START);
    Gtk::Label* title = makeExportLabel(kf::tr("Tag merge", "Metadata option"),
                                        {"kestrow-export-callout", "kestrow-export-primary"});
    title->set_xalign(0);
    tagMerge_->append(*title);
    auto* segments = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    segments->add_css_class("linked");
    setAccessibleLabel(*segments, kf::tr("Tag merge", "Metadata option"));
    Gtk::ToggleButton* first = nullptr;
    for (auto& [mode, name] : std::vector<std::pair<TagMergeMode, kf::Text>>{
             {TagMergeMode::merge, kf::tr("Merge note + configured", "Tag merge mode")},
             {TagMergeMode::replace, kf::tr("Note tags only", "Tag merge mode")},
             {TagMergeMode::configuredOnly, kf::tr("Configured tags only", "Tag merge mode")}}) {
      auto* button = Gtk::make_managed<Gtk::ToggleButton>(kf::toUtf8(name));
      button->set_cursor("pointer");
      // The later buttons join the first one's group, so pressing one releases the one that was
      // pressed.
      if (first) {
        button->set_group(*first);
      } else {
        first = button;
      }
      // mode refers into a temporary list that is gone after the loop, so the closure gets a value
      // of its own.
      const TagMergeMode chosen = mode;
      button->signal_toggled().connect([weak, button, chosen] {
        // A change of mode toggles two buttons, and only the one now pressed may write. Going from
        // merge to replace, the merge button's handler returns here and the replace button's
        // writes replace.
        if (!button->get_active()) return;
        if (auto model = weak.lock()) {
          model->editFields([chosen](FieldSnapshot& fields) { fields.tagMergeMode = chosen; });
        }
      });
      modes_.emplace_back(mode, button);
      segments->append(*button);
    }
    tagMerge_->append(*segments);
    tagMergeExplanation_ =
        makeWrappingLabel({}, {"kestrow-export-caption2", "kestrow-export-secondary"});
    tagMerge_->append(*tagMergeExplanation_);
    append(*tagMerge_);
  }

  if (preset_ == ExportPreset::reminders) {
    alarm_ = Gtk::make_managed<ExportToggleRow>(
        kf::tr("Alert at due time", "Metadata option"), kf::Text(),
        [weak] {
          auto model = weak.lock();
          return model && model->fieldSnapshot().autoAlarmOnDue;
        },
        [weak](bool on) {
          if (auto model = weak.lock()) {
            model->editFields([on](FieldSnapshot& fields) { fields.autoAlarmOnDue = on; });
          }
        });
    append(*alarm_);
  }
  // Comes last because refresh() uses emit_ without a test and takes a null tagMerge_ or alarm_ to
  // mean that the preset lacks that part.
  refresh();
}

// Asks for the prefix once and uses it in all the explanations, so they agree. The tag merge
// picker hides while metadata is off; the alarm row does not depend on that switch.
void ExportMetadataSection::refresh() {
  const FieldSnapshot& fields = model_->fieldSnapshot();
  const kf::Text prefix = prefix_ ? prefix_() : kf::Text();
  emit_->refresh();
  emit_->setExplanation(metadataExplanation(preset_, prefix));
  if (tagMerge_) {
    tagMerge_->set_visible(fields.emitMetadata);
    for (auto& [mode, button] : modes_) {
      // Only a button that is not yet pressed is set, so an unchanged mode sends no signal. The
      // group releases the old button by itself.
      if (mode == fields.tagMergeMode && !button->get_active()) button->set_active(true);
    }
    tagMergeExplanation_->set_text(kf::toUtf8(tagMergeExplanation(fields.tagMergeMode, prefix)));
  }
  if (alarm_) {
    alarm_->refresh();
    alarm_->setExplanation(alarmExplanation(prefix));
  }
}

// The widgets stay for the life of the row and only their contents change: connect_ serves both
// states under two labels, and disconnect_ shows only while connected. options must not be null,
// as refresh() asks it before the constructor ends.
ExportUlyssesAuthorizeRow::ExportUlyssesAuthorizeRow(
    std::shared_ptr<ExportSetupOptionsModel> options)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), options_(std::move(options)) {
  set_name("ulysses-authorize");
  symbol_.set_valign(Gtk::Align::CENTER);
  append(symbol_);
  text_.set_xalign(0);
  text_.set_wrap(true);
  // A wrapping label with a natural width of one character asks for little, and hexpand then gives
  // it what the buttons leave. A long text so grows in height instead of widening the row.
  text_.set_max_width_chars(1);
  text_.set_hexpand(true);
  text_.add_css_class("kestrow-export-caption");
  text_.add_css_class("kestrow-export-secondary");
  append(text_);
  std::weak_ptr<ExportSetupOptionsModel> weak = options_;
  for (Gtk::Button* button : {&connect_, &disconnect_}) {
    button->set_valign(Gtk::Align::CENTER);
    button->set_cursor("pointer");
    button->add_css_class("kestrow-export-caption");
    append(*button);
  }
  disconnect_.set_label(kf::toUtf8(kf::tr("Disconnect", "Ulysses authorization")));
  connect_.signal_clicked().connect([weak] {
    if (auto options = weak.lock()) options->connectUlysses();
  });
  disconnect_.signal_clicked().connect([weak] {
    if (auto options = weak.lock()) options->disconnectUlysses();
  });
  refresh();
}

void ExportUlyssesAuthorizeRow::refresh() {
  // Read again on every refresh: the token arrives through the URL handler at any time.
  const bool connected = options_->ulyssesConnected();
  while (Gtk::Widget* child = symbol_.get_first_child()) symbol_.remove(*child);
  // The box was emptied just above, so it holds exactly one image after each refresh. The two
  // states take theirs from different places, the symbol table and the icon theme, hence a new
  // image and not a changed one.
  Gtk::Image* symbol = connected ? makeSymbol("checkmark.seal.fill", 12)
                                 : makeThemeIcon("dialog-password-symbolic", 12);
  symbol->add_css_class(connected ? "kestrow-export-tone-green" : "accent");
  symbol_.append(*symbol);
  text_.set_text(kf::toUtf8(
      connected
          ? kf::tr("Connected to Ulysses. Tags export as native keywords.", "Ulysses authorization")
          : kf::tr("Connect Ulysses to export tags as native keyword pills (not inline "
                   "`#tags`).",
                   "Ulysses authorization")));
  connect_.set_label(kf::toUtf8(connected ? kf::tr("Reconnect", "Ulysses authorization")
                                          : kf::tr("Connect Ulysses", "Ulysses authorization")));
  disconnect_.set_visible(connected);
}

}  // namespace kestrow::exporting::ui
