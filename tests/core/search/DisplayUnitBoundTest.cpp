#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/DisplayUnitBound.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/Unicode.h"
#include "tests/support/CorpusNotes.h"

namespace kestrow::search {
namespace {

using FindReplaceEngine::EngineSettings;
using markup::ItemType;

// Every unit a find term index may require: ASCII, and no letter, digit or space.
std::vector<char16_t> requirableUnits() {
  std::vector<char16_t> units;
  for (char16_t unit = 0; unit < 0x80; ++unit) {
    const bool common = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                        (unit >= u'0' && unit <= u'9') || unit == u' ';
    if (!common) units.push_back(unit);
  }
  return units;
}

// One item as a note holds it.
struct Item {
  std::optional<ItemType> type;
  kf::Text content;
};

// The decision as made by deriving: the positions of an index of terms that all hold a unit
// which the item's display (`display`, derived from `source`) names.
std::vector<uint32_t> derivedDecision(kf::TextView display, const FindTermIndex& index) {
  return index.candidates(display);
}

// The same decision when the source rules the item out first.
std::vector<uint32_t> boundedDecision(kf::TextView source, kf::TextView display, char16_t unit,
                                      const FindTermIndex& index) {
  if (!FindReplaceEngine::foldedDisplayMayHold(source, unit)) return {};
  return derivedDecision(display, index);
}

// For each unit an index may require, an index of one term that requires it.
const std::vector<std::pair<char16_t, FindTermIndex>>& clauseIndexes() {
  static const auto indexes = [] {
    std::vector<std::pair<char16_t, FindTermIndex>> made;
    for (const char16_t unit : requirableUnits()) {
      const std::vector<kf::Text> terms = {kf::Text(1, unit) + u" x"};
      made.emplace_back(unit, FindTermIndex(terms));
    }
    return made;
  }();
  return indexes;
}

// Checks, for every unit an index may require, that an item ruled out from its source has a
// folded display without the unit, so that an index requiring it names nothing either way.
void expectSoundForEveryUnit(const Item& item) {
  const auto mapping = markup::PrefixMapping::defaultMapping();
  for (const bool formattingDisabled : {false, true}) {
    const auto settings = EngineSettings::engineBuilt(mapping, formattingDisabled);
    const kf::Text display =
        FindReplaceEngine::deriveDisplayText(item.content, item.type, settings);
    const kf::Text folded = kf::searchFoldedForm(display);
    for (const auto& [unit, clauseIndex] : clauseIndexes()) {
      if (FindReplaceEngine::foldedDisplayMayHold(item.content, unit)) continue;
      ASSERT_EQ(folded.find(unit), kf::Text::npos)
          << "unit " << int(unit) << " shows in " << kf::toUtf8(folded)
          << (formattingDisabled ? " (formatting off)" : "");
      ASSERT_EQ(clauseIndex.requiredUnit(), std::optional<char16_t>(unit));
      ASSERT_EQ(boundedDecision(item.content, display, unit, clauseIndex),
                derivedDecision(display, clauseIndex));
      // A display holding the clause, as a payload reading's text does, is named by a term of
      // itself, unless the term also needs the unit.
      if (folded.find(u" @ ") == kf::Text::npos) continue;
      const std::vector<kf::Text> terms = {kf::Text(1, unit) + u" x", folded + kf::Text(1, unit)};
      const FindTermIndex index(terms);
      ASSERT_EQ(boundedDecision(item.content, display, unit, index),
                derivedDecision(display, index));
    }
  }
}

// The code points a source may hold and still be ruled out from, each alone, in order.
std::u32string codePointsRuledOutAlone() {
  std::u32string found;
  for (char32_t codePoint = 0x80; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    const kf::Text alone = kf::fromScalars(std::u32string_view(&codePoint, 1));
    if (!FindReplaceEngine::foldedDisplayMayHold(alone, u'@')) found.push_back(codePoint);
  }
  return found;
}

// What the bound rests on for a text that is not all ASCII: each code point it lets through is
// in NFC, composes with nothing and folds to a spelling NFC composes back, so that a text of
// them and ASCII folds to itself with its ASCII letters lowered, whatever characters they make.
TEST(DisplayUnitBound, codePointsLetThroughFoldToThemselves) {
  const std::u32string letThrough = codePointsRuledOutAlone();
  // Accented small letters, CJK, kana, emoji, "≠" (which holds "=" only decomposed) are
  // let through; capitals, marks, jamo that join a syllable and the characters NFC replaces
  // (U+037E by ";", U+1FEF by "`") are not.
  for (const char32_t codePoint :
       {U'\u00E9', U'\u4EAC', U'\u304B', U'\U0001F642', U'\u00A0', U'\u2260', U'\u2014'}) {
    EXPECT_NE(letThrough.find(codePoint), std::u32string::npos) << int(codePoint);
  }
  for (const char32_t codePoint : {U'\u00C9', U'\u0301', U'\u0338', U'\u037E', U'\u1FEF', U'\u1161',
                                   U'\u212A', U'\u00DF', U'\uFF21'}) {
    EXPECT_EQ(letThrough.find(codePoint), std::u32string::npos) << int(codePoint);
  }

  const kf::Text all = kf::fromScalars(letThrough);
  UErrorCode status = U_ZERO_ERROR;
  kf::Text folded(all.size() * 3, u'\0');
  const int32_t length = u_strFoldCase(folded.data(), int32_t(folded.size()), all.data(),
                                       int32_t(all.size()), U_FOLD_CASE_DEFAULT, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  folded.resize(size_t(length));
  // Folded, a code point may change to an equivalent spelling ("ǰ" to "j" and a caron), which
  // NFC composes again; the text is in NFC to begin with.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_TRUE(unorm2_isNormalized(nfc, all.data(), int32_t(all.size()), &status));
  kf::Text composed(folded.size() * 2, u'\0');
  const int32_t composedLength =
      unorm2_normalize(nfc, folded.data(), int32_t(folded.size()), composed.data(),
                       int32_t(composed.size()), &status);
  ASSERT_TRUE(U_SUCCESS(status));
  composed.resize(size_t(composedLength));
  EXPECT_TRUE(composed == all);

  // And through the search folding itself, character by character: each code point of the
  // basic plane between ASCII capitals, punctuation and marks of its own kind.
  kf::Text mixed;
  kf::Text expected;
  for (const char32_t codePoint : letThrough) {
    if (codePoint > 0xFFFF) break;
    mixed += char16_t(codePoint);
    mixed += u"A;";
    expected += char16_t(codePoint);
    expected += u"a;";
  }
  EXPECT_TRUE(kf::searchFoldedForm(mixed) == expected);
}

// The lines of the realistic notes, each as the default parser reads it and as text of a few
// fixed types (running text, a literal escape, a table row).
std::vector<Item> corpusItems() {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  std::vector<Item> items;
  for (const kf::Text& text : corpus::corpusNoteTexts()) {
    for (const markup::ParsedLine& line : parser->parseText(text, {}, false)) {
      items.push_back({.type = line.type, .content = line.content});
      for (const ItemType type : {ItemType::plainText, ItemType::escape, ItemType::table}) {
        items.push_back({.type = type, .content = line.rawText});
      }
    }
  }
  return items;
}

TEST(DisplayUnitBound, corpusItemsRuledOutShowNoRequiredUnit) {
  const std::vector<Item> items = corpusItems();
  ASSERT_GT(items.size(), 5000u);
  for (const Item& item : items) {
    SCOPED_TRACE(kf::toUtf8(item.content));
    expectSoundForEveryUnit(item);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DisplayUnitBound, craftedItemsRuledOutShowNoRequiredUnit) {
  // Each text is read as every type below: what is a link, embed or marker in running text is
  // plain text in code, a table or an escape.
  const std::vector<kf::Text> sources = {
      u"{: 90s} left",                    // a timer shows a clock: "1:30"
      u"{: 1h 30m}",                      // "1:30:00"
      u"{:25m} and {: 2h} and {: 90}",    //
      u"{= 2 * 21} @ home",               // math shows its result: "42"
      u"{= 1/4} @ home",                  // "0.25"
      u"{= ln(1/2)}",                     // "-0.693147"
      u"{= today()}",                     // a date: "2027-01-03"
      u"{= 1 mi to km}",                  // "1.609344 km"
      u"{= 1/0} @ home",                  // an error shows as written
      u"{=2*21}",                         //
      u"{@ tea @ home}",                  //
      u"{- code; with (parens)}",         //
      u"{$ due=2024-05-01; at=home}",     // metadata shows nothing
      u"{$ at=a @ b} tail",               //
      u"{$task due=today}",               //
      u"{= 1\v+\f2}",                     // whitespace in a brace embed is read as a space
      u"{= 1\u00A0+\u3000 2}",            //
      u"[[Note]] and [[Note#Part]]",      // a link shows target and fragment joined by "#"
      u"[[ #Heading ]] [[a|shown @ x]]",  //
      u"[[tea @ home|]]",                 //
      u"[[unclosed and {brace",           //
      u"\\*not emphasis\\* \\` \\[[x]] \\{: 90s}",  //
      u"\\@ \\; \\= stays",                         //
      u"*tea* @ **home** ***now***",                //
      u"**** four stars ****",                      //
      u"`code @ {: 90s}` then {: 90s}",             // a code span keeps the span inside it as text
      u"` unpaired ` tick`",                        //
      u"tea \\",                                    //
      u"京都 @ home *x*",                           //
      u"emoji 🙂 {: 90s} 👍🏽",               //
      u"tea\u037E milk @ home *x*",                 // U+037E folds to ";"
      u"\u1FEF grave *x*",                          // U+1FEF folds to "`"
      u"a \u2260 b *x*",                            // U+2260 is "=" with U+0338
      u"a =\u0338 b *x*",                           //
      u"a \u226E\u226F b *x*",                      //
      u"*=*\u0338 {= x}\u0338",                     //
      u"CAFÉ Straße ǅ ΣΑΣ *x*",                     //
      u"\uFF20 fullwidth at *x*",                   //
      u"line\r\nbreak {= 1\r\n+2}",                 //
      u"tab\tin {= 1\t+ 2}",                        //
      u"lone \xD800 surrogate *x*",                 //
      u"[^1] footnote ^ mark",                      //
  };
  const std::optional<ItemType> types[] = {ItemType::plainText, ItemType::task, ItemType::heading,
                                           ItemType::escape,    ItemType::code, ItemType::table,
                                           ItemType::find,      std::nullopt};
  for (const kf::Text& source : sources) {
    for (const std::optional<ItemType> type : types) {
      SCOPED_TRACE(kf::toUtf8(source) + " as " +
                   (type ? kf::toUtf8(markup::rawValue(*type)) : std::string("no type")));
      expectSoundForEveryUnit({.type = type, .content = source});
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Find lines whose payload reading is decided by an item that holds the clause's unit only in
// its source, or only once folded, or whose display is made up beside its source.
TEST(DisplayUnitBound, payloadReadingFindLinesKeepsItsAnswers) {
  struct Case {
    const char* name;
    Item item;
    kf::Text find;
    bool wins;
  };
  const Case cases[] = {
      {"shown as written", {ItemType::task, u"*tea* @ home"}, u"tea @ home", true},
      {"a link shows its display text",
       {ItemType::task, u"[[Note|tea @ home]]"},
       u"tea @ home",
       true},
      {"a link's target is not shown",
       {ItemType::task, u"[[tea @ home|tea]]"},
       u"tea @ home",
       false},
      {"metadata shows nothing", {ItemType::task, u"{$ at=tea @ home}"}, u"tea @ home", false},
      {"an escaped line shows its markers",
       {ItemType::escape, u"`tea @ home`"},
       u"tea @ home",
       true},
      {"a timer shows a clock", {ItemType::task, u"{: 90s} @ home"}, u"1:30 @ home", true},
      {"a timer's text is not shown", {ItemType::task, u"{: 90s} @ home"}, u": 90s @ home", false},
      {"math shows its result", {ItemType::task, u"{= 6*7} @ home"}, u"42 @ home", true},
      {"math's expression is not shown", {ItemType::task, u"{= 6*7} @ home"}, u"6*7 @ home", false},
      {"U+037E folds to a semicolon",
       {ItemType::task, u"tea\u037E milk @ home *x*"},
       u"tea; milk @ home",
       true},
      {"U+037E as written", {ItemType::task, u"tea\u037E milk @ home"}, u"tea; milk @ home", true},
      {"a semicolon only metadata holds",
       {ItemType::task, u"tea {$ a=1; b=2} milk @ home"},
       u"tea ; milk @ home",
       false},
      {"a semicolon beside metadata",
       {ItemType::task, u"tea {$ a=1; b=2}; milk @ home"},
       u"tea ; milk @ home",
       true},
      {"an escaped bracket", {ItemType::task, u"\\[[tea]] @ home"}, u"[[tea]] @ home", true},
      {"no unit in the source", {ItemType::task, u"*tea* and home"}, u"tea, and @ home", false},
  };
  const auto mapping = markup::PrefixMapping::defaultMapping();
  const auto settings = EngineSettings::engineBuilt(mapping, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FindReplaceEngine::NoteLineItem> items = {
        {.lineNumber = 0, .itemType = c.item.type, .content = c.item.content},
        {.lineNumber = 1, .itemType = ItemType::find, .content = c.find}};
    // The definition: the payload reading searches the derived display of the item above.
    const auto reading = markup::FindDirective::parse(c.find, mapping, 1, false, true);
    const bool wins = FindReplaceEngine::payloadReadingWins(
        reading, {{.content = c.item.content, .scope = {.itemType = c.item.type, .lineNumber = 0}}},
        settings);
    EXPECT_EQ(wins, c.wins);
    EXPECT_EQ(FindReplaceEngine::payloadReadingFindLines(items, mapping, false),
              c.wins ? std::set<int64_t>{1} : std::set<int64_t>{});
  }
}

}  // namespace
}  // namespace kestrow::search
