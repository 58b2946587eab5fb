/*
 * Turns a table's source nodes and its pane surroundings into cache keys and resolved cells.
 * Resolution runs in two stages, first the inline source and then the cells, and the coordinator
 * keeps the outcome for as long as `tableSourceHash` stays the same. The render key is made
 * without resolving unless the table may hold media, whose snapshot must exist before the key can
 * carry its signature. Timer state stays out of both the kept table and the hash; a separate
 * resolution adds it for display. Settings, defaults and colours are read again at each call, so a
 * changed setting shows up as a changed key.
 */
#include "app/rendered/tables/TableBlockRepresentable.h"

#include <algorithm>
#include <optional>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableStyle.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/timers/TimerTickClock.h"
#include "core/document/ItemNode.h"
#include "core/math/FormulaClock.h"
#include "core/math/MathInputConvention.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/Defaults.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

namespace {

namespace Resolver = editor::assist::AppFindReplaceResolver;

// Lines are fed less `origin`.
void feedTableNodes(kf::Hasher& hasher, const std::vector<ItemNodePtr>& nodes, int64_t origin) {
  for (const ItemNodePtr& node : nodes) {
    // A null node feeds nothing at all, not even a marker.
    if (!node) continue;
    // A node above the origin gives a negative difference, which wraps to a large unsigned value;
    // that is well defined and good enough for hashing.
    hasher.combineUInt(static_cast<uint64_t>(node->range().start.line - origin));
    hasher.combineText(markup::rawValue(node->type()));
    hasher.combineText(node->contentRawText());
    // Heading and block name are part of the scope find directives are matched against, so they
    // can change what a row shows while its own text stays the same.
    hasher.combineOptional(node->cachedSectionHeading(),
                           [](kf::Hasher& into, const kf::Text& text) { into.combineText(text); });
    hasher.combineOptional(node->parentBlockName(),
                           [](kf::Hasher& into, const kf::Text& text) { into.combineText(text); });
  }
}

// The length goes in first so that neighbouring strings keep their borders: "ab" then "c" must not
// feed the same bytes as "a" then "bc".
void feedTableString(kf::Hasher& hasher, std::string_view text) {
  hasher.combineUInt(text.size());
  hasher.combineBytes(text);
}

// The day formulas read as "today" ("" when the clock has none), so a table using the date
// is built again after midnight.
std::string formulaClockDay() {
  const auto day = editor::assist::sharedFormulaClock()->today();
  return day ? day->iso8601() : std::string();
}

// What the find directives do to the table's cells: a directive reaches only the rows above its
// line, so the directives by their order and how many stand at or above each row tell which
// reach which row, whatever lines they are on. A paste that moves the table and the directives
// below it alike keeps the signature.
int64_t tableDirectivesSignature(const std::vector<markup::FindDirective>& directives,
                                 const std::vector<ItemNodePtr>& nodes) {
  const std::vector<int64_t> lines = sortedFindDirectiveLines(directives);
  kf::Hasher hasher;
  hasher.combineInt(findDirectivesOrderSignature(directives, lines));
  hasher.combineUInt(nodes.size());
  for (const ItemNodePtr& node : nodes) {
    // The -1 of a null node cannot be mistaken for a count, which starts at 0. Feeding it keeps
    // later rows in their places.
    hasher.combineInt(node ? findDirectivesAtOrAbove(lines, node->range().start.line) : -1);
  }
  return static_cast<int64_t>(hasher.finish());
}

// Named as text because it goes into the render key as a string and into the source hash as bytes.
// Whatever is not `commaDecimal` reads as canonical.
std::string mathConventionRaw() {
  return editor::assist::sharedMathInputConvention() == math::MathInputConvention::commaDecimal
             ? "commaDecimal"
             : "canonical";
}

}  // namespace

// Keeps the addresses of `localeSettings`, `fonts` and `measurer`, so the caller's objects must
// outlive the environment; the theme and the directives are copied. `defaults` and `systemColors`
// are not set here and stay null, which sends later reads to the standard store and the shared
// colour table.
TableBlockEnvironment makeTableBlockEnvironment(const RenderContext& context,
                                                const LocaleSettings& localeSettings,
                                                markup::PrefixMapping prefixMapping,
                                                timers::TimerTickClock* timerTick,
                                                const formatting::FontCatalog& fonts,
                                                const TextMeasurer& measurer) {
  return TableBlockEnvironment{
      .theme = context.theme ? *context.theme : themes::Theme::fallback(),
      .settings = context.settings != nullptr ? context.settings : &RenderSettings::shared(),
      .findDirectives = context.findDirectives,
      .localeSettings = &localeSettings,
      .prefixMapping = std::move(prefixMapping),
      .timerTick = timerTick,
      .noteSessionState = context.noteSessionState,
      .currentNoteVaultPath = context.currentNoteVaultPath,
      .vaultURL = context.vaultURL,
      .mediaPaneHeight = context.mediaPaneHeight,
      .fonts = &fonts,
      .measurer = &measurer};
}

const kf::Defaults& TableBlockRepresentable::store() const {
  return environment.defaults != nullptr ? *environment.defaults : kf::Defaults::standard();
}

// Both the render key and the source hash take this list, so locking or unlocking a type makes new
// values of both.
std::vector<std::string> TableBlockRepresentable::lockedTypeRaws() const {
  std::vector<std::string> raws;
  const markup::ItemTypeSet locked = editor::assist::loadDisabledPrefixes(store());
  for (const markup::ItemType type : markup::allItemTypes()) {
    if (locked.contains(type)) raws.emplace_back(markup::rawValueUtf8(type));
  }
  // Sorted so that equal sets give equal lists, whatever order the types are enumerated in.
  std::sort(raws.begin(), raws.end());
  return raws;
}

bool TableBlockRepresentable::tableMayContainMedia() const {
  // The namespace is needed: inside the class the bare name finds this member, which takes no
  // arguments, and hides the free function.
  return tables::tableMayContainMedia(nodes, columns, environment.findDirectives,
                                      environment.prefixMapping);
}

// Hashes the colours as they are drawn, not as the theme names them, so a system colour that
// starts to draw differently changes the signature under an unchanged theme.
int64_t TableBlockRepresentable::themeColorSignature() const {
  const themes::SystemColors& system = environment.systemColors != nullptr
                                           ? *environment.systemColors
                                           : themes::SystemColors::shared();
  const themes::Theme& theme = environment.theme;
  kf::Hasher hasher;
  // Apart from `isDark`, the render key takes nothing else from the theme. A colour missing from
  // this list can change without the key noticing, and cached strings would be used again with the
  // old one.
  for (const themes::PlatformColor* color :
       {&theme.secondary, &theme.table, &theme.renderedText, &theme.linkColor,
        &theme.findReplacement, &theme.findHighlight, &theme.completionFailure}) {
    hasher.combineInt(nsColorComponentsHash(themes::drawnColor(*color, system)));
  }
  return static_cast<int64_t>(hasher.finish());
}

// The key holds what can change the look or size of the built cells, so a new input to either has
// to be added here as well. `width` is stored as given, and `mediaSignature` is none for a table
// that cannot hold media.
TableRenderCache::Key TableBlockRepresentable::makeRenderKey(
    int64_t width, const std::optional<TableMediaCacheSignature>& mediaSignature) const {
  kf::assertMain();
  const RenderSettings& settings = *environment.settings;
  const int64_t firstLine =
      nodes.empty() || !nodes.front() ? 0 : nodes.front()->range().start.line;
  kf::Hasher nodeHasher;
  feedTableNodes(nodeHasher, nodes, firstLine);
  const TableStyle style = makeTableStyle(settings, *environment.localeSettings,
                                          environment.mediaPaneHeight, *environment.fonts,
                                          *environment.measurer);
  // Only the signature of the link context goes into the key, not the context itself.
  std::optional<TableNoteLinkResolutionContext::Signature> noteLinks;
  if (noteLinkResolution) noteLinks = noteLinkResolution->signature;
  // `nodeSig` covers lines relative to the first, so the absolute position travels separately as
  // `firstLine`. `layoutDependsOnLine` says whether inline timers may be present, since those are
  // looked up by line number.
  return TableRenderCache::Key{
      .nodeSig = static_cast<int64_t>(nodeHasher.finish()),
      .firstLine = firstLine,
      .layoutDependsOnLine = tableMayContainInlineTimers(nodes, columns, environment.prefixMapping,
                                                         environment.findDirectives),
      .columns = columns,
      .formatRaw = kf::toUtf8(markup::rawValue(format)),
      .prefixMappingRaw = environment.prefixMapping.rawValue(),
      .lockedTypeRaws = lockedTypeRaws(),
      .blocksDisabled = store().storedBool("multiLineBlocksDisabled").value_or(false),
      .mathInputConventionRaw = mathConventionRaw(),
      .fontSize = settings.renderedFontSize.get(),
      .snappedWidth = width,
      .mediaCapHeight = style.mediaCapHeight,
      .mediaSignature = mediaSignature,
      .noteLinkResolution = std::move(noteLinks),
      .context = {.fontFamily = settings.renderedFontFamily.get(),
                  .inlineFormattingDisabled = settings.inlineFormattingDisabled.get(),
                  .smartTypography = settings.smartTypography.get(),
                  .isDark = environment.theme.isDark,
                  .typographyLocale = environment.localeSettings->makeTypographyLocale(),
                  .directivesSig = tableDirectivesSignature(environment.findDirectives, nodes),
                  .colorSig = themeColorSignature()},
      .formulaDay = formulaClockDay(),
  };
}

// Guards the coordinator's resolved table: as long as this value stays the same,
// `currentResolvedTable` hands out the old cells. Anything new that resolution reads must be fed
// here too, or the table would go on showing the earlier result.
int64_t TableBlockRepresentable::tableSourceHash() const {
  kf::assertMain();
  const RenderSettings& settings = *environment.settings;
  kf::Hasher hasher;
  feedTableNodes(hasher, nodes, 0);
  // Counts go before the lists so that an entry cannot pass from one list into the next field
  // without changing the hash.
  hasher.combineUInt(columns.size());
  for (const kf::Text& column : columns) hasher.combineText(column);
  hasher.combineText(markup::rawValue(format));
  hasher.combineText(environment.prefixMapping.rawValue());
  const std::vector<std::string> locked = lockedTypeRaws();
  hasher.combineUInt(locked.size());
  for (const std::string& raw : locked) feedTableString(hasher, raw);
  // A switch never stored hashes the same as one stored as false, matching how the render key
  // reads it.
  hasher.combineBool(store().storedBool("multiLineBlocksDisabled").value_or(false));
  feedTableString(hasher, mathConventionRaw());
  hasher.combineBool(settings.smartTypography.get());
  hasher.combineBool(settings.inlineFormattingDisabled.get());
  const formatting::TypographyLocale locale = environment.localeSettings->makeTypographyLocale();
  for (const char16_t quote : {locale.openDoubleQuote, locale.closeDoubleQuote,
                               locale.openSingleQuote, locale.closeSingleQuote}) {
    hasher.combineUInt(quote);
  }
  hasher.combineText(locale.groupingSeparator);
  hasher.combineText(locale.decimalSeparator);
  // Takes the signature of the directives themselves, where the render key takes which of them
  // reach which row.
  hasher.combineInt(findDirectivesSignature(environment.findDirectives));
  // A change of generation or resolver identity alone is enough to resolve again, as the same link
  // text may then lead elsewhere.
  hasher.combineOptional(
      noteLinkResolution, [](kf::Hasher& into, const TableNoteLinkResolutionContext& context) {
        into.combineText(context.signature.note);
        into.combineUInt(static_cast<uint64_t>(context.signature.generation));
        into.combineUInt(context.signature.resolverIdentity);
      });
  feedTableString(hasher, formulaClockDay());
  return static_cast<int64_t>(hasher.finish());
}

// The order is fixed by the key: media contents come from a resolved table, the snapshot from
// those contents, and the key needs the snapshot's signature.
TableRenderInputs TableBlockRepresentable::makeRenderInputs(int64_t width, Coordinator* coordinator,
                                                            const ResolvedTable* resolved) const {
  // Most of the saving is here: a table without media gets its key from the source alone, so a
  // later cache hit needs no resolution.
  if (!tableMayContainMedia()) {
    return TableRenderInputs{.key = makeRenderKey(width, std::nullopt),
                             .mediaSnapshot = TableCellMediaSnapshot::empty()};
  }
  // Declared outside the branch because `resolved` may point into it until the snapshot is made.
  std::optional<ResolvedTable> made;
  if (resolved == nullptr) {
    // Going through the coordinator keeps the table for the rest of the build, so a later
    // `currentResolvedTable` call with unchanged source does not resolve twice.
    made = coordinator != nullptr ? currentResolvedTable(*coordinator) : resolveTable();
    resolved = &*made;
  }
  auto snapshot = makeTableCellMediaSnapshot(resolved->mediaContents, environment.vaultURL);
  TableRenderCache::Key key = makeRenderKey(width, snapshot->cacheSignature);
  return TableRenderInputs{.key = std::move(key), .mediaSnapshot = std::move(snapshot)};
}

Resolver::Options TableBlockRepresentable::defaultResolutionOptions() const {
  // The stored defaults give the disabled prefixes, the multi-line block switch and the remote
  // media switch; the typography follows the pane's own render and locale settings.
  const RenderSettings& settings = *environment.settings;
  // The stored options come first and the assignments below override them; in the other order the
  // stored values would win over the pane's settings.
  Resolver::Options options = storedTableOptions(store());
  options.smartTypography = settings.smartTypography.get();
  options.locale = environment.localeSettings->makeTypographyLocale();
  options.inlineFormattingDisabled = settings.inlineFormattingDisabled.get();
  options.prefixMapping = environment.prefixMapping;
  options.footnoteOrdinals.clear();
  options.projection = Resolver::Projection::tableCell;
  options.vaultURL.reset();
  // Timer state is left out because `tableSourceHash` does not cover it: a moment in these options
  // would end up in the coordinator's table and go stale unnoticed. `resolveTableForTimers` fills
  // both fields in on its own copy.
  options.timerNow.reset();
  options.timerStartDates.clear();
  return options;
}

// Given options replace the defaults as a whole and are not merged with them, so a caller who
// wants to change one field starts from `defaultResolutionOptions`.
ResolvedTable TableBlockRepresentable::resolveTable(std::optional<Resolver::Options> options) const {
  kf::assertMain();
  TableInlineSource source = TableInlineSource::resolve(
      nodes, columns, format, environment.prefixMapping, environment.findDirectives,
      options ? std::move(options) : std::optional(defaultResolutionOptions()), noteLinkResolution,
      &store());
  ResolvedTable table;
  table.headers = TableCellInlineResolver::cells(source.headers,
                                                 source.headerReplacementDisplayRanges,
                                                 source.headerFormulaErrors);
  table.dataRows.reserve(source.dataRows.size());
  // Taken by non-const reference so that the node can be moved out; `source` is local and its rows
  // are not read again.
  for (TableInlineSource::DataRow& row : source.dataRows) {
    table.dataRows.push_back(ResolvedDataRow{
        .node = std::move(row.node),
        .cells = TableCellInlineResolver::cells(row.contents, row.replacementDisplayRanges,
                                                row.formulaErrors)});
  }
  table.timerDescriptors = std::move(source.timerDescriptors);
  table.mediaContents = std::move(source.mediaContents);
  return table;
}

// Returns a copy, so callers may alter their table without touching the kept one; `buildTable`
// relies on this when it puts timer state into its own.
ResolvedTable TableBlockRepresentable::currentResolvedTable(Coordinator& coordinator) const {
  const int64_t hash = tableSourceHash();
  if (coordinator.resolvedTableSourceHash == hash) {
    // The pointer form of `any_cast` gives null for an empty or differently typed value instead of
    // throwing, and control then falls through to a new resolution.
    if (const auto* cached = std::any_cast<ResolvedTable>(&coordinator.cachedResolvedTable)) {
      return *cached;
    }
  }
  // Resolved before either field is written, so a resolution that throws leaves the old hash and
  // table together.
  ResolvedTable table = resolveTable();
  coordinator.resolvedTableSourceHash = hash;
  coordinator.cachedResolvedTable = table;
  return table;
}

std::optional<TimerRenderContext> TableBlockRepresentable::makeTimerRenderContext(
    const std::vector<TableInlineTimerDescriptor>& descriptors) const {
  // This check is what lets the users of a context dereference its session without testing it.
  if (descriptors.empty() || !environment.noteSessionState) return std::nullopt;
  timers::TimerTickClock& clock = environment.timerTick != nullptr
                                      ? *environment.timerTick
                                      : timers::TimerTickClock::defaultClock();
  // The moment is read once and shared by every timer of the build, so they all show the same
  // instant. A given `timerNow` wins over the clock.
  return TimerRenderContext{
      .now = timerNow ? *timerNow : clock.now.get(),
      .session = environment.noteSessionState,
      .vaultPath = environment.currentNoteVaultPath ? kf::toUtf8(*environment.currentNoteVaultPath)
                                                    : std::string()};
}

std::optional<kf::Date> TableBlockRepresentable::effectiveTimerStart(
    const TimerRenderContext& context, int64_t lineNumber, kf::TextView content) {
  // A timer is known by vault path, line and content together, so the same text on another line is
  // another timer.
  const editor::NoteSessionState::TimerKey key{
      .vaultPath = context.vaultPath, .lineNumber = lineNumber, .content = kf::toUtf8(content)};
  return context.session->effectiveTimerStartDate(key, context.now);
}

ResolvedTable TableBlockRepresentable::resolveTableForTimers(
    const TimerRenderContext& context,
    const std::vector<TableInlineTimerDescriptor>& descriptors) const {
  std::map<Resolver::TimerProjectionKey, kf::Date> starts;
  // Two descriptors with the same line and content share one map entry, and the later one decides:
  // it overwrites the start, or removes it when it has none.
  for (const TableInlineTimerDescriptor& descriptor : descriptors) {
    Resolver::TimerProjectionKey key{.lineNumber = descriptor.lineNumber,
                                     .content = descriptor.content};
    if (const auto start = effectiveTimerStart(context, descriptor.lineNumber, descriptor.content)) {
      // The key is moved only in this branch; the other one still needs it.
      starts.insert_or_assign(std::move(key), *start);
    } else {
      starts.erase(key);
    }
  }
  Resolver::Options options = defaultResolutionOptions();
  // Must be the moment the starts were worked out from. A timer paused at 90 seconds gets start
  // 910 when now is 1000, and 1000 less 910 gives 90 again; a later moment here would add to it.
  options.timerNow = context.now;
  options.timerStartDates = std::move(starts);
  return resolveTable(std::move(options));
}

// Only sets background colours on the cell. The text keeps its length, so ranges found in the
// earlier copy still fit.
void TableBlockRepresentable::applyFindHighlights(RowText& cell, const ItemNodePtr& rowItem) const {
  if (cell.length() == 0 || environment.findDirectives.empty()) return;
  const search::FindReplaceEngine::ItemScope scope{
      .itemType = markup::ItemType::table,
      .lineNumber = rowItem ? rowItem->range().start.line : 0,
      .sectionHeading = rowItem ? rowItem->cachedSectionHeading() : std::nullopt,
      .blockName = rowItem ? rowItem->parentBlockName() : std::nullopt};
  const themes::SystemColors& system = environment.systemColors != nullptr
                                           ? *environment.systemColors
                                           : themes::SystemColors::shared();
  const kf::Rgba tint = themes::drawnColor(environment.theme.findHighlight, system);
  // Ranges are found in the text as it was before any tint went on.
  const kf::Text text = cell.text();
  // The cell's text is folded once for all the directives, where each term's search folded it
  // again: a note holds many directives, and most terms occur in no cell.
  std::optional<kf::FoldedSearchText> folded;
  for (const markup::FindDirective& directive : environment.findDirectives) {
    // Directives that carry a replacement are passed over, as are those whose scope leaves this
    // row out.
    if (directive.replacement || !search::FindReplaceEngine::directiveApplies(directive, scope)) {
      continue;
    }
    // Folded only when the first applicable directive turns up, so a cell that none reaches costs
    // no folding.
    if (!folded) folded.emplace(text);
    if (!folded->mayFind(directive.searchTerm)) continue;
    // All directives paint the same tint, so where matches of two terms overlap the result does
    // not depend on their order.
    for (const kf::Range range : folded->findAll(directive.searchTerm)) {
      cell.attributed.setBackgroundColor(range, tint);
    }
  }
}

}  // namespace kestrow::rendered::tables
