/*
 * Turns a table's nodes and column titles into cells that are ready to draw. resolve bakes find
 * replacements and formulas into each cell's text, scans that text into segments, resolves note
 * links when it has a context, and last gathers timers and media from the finished cells. The two
 * tableMayContain functions are text scans over the unresolved table; they may answer yes for a
 * table that ends up with nothing, so a yes is only a reason to look closer.
 * tableNoteLinkResolution builds the context resolve takes, and TableCellInlineResolver::cells
 * regroups one resolved row's parallel lists into one value per cell.
 */
#include "app/rendered/tables/TableInlineResolution.h"

#include <memory>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/tables/TableCellProjection.h"
#include "core/document/ItemNode.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParseSettings.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rendered::tables {

namespace {

namespace CellFindResolver = editor::assist::AppFindReplaceResolver;

// Appends to the lists in source, so reading order holds only if the caller visits the cells in
// that order.
void collectEmbeds(const formatting::InlineContent& content, int64_t line,
                   TableInlineSource& source) {
  for (const auto& segment : content.segmentView()) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    // Embeds of other types add no media reference; timers are gathered separately below.
    if (embed != nullptr && embed->type == formatting::InlineEmbedType::media) {
      source.mediaContents.push_back(embed->content.rawText);
    }
  }
  // A cell's timers all get the line of its row, so two timers in one cell share a line number and
  // differ only by content and position in the list.
  for (kf::Text& timer : inlineTimerEmbedContents(content.segmentView().toVector())) {
    source.timerDescriptors.push_back({.lineNumber = line, .content = std::move(timer)});
  }
}

}  // namespace

// The prefix mapping and the projection stay at their defaults here, because resolve overwrites
// both whichever way it got its options.
CellFindResolver::Options storedTableOptions(const kf::Defaults& settings) {
  return CellFindResolver::Options{
      .smartTypography = settings.storedBool("smartTypography").value_or(true),
      .locale = LocaleSettings::shared().makeTypographyLocale(),
      // Never written means disabled here, unlike the rendered rows.
      .inlineFormattingDisabled = markup::writersInlineFormattingDisabled(settings),
      .lockedTypes = editor::assist::loadDisabledPrefixes(settings),
      .blocksDisabled = settings.storedBool("multiLineBlocksDisabled").value_or(false),
      .allowRemoteMedia = settings.storedBool("allowRemoteMedia").value_or(true),
  };
}

TableInlineSource TableInlineSource::resolve(
    const std::vector<ItemNodePtr>& nodes, const std::vector<kf::Text>& columns,
    markup::TableFormat format, const markup::PrefixMapping& prefixMapping,
    const std::vector<markup::FindDirective>& findDirectives,
    std::optional<CellFindResolver::Options> options,
    const std::optional<TableNoteLinkResolutionContext>& noteLinkResolution,
    const kf::Defaults* settings) {
  // Given options win outright: settings is then not read at all, not even for single values.
  CellFindResolver::Options resolved =
      options ? std::move(*options)
              : storedTableOptions(settings != nullptr ? *settings : kf::Defaults::standard());
  resolved.prefixMapping = prefixMapping;
  resolved.projection = CellFindResolver::Projection::tableCell;

  // The parser must be made after the mapping is set above, so that embeds are classified with the
  // table's own prefixes. Both classifiers share it.
  const std::shared_ptr<const markup::MarkupParser> parser =
      markup::MarkupParser::create(resolved.prefixMapping);
  const auto classifyEmbed = markup::InlineSpanScanner::embedClassifier(
      parser, resolved.lockedTypes, resolved.blocksDisabled);
  const auto classifyMetadata = markup::InlineSpanScanner::metadataClassifier(
      parser, resolved.lockedTypes, resolved.blocksDisabled);
  // Builds one cell's content. The segments are scanned from the same text that is stored as
  // rawText, so the two must change together.
  const auto contentOf = [&](const kf::Text& source) {
    formatting::InlineContent content{
        .rawText = source,
        .segments = markup::InlineSpanScanner::segments(source, classifyEmbed, classifyMetadata),
        .sentinels = {}};
    // Without a context, or with one that has no resolver, the scanned content is used as it
    // stands.
    if (noteLinkResolution && noteLinkResolution->resolver != nullptr) {
      return resolution::NoteLinkResolutionPass::resolvedContent(
          content, noteLinkResolution->signature.note, *noteLinkResolution->resolver);
    }
    return content;
  };

  const TableFormulaSourceProjector::Resolved cells =
      resolveCellContents(nodes, columns, format, findDirectives, resolved);
  // The replacement ranges index the text before formulas were projected: a cell whose formula
  // changed its text has none that could be trusted.
  const auto shownRanges = [](const auto& cell) {
    // For example, if a baked text of 12 characters projects to 3, a replacement range starting at
    // 8 would lie outside the shown text, so the cell gets an empty list instead.
    return cell.projectedSource == cell.resolution.bakedSource
               ? cell.resolution.replacementDisplayRanges
               : std::vector<kf::Range>{};
  };
  TableInlineSource source;
  // The header lists grow together, one entry per cell even when it has no ranges or errors, so
  // that one index fits all three. The data rows below keep the same rule.
  for (const auto& cell : cells.headerCells) {
    source.headers.push_back(contentOf(cell.projectedSource));
    source.headerReplacementDisplayRanges.push_back(shownRanges(cell));
    source.headerFormulaErrors.push_back(cell.formulaErrors);
  }
  for (const auto& row : cells.rows) {
    DataRow& data = source.dataRows.emplace_back();
    data.node = row.item;
    for (const auto& cell : row.cells) {
      data.contents.push_back(contentOf(cell.projectedSource));
      data.replacementDisplayRanges.push_back(shownRanges(cell));
      data.formulaErrors.push_back(cell.formulaErrors);
    }
  }

  // The first node stands for the header row. With no nodes there is no line to take, and header
  // timers get 0.
  const int64_t headerLine = nodes.empty() ? 0 : nodes.front()->lineNumber();
  // Runs once all contents are in place, headers before data rows, which gives the timers and
  // media their reading order. collectEmbeds appends only to the timer and media lists, so the
  // lists being iterated stay valid.
  for (const auto& content : source.headers) collectEmbeds(content, headerLine, source);
  for (const auto& row : source.dataRows) {
    for (const auto& content : row.contents) collectEmbeds(content, row.node->lineNumber(), source);
  }
  return source;
}

// One brace anywhere is enough, even if it opens nothing. Find replacements are not looked at.
bool containsInlineEmbed(const std::vector<ItemNodePtr>& nodes,
                         const std::vector<kf::Text>& columns) {
  for (const kf::Text& title : columns) {
    if (title.find(u'{') != kf::Text::npos) return true;
  }
  for (const ItemNodePtr& node : nodes) {
    if (node->contentRawText().find(u'{') != kf::Text::npos) return true;
  }
  return false;
}

bool tableMayContainInlineTimers(const std::vector<ItemNodePtr>& nodes,
                                 const std::vector<kf::Text>& columns,
                                 const markup::PrefixMapping& mapping,
                                 const std::vector<markup::FindDirective>& directives) {
  const kf::Text prefix = mapping.prefixForType(markup::ItemType::timer);
  const auto opensTimer = [&prefix](kf::TextView text) {
    // Resumes one unit after each brace, so nested ones are tried too: in "{{:5" the first brace
    // is followed by "{" and fails, the second by ":" and matches.
    for (size_t at = text.find(u'{'); at != kf::Text::npos; at = text.find(u'{', at + 1)) {
      size_t next = at + 1;
      while (next < text.size() && (text[next] == u' ' || text[next] == u'\t')) ++next;
      const kf::TextView rest = text.substr(next);
      // The check for an empty prefix is needed because every text starts with an empty one, which
      // would make each brace count as a timer.
      if (rest.starts_with(u":") || (!prefix.empty() && rest.starts_with(prefix))) return true;
    }
    return false;
  };
  for (const kf::Text& title : columns) {
    if (opensTimer(title)) return true;
  }
  for (const ItemNodePtr& node : nodes) {
    if (opensTimer(node->contentRawText())) return true;
  }
  // A replacement counts with any brace, whatever follows it, because the text it lands in may
  // supply the rest of the timer.
  for (const auto& directive : directives) {
    if (directive.replacement && directive.replacement->find(u'{') != kf::Text::npos) return true;
  }
  return false;
}

bool tableMayContainNoteLinks(const std::vector<ItemNodePtr>& nodes,
                              const std::vector<kf::Text>& columns,
                              const std::vector<markup::FindDirective>& directives) {
  kf::assertMain();
  constexpr kf::TextView opener = u"[[";
  for (const kf::Text& title : columns) {
    if (title.find(opener) != kf::Text::npos) return true;
  }
  for (const ItemNodePtr& node : nodes) {
    if (node->contentRawText().find(opener) != kf::Text::npos) return true;
  }
  // A directive may carry no replacement at all, and such a one cannot bring in a link.
  for (const auto& directive : directives) {
    if (directive.replacement && directive.replacement->find(opener) != kf::Text::npos) {
      return true;
    }
  }
  return false;
}

std::optional<TableNoteLinkResolutionContext> tableNoteLinkResolution(
    const std::vector<ItemNodePtr>& nodes, const std::vector<kf::Text>& columns,
    const std::vector<markup::FindDirective>& directives,
    const std::optional<kf::Text>& currentNoteVaultPath, resolution::NoteLinkResolving* resolver) {
  // The cheap checks come first, so the table's text is scanned only when there is a note and a
  // resolver to use.
  if (!currentNoteVaultPath || resolver == nullptr) return std::nullopt;
  if (!tableMayContainNoteLinks(nodes, columns, directives)) return std::nullopt;
  // The address serves only as a number that tells resolvers apart, while the generation tells
  // states of one resolver apart. Both are read now, so a context kept for later still carries the
  // old generation.
  return TableNoteLinkResolutionContext{
      .signature = {.note = *currentNoteVaultPath,
                    .generation = resolver->generation(),
                    .resolverIdentity = reinterpret_cast<uintptr_t>(resolver)},
      .resolver = resolver};
}

std::vector<TableCellInlineResolver::Cell> TableCellInlineResolver::cells(
    const std::vector<formatting::InlineContent>& contents,
    const std::vector<std::vector<kf::Range>>& replacementDisplayRanges,
    const std::vector<std::vector<TableFormulaErrorPresentation>>& formulaErrors) {
  kf::assertMain();
  std::vector<Cell> cells;
  cells.reserve(contents.size());
  // contents decides the count; the other two lists are read by index only where they reach that
  // far.
  for (size_t i = 0; i < contents.size(); ++i) {
    cells.push_back(Cell{
        .content = contents[i],
        .replacementDisplayRanges = i < replacementDisplayRanges.size()
                                        ? replacementDisplayRanges[i]
                                        : std::vector<kf::Range>{},
        .formulaErrors = i < formulaErrors.size() ? formulaErrors[i]
                                                  : std::vector<TableFormulaErrorPresentation>{},
    });
  }
  return cells;
}

// The range must lie within text. Only the length shrinks: over "ab " plus a line break, location
// 0 and length 4 become length 2, and a range of nothing but white space ends empty at its old
// location.
kf::Range trimTrailingWhitespace(kf::Range range, kf::TextView text) {
  while (range.length > 0) {
    const char16_t unit = text[static_cast<size_t>(range.end() - 1)];
    // Tested before the white space check, so the walk stops here whatever isWhitespaceOrNewline
    // says of these units.
    if (unit == u'\u00A0' || (unit >= 0xD800 && unit <= 0xDFFF)) break;
    if (!kf::isWhitespaceOrNewline(unit)) break;
    --range.length;
  }
  return range;
}

}  // namespace kestrow::rendered::tables
