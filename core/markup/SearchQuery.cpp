/*
 * Splits a typed search line into terms and tests a note's metadata against them. `parse` takes
 * tokens from `tokenize`, tries the unquoted ones as keyed terms through `parseKeyedTerm`, and
 * keeps whatever does not qualify as free text, so malformed input is never an error. `matches`
 * strips a negation first and then lets `termMatches` pick the comparison by case. The terms are
 * joined by "and", so a query without terms accepts every note.
 */
#include "core/markup/SearchQuery.h"

#include "core/markup/MetadataDueDate.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

kf::TextView slice(kf::TextView text, kf::Range range) {
  return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

// Tests whole graphemes, so a surrogate pair is not judged by its halves. A digit or hyphen fails
// the key: `v2=x` ends up as free text.
bool isValidKey(kf::TextView key) {
  if (key.empty()) return false;
  for (const kf::Range range : kf::graphemeRanges(key)) {
    const kf::TextView character = slice(key, range);
    if (character != u"_" && !kf::isLetter(character)) return false;
  }
  return true;
}

// Compares whole entries: `tag:work` does not find the tag "workshop", whereas a colon term on
// another key may match part of a value.
bool containsCi(const std::vector<kf::Text>& list, kf::TextView name) {
  for (const kf::Text& entry : list) {
    if (kf::ciEqual(entry, name)) return true;
  }
  return false;
}

bool isDateKey(kf::TextView key) {
  const auto record = ReservedMetadataKey::lookup(key);
  return record && record->valueKind.kind == ReservedMetadataKey::ValueKind::Case::date;
}

// A note without the key fails here, so the negated `-status=done` accepts notes that have no
// status at all.
bool keyedTermMatches(kf::TextView key, kf::TextView wanted, bool exact,
                      const MetadataValues& values, kf::Date reference,
                      const MetadataDateContext& context) {
  const auto noteValue = values.value(key);
  if (!noteValue) return false;
  if (isDateKey(key)) {
    // An answer from the date comparison is final, true or false, and `exact` is not consulted:
    // "=" and ":" then behave alike. Only when it gives no answer does the text comparison below
    // decide.
    if (auto inRange = MetadataDueDate::valueInRange(wanted, *noteValue, reference, context)) {
      return *inRange;
    }
  }
  if (exact) return kf::ciEqual(*noteValue, wanted);
  return kf::findCi(*noteValue, wanted).isFound();
}

}  // namespace

// The result refers into this term and must not outlive it. One level is removed.
SearchTerm::Unwrapped SearchTerm::unwrapped() const {
  if (const auto* negated = std::get_if<Negated>(&value_)) return Unwrapped{*negated->term, true};
  return Unwrapped{*this, false};
}

const SearchQuery& SearchQuery::empty() {
  static const SearchQuery query;
  return query;
}

// Walks graphemes but cuts by their UTF-16 offsets. A quote opens a phrase only at the start of a
// token: `a"b c"` gives the two words `a"b` and `c"`.
std::vector<SearchQuery::RawToken> SearchQuery::tokenize(kf::TextView text) {
  std::vector<RawToken> tokens;
  const std::vector<kf::Range> characters = kf::graphemeRanges(text);
  size_t index = 0;
  auto characterAt = [&](size_t position) { return slice(text, characters[position]); };
  while (index < characters.size()) {
    const kf::TextView character = characterAt(index);
    if (kf::isWhitespaceCharacter(character)) {
      ++index;
      continue;
    }
    if (character == u"\"") {
      // Without a closing quote the phrase runs to the end of the text. An empty pair of quotes
      // yields no token.
      size_t close = index + 1;
      while (close < characters.size() && characterAt(close) != u"\"") ++close;
      const int64_t start = characters[index].end();
      const int64_t end = close < characters.size() ? characters[close].location
                                                    : static_cast<int64_t>(text.size());
      if (end > start) {
        tokens.push_back(RawToken{.value = kf::Text(text.substr(static_cast<size_t>(start),
                                                                static_cast<size_t>(end - start))),
                                  .quoted = true});
      }
      // For an unclosed phrase this is one past the count, which still ends the loop.
      index = close + 1;
      continue;
    }
    // The character at `index` is known not to be whitespace, so `end` advances at least once and
    // `end - 1` below is valid.
    size_t end = index;
    while (end < characters.size() && !kf::isWhitespaceCharacter(characterAt(end))) ++end;
    const int64_t from = characters[index].location;
    const int64_t to = characters[end - 1].end();
    tokens.push_back(RawToken{
        .value = kf::Text(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))),
        .quoted = false});
    index = end;
  }
  return tokens;
}

// The value keeps its case and any later separators: `a=b=c` has the value `b=c`. "tag" and
// "alias" get their own cases only after a colon; `tag=x` is an ordinary `KeyEquals`.
std::optional<SearchTerm> SearchQuery::parseKeyedTerm(kf::TextView token, size_t separatorOffset,
                                                      Separator separator) {
  if (separatorOffset >= token.size()) return std::nullopt;
  const kf::TextView key = token.substr(0, separatorOffset);
  const kf::TextView value = token.substr(separatorOffset + 1);
  if (!isValidKey(key) || value.empty()) return std::nullopt;
  kf::Text lowered = kf::lowerDefault(key);
  if (separator == Separator::equals)
    return SearchTerm::keyEquals(std::move(lowered), kf::Text(value));
  if (lowered == u"tag") return SearchTerm::tag(kf::Text(value));
  if (lowered == u"alias") return SearchTerm::alias(kf::Text(value));
  return SearchTerm::keyContains(std::move(lowered), kf::Text(value));
}

SearchQuery SearchQuery::parse(kf::TextView text) {
  SearchQuery query{.terms = {}, .rawValue = kf::Text(text)};
  for (const RawToken& token : tokenize(text)) {
    if (token.quoted) {
      query.terms.push_back(SearchTerm::freeText(token.value));
      continue;
    }
    kf::TextView word = token.value;
    // Tokens are never empty, so `front` is valid. A lone "-" stays a word, and only one dash is
    // removed: `--x` negates the text `-x`.
    const bool negated = word.front() == u'-' && kf::charCount(word) >= 2;
    if (negated) word.remove_prefix(1);

    std::optional<SearchTerm> term;
    // "=" is tried first, but a bad key there still leaves the colon: `a:b=c` fails as key `a:b`,
    // then becomes key `a` with value `b=c`.
    if (const size_t equals = word.find(u'='); equals != kf::TextView::npos) {
      term = parseKeyedTerm(word, equals, Separator::equals);
    }
    if (!term && word.find(u"://") == kf::TextView::npos) {
      if (const size_t colon = word.find(u':'); colon != kf::TextView::npos) {
        term = parseKeyedTerm(word, colon, Separator::colon);
      }
    }
    SearchTerm result = term ? std::move(*term) : SearchTerm::freeText(kf::Text(word));
    query.terms.push_back(negated ? SearchTerm::negated(std::move(result)) : std::move(result));
  }
  return query;
}

std::vector<SearchTerm> SearchQuery::freeTextTerms() const {
  std::vector<SearchTerm> result;
  for (const SearchTerm& term : terms) {
    if (std::holds_alternative<SearchTerm::FreeText>(term.value())) result.push_back(term);
  }
  return result;
}

std::vector<SearchTerm> SearchQuery::metadataTerms() const {
  std::vector<SearchTerm> result;
  for (const SearchTerm& term : terms) {
    if (!std::holds_alternative<SearchTerm::FreeText>(term.value())) result.push_back(term);
  }
  return result;
}

bool SearchQuery::matches(const MetadataValues& values, kf::Date reference,
                          const MetadataDateContext& context) const {
  for (const SearchTerm& term : terms) {
    const auto [inner, negated] = term.unwrapped();
    // Free text, negated or not, is the note list's to match against the note's text.
    if (std::holds_alternative<SearchTerm::FreeText>(inner.value())) continue;
    // Rejects a plain term that fails and a negated one that holds: for `-status=done` on a done
    // note, true equals true.
    if (termMatches(inner, values, reference, context) == negated) return false;
  }
  return true;
}

// The clock is read once, so all terms of a call share one reference.
bool SearchQuery::matches(const MetadataValues& values, const MetadataDateContext& context) const {
  return matches(values, context.now(), context);
}

// A `Negated` passed in directly gives false, whatever it wraps.
bool SearchQuery::termMatches(const SearchTerm& term, const MetadataValues& values,
                              kf::Date reference, const MetadataDateContext& context) {
  return std::visit(
      [&](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SearchTerm::Tag>) {
          return containsCi(values.tags(), value.name);
        } else if constexpr (std::is_same_v<T, SearchTerm::Alias>) {
          return containsCi(values.aliases(), value.name);
        } else if constexpr (std::is_same_v<T, SearchTerm::KeyEquals>) {
          return keyedTermMatches(value.key, value.value, true, values, reference, context);
        } else if constexpr (std::is_same_v<T, SearchTerm::KeyContains>) {
          return keyedTermMatches(value.key, value.value, false, values, reference, context);
        } else {
          // Free text holds here; a negated term is the caller's to unwrap.
          return std::is_same_v<T, SearchTerm::FreeText>;
        }
      },
      term.value());
}

}  // namespace kestrow::markup
