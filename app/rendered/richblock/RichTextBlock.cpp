/*
 * Joins the rows of a block into one attributed string, with a line feed between rows, and answers
 * its height and the ranges its find terms highlight. Rows and environment are hashed to a key;
 * blockString looks it up in the render cache and, on a miss, buildBlockString assembles the
 * string from row strings cached under keys of their own. Heights are measured row by row from
 * that string and kept by key and width bucket. Whatever setting or row field shapes a string has
 * to be in its key, or a stale string comes back.
 */
#include "app/rendered/richblock/RichTextBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/ApplicationMediaPort.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/rows/RichTextRow.h"
#include "app/rendered/rows/TextMeasurer.h"
#include "app/sync/RenderCache.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/Defaults.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// Gives the exact bit pattern for hashing, so sizes that differ by any fraction count as
// different.
uint64_t bitsOf(double value) {
  if (value == 0) value = 0;  // -0 hashes as 0
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Texts are hashed by their code units: keys compare texts exactly, as written.
void combineUnits(kf::Hasher& hasher, kf::TextView text) {
  // The length goes in first to keep neighbouring texts apart: without it "ab" then "c" would feed
  // the hash the same units as "a" then "bc".
  hasher.combineUInt(text.size());
  hasher.combineBytes(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
}

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& text) {
  // The flag tells a missing text from an empty one: missing feeds just false, empty feeds true
  // and a length of 0.
  hasher.combineBool(text.has_value());
  if (text) combineUnits(hasher, *text);
}

constexpr double fontWeightMedium = 500;

std::optional<double> rowWeight(const RichTextBlockRow& row) {
  // A row without a weight stays without one, rather than being set to regular.
  if (!row.fontWeight) return std::nullopt;
  return *row.fontWeight == RichTextBlockRow::Weight::medium ? fontWeightMedium
                                                             : formatting::fontWeightRegular;
}

int64_t platformColorHash(const themes::PlatformColor& color) {
  if (const auto* rgba = std::get_if<kf::Rgba>(&color)) return colorComponentsHash(*rgba);
  return static_cast<int64_t>(
      std::hash<themes::SystemColor>{}(std::get<themes::SystemColor>(color)));
}

const themes::SystemColors& systemColorsOf(const BlockBuildServices& services) {
  return services.systemColors != nullptr ? *services.systemColors : themes::SystemColors::shared();
}

editor::assist::AppFindReplaceResolver::Options projectionOptions(
    const BlockEnvironment& environment) {
  // Options read from the environment must also be counted in blockContextSignature or, like the
  // prefix mapping, in the hash of the rows. The timer starts stay empty because rowRenderKey
  // leaves the row's line out of the key on that ground.
  return {.smartTypography = environment.smartTypography,
          .locale = environment.typographyLocale,
          .inlineFormattingDisabled = environment.inlineFormattingDisabled,
          .prefixMapping = environment.prefixMapping,
          .lockedTypes = environment.userDefaults.disabledPrefixes,
          .blocksDisabled = environment.userDefaults.multiLineBlocksDisabled,
          .footnoteOrdinals = {},
          .projection = editor::assist::AppFindReplaceResolver::Projection::renderedRow,
          .vaultURL = std::nullopt,
          .allowRemoteMedia = environment.userDefaults.allowRemoteMedia,
          .timerNow = std::nullopt,
          .timerStartDates = {}};
}

bool fits(kf::Range range, int64_t length) {
  // An empty range right at the end still fits; callers that don't want it check the length
  // themselves.
  return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
}

// Moves `range` past the characters inserted before it: each swatch is one disc and the space
// the stylizer put after its literal, inserted right after the literal's end.
kf::Range shiftedPastSwatches(kf::Range range, const std::vector<int64_t>& insertions) {
  int64_t shift = 0;
  // The insertions are ascending positions in the shown text, while the range is in the display
  // text, so each one is compared with the range as shifted so far. With insertions at 4 and 6, a
  // range at 5 passes 4 and stands at 6, then passes 6 and ends at 7.
  for (int64_t at : insertions) {
    if (at <= range.location + shift) shift += 1;
  }
  return {range.location + shift, range.length};
}

}  // namespace

std::optional<size_t> RichTextBlockString::paragraphAt(int64_t offset) const {
  // The end of the text belongs to no paragraph, so an offset equal to the length gives nothing.
  if (offset < 0 || offset >= text.length()) return std::nullopt;
  // Paragraphs are in text order, so the first one whose end reaches the offset is the right one.
  // In "ab", line feed, "cd" the ranges are {0, 2} and {3, 2}: offset 2, the line feed, gives
  // index 0 and offset 3 gives index 1.
  for (size_t index = 0; index < paragraphs.size(); ++index) {
    // The line feed after a row belongs to its paragraph.
    if (offset <= paragraphs[index].range.location + paragraphs[index].range.length) return index;
  }
  return std::nullopt;
}

std::optional<BlockRowAttributes> RichTextBlockString::attributesAt(int64_t offset) const {
  const std::optional<size_t> index = paragraphAt(offset);
  if (!index) return std::nullopt;
  const BlockParagraph& paragraph = paragraphs[*index];
  // Unlike paragraphAt, the line feed after a row has no attributes, so a match that starts on it
  // is not taken for part of that row.
  if (offset >= paragraph.range.location + paragraph.range.length) return std::nullopt;
  return paragraph.attributes;
}

BlockUserDefaults readBlockUserDefaults(const kf::Defaults& defaults) {
  // With nothing stored, multi-line blocks are on and remote media is allowed.
  return {.disabledPrefixes = editor::assist::loadDisabledPrefixes(defaults),
          .multiLineBlocksDisabled = defaults.storedBool("multiLineBlocksDisabled").value_or(false),
          .allowRemoteMedia = defaults.storedBool("allowRemoteMedia").value_or(true)};
}

namespace {

// What every row of one build shares.
struct RowBuildContext {
  // Held by reference, as the colours are: both must outlive the context, which buildBlockString
  // keeps within one call.
  const BlockEnvironment& environment;
  editor::assist::AppFindReplaceResolver::Options options;
  const themes::SystemColors& colors;
  RowBuildServices services;
};

// A row's string: its text with the directives that reach its item baked in, styled, replaced
// text in the find-replacement colour. It reads nothing of the other rows.
BlockRowString buildRowString(const RichTextBlockRow& row, const RowBuildContext& context) {
  const BlockEnvironment& environment = context.environment;
  // The replacement texts go in beside the row's own, since a directive can bake any of them into
  // the row.
  std::vector<kf::Text> lines{row.text};
  for (const markup::FindDirective& directive : environment.findDirectives) {
    if (directive.replacement) lines.push_back(*directive.replacement);
  }
  const search::FindReplaceEngine::EngineSettings settings =
      editor::assist::AppFindReplaceResolver::projectedLine(lines, row.itemType, row.itemLineNumber,
                                                            context.options);
  const search::FindReplaceEngine::ItemScope scope{.itemType = row.itemType,
                                                   .lineNumber = row.itemLineNumber,
                                                   .sectionHeading = row.itemSectionHeading,
                                                   .blockName = row.itemBlockName};
  // The result is used in three ways: the baked source is what gets styled, while the display text
  // and the replacement ranges in it serve to colour the replaced parts afterwards.
  const search::FindReplaceEngine::Resolution resolution =
      search::FindReplaceEngine::resolve(row.text, scope, environment.findDirectives, settings);

  const RowBuildInputs inputs{
      .text = resolution.bakedSource,
      .fontFamily = environment.fontFamily,
      .foregroundColor = row.foregroundColor ? std::optional(themes::drawnColor(
                                                   *row.foregroundColor, context.colors))
                                             : std::nullopt,
      .fontWeight = rowWeight(row),
      .fontSize = row.fontSize,
      .isItalic = row.isItalic,
      .isStrikethrough = row.isStrikethrough,
      .textColor = environment.renderedText,
      .inlineFormattingDisabled = environment.inlineFormattingDisabled,
      .smartTypography = environment.smartTypography,
      .typographyLocale = environment.typographyLocale,
  };
  const PlainRowString run = RichTextRow::wholeRowFastPath(inputs, context.services);
  // A copy: the cached run is shared and never changed. The row's paragraph replaces any the
  // run carried (hyphenation included).
  BlockRowString built{.baseFont = run.baseFont};
  RowText& rowString = built.text;
  // A run without attributed text leaves the row empty. Its base font is kept all the same,
  // because measureBlockString takes the height of an empty row from it.
  if (run.attributed) rowString.attributed = *run.attributed;

  // Replacement ranges are in the display text; a swatch the run inserted before a range moves
  // it along.
  std::vector<int64_t> swatchInsertions;
  // With either setting the other way the list stays empty and the replacement ranges are used as
  // they are.
  if (environment.smartTypography && !environment.inlineFormattingDisabled) {
    const kf::Text& shown = rowString.text();
    const kf::Text& display = resolution.displayText;
    // Walk both texts: every character the run has beyond the display text is an insertion.
    size_t i = 0;
    // For the display text "#fff red" the run shows "#fff", a disc, a space and " red". The disc
    // at 4 matches nothing and is noted; the space at 5 matches the display's own space; the space
    // at 6 meets "r" and is noted. The insertions are 4 and 6, and "red" moves from 5 to 7.
    for (size_t j = 0; j < shown.size(); ++j) {
      if (i < display.size() && shown[j] == display[i]) {
        ++i;
      } else {
        swatchInsertions.push_back(static_cast<int64_t>(j));
      }
    }
    // Display text left over means the run changed characters and not just added some. For "a-b"
    // shown with a long dash, the walk stops matching at the dash with i at 1 of 3, and the
    // positions noted from there on mean nothing.
    if (i != display.size()) swatchInsertions.clear();  // not an insertion-only difference
  }
  for (const kf::Range& range : resolution.replacementDisplayRanges) {
    if (range.location < 0) continue;
    const kf::Range moved = shiftedPastSwatches(range, swatchInsertions);
    // A range that doesn't fit is dropped whole, not clipped.
    if (!fits(moved, rowString.length()) || moved.length == 0) continue;
    // Set after the row is styled, so this colour replaces the row's own within the range.
    rowString.attributed.setForegroundColor(moved, environment.findReplacement);
  }
  return built;
}

// Feeds both the block's signature and the row keys. A new row field that changes the built string
// has to be added here, or rows that differ only in it would share one cached string.
void combineRow(kf::Hasher& hasher, const RichTextBlockRow& row) {
  combineUnits(hasher, row.text);
  // 0 without a colour. A system colour counts by its name and alpha: its drawn value follows
  // the appearance, which the context's dark flag covers.
  hasher.combineInt(row.foregroundColor ? platformColorHash(*row.foregroundColor) : 0);
  hasher.combineUInt(bitsOf(row.fontSize));
  hasher.combineInt(fontWeightKey(rowWeight(row)));
  hasher.combineBool(row.isItalic);
  hasher.combineBool(row.isStrikethrough);
  combineUnits(hasher, markup::rawValue(row.itemType));
  hasher.combineInt(row.itemLineNumber);
  combineOptionalText(hasher, row.itemSectionHeading);
  combineOptionalText(hasher, row.itemBlockName);
}

// The key of a row built on its own: the row as the block's key reads it, but for its line.
// A directive reaches only the rows above its own line, and the line is read for nothing else
// (this projection has no timer starts), so a row reads the same at every line with the same
// directives at or above it: `directivesAtOrAbove`, their count, stands for the line, and the
// context holds the directives by their order (`findDirectivesOrderSignature`), not by their
// lines. An edit that moves the rows below it, or the directives below them, then builds none of
// them again.
RichTextBlockKey rowRenderKey(const RichTextBlockRow& row, int64_t directivesAtOrAbove,
                              kf::TextView mappingText, const RenderContextSignature& context) {
  RichTextBlockRow keyed = row;
  keyed.itemLineNumber = directivesAtOrAbove;
  kf::Hasher hasher;
  // The context doesn't hold the prefix mapping, so it is hashed here. The row spacing is left out
  // on purpose: it goes into the block's paragraphs, not into a row's string.
  combineUnits(hasher, mappingText);
  combineRow(hasher, keyed);
  return {.rowsSig = static_cast<int64_t>(hasher.finish()), .context = context};
}

// The context of a block's string with the find directives hashed as `directivesSig`.
RenderContextSignature blockContextSignature(const BlockEnvironment& environment,
                                             int64_t directivesSig) {
  // Covers what a build reads from the environment except the prefix mapping, which
  // blockRowsSignature and rowRenderKey hash themselves.
  return {.fontFamily = environment.fontFamily,
          .inlineFormattingDisabled = environment.inlineFormattingDisabled,
          .smartTypography = environment.smartTypography,
          .isDark = environment.isDark,
          .typographyLocale = environment.typographyLocale,
          .directivesSig = directivesSig,
          .colorSig = blockColorSignature(environment),
          .disabledPrefixes = environment.userDefaults.disabledPrefixes.bits(),
          .multiLineBlocksDisabled = environment.userDefaults.multiLineBlocksDisabled,
          .allowRemoteMedia = environment.userDefaults.allowRemoteMedia};
}

}  // namespace

// Appends the rows in order and records one paragraph for each, empty rows included, so a
// paragraph's index is its row's index. With a cache, row strings are looked up before they are
// built; without one, each is built anew. Spacing, line numbers and the other attributes are taken
// from the rows at hand and not from the cached strings, which may have been built for a row at
// another line.
RichTextBlockString buildBlockString(const std::vector<RichTextBlockRow>& rows, double rowSpacing,
                                     const BlockEnvironment& environment,
                                     const BlockBuildServices& services,
                                     RichTextBlockRenderCache* rowCache) {
  kf::assertMain();
  RichTextBlockString result;
  // Made once for the whole build.
  const RowBuildContext context{.environment = environment,
                                .options = projectionOptions(environment),
                                .colors = systemColorsOf(services),
                                .services = {.renderCache = services.renderCache,
                                             .fonts = services.fonts,
                                             .measurer = services.measurer,
                                             .media = ApplicationMediaPort::shared(),
                                             .clock = TimerClockContext::current(),
                                             .systemColors = services.systemColors}};
  const std::vector<int64_t> directiveLines =
      rowCache != nullptr ? sortedFindDirectiveLines(environment.findDirectives)
                          : std::vector<int64_t>{};
  // Set exactly when there is a cache, the same condition under which the loop reads it.
  std::optional<RenderContextSignature> signature;
  if (rowCache != nullptr) {
    // Rows are keyed by the directives' order, not their lines: the note's directives are
    // hashed once, in that form.
    signature = blockContextSignature(
        environment, findDirectivesOrderSignature(environment.findDirectives, directiveLines));
  }
  // The mapping's text is written as JSON: once for every row key of the build.
  const kf::Text mappingText =
      rowCache != nullptr ? environment.prefixMapping.rawValue() : kf::Text();
  for (size_t index = 0; index < rows.size(); ++index) {
    const RichTextBlockRow& row = rows[index];
    const bool isLast = index + 1 == rows.size();

    std::shared_ptr<const BlockRowString> piece;
    if (rowCache != nullptr) {
      const int64_t atOrAbove = findDirectivesAtOrAbove(directiveLines, row.itemLineNumber);
      const RichTextBlockKey key = rowRenderKey(row, atOrAbove, mappingText, *signature);
      piece = rowCache->rowMemo().string(key);
      if (!piece) {
        rowCache->rowMemo().storeString(key, buildRowString(row, context));
        // Read back so that the piece is the memo's own string. Sharing it keeps the string alive
        // through this pass, whatever the memo lets go of later.
        piece = rowCache->rowMemo().string(key);
      }
    } else {
      piece = std::make_shared<const BlockRowString>(buildRowString(row, context));
    }
    const RowText& rowString = piece->text;

    // The range starts at the text's length so far, so it must be taken before the row is
    // appended. Rows "ab", "" and "c" get {0, 2}, {3, 0} and {4, 1}.
    BlockParagraph paragraph{.range = {result.text.length(), rowString.length()},
                             .spacingAfter = isLast ? 0 : rowSpacing,
                             .baseFont = piece->baseFont};
    // An empty row has no character to carry attributes, so its paragraph has none.
    if (rowString.length() > 0) {
      paragraph.attributes =
          BlockRowAttributes{.lineNumber = row.itemLineNumber,
                             .itemType = kf::Text(markup::rawValue(row.itemType)),
                             .sectionHeading = row.itemSectionHeading,
                             .blockName = row.itemBlockName};
    }
    result.text.append(rowString);
    // The line feed gets no attributes of its own, and none follows the last row, which has no
    // spacing after it either.
    if (!isLast) result.text.append(u"\n", formatting::TextAttributes{});
    result.paragraphs.push_back(std::move(paragraph));
  }
  return result;
}

size_t RichTextBlockKeyHash::operator()(const RichTextBlockKey& key) const {
  kf::Hasher hasher;
  hasher.combineInt(key.rowsSig);
  hasher.combineUInt(RenderContextSignatureHash{}(key.context));
  return static_cast<size_t>(hasher.finish());
}

// Hashes the rows with their real line numbers, unlike rowRenderKey, because the block's
// paragraphs carry those lines. A block that moves down a line is therefore assembled again,
// though from row strings that may still be cached.
int64_t blockRowsSignature(const std::vector<RichTextBlockRow>& rows, double rowSpacing,
                           const markup::PrefixMapping& prefixMapping) {
  kf::Hasher hasher;
  hasher.combineUInt(bitsOf(rowSpacing));
  combineUnits(hasher, prefixMapping.rawValue());
  for (const RichTextBlockRow& row : rows) combineRow(hasher, row);
  return static_cast<int64_t>(hasher.finish());
}

// Holds the colours that all rows share; a row's own colour is hashed in combineRow.
int64_t blockColorSignature(const BlockEnvironment& environment) {
  kf::Hasher hasher;
  hasher.combineInt(nsColorComponentsHash(environment.renderedText));
  hasher.combineInt(nsColorComponentsHash(environment.findReplacement));
  return static_cast<int64_t>(hasher.finish());
}

RichTextBlockKey blockRenderKey(const std::vector<RichTextBlockRow>& rows, double rowSpacing,
                                const BlockEnvironment& environment) {
  return {.rowsSig = blockRowsSignature(rows, rowSpacing, environment.prefixMapping),
          .context = blockContextSignature(environment,
                                           findDirectivesSignature(environment.findDirectives))};
}

const std::shared_ptr<RichTextBlockRenderCache>& RichTextBlockRenderCache::shared() {
  // Made on the first call and held for the rest of the program. Registering it with the
  // coordinator is what puts it within reach of memory trims.
  static const std::shared_ptr<RichTextBlockRenderCache> cache = [] {
    auto made = std::make_shared<RichTextBlockRenderCache>();
    sync::MemoryCoordinator::shared()->registerCache(made);
    return made;
  }();
  return cache;
}

void RichTextBlockRenderCache::trim(sync::CacheTrimLevel level) {
  // A light trim keeps everything; any other level empties both memos. Strings already handed out
  // stay valid, as their holders share ownership.
  if (level == sync::CacheTrimLevel::light) return;
  memo_.clear();
  rowMemo_.clear();
}

std::shared_ptr<const RichTextBlockString> blockString(const RichTextBlock& block,
                                                       const BlockEnvironment& environment,
                                                       const BlockBuildServices& services,
                                                       RichTextBlockRenderCache& cache) {
  return blockString(block, blockRenderKey(block.rows, block.rowSpacing, environment), environment,
                     services, cache);
}

// For callers that already have the key, which spares hashing the rows again. The key must come
// from this same block and environment, since the string is stored under it for later callers.
std::shared_ptr<const RichTextBlockString> blockString(const RichTextBlock& block,
                                                       const RichTextBlockKey& key,
                                                       const BlockEnvironment& environment,
                                                       const BlockBuildServices& services,
                                                       RichTextBlockRenderCache& cache) {
  if (auto found = cache.memo().string(key)) return found;
  // The cache is passed on for the row strings: after an edit in one row the block's key misses,
  // but the rows whose keys are unchanged are not built again.
  cache.memo().storeString(
      key, buildBlockString(block.rows, block.rowSpacing, environment, services, &cache));
  return cache.memo().string(key);
}

// Cuts one row back out of the joined string, without its line feed, so it can be measured alone.
// An index past the last paragraph gives an empty row.
RowText blockRowText(const RichTextBlockString& string, size_t index) {
  RowText row;
  if (index >= string.paragraphs.size()) return row;
  const kf::Range range = string.paragraphs[index].range;
  for (const formatting::AttributeRun& run : string.text.attributed.runs()) {
    // Runs can cross row borders, so each is clipped to the row: for the row {3, 2} a run {1, 3}
    // leaves only the unit at 3. Runs that merely touch the row are skipped below.
    const int64_t start = std::max(run.range.location, range.location);
    const int64_t end =
        std::min(run.range.location + run.range.length, range.location + range.length);
    if (end <= start) continue;
    row.attributed.append(formatting::AttributedText(
        string.text.text().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)),
        run.attributes));
  }
  for (const RowSpan& span : string.text.spans) {
    const int64_t start = std::max(span.range.location, range.location);
    const int64_t end =
        std::min(span.range.location + span.range.length, range.location + range.length);
    if (end <= start) continue;
    // Spans carry positions and must be counted from the row's start: in the row {3, 2} a span {4,
    // 1} becomes {1, 1}. The runs above need no such step, as they are appended in order.
    row.spans.push_back({{start - range.location, end - start}, span.value});
  }
  return row;
}

double measureBlockString(const RichTextBlockString& string, double width,
                          const TextMeasurer& measurer) {
  // Written as a negation so that a width that is not a number also gives 0.
  if (!(width > 0) || string.text.length() == 0) return 0;
  double height = 0;
  for (size_t index = 0; index < string.paragraphs.size(); ++index) {
    const BlockParagraph& paragraph = string.paragraphs[index];
    // An empty row still takes up a line, as high as its base font's.
    height += paragraph.range.length == 0
                  ? measurer.metrics(paragraph.baseFont).lineHeight
                  : measurer.height(blockRowText(string, index), width, false);
    height += paragraph.spacingAfter;
  }
  // Rounded up once, after the sum: two rows of 17.2 with a spacing of 6 make 40.4 and give 41,
  // where rounding each row would give 42.
  return std::ceil(height);
}

namespace {

double keyedBlockHeight(const RichTextBlock& block, const RichTextBlockKey& key, double width,
                        const BlockEnvironment& environment, const BlockBuildServices& services,
                        RichTextBlockRenderCache& cache) {
  // Widths that fall in one bucket share a height, the one measured for the first of them.
  const RichTextBlockRenderCache::Memo::HeightKey heightKey{key, widthBucket(width)};
  if (const std::optional<double> cached = cache.memo().height(heightKey)) return *cached;
  double height = measureBlockString(*blockString(block, key, environment, services, cache), width,
                                     services.measurer);
  // A block whose only row is empty has no text and measures 0; it gets the default line height
  // for that row's size instead. A block without rows stays at 0.
  if (!(height > 0)) {
    height = block.rows.empty()
                 ? 0
                 : cachedDefaultLineHeight(environment.fontFamily, block.rows.front().fontSize,
                                           services.fonts, services.measurer);
  }
  // A height of 0 is not stored, so it is worked out again on the next call.
  if (height > 0) cache.memo().storeHeight(heightKey, height);
  return height;
}

}  // namespace

double blockHeight(const RichTextBlock& block, double width, const BlockEnvironment& environment,
                   const BlockBuildServices& services, RichTextBlockRenderCache& cache) {
  return keyedBlockHeight(block, blockRenderKey(block.rows, block.rowSpacing, environment), width,
                          environment, services, cache);
}

std::optional<double> blockProposedHeight(const RichTextBlock& block, std::optional<double> width,
                                          const BlockEnvironment& environment,
                                          const BlockBuildServices& services,
                                          RichTextBlockRenderCache& cache) {
  // Checked before the key is made, because the key hashes the text of all the rows.
  if (!width || !std::isfinite(*width) || !(*width > 0)) return std::nullopt;
  return blockProposedHeight(block, blockRenderKey(block.rows, block.rowSpacing, environment),
                             width, environment, services, cache);
}

std::optional<double> blockProposedHeight(const RichTextBlock& block, const RichTextBlockKey& key,
                                          std::optional<double> width,
                                          const BlockEnvironment& environment,
                                          const BlockBuildServices& services,
                                          RichTextBlockRenderCache& cache) {
  // Checked here too, since callers with a key of their own come straight to this overload.
  if (!width || !std::isfinite(*width) || !(*width > 0)) return std::nullopt;
  const double height = keyedBlockHeight(block, key, *width, environment, services, cache);
  // A block without rows proposes no height, rather than a height of 0.
  if (!(height > 0)) return std::nullopt;
  return height;
}

// Gives the ranges grouped by directive, in the order of the directives and not by position; two
// directives that match the same text both add their range.
std::vector<kf::Range> blockFindHighlights(const RichTextBlockString& string,
                                           const std::vector<markup::FindDirective>& directives) {
  std::vector<kf::Range> highlights;
  // The block's text is folded once for all the directives, where each term's search folded it
  // again: a note holds many directives, and most terms occur in no block.
  std::optional<kf::FoldedSearchText> folded;
  for (const markup::FindDirective& directive : directives) {
    if (directive.replacement) continue;  // already baked into the rows
    if (directive.searchTerm.empty()) continue;
    // Folded at the first directive that has something to search for, so a block with none doesn't
    // pay for it.
    if (!folded) folded.emplace(string.text.text());
    if (!folded->mayFind(directive.searchTerm)) continue;
    for (const kf::Range& range : folded->findAll(directive.searchTerm)) {
      // The row in which a match starts decides its scope, even if the match runs on past that
      // row. A match that starts on a line feed has no row and is judged as plain text without a
      // heading or block name.
      const std::optional<BlockRowAttributes> attributes = string.attributesAt(range.location);
      search::FindReplaceEngine::ItemScope scope{.itemType = markup::ItemType::plainText};
      if (attributes) {
        scope.itemType = markup::itemTypeFromRawValue(attributes->itemType)
                             .value_or(markup::ItemType::plainText);
        scope.lineNumber = attributes->lineNumber;
        scope.sectionHeading = attributes->sectionHeading;
        scope.blockName = attributes->blockName;
      }
      if (search::FindReplaceEngine::directiveApplies(directive, scope)) {
        highlights.push_back(range);
      }
    }
  }
  return highlights;
}

}  // namespace kestrow::rendered
