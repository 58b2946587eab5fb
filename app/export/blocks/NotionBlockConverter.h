#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/markup/CalloutDefinition.h"
#include "platform/base/Json.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {
struct InlineExportContext;
}
namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered {
class CategoryGroup;
}

namespace kestrow::exporting {

// The Notion block objects of an exported note: {"object": "block", "type": T, T: payload}.
// Stateless builders; every text is cut into rich text items of at most
// `NotionLimits::richTextLength` characters. Main thread (the inline builders read the markup
// settings and the math clock).
namespace NotionBlockConverter {

// The emoji of the callout icons.
inline constexpr const char16_t* memoEmoji = u"\U0001F4DD";
inline constexpr const char16_t* lightBulbEmoji = u"\U0001F4A1";
inline constexpr const char16_t* speechBalloonEmoji = u"\U0001F4AC";

// Rich text of `text` as it stands: one item per piece of at most the limit's characters (one
// item with empty content for an empty text), each with `link` and with `annotations` unless
// empty.
[[nodiscard]] kf::JsonArray makeRichText(kf::TextView text,
                                         const std::optional<kf::JsonObject>& annotations = {},
                                         const std::optional<kf::Text>& link = {});

// Rich text of a text in note markup: emphasis and inline code as annotations, note links as
// their label, embeds as the context shows them (media linked to their source, math as its
// result), inline metadata left out. A text that gives no item at all (only metadata) comes
// out as it stands.
[[nodiscard]] kf::JsonArray makeInlineRichText(kf::TextView text,
                                               const formatting::InlineExportContext& context);
// The same with the application's context: the user's prefix mapping, media resolved against
// `vaultURL`, math under the current input convention and formula clock.
[[nodiscard]] kf::JsonArray makeInlineRichText(
    kf::TextView text, const std::optional<std::filesystem::path>& vaultURL);
// The application's context of `makeInlineRichText`, made afresh for every call.
[[nodiscard]] formatting::InlineExportContext appInlineContext(
    const std::optional<std::filesystem::path>& vaultURL);

// Builders of text blocks; the text is note markup read with `context`.
[[nodiscard]] kf::Json makeParagraphBlock(kf::TextView text,
                                          const formatting::InlineExportContext& context);
[[nodiscard]] kf::Json makeBulletedListItemBlock(kf::TextView text,
                                                 const formatting::InlineExportContext& context);
[[nodiscard]] kf::Json makeNumberedListItemBlock(kf::TextView text,
                                                 const formatting::InlineExportContext& context);
[[nodiscard]] kf::Json makeToDoBlock(kf::TextView text, bool checked,
                                     const formatting::InlineExportContext& context);
[[nodiscard]] kf::Json makeCalloutBlock(kf::TextView text, kf::TextView emoji,
                                        const formatting::InlineExportContext& context);
// "heading_1" … "heading_4" (the level clamped); the text goes out as typed.
[[nodiscard]] kf::Json makeHeadingBlock(kf::TextView text, int64_t level);
// The text as typed, markers and all.
[[nodiscard]] kf::Json makeCodeBlock(kf::TextView text, kf::TextView language);
[[nodiscard]] kf::Json makeEquationBlock(kf::TextView expression);
// A picture uploaded beforehand, by its file-upload identifier.
[[nodiscard]] kf::Json makeImageBlock(kf::TextView uploadIdentifier);
[[nodiscard]] kf::Json makeDividerBlock();

// One "table" block of `header.size()` columns with a column header: the header row, then each
// row cut or padded with empty cells to that width. Cells are read as note markup with
// `context` when `inlineFormatting` is on, else sent as they stand.
[[nodiscard]] kf::JsonArray makeTableBlocks(const std::vector<kf::Text>& header,
                                            const std::vector<std::vector<kf::Text>>& rows,
                                            bool inlineFormatting,
                                            const formatting::InlineExportContext& context);

// The emoji of an item's callout block: a memo for a custom callout that has a definition,
// else a light bulb for a highlight, a speech balloon for a quotation and a memo for the rest.
[[nodiscard]] kf::Text calloutEmoji(const document::ItemNode& item,
                                    const std::vector<markup::CalloutDefinition>& definitions);
// The same rule for a whole category group (its callout id and item type).
[[nodiscard]] kf::Text calloutIcon(const rendered::CategoryGroup& group,
                                   const std::vector<markup::CalloutDefinition>& definitions);

// One node of the nesting tree; lives within one `nestListItems` call.
struct Node {
  kf::Json block;
  std::vector<std::shared_ptr<Node>> children;
};

struct LeveledBlock {
  kf::Json block;
  int64_t level = 0;
};

// Each block becomes a child of the nearest earlier block of a smaller level (under
// "children" in its payload); the top-level blocks in order. A block without a payload object
// under its type keeps no children.
[[nodiscard]] kf::JsonArray nestListItems(const std::vector<LeveledBlock>& items);

}  // namespace NotionBlockConverter

}  // namespace kestrow::exporting
