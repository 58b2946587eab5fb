/*
 * Supplies the fixed choices of the type picker and turns one collected item into the values its
 * row is drawn from. aggregationRow reads the node once and copies what it needs, taking symbol
 * and colour from aggregationRowStyle.
 */
#include "app/notelist/browser/AggregationRows.h"

#include "core/document/ItemNode.h"

namespace kestrow::notelist::browser {

const std::vector<AggregationTypeOption>& aggregationTypeOptions() {
  // Built on the first call and shared by later ones, so callers may keep the reference.
  static const std::vector<AggregationTypeOption> options{
      {markup::ItemType::task, "Tasks"},
      {markup::ItemType::highlight, "Highlights"},
      {markup::ItemType::quotation, "Quotations"},
      {markup::ItemType::bullet, "Bullets"},
  };
  return options;
}

// The colour is a pointer to a Theme member, so it has a value only once applied to a theme.
AggregationRowStyle aggregationRowStyle(markup::ItemType type) {
  using themes::Theme;
  switch (type) {
    case markup::ItemType::heading:
      return {"number", &Theme::secondary};
    case markup::ItemType::task:
      return {"square", &Theme::task};
    case markup::ItemType::highlight:
      return {"exclamationmark.circle", &Theme::highlight};
    case markup::ItemType::quotation:
      return {"quote.bubble", &Theme::quotation};
    case markup::ItemType::bullet:
      return {"circle.fill", &Theme::secondary};
    // Types without a case of their own still get a symbol.
    default:
      return {"doc.text", &Theme::secondary};
  }
}

AggregationRow aggregationRow(const document::ItemNode& node) {
  const auto& display = node.displayContent();
  return {.text = display ? *display : node.content().rawText,
          .isCompleted = node.isCompleted(),
          .style = aggregationRowStyle(node.type())};
}

}  // namespace kestrow::notelist::browser
