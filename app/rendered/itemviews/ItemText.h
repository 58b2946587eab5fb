#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/rows/RichTextRowModel.h"
#include "app/sync/RenderCache.h"
#include "core/formatting/AttributedText.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/FindDirective.h"
#include "core/markup/FindDirectiveList.h"
#include "core/markup/ItemType.h"
#include "platform/base/Rgba.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::formatting {
class FontCatalog;
}

namespace kestrow::rendered {

class TextMeasurer;

// How a row view asks for its item's text to be drawn.
struct ItemTextStyle {
  std::optional<kf::Rgba> foregroundColor;  // absent: the theme's text colour
  std::optional<double> fontWeight;         // absent: regular
  bool isItalic = false;
  bool isStrikethrough = false;
  std::optional<double> fontSizeOverride;  // absent: the rendered font size
  markup::ItemType itemType = markup::ItemType::plainText;
  bool operator==(const ItemTextStyle&) const = default;
};

// What the pane decides for every item text: the settings' font, colour and typography, the
// note's find directives and whether the rows are a one-line preview.
struct ItemTextEnvironment {
  kf::Rgba renderedText{.alpha = 1};
  std::string fontFamily;  // empty: the system font
  double fontSize = 15;
  bool smartTypography = true;
  formatting::TypographyLocale typographyLocale;
  markup::FindDirectiveList findDirectives;
  bool isCompactMediaPreview = false;
  bool operator==(const ItemTextEnvironment&) const = default;
};

// The item's text: its display content when set, else the raw text of its content.
[[nodiscard]] kf::Text itemText(const document::ItemNode& node);

// The size text is laid out at: sizes that are not finite or not above 0 become 15, the
// default, so a broken setting never reaches the layout engine.
[[nodiscard]] double usableFontSize(double size);

// Whether the item's text needs a rich row (links, embeds, metadata, markers, colour codes,
// find matches) rather than the one-font simple string. Main thread.
[[nodiscard]] bool needsRichTextRow(const document::ItemNode& node,
                                    const ItemTextEnvironment& environment);

// The rich row's own values for the item: display content is final text and carries no
// segments; otherwise the content's inline segments go along.
[[nodiscard]] RowItemValues richRowValues(const document::ItemNode& node,
                                          const ItemTextStyle& style);

// Whether a row built for `shown` in `environment` shows `other`'s text as it is: both need a
// rich row and its values are equal, or neither does and their texts are equal (a simple string
// reads nothing else of the item). Main thread.
[[nodiscard]] bool showsTheSameText(const document::ItemNode& shown,
                                    const document::ItemNode& other,
                                    const ItemTextEnvironment& environment);

// The simple string of an item: one font, one colour, a fixed line height.
struct SimpleItemText {
  std::shared_ptr<const formatting::AttributedText> string;
  formatting::Font font;
  double lineHeight = 0;  // not rounded
  bool singleLine = false;
  bool strikethrough = false;
};

// The cache key of an item text in that style.
[[nodiscard]] sync::SimpleTextKey simpleTextKey(const kf::Text& text, const ItemTextStyle& style,
                                                const ItemTextEnvironment& environment);

// The simple string of `text` in that style, from the render cache's simple map when it holds
// the key (an identical row builds and measures nothing), else built and stored. The line
// height comes from the process-wide memo of fonts. Main thread.
[[nodiscard]] SimpleItemText simpleItemText(const kf::Text& text, const ItemTextStyle& style,
                                            const ItemTextEnvironment& environment,
                                            sync::RenderCache& cache,
                                            const formatting::FontCatalog& fonts,
                                            const TextMeasurer& measurer);

}  // namespace kestrow::rendered
