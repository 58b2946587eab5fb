/*
 * Turns the items of a callout or footnote block into a plain value model of its card, with texts,
 * colours and sizes settled before drawing. Both builders get one row per item from the same
 * helper, then overwrite its style, and choose between a rich-text block and line views by the
 * same test. The callout path takes its style from the definition found for the first item, while
 * the footnote path may split a marker off the first line and carry it on the card.
 */
#include "app/rendered/section/BlockCards.h"

#include "app/rendered/section/ItemDispatch.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "core/themes/CalloutColorPalette.h"
#include "platform/base/CaseFold.h"

namespace kestrow::rendered {

namespace {

// Display content that is present but empty is kept; only its absence brings in the raw text.
kf::Text lineText(const document::ItemNode& item) {
  return item.displayContent().value_or(item.contentRawText());
}

RichTextBlockRow rowFor(const document::ItemNode& item) {
  return {.text = lineText(item),
          .itemType = item.type(),
          .itemLineNumber = item.lineNumber(),
          .itemSectionHeading = item.cachedSectionHeading(),
          .itemBlockName = item.parentBlockName()};
}

// A compact preview forces line views even when the items qualify for a rich-text block.
BlockLines linesFor(const std::vector<document::ItemPtr>& items, bool compact) {
  return canRenderAsRichTextBlock(items) && !compact ? BlockLines::richTextBlock
                                                     : BlockLines::lineViews;
}

}  // namespace

kf::Text calloutCardTitle(const std::optional<kf::Text>& blockName,
                          const markup::CalloutDefinition& definition) {
  if (blockName) return *blockName;
  if (!definition.name.empty()) return definition.name;
  return markup::CalloutDefinition::builtInDefaultName(definition.id);
}

std::optional<CalloutCardModel> calloutCard(const std::vector<document::ItemPtr>& items,
                                            const std::optional<kf::Text>& name,
                                            const markup::CalloutStore& calloutStore,
                                            const themes::Theme& theme, double fs,
                                            bool isCompactMediaPreview) {
  if (items.empty()) return std::nullopt;
  CalloutCardModel card;
  card.isCompact = isCompactMediaPreview;
  // The empty check above makes front() valid. This one definition styles every row, whatever the
  // later items are.
  card.definition = calloutDefinitionFor(*items.front(), calloutStore);
  card.lines = linesFor(items, isCompactMediaPreview);
  for (const auto& item : items) {
    RichTextBlockRow row = rowFor(*item);
    row.fontSize = fs;
    row.fontWeight = RichTextBlockRow::Weight::regular;
    if (card.definition) {
      // The match is exact: any other weight name keeps the regular weight set above.
      if (card.definition->fontWeight == u"medium") {
        row.fontWeight = RichTextBlockRow::Weight::medium;
      }
      row.isItalic = card.definition->isItalic;
    }
    card.rows.push_back(std::move(row));
  }
  // The rows are already filled here, so this early return keeps them and leaves title, icon and
  // sizes at their defaults. The code below dereferences the definition and relies on it.
  if (!card.definition) {
    card.accent = theme.renderedText;
    return card;
  }
  card.styled = true;
  card.accent = themes::CalloutColorPalette::entry(card.definition->paletteColorId).baseNSColor;
  card.iconName = card.definition->icon;
  // With fs at 15 the icon is 10.05 and the title 12.
  card.iconSize = fs * 0.67;
  card.spokenTitle = calloutCardTitle(name, *card.definition);
  card.title = kf::upperDefault(card.spokenTitle);
  card.titleSize = fs * 0.8;
  return card;
}

FootnoteCardModel footnoteCard(const std::optional<kf::Text>& name,
                               const std::vector<document::ItemPtr>& items,
                               const themes::Theme& theme, double fs, bool isCompactMediaPreview) {
  FootnoteCardModel card;
  card.accent = theme.color(markup::ItemType::footnoteDefinition).value_or(theme.metadata);
  card.headerSize = fs * 0.8;
  card.lines = linesFor(items, isCompactMediaPreview);

  // A marker is looked for only in a named block whose first item has display content; otherwise
  // the first row keeps its full text.
  std::optional<FootnoteMarkerSplit> split;
  if (name && !items.empty() && items.front()->displayContent()) {
    split = splitFootnoteMarker(*items.front()->displayContent());
  }
  if (name) card.headerName = kf::upperDefault(*name);
  if (split) card.marker = split->marker;

  for (size_t i = 0; i < items.size(); ++i) {
    RichTextBlockRow row = rowFor(*items[i]);
    if (i == 0 && split) row.text = split->text;
    row.foregroundColor = theme.secondary;
    row.fontSize = fs * 0.88;
    // Replaces the item's own type, so every row counts as a footnote line even if the item is of
    // another type.
    row.itemType = markup::ItemType::footnoteDefinition;
    card.rows.push_back(std::move(row));
  }
  return card;
}

}  // namespace kestrow::rendered
