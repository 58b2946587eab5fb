/*
 * Turns one line of text and its inline segments into the styled string a row draws.
 * makeAttributedString walks the text with a cursor: stretches between special segments go through
 * plainRun, while note links, metadata and embeds go through segmentRun, and the pieces are
 * appended in text order. A line without special segments can take wholeRowFastPath, which is a
 * single plainRun. plainRun works through two cache levels: finished strings under the full style
 * and, beneath them, parse and typography results that stay valid when only font or colour
 * changes. What lasts between calls is kept in the render cache handed in with the services.
 */
#include "app/rendered/rows/RichTextRow.h"

#include <algorithm>
#include <cmath>

#include <glib.h>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/ColorSwatches.h"
#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/TextMeasurer.h"
#include "app/sync/RenderCache.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "core/formatting/InlineAttributedBuilder.h"
#include "core/formatting/InlineExportContext.h"
#include "core/formatting/InlineFormatter.h"
#include "core/formatting/TextStylizer.h"
#include "core/math/KestrowRenderer.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

using formatting::AttributedText;
using formatting::Font;
using formatting::InlineSegment;
using formatting::TextAttributes;

constexpr kf::Rgba highlightYellow{.red = 1, .green = 0.8, .blue = 0, .alpha = 0.4};

// Ties a source range to the segment it came from. The pointer borrows from the vector given to
// specialRecords, so a record must not outlive that vector.
struct SpecialRecord {
  kf::Range range;
  const InlineSegment* segment = nullptr;
};

// The base font and the inline styling both get their options here, so they are worked out from
// the same values. The colour is textColor, not the row's own foregroundColor, which runColor
// resolves for the run's base attributes.
formatting::InlineAttributedBuilder::Options styleOptions(const RowBuildInputs& inputs) {
  return {.fontFamily = inputs.fontFamily,
          .fontSize = inputs.fontSize,
          .foregroundColor = inputs.textColor,
          .fontWeight = nsFontWeight(inputs.fontWeight.value_or(formatting::fontWeightRegular)),
          .isItalic = inputs.isItalic,
          .isStrikethrough = inputs.isStrikethrough,
          .inlineFormattingEnabled = !inputs.inlineFormattingDisabled,
          .highlightBackground = highlightYellow,
          .inlineCodeBackground = inputs.textColor.withAlpha(0.06),
          .linkColor = std::nullopt};
}

Font rowBaseFont(const RowBuildInputs& inputs, const formatting::FontCatalog& fonts) {
  return formatting::InlineAttributedBuilder::baseFont(styleOptions(inputs), fonts);
}

kf::Rgba runColor(const RowBuildInputs& inputs) {
  return inputs.foregroundColor.value_or(inputs.textColor);
}

// Reads one UTF-16 unit, so half of a surrogate pair comes back as it is. Offsets outside the text
// give nullopt, which lets callers ask for cursor - 1 at the start of a line.
std::optional<char32_t> unitAt(kf::TextView text, int64_t offset) {
  if (offset < 0 || offset >= static_cast<int64_t>(text.size())) return std::nullopt;
  return static_cast<char32_t>(text[static_cast<size_t>(offset)]);
}

formatting::ContextCharacter contextOf(std::optional<char32_t> unit) {
  if (!unit) return std::nullopt;
  return kf::Text(1, static_cast<char16_t>(*unit));
}

// Does the work that depends on text and typography but not on font or colour, so the result can
// be kept under the smaller key and reused when just the style changes. Parsing comes first,
// typography then runs on the clean text, and the format ranges are carried over to the final
// text.
sync::RenderCacheEntry computeEntry(kf::TextView run, const sync::RenderCacheKey& key) {
  sync::RenderCacheEntry entry;
  if (!key.inlineFormattingDisabled) entry.formatResult = *formatting::InlineFormatter::parse(run);
  entry.cleanText = entry.formatResult ? entry.formatResult->text() : kf::Text(run);
  if (!key.smartTypography) {
    entry.displayText = entry.cleanText;
    return entry;
  }
  formatting::StylizeOptions options{.precedingChar = contextOf(key.precedingChar),
                                     .followingChar = contextOf(key.followingChar),
                                     .trimTrailing = key.trimTrailing};
  if (entry.formatResult) {
    // Inline code is to keep its characters as typed. These ranges count in cleanText, which is
    // the text the stylizer is given.
    for (const auto& format : entry.formatResult->formats()) {
      if (format.style == formatting::InlineStyle::code) {
        options.protectedRanges.push_back(format.range);
      }
    }
  }
  entry.stylizationResult =
      formatting::TextStylizer::stylize(entry.cleanText, key.typographyLocale, options);
  entry.displayText = entry.stylizationResult->text;
  if (entry.formatResult) {
    std::vector<formatting::InlineFormat> remapped;
    // Stylizing can change the length of the text, so ranges measured in cleanText may no longer
    // fit displayText. If a replacement near the start drops two units, a format at 10 has to be
    // applied at 8.
    for (const auto& format : entry.formatResult->formats()) {
      remapped.push_back(
          {.range = entry.stylizationResult->rangeMap.remap(format.range), .style = format.style});
    }
    entry.remappedFormats = std::move(remapped);
  }
  return entry;
}

// Swatches whose literal is no longer where it was computed (a link before it was shortened)
// would land in the wrong place: they are left out.
std::vector<formatting::StylizationAnnotation> swatchesStillInPlace(
    const std::vector<formatting::StylizationAnnotation>& annotations, kf::TextView text) {
  std::vector<formatting::StylizationAnnotation> kept;
  for (const auto& annotation : annotations) {
    const auto location = annotation.range.location;
    // The bounds come first, as a shortened text may end before the location. A '#' at that place
    // is the sign that the colour literal is still there.
    if (location >= 0 && location < static_cast<int64_t>(text.size()) &&
        text[static_cast<size_t>(location)] == u'#') {
      kept.push_back(annotation);
    }
  }
  return kept;
}

// What surrounds a plain stretch in its line. Typography can depend on the neighbours, so they are
// part of both cache keys: the same words before a link and at the end of a line are separate
// entries.
struct PlainRunContext {
  std::optional<char32_t> precedingChar;
  std::optional<char32_t> followingChar;
  bool trimTrailing = true;
};

// Looks for a finished string, then for the parse and typography result, and computes only what
// neither level holds. Both are stored, so a row that differs only in font or colour still finds
// the second.
PlainRowString plainRun(kf::TextView run, const PlainRunContext& context,
                        const RowBuildInputs& inputs, const RowBuildServices& services) {
  // An input that alters the finished string has to be in this key, or a row could get a string of
  // another style. The row's colour and the default colour are separate parts because inline
  // styling uses the default one even when the row has its own.
  const sync::RenderCacheFullKey fullKey{
      .content = kf::Text(run),
      .smartTypography = inputs.smartTypography,
      .inlineFormattingDisabled = inputs.inlineFormattingDisabled,
      .typographyLocale = inputs.typographyLocale,
      .fontFamily = inputs.fontFamily,
      .fontSize = inputs.fontSize,
      .foregroundColorHash =
          inputs.foregroundColor ? colorComponentsHash(*inputs.foregroundColor) : 0,
      .defaultTextColorHash = nsColorComponentsHash(inputs.textColor),
      .fontWeight = fontWeightKey(inputs.fontWeight),
      .isItalic = inputs.isItalic,
      .isStrikethrough = inputs.isStrikethrough,
      .precedingChar = context.precedingChar,
      .followingChar = context.followingChar,
      .trimTrailing = context.trimTrailing,
  };
  // Every stylization may hyphenate, so the flag follows the typography setting.
  const bool hyphenate = inputs.smartTypography;
  if (auto cached = services.renderCache.cachedAttributedString(fullKey)) {
    return {std::move(cached->attributedString), *cached->baseFont, hyphenate};
  }
  const sync::RenderCacheKey key{.content = kf::Text(run),
                                 .smartTypography = inputs.smartTypography,
                                 .inlineFormattingDisabled = inputs.inlineFormattingDisabled,
                                 .typographyLocale = inputs.typographyLocale,
                                 .precedingChar = context.precedingChar,
                                 .followingChar = context.followingChar,
                                 .trimTrailing = context.trimTrailing};
  std::optional<sync::RenderCacheEntry> entry = services.renderCache.cachedEntry(key);
  if (!entry) {
    entry = computeEntry(run, key);
    services.renderCache.storeEntry(*entry, key);
  }
  const Font font = rowBaseFont(inputs, services.fonts);
  auto attributed = std::make_shared<AttributedText>(
      entry->displayText, TextAttributes{.font = font,
                                         .foregroundColor = runColor(inputs),
                                         .isStrikethrough = inputs.isStrikethrough});
  std::vector<formatting::InlineFormat> formats;
  // Remapped ranges exist only after stylizing. Without it displayText equals cleanText, so the
  // parser's own ranges fit as they are.
  if (entry->remappedFormats) {
    formats = *entry->remappedFormats;
  } else if (entry->formatResult) {
    formats = entry->formatResult->formats();
  }
  formatting::InlineAttributedBuilder::applyInlineStyling(*attributed, font, formats, {},
                                                          styleOptions(inputs), services.fonts);
  // Runs after the inline styling because the check must read the text that styling leaves behind,
  // which is also the text the swatches go into.
  if (entry->stylizationResult) {
    insertColorSwatches(
        swatchesStillInPlace(entry->stylizationResult->annotations, attributed->text()),
        *attributed, font);
  }
  // From here on the string is shared through the cache, so it is made const before it is stored:
  // a later change would show in other rows.
  std::shared_ptr<const AttributedText> shared = std::move(attributed);
  services.renderCache.storeAttributedString(shared, std::make_shared<const Font>(font), fullKey);
  return {std::move(shared), font, hyphenate};
}

void appendPlain(RowText& result, const PlainRowString& plain) { result.append(plain.rowText()); }

// Keeps the segments that have a source range, in order of position. The sort is stable, so of two
// records starting at the same place the one listed first is drawn first, and the other gets only
// what lies beyond it.
std::vector<SpecialRecord> specialRecords(const std::vector<InlineSegment>& segments) {
  std::vector<SpecialRecord> records;
  for (const InlineSegment& segment : segments) {
    if (const auto range = segment.spanSourceRange()) records.push_back({*range, &segment});
  }
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return a.range.location < b.range.location;
  });
  return records;
}

// Dereferences inputs.theme, which segmentRun has checked. Three pairs give chip, thin space,
// chip, thin space, chip; no pairs give an empty run.
RowText metadataRun(const formatting::InlineMetadataSpan& metadata, const Font& font,
                    const RowBuildInputs& inputs, const RowBuildServices& services) {
  RowText run;
  const themes::SystemColors& colors =
      services.systemColors != nullptr ? *services.systemColors : themes::SystemColors::shared();
  for (size_t index = 0; index < metadata.pairs.size(); ++index) {
    if (index > 0) run.append(u"\u2009", TextAttributes{.font = font});
    const auto& pair = metadata.pairs[index];
    const auto chip =
        themes::ReservedKeyPresentation::presentation(pair.key, pair.value, *inputs.theme);
    run.appendAttachment(RichTextRow::makeMetadataChip(
        chip.text, themes::drawnColor(chip.color, colors), font, services.measurer));
  }
  return run;
}

// The input convention and the clock come from shared editor state, not from the row inputs. The
// clock is held in a local declared before the evaluator, so it outlives it.
kf::Text inlineMath(kf::TextView content) {
  const math::MathInputConvention convention = editor::assist::sharedMathInputConvention();
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  const math::MathEvaluator evaluator(convention, *clock);
  return kf::toUtf16(math::KestrowRenderer::inlineMathText(kf::toUtf8(content), evaluator));
}

RowText embedRun(const formatting::InlineEmbedSpan& embed, kf::TextView sourceText,
                 const Font& font, const RowBuildInputs& inputs, const RowBuildServices& services) {
  const kf::Rgba color = runColor(inputs);
  const std::string content = kf::toUtf8(embed.content.rawText);
  const auto plain = [&](kf::TextView text, const Font& runFont) {
    RowText run;
    run.append(RichTextRow::makePlainRun(text, runFont, color, inputs.isStrikethrough));
    return run;
  };
  // A media embed in a table cell ends here either way: without a renderer, or when it returns
  // nothing, the cell shows the source text and never reaches the attachment code below.
  if (inputs.tableCellMode && embed.type == formatting::InlineEmbedType::media) {
    if (inputs.cellMediaRenderer) {
      if (auto rendered = inputs.cellMediaRenderer(content, font, color)) return *rendered;
    }
    return plain(sourceText, font);
  }
  // Unlike media, math goes on to the switch when the cell renderer returns nothing, and is then
  // shown as inline math text.
  if (inputs.tableCellMode && embed.type == formatting::InlineEmbedType::math &&
      inputs.cellMathRenderer) {
    if (auto rendered = inputs.cellMathRenderer(embed, font, color)) return *rendered;
  }
  switch (embed.type) {
    case formatting::InlineEmbedType::code:
      return plain(embed.content.rawText,
                   Font{.kind = formatting::FontKind::monospacedSystem, .size = font.size});
    case formatting::InlineEmbedType::media: {
      if (inputs.isCompactMediaPreview) {
        return compactMediaRun(content, font, color, services.measurer);
      }
      return makeInlineMediaAttachment(
          {.mediaMaxHeight = inputs.mediaMaxHeight,
           .content = content,
           .baseFont = font,
           .color = color,
           .vault = inputs.vaultURL,
           .storedImage = inputs.storedImage ? inputs.storedImage(content) : nullptr},
          services.media, services.measurer);
    }
    case formatting::InlineEmbedType::math:
      return plain(inlineMath(embed.content.rawText), font);
    case formatting::InlineEmbedType::timer:
      return inlineTimerRun(
          {.content = embed.content.rawText,
           .sourceText = kf::Text(sourceText),
           .languageHint = embed.languageHint,
           .now = inputs.timerNow.value_or(kf::Date::now()),
           .startDate =
               inputs.timerStartDate ? inputs.timerStartDate(embed.content.rawText) : std::nullopt,
           .baseFont = font,
           .color = color,
           .errorColor = inputs.errorColor,
           .isStrikethrough = inputs.isStrikethrough,
           .timerVaultPath = inputs.timerVaultPath,
           .timerLineNumber = inputs.timerLineNumber,
           .isCompactMediaPreview = inputs.isCompactMediaPreview},
          services.clock, services.measurer);
  }
  return plain(sourceText, font);
}

// Tries note link, then metadata, and takes whatever is left for an embed, so the segment must be
// one of these three kinds.
RowText segmentRun(const InlineSegment& segment, kf::TextView sourceText, const Font& font,
                   const RowBuildInputs& inputs, const RowBuildServices& services) {
  if (const auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
    return RichTextRow::makeNoteLinkRun(*link, font, inputs.isStrikethrough, inputs.linkColor,
                                        inputs.unresolvedLinkColor);
  }
  if (const auto* metadata = segment.getIf<formatting::InlineMetadataSpan>()) {
    if (inputs.tableCellMode) {
      RowText run;
      run.append(
          RichTextRow::makePlainRun(sourceText, font, runColor(inputs), inputs.isStrikethrough));
      return run;
    }
    // The run is empty here, yet the caller still moves its cursor past the segment, so the
    // metadata is absent from the line instead of showing as source text.
    if (inputs.theme == nullptr) return {};
    return metadataRun(*metadata, font, inputs, services);
  }
  return embedRun(segment.get<formatting::InlineEmbedSpan>(), sourceText, font, inputs, services);
}

}  // namespace

// Works on a copy, so the cache entry stays as it is whatever is later done to the row text.
// Without a cached string the result is empty.
RowText PlainRowString::rowText() const {
  RowText text;
  if (attributed) text.attributed = *attributed;
  if (hyphenate) text.addSpan({0, text.length()}, RowSpan::Hyphenation{});
  return text;
}

namespace RichTextRow {

bool needsFullBuild(const std::vector<InlineSegment>& segments) {
  return std::any_of(segments.begin(), segments.end(),
                     [](const InlineSegment& segment) { return segment.isOpaque(); });
}

// The cursor marks the end of the text already dealt with and never moves back. For a line of 20
// units with a link from 5 to 12, the loop adds plain text 0 to 5 and the link, and the code after
// it adds 12 to 20.
RowBuildResult makeAttributedString(const RowBuildInputs& inputs,
                                    const RowBuildServices& services) {
  const Font font = rowBaseFont(inputs, services.fonts);
  const kf::TextView text = inputs.text;
  const auto textLength = static_cast<int64_t>(text.size());
  RowBuildResult result{.baseFont = font};
  int64_t cursor = 0;
  for (const SpecialRecord& record : specialRecords(inputs.segments)) {
    // Keeps substr within the text: with 10 units, a range of 8 to 14 becomes 8 to 10, and one of
    // 12 to 14 becomes 10 to 10 and is skipped.
    const int64_t location = std::clamp<int64_t>(record.range.location, 0, textLength);
    const int64_t end = std::clamp<int64_t>(record.range.end(), 0, textLength);
    // With records at 2 to 6 and 4 to 9, the second starts at 6 and has 6 to 9 as its source text.
    // A record wholly inside the first is skipped.
    const int64_t start = std::max(cursor, location);
    if (start >= end) continue;
    if (cursor < location) {
      appendPlain(result.string, plainRun(text.substr(static_cast<size_t>(cursor),
                                                      static_cast<size_t>(location - cursor)),
                                          {.precedingChar = unitAt(text, cursor - 1),
                                           .followingChar = unitAt(text, location),
                                           .trimTrailing = false},
                                          inputs, services));
    }
    const kf::TextView sourceText =
        text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    result.string.append(segmentRun(*record.segment, sourceText, font, inputs, services));
    cursor = std::max(end, cursor);
  }
  // The rest of the line, or all of it when there were no records. An empty line adds nothing and
  // returns an empty string with its base font.
  if (cursor < textLength) {
    appendPlain(result.string, plainRun(text.substr(static_cast<size_t>(cursor)),
                                        {.precedingChar = unitAt(text, cursor - 1),
                                         .followingChar = std::nullopt,
                                         .trimTrailing = true},
                                        inputs, services));
  }
  return result;
}

// Passes the context makeAttributedString uses for a line without records: no neighbours and
// trimTrailing on. The two must stay alike, or the same line would be cached twice.
PlainRowString wholeRowFastPath(const RowBuildInputs& inputs, const RowBuildServices& services) {
  return plainRun(inputs.text, {.trimTrailing = true}, inputs, services);
}

AttributedText makePlainRun(kf::TextView text, const Font& font, kf::Rgba color,
                            bool isStrikethrough) {
  return AttributedText(
      kf::Text(text),
      TextAttributes{.font = font, .foregroundColor = color, .isStrikethrough = isStrikethrough});
}

// The label has to be appended before a span or link is set, as those refer to positions in it, so
// each branch begins with append.
RowText makeNoteLinkRun(const formatting::NoteLinkSpan& link, const Font& font,
                        bool isStrikethrough, kf::Rgba linkColor, kf::Rgba unresolvedLinkColor) {
  const kf::Text label = link.displayLabel();
  RowText run;
  const auto append = [&](kf::Rgba color) {
    run.append(makePlainRun(label, font, color, isStrikethrough));
  };
  const kf::Range whole{0, static_cast<int64_t>(label.size())};
  std::visit(
      [&]<class Resolution>(const Resolution& resolution) {
        using formatting::NoteLinkResolution;
        if constexpr (std::is_same_v<Resolution, NoteLinkResolution::Resolved>) {
          append(linkColor);
          run.addSpan(whole, RowSpan::Underline{UnderlineStyle::single});
          // The note's vault path, as a note preview's link has it: its title alone would open
          // the first note of that title, in whatever folder.
          const kf::Text url = formatting::InlineExportContext::kestrowHref(
              resolution.vaultPath,
              link.fragment ? std::optional<kf::TextView>(*link.fragment) : std::nullopt);
          // An address GLib can't parse is not attached: the label keeps its link colour and
          // underline but carries no link.
          if (g_uri_is_valid(kf::toUtf8(url).c_str(), G_URI_FLAGS_NONE, nullptr)) {
            run.attributed.setLink(whole, url);
          }
        } else if constexpr (std::is_same_v<Resolution, NoteLinkResolution::Ambiguous>) {
          append(linkColor);
          run.addSpan(whole, RowSpan::Underline{UnderlineStyle::dotted});
        } else if constexpr (std::is_same_v<Resolution, NoteLinkResolution::Missing>) {
          append(unresolvedLinkColor);
          run.addSpan(whole, RowSpan::Underline{UnderlineStyle::dotted});
          run.addSpan(whole, RowSpan::CreateLink{link.target});
          run.addSpan(whole, RowSpan::ToolTip{kf::trf(
                                 "Create \"%@\"",
                                 "Tool tip of a link to a note that does not exist yet; a click "
                                 "creates the note",
                                 link.target)});
        } else {
          append(unresolvedLinkColor);
          run.addSpan(whole, RowSpan::Underline{UnderlineStyle::dotted});
        }
      },
      link.resolution.value);
  return run;
}

ChipAttachment makeMetadataChip(kf::TextView text, kf::Rgba color, const Font& baseFont,
                                const TextMeasurer& measurer) {
  // The chip font is 82 percent of the base size but at least 9: a base of 13 gives 10.66, a base
  // of 10 gives 9 instead of 8.2.
  const Font chipFont{.kind = formatting::FontKind::system,
                      .size = std::max(baseFont.size * 0.82, 9.0),
                      .weight = 500};
  const double textWidth = measurer.width(text, chipFont);
  const double textHeight = measurer.metrics(chipFont).lineHeight;
  // Text sizes are rounded up before the padding is added: a text 30.3 wide and 12.4 high gives a
  // pill of 43 by 17.
  const double width = std::ceil(textWidth) + 12;
  const double height = std::ceil(textHeight) + 4;
  const double capHeight = measurer.metrics(baseFont).capHeight;
  // The offset centres the pill on the capitals of the base font. With a cap height of 9 and a
  // pill height of 17 it is -4, so the pill spans -4 to 13 around the middle at 4.5.
  return {.text = kf::Text(text),
          .color = color,
          .font = chipFont,
          .bounds = {0, (capHeight - height) * 0.5, width, height}};
}

}  // namespace RichTextRow

}  // namespace kestrow::rendered
