#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gdkmm/paintable.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/rendered/itemviews/ItemRows.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/itemviews/ui/SimpleTextLayouts.h"
#include "app/rendered/rows/AnsweredHeights.h"
#include "core/document/SharedItem.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered::ui {

class RichTextRowWidget;

// The one-font text of an item: one Pango layout of the cached string with an absolute size and
// a fixed line height, wrapped at words (or one ellipsized line in a compact preview). Its height
// follows its width. The layout of the last width is kept for the next measurement and the
// drawing; with `layouts` (borrowed, nullable, of the same measurer) an equal text shaped for
// another view at that width is taken from there. `setText` shows another text in the same
// widget, as a view made for it would. A wrapping text takes the width it gets (it asks for
// none, as a rich row); a single line asks for its line's width. Main thread.
class SimpleTextView : public Gtk::Widget {
 public:
  SimpleTextView(SimpleItemText text, const platform::PangoTextMeasurer& pango,
                 SimpleTextLayouts* layouts = nullptr);
  ~SimpleTextView() override;

  [[nodiscard]] const SimpleItemText& text() const { return text_; }
  // Shows `text` from now on: drops the layouts of the old text, names the view by the new one
  // and asks for drawing. It asks for a new size (and so a layout of the window) only when a
  // size it told the toolkit since its last resize no longer holds for the new text, as the
  // toolkit reads those back from its measure cache. An equal text changes nothing.
  void setText(SimpleItemText text);
  // The height of the text laid out `width` wide.
  [[nodiscard]] int heightForWidth(int width) const;
  // The width of the text on one line, in whole pixels: where a click on the row lands. Read
  // from the text, never from the toolkit's measure cache, which a redraw leaves as it was.
  [[nodiscard]] int lineWidth() const;
  // How many layouts this view shaped itself (not those the memo handed it).
  [[nodiscard]] int64_t layoutsShaped() const { return layoutsShaped_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  [[nodiscard]] ShapedText shape(int width) const;
  // The text laid out `width` wide, kept until another width is asked for.
  [[nodiscard]] const ShapedText& shapedAt(int width) const;
  // The extent of the text on one line, found once a text.
  [[nodiscard]] const PangoRectangle& unwrappedExtent() const;
  // Names the view by its text for assistive technologies (no name without a string).
  void nameByText();
  // The width the view asks for: none for a wrapping text, the line's for a single line.
  [[nodiscard]] int naturalWidth() const;
  // Whether every size told the toolkit since the last resize holds for the text shown now.
  [[nodiscard]] bool answersHold() const;

  SimpleItemText text_;
  const platform::PangoTextMeasurer& pango_;
  SimpleTextLayouts* layouts_;
  mutable ShapedText shown_;
  mutable int shownWidth_ = -1;
  mutable std::optional<PangoRectangle> unwrapped_;
  mutable int64_t layoutsShaped_ = 0;
  // What the toolkit was told since the last resize: heights by width, and the width asked.
  mutable AnsweredHeights answeredHeights_;
  mutable std::optional<int> answeredWidth_;
};

// The text of an item: the rich row when the item needs one, else the simple string. Built
// again by `update`; the child is replaced only when the path changes, and a simple text shown
// again is set into the view that shows it. Main thread.
class RichOrSimpleText : public Gtk::Box {
 public:
  RichOrSimpleText(const document::ItemNode& node, ItemTextStyle style,
                   std::shared_ptr<const ItemViewEnvironment> environment);
  // The same with the text and the segments given (footnote block lines).
  RichOrSimpleText(RowItemValues values, std::shared_ptr<const ItemViewEnvironment> environment);

  void update(const document::ItemNode& node, const ItemTextStyle& style);

  [[nodiscard]] bool isRich() const { return rich_ != nullptr; }
  // The words shown, for the row's accessible name: the rich row's text as its find pass left
  // it (replacements in, markers out, chips and pictures left out), else the simple string.
  [[nodiscard]] kf::Text shownWords() const;
  // Emitted after the rich row built its text again by itself (a timer ticked, a picture
  // loaded); never for `update`.
  [[nodiscard]] sigc::signal<void()>& wordsRebuilt() { return wordsRebuilt_; }
  [[nodiscard]] RichTextRowWidget* richRow() const { return rich_; }
  [[nodiscard]] SimpleTextView* simpleText() const { return simple_; }

 private:
  void holdOneChild();
  void showRich(const RowItemValues& values);
  void showSimple(const kf::Text& text, const ItemTextStyle& style);

  std::shared_ptr<const ItemViewEnvironment> environment_;
  // The item shown, whose line the rich row follows when an edit above moves it.
  document::WeakConstItemPtr node_;
  RichTextRowWidget* rich_ = nullptr;
  SimpleTextView* simple_ = nullptr;
  sigc::signal<void()> wordsRebuilt_;
};

// The marker in front of a bullet or task: a drawn glyph framed to the marker line height.
class ItemMarker : public Gtk::Widget {
 public:
  enum class Shape : uint8_t { bullet, checkbox };
  ItemMarker(Shape shape, double lineHeight);
  void setBullet(BulletMarker marker, kf::Rgba color);
  void setCheckbox(bool checked, double size, kf::Rgba color);

  [[nodiscard]] bool isChecked() const { return checked_; }
  [[nodiscard]] const BulletMarker& bullet() const { return bullet_; }
  [[nodiscard]] kf::Rgba color() const { return color_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  Shape shape_;
  double lineHeight_;
  BulletMarker bullet_;
  bool checked_ = false;
  double size_ = 12;
  kf::Rgba color_;
};

// The common frame of the seven row views: a top-aligned row 8 apart, padded and indented as its
// kind says. Main thread.
class ItemRowView : public Gtk::Box {
 public:
  [[nodiscard]] ItemRowKind kind() const { return kind_; }

 protected:
  ItemRowView(ItemRowKind kind, int64_t indentLevel);
  ItemRowKind kind_;
};

// A task: the checkbox picture, then the text; completed tasks are struck, dimmed and checked.
// Follows the node's completion itself, bouncing the checkbox and fading the row (CSS).
class TaskItemView : public ItemRowView {
 public:
  TaskItemView(document::ConstItemPtr node, std::shared_ptr<const ItemViewEnvironment> environment);
  ~TaskItemView() override;
  [[nodiscard]] ItemMarker& checkbox() { return checkbox_; }
  [[nodiscard]] RichOrSimpleText& text() { return *text_; }
  // The environment the row was built with, which it draws in.
  [[nodiscard]] const ItemViewEnvironment& environment() const { return *environment_; }
  // Shows the item's words as they are now in the row as it stands: a task whose words alone
  // changed in place keeps its row.
  void showWords();
  // Holds `node`, made afresh for the item the row shows with the same id and type, in the row
  // as it stands: the row follows the new node's completion (fading to it when it differs) and
  // shows its words from the next `showWords` on.
  void rebind(document::ConstItemPtr node);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void refresh();
  void followCompletion();
  // Keeps the row as it is drawn now, to fade from it to the other completion's checkbox
  // colour, text colour and strike-through; a change during a fade starts from its mix.
  void startCompletionFade();
  void stopCompletionFade();
  // Names the row by the words it shows and its completion.
  void name();
  document::ConstItemPtr node_;
  std::shared_ptr<const ItemViewEnvironment> environment_;
  ItemMarker checkbox_;
  RichOrSimpleText* text_ = nullptr;
  std::optional<bool> shownCompletion_;
  sigc::connection completion_;
  // The row as drawn before the completion changed, while the change fades in over it.
  Glib::RefPtr<Gdk::Paintable> fadingFrom_;
  std::optional<gint64> fadeStart_;  // the fade's first frame, in frame-clock microseconds
  double fadeFraction_ = 0;
  guint fadeTick_ = 0;
};

class BulletItemView : public ItemRowView {
 public:
  BulletItemView(const document::ItemNode& node,
                 std::shared_ptr<const ItemViewEnvironment> environment);
  [[nodiscard]] ItemMarker& marker() { return marker_; }
  // Shows `node`'s words in the row as it stands, as a row built for it would show them: a
  // bullet whose words alone changed, or whose node was made afresh at the same indent, keeps its
  // row (the marker follows the indent and the environment alone). The row holds no node.
  void showWords(const document::ItemNode& node);
  // The environment the row was built with, which it draws in.
  [[nodiscard]] const ItemViewEnvironment& environment() const { return *environment_; }

 private:
  // Names the row by the words it shows.
  void name();
  std::shared_ptr<const ItemViewEnvironment> environment_;
  ItemMarker marker_;
  RichOrSimpleText* text_ = nullptr;
};

class NumberedItemView : public ItemRowView {
 public:
  NumberedItemView(const document::ItemNode& node, int64_t displayNumber,
                   std::shared_ptr<const ItemViewEnvironment> environment);
  [[nodiscard]] Gtk::Label& number() { return number_; }
  // Shows `node`'s words in the row as it stands, under the ordinal it was built with, as a row
  // built for it would show them: a numbered line whose words alone changed, or whose node was
  // made afresh at the same indent and ordinal, keeps its row. The row holds no node.
  void showWords(const document::ItemNode& node);
  // The environment the row was built with, which it draws in.
  [[nodiscard]] const ItemViewEnvironment& environment() const { return *environment_; }

 private:
  // Names the row by the words it shows.
  void name();
  std::shared_ptr<const ItemViewEnvironment> environment_;
  int64_t displayNumber_ = 0;
  Gtk::Label number_;
  RichOrSimpleText* text_ = nullptr;
};

// Plain text and footnote definitions: nothing at all when the text is empty.
class PlainTextItemView : public ItemRowView {
 public:
  PlainTextItemView(const document::ItemNode& node,
                    std::shared_ptr<const ItemViewEnvironment> environment);
  // Shows `node`'s words in the row as it stands, as a row built for it would show them (none
  // when they are empty): a plain line whose words alone changed, or whose node was made afresh,
  // keeps its row. The row holds no node.
  void showWords(const document::ItemNode& node);
  // The environment the row was built with, which it draws in.
  [[nodiscard]] const ItemViewEnvironment& environment() const { return *environment_; }

 private:
  std::shared_ptr<const ItemViewEnvironment> environment_;
  RichOrSimpleText* text_ = nullptr;
};

class FootnoteDefinitionItemView : public ItemRowView {
 public:
  FootnoteDefinitionItemView(const document::ItemNode& node,
                             std::shared_ptr<const ItemViewEnvironment> environment);
};

// One line of a multi-paragraph footnote, always a rich row at 0.88 of the font size.
class FootnoteBlockLine : public ItemRowView {
 public:
  FootnoteBlockLine(const document::ItemNode& node, std::optional<kf::Text> textOverride,
                    std::shared_ptr<const ItemViewEnvironment> environment);
};

// A divider; with a label, two faint lines flank it and give way first.
class HorizontalRuleView : public ItemRowView {
 public:
  HorizontalRuleView(const kf::Text& label, std::shared_ptr<const ItemViewEnvironment> environment);
};

// Loads the style sheet of the task fade and checkbox bounce once per display.
void installItemViewStyles();

}  // namespace kestrow::rendered::ui
