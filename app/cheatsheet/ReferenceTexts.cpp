/*
 * Composes the reference paragraphs on math and table formulas as lists of styled pieces. Three
 * small helpers make the pieces: translated prose, verbatim punctuation, and monospaced code that
 * is left untranslated. The public functions return the pieces in reading order and keep no state
 * between calls. Nothing is inserted between pieces, so spaces and punctuation at their edges are
 * part of the text and must survive an edit.
 */
#include "app/cheatsheet/ReferenceTexts.h"

#include <utility>

#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

namespace {

constexpr const char* mathComment = "Cheat sheet math reference text";
constexpr const char* tableComment = "Cheat sheet table formula reference text";

// The translation is looked up here, when the piece is made, so a text keeps the language in force
// at the time of the call.
StyledPiece prose(const char* english, const char* comment) {
  return {.style = PieceStyle::localizable, .text = kf::tr(english, comment)};
}
// Copies the characters into an owned kf::Text, so the piece doesn't depend on the view's
// lifetime.
StyledPiece verbatim(kf::TextView text) {
  return {.style = PieceStyle::verbatim, .text = kf::Text(text)};
}
StyledPiece code(kf::TextView text) {
  return {.style = PieceStyle::monospaced, .text = kf::Text(text)};
}

// Takes `more` by value and moves its pieces to the end of `text`, keeping their order.
void append(StyledText& text, StyledText more) {
  for (StyledPiece& piece : more) text.push_back(std::move(piece));
}

}  // namespace

// Puts a verbatim comma between code pieces, so two names give three pieces and an empty list
// gives an empty text.
StyledText nameList(const std::vector<kf::Text>& names) {
  StyledText text;
  for (const kf::Text& name : names) {
    // A text that already has pieces means this isn't the first name, so the comma comes before it
    // and none trails after the last.
    if (!text.empty()) text.push_back(verbatim(u", "));
    text.push_back(code(name));
  }
  return text;
}

// The names are written out instead of using nameList because the last one is joined by a
// translated ", and ", which nameList doesn't produce.
StyledText mathFunctionsIntro() {
  return {
      prose("Functions like ", mathComment),
      code(u"sum"),
      verbatim(u", "),
      code(u"avg"),
      verbatim(u", "),
      code(u"min"),
      verbatim(u", "),
      code(u"max"),
      verbatim(u", "),
      code(u"count"),
      verbatim(u", "),
      code(u"stdev"),
      prose(", and ", mathComment),
      code(u"percentile"),
      prose(" summarize lists of values.", mathComment),
  };
}

StyledText mathReference() {
  StyledText text{
      prose("Supports ", mathComment),
      code(u"+ - * / ^"),
      prose(" (power), parentheses, and the constants ", mathComment),
      code(u"pi"),
      prose(" and ", mathComment),
      code(u"e"),
      prose(". Functions: ", mathComment),
  };
  // A hand-written list for display. A name added or removed here changes the text and nothing
  // else.
  append(text, nameList({u"sqrt",    u"cbrt",       u"sum", u"avg",  u"mean",  u"average",
                         u"stdev",   u"percentile", u"min", u"max",  u"count", u"median",
                         u"product", u"range",      u"abs", u"sign", u"floor", u"ceil",
                         u"round",   u"mod",        u"gcd", u"lcm",  u"log",   u"log10",
                         u"ln",      u"exp",        u"sin", u"cos",  u"tan",   u"today"}));
  // The first piece opens with the full stop that ends the function list, because nameList adds no
  // closing punctuation. The escapes in the currency samples are the euro, pound and yen signs and
  // a right arrow.
  append(text,
         {
             prose(". Trigonometry uses radians", mathComment),
             prose(". Assign variables (", mathComment),
             code(u"x = 5"),
             prose(") and reuse them on later lines. Converts length, mass, temperature, time "
                   "(including ",
                   mathComment),
             code(u"days"),
             prose(" and ", mathComment),
             code(u"weeks"),
             prose("), volume, speed, and area (e.g. ", mathComment),
             code(u"5 km to mi"),
             verbatim(u"). "),
             prose("Currency uses the non-convertible prefixes ", mathComment),
             code(u"$ \u20AC \u00A3 \u00A5"),
             verbatim(u" ("),
             code(u"$5 + $3 \u2192 $8"),
             verbatim(u")."),
         });
  return text;
}

StyledText tableFormulaBasics() {
  StyledText text{
      prose("In table cells, calculate from the same row with ", tableComment),
      code(u"{=Qty * Price}"),
      prose(". Multi-word headers use quoted names, as in ", tableComment),
      code(u"{=\"Unit Price\" * Qty}"),
      prose(" or ", tableComment),
      code(u"{=sum(\"Unit Price\")}"),
      prose(". Matching is exact after ignoring case and surrounding whitespace; quotes name "
            "columns, not text values. Function names such as ",
            tableComment),
  };
  // The list sits in the middle of a sentence: the piece before it ends with "such as " and the
  // piece after it begins with " and headers". Changing either edge breaks the sentence.
  append(text, nameList({u"sum", u"stdev", u"percentile", u"running", u"sequential", u"sumif",
                         u"avgif", u"minif", u"maxif", u"countif", u"today"}));
  append(text, {
                   prose(" and headers containing ", tableComment),
                   code(u"\""),
                   prose(" cannot be referenced; rename those headers. Unknown column or row "
                         "errors suggest a close existing name when there is a confident match.",
                         tableComment),
               });
  return text;
}

// Goes from the short form to the full one: a key in the first column, then a named key column
// before the colon, then quoted names for both. The backslashes belong to the C++ literals and
// aren't shown to the reader.
StyledText tableRowLookup() {
  return {
      prose("Target a specific row with the first column as its key: ", tableComment),
      code(u"{=Price[Widget]}"),
      prose(". Or name a different key column before the colon: ", tableComment),
      code(u"{=Price[SKU: W7]}"),
      prose(". Multi-word names compose on both axes: ", tableComment),
      code(u"{=\"Unit Price\"[\"Order ID\": \"A-7\"]}"),
      prose(". Matching is exact after ignoring case and surrounding whitespace; missing or "
            "duplicate keys fail visibly.",
            tableComment),
  };
}

// The second sentence begins with a code piece, so the prose before it has to end with a space.
StyledText tableRunningAndSequential() {
  return {
      prose("Use the same ", tableComment),
      code(u"{=running(Price)}"),
      prose(" formula in every row for a running total; it includes the current row and skips "
            "non-numeric cells. ",
            tableComment),
      code(u"{=sequential()}"),
      prose(" gives each data row a 1-based position and renumbers after reordering.",
            tableComment),
  };
}

// The samples share one condition, Due < today(), so that the sum and count forms can be compared
// directly.
StyledText tableConditionalAggregates() {
  return {
      prose("Select rows with conditions, for example ", tableComment),
      code(u"{=sumif(Amount, Due < today())}"),
      prose(" for an overdue total. The ", tableComment),
      code(u"avgif"),
      verbatim(u", "),
      code(u"minif"),
      verbatim(u", "),
      code(u"maxif"),
      prose(" forms use the same column-and-condition shape; ", tableComment),
      code(u"{=countif(Due < today())}"),
      prose(" counts matching rows. Conditions support ", tableComment),
      // Two spaces between the operators keep them apart in a proportional paragraph.
      code(u"<  <=  >  >=  =  !="),
      prose(" with one comparison. Every referenced predicate cell must be numeric, a quantity, "
            "or an ISO date and must be populated; prose or a blank makes the formula fail. Text "
            "equality and compound conditions are not supported.",
            tableComment),
  };
}

// Speaks of "the example below", so it has to be placed above the table example it describes.
StyledText tableDates() {
  return {
      prose("An exact ISO cell such as ", tableComment),
      code(u"2026-09-01"),
      prose(" is a calendar date. A Days Left column can use ", tableComment),
      code(u"{=Due - today()}"),
      prose(" and renders a day quantity. Add or subtract whole-day durations with the "
            "canonical ",
            tableComment),
      code(u"d / day / days"),
      prose(" and ", tableComment),
      code(u"w / week / weeks"),
      prose(" units. Formula source has no date literals. The example below is shown as "
            "resolved on ",
            tableComment),
      code(tableExampleResolveDate),
      prose(".", tableComment),
  };
}

}  // namespace kestrow::cheatsheet
