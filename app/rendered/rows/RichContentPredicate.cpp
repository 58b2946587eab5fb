/*
 * Decides whether an item's text needs rich rendering, and measures line heights and text widths
 * through bounded caches. The rich check goes from substring searches to word-by-word address
 * tests and ends with the find directives, stopping at the first hit. Measuring builds a key from
 * the font and text, looks it up, and asks the measurer only on a miss. Line heights by font key
 * have their own memo, while default line heights and both kinds of width compete for the entries
 * of one shared cache. The caches are function-local statics without locks, so the measuring
 * functions assert the main thread.
 */
#include "app/rendered/rows/RichContentPredicate.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/rendered/rows/TextMeasurer.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"
#include "core/formatting/FontCatalog.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/CharClass.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rendered {

namespace {

// The entries are lower case because the caller lowers an ending before looking it up; an entry
// with capitals would not match.
const std::unordered_set<std::u32string>& knownTopLevelDomains() {
  static const std::unordered_set<std::u32string> domains{
      U"com",  U"org",  U"net", U"edu", U"gov", U"mil", U"int",  U"io",  U"co",  U"ai",     U"app",
      U"dev",  U"me",   U"tv",  U"gg",  U"ly",  U"sh",  U"info", U"biz", U"xyz", U"online", U"site",
      U"page", U"blog", U"uk",  U"us",  U"ca",  U"de",  U"fr",   U"jp",  U"cn",  U"in",     U"au",
      U"nl",   U"eu",   U"ch",  U"it",  U"es",  U"ru",  U"br",   U"se",  U"no",  U"kr"};
  return domains;
}

bool isWordEdgePunctuation(char32_t scalar) {
  static constexpr std::u32string_view punctuation = U".,;:!?()[]{}<>\"'\u201C\u201D\u2018\u2019";
  return punctuation.find(scalar) != std::u32string_view::npos;
}

bool isHexDigit(char32_t scalar) {
  return (scalar >= U'0' && scalar <= U'9') || (scalar >= U'a' && scalar <= U'f') ||
         (scalar >= U'A' && scalar <= U'F');
}

// Splits by Unicode scalar, so a character outside the basic plane stays whole. Runs of whitespace
// and whitespace at either end produce no empty words.
std::vector<std::u32string> whitespaceSeparatedWords(kf::TextView text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t scalar : kf::scalars(text)) {
    if (kf::isWhitespaceOrNewline(scalar)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word.push_back(scalar);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The result is a view into the caller's word, which must outlive it. A word made up of
// punctuation alone becomes empty.
std::u32string_view strippedOfEdgePunctuation(std::u32string_view word) {
  while (!word.empty() && isWordEdgePunctuation(word.front())) word.remove_prefix(1);
  while (!word.empty() && isWordEdgePunctuation(word.back())) word.remove_suffix(1);
  return word;
}

bool isMailAddress(std::u32string_view word) {
  const size_t at = word.find(U'@');
  if (at == 0) return false;
  const std::u32string_view host = word.substr(at + 1);
  const size_t dot = host.rfind(U'.');
  return dot != std::u32string_view::npos && dot != 0 && dot + 1 < host.size() &&
         kf::isLetterScalar(host[dot + 1]);
}

// Judges only the last dot: "Example.COM" passes through the lowered ending "com", while "1.5"
// fails because "5" is no known ending. In "wait..com" the character before the last dot is
// another dot, so that fails too.
bool isBareDomain(std::u32string_view word) {
  const size_t dot = word.rfind(U'.');
  if (dot == std::u32string_view::npos || dot == 0) return false;
  const std::u32string ending = kf::scalars(kf::lowerPosix(kf::fromScalars(word.substr(dot + 1))));
  if (!knownTopLevelDomains().contains(ending)) return false;
  const char32_t last = word[dot - 1];
  return kf::isLetterScalar(last) || kf::isNumericScalar(last);
}

bool holdsBareAddress(kf::TextView text) {
  for (const std::u32string& piece : whitespaceSeparatedWords(text)) {
    // Both address tests need a dot, so other words skip the stripping and the lookup.
    if (piece.find(U'.') == std::u32string::npos) continue;
    const std::u32string_view word = strippedOfEdgePunctuation(piece);
    // An "@" commits the word to the mail test; if that fails, the word is not tried as a domain.
    if (word.find(U'@') != std::u32string_view::npos ? isMailAddress(word) : isBareDomain(word)) {
      return true;
    }
  }
  return false;
}

bool matchesAnyDirective(kf::TextView text, const std::vector<markup::FindDirective>& directives) {
  // The text is folded once for all the terms, where each term's search folded it again: a note
  // holds many directives, and most terms occur in no row.
  std::optional<kf::FoldedSearchText> folded;
  for (const markup::FindDirective& directive : directives) {
    // An empty term is skipped before folding, so a list of nothing but empty terms costs no
    // folding at all.
    if (directive.searchTerm.empty()) continue;
    if (!folded) folded.emplace(text);
    // The first test lets a term be ruled out before the full search for its matches runs.
    if (folded->mayFind(directive.searchTerm) && !folded->findAll(directive.searchTerm).empty()) {
      return true;
    }
  }
  return false;
}

// The shortest decimal form with at least one fractional digit: 15 is "15.0".
std::string decimalText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // Besides a dot, an exponent or the "n" of "inf" and "nan" marks text that must not get ".0"
  // appended.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// A named font comes back without the requested weight, which is applied to the system font alone.
// A caller that wants it on a named font has to set it afterwards, as lineHeight does.
formatting::Font fontNamed(const std::string& name, double size, double weight,
                           const formatting::FontCatalog& fonts) {
  if (!name.empty() && fonts.hasFamily(name)) {
    return {.kind = formatting::FontKind::named, .family = name, .size = size};
  }
  return {.kind = formatting::FontKind::system, .size = size, .weight = weight};
}

// A map that forgets its first-stored keys beyond a count; a hit does not refresh a key.
template <class Key, class Value, class Hash = std::hash<Key>>
class FirstInFirstOutMemo {
 public:
  explicit FirstInFirstOutMemo(size_t limit) : limit_(limit) {}

  std::optional<Value> find(const Key& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void store(const Key& key, Value value) {
    // A key enters the queue only when it is new, so the queue and the map hold the same keys,
    // once each. Queuing it again on replacement would let the older entry evict a value still
    // counted as recent.
    if (!values_.contains(key)) order_.push_back(key);
    values_.insert_or_assign(key, std::move(value));
    while (order_.size() > limit_) {
      // The map entry goes first because the key is read from the queue's front, which the pop
      // destroys.
      values_.erase(order_.front());
      order_.pop_front();
    }
  }
  [[nodiscard]] size_t size() const { return values_.size(); }

 private:
  size_t limit_;
  std::unordered_map<Key, Value, Hash> values_;
  std::deque<Key> order_;
};

// Default line heights are keyed from the font size on, such as "15.0|", and widths from "w|" or
// "t|", so the two can share this cache without clashing.
FirstInFirstOutMemo<std::string, double>& textMetricCache() {
  static FirstInFirstOutMemo<std::string, double> cache(textMetricCacheLimit);
  return cache;
}

using LineHeightMemo = FirstInFirstOutMemo<SimpleTextAttributedString::LineHeightKey, double,
                                           SimpleTextAttributedString::LineHeightKeyHash>;

LineHeightMemo& lineHeightMemo() {
  static LineHeightMemo memo(SimpleTextAttributedString::lineHeightMemoLimit);
  return memo;
}

}  // namespace

bool containsLink(kf::TextView text) {
  if (text.find(u"://") != kf::TextView::npos || text.find(u"www.") != kf::TextView::npos ||
      text.find(u"mailto:") != kf::TextView::npos) {
    return true;
  }
  // Text without a dot can't hold a bare address, so it avoids being split into words.
  return text.find(u'.') != kf::TextView::npos && holdsBareAddress(text);
}

bool containsHexColor(kf::TextView text) {
  const std::u32string scalars = kf::scalars(text);
  for (size_t index = 0; index < scalars.size(); ++index) {
    if (scalars[index] != U'#') continue;
    // A letter directly before the "#" rules it out, as in "a#fff"; a digit or punctuation there
    // does not.
    if (index > 0 && kf::isLetterScalar(scalars[index - 1])) continue;
    size_t count = 0;
    // Counting stops at eight digits, so a longer run is noticed only by looking at the scalar
    // after them. With nine digits the count is 8 but another digit follows, and the code is
    // rejected. "#12345" ends at a count of 5, which is not an accepted length.
    while (count < 8 && index + 1 + count < scalars.size() &&
           isHexDigit(scalars[index + 1 + count])) {
      ++count;
    }
    const size_t after = index + 1 + count;
    const bool endsThere = after >= scalars.size() || !isHexDigit(scalars[after]);
    if ((count == 3 || count == 4 || count == 6 || count == 8) && endsThere) return true;
  }
  return false;
}

bool itemHasRichContent(const document::ItemNode& item, bool smartTypography,
                        const std::vector<markup::FindDirective>& findDirectives) {
  const std::optional<kf::Text>& display = item.displayContent();
  if (!display) {
    // Segments are consulted only when there is no display text; one opaque segment then makes the
    // item rich whatever its text says.
    for (const formatting::InlineSegment& segment : item.content().segmentView()) {
      if (segment.isOpaque()) return true;
    }
  }
  const kf::TextView text = display ? kf::TextView(*display) : kf::TextView(item.contentRawText());
  if (containsLink(text)) return true;
  // A single asterisk, backquote or backslash is enough, paired or not. The test only picks the
  // kind of row, so plain text such as "2 * 3" also counts as rich.
  if (text.find_first_of(u"*`\\") != kf::TextView::npos) return true;
  if (smartTypography && containsHexColor(text)) return true;
  return !findDirectives.empty() && matchesAnyDirective(text, findDirectives);
}

bool itemHasRichContent(const document::ItemNode& item, const RenderSettings& settings,
                        const std::vector<markup::FindDirective>& findDirectives) {
  return itemHasRichContent(item, settings.smartTypography.get(), findDirectives);
}

namespace SimpleTextAttributedString {

size_t LineHeightKeyHash::operator()(const LineHeightKey& key) const {
  kf::Hasher hasher;
  hasher.combineUInt(key.fontFamily.size());
  hasher.combineBytes(key.fontFamily);
  double size = key.fontSize;
  if (size == 0) size = 0;  // -0 hashes like 0, as it compares
  uint64_t bits = 0;
  std::memcpy(&bits, &size, sizeof bits);
  hasher.combineUInt(bits);
  hasher.combineInt(key.fontWeightHash);
  hasher.combineBool(key.isItalic);
  return static_cast<size_t>(hasher.finish());
}

// A hit is answered from the key alone, so the weight must be the one the key's hash was made
// from; a mismatch would store a height under the wrong key for later callers.
double lineHeight(const LineHeightKey& key, std::optional<double> weight,
                  const formatting::FontCatalog& fonts, const TextMeasurer& measurer) {
  kf::assertMain();
  if (const auto cached = lineHeightMemo().find(key)) return *cached;
  formatting::Font font = fontNamed(key.fontFamily, key.fontSize,
                                    weight.value_or(formatting::fontWeightRegular), fonts);
  // fontNamed leaves the weight off a named font, so an explicit one is put back here. Without
  // one, the named font keeps its default.
  if (weight && font.kind == formatting::FontKind::named) font.weight = *weight;
  font.isItalic = key.isItalic;
  const double height = measurer.metrics(font).lineHeight;
  lineHeightMemo().store(key, height);
  return height;
}

size_t lineHeightMemoCount() { return lineHeightMemo().size(); }

}  // namespace SimpleTextAttributedString

double cachedDefaultLineHeight(const std::string& fontName, double size,
                               const formatting::FontCatalog& fonts, const TextMeasurer& measurer) {
  kf::assertMain();
  const std::string key = decimalText(size) + "|" + fontName;
  if (const auto cached = textMetricCache().find(key)) return *cached;
  // The height is rounded before it is stored, so hits and misses return the same whole number.
  const double height = std::ceil(
      measurer.metrics(fontNamed(fontName, size, formatting::fontWeightRegular, fonts)).lineHeight);
  textMetricCache().store(key, height);
  return height;
}

namespace {

// With monospaced set, the font name is ignored and the weight applies; otherwise fontNamed picks
// between the named and the system font.
formatting::Font measuredFont(const std::string& fontName, double size, double weight,
                              bool monospaced, const formatting::FontCatalog& fonts) {
  return monospaced ? formatting::Font{.kind = formatting::FontKind::monospacedSystem,
                                       .size = size,
                                       .weight = weight}
                    : fontNamed(fontName, size, weight, fonts);
}

// The cache key of a width: the kind of measure ("w" a word, "t" a whole text), the font and
// the text, so a word and a text of the same characters share nothing by accident.
std::string widthKeyPrefix(char kind, const std::string& fontName, double size, double weight,
                           bool monospaced) {
  // A word at size 15 and weight 400 in the unnamed, proportional font gets
  // "w|15.0||400.0|false|". The text is appended last, so any bars within it come after all the
  // fixed parts.
  return std::string(1, kind) + "|" + decimalText(size) + "|" + fontName + "|" +
         decimalText(weight) + "|" + (monospaced ? "true" : "false") + "|";
}

// The prefix must describe the same font that is passed, since the font itself is not part of the
// key.
double cachedWidth(const std::string& prefix, kf::TextView text, const formatting::Font& font,
                   const TextMeasurer& measurer) {
  const std::string key = prefix + kf::toUtf8(text);
  if (const auto cached = textMetricCache().find(key)) return *cached;
  const double width = std::ceil(measurer.width(text, font));
  textMetricCache().store(key, width);
  return width;
}

}  // namespace

double maximumWordWidth(const std::vector<kf::Text>& lines, const std::string& fontName,
                        double size, double weight, bool monospaced,
                        const formatting::FontCatalog& fonts, const TextMeasurer& measurer) {
  kf::assertMain();
  const std::string prefix = widthKeyPrefix('w', fontName, size, weight, monospaced);
  const formatting::Font font = measuredFont(fontName, size, weight, monospaced, fonts);
  // The maximum is kept locally, so a call with more distinct words than the cache holds may evict
  // its own earlier entries and still return the right width.
  double widest = 0;
  for (const kf::Text& line : lines) {
    for (const std::u32string& word : whitespaceSeparatedWords(line)) {
      widest = std::max(widest, cachedWidth(prefix, kf::fromScalars(word), font, measurer));
    }
  }
  return widest;
}

double widestTextWidth(const std::vector<kf::Text>& texts, const std::string& fontName, double size,
                       double weight, bool monospaced, const formatting::FontCatalog& fonts,
                       const TextMeasurer& measurer) {
  kf::assertMain();
  const std::string prefix = widthKeyPrefix('t', fontName, size, weight, monospaced);
  const formatting::Font font = measuredFont(fontName, size, weight, monospaced, fonts);
  double widest = 0;
  for (const kf::Text& text : texts) {
    // An empty text can't widen the result, so it is passed over without taking up a cache entry.
    if (text.empty()) continue;
    widest = std::max(widest, cachedWidth(prefix, text, font, measurer));
  }
  return widest;
}

size_t textMetricCacheCount() { return textMetricCache().size(); }

}  // namespace kestrow::rendered
