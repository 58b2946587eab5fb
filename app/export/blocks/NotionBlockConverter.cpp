/*
 * Builds the JSON blocks of the Notion API from note text, tables and leveled lists. Inline text
 * is split into segments by the export context, each segment becomes rich text items, and the
 * items go into a payload stored in the block under the block's own type name. `makeRichText` is
 * where long text is cut to the length limit, so the text builders all pass through it.
 * `nestListItems` works on finished blocks: it arranges them as a tree by level and then writes
 * children into their payloads, finding each payload through the type name. Apart from the app's
 * inline context, which needs the main thread, the builders work from their arguments and the
 * shared limits.
 */
#include "app/export/blocks/NotionBlockConverter.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "app/export/blocks/NotionLimits.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineExportContext.h"
#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"

namespace kestrow::exporting::NotionBlockConverter {

namespace {

using formatting::InlineEmbedSpan;
using formatting::InlineEmbedType;
using formatting::InlineSegment;
using formatting::NoteLinkSpan;

// The payload's key repeats the value of "type": a paragraph is {"object": "block", "type":
// "paragraph", "paragraph": {...}}. `nodeBlock` relies on this to find the payload again.
kf::Json block(std::string type, kf::JsonObject payload) {
  kf::JsonObject object;
  object.append("object", "block");
  object.append("type", type);
  // The type is moved here, so this must stay the last use of it.
  object.append(std::move(type), std::move(payload));
  return object;
}

kf::JsonObject richTextPayload(kf::JsonArray richText) {
  kf::JsonObject payload;
  payload.append("rich_text", std::move(richText));
  return payload;
}

// Names just the styles that are on: bold and italic give {"bold": true, "italic": true}, and the
// others are left out instead of being written as false.
kf::JsonObject annotation(std::initializer_list<const char*> keys) {
  kf::JsonObject object;
  for (const char* key : keys) object.append(key, true);
  return object;
}

// Takes the items by value and moves them over, so a caller handing in a temporary pays for no
// copy of the JSON.
void append(kf::JsonArray& to, kf::JsonArray items) {
  to.insert(to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

kf::JsonArray embedItems(const InlineEmbedSpan& embed,
                         const formatting::InlineExportContext& context) {
  const kf::Text& content = embed.content.rawText;
  switch (embed.type) {
    case InlineEmbedType::code:
      return makeRichText(content, annotation({"code"}));
    case InlineEmbedType::media: {
      // The context may come without a media lookup, and a lookup may find nothing. Both leave
      // `source` empty, and the item then shows the embed's raw text without a link.
      kf::Text source = context.mediaSource ? context.mediaSource(content) : kf::Text();
      std::optional<kf::Text> link;
      if (!source.empty()) link = std::move(source);
      return makeRichText(content, std::nullopt, link);
    }
    case InlineEmbedType::math:
      // The computed result goes out in place of the formula; the same holds for a timer, whose
      // text comes from the context.
      return makeRichText(context.mathResultOf(content));
    case InlineEmbedType::timer:
      return makeRichText(context.timerTextOf(content));
  }
  // Reached just for a value outside the enumerators; the raw text is then kept.
  return makeRichText(content);
}

kf::JsonArray segmentItems(const InlineSegment& segment,
                           const formatting::InlineExportContext& context) {
  if (const auto* literal = segment.getIf<InlineSegment::Literal>()) {
    return makeRichText(literal->text);
  }
  if (const auto* bold = segment.getIf<InlineSegment::Bold>()) {
    return makeRichText(bold->text, annotation({"bold"}));
  }
  if (const auto* italic = segment.getIf<InlineSegment::Italic>()) {
    return makeRichText(italic->text, annotation({"italic"}));
  }
  if (const auto* both = segment.getIf<InlineSegment::BoldItalic>()) {
    return makeRichText(both->text, annotation({"bold", "italic"}));
  }
  if (const auto* code = segment.getIf<InlineSegment::Code>()) {
    return makeRichText(code->text, annotation({"code"}));
  }
  // A note link is reduced to its label as plain text, with no link attached.
  if (const auto* link = segment.getIf<NoteLinkSpan>()) return makeRichText(link->displayLabel());
  if (const auto* embed = segment.getIf<InlineEmbedSpan>()) return embedItems(*embed, context);
  // An empty array adds nothing to the line, so metadata disappears from it while the segments
  // around it stay.
  return {};  // inline metadata
}

kf::Json textBlock(const char* type, kf::TextView text,
                   const formatting::InlineExportContext& context) {
  return block(type, richTextPayload(makeInlineRichText(text, context)));
}

kf::Text emojiFor(markup::ItemType type) {
  if (type == markup::ItemType::highlight) return lightBulbEmoji;
  if (type == markup::ItemType::quotation) return speechBalloonEmoji;
  return memoEmoji;
}

// An item without a callout id is never defined, and neither is one whose id has no definition in
// the list; both then get their emoji by type.
bool isDefined(const std::optional<kf::Text>& calloutId,
               const std::vector<markup::CalloutDefinition>& definitions) {
  return calloutId && std::any_of(definitions.begin(), definitions.end(),
                                  [&](const markup::CalloutDefinition& definition) {
                                    return definition.id == *calloutId;
                                  });
}

kf::JsonArray cellRichText(kf::TextView cell, bool inlineFormatting,
                           const formatting::InlineExportContext& context) {
  return inlineFormatting ? makeInlineRichText(cell, context) : makeRichText(cell);
}

kf::Json tableRow(const std::vector<kf::Text>& cells, size_t width, bool inlineFormatting,
                  const formatting::InlineExportContext& context) {
  kf::JsonArray richCells;
  richCells.reserve(width);
  for (size_t i = 0; i < width; ++i) {
    // Each row gets exactly `width` cells. With a width of 3, a row of two cells gains a third
    // with empty text, and a row of five loses its last two.
    richCells.emplace_back(cellRichText(i < cells.size() ? kf::TextView(cells[i]) : kf::TextView(),
                                        inlineFormatting, context));
  }
  kf::JsonObject payload;
  payload.append("cells", std::move(richCells));
  return block("table_row", std::move(payload));
}

// Returns a copy of the node's block with its descendants written in, working depth first: a child
// is complete before it is placed in its parent.
kf::Json nodeBlock(const Node& node) {
  if (node.children.empty()) return node.block;
  kf::Json result = node.block;
  kf::JsonObject* object = result.ifObject();
  const kf::Json* type = object != nullptr ? object->find("type") : nullptr;
  // The type must be a string naming an object in the block. Without such a payload there is no
  // place for children, and the block is returned without them.
  if (type == nullptr || !type->isString()) return result;
  kf::Json* payload = object->find(*type->ifString());
  if (payload == nullptr || !payload->isObject()) return result;
  kf::JsonArray children;
  children.reserve(node.children.size());
  for (const std::shared_ptr<Node>& child : node.children) children.push_back(nodeBlock(*child));
  // Children go inside the payload, beside "rich_text", not at the top level of the block.
  payload->ifObject()->set("children", std::move(children));
  return result;
}

}  // namespace

kf::JsonArray makeRichText(kf::TextView text, const std::optional<kf::JsonObject>& annotations,
                           const std::optional<kf::Text>& link) {
  // Each piece carries the full link and annotations, so a styled text cut in several items looks
  // the same throughout.
  const auto item = [&](kf::TextView piece) {
    kf::JsonObject content;
    content.append("content", piece);
    if (link) content.append("link", kf::JsonObject{{"url", kf::TextView(*link)}});
    kf::JsonObject richText;
    richText.append("type", "text");
    richText.append("text", std::move(content));
    if (annotations && !annotations->isEmpty()) richText.append("annotations", *annotations);
    return kf::Json(std::move(richText));
  };
  kf::JsonArray items;
  // Empty text still gives one item with empty content, so callers never receive an empty array;
  // table cells that pad a short row depend on it.
  if (text.empty()) {
    items.push_back(item(text));
    return items;
  }
  // The loop below advances by this value, so it has to be positive.
  const int64_t limit = NotionLimits::shared().richTextLength();
  // Pieces end on character boundaries, so a cluster (an emoji with its modifier, a letter
  // with its accents) is never split between two items.
  const std::vector<kf::Range> characters = kf::graphemeRanges(text);
  size_t start = 0;
  // `first` and `last` index characters, while `start` and `end` are offsets in the text. With a
  // limit of 4 and ten characters the pieces hold 4, 4 and 2: the third has `first` 8 and `last`
  // min(10, 12) - 1 = 9.
  for (size_t first = 0; first < characters.size(); first += static_cast<size_t>(limit)) {
    const size_t last = std::min(characters.size(), first + static_cast<size_t>(limit)) - 1;
    const auto end = static_cast<size_t>(characters[last].end());
    items.push_back(item(text.substr(start, end - start)));
    // Each piece starts where the previous one ended, so the pieces joined together give the whole
    // text.
    start = end;
  }
  return items;
}

kf::JsonArray makeInlineRichText(kf::TextView text,
                                 const formatting::InlineExportContext& context) {
  const std::vector<InlineSegment> segments = context.segments(text);
  // Text that yields no segments, as empty text may, is written as it stands.
  if (segments.empty()) return makeRichText(text);
  kf::JsonArray items;
  for (const InlineSegment& segment : segments) append(items, segmentItems(segment, context));
  // All segments were metadata and produced nothing; the raw text is used so that the result still
  // holds an item.
  if (items.empty()) return makeRichText(text);
  return items;
}

formatting::InlineExportContext appInlineContext(
    const std::optional<std::filesystem::path>& vaultURL) {
  // Reads the app's current export settings and shared editor state, which is done on the main
  // thread.
  kf::assertMain();
  const rendered::ExportSettings settings = rendered::ExportSettings::current();
  // The evaluator borrows the clock: both live in one allocation.
  struct EvaluatorWithClock {
    std::shared_ptr<const math::FormulaClock> clock;
    math::MathEvaluator evaluator;
  };
  std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  // Taken before the pointer is moved into the holder. Moving a shared pointer leaves the clock
  // itself where it is, so the reference stays good.
  const math::FormulaClock& borrowed = *clock;
  auto holder = std::make_shared<const EvaluatorWithClock>(EvaluatorWithClock{
      std::move(clock),
      math::MathEvaluator(editor::assist::sharedMathInputConvention(), borrowed)});
  // Shares ownership of the whole holder while pointing at the evaluator inside it, so whoever
  // keeps the evaluator keeps its clock. Members are destroyed in reverse order, so the evaluator
  // goes before the clock it refers to.
  std::shared_ptr<const math::MathEvaluator> owned(holder, &holder->evaluator);
  return rendered::makeInlineExportContext(markup::MarkupParser::create(settings.prefixMapping),
                                           vaultURL, /*includeMedia=*/true,
                                           /*preserveMathSource=*/false, std::move(owned));
}

// Builds a new context on each call and therefore has to run on the main thread; code converting
// many lines can build one with `appInlineContext` and use the other overload.
kf::JsonArray makeInlineRichText(kf::TextView text,
                                 const std::optional<std::filesystem::path>& vaultURL) {
  return makeInlineRichText(text, appInlineContext(vaultURL));
}

kf::Json makeParagraphBlock(kf::TextView text, const formatting::InlineExportContext& context) {
  return textBlock("paragraph", text, context);
}

kf::Json makeBulletedListItemBlock(kf::TextView text,
                                   const formatting::InlineExportContext& context) {
  return textBlock("bulleted_list_item", text, context);
}

kf::Json makeNumberedListItemBlock(kf::TextView text,
                                   const formatting::InlineExportContext& context) {
  return textBlock("numbered_list_item", text, context);
}

// Adds "checked" beside the rich text in both states, so an open item says false explicitly.
kf::Json makeToDoBlock(kf::TextView text, bool checked,
                       const formatting::InlineExportContext& context) {
  kf::JsonObject payload = richTextPayload(makeInlineRichText(text, context));
  payload.append("checked", checked);
  return block("to_do", std::move(payload));
}

kf::Json makeCalloutBlock(kf::TextView text, kf::TextView emoji,
                          const formatting::InlineExportContext& context) {
  kf::JsonObject payload = richTextPayload(makeInlineRichText(text, context));
  payload.append("icon", kf::JsonObject{{"type", "emoji"}, {"emoji", emoji}});
  return block("callout", std::move(payload));
}

// The text is not parsed for inline formatting, so markers in it stay as typed. The level is
// brought into range instead of being refused: with a highest level of 3, level 0 gives
// "heading_1" and level 5 gives "heading_3".
kf::Json makeHeadingBlock(kf::TextView text, int64_t level) {
  const int64_t clamped = std::clamp<int64_t>(level, 1, NotionLimits::shared().headingLevel());
  return block("heading_" + std::to_string(clamped), richTextPayload(makeRichText(text)));
}

// Code must keep its characters, so it skips the inline parser; it is still cut to the length
// limit. The language name is passed on as given.
kf::Json makeCodeBlock(kf::TextView text, kf::TextView language) {
  kf::JsonObject payload = richTextPayload(makeRichText(text));
  payload.append("language", language);
  return block("code", std::move(payload));
}

// The expression is one plain string, not rich text, so it is neither parsed nor cut into pieces.
kf::Json makeEquationBlock(kf::TextView expression) {
  return block("equation", kf::JsonObject{{"expression", expression}});
}

// Refers to a file by the identifier of its upload; the image data itself is not part of the
// block.
kf::Json makeImageBlock(kf::TextView uploadIdentifier) {
  kf::JsonObject payload;
  payload.append("type", "file_upload");
  payload.append("file_upload", kf::JsonObject{{"id", uploadIdentifier}});
  return block("image", std::move(payload));
}

// The payload is empty but present, keeping the shape that other blocks have.
kf::Json makeDividerBlock() { return block("divider", kf::JsonObject{}); }

kf::JsonArray makeTableBlocks(const std::vector<kf::Text>& header,
                              const std::vector<std::vector<kf::Text>>& rows, bool inlineFormatting,
                              const formatting::InlineExportContext& context) {
  // The header alone decides the number of columns; the data rows are padded or cut to it in
  // `tableRow`.
  const size_t width = header.size();
  kf::JsonArray children;
  children.reserve(rows.size() + 1);
  // The header is the first child row, which "has_column_header" below marks as such, so a table
  // without data rows still has one child.
  children.push_back(tableRow(header, width, inlineFormatting, context));
  for (const std::vector<kf::Text>& row : rows) {
    children.push_back(tableRow(row, width, inlineFormatting, context));
  }
  kf::JsonObject payload;
  payload.append("table_width", static_cast<int64_t>(width));
  payload.append("has_column_header", true);
  payload.append("has_row_header", false);
  payload.append("children", std::move(children));
  kf::JsonArray blocks;
  blocks.push_back(block("table", std::move(payload)));
  return blocks;
}

kf::Text calloutEmoji(const document::ItemNode& item,
                      const std::vector<markup::CalloutDefinition>& definitions) {
  // A callout id with a definition wins over the item's type: a highlight with such an id gets the
  // memo emoji, not the light bulb.
  if (isDefined(item.calloutId(), definitions)) return memoEmoji;
  return emojiFor(item.type());
}

// Applies the same choice as `calloutEmoji` to a group, so a group and its items agree when they
// share id and type.
kf::Text calloutIcon(const rendered::CategoryGroup& group,
                     const std::vector<markup::CalloutDefinition>& definitions) {
  if (isDefined(group.calloutId(), definitions)) return memoEmoji;
  return emojiFor(group.type());
}

// Turns a flat list into a tree by level. Items at levels 0, 1, 2, 1, 0 give two roots; the first
// has two children, and the first of those holds the level 2 item. Levels may skip: 0, 2, 1 makes
// both later items children of the first.
kf::JsonArray nestListItems(const std::vector<LeveledBlock>& items) {
  std::vector<std::pair<int64_t, std::shared_ptr<Node>>> stack;
  std::vector<std::shared_ptr<Node>> roots;
  for (const LeveledBlock& item : items) {
    auto node = std::make_shared<Node>(Node{.block = item.block, .children = {}});
    while (!stack.empty() && stack.back().first >= item.level) stack.pop_back();
    // The stack now holds just the open ancestors, with levels rising strictly towards its end.
    // When it is empty the item becomes a root whatever its level, so a list starting at level 3
    // loses nothing.
    if (stack.empty()) {
      roots.push_back(node);
    } else {
      stack.back().second->children.push_back(node);
    }
    // The node is moved here, after its parent or the root list has taken a reference.
    stack.emplace_back(item.level, std::move(node));
  }
  kf::JsonArray blocks;
  blocks.reserve(roots.size());
  // Runs once the tree is complete, since `nodeBlock` copies blocks and would miss children added
  // afterwards.
  for (const std::shared_ptr<Node>& root : roots) blocks.push_back(nodeBlock(*root));
  return blocks;
}

}  // namespace kestrow::exporting::NotionBlockConverter
