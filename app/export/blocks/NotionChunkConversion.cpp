/*
 * Turns the chunks of one category group into a flat list of Notion blocks, in chunk order. A
 * converter walks the chunks with two buffers: finished blocks go to the output, while loose
 * bulleted and numbered items wait in a pending run until it can be nested as a whole. The run has
 * to be flushed before any other block is written, or that block would land ahead of list items
 * that precede it. Single items all pass through one type switch, which may give no block, whether
 * they come from a loose chunk, a named block, footnotes or a gallery. Both entry points share
 * this path; the one taking find directives first builds an environment from the application's
 * settings.
 */
#include "app/export/blocks/NotionChunkConversion.h"

#include <algorithm>
#include <utility>

#include "app/export/blocks/NotionBlockConverter.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "app/rendered/exports/MarkdownLines.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/document/ItemNode.h"
#include "core/markup/ParseSettings.h"
#include "core/math/MathContext.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::exporting {

namespace {

using markup::ItemType;
using rendered::ChunkValue;
using rendered::ExportEnvironment;
using rendered::ItemNodePtr;
using Result = math::MathEvaluator::Result;

// Chunk names go out as "heading_3" blocks.
constexpr int64_t blockHeadingLevel = 3;
// Used for a code chunk that names no language and for each single code item, which carries none
// here.
constexpr const char16_t* plainTextLanguage = u"plain text";

kf::Text displayText(const document::ItemNode& item, const ExportEnvironment& environment) {
  return rendered::resolvedDisplayContent(item, environment.inputs().findDirectives,
                                          environment.renderOptions())
      .displayText;
}

// One display text per item, in item order, joined into the single text that a code or callout
// block needs.
kf::Text joinedDisplayTexts(const std::vector<ItemNodePtr>& items,
                            const ExportEnvironment& environment) {
  std::vector<kf::Text> texts;
  texts.reserve(items.size());
  for (const ItemNodePtr& item : items) texts.push_back(displayText(*item, environment));
  return rendered::joinedLines(texts);
}

// The math item's equation, or none when the line does not evaluate.
std::optional<kf::Text> mathEquation(kf::TextView text, const ExportEnvironment& environment) {
  // The line is evaluated by itself with an empty context, so no names from other lines are handed
  // to it; `mathBlock` evaluates its lines together instead.
  const math::MathContext emptyContext;
  const Result result = environment.evaluator().evaluate(kf::toUtf8(text), &emptyContext);
  const rendered::ExportTexts& texts = environment.texts();
  // The source is repeated ahead of the result: for "2 + 3" the prefix is "2 + 3 = ", and the
  // formatted number follows.
  const kf::Text prefix = kf::Text(text) + u" = ";
  if (const auto* number = std::get_if<Result::Number>(&result.kind)) {
    return prefix + rendered::mathNumberText(number->value);
  }
  if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    return prefix + rendered::mathQuantityText(quantity->value, quantity->unit, texts);
  }
  if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    return prefix + rendered::mathQuantityText(converted->toValue, converted->toUnit, texts);
  }
  if (const auto* date = std::get_if<Result::Date>(&result.kind)) {
    return prefix + kf::toUtf16(date->value.iso8601());
  }
  // Any other kind of result gives no equation, and `convertItem` then shows the line as a
  // paragraph.
  return std::nullopt;
}

// Keeps a missing text apart from an empty one: none stays none, while "" becomes an empty string.
std::optional<std::string> utf8(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return kf::toUtf8(*text);
}

// Working state for one pass over a group's chunks. The three inputs are held by reference, so
// they must outlive the converter.
struct GroupConverter {
  const rendered::CategoryGroup& group;
  const ExportEnvironment& environment;
  const NotionUploadedMedia& uploadedMedia;

  std::vector<kf::Json> output;
  std::vector<NotionBlockConverter::LeveledBlock> pending;

  // Nests the pending list items and appends the resulting top-level blocks to the output.
  // Clearing the buffer makes the next run start afresh, so an indented item can't become a child
  // of an item from an earlier run.
  void endRun() {
    if (pending.empty()) return;
    kf::JsonArray nested = NotionBlockConverter::nestListItems(pending);
    output.insert(output.end(), std::make_move_iterator(nested.begin()),
                  std::make_move_iterator(nested.end()));
    pending.clear();
  }

  // Only a missing name writes nothing; a name that is present but empty still gives a heading
  // block.
  void heading(const std::optional<kf::Text>& name) {
    if (name) output.push_back(NotionBlockConverter::makeHeadingBlock(*name, blockHeadingLevel));
  }

  // Writes straight to the output, so bulleted and numbered items inside named blocks, footnotes
  // or galleries stay flat, whatever their indent.
  void items(const std::vector<ItemNodePtr>& items) {
    for (const ItemNodePtr& item : items) {
      if (auto block =
              NotionBlockConverter::convertItem(*item, group, environment, uploadedMedia)) {
        output.push_back(std::move(*block));
      }
    }
  }

  // Only the first item of a loose chunk is read.
  void loose(const ChunkValue& chunk) {
    if (chunk.items.empty()) return;
    const document::ItemNode& item = *chunk.items.front();
    std::optional<kf::Json> block =
        NotionBlockConverter::convertItem(item, group, environment, uploadedMedia);
    if (!block) return;
    if (item.type() == ItemType::bullet || item.type() == ItemType::numbered) {
      // Levels are held to 0 through 2, so a run nests at most three deep: indents 0, 1, 5 become
      // 0, 1, 2, and the third item goes under the second.
      pending.push_back(
          {.block = std::move(*block), .level = std::clamp<int64_t>(item.indentLevel(), 0, 2)});
    } else {
      // Safe to append directly, because `convert` has already flushed the pending run for a loose
      // item that is not a list item.
      output.push_back(std::move(*block));
    }
  }

  void table(const ChunkValue& chunk) {
    heading(chunk.name());
    const rendered::ExportTable table = rendered::exportedTable(chunk, environment);
    std::vector<std::vector<kf::Text>> rows;
    rows.reserve(table.rows.size());
    for (const std::vector<kf::Text>& row : table.rows) {
      // Brings each row to the header's width before the table is built.
      rows.push_back(NotionBlockConverter::paddedRowTexts(row, table.headerCells));
    }
    kf::JsonArray blocks = NotionBlockConverter::makeTableBlocks(
        table.headerCells, rows, !environment.inputs().inlineFormattingDisabled,
        environment.itemContext());
    output.insert(output.end(), std::make_move_iterator(blocks.begin()),
                  std::make_move_iterator(blocks.end()));
  }

  void mathBlock(const ChunkValue& chunk) {
    std::vector<std::string> sources;
    sources.reserve(chunk.items.size());
    // The evaluator gets the raw texts of the lines, not their display texts, converted to UTF-8.
    for (const ItemNodePtr& item : chunk.items)
      sources.push_back(kf::toUtf8(item->contentRawText()));
    // All lines go through one evaluation together with the block's name and function, which also
    // yields the aggregate, if there is one.
    const math::MathEvaluator::BlockEvaluation evaluation =
        environment.evaluator().evaluateBlock(sources, utf8(chunk.name()), utf8(chunk.function()));
    heading(chunk.name());
    for (const math::MathEvaluator::BlockLineResult& line : evaluation.lines) {
      output.push_back(NotionBlockConverter::makeEquationBlock(equationText(line)));
    }
    // The aggregate becomes one more equation after those of the lines.
    if (evaluation.aggregate) {
      output.push_back(NotionBlockConverter::makeEquationBlock(
          environment.texts().aggregateResultText(*evaluation.aggregate)));
    }
  }

  void callout(const ChunkValue& chunk) {
    kf::Text text = joinedDisplayTexts(chunk.items, environment);
    // The chunk's name becomes the first line of the callout rather than a heading: name "Tip" and
    // text "Save often" give "Tip\nSave often". An empty name is skipped, so no blank first line
    // appears.
    if (chunk.name() && !chunk.name()->empty()) text = *chunk.name() + u"\n" + text;
    output.push_back(NotionBlockConverter::makeCalloutBlock(
        text, NotionBlockConverter::calloutIcon(group, environment.settings().calloutDefinitions),
        environment.itemContext()));
  }

  void convert(const std::vector<ChunkValue>& chunks) {
    using Kind = ChunkValue::Kind;
    for (const ChunkValue& chunk : chunks) {
      // Previews write no block, so bullet, link preview, bullet remains a single run. An empty
      // loose chunk does end the run, although it writes nothing itself; the emptiness test also
      // guards the calls to `front()`.
      const bool keepsRun = chunk.kind == Kind::linkPreview || chunk.kind == Kind::notePreview ||
                            (chunk.kind == Kind::loose && !chunk.items.empty() &&
                             (chunk.items.front()->type() == ItemType::bullet ||
                              chunk.items.front()->type() == ItemType::numbered));
      if (!keepsRun) endRun();
      switch (chunk.kind) {
        case Kind::loose:
          loose(chunk);
          break;
        case Kind::namedBlock:
          // Unlike the other kinds, a named block always gets a heading, with empty text when it
          // has no name.
          heading(chunk.name().value_or(kf::Text()));
          items(chunk.items);
          break;
        case Kind::codeBlock:
          heading(chunk.name());
          output.push_back(NotionBlockConverter::makeCodeBlock(
              joinedDisplayTexts(chunk.items, environment), chunk.language()
                                                                ? kf::TextView(*chunk.language())
                                                                : kf::TextView(plainTextLanguage)));
          break;
        case Kind::tableBlock:
          table(chunk);
          break;
        case Kind::mathBlock:
          mathBlock(chunk);
          break;
        case Kind::calloutBlock:
          callout(chunk);
          break;
        case Kind::footnoteBlock:
        case Kind::mediaGallery:
          // The heading is written before the items are converted, so it remains even if no
          // gallery item has an upload.
          heading(chunk.name());
          items(chunk.items);
          break;
        case Kind::linkPreview:
        case Kind::notePreview:
          break;
      }
    }
    // Flushes a list that reaches the end of the chunks; without this its items would be lost.
    endRun();
  }
};

}  // namespace

// Plain flavor and the built-in texts make the result depend on the line alone, not on an export
// environment.
kf::Text equationText(const math::MathEvaluator::BlockLineResult& line) {
  return rendered::mathLineMarkdown(line, rendered::RenderedMarkupFlavor::plain,
                                    rendered::builtInExportTexts());
}

rendered::ExportInputs notionExportInputs(const kf::Defaults& store,
                                          std::vector<markup::FindDirective> findDirectives,
                                          std::optional<std::filesystem::path> vaultURL) {
  return {.inlineFormattingDisabled = markup::writersInlineFormattingDisabled(store),
          .vaultURL = std::move(vaultURL),
          .findDirectives = std::move(findDirectives),
          .includeMedia = true};
}

namespace NotionBlockConverter {

std::vector<kf::Json> convertChunks(const std::vector<ChunkValue>& chunks,
                                    const rendered::CategoryGroup& group,
                                    const ExportEnvironment& environment,
                                    const NotionUploadedMedia& uploadedMedia) {
  GroupConverter converter{
      .group = group, .environment = environment, .uploadedMedia = uploadedMedia};
  converter.convert(chunks);
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return; without it the whole vector would be copied.
  return std::move(converter.output);
}

std::vector<kf::Json> convertChunks(const std::vector<ChunkValue>& chunks,
                                    const rendered::CategoryGroup& group,
                                    const std::vector<markup::FindDirective>& findDirectives,
                                    const NotionUploadedMedia& uploadedMedia,
                                    const std::optional<std::filesystem::path>& vaultURL) {
  kf::assertMain();
  const kf::Defaults& store = shortcuts::appUserDefaults();
  // Built anew for each call, so the settings are read as they stand now. It lives until the
  // conversion returns, which covers the references the converter keeps to it.
  const ExportEnvironment environment(
      rendered::ExportSettings::read(store,
                                     rendered::LocaleSettings::shared().makeTypographyLocale(),
                                     formatting::TypographyLocale::current()),
      notionExportInputs(store, findDirectives, vaultURL),
      {.tableCells = &rendered::tables::ExportedTableCells::shared()});
  return convertChunks(chunks, group, environment, uploadedMedia);
}

std::optional<kf::Json> convertItem(const document::ItemNode& item,
                                    const rendered::CategoryGroup& group,
                                    const ExportEnvironment& environment,
                                    const NotionUploadedMedia& uploadedMedia) {
  const formatting::InlineExportContext& context = environment.itemContext();
  const ItemType type = item.type();
  // Types that need no display text are settled first, so no text is resolved for them.
  switch (type) {
    case ItemType::timer:
      return std::nullopt;
    case ItemType::horizontalRule:
      return makeDividerBlock();
    case ItemType::media: {
      // The lookup key is the item's raw text, so uploads must be registered under exactly that
      // text.
      const auto upload = uploadedMedia.find(item.contentRawText());
      if (upload == uploadedMedia.end()) return std::nullopt;
      return makeImageBlock(upload->second);
    }
    default:
      break;
  }
  const kf::Text text = displayText(item, environment);
  switch (type) {
    case ItemType::task:
      return makeToDoBlock(text, item.isCompleted(), context);
    case ItemType::highlight:
      return makeCalloutBlock(text, lightBulbEmoji, context);
    case ItemType::quotation:
      return makeCalloutBlock(text, speechBalloonEmoji, context);
    case ItemType::callout:
      return makeCalloutBlock(text, calloutIcon(group, environment.settings().calloutDefinitions),
                              context);
    case ItemType::bullet:
      return makeBulletedListItemBlock(text, context);
    case ItemType::numbered:
      return makeNumberedListItemBlock(text, context);
    case ItemType::code:
      return makeCodeBlock(text, plainTextLanguage);
    case ItemType::math:
      if (std::optional<kf::Text> equation = mathEquation(text, environment)) {
        return makeEquationBlock(*equation);
      }
      return makeParagraphBlock(text, context);
    case ItemType::escape:
    case ItemType::plainText:
      // Just these two types drop out when empty; an empty task or bullet, for instance, still
      // gives a block.
      if (text.empty()) return std::nullopt;
      return makeParagraphBlock(text, context);
    default:
      return makeParagraphBlock(text, context);
  }
}

std::vector<kf::Text> paddedRowTexts(const std::vector<kf::Text>& cells,
                                     const std::vector<kf::Text>& columns) {
  std::vector<kf::Text> texts(columns.size());
  // Stops at the shorter of the two: with three columns, a row of one cell "a" gives "a", "", "",
  // and a row of four loses its last cell.
  for (size_t i = 0; i < texts.size() && i < cells.size(); ++i) texts[i] = cells[i];
  return texts;
}

}  // namespace NotionBlockConverter

}  // namespace kestrow::exporting
