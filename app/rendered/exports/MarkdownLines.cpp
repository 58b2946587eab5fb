/*
 * Writes the chunks of one category group as Markdown lines in the dialect of the chosen flavour.
 * markdownLines creates a GroupWriter, whose write method walks the chunks in order and appends to
 * a shared line list, while a few flags remember what came just before. Single items pass through
 * itemMarkdown, which resolves find directives, lowers inline formatting and then adds the marker
 * for the item's type. Tables and math blocks are resolved or evaluated as a whole first, because
 * their lines depend on each other.
 */
#include "app/rendered/exports/MarkdownLines.h"

#include "app/media/MediaFiles.h"
#include "app/rendered/NumberedListOrdinals.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineMarkdown.h"
#include "core/math/LaTeXEmitter.h"
#include "core/math/MathContext.h"
#include "platform/base/CharClass.h"

namespace kestrow::rendered {

namespace {

using markup::ItemType;
using Flavor = RenderedMarkupFlavor;
using Result = math::MathEvaluator::Result;

// Four spaces a level, so level 2 gives 8. The clamp turns negative levels into none before the
// cast to an unsigned size, and caps the indent at 256 spaces.
kf::Text indentOf(int64_t level) {
  return kf::Text(static_cast<size_t>(std::clamp<int64_t>(level, 0, 64)) * 4, u' ');
}

// The display text lowered for Markdown: spans become Markdown, the text between them goes
// through the typography transform when smart typography is on.
kf::Text loweredText(kf::TextView text, const formatting::InlineExportContext& context,
                     const ExportEnvironment& environment) {
  if (!environment.settings().smartTypography) {
    return formatting::InlineFormatter::markdownInline(text, context, nullptr);
  }
  const formatting::TypographyLocale& locale = environment.settings().locale;
  return formatting::InlineFormatter::markdownInline(
      text, context, [&](kf::TextView piece, bool runsToEnd) {
        // `runsToEnd` becomes `trimTrailing`: blanks are dropped at the end of a piece that closes
        // the text, while a piece before a span keeps the space that separates the two.
        return smartTypographyText(piece, runsToEnd, locale);
      });
}

// A paragraph that Markdown would read as something else gets a backslash in front: a heading,
// list, quote, code or table opener, or digits followed by a full stop.
bool needsParagraphEscape(kf::TextView text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case u'#':
    case u'-':
    case u'+':
    case u'*':
    case u'>':
    case u'`':
    case u'~':
    case u'|':
      return true;
    default:
      break;
  }
  // Scans a leading run of numeric characters. "12. May" is a match, while "12 May" and a bare
  // "12" are not, since a full stop must follow directly.
  size_t index = 0;
  bool sawNumber = false;
  while (index < text.size()) {
    char32_t scalar = text[index];
    size_t width = 1;
    if (scalar >= 0xD800 && scalar <= 0xDBFF && index + 1 < text.size() &&
        text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
      // Joins a surrogate pair into one code point: D835 DFCF gives 0x10000 + 0xD400 + 0x3CF =
      // 0x1D7CF. A lone surrogate is tested as it stands, with width 1.
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (text[index + 1] - 0xDC00);
      width = 2;
    }
    if (!kf::isNumericScalar(scalar)) break;
    sawNumber = true;
    index += width;
  }
  return sawNumber && index < text.size() && text[index] == u'.';
}

// Both arguments must hold the same text; the caller has the UTF-8 form at hand already. Text the
// emitter cannot convert is written as typed.
kf::Text latexOrRaw(const kf::Text& raw, const std::string& rawUtf8,
                    const ExportEnvironment& environment) {
  const std::optional<std::string> latex =
      math::LaTeXEmitter::convert(rawUtf8, environment.evaluator().inputConvention());
  return latex ? kf::toUtf16(*latex) : raw;
}

kf::Text mathItemLine(const document::ItemNode& item, Flavor flavor,
                      const ExportEnvironment& environment) {
  const kf::Text& raw = item.contentRawText();
  const std::string rawUtf8 = kf::toUtf8(raw);
  // An empty context means that no names assigned in other items are handed to this evaluation;
  // lines that build on each other belong in a math block.
  const math::MathContext emptyContext;
  const Result result = environment.evaluator().evaluate(rawUtf8, &emptyContext);
  const ExportTexts& texts = environment.texts();
  // Used for results without a LaTeX form. "1+1" gives "$1+1 = 2$  " in iaWriter and "1+1 = 2  "
  // in plain; the two spaces keep the next line from running on.
  const auto ending = [&](const kf::Text& line) {
    return flavor == Flavor::iaWriter ? u"$" + line + u"$  " : line + u"  ";
  };
  // Dollar-wrapped math of `obsidian` and `ulysses` is not wrapped again, but ends in the same
  // line break as every other flavour's lines.
  const auto dollars = [&](const kf::Text& body) {
    return flavor == Flavor::obsidian ? u"$" + body + u"$  " : u"$$" + body + u"$$  ";
  };
  const bool latexFlavor = flavor == Flavor::obsidian || flavor == Flavor::ulysses;
  if (const auto* number = std::get_if<Result::Number>(&result.kind)) {
    if (latexFlavor) {
      return dollars(latexOrRaw(raw, rawUtf8, environment) + u" = " +
                     mathNumberText(number->value));
    }
    return ending(raw + u" = " + mathNumberText(number->value));
  }
  // Quantities and dates have no LaTeX branch, so obsidian and ulysses get them as bare text too.
  if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    return ending(raw + u" = " + mathQuantityText(quantity->value, quantity->unit, texts));
  }
  if (const auto* date = std::get_if<Result::Date>(&result.kind)) {
    return ending(raw + u" = " + kf::toUtf16(date->value.iso8601()));
  }
  // The left side is built from the converted value and its unit, not from the raw text: 2 m
  // turned into cm reads "2 m = 200 cm".
  if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    if (latexFlavor) {
      return dollars(kf::toUtf16(math::MathEvaluator::formatQuantityLaTeX(converted->value,
                                                                          converted->fromUnit)) +
                     u" = " +
                     kf::toUtf16(math::MathEvaluator::formatQuantityLaTeX(converted->toValue,
                                                                          converted->toUnit)));
    }
    return ending(mathQuantityText(converted->value, converted->fromUnit, texts) + u" = " +
                  mathQuantityText(converted->toValue, converted->toUnit, texts));
  }
  // Error is the one kind left at this point. std::get throws on any other, so a new result kind
  // needs a branch above.
  const auto& error = std::get<Result::Error>(result.kind);
  return raw + u" (" + kf::toUtf16(error.message) + u")  ";
}

kf::Text mediaLine(const document::ItemNode& item, const ExportEnvironment& environment) {
  const kf::Text& raw = item.contentRawText();
  // The raw reference serves twice: escaped as the alternative text, and resolved against the
  // vault as the destination.
  const kf::Text alt = formatting::InlineFormatter::mdLinkDisplayEscape(raw);
  const kf::Text destination = formatting::InlineExportContext::mdLinkDestination(
      appMediaSource(raw, environment.inputs().vaultURL));
  return u"![" + alt + u"](" + destination + u")";
}

kf::Text tableLine(const std::vector<kf::Text>& cells) {
  kf::Text line = u"| ";
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += u" | ";
    line += cells[i];
  }
  return line + u" |";
}

// Exactly `count` cells: missing ones empty, extra ones dropped.
std::vector<kf::Text> fitted(std::vector<kf::Text> cells, size_t count) {
  cells.resize(count);
  return cells;
}

// Holds the output and the state for one group. The group and the environment are references, so
// both must outlive the writer. write is meant to run once on a fresh writer, since the flags
// below are not reset at its start.
struct GroupWriter {
  const CategoryGroup& group;
  Flavor flavor;
  bool quoteLike;
  const ExportEnvironment& environment;
  int64_t baseHeadingLevel;

  std::vector<kf::Text> lines;
  // True while loose quote-like items follow one another in obsidian, so that they share a single
  // callout header.
  bool calloutRunOpen = false;
  // Set by the first callout header and never cleared, so every later header gets an empty line
  // before it.
  bool blankBeforeCallout = false;
  // Whether the last loose line written was plain text; the next paragraph then needs an empty
  // line to stay separate.
  bool lastWasParagraph = false;

  const std::vector<markup::CalloutDefinition>& definitions() const {
    return environment.settings().calloutDefinitions;
  }

  void writeObsidianHeader(const kf::Text& header) {
    // Markdown joins adjacent "> " lines into one quote, so without the empty line a second header
    // would become text inside the callout before it.
    if (blankBeforeCallout) lines.emplace_back();
    lines.push_back(header);
    blankBeforeCallout = true;
  }
  // "> [!kind] name" with the given kind, or the group's own header when quote-like.
  kf::Text headerOfKind(kf::TextView kind, const std::optional<kf::Text>& name) const {
    // In a quote-like group the given kind is ignored, and the kind of the group's own callout is
    // used.
    if (quoteLike) return obsidianCalloutHeader(group, name, definitions());
    kf::Text header = u"> [!" + kf::Text(kind) + u"]";
    if (name) header += u" " + *name;
    return header;
  }
  // Find directives are applied here but the inline markup is not lowered, unlike in itemMarkdown.
  // Code and callout blocks use this form.
  kf::Text displayContent(const ItemNodePtr& item) const {
    return bakedSourceOf(*item, environment.inputs().findDirectives, environment.renderOptions());
  }
  void itemLines(const std::vector<ItemNodePtr>& items, bool quoted) {
    // Ordinals are computed over the full list, including items that yield no line, so that index
    // i means the same item in both vectors.
    const std::vector<int64_t> ordinals = computeNumberedListOrdinals(items);
    for (size_t i = 0; i < items.size(); ++i) {
      const std::optional<kf::Text> line =
          itemMarkdown(*items[i], i < ordinals.size() ? ordinals[i] : 0, flavor, environment);
      if (line) lines.push_back(quoted ? u"> " + *line : *line);
    }
  }

  void loose(const ItemNodePtr& item, int64_t ordinal) {
    const std::optional<kf::Text> line = itemMarkdown(*item, ordinal, flavor, environment);
    // An item without a line leaves the flags alone, so a callout run or a pair of paragraphs
    // continues across it.
    if (!line) return;
    // The lines added here already carry "> " from itemMarkdown for highlights, quotations and
    // callouts; the first of a run is preceded by a header without a title.
    if (flavor == Flavor::obsidian && quoteLike) {
      if (!calloutRunOpen)
        writeObsidianHeader(obsidianCalloutHeader(group, std::nullopt, definitions()));
      lines.push_back(*line);
      calloutRunOpen = true;
      lastWasParagraph = false;
      return;
    }
    const bool paragraph = item->type() == ItemType::plainText;
    // Two paragraphs on adjacent lines would be read as one. The check of the last line avoids a
    // second empty line.
    if (paragraph && lastWasParagraph && !lines.empty() && !lines.back().empty()) {
      lines.emplace_back();
    }
    lines.push_back(*line);
    lastWasParagraph = paragraph;
  }

  void namedBlock(const ChunkValue& chunk) {
    const kf::Text name = chunk.name().value_or(kf::Text());
    if (flavor == Flavor::obsidian) {
      writeObsidianHeader(headerOfKind(u"note", name));
    } else {
      namedBlockMarkdownLine(name, flavor, lines);
    }
    // Quote-like items already start with "> " in obsidian; quoting them again would nest them one
    // level deeper.
    itemLines(chunk.items, flavor == Flavor::obsidian && !quoteLike);
  }

  void codeBlock(const ChunkValue& chunk) {
    const kf::Text fence = u"```";
    const kf::Text language = chunk.language().value_or(kf::Text());
    // A named block in obsidian becomes a callout, so the fences and each code line need the "> "
    // prefix to stay inside it. An unnamed one is a plain fenced block in every flavour.
    if (flavor == Flavor::obsidian && chunk.name()) {
      writeObsidianHeader(headerOfKind(u"code", chunk.name()));
      lines.push_back(u"> " + fence + language);
      for (const ItemNodePtr& item : chunk.items) lines.push_back(u"> " + displayContent(item));
      lines.push_back(u"> " + fence);
      return;
    }
    if (chunk.name()) {
      lines.push_back(u"**" + *chunk.name() + u"**");
      if (flavor == Flavor::ulysses) lines.emplace_back();
    }
    lines.push_back(fence + language);
    for (const ItemNodePtr& item : chunk.items) lines.push_back(displayContent(item));
    lines.push_back(fence);
  }

  void tableBlock(const ChunkValue& chunk) {
    const ExportTable table = exportedTable(chunk, environment);
    const formatting::InlineExportContext& context = environment.tableCellContext();
    // Runs after exportedTable has applied the find directives, and takes the table cell context
    // in place of the one for items.
    const auto lowered = [&](std::vector<kf::Text> cells) {
      for (kf::Text& cell : cells) cell = loweredText(cell, context, environment);
      return cells;
    };
    // The header sets the width of the table. Under three header cells, a row of two gains an
    // empty cell and a row of four loses its last.
    const size_t columns = table.headerCells.size();
    std::vector<kf::Text> tableLines;
    tableLines.push_back(tableLine(lowered(table.headerCells)));
    tableLines.push_back(tableLine(std::vector<kf::Text>(columns, u"---")));
    for (const std::vector<kf::Text>& row : table.rows) {
      tableLines.push_back(tableLine(lowered(fitted(row, columns))));
    }
    const bool quoted = flavor == Flavor::obsidian && chunk.name().has_value();
    if (quoted) {
      writeObsidianHeader(headerOfKind(u"note", chunk.name()));
    } else if (chunk.name()) {
      lines.push_back(u"**" + *chunk.name() + u"**");
      // The empty line keeps the name and the table apart as separate blocks.
      lines.emplace_back();
    }
    for (kf::Text& line : tableLines) lines.push_back(quoted ? u"> " + line : std::move(line));
  }

  void mathBlock(const ChunkValue& chunk) {
    std::vector<std::string> sources;
    for (const ItemNodePtr& item : chunk.items)
      sources.push_back(kf::toUtf8(item->contentRawText()));
    const auto toUtf8 = [](const std::optional<kf::Text>& text) -> std::optional<std::string> {
      if (!text) return std::nullopt;
      return kf::toUtf8(*text);
    };
    // The whole block is evaluated in one call, with the sources in item order, since lines may
    // build on each other and the aggregate needs all of them.
    const math::MathEvaluator::BlockEvaluation evaluation = environment.evaluator().evaluateBlock(
        sources, toUtf8(chunk.name()), toUtf8(chunk.function()));
    // Counts the aggregate as a line, so that line breaks go on every line but the last. Two
    // results and an aggregate make 3, and both results get the two spaces; without the aggregate
    // only the first does.
    const size_t count = evaluation.lines.size() + (evaluation.aggregate ? 1 : 0);
    const bool quoted = flavor == Flavor::obsidian && chunk.name().has_value();
    const kf::Text prefix = quoted ? u"> " : u"";
    if (quoted) {
      writeObsidianHeader(headerOfKind(u"math", chunk.name()));
    } else if (chunk.name()) {
      namedBlockMarkdownLine(*chunk.name(), flavor, lines);
    }
    for (size_t i = 0; i < evaluation.lines.size(); ++i) {
      kf::Text line =
          prefix + mathLineMarkdown(evaluation.lines[i], quoted ? Flavor::obsidian : flavor,
                                    environment.texts());
      if (i + 1 < count) line += u"  ";
      lines.push_back(std::move(line));
    }
    if (evaluation.aggregate) {
      lines.push_back(prefix + environment.texts().aggregateResultText(*evaluation.aggregate));
    }
  }

  void calloutBlock(const ChunkValue& chunk) {
    if (flavor == Flavor::obsidian) {
      writeObsidianHeader(obsidianCalloutHeader(group, chunk.name(), definitions()));
    } else if (chunk.name()) {
      // A callout stands one level below the base in an inline group, and two in others, whose
      // header takes the level between. A base of 2 gives "###" or "####", and the clamp stops at
      // six.
      const int64_t level = baseHeadingLevel + (group.sortTier() == SortTier::inline_ ? 1 : 2);
      lines.push_back(kf::Text(static_cast<size_t>(std::clamp<int64_t>(level, 1, 6)), u'#') + u" " +
                      *chunk.name());
    }
    for (const ItemNodePtr& item : chunk.items) lines.push_back(u"> " + displayContent(item));
  }

  void footnoteBlock(const ChunkValue& chunk) {
    if (chunk.name()) {
      if (flavor == Flavor::obsidian) {
        writeObsidianHeader(headerOfKind(u"note", chunk.name()));
      } else {
        namedBlockMarkdownLine(*chunk.name(), flavor, lines);
      }
    }
    for (const ItemNodePtr& item : chunk.items) {
      const std::optional<kf::Text> line = itemMarkdown(*item, 0, flavor, environment);
      // In obsidian the prefix is added even without a name, so unnamed footnotes form a plain
      // quote.
      if (line) lines.push_back(flavor == Flavor::obsidian ? u"> " + *line : *line);
    }
  }

  void mediaGallery(const ChunkValue& chunk) {
    // The name is a bold line in every flavour, obsidian included, so the media lines that follow
    // go unquoted.
    if (chunk.name()) namedBlockMarkdownLine(*chunk.name(), flavor, lines);
    itemLines(chunk.items, false);
  }

  void write(const std::vector<ChunkValue>& chunks) {
    // Loose items are gathered first because an ordinal depends on the items before it, which may
    // lie on the far side of a block.
    std::vector<ItemNodePtr> looseItems;
    for (const ChunkValue& chunk : chunks) {
      if (chunk.kind == ChunkValue::Kind::loose && !chunk.items.empty()) {
        looseItems.push_back(chunk.items.front());
      }
    }
    const std::vector<int64_t> ordinals = computeNumberedListOrdinals(looseItems);
    size_t looseIndex = 0;
    using Kind = ChunkValue::Kind;
    for (const ChunkValue& chunk : chunks) {
      if (chunk.kind != Kind::loose) lastWasParagraph = false;
      switch (chunk.kind) {
        case Kind::loose:
          // Must match the condition of the gathering loop above; otherwise looseIndex falls out
          // of step and items get the number of a neighbour.
          if (!chunk.items.empty()) {
            loose(chunk.items.front(), looseIndex < ordinals.size() ? ordinals[looseIndex] : 0);
            ++looseIndex;
          }
          break;
        case Kind::namedBlock:
          namedBlock(chunk);
          break;
        case Kind::codeBlock:
          codeBlock(chunk);
          break;
        case Kind::tableBlock:
          tableBlock(chunk);
          break;
        case Kind::mathBlock:
          mathBlock(chunk);
          break;
        case Kind::calloutBlock:
          calloutBlock(chunk);
          break;
        case Kind::footnoteBlock:
          footnoteBlock(chunk);
          break;
        case Kind::mediaGallery:
          mediaGallery(chunk);
          break;
        case Kind::linkPreview:
        case Kind::notePreview:
          break;
      }
      // Previews write no lines, so a callout run continues across them. Any other block ends the
      // run, and the next quote-like item opens a new header.
      if (chunk.kind != Kind::loose && chunk.kind != Kind::linkPreview &&
          chunk.kind != Kind::notePreview) {
        calloutRunOpen = false;
      }
    }
  }
};

}  // namespace

// Nullopt means that the item has no line at all, which callers skip; `ordinal` matters for
// numbered items alone. Media, math and rules return early, and the other types share the lowering
// below.
std::optional<kf::Text> itemMarkdown(const document::ItemNode& item, int64_t ordinal,
                                     RenderedMarkupFlavor flavor,
                                     const ExportEnvironment& environment) {
  const ItemType type = item.type();
  switch (type) {
    case ItemType::media: {
      if (!environment.inputs().includeMedia) return std::nullopt;
      if (flavor == Flavor::iaWriter &&
          media::isVideoMediaReference(kf::toUtf8(item.contentRawText()))) {
        return std::nullopt;
      }
      return mediaLine(item, environment);
    }
    case ItemType::math:
      return mathItemLine(item, flavor, environment);
    case ItemType::horizontalRule:
      if (flavor == Flavor::iaWriter) return kf::Text(u"* * *");
      if (flavor == Flavor::ulysses) return kf::Text(u"----");
      return kf::Text(u"---");
    default:
      if (!isTextLineItemType(type)) return std::nullopt;
      break;
  }

  // Directives work on the source text and lowering comes second, so markup brought in by a
  // replacement is lowered as well.
  const kf::Text display =
      bakedSourceOf(item, environment.inputs().findDirectives, environment.renderOptions());
  kf::Text text = loweredText(display, environment.itemContext(), environment);
  switch (type) {
    case ItemType::task:
      if (flavor == Flavor::ulysses) return (item.isCompleted() ? u"- ☑ " : u"- ☐ ") + text;
      return (item.isCompleted() ? u"- [x] " : u"- [ ] ") + text;
    case ItemType::bullet:
      return indentOf(item.indentLevel()) + u"- " + text;
    case ItemType::numbered:
      // Level 1 with the ordinal 3 gives "    3. text".
      return indentOf(item.indentLevel()) + kf::toUtf16(std::to_string(ordinal)) + u". " + text;
    case ItemType::escape:
    case ItemType::plainText:
      // An empty paragraph is dropped, whereas an empty task or list item keeps its marker.
      if (text.empty()) return std::nullopt;
      return needsParagraphEscape(text) ? u"\\" + text : text;
    default:
      break;
  }
  // Highlights, quotations and callouts.
  if ((flavor == Flavor::iaWriter || flavor == Flavor::bear) && type == ItemType::highlight) {
    return u"==" + text + u"==";
  }
  // Returns before the definition's weight and italics are looked up, so these style the quote
  // lines of the other flavours alone.
  if (flavor == Flavor::obsidian) return u"> " + text;
  const std::optional<markup::CalloutDefinition> definition =
      calloutDefinition(item, environment.settings().calloutDefinitions);
  if (definition && definition->id != u"quotation") {
    // Bold goes on first and italics around it, so a definition with both gives "***text***".
    if (definition->fontWeight == u"medium") text = u"**" + text + u"**";
    if (definition->isItalic) text = u"*" + text + u"*";
  }
  return u"> " + text;
}

std::vector<kf::Text> markdownLines(const std::vector<ChunkValue>& chunks,
                                    const CategoryGroup& group, RenderedMarkupFlavor flavor,
                                    bool quoteLike, const ExportEnvironment& environment,
                                    int64_t baseHeadingLevel) {
  // A new writer for each call keeps the run and paragraph flags of one group from leaking into
  // the next.
  GroupWriter writer{.group = group,
                     .flavor = flavor,
                     .quoteLike = quoteLike,
                     .environment = environment,
                     .baseHeadingLevel = baseHeadingLevel};
  writer.write(chunks);
  // A member of a local object is not moved implicitly on return, so without std::move the lines
  // would be copied.
  return std::move(writer.lines);
}

std::vector<kf::Text> resolvedTableRowCells(const document::ItemNode& item,
                                            markup::TableFormat format,
                                            const ExportEnvironment& environment) {
  // Cells are split before the directives apply, and the replaced text is not split again, so a
  // replacement cannot add columns.
  return assist::AppFindReplaceResolver::bakedLines(
      markup::splitCells(item.contentRawText(), format), itemScopeOf(item),
      environment.inputs().findDirectives, environment.tableCellOptions());
}

ExportTable splitTable(const ChunkValue& chunk, const ExportEnvironment& environment) {
  ExportTable table;
  // The header cells come from the chunk's columns, with the scope of the first item. A chunk
  // without items gets a bare table scope and no rows.
  const search::FindReplaceEngine::ItemScope headerScope =
      chunk.items.empty() ? search::FindReplaceEngine::ItemScope{.itemType = ItemType::table}
                          : itemScopeOf(*chunk.items.front());
  table.headerCells = assist::AppFindReplaceResolver::bakedLines(
      chunk.columns(), headerScope, environment.inputs().findDirectives,
      environment.tableCellOptions());
  // Starts at 1 because the first item is the header line. Separator rows are layout and would
  // otherwise show up as data.
  for (size_t i = 1; i < chunk.items.size(); ++i) {
    const document::ItemNode& row = *chunk.items[i];
    if (markup::isSeparatorRow(row.contentRawText(), chunk.format)) continue;
    table.rows.push_back(resolvedTableRowCells(row, chunk.format, environment));
  }
  return table;
}

ExportTable exportedTable(const ChunkValue& chunk, const ExportEnvironment& environment) {
  const ExportTableCells* cells = environment.tableCells();
  // Without a cell resolver in the environment the cells come from splitting the text. Rows may
  // differ in length from the header either way, which is why tableBlock fits them.
  if (cells == nullptr) return splitTable(chunk, environment);
  ExportTableCells::Resolved resolved = cells->resolveCellContents(
      chunk.items, chunk.columns(), chunk.format, environment.inputs().findDirectives,
      environment.tableCellOptions());
  return {std::move(resolved.headerCells), std::move(resolved.rows)};
}

}  // namespace kestrow::rendered
