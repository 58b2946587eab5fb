/*
 * Shows the ignored spelling words as a settings row with a popover list, and lets each word be
 * taken off the list. Data runs one way: a remove button only tells the word store, the store's
 * `stateChanged` queues an idle refresh, and `refresh` rereads the store and updates the widgets.
 * The rows built from the last differing list are themselves the record of what is shown. The
 * store is held by reference and must outlive the row.
 */
#include "app/settings/markup/ui/IgnoredWordsSettingsRow.h"

#include <string>
#include <utility>

#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/markup/MarkupRowTexts.h"
#include "app/settings/ui/SettingsCss.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::ui {

namespace {

constexpr int popoverWidth = 280;
// Applied on both sides, so the popover's column asks for 280 - 2 * 12 = 256 pixels.
constexpr int popoverPadding = 12;
constexpr int listMaxHeight = 240;

// The class names in this sheet must match those given to the widgets below. The remove button is
// drawn at half opacity until its row carries `kestrow-hovered`.
void useIgnoredWordsCss(const themes::Theme& theme) {
  const std::string text = cssColour(theme.renderedText, 1.0);
  std::string sheet =
      ".kestrow-ignored-title { color: " + text +
      "; }\n.kestrow-ignored-help { font-size: smaller; color: " + cssColour(theme.secondary, 0.6) +
      "; }\n.kestrow-ignored-none { color: " + cssColour(theme.secondary, 0.6) +
      "; }\n.kestrow-ignored-manage, .kestrow-ignored-manage:hover { padding: 0 2px; "
      "min-height: 0; border: none; box-shadow: none; background: none; color: " +
      cssColour(theme.secondary, 1.0) +
      "; }\n.kestrow-ignored-heading { font-weight: bold; color: " + text +
      "; }\n.kestrow-ignored-empty { font-size: smaller; color: " +
      cssColour(theme.secondary, 1.0) + "; }\n.kestrow-ignored-word { color: " + text +
      "; }\n.kestrow-ignored-word-row { border-radius: 4px; }\n"
      ".kestrow-ignored-word-row.kestrow-hovered { background-color: " +
      cssColour(theme.secondary, 0.08) +
      "; }\n.kestrow-ignored-remove, .kestrow-ignored-remove:hover { padding: 0; min-width: 16px; "
      "min-height: 16px; border: none; box-shadow: none; background: none; opacity: 0.5; "
      "color: " +
      cssColour(theme.secondary, 1.0) +
      "; }\n.kestrow-ignored-word-row.kestrow-hovered .kestrow-ignored-remove { opacity: 1; }\n";
  // Static, so a theme change loads into the same sheet object instead of adding another one.
  static DisplayStyleSheet styles;
  styles.load(std::move(sheet));
}

// Gives a screen reader a name for the widget, which an icon-only button otherwise lacks. The
// property list is variadic and has to end with -1.
void nameForAssistiveTechnology(Gtk::Widget& widget, const std::string& name) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
}

}  // namespace

// One listed word: the word on one line, shortened in its middle when it is too long, and the
// button that stops ignoring it. The row is tinted and its button fully drawn while the
// pointer is over it.
class IgnoredWordRow : public Gtk::Box {
 public:
  // `word` has been moved from once the body runs, so the body reads `word_`. The click handler
  // keeps a reference to `words`.
  IgnoredWordRow(std::string word, editor::IgnoredSpellingWords& words)
      : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), word_(std::move(word)) {
    add_css_class("kestrow-ignored-word-row");
    label_.set_text(word_);
    label_.set_xalign(0);
    label_.set_single_line_mode(true);
    // An ellipsized label can shrink below its text's width, so a long word does not widen the
    // popover or push the button out.
    label_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label_.set_hexpand(true);
    label_.add_css_class("kestrow-ignored-word");
    label_.set_margin_top(4);
    label_.set_margin_bottom(4);
    label_.set_margin_start(6);
    append(label_);
    // Managed: the button owns the image once it is set as its child.
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(rendered::ui::symbolIconName("xmark.circle.fill"));
    remove_.set_child(*image);
    remove_.set_has_frame(false);
    remove_.set_cursor("pointer");
    remove_.set_valign(Gtk::Align::CENTER);
    remove_.set_margin_end(6);
    remove_.add_css_class("kestrow-ignored-remove");
    const kf::Text text = kf::toUtf16(word_);
    remove_.set_tooltip_text(kf::toUtf8(stopIgnoringHelp(text)));
    nameForAssistiveTechnology(remove_, kf::toUtf8(stopIgnoringAccessibleName(text)));
    // The list changes on a later turn: the button is not destroyed while it is clicked.
    remove_.signal_clicked().connect([this, &words] { words.stopIgnoring(kf::toUtf16(word_)); });
    append(remove_);
    // The controller sits on the whole row, so moving the pointer from the word onto the button
    // does not count as leaving.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { add_css_class("kestrow-hovered"); });
    motion->signal_leave().connect([this] { remove_css_class("kestrow-hovered"); });
    add_controller(motion);
  }

  [[nodiscard]] const std::string& word() const { return word_; }
  [[nodiscard]] Gtk::Button& removeButton() { return remove_; }

 private:
  std::string word_;
  Gtk::Label label_;
  Gtk::Button remove_;
};

IgnoredWordsSettingsRow::IgnoredWordsSettingsRow(editor::IgnoredSpellingWords& words,
                                                 themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), words_(words), theme_(std::move(theme)) {
  useIgnoredWordsCss(theme_);
  set_hexpand(true);
  title_.set_text(
      kf::toUtf8(kf::tr("Ignored words", "Settings row of the ignored spelling words")));
  title_.set_xalign(0);
  title_.add_css_class("kestrow-ignored-title");
  help_.set_text(kf::toUtf8(
      kf::tr("Words spell-check ignores in this vault. Right-click a flagged word and choose "
             "Ignore Spelling to add one.",
             "Help of the ignored spelling words row")));
  help_.set_xalign(0);
  help_.set_wrap(true);
  help_.add_css_class("kestrow-ignored-help");
  column_.append(title_);
  column_.append(help_);
  column_.set_valign(Gtk::Align::CENTER);
  append(column_);
  // Takes the free width, which pushes "None" or the manage button to the far end.
  spacer_.set_hexpand(true);
  append(spacer_);

  none_.set_text(kf::toUtf8(kf::tr("None", "No word is ignored by spell-check")));
  none_.add_css_class("kestrow-ignored-none");
  none_.set_valign(Gtk::Align::CENTER);
  append(none_);
  manage_.set_has_frame(false);
  manage_.set_cursor("pointer");
  manage_.set_valign(Gtk::Align::CENTER);
  manage_.add_css_class("kestrow-ignored-manage");
  append(manage_);

  popoverTitle_.set_text(kf::toUtf8(kf::tr("Ignored Words", "Title of the ignored words list")));
  popoverTitle_.set_xalign(0);
  popoverTitle_.add_css_class("kestrow-ignored-heading");
  popoverColumn_.append(popoverTitle_);
  // There is no sideways scrolling, so the content has to fit the width; long words rely on their
  // ellipsis.
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The scrollbar gets its own space instead of lying over the remove buttons at the row ends.
  scroller_.set_overlay_scrolling(false);
  scroller_.set_max_content_height(listMaxHeight);
  // A short list takes just the height it needs; a longer one grows to `listMaxHeight` and then
  // scrolls.
  scroller_.set_propagate_natural_height(true);
  scroller_.set_child(list_);
  popoverColumn_.append(scroller_);
  empty_.set_text(
      kf::toUtf8(kf::tr("No ignored words in this vault.", "The ignored words list is empty")));
  empty_.set_xalign(0);
  empty_.set_wrap(true);
  empty_.add_css_class("kestrow-ignored-empty");
  popoverColumn_.append(empty_);
  popoverColumn_.set_margin(popoverPadding);
  popoverColumn_.set_size_request(popoverWidth - 2 * popoverPadding, -1);
  popover_.set_child(popoverColumn_);
  popover_.set_position(Gtk::PositionType::BOTTOM);
  // The popover is attached by hand rather than through a container, so the destructor has to
  // unparent it.
  popover_.set_parent(manage_);
  manage_.signal_clicked().connect([this] { popover_.popup(); });

  stateChanged_ = words_.stateChanged.connect([this] { scheduleRefresh(); });
  // The first fill is immediate, so the row is complete before it is shown; later ones go through
  // the idle queue.
  refresh();
}

// The widgets keep their classes, so reloading the sheet recolours them without rebuilding any
// row.
void IgnoredWordsSettingsRow::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useIgnoredWordsCss(theme_);
}

// Both connections go first, so neither the store nor a queued idle call can reach a row that is
// being torn down.
IgnoredWordsSettingsRow::~IgnoredWordsSettingsRow() {
  stateChanged_.disconnect();
  pendingRefresh_.disconnect();
  // The word rows go before the list that holds them.
  while (Gtk::Widget* child = list_.get_first_child()) list_.remove(*child);
  rows_.clear();
  popover_.unparent();
}

// Merges a burst of changes: three signals before the loop is idle queue one refresh, which reads
// the final state. Returning false makes the idle handler run once.
void IgnoredWordsSettingsRow::scheduleRefresh() {
  if (pendingRefresh_.connected()) return;
  pendingRefresh_ = Glib::signal_idle().connect([this] {
    refresh();
    return false;
  });
}

void IgnoredWordsSettingsRow::refresh() {
  // Drops a queued refresh that this call makes needless. It also clears the pending mark, so a
  // change signalled from here on queues a new one.
  pendingRefresh_.disconnect();
  // Sorting works on a copy, leaving the store's own order alone.
  std::vector<kf::Text> stored(words_.state().words.begin(), words_.state().words.end());
  const std::vector<kf::Text> sorted = sortedIgnoredWords(std::move(stored));
  const bool isEmpty = sorted.empty();
  none_.set_visible(isEmpty);
  manage_.set_visible(!isEmpty);
  // The button that anchors the popover has just been hidden, so an open popover is closed with
  // it.
  if (isEmpty && popover_.get_visible()) popover_.popdown();
  const std::string title =
      kf::toUtf8(manageIgnoredWordsTitle(static_cast<int64_t>(sorted.size())));
  manage_.set_label(title);
  nameForAssistiveTechnology(manage_, title);

  std::vector<std::string> wanted;
  for (const kf::Text& word : sorted) wanted.push_back(kf::toUtf8(word));
  // Rows are rebuilt only when the words or their order differ, so an unrelated change keeps the
  // existing widgets. There is no partial update: going from "apple", "pear" to "pear" drops both
  // rows and makes one.
  if (wanted != listedWords()) {
    while (Gtk::Widget* child = list_.get_first_child()) list_.remove(*child);
    // The rows are owned here and not by `list_`, so they are taken out of the box before they are
    // destroyed.
    rows_.clear();
    for (const std::string& word : wanted) {
      rows_.push_back(std::make_unique<IgnoredWordRow>(word, words_));
      list_.append(*rows_.back());
    }
  }
  scroller_.set_visible(!isEmpty);
  empty_.set_visible(isEmpty);
}

// Read back from the rows in display order, so the comparison in `refresh` cannot drift from what
// is on screen.
std::vector<std::string> IgnoredWordsSettingsRow::listedWords() const {
  std::vector<std::string> listed;
  for (const auto& row : rows_) listed.push_back(row->word());
  return listed;
}

// Matches the exact UTF-8 text and gives null for a word that is not listed. The pointer is valid
// only until the rows are next rebuilt.
Gtk::Button* IgnoredWordsSettingsRow::removeButton(const std::string& word) const {
  for (const auto& row : rows_) {
    if (row->word() == word) return &row->removeButton();
  }
  return nullptr;
}

}  // namespace kestrow::settings::ui
