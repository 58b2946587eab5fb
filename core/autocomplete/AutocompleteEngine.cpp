/*
 * Decides what to complete at the caret. From one line, the block around it and the prefix mapping
 * it makes a context holding the query typed so far and the document range a choice would replace,
 * or nothing. Both detect overloads end in detectLocked, which goes by the enclosing block first,
 * then tries inline links and embeds, and last follows the line's own prefix. The helpers count in
 * columns of the line, and Line turns these into document offsets. The locked types are fetched
 * once per call, so one detection works with a single set.
 */
#include "core/autocomplete/AutocompleteEngine.h"

#include <algorithm>

#include "core/markup/DirectiveLocation.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/CharClass.h"
#include "platform/base/Whitespace.h"

namespace kestrow::autocomplete {

using markup::ItemType;
using markup::ItemTypeSet;
using Trigger = std::optional<TriggerContext>;

namespace {

// Units are tested one at a time: half of a surrogate pair belongs to no class, so every scan
// that looks for letters, digits or blanks stops at a character outside the BMP.
bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isBlank(char16_t unit) { return !isSurrogate(unit) && kf::isWhitespace(unit); }
bool isWhitespaceOrNewline(char16_t unit) {
  return !isSurrogate(unit) && kf::isWhitespaceOrNewline(unit);
}
bool isLetter(char16_t unit) { return !isSurrogate(unit) && kf::isLetterScalar(unit); }
bool isIdentifierStart(char16_t unit) { return unit == u'_' || isLetter(unit); }
// Digits may continue an identifier but not begin one. A backward scan accepts "2x" as a run, so
// its callers test the first unit with isIdentifierStart afterwards.
bool isIdentifier(char16_t unit) {
  return isIdentifierStart(unit) || (!isSurrogate(unit) && kf::isNumericScalar(unit));
}

// One line under detection: L, its length, the caret column c and the line start s.
struct Line {
  kf::TextView text;
  // Counted from the line's start; detectLocked keeps it between 0 and the length, both included,
  // so it can stand one past the last unit.
  int64_t column = 0;
  int64_t start = 0;

  [[nodiscard]] int64_t size() const { return static_cast<int64_t>(text.size()); }
  // Unchecked: the index must lie within the line. Where it may not, use has, which answers false
  // outside the line.
  [[nodiscard]] char16_t at(int64_t i) const { return text[static_cast<std::size_t>(i)]; }
  [[nodiscard]] bool has(int64_t i, char16_t unit) const {
    return i >= 0 && i < size() && at(i) == unit;
  }
  // The difference is cast to an unsigned size, so `to` must not lie before `from`: a negative
  // length would become a huge one.
  [[nodiscard]] kf::Text slice(int64_t from, int64_t to) const {
    return kf::Text(
        text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  }
  // Stops at the caret even where the replacement range runs on past it. The caller must have made
  // sure that `from` is not after the caret.
  [[nodiscard]] kf::Text query(int64_t from) const { return slice(from, column); }
  // Takes columns and gives document offsets: with the line starting at 100, columns 4 to 9 become
  // location 104 and length 5.
  [[nodiscard]] kf::Range range(int64_t from, int64_t to) const {
    return kf::Range{.location = start + from, .length = to - from};
  }
  // The first index at or after `from` holding `unit`; the line's length when none does.
  [[nodiscard]] int64_t find(char16_t unit, int64_t from) const {
    for (int64_t i = from; i < size(); ++i) {
      if (at(i) == unit) return i;
    }
    return size();
  }
  // The start of the run of identifier characters ending at the caret, not before `floor`.
  [[nodiscard]] int64_t identifierRunStart(int64_t floor) const {
    // For "ab+cd" with the caret at 5 and floor 0 this gives 3. A result equal to the column means
    // that no identifier character stands before the caret.
    int64_t t = column;
    while (t > floor && isIdentifier(at(t - 1))) --t;
    return t;
  }
  // Carries the run on to the right, so that accepting a choice in the middle of a word replaces
  // the whole word.
  [[nodiscard]] int64_t identifierRunEnd() const {
    int64_t e = column;
    while (e < size() && isIdentifier(at(e))) ++e;
    return e;
  }
};

// The first unit of a type's prefix; nothing when the type has no entry, an empty one, or one
// whose first character is not a single unit (no single unit of a line could equal it).
std::optional<char16_t> prefixUnit(const markup::PrefixMapping& mapping, ItemType type) {
  const auto character = mapping.prefixCharacterForType(type);
  if (!character || character->size() != 1) return std::nullopt;
  return character->front();
}

// In a media block the line has no prefix, so all of it from the first nonblank on is the query's
// source. A blank line gives an empty query at the caret, and a caret in the indent before text
// gives nothing.
Trigger mediaBlockLine(const Line& l) {
  int64_t q = 0;
  while (q < l.size() && isBlank(l.at(q))) ++q;
  if (q == l.size()) {
    return TriggerContext{
        TriggerContext::Media{.query = {}, .replacementRange = l.range(l.column, l.column)}};
  }
  if (l.column < q) return std::nullopt;
  return TriggerContext{
      TriggerContext::Media{.query = l.query(q), .replacementRange = l.range(q, l.size())}};
}

// Whether an empty column token may be completed: only right after the formula opener or an
// operator, so that "x " does not offer names.
bool emptyTokenAllowedAfterOperator(const Line& l, int64_t f) {
  // Blanks are skipped backwards. With = as the math unit, "{=a + " stops at the plus and
  // qualifies, "{=a " stops at the letter and doesn't, and "{= " runs back to the opener and does.
  int64_t k = l.column - 1;
  while (k >= f && isWhitespaceOrNewline(l.at(k))) --k;
  if (k < f) return true;
  const char16_t last = l.at(k);
  if (isSurrogate(last)) return false;
  return kf::TextView(u"(,+-*/^").find(last) != kf::TextView::npos;
}

// Works in two passes: the first finds the formula still open at the caret, the second reads from
// there to the caret to tell a bracketed row key from a column or function name. The token is then
// cut out as a quoted name or an identifier.
Trigger tableFormula(const Line& l, char16_t math, int64_t openerLine) {
  const int64_t c = l.column;
  if (c < 1) return std::nullopt;
  std::optional<int64_t> open;
  // A backslash takes the next unit with it, so an escaped brace neither opens nor closes. The
  // last opener wins and "}" cancels it: in "{=a} {=b", with = as the math unit, the formula opens
  // at 5.
  for (int64_t i = 0; i < c;) {
    const char16_t unit = l.at(i);
    if (unit == u'\\' && i + 1 < c) {
      i += 2;
    } else if (unit == u'{' && l.has(i + 1, math)) {
      open = i;
      i += 2;
    } else {
      if (unit == u'}') open.reset();
      ++i;
    }
  }
  if (!open) return std::nullopt;
  const int64_t f = *open + 2;
  // The opener test may look past the caret, so a caret between the brace and the math unit would
  // otherwise lie before the formula's text.
  if (c < f) return std::nullopt;

  auto target = TableFormulaCompletionTarget::columnOrFunction;
  int64_t tokenStart = f;
  bool emptyAllowed = false;
  bool decided = false;
  bool inString = false;
  std::optional<int64_t> bracket;
  // Brackets inside a string are plain text, and a closed pair leads back to column and function
  // names.
  for (int64_t k = f; k < c && !decided; ++k) {
    const char16_t unit = l.at(k);
    if (inString) {
      if (unit == u'"') inString = false;
    } else if (unit == u'"') {
      inString = true;
    } else if (unit == u'[') {
      if (k == c - 1) {
        target = TableFormulaCompletionTarget::rowKey;
        tokenStart = k + 1;
        emptyAllowed = true;
        decided = true;
      } else {
        bracket = k;
      }
    } else if (unit == u']') {
      bracket.reset();
    }
  }
  if (!decided) {
    if (bracket) {
      target = TableFormulaCompletionTarget::rowKey;
      tokenStart = *bracket + 1;
      // A row key may be completed before anything is typed, whereas an empty column token depends
      // on what precedes it.
      emptyAllowed = true;
    } else {
      emptyAllowed = emptyTokenAllowedAfterOperator(l, f);
    }
  }

  const auto result = [&](int64_t from, int64_t to) {
    return TriggerContext{TriggerContext::TableFormula{.target = target,
                                                       .query = l.query(from),
                                                       .replacementRange = l.range(from, to),
                                                       .tableOpenerLine = openerLine}};
  };
  const auto emptyToken = [&]() -> Trigger {
    // Without this, each blank after a finished name would open a list of suggestions.
    if (!emptyAllowed) return std::nullopt;
    return result(c, c);
  };
  if (tokenStart >= c) return emptyToken();
  const kf::TextView typed =
      l.text.substr(static_cast<std::size_t>(tokenStart), static_cast<std::size_t>(c - tokenStart));
  // An odd count means that the caret is within quotes. `"Unit pr` has one, so the query begins at
  // that quote; `"Unit price"` has two and goes on to the identifier case.
  if (std::count(typed.begin(), typed.end(), u'"') % 2 == 1) {
    // Inside a quoted name: the quote is part of the query, the closing quote of the range.
    const auto quote = tokenStart + static_cast<int64_t>(typed.rfind(u'"'));
    const int64_t closing = l.find(u'"', c);
    // With no closing quote after the caret, the rest of the line counts as the name and is
    // replaced.
    return result(quote, closing < l.size() ? closing + 1 : l.size());
  }
  // Starting no earlier than the token keeps the run from reaching back over the opener or the
  // bracket.
  const int64_t t = l.identifierRunStart(tokenStart);
  if (t == c) return emptyToken();
  // A run led by a digit, such as "12", is a number and not a name to complete.
  if (!isIdentifierStart(l.at(t))) return std::nullopt;
  return result(t, l.identifierRunEnd());
}

// Completes the identifier around the caret, looking back no further than the bound: column 0 in a
// math block, just after the prefix and its space on a math line.
Trigger mathSymbol(const Line& l, int64_t lowerBound) {
  if (lowerBound >= l.column) return std::nullopt;
  const int64_t t = l.identifierRunStart(lowerBound);
  if (t == l.column || !isIdentifierStart(l.at(t))) return std::nullopt;
  return TriggerContext{TriggerContext::MathSymbol{
      .query = l.query(t), .replacementRange = l.range(t, l.identifierRunEnd())}};
}

// Looks back from the caret for an open "[[", then splits what follows at the first "#". For
// "[[Plan#St" with the caret at the end, the target is "Plan", the query "St" and the range
// columns 7 to 9.
Trigger noteLink(const Line& l) {
  const int64_t c = l.column;
  if (c < 2) return std::nullopt;
  std::optional<int64_t> j;
  // A "]" or "|" met first means that the link's target has ended before the caret. Column 0 is
  // left out because the bracket found needs another one before it.
  for (int64_t i = c - 1; i >= 1; --i) {
    const char16_t unit = l.at(i);
    if (unit == u']' || unit == u'|') return std::nullopt;
    if (unit == u'[') {
      j = i;
      break;
    }
  }
  if (!j || l.at(*j - 1) != u'[') return std::nullopt;
  const int64_t t = *j + 1;
  std::optional<int64_t> hash;
  for (int64_t i = t; i < c; ++i) {
    if (l.at(i) == u'#') {
      hash = i;
      break;
    }
  }
  // The range runs on to where this part of the link ends. A "#" ends it only while the caret is
  // in the target; after the first one, a further "#" belongs to the heading.
  int64_t e = c;
  while (e < l.size() && !(l.at(e) == u'|' || l.at(e) == u']' || (!hash && l.at(e) == u'#'))) ++e;
  // Open until "]]", "|" or a heading mark follows; a lone "]" or the line's end leaves it open.
  bool needsClosing = true;
  if (e < l.size()) needsClosing = l.at(e) == u']' && !l.has(e + 1, u']');
  if (!hash) {
    return TriggerContext{TriggerContext::WikiLink{
        .query = l.query(t), .replacementRange = l.range(t, e), .needsClosing = needsClosing}};
  }
  std::optional<kf::Text> target =
      kf::trimmed(l.text.substr(static_cast<std::size_t>(t), static_cast<std::size_t>(*hash - t)));
  // In "[[#Intro" nothing stands before the mark, so the target is left unset instead of empty.
  if (target->empty()) target.reset();
  return TriggerContext{TriggerContext::WikiLinkHeading{.target = std::move(target),
                                                        .query = l.query(*hash + 1),
                                                        .replacementRange = l.range(*hash + 1, e),
                                                        .needsClosing = needsClosing}};
}

// Only the nearest brace before the caret is considered, and it must be followed by the media unit
// and a space. A "}" met first means that the caret is outside an embed.
Trigger inlineMediaEmbed(const Line& l, char16_t media) {
  const int64_t c = l.column;
  if (c < 1) return std::nullopt;
  std::optional<int64_t> j;
  for (int64_t i = c - 1; i >= 0; --i) {
    if (l.at(i) == u'}') return std::nullopt;
    if (l.at(i) == u'{') {
      j = i;
      break;
    }
  }
  if (!j || !(*j + 2 < l.size()) || l.at(*j + 1) != media || l.at(*j + 2) != u' ') {
    return std::nullopt;
  }
  const int64_t q = *j + 3;
  // The opener was matched without regard to the caret, which may still stand inside it.
  if (c < q) return std::nullopt;
  const int64_t e = l.find(u'}', c);
  return TriggerContext{TriggerContext::InlineMediaEmbed{
      .query = l.query(q), .replacementRange = l.range(q, e), .needsClosing = e == l.size()}};
}

// Reads a directive line in steps: where its text starts, whether the caret is in the location
// clause or the body, and what that part offers. It holds references to locals of detectLocked, so
// it must not outlive that call.
struct DirectiveRule {
  const markup::PrefixMapping& mapping;
  const markup::ParsedLine& parsed;
  const Line& l;
  // Column of the first nonblank unit. It must exist, since queryStart reads it unchecked.
  int64_t p = 0;

  // Where the directive's text starts, when the line is laid out as its type and scope ask.
  [[nodiscard]] std::optional<int64_t> queryStart() const {
    const char16_t P = l.at(p);
    const bool block = parsed.directiveScope == markup::DirectiveScope::block;
    const auto simple = [&]() -> std::optional<int64_t> {
      if (l.has(p + 1, u' ')) return p + 2;
      return std::nullopt;
    };
    switch (parsed.type) {
      // A block doubles the prefix: with x as the unit, "x Buy" starts its text at 2 and "xx Buy"
      // at 3.
      case ItemType::completion:
        if (!block) return simple();
        if (l.has(p + 1, P) && l.has(p + 2, u' ')) return p + 3;
        return std::nullopt;
      case ItemType::find:
        return simple();
      case ItemType::writeTo:
        // A write-to line that names a target type goes on to the two-prefix layout below.
        if (!parsed.completionTarget) return simple();
        break;
      default:
        break;
    }
    // The directive's unit, a space, then the target type's unit, once for a line and twice for a
    // block. With - and +, the text of "- + Buy" starts at 4 and that of "- ++ Buy" at 5. Removals
    // and moves without a target type offer nothing.
    if (!parsed.completionTarget) return std::nullopt;
    const auto inner = prefixUnit(mapping, *parsed.completionTarget);
    if (!inner || !l.has(p + 1, u' ') || !l.has(p + 2, *inner)) return std::nullopt;
    if (!block) return l.has(p + 3, u' ') ? std::optional<int64_t>(p + 4) : std::nullopt;
    if (l.has(p + 3, *inner) && l.has(p + 4, u' ')) return p + 5;
    return std::nullopt;
  }

  // A location clause offers headings only while it can still be read as one: not after a
  // type prefix and a space ("@ + Tasks" names a block of tasks), and not once a block name
  // stands after a type.
  [[nodiscard]] bool locationOffersHeadings(kf::TextView clause) const {
    const kf::Text trimmedClause = kf::trimmed(clause);
    if (trimmedClause.empty()) return true;
    // Tested before trimming the end: "+ " names a block of tasks still being typed.
    const kf::Text lead = kf::trimmedStart(clause);
    if (lead.size() >= 2 && mapping.itemTypeForPrefix(kf::TextView(lead).substr(0, 1)) &&
        isWhitespaceOrNewline(lead[1])) {
      return false;
    }
    const auto location = markup::DirectiveLocation::parse(trimmedClause, mapping);
    // On a find line, or when no type was named, only a clause parsed as a heading offers
    // headings. On the other lines a type standing alone still does, until a block name follows
    // it.
    if (parsed.type == ItemType::find || !location.type) return location.heading.has_value();
    return location.heading.has_value() || !location.blockName.has_value();
  }

  // Splits the line at the last " @ " into a body and a location clause, and answers for the part
  // the caret is in.
  [[nodiscard]] Trigger detect() const {
    const auto q = queryStart();
    if (!q) return std::nullopt;
    const int64_t c = l.column;
    int64_t bodyEnd = l.size();
    std::optional<int64_t> clauseStart;
    // In "x Buy milk @ Home" the text starts at 2, the body ends at 10 and the clause starts at
    // 13. A separator with only blanks before it does not split the line.
    if (l.size() - *q >= 3) {
      const std::size_t at = l.text.rfind(u" @ ");
      if (at != kf::TextView::npos && static_cast<int64_t>(at) >= *q &&
          !kf::trimmed(
               l.text.substr(static_cast<std::size_t>(*q), at - static_cast<std::size_t>(*q)))
               .empty()) {
        bodyEnd = static_cast<int64_t>(at);
        clauseStart = bodyEnd + 3;
      }
    }
    const bool isDestination = parsed.type == ItemType::move || parsed.type == ItemType::writeTo;
    if (clauseStart && *clauseStart <= c) {
      const auto heading = [&](DirectiveHeadingClause clause) {
        return TriggerContext{
            TriggerContext::DirectiveHeading{.clause = clause,
                                             .query = l.query(*clauseStart),
                                             .replacementRange = l.range(*clauseStart, l.size())}};
      };
      // A destination is offered headings whatever has been typed, without the location test that
      // the other directives go through.
      if (isDestination) return heading(DirectiveHeadingClause::destination);
      if (locationOffersHeadings(l.text.substr(static_cast<std::size_t>(*clauseStart)))) {
        return heading(DirectiveHeadingClause::location);
      }
      return std::nullopt;
    }
    // This also turns down a caret inside the separator, after the body's end but before the
    // clause.
    if (c < *q || c > bodyEnd) return std::nullopt;
    FuzzyDirective directive = FuzzyDirective::completion;
    switch (parsed.type) {
      case ItemType::completion:
        break;
      case ItemType::removal:
        directive = FuzzyDirective::removal;
        break;
      case ItemType::move:
        directive = FuzzyDirective::move;
        break;
      default:
        return std::nullopt;  // write-to and find bodies are not completed
    }
    // A completion passes no type filter, while removals and moves pass on the type they name. The
    // range ends at the body's end, so a location clause survives the replacement.
    return TriggerContext{TriggerContext::FuzzyTarget{
        .directive = directive,
        .typeFilter =
            directive == FuzzyDirective::completion ? std::nullopt : parsed.completionTarget,
        .scope = parsed.directiveScope,
        .query = l.query(*q),
        .replacementRange = l.range(*q, bodyEnd)}};
  }
};

// Both query and range may hold spaces, since the range goes to the line's end and not to the next
// blank.
Trigger mediaLine(const Line& l, int64_t p) {
  const int64_t q = p + 2;
  if (!l.has(p + 1, u' ') || l.column < q) return std::nullopt;
  return TriggerContext{
      TriggerContext::Media{.query = l.query(q), .replacementRange = l.range(q, l.size())}};
}

// Takes a doubled prefix, or a single one directly followed by an identifier. With ` as the unit,
// the query of "``sw" starts at 2 and that of "`sw" at 1.
Trigger codeLanguage(const Line& l, int64_t p) {
  if (p + 1 >= l.size()) return std::nullopt;
  const bool doubled = l.at(p + 1) == l.at(p);
  if (!doubled && (!isIdentifierStart(l.at(p + 1)))) return std::nullopt;
  const int64_t q = doubled ? p + 2 : p + 1;
  if (l.column < q) return std::nullopt;
  const int64_t e = l.find(u' ', q);
  // A caret beyond the first space is past the language.
  if (e < l.column) return std::nullopt;
  return TriggerContext{
      TriggerContext::CodeLanguage{.query = l.query(q), .replacementRange = l.range(q, e)}};
}

Trigger timerMode(const Line& l, int64_t p) {
  const int64_t q = l.has(p + 1, l.at(p)) ? p + 2 : p + 1;
  const int64_t c = l.column;
  if (c < q) return std::nullopt;
  int64_t e = q;
  while (e < l.size() && !isSurrogate(l.at(e)) && !kf::isWhitespaceOrNewline(l.at(e))) ++e;
  if (e < c) return std::nullopt;
  // A mode word: letters, then ASCII digits only ("repeat3").
  int64_t k = q;
  while (k < c && isLetter(l.at(k))) ++k;
  // A word that doesn't start with a letter is refused, but an empty one passes, so modes are
  // offered right after the prefix.
  if (k == q && k < c) return std::nullopt;
  while (k < c && l.at(k) >= u'0' && l.at(k) <= u'9') ++k;
  // Anything left over before the caret, as in "re3p", means that this is not a mode word.
  if (k < c) return std::nullopt;
  return TriggerContext{
      TriggerContext::TimerMode{.query = l.query(q), .replacementRange = l.range(q, e)}};
}

Trigger timerInstantNow(const Line& l, int64_t p) {
  if (l.has(p + 1, l.at(p))) return std::nullopt;
  // The word and its space take six units after the prefix, so with the prefix at 0 the instant
  // starts at 7.
  const int64_t k = p + 7;
  if (k > l.size() || l.text.substr(static_cast<std::size_t>(p + 1), 6) != u"since ")
    return std::nullopt;
  if (l.column < k) return std::nullopt;
  constexpr kf::TextView now = u"now";
  const auto beginsNow = [&](int64_t to) {
    const kf::TextView part =
        l.text.substr(static_cast<std::size_t>(k), static_cast<std::size_t>(to - k));
    return now.starts_with(part);
  };
  // What follows must be a beginning of "now", and nothing counts as one. A further unit, even the
  // blank in "now ", ends the offer.
  if (!beginsNow(l.size()) || !beginsNow(l.column)) return std::nullopt;
  return TriggerContext{TriggerContext::TimerInstantNow{.query = l.query(k),
                                                        .replacementRange = l.range(k, l.size())}};
}

// The caller has already seen the doubled prefix, so the name starts two units on and ends at the
// first space.
Trigger mathAggregator(const Line& l, int64_t p) {
  const int64_t q = p + 2;
  if (l.column < q) return std::nullopt;
  const int64_t e = l.find(u' ', q);
  if (e < l.column) return std::nullopt;
  return TriggerContext{
      TriggerContext::MathAggregator{.query = l.query(q), .replacementRange = l.range(q, e)}};
}

// Fields follow the first space and are separated by semicolons. With % as the prefix, "% due=1;
// pin" and the caret at the end give the key query "pin" over columns 9 to 12.
Trigger metadata(const Line& l, int64_t p) {
  const int64_t c = l.column;
  const int64_t sp = l.find(u' ', p + 1);
  if (sp == l.size() || c <= sp) return std::nullopt;
  int64_t a = sp + 1;
  int64_t z = l.size();
  // The last semicolon before the caret opens the field, and the first one at or after it ends the
  // field.
  for (int64_t k = sp + 1; k < l.size(); ++k) {
    if (l.at(k) != u';') continue;
    if (k < c) {
      a = k + 1;
    } else {
      z = k;
      break;
    }
  }
  while (a < z && l.at(a) == u' ') ++a;
  if (c < a) return std::nullopt;
  std::optional<int64_t> equals;
  for (int64_t k = a; k < z; ++k) {
    if (l.at(k) == u'=') {
      equals = k;
      break;
    }
  }
  // A caret directly before the equals sign is still in the key.
  if (equals && *equals < c) {
    using Case = markup::ReservedMetadataKey::ValueKind::Case;
    const auto key = markup::ReservedMetadataKey::lookup(kf::trimmed(
        l.text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(*equals - a))));
    // Values are offered only for keys with a fixed set of choices; an unknown key has none to
    // list.
    if (!key || (key->valueKind.kind != Case::enumOf && key->valueKind.kind != Case::boolean)) {
      return std::nullopt;
    }
    return TriggerContext{
        TriggerContext::MetadataValue{.key = key->key,
                                      .query = l.query(*equals + 1),
                                      .replacementRange = l.range(*equals + 1, z)}};
  }
  // Stopping before the equals sign keeps a value already written when the key is replaced.
  return TriggerContext{TriggerContext::MetadataKey{
      .query = l.query(a), .replacementRange = l.range(a, equals.value_or(z))}};
}

enum class InlineConstructs { allowed, excluded };

// Has three outcomes: inline constructs and prefixes, prefixes only, or an empty result that stops
// the detection. No enclosing block counts as allowed.
std::optional<InlineConstructs> generalPathFor(std::optional<ItemType> enclosing) {
  if (!enclosing) return InlineConstructs::allowed;
  switch (*enclosing) {
    case ItemType::heading:
    case ItemType::task:
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::bullet:
    case ItemType::numbered:
    case ItemType::footnoteDefinition:
    case ItemType::callout:
    case ItemType::plainText:
      return InlineConstructs::allowed;
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::timer:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::horizontalRule:
    case ItemType::find:
    case ItemType::metadata:
    case ItemType::escape:
      return InlineConstructs::excluded;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The parser is made from the member because the parameter has been moved from by then, and the
// scanner from the parser. Members are initialized in the order they are declared, so the class
// must keep these in this order.
AutocompleteEngine::AutocompleteEngine(markup::PrefixMapping prefixMapping,
                                       LockedTypesProvider lockedTypes)
    : prefixMapping_(std::move(prefixMapping)),
      parser_(markup::MarkupParser::create(prefixMapping_)),
      blockScanner_(parser_),
      lockedTypesProvider_(std::move(lockedTypes)) {}

std::optional<TriggerContext> AutocompleteEngine::detect(const AutocompleteLineSnapshot& snapshot,
                                                         int64_t caretOffset) const {
  // An unset provider means that nothing is locked.
  const ItemTypeSet locked = lockedTypesProvider_ ? lockedTypesProvider_() : ItemTypeSet{};
  return detectLocked(snapshot, caretOffset, locked);
}

std::optional<TriggerContext> AutocompleteEngine::detect(kf::TextView text,
                                                         int64_t caretOffset) const {
  const ItemTypeSet locked = lockedTypesProvider_ ? lockedTypesProvider_() : ItemTypeSet{};
  // The scan for blocks gets the same locked set as the detection, so both read the text by the
  // same rules.
  const auto snapshot = AutocompleteLineSnapshot::from(text, caretOffset, locked, blockScanner_);
  if (!snapshot) return std::nullopt;
  return detectLocked(*snapshot, caretOffset, locked);
}

std::optional<ItemType> AutocompleteEngine::bareDelimiterType(kf::TextView line,
                                                              ItemTypeSet locked) const {
  const auto parsed = parser_->parseCachedLine(line, 0, locked, false);
  // A delimiter with a name or a language hint can only open a block, so it is not reported as one
  // that might close it.
  if (!parsed.isBlockDelimiter || parsed.isNamedBlockOpener || parsed.languageHint) {
    return std::nullopt;
  }
  return parsed.type;
}

std::optional<TriggerContext> AutocompleteEngine::detectLocked(
    const AutocompleteLineSnapshot& snapshot, int64_t caretOffset, ItemTypeSet locked) const {
  const Line l{.text = snapshot.lineText,
               .column = caretOffset - snapshot.lineStartOffset,
               .start = snapshot.lineStartOffset};
  // The caret must lie on the snapshot's line, its end included; the helpers index by column and
  // rely on this.
  if (l.column < 0 || l.column > l.size()) return std::nullopt;
  const auto unit = [&](ItemType type) { return prefixUnit(prefixMapping_, type); };

  std::optional<AutocompleteLineSnapshot::EnclosingBlock> block = snapshot.enclosingBlock;
  if (!block && snapshot.openBlockAbove &&
      bareDelimiterType(l.text, locked) == snapshot.openBlockAbove->type) {
    // A bare delimiter of the open block's type closes it, and a closing line lies inside its
    // block: "==" ending a math block is no aggregate hint.
    block = snapshot.openBlockAbove;
  }
  const std::optional<ItemType> enclosing = block ? std::optional(block->type) : std::nullopt;
  if (enclosing == ItemType::media) return mediaBlockLine(l);
  if (enclosing == ItemType::table) {
    const auto math = unit(ItemType::math);
    // Formulas are recognized by the math unit, so a table offers nothing while that type is
    // locked or has no usable prefix.
    if (locked.contains(ItemType::math) || !math) return std::nullopt;
    return tableFormula(l, *math, block->openerLine);
  }
  if (enclosing == ItemType::math) return mathSymbol(l, 0);
  const auto inlineConstructs = generalPathFor(enclosing);
  if (!inlineConstructs) return std::nullopt;  // code and comment blocks

  int64_t p = 0;
  while (p < l.size() && isBlank(l.at(p))) ++p;
  // An escaped line offers nothing at all, so this comes before the link and embed checks.
  if (p < l.size() && l.at(p) == u'\\') return std::nullopt;
  if (*inlineConstructs == InlineConstructs::allowed) {
    // Tried before the line's prefix, so a link begun within a directive is completed as a link
    // and not as part of the directive's query.
    if (auto link = noteLink(l)) return link;
    if (!locked.contains(ItemType::media)) {
      if (const auto media = unit(ItemType::media)) {
        if (auto embed = inlineMediaEmbed(l, *media)) return embed;
      }
    }
  }
  // The code below reads the first nonblank unit, so a blank line has to leave here.
  if (p == l.size() || isSurrogate(l.at(p))) return std::nullopt;

  const auto parsed = parser_->parseCachedLine(l.text, 0, locked, false);
  switch (parsed.type) {
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::find:
      // Directives are told by the parsed line, since their layout depends on its scope and target
      // type, which the prefix alone doesn't give.
      return DirectiveRule{.mapping = prefixMapping_, .parsed = parsed, .l = l, .p = p}.detect();
    default:
      break;
  }
  const char16_t lead = l.at(p);
  // A locked type's prefix must not trigger its completion, so this stands before the comparisons
  // below. Those can't match a type without a usable prefix, as an empty optional equals no unit.
  if (const auto type = prefixMapping_.itemTypeForPrefix(kf::TextView(&lead, 1));
      type && locked.contains(*type)) {
    return std::nullopt;
  }
  if (unit(ItemType::media) == lead) return mediaLine(l, p);
  if (unit(ItemType::code) == lead) return codeLanguage(l, p);
  if (unit(ItemType::timer) == lead) {
    // With the caret after the space in "since n", timerMode gives nothing because its word has
    // ended, which leaves the line to timerInstantNow.
    if (auto mode = timerMode(l, p)) return mode;
    return timerInstantNow(l, p);
  }
  if (unit(ItemType::math) == lead) {
    // A doubled prefix asks for an aggregate; a single one followed by a space begins an
    // expression, whose names are completed from after that space.
    if (l.has(p + 1, lead)) return mathAggregator(l, p);
    if (l.has(p + 1, u' ') && l.column >= p + 2) return mathSymbol(l, p + 2);
    return std::nullopt;
  }
  if (unit(ItemType::metadata) == lead) return metadata(l, p);
  return std::nullopt;
}

}  // namespace kestrow::autocomplete
