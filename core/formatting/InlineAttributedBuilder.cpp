/*
 * Builds styled text in a fixed order: base font, emphasis and code formats, highlights, then
 * links. The order matters because formats and highlights are given as offsets into the display
 * text, and link shortening changes those offsets. Later steps overwrite the same attribute set by
 * earlier ones. The link helpers work on plain text alone and decide what a detected link shows,
 * while its full URL is kept as the link attribute.
 */
#include "core/formatting/InlineAttributedBuilder.h"

#include <algorithm>
#include <array>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/LinkDetector.h"
#include "core/formatting/UrlAuthority.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Unicode.h"

namespace kestrow::formatting::InlineAttributedBuilder {

namespace {

// Counted before zero width spaces are added, so the final text can hold more characters.
constexpr int64_t maxLinkDisplayCharacters = 50;

// Must be lower case, since names are lowered before they are compared.
constexpr std::array<std::u16string_view, 9> trackingParameterNames = {
    u"fbclid", u"gclid", u"dclid", u"msclkid", u"mc_eid", u"mc_cid", u"igshid", u"_ga", u"_gl"};

bool isBold(const Font& font) { return font.weight >= fontWeightBold; }

// The font with the bold trait, or the font unchanged when a named family has no bold face.
// System fonts always have one.
Font withBold(Font font, const FontCatalog& fonts) {
  if (font.kind == FontKind::named && !fonts.hasFace(font.family, true, font.isItalic)) {
    return font;
  }
  font.weight = std::max(font.weight, fontWeightBold);
  return font;
}

// Looks for an italic face at the font's present boldness, so bold has to be applied first when
// both are wanted. A named family with a bold face but no bold italic one then stays bold and
// upright.
Font withItalic(Font font, const FontCatalog& fonts) {
  if (font.kind == FontKind::named && !fonts.hasFace(font.family, isBold(font), true)) {
    return font;
  }
  font.isItalic = true;
  return font;
}

bool fitsText(kf::Range range, int64_t length) {
  return range.location >= 0 && range.length >= 0 && range.location <= length &&
         range.length <= length - range.location;
}

void applyFormat(AttributedText& text, const Font& baseFont, const InlineFormat& format,
                 const Options& options, const FontCatalog& fonts) {
  switch (format.style) {
    case InlineStyle::italic:
      text.setFont(format.range, withItalic(baseFont, fonts));
      break;
    case InlineStyle::bold:
      text.setFont(format.range, withBold(baseFont, fonts));
      break;
    case InlineStyle::boldItalic:
      text.setFont(format.range, withItalic(withBold(baseFont, fonts), fonts));
      break;
    case InlineStyle::code:
      // A fresh font, so code inside a bold or italic item takes neither trait from the base font.
      text.setFont(format.range, Font{.kind = FontKind::monospacedSystem,
                                      .size = options.fontSize,
                                      .weight = fontWeightRegular});
      text.setBackgroundColor(format.range, options.inlineCodeBackground);
      break;
  }
}

void applyLinks(AttributedText& text, const Options& options) {
  const std::vector<LinkMatch> matches = detectLinks(text.text());
  // From the last to the first, so a replacement never moves a match still to come.
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    // A copy is needed because the replacement below changes the text it is taken from.
    const kf::Text linkText = text.text().substr(static_cast<size_t>(match->range.location),
                                                 static_cast<size_t>(match->range.length));
    kf::Range linkRange = match->range;
    if (const auto display = shortenedLinkDisplay(match->url, linkText)) {
      text.replaceCharacters(match->range, *display);
      // The link and its colour must cover the short form. If 60 units become 40, keeping the old
      // length would run 20 units into the text behind the link, or past its end.
      linkRange.length = static_cast<int64_t>(display->size());
    }
    text.setLink(linkRange, match->url);
    if (options.linkColor) text.setForegroundColor(linkRange, *options.linkColor);
  }
}

}  // namespace

Font baseFont(const Options& options, const FontCatalog& fonts) {
  if (!options.fontFamily.empty() && fonts.hasFamily(options.fontFamily)) {
    Font font{.kind = FontKind::named, .family = options.fontFamily, .size = options.fontSize};
    // A named font otherwise keeps the regular default, so a weight of 600 has no effect on it.
    if (options.fontWeight == fontWeightBold) font = withBold(font, fonts);
    if (options.isItalic) font = withItalic(font, fonts);
    return font;
  }
  Font font{.kind = FontKind::system, .size = options.fontSize, .weight = options.fontWeight};
  if (options.isItalic) font = withItalic(font, fonts);
  return font;
}

Result build(kf::TextView text, const Options& options,
             const std::vector<kf::Range>& highlightRanges, const FontCatalog& fonts) {
  const Font font = baseFont(options, fonts);
  kf::Text displayText;
  std::vector<InlineFormat> formats;
  if (options.inlineFormattingEnabled) {
    const ParseCacheBox parsed = InlineFormatter::cachedParse(text);
    // Formats refer to the parsed text with its markers removed, so both must come from the same
    // parse.
    displayText = parsed->text();
    formats = parsed->formats();
  } else {
    displayText = kf::Text(text);
  }
  AttributedText attributed(std::move(displayText),
                            TextAttributes{.font = font,
                                           .foregroundColor = options.foregroundColor,
                                           .isStrikethrough = options.isStrikethrough});
  applyInlineStyling(attributed, font, formats, highlightRanges, options, fonts);
  // Copied before the styled text is moved into the result, and after links were shortened.
  kf::Text finalText = attributed.text();
  return {.attributedString = std::move(attributed),
          .baseFont = font,
          .displayText = std::move(finalText)};
}

void applyInlineStyling(AttributedText& attributedString, const Font& baseFont,
                        const std::vector<InlineFormat>& formats,
                        const std::vector<kf::Range>& highlightRanges, const Options& options,
                        const FontCatalog& fonts) {
  const int64_t length = attributedString.length();
  for (const InlineFormat& format : formats) {
    if (!fitsText(format.range, length)) continue;
    applyFormat(attributedString, baseFont, format, options, fonts);
  }
  for (const kf::Range& range : highlightRanges) {
    if (range.length < 1 || !fitsText(range, length)) continue;
    attributedString.setBackgroundColor(range, options.highlightBackground);
  }
  // Has to come last, as replacing link text shifts every offset behind it.
  applyLinks(attributedString, options);
}

std::optional<kf::Text> shortenedLinkDisplay(kf::TextView url, kf::TextView linkText) {
  // Eight units are enough to recognise the longer of the two schemes in any case.
  const kf::Text lowered = kf::lowerPosix(linkText.substr(0, 8));
  kf::TextView rest = linkText;
  if (lowered.starts_with(u"https://")) {
    rest.remove_prefix(8);
  } else if (lowered.starts_with(u"http://")) {
    rest.remove_prefix(7);
  }
  kf::TextView fragment;
  // The fragment is cut off before the query is sought, because a "?" behind the "#" belongs to
  // the fragment.
  if (const size_t hash = rest.find(u'#'); hash != kf::TextView::npos) {
    fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
  }
  kf::TextView query;
  if (const size_t question = rest.find(u'?'); question != kf::TextView::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.ends_with(u'/')) rest.remove_suffix(1);
  kf::Text shortened(rest);
  if (const kf::Text cleaned = stripTrackingParameters(query); !cleaned.empty()) {
    shortened += u'?';
    shortened += cleaned;
  }
  shortened += fragment;
  // Compared before break opportunities are added, so a link that needs no shortening keeps its
  // text even when it contains "_" or "-".
  if (shortened == linkText) return std::nullopt;
  if (kf::charCount(shortened) <= maxLinkDisplayCharacters) {
    return insertBreakOpportunities(shortened);
  }
  kf::Text head = urlHost(url).value_or(kf::Text());
  head += u"/\u2026";
  // The host "example.com" makes a head of 13 characters, which leaves room for the last 37 of the
  // shortened text. A host of 48 characters or more leaves none, and the head is shown alone, even
  // beyond the limit.
  const int64_t room = maxLinkDisplayCharacters - kf::charCount(head);
  if (room < 1) return insertBreakOpportunities(head);
  return insertBreakOpportunities(head + kf::suffixChars(shortened, room));
}

// In "a=1&&gclid=2" the empty piece is kept and the last one dropped, which gives "a=1&".
kf::Text stripTrackingParameters(kf::TextView query) {
  if (query.empty()) return kf::Text(query);
  kf::Text kept;
  bool isFirst = true;
  size_t start = 0;
  while (true) {
    const size_t ampersand = query.find(u'&', start);
    const kf::TextView piece = query.substr(
        start, ampersand == kf::TextView::npos ? kf::TextView::npos : ampersand - start);
    // A piece without "=" is taken whole as the name.
    if (!isTrackingParameter(piece.substr(0, piece.find(u'=')))) {
      // A flag is used because the kept text may still be empty after a kept empty piece: "&a=1"
      // must come back with its "&".
      if (!isFirst) kept += u'&';
      kept += piece;
      isFirst = false;
    }
    if (ampersand == kf::TextView::npos) break;
    start = ampersand + 1;
  }
  return kept;
}

bool isTrackingParameter(kf::TextView name) {
  const kf::Text lowered = kf::lowerPosix(name);
  if (lowered.starts_with(u"utm_")) return true;
  return std::find(trackingParameterNames.begin(), trackingParameterNames.end(), lowered) !=
         trackingParameterNames.end();
}

kf::Text insertBreakOpportunities(kf::TextView text) {
  kf::Text result;
  // Twice the size covers the worst case, in which every unit is followed by a break.
  result.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    result += unit;
    if (unit == u'_' || unit == u'-') result += u'\u200B';
  }
  return result;
}

}  // namespace kestrow::formatting::InlineAttributedBuilder
