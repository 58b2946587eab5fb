#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/mathtimers/MathBlockModel.h"
#include "app/rendered/mathtimers/MathItemText.h"
#include "core/document/SharedItem.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class PrefixMapping;
}
namespace kestrow::rendered {
class RenderSettings;
}

namespace kestrow::rendered::ui {

// A math item: its expression, " = " and the result (or the error in parentheses) as one line
// in the math face, on the outlined math card; in a compact preview the bare line with 2 points
// above and below. Read as "Math: <expression> = <result>". Main thread.
class MathItemView : public Gtk::Box {
 public:
  // The expression is the text the item shows: the note's find lines replace in it.
  MathItemView(const document::ItemNode& node,
               std::shared_ptr<const ItemViewEnvironment> environment,
               const RenderSettings& settings, const markup::PrefixMapping& prefixMapping);

  [[nodiscard]] const MathItemLine& line() const { return line_; }
  [[nodiscard]] Gtk::Label& label() { return *label_; }

 private:
  MathItemLine line_;
  Gtk::Label* label_ = nullptr;
};

// A math block as a card of results: the upper-cased name, a warning when the hint names no
// known function, one row per line result (with the ledger's glyph column when the aggregate has
// one) and, under a thin rule, the aggregate row. The block is evaluated once per content (see
// `MathBlockCache`); theme and font changes only reformat. Main thread.
class MathBlockView : public Gtk::Box {
 public:
  MathBlockView(const std::vector<document::ItemPtr>& nodes, std::optional<kf::Text> name,
                std::optional<kf::Text> function,
                std::shared_ptr<const ItemViewEnvironment> environment,
                const RenderSettings& settings);

  [[nodiscard]] const MathBlockDisplay& display() const { return display_; }
  [[nodiscard]] const MathBlockCache& cache() const { return cache_; }
  // Evaluates (when the content changed) and draws again.
  void refresh(const std::vector<document::ItemPtr>& nodes);

 private:
  void build();

  std::optional<kf::Text> name_;
  std::optional<kf::Text> function_;
  std::shared_ptr<const ItemViewEnvironment> environment_;
  const RenderSettings& settings_;
  MathBlockCache cache_;
  MathBlockDisplay display_;
  Gtk::Box content_;
};

}  // namespace kestrow::rendered::ui
