/*
 * Lays out one action as a main line (icon, title, recorder) and an extra line (text and up to two
 * visible buttons), and keeps both in step with the row's model. Input goes one way: a recorded
 * combination and the button clicks call the model, and change no widget here. The model's
 * `changed()` then runs `refresh()`, which reads the whole state again and sets the recorder,
 * text, colour class and visibility from it. Colours come from one CSS provider shared by the
 * row's widgets.
 */
#include "app/shortcuts/ui/ShortcutRow.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/ui/SettingsCss.h"
#include "platform/base/L10n.h"

namespace kestrow::shortcuts::ui {

namespace {

// A provider added to a style context styles only the widget that owns the context, not its
// children. That is why the constructor calls this for each styled widget instead of once for the
// row.
void addRowStyle(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()),
                                 GTK_STYLE_PROVIDER(css->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The name that stands for "no symbol" in the constructor's icon lookup.
constexpr std::string_view missingIconName = "image-missing-symbolic";

void styleMiniButton(Gtk::Button& button) {
  button.add_css_class("kestrow-shortcut-button");
  button.set_cursor("pointer");
  // A click leaves the keyboard focus where it was; the button can still be reached with Tab.
  button.set_focus_on_click(false);
  button.set_valign(Gtk::Align::CENTER);
}

}  // namespace

// The recorder's initializers read `model_` and `theme_`, so both must stay declared before
// `recorder_` in the class: members are built in declaration order, whatever the order written
// here.
ShortcutRow::ShortcutRow(AppAction action, ShortcutStore& store, GlobalHotKeyPort* hotKeys,
                         themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2),
      model_(action, store, hotKeys),
      theme_(std::move(theme)),
      recorder_(
          model_.binding(), [this](std::optional<KeyCombo> combo) { model_.handleRecorded(combo); },
          model_.keyRequirement(), theme_) {
  add_css_class("kestrow-shortcut-row");
  // A symbol the icon table lacks leaves the slot empty rather than showing a missing icon.
  if (const std::string icon = rendered::ui::symbolIconName(iconName(action));
      icon != missingIconName) {
    icon_.set_from_icon_name(icon);
  }
  // The width is kept even when the slot is empty, so the titles of all rows start at the same
  // place.
  icon_.set_size_request(16, -1);
  icon_.add_css_class("kestrow-shortcut-title");
  mainLine_.append(icon_);
  title_.set_text(kf::toUtf8(title(action)));
  title_.set_xalign(0);
  // The title takes the spare width, which pushes the recorder to the end of the line. When the
  // recorder widens for a long combination, the title gives way and is cut with an ellipsis.
  title_.set_hexpand(true);
  title_.set_ellipsize(Pango::EllipsizeMode::END);
  title_.set_margin_end(8);
  title_.add_css_class("kestrow-shortcut-title");
  mainLine_.append(title_);
  mainLine_.append(recorder_);
  append(mainLine_);

  extraLine_.set_halign(Gtk::Align::END);
  lineLabel_.set_wrap(true);
  lineLabel_.set_xalign(1);
  lineLabel_.set_max_width_chars(60);
  extraLine_.append(lineLabel_);
  // The confirm button gets no label here, unlike the other two: its wording depends on the
  // pending conflict, so `refresh()` sets it.
  confirm_.signal_clicked().connect([this] { model_.confirmPending(); });
  cancel_.set_label(kf::toUtf8(kf::tr("Cancel", "Shortcut row: keep the old shortcut")));
  cancel_.signal_clicked().connect([this] { model_.cancelPending(); });
  dismiss_.set_label(kf::toUtf8(kf::tr("Dismiss", "Shortcut row: acknowledge a cleared default")));
  dismiss_.signal_clicked().connect([this] { model_.dismissUpgradeClear(); });
  for (Gtk::Button* button : {&confirm_, &cancel_, &dismiss_}) {
    styleMiniButton(*button);
    extraLine_.append(*button);
  }
  append(extraLine_);

  css_ = Gtk::CssProvider::create();
  for (Gtk::Widget* widget :
       {static_cast<Gtk::Widget*>(&icon_), static_cast<Gtk::Widget*>(&title_),
        static_cast<Gtk::Widget*>(&lineLabel_), static_cast<Gtk::Widget*>(&confirm_),
        static_cast<Gtk::Widget*>(&cancel_), static_cast<Gtk::Widget*>(&dismiss_)}) {
    addRowStyle(*widget, css_);
  }
  applyTheme();
  modelConnection_ = model_.changed().connect(sigc::mem_fun(*this, &ShortcutRow::refresh));
  // Each time the row comes on screen: a capture action whose hot key the desktop refused
  // says so again.
  signal_map().connect([this] { model_.refreshRegistrationStatus(); });
  // Nothing has been emitted yet, so this first call gives the extra line its text and hides what
  // does not apply.
  refresh();
}

// Disconnected before the members go. `model_` is declared first and so destroyed last, after the
// widgets that `refresh()` writes to.
ShortcutRow::~ShortcutRow() { modelConnection_.disconnect(); }

// The panel also calls this when a binding changed but the conflicts did not, so the refresh is
// unconditional: it brings the recorder up to the new binding too.
void ShortcutRow::setStandingConflicts(std::vector<ShortcutOwner> owners) {
  model_.setStandingConflicts(std::move(owners));
  refresh();
}

// Sets every changing part from the model and carries nothing over from the last call, so it can
// run after any change and any number of times.
void ShortcutRow::refresh() {
  // A combination held for the user's decision is not the binding: the recorder shows the
  // stored one again.
  recorder_.setKeyCombo(model_.binding());
  recorder_.set_sensitive(model_.isRecordable());
  recorder_.field().setOutline(model_.isOutlined()
                                   ? std::optional<themes::PlatformColor>(theme_.completionFailure)
                                   : std::nullopt);
  const ShortcutRowLine line = model_.line();
  kf::Text text;
  // Failure is the default, and the two informational lines opt out. For `upgradeClear` it becomes
  // false: the text gets the note class, "Dismiss" shows, and the confirm and cancel buttons are
  // hidden. With `none` the value does not matter, as the whole line is hidden.
  bool isFailure = true;
  switch (line) {
    case ShortcutRowLine::none:
      break;
    case ShortcutRowLine::pendingConflict:
      text = model_.pendingConflictText();
      confirm_.set_label(kf::toUtf8(model_.confirmLabel()));
      break;
    case ShortcutRowLine::standingConflict:
      text = model_.standingConflictText();
      break;
    case ShortcutRowLine::globalUnavailable:
      text = ShortcutRowModel::globalUnavailableText();
      isFailure = false;
      break;
    case ShortcutRowLine::registrationFailed:
      text = ShortcutRowModel::registrationFailedText();
      break;
    case ShortcutRowLine::upgradeClear:
      text = model_.upgradeClearText();
      isFailure = false;
      break;
  }
  lineLabel_.set_text(kf::toUtf8(text));
  // The two classes must exclude each other. Their rules have equal weight and the note rule comes
  // later in the stylesheet, so a failure that kept the note class would show in the secondary
  // colour.
  if (isFailure) {
    lineLabel_.add_css_class("kestrow-shortcut-failure");
    lineLabel_.remove_css_class("kestrow-shortcut-note");
  } else {
    lineLabel_.add_css_class("kestrow-shortcut-note");
    lineLabel_.remove_css_class("kestrow-shortcut-failure");
  }
  // A pending conflict can be cancelled in every case but confirmed only if the model offers it,
  // so "Cancel" may stand alone.
  confirm_.set_visible(line == ShortcutRowLine::pendingConflict && model_.offersConfirm());
  cancel_.set_visible(line == ShortcutRowLine::pendingConflict);
  dismiss_.set_visible(line == ShortcutRowLine::upgradeClear);
  extraLine_.set_visible(line != ShortcutRowLine::none);
}

void ShortcutRow::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

// Loading replaces the provider's earlier rules, so the six widgets it is attached to are restyled
// together without being touched one by one.
void ShortcutRow::applyTheme() {
  using settings::ui::cssColour;
  css_->load_from_data(
      ".kestrow-shortcut-title { color: " + cssColour(theme_.renderedText, 1.0) +
      "; }\n.kestrow-shortcut-failure { font-size: 10px; color: " +
      cssColour(theme_.completionFailure, 1.0) +
      "; }\n.kestrow-shortcut-note { font-size: 10px; color: " + cssColour(theme_.secondary, 1.0) +
      "; }\n.kestrow-shortcut-button { font-size: 10px; padding: 0 6px; min-height: 18px; }\n");
}

}  // namespace kestrow::shortcuts::ui
