#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/document/SharedItem.h"
#include "core/markup/CalloutDefinition.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered::ui {

// A card around one content widget: the callout card (padding 10 × 14, a panel of the accent at
// 0.05 on dark and 0.06 on light themes with square leading corners, and a 3-point accent bar),
// or the math card (the same padding, an outline of the colour at 0.25, no fill). Main thread.
class CardFrame : public Gtk::Box {
 public:
  enum class Style { callout, math };
  CardFrame(Style style, kf::Rgba color, bool isDark, Gtk::Widget& content);

  [[nodiscard]] Style style() const { return style_; }
  [[nodiscard]] kf::Rgba color() const { return color_; }
  [[nodiscard]] bool isDark() const { return isDark_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  Style style_;
  kf::Rgba color_;
  bool isDark_;
};

// One callout item: its line on a callout card in the palette colour of its definition, or,
// in a compact preview, the bare line with 2 points above and below. Read by assistive
// technology as one element: the title, a colon and the text. Main thread.
class CalloutItemView : public Gtk::Box {
 public:
  // `line` draws the item's text in the definition's weight and italic style.
  CalloutItemView(const document::ItemNode& node, const markup::CalloutDefinition& definition,
                  bool isCompactMediaPreview, bool isDark, Gtk::Widget& line);

  [[nodiscard]] const kf::Text& accessibilityLabel() const { return label_; }
  [[nodiscard]] CardFrame* card() const { return card_; }

 private:
  kf::Text label_;
  CardFrame* card_ = nullptr;
};

// A named block as one tinted card: the upper-cased name over the block's items, 6 points
// apart, on a faint panel of the tint with a bar down its leading edge. The caller draws the
// items and, when the header copies, wraps the header label. Main thread.
class NamedBlockView : public Gtk::Box {
 public:
  struct Options {
    kf::Text name;
    std::vector<document::ItemPtr> nodes;
    kf::Rgba tint;  // drawn: `namedBlockTint` of the first item's type
    double renderedFontSize = 15;
    // Draws one item; a null result leaves the item out.
    std::function<Gtk::Widget*(const document::ItemPtr&)> itemView;
    // Wraps the header label in the copyable item; none: the bare label.
    std::function<Gtk::Widget*(Gtk::Widget& header)> copyableHeader;
  };
  explicit NamedBlockView(Options options);

  [[nodiscard]] Gtk::Label& header() { return *header_; }
  [[nodiscard]] kf::Rgba tint() const { return tint_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba tint_;
  Gtk::Label* header_ = nullptr;
};

// Sets `label` to `text` as typed (never markup) in the system font at `size`, the given
// weight, colour and letter spacing.
void setPlainLabel(Gtk::Label& label, const kf::Text& text, double size, bool medium,
                   std::optional<kf::Rgba> color, double tracking);

}  // namespace kestrow::rendered::ui
