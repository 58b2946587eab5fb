/*
 * Turns one line of text into a `LineShape` by trying an ordered list of rules on its first
 * characters. A `LineParse`, built for one line and then discarded, trims the text, finds its
 * first two characters and runs the rules until one returns true; a rule that returns false leaves
 * the shape as it was for the next. The rules compare against tables that the `LineGrammar`
 * constructor fills. Their results are views into the line, the scratch text or the grammar, so a
 * caller that keeps them longer needs `toParsedLine`, which copies the texts.
 */
#include "core/markup/LineGrammar.h"

#include <algorithm>

#include "core/markup/MarkupText.h"
#include "core/markup/TimerMode.h"
#include "platform/base/CharClass.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

using text::clusterAt;

constexpr int maxIndentLevel = 5;

bool beginsWithSpace(kf::TextView text) { return clusterAt(text, 0) == u" "; }

// Drops the space that `beginsWithSpace` found (a lone space is always one unit).
kf::TextView afterSpace(kf::TextView text) { return text.substr(1); }

// Every whitespace character except the tab becomes a space; only called when the line
// holds such a character, so ordinary lines are never copied.
kf::Text normalized(kf::TextView trimmedLine) {
  kf::Text result;
  // A whitespace cluster shrinks to one unit and the others keep their size, so the result never
  // outgrows the input. Offsets into it can therefore differ from offsets into the line.
  result.reserve(trimmedLine.size());
  for (std::size_t offset = 0; offset < trimmedLine.size();) {
    const std::size_t next = text::nextBoundary(trimmedLine, offset);
    const kf::TextView cluster = trimmedLine.substr(offset, next - offset);
    if (cluster != u"\t" && kf::isWhitespaceCharacter(cluster)) {
      result += u' ';
    } else {
      result += cluster;
    }
    offset = next;
  }
  return result;
}

// " @ " splits a directive's words into the words and a location or destination clause;
// only when both sides hold something.
struct ClauseSplit {
  kf::TextView words;
  std::optional<kf::TextView> clause;
};

ClauseSplit splitClause(kf::TextView words) {
  constexpr kf::TextView separator = u" @ ";
  // The last separator wins: "a @ b @ c" gives the words "a @ b" and the clause "c". If a side of
  // it is blank, no earlier separator is tried and the words stay whole.
  const std::size_t at = words.rfind(separator);
  if (at == kf::TextView::npos) return {.words = words};
  const kf::TextView before = kf::trimmedView(words.substr(0, at));
  const kf::TextView after = kf::trimmedView(words.substr(at + separator.size()));
  if (before.empty() || after.empty()) return {.words = words};
  return {.words = before, .clause = after};
}

// Selects the variant of the directive rule. Completion alone may stand bare or double its own
// prefix; the other three look for an inner type prefix instead.
enum class DirectiveForm { completion, removal, move, writeTo };

// One line on its way through the steps. `t` is the trimmed, normalized text; `o1` and `o2`
// are the ends of its first and second characters (c0 and c1).
class LineParse {
 public:
  LineParse(const LineGrammar& grammar, kf::TextView line, ItemTypeSet disabled,
            bool blocksDisabled, kf::Text& scratch)
      : grammar_(grammar), disabled_(disabled), blocksDisabled_(blocksDisabled) {
    // Measured on the untrimmed line, because trimming removes the whitespace that is counted.
    indent_ = LineGrammar::indentLevel(line);
    out_.indentLevel = indent_;
    t_ = kf::trimmedView(line);
    if (text::hasUnusualWhitespace(t_)) {
      scratch = normalized(t_);
      // From here on all views into the text, the final content included, point into `scratch` and
      // not into the line.
      t_ = scratch;
      out_.normalized = true;
    }
    if (!t_.empty()) {
      o1_ = text::nextBoundary(t_, 0);
      // For a line of one character `o2_` equals `o1_`, which makes `c1()` empty and `hasTwo()`
      // false.
      o2_ = o1_ < t_.size() ? text::nextBoundary(t_, o1_) : o1_;
    }
  }

  LineShape run() {
    if (t_.empty()) return out_;
    // The order decides how a line is read. Block delimiters come first, since a doubled escape
    // character would otherwise be taken as an escaped line. A rule that returns true has settled
    // the line, possibly as a plain paragraph, so a malformed heading is not offered to the later
    // rules.
    if (blockDelimiter() || escapedLine() || horizontalRule() || heading() ||
        directiveStep(ItemType::completion, DirectiveForm::completion) ||
        directiveStep(ItemType::removal, DirectiveForm::removal) ||
        directiveStep(ItemType::move, DirectiveForm::move) ||
        directiveStep(ItemType::writeTo, DirectiveForm::writeTo) ||
        prefixAndSpace(ItemType::math) || timer() || prefixAndSpace(ItemType::find) ||
        prefixAndSpace(ItemType::footnoteDefinition) || scopedMetadata()) {
      return out_;
    }
    // Needs no result: as the last rule it sets a type and content on every path.
    anyOtherPrefix();
    return out_;
  }

 private:
  kf::TextView c0() const { return t_.substr(0, o1_); }
  kf::TextView c1() const { return t_.substr(o1_, o2_ - o1_); }
  bool hasTwo() const { return o2_ > o1_; }
  // Asks for this type's own prefix, not for the meaning `lookup` gives the character. If two
  // types share a prefix, the rule that runs earlier in `run` gets the line.
  bool startsWithPrefixOf(ItemType type) const {
    const kf::TextView prefix = grammar_.prefixCharacter(type);
    return !prefix.empty() && c0() == prefix;
  }

  // The fallback of every rule: a plain paragraph holding the whole trimmed line.
  bool plain() {
    set(ItemType::plainText, t_);
    // Returning true lets a rule write `return plain()` to settle the line and stop the search at
    // once.
    return true;
  }

  // Resets every field a step may have touched, then sets the type and content.
  void set(ItemType type, kf::TextView content) {
    // Callers must set flags, hints and clauses after this call, since it clears them.
    // `normalized` is left alone because it tells where the views point, whatever the type.
    out_.type = type;
    out_.content = content;
    out_.completionTarget.reset();
    out_.directiveScope = DirectiveScope::item;
    out_.isEscaped = out_.isBlockDelimiter = out_.isNamedBlockOpener = false;
    out_.languageHint.reset();
    out_.moveDestination.reset();
    out_.scopeLocation.reset();
    out_.calloutId = nullptr;
    out_.indentLevel = indent_;
  }

  bool blockDelimiter();
  bool blockHint(ItemType type, kf::TextView rest, const std::optional<kf::Text>* calloutId);
  void delimiter(ItemType type, std::optional<kf::TextView> hint,
                 const std::optional<kf::Text>* calloutId);
  void namedOpener(ItemType type, kf::TextView name, std::optional<kf::TextView> hint,
                   const std::optional<kf::Text>* calloutId);
  bool escapedLine();
  bool horizontalRule();
  bool heading();
  bool directiveStep(ItemType type, DirectiveForm form);
  bool directive(ItemType type, DirectiveForm form);
  bool prefixAndSpace(ItemType type);
  bool timer();
  bool scopedMetadata();
  void anyOtherPrefix();
  bool codeLine();

  const LineGrammar& grammar_;
  ItemTypeSet disabled_;
  bool blocksDisabled_;
  LineShape out_;
  int indent_ = 0;
  kf::TextView t_;
  std::size_t o1_ = 0;
  std::size_t o2_ = 0;
};

// Step 3: a doubled prefix opens or closes a block, or opens a named one.
bool LineParse::blockDelimiter() {
  if (blocksDisabled_ || !hasTwo() || c1() != c0()) return false;
  // The escape character is tested before the table, so it wins over a type mapped to the same
  // character.
  ItemType type = ItemType::escape;
  const std::optional<kf::Text>* calloutId = nullptr;
  if (grammar_.escapeCharacter().empty() || c0() != grammar_.escapeCharacter()) {
    const LineGrammar::PrefixMeaning* meaning = grammar_.lookup(c0());
    if (meaning == nullptr || !isBlockable(meaning->type)) return false;
    type = meaning->type;
    if (type == ItemType::callout) calloutId = &meaning->calloutId;
  }
  // Returns false, not a plain paragraph, so the later rules still see the line. If the escape
  // character is "!" and escape is disabled, "!! a" becomes an escaped line with the content "!
  // a".
  if (disabled_.contains(type)) return false;

  const kf::TextView rest = t_.substr(o2_);
  if (rest.empty()) {
    delimiter(type, std::nullopt, calloutId);
    return true;
  }
  if (beginsWithSpace(rest)) {
    const kf::TextView name = kf::trimmedView(afterSpace(rest));
    if (name.empty()) {
      delimiter(type, std::nullopt, calloutId);
    } else {
      namedOpener(type, name, std::nullopt, calloutId);
    }
    return true;
  }
  return blockHint(type, rest, calloutId);
}

// Step 3.6: a word glued to a doubled code, math, timer or table prefix.
bool LineParse::blockHint(ItemType type, kf::TextView rest,
                          const std::optional<kf::Text>* calloutId) {
  if (!acceptsHint(type)) return false;
  const kf::TextView first = clusterAt(rest, 0);
  // The hint must start with a letter or underscore. If "%" is the code prefix, "%%abc main" opens
  // a block named "main" with the hint "abc", while "%%1 main" is left to the later rules.
  if (!kf::isLetter(first) && first != u"_") return false;
  std::size_t end = 0;
  while (end < rest.size()) {
    const kf::TextView cluster = clusterAt(rest, end);
    if (kf::isWhitespaceCharacter(cluster)) break;
    // A bracket, brace or comma inside the word means it is no hint: "%%f(x)" is refused as a
    // block even though it starts with a letter.
    if (cluster.size() == 1 && kf::TextView(u"()[]{},").find(cluster[0]) != kf::TextView::npos) {
      return false;
    }
    end += cluster.size();
  }
  const kf::TextView hint = rest.substr(0, end);
  if (type == ItemType::timer && !TimerModeVocabulary::knownMode(hint)) return false;

  const kf::TextView after = rest.substr(end);
  if (after.empty()) {
    delimiter(type, hint, calloutId);
    return true;
  }
  // The word ends at any whitespace character, but only a space may lead on to a name; after a tab
  // the line goes to the later rules.
  if (!beginsWithSpace(after)) return false;
  const kf::TextView name = kf::trimmedView(afterSpace(after));
  if (name.empty()) {
    delimiter(type, hint, calloutId);
  } else {
    namedOpener(type, name, hint, calloutId);
  }
  return true;
}

void LineParse::delimiter(ItemType type, std::optional<kf::TextView> hint,
                          const std::optional<kf::Text>* calloutId) {
  set(type, {});
  out_.isBlockDelimiter = true;
  out_.isEscaped = type == ItemType::escape;
  out_.languageHint = hint;
  out_.calloutId = calloutId;
  // A bare delimiter drops its indent, unlike a named opener, which keeps the level that `set`
  // restored.
  out_.indentLevel = 0;
}

void LineParse::namedOpener(ItemType type, kf::TextView name, std::optional<kf::TextView> hint,
                            const std::optional<kf::Text>* calloutId) {
  set(type, name);
  out_.isNamedBlockOpener = true;
  out_.isEscaped = type == ItemType::escape;
  out_.languageHint = hint;
  out_.calloutId = calloutId;
}

// Step 4: the escape character makes the rest of the line literal.
bool LineParse::escapedLine() {
  const kf::TextView escape = grammar_.escapeCharacter();
  if (escape.empty() || c0() != escape) return false;
  // A lone escape character has nothing to make literal, so it stays as the text of a plain
  // paragraph.
  if (!hasTwo()) return plain();
  kf::TextView rest = t_.substr(o1_);
  const kf::TextView first = clusterAt(rest, 0);
  // Drops one whitespace character at most; further ones belong to the literal text. With "!" as
  // escape character, "!  a" has the content " a".
  if (kf::isWhitespaceCharacter(first)) rest.remove_prefix(first.size());
  set(ItemType::escape, rest);
  out_.isEscaped = true;
  return true;
}

// Step 5.
bool LineParse::horizontalRule() {
  if (!startsWithPrefixOf(ItemType::horizontalRule)) return false;
  // Ends as a plain paragraph without trying the later rules, which could otherwise find another
  // meaning for the same character.
  if (disabled_.contains(ItemType::horizontalRule)) return plain();
  const kf::TextView rest = t_.substr(o1_);
  if (rest.empty()) {
    set(ItemType::horizontalRule, {});
  } else if (beginsWithSpace(rest)) {
    set(ItemType::horizontalRule, kf::trimmedView(afterSpace(rest)));
  } else {
    plain();
  }
  return true;
}

// Step 6: any number of heading prefixes, then a space. The level stays in `rawText`.
bool LineParse::heading() {
  if (!startsWithPrefixOf(ItemType::heading)) return false;
  if (disabled_.contains(ItemType::heading)) return plain();
  const kf::TextView prefix = grammar_.prefixCharacter(ItemType::heading);
  // The loop ends because `startsWithPrefixOf` has ruled out an empty prefix. With "#" as prefix,
  // "### Title" leaves " Title" and becomes a heading, while "#Title" stays plain for want of a
  // space.
  std::size_t offset = 0;
  while (offset < t_.size() && clusterAt(t_, offset) == prefix) offset += prefix.size();
  const kf::TextView rest = t_.substr(offset);
  if (!beginsWithSpace(rest)) return plain();
  set(ItemType::heading, afterSpace(rest));
  return true;
}

// Steps 7 to 10.
bool LineParse::directiveStep(ItemType type, DirectiveForm form) {
  if (!startsWithPrefixOf(type)) return false;
  if (disabled_.contains(type)) return plain();
  if (!directive(type, form)) return plain();
  // The directive itself may be enabled while the type it acts on is not. `plain` then also clears
  // the target and scope already written.
  if (out_.completionTarget && disabled_.contains(*out_.completionTarget)) return plain();
  return true;
}

// The directive rule; false means the line is a plain paragraph.
bool LineParse::directive(ItemType type, DirectiveForm form) {
  const kf::TextView rest = t_.substr(o1_);
  if (rest.empty()) {
    // A bare prefix is a complete line only for completion, with empty content and item scope; the
    // other forms need words.
    if (form != DirectiveForm::completion) return false;
    set(type, {});
    return true;
  }

  kf::TextView words;
  std::optional<ItemType> target;
  DirectiveScope scope = DirectiveScope::item;
  bool hasInnerPrefix = false;
  // Doubling the completion prefix widens the scope to a block. With "+" as prefix, "+ Milk" has
  // item scope and "++ Milk" block scope, provided the block rule has not taken the line first.
  if (form == DirectiveForm::completion && c1() == c0()) {
    const kf::TextView afterDouble = t_.substr(o2_);
    if (!beginsWithSpace(afterDouble)) return false;
    scope = DirectiveScope::block;
    words = afterSpace(afterDouble);
  } else {
    if (!beginsWithSpace(rest)) return false;
    const kf::TextView arguments = afterSpace(rest);
    words = arguments;
    if (form != DirectiveForm::completion) {
      // The inner type prefix: required for removal and move, optional for write-to.
      const kf::TextView inner = clusterAt(arguments, 0);
      const LineGrammar::PrefixMeaning* meaning = inner.empty() ? nullptr : grammar_.lookup(inner);
      // Removal may name any mapped type, directives included; move and write-to refuse a
      // directive as their inner type.
      const bool acceptable =
          meaning != nullptr && (form == DirectiveForm::removal || !isDirectiveType(meaning->type));
      kf::TextView afterInner = arguments.substr(inner.size());
      DirectiveScope innerScope = DirectiveScope::item;
      // A doubled inner prefix selects block scope. If "-" is removal and "*" a bullet, "- * Milk"
      // targets the bullet with item scope and "- ** Milk" with block scope; both leave the words
      // "Milk".
      if (acceptable && form != DirectiveForm::writeTo && clusterAt(afterInner, 0) == inner &&
          meaning->type != ItemType::writeTo && meaning->type != ItemType::horizontalRule) {
        afterInner.remove_prefix(inner.size());
        innerScope = DirectiveScope::block;
      }
      // The space is what makes the character a prefix. Without it removal and move fail, while
      // write-to keeps all its arguments as words and has no target.
      if (acceptable && beginsWithSpace(afterInner)) {
        hasInnerPrefix = true;
        words = afterSpace(afterInner);
        target = meaning->type;
        scope = innerScope;
      } else if (form != DirectiveForm::writeTo) {
        return false;
      }
    }
  }

  // When a removal names a move or write-to, " @ " stays in the content and no clause is set.
  const bool keepsWordsWhole =
      form == DirectiveForm::removal && (target == ItemType::move || target == ItemType::writeTo);
  const ClauseSplit split = keepsWordsWhole ? ClauseSplit{.words = words} : splitClause(words);
  kf::TextView content = split.words;
  if (form == DirectiveForm::writeTo && !hasInnerPrefix) {
    // A backslash lets the words start with a prefix character without naming a type. If "*" is
    // mapped, the words "\* milk @ Shop" give the content "* milk" and the destination "Shop".
    // Before an unmapped character the backslash stays. This is a literal backslash, whatever the
    // grammar's escape character is.
    if (content.starts_with(u'\\') && content.size() > 1) {
      const kf::TextView next = clusterAt(content, 1);
      if (grammar_.lookup(next) != nullptr) content.remove_prefix(1);
    }
    if (kf::trimmedView(content).empty()) return false;
  }

  set(type, content);
  out_.completionTarget = target;
  out_.directiveScope = scope;
  if (split.clause) {
    // The same clause means a destination for move and write-to, but a location for completion and
    // removal.
    const bool isDestination = form == DirectiveForm::move || form == DirectiveForm::writeTo;
    (isDestination ? out_.moveDestination : out_.scopeLocation) = *split.clause;
  }
  return true;
}

// Steps 11, 13 and 14: the prefix and a space, or a plain paragraph.
bool LineParse::prefixAndSpace(ItemType type) {
  if (!startsWithPrefixOf(type)) return false;
  // The line is trimmed, so when the second character is a space some content must follow it. A
  // prefix alone is a plain paragraph.
  if (disabled_.contains(type) || !hasTwo() || c1() != u" ") return plain();
  set(type, t_.substr(o2_));
  return true;
}

// Step 12: a timer, optionally with a mode word glued to its prefix.
bool LineParse::timer() {
  if (!startsWithPrefixOf(ItemType::timer)) return false;
  if (disabled_.contains(ItemType::timer)) return plain();
  const kf::TextView rest = t_.substr(o1_);
  if (rest.empty()) return plain();
  if (beginsWithSpace(rest)) {
    set(ItemType::timer, t_.substr(o2_));
    return true;
  }
  std::size_t space = 0;
  while (space < rest.size() && clusterAt(rest, space) != u" ") {
    space = text::nextBoundary(rest, space);
  }
  // A mode word needs a space and text after it; glued to the prefix with nothing behind, it is
  // plain text even if the mode is known.
  if (space == rest.size()) return plain();
  const kf::TextView word = rest.substr(0, space);
  if (!TimerModeVocabulary::knownMode(word)) return plain();
  set(ItemType::timer, rest.substr(space + 1));
  out_.languageHint = word;
  return true;
}

// Step 15: a run of letters glued to the metadata prefix, then a space.
bool LineParse::scopedMetadata() {
  // Returning false leaves a prefix followed directly by a space to `anyOtherPrefix`, which reads
  // it as ordinary metadata.
  if (!startsWithPrefixOf(ItemType::metadata) || !kf::isLetter(c1())) return false;
  std::size_t end = o1_;
  while (end < t_.size()) {
    const kf::TextView cluster = clusterAt(t_, end);
    if (!kf::isLetter(cluster)) break;
    end += cluster.size();
  }
  const kf::TextView rest = t_.substr(end);
  // With ":" as prefix, ":abc Friday" gives the hint "abc" and the content "Friday". In ":abc2
  // Friday" the letters end at the digit, not at a space, so the rule does not apply.
  if (!beginsWithSpace(rest)) return false;
  if (disabled_.contains(ItemType::metadata)) return plain();
  set(ItemType::metadata, afterSpace(rest));
  out_.languageHint = t_.substr(o1_, end - o1_);
  out_.indentLevel = 0;
  return true;
}

// Step 16: every remaining prefix followed by a space, and code lines with a language.
void LineParse::anyOtherPrefix() {
  const LineGrammar::PrefixMeaning* meaning = grammar_.lookup(c0());
  // Directive types have their own rules earlier in `run`, so a character whose table meaning is a
  // directive gives only a plain paragraph here.
  if (meaning == nullptr || isDirectiveType(meaning->type) || !hasTwo() ||
      disabled_.contains(meaning->type)) {
    plain();
    return;
  }
  const ItemType type = meaning->type;
  if (c1() == u" ") {
    set(type, t_.substr(o2_));
    // Only bullets and numbered items keep their indent here; the other types are flattened to
    // level 0.
    if (type != ItemType::bullet && type != ItemType::numbered) out_.indentLevel = 0;
    if (type == ItemType::callout) out_.calloutId = &meaning->calloutId;
    return;
  }
  if (type != ItemType::code || !codeLine()) plain();
}

// A language word glued to the code prefix, then a space.
bool LineParse::codeLine() {
  const kf::TextView rest = t_.substr(o1_);
  const kf::TextView first = clusterAt(rest, 0);
  if (!kf::isLetter(first) && first != u"_") return false;
  std::size_t end = 0;
  while (end < rest.size()) {
    const kf::TextView cluster = clusterAt(rest, end);
    if (cluster == u" ") break;
    // Stricter than a block hint: besides letters and digits only the listed signs are allowed. If
    // "%" is the code prefix, "%c++ int x;" gives the hint "c++" and the content "int x;", while
    // "%f(x) y" is refused at the bracket.
    const bool wordCharacter =
        kf::isLetter(cluster) || kf::isNumeric(cluster) ||
        (cluster.size() == 1 && kf::TextView(u"_#+-.").find(cluster[0]) != kf::TextView::npos);
    if (!wordCharacter) return false;
    end += cluster.size();
  }
  // Without a space there is no code after the word, and the caller makes the line a plain
  // paragraph.
  if (end == rest.size()) return false;
  set(ItemType::code, rest.substr(end + 1));
  out_.languageHint = rest.substr(0, end);
  out_.indentLevel = 0;
  return true;
}

}  // namespace

LineGrammar::LineGrammar(const PrefixMapping& mapping) {
  for (ItemType type : allItemTypes()) {
    // A type without an entry keeps an empty slot, which `startsWithPrefixOf` never matches.
    if (auto character = mapping.prefixCharacterForType(type)) {
      prefixCharacters_[static_cast<std::size_t>(type)] = std::move(*character);
    }
  }
  // An empty text stands for no escape character, and the rules test for it before comparing.
  escapeCharacter_ = mapping.escapeCharacter().value_or(kf::Text{});
  // The mapping's own lookup decides which entry wins a shared prefix; resolve it once per
  // distinct value.
  for (const auto& [key, value] : mapping.mapping()) {
    if (value.empty()) continue;
    const bool isAscii = value.size() == 1 && value[0] < asciiMeanings_.size();
    // Several keys can share a value; once it has a meaning, asking the mapping again would be
    // wasted work.
    if (isAscii ? asciiMeanings_[value[0]].has_value() : otherMeanings_.contains(value)) continue;
    const std::optional<ItemType> type = mapping.itemTypeForPrefix(value);
    if (!type) continue;
    PrefixMeaning meaning{.type = *type};
    // Looked up by prefix and not by type, so the id belongs to the prefix that was read.
    if (*type == ItemType::callout) meaning.calloutId = mapping.calloutIdForPrefix(value);
    if (isAscii) {
      asciiMeanings_[value[0]] = std::move(meaning);
    } else {
      otherMeanings_.emplace(value, std::move(meaning));
    }
  }
}

const LineGrammar::PrefixMeaning* LineGrammar::lookup(kf::TextView character) const {
  if (character.size() == 1 && character[0] < asciiMeanings_.size()) {
    const auto& meaning = asciiMeanings_[character[0]];
    return meaning ? &*meaning : nullptr;
  }
  // The transparent comparator lets the view be searched for without building a text. The returned
  // pointer stays valid while the grammar lives, as the tables are filled only in the constructor.
  auto found = otherMeanings_.find(character);
  return found == otherMeanings_.end() ? nullptr : &found->second;
}

int LineGrammar::indentLevel(kf::TextView line) {
  int columns = 0;
  for (std::size_t offset = 0; offset < line.size();) {
    const kf::TextView cluster = clusterAt(line, offset);
    if (!kf::isWhitespaceCharacter(cluster)) break;
    columns += cluster == u"\t" ? 2 : 1;
    offset += cluster.size();
  }
  // Integer division drops an odd column: a tab and three spaces make 5 columns and level 2.
  // Twelve spaces make 6, which is capped to 5.
  return std::min(columns / 2, maxIndentLevel);
}

ParsedLine LineShape::toParsedLine(kf::TextView rawText, int64_t lineNumber) const {
  ParsedLine line;
  line.type = type;
  // Copies the view's text, so the parsed line no longer depends on the line, the scratch text or
  // the grammar.
  line.content.assign(content);
  line.rawText.assign(rawText);
  line.lineNumber = lineNumber;
  line.completionTarget = completionTarget;
  line.directiveScope = directiveScope;
  line.isEscaped = isEscaped;
  line.isBlockDelimiter = isBlockDelimiter;
  line.isNamedBlockOpener = isNamedBlockOpener;
  if (languageHint) line.languageHint.emplace(*languageHint);
  if (moveDestination) line.moveDestination.emplace(*moveDestination);
  if (scopeLocation) line.scopeLocation.emplace(*scopeLocation);
  line.indentLevel = indentLevel;
  // A null pointer means the line is no callout; the optional it points to may itself be empty.
  if (calloutId != nullptr) line.calloutId = *calloutId;
  return line;
}

LineShape LineGrammar::shape(kf::TextView line, ItemTypeSet disabled, bool multiLineBlocksDisabled,
                             kf::Text& scratch) const {
  // The temporary may go at once, because the returned views do not point into it.
  return LineParse(*this, line, disabled, multiLineBlocksDisabled, scratch).run();
}

ParsedLine LineGrammar::parse(kf::TextView line, int64_t lineNumber, ItemTypeSet disabled,
                              bool multiLineBlocksDisabled) const {
  kf::Text scratch;
  // The raw text is the line as given, with its indent and original whitespace, even when the
  // content comes from `scratch`. The copy is made before `scratch` is destroyed.
  return shape(line, disabled, multiLineBlocksDisabled, scratch).toParsedLine(line, lineNumber);
}

}  // namespace kestrow::markup
