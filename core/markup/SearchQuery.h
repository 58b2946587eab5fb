#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// One term of a note search. A closed set of cases; `Negated` wraps a term of another case.
class SearchTerm {
 public:
  struct FreeText {
    kf::Text text;
    bool operator==(const FreeText&) const = default;
  };
  struct Tag {
    kf::Text name;  // case as typed
    bool operator==(const Tag&) const = default;
  };
  struct Alias {
    kf::Text name;  // case as typed
    bool operator==(const Alias&) const = default;
  };
  struct KeyEquals {
    kf::Text key;  // lower-cased
    kf::Text value;
    bool operator==(const KeyEquals&) const = default;
  };
  struct KeyContains {
    kf::Text key;  // lower-cased
    kf::Text value;
    bool operator==(const KeyContains&) const = default;
  };
  struct Negated {
    // Never null; shared because terms are immutable values.
    std::shared_ptr<const SearchTerm> term;
    bool operator==(const Negated& other) const { return *term == *other.term; }
  };
  using Case = std::variant<FreeText, Tag, Alias, KeyEquals, KeyContains, Negated>;

  explicit SearchTerm(Case value) : value_(std::move(value)) {}
  static SearchTerm freeText(kf::Text text) { return SearchTerm(FreeText{std::move(text)}); }
  static SearchTerm tag(kf::Text name) { return SearchTerm(Tag{std::move(name)}); }
  static SearchTerm alias(kf::Text name) { return SearchTerm(Alias{std::move(name)}); }
  static SearchTerm keyEquals(kf::Text key, kf::Text value) {
    return SearchTerm(KeyEquals{std::move(key), std::move(value)});
  }
  static SearchTerm keyContains(kf::Text key, kf::Text value) {
    return SearchTerm(KeyContains{std::move(key), std::move(value)});
  }
  static SearchTerm negated(SearchTerm term) {
    return SearchTerm(Negated{std::make_shared<const SearchTerm>(std::move(term))});
  }

  [[nodiscard]] const Case& value() const { return value_; }
  [[nodiscard]] bool isNegated() const { return std::holds_alternative<Negated>(value_); }

  struct Unwrapped {
    const SearchTerm& term;
    bool negated;
  };
  // The wrapped term and true for a negated term; the term itself and false otherwise.
  [[nodiscard]] Unwrapped unwrapped() const;

  bool operator==(const SearchTerm&) const = default;

 private:
  Case value_;
};

// A parsed note-list query: words, "quoted phrases", keyed terms on metadata («status=done»,
// «project:app», «tag:work», «alias:x») and a leading "-" that negates a word. Decides whether
// a note's metadata satisfies the keyed terms; the free-text terms are matched by the note
// list against its own fields.
struct SearchQuery {
  struct RawToken {
    kf::Text value;
    // True for a double-quoted phrase.
    bool quoted = false;
    bool operator==(const RawToken&) const = default;
  };

  std::vector<SearchTerm> terms;
  // The query text exactly as passed to `parse`.
  kf::Text rawValue;

  bool operator==(const SearchQuery&) const = default;

  static const SearchQuery& empty();
  static SearchQuery parse(kf::TextView text);
  static std::vector<RawToken> tokenize(kf::TextView text);
  enum class Separator { colon, equals };
  // The term for a token split at the UTF-16 offset `separatorOffset`; nothing when the key is
  // empty or not all letters and "_", or the value is empty.
  static std::optional<SearchTerm> parseKeyedTerm(kf::TextView token, size_t separatorOffset,
                                                  Separator separator);

  [[nodiscard]] bool isEmpty() const { return terms.empty(); }
  // Un-negated free-text terms, in order.
  [[nodiscard]] std::vector<SearchTerm> freeTextTerms() const;
  // Every other term, negated free text included.
  [[nodiscard]] std::vector<SearchTerm> metadataTerms() const;

  // Whether the note's unscoped metadata satisfies every keyed term. Date keys ("due",
  // "when"/"start", "deadline") compare as dates when the term's value reads as a day or a
  // week word, relative to `reference`. A negated free-text term never excludes a note here:
  // the note list applies it to the note's text.
  [[nodiscard]] bool matches(
      const MetadataValues& values, kf::Date reference,
      const MetadataDateContext& context = MetadataDateContext::current()) const;
  [[nodiscard]] bool matches(
      const MetadataValues& values,
      const MetadataDateContext& context = MetadataDateContext::current()) const;
  // One term that is not negated.
  static bool termMatches(const SearchTerm& term, const MetadataValues& values, kf::Date reference,
                          const MetadataDateContext& context = MetadataDateContext::current());
};

}  // namespace kestrow::markup
