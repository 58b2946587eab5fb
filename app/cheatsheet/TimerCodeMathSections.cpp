/*
 * Builds the cheat sheet's timer, code and math sections, each a list of blocks in display order
 * that sets typed sample lines beside the rows they would produce. The helpers first join the
 * user's prefixes with keywords, hints or labels, then wrap fixed values in timer, code or math
 * rows for the section functions to assemble. Results are written in by hand, apart from the alarm
 * time, formatted through the view's locale settings, and the annotation on a math total, worded
 * by MathLedger. Nothing is kept between calls, so the sections can be built in any order.
 */
#include "app/cheatsheet/TimerCodeMathSections.h"

#include <string>
#include <utility>

#include "app/cheatsheet/ReferenceTexts.h"
#include "app/cheatsheet/SectionBuilding.h"
#include "app/rendered/mathtimers/MathLedger.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Calendar.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

using markup::ItemType;
using markup::TimerModeVocabulary;
using namespace building;

namespace {

constexpr char timersSectionComment[] = "Cheat sheet, timers section";
constexpr char codeSectionComment[] = "Cheat sheet, code section";
constexpr char mathSectionComment[] = "Cheat sheet, math section";

// Turns 0 to 255 channels into fractions of 1; dividing by 255.0 rather than 255 avoids integer
// division. 0xC6 is 198 and becomes about 0.776.
constexpr kf::Rgba rgb(int red, int green, int blue) {
  return {.red = red / 255.0, .green = green / 255.0, .blue = blue / 255.0, .alpha = 1};
}

// The plain prefix written twice, with `rest` glued to it.
kf::Text doubledText(const CheatSheetView& view, ItemType type, kf::TextView rest = u"") {
  // The spacing of `rest` is up to the caller and carries meaning. With a prefix of "x", u"swift"
  // gives "xxswift", a hint or function name, u" Budget" gives "xx Budget", a label, and the empty
  // default gives the closing "xx".
  const kf::Text prefix = view.prefixMapping.prefixForType(type);
  return prefix + prefix + kf::Text(rest);
}
// The same text in UTF-8, for typed lines.
std::string doubledLine(const CheatSheetView& view, ItemType type, kf::TextView rest = u"") {
  return kf::toUtf8(doubledText(view, type, rest));
}

// The timer prefix with a mode keyword glued to it.
kf::Text keyword(const CheatSheetView& view, kf::TextView word) {
  return view.prefixMapping.prefixForType(ItemType::timer) + kf::Text(word);
}
// Takes the timer colour from the theme, so keyword and prefix read as one unit in a paragraph.
SheetRun keywordRun(const CheatSheetView& view, kf::TextView word) {
  return boldCodeRun(keyword(view, word), view.theme.timer);
}
// Adds no space between keyword and `rest`; callers begin `rest` with one, as in " 25m focus, 5m
// break".
std::string keywordLine(const CheatSheetView& view, kf::TextView word, std::string_view rest) {
  return kf::toUtf8(keyword(view, word)) + std::string(rest);
}

// A missing label becomes empty text, since `label` is filled with a plain string here.
RenderedRow timerChip(kf::Text time, std::optional<kf::Text> label = std::nullopt) {
  return {
      .kind = RenderedRow::Kind::timerChip, .text = std::move(time), .label = label.value_or(u"")};
}
// Shows a single phase with its time. `counter` goes into `detail` and stays empty unless the
// timer has a cycle count to show.
RenderedRow phasesRow(std::string symbol, kf::Text time, kf::Text phase,
                      std::optional<kf::Text> counter = std::nullopt) {
  return {.kind = RenderedRow::Kind::timerPhases,
          .text = std::move(time),
          .label = std::move(phase),
          .detail = std::move(counter),
          .symbol = std::move(symbol)};
}

MathPanelRow resultRow(kf::Text text) {
  return {.kind = MathPanelRow::Kind::result, .text = std::move(text)};
}
MathPanelRow labelRow(kf::Text text) {
  return {.kind = MathPanelRow::Kind::label, .text = std::move(text)};
}
RenderedRow mathCard(std::vector<MathPanelRow> rows) {
  return {.kind = RenderedRow::Kind::math, .math = std::move(rows)};
}
// 100, + 200, + 300, then the total 600 of three values summed.
std::vector<MathPanelRow> sumRows() {
  return {mathOperandRow(u"100", std::nullopt), mathOperandRow(u"200", u"+"),
          mathOperandRow(u"300", u"+"), mathTotalRow(u"600", 3, "sum")};
}
// Only the opening line varies, so the plain and the labelled sum share their values and their
// closing line.
std::vector<std::string> sumLines(const CheatSheetView& view, kf::TextView opener) {
  return {doubledLine(view, ItemType::math, opener), "100", "200", "300",
          doubledLine(view, ItemType::math)};
}

// "let x = 42", and "print(x)" for the block.
std::vector<InlineSpans> codeLines(bool block) {
  using Style = InlineSpan::Style;
  // One inner list per line of code. Joined, the spans must spell the typed line exactly, spaces
  // included: "let", " x ", "= " and "42" make "let x = 42".
  std::vector<InlineSpans> lines{
      {span(u"let", Style::keyword), span(u" x "), span(u"= "), span(u"42", Style::number)}};
  if (block) lines.push_back({span(u"print", Style::function), span(u"(x)")});
  return lines;
}

}  // namespace

// The first value is for dark backgrounds, the second for light ones. The colour functions below
// work the same way and depend on nothing but the flag.
kf::Rgba keywordColor(bool isDark) {
  return isDark ? rgb(0xC6, 0x78, 0xDD) : rgb(0xA6, 0x26, 0xA4);
}
kf::Rgba numberColor(bool isDark) { return isDark ? rgb(0xD1, 0x9A, 0x66) : rgb(0x98, 0x68, 0x01); }
kf::Rgba functionColor(bool isDark) {
  return isDark ? rgb(0x61, 0xAE, 0xEE) : rgb(0x40, 0x78, 0xF2);
}
kf::Rgba plainCodeColor(bool isDark) {
  return isDark ? rgb(0xAB, 0xB2, 0xBF) : rgb(0x38, 0x3A, 0x42);
}

// `op` is the sign drawn with the value; std::nullopt leaves it out, as for the first line of a
// sum.
MathPanelRow mathOperandRow(kf::TextView value, std::optional<kf::Text> op) {
  return {.kind = MathPanelRow::Kind::operand, .text = kf::Text(value), .op = std::move(op)};
}

// `count` and `functionName` only feed the annotation. Neither is checked against the rows above,
// so the caller passes the number of operands it shows, 3 for the sum example.
MathPanelRow mathTotalRow(kf::TextView total, int64_t count, const std::string& functionName) {
  return {.kind = MathPanelRow::Kind::total,
          .text = kf::Text(total),
          .op = u"=",
          .annotation = rendered::MathLedger::annotationText(
              math::MathFunctions::AggregateDisplay::Annotation::valueCount, count, functionName)};
}

// Gives 15:30, the time typed in the alarm example, in the user's own time format. The day serves
// only to make a complete date and never shows. Without locale settings, or if the calendar yields
// no date, the text is empty and the alarm row is still built.
kf::Text alarmExampleTime(const CheatSheetView& view) {
  if (view.localeSettings == nullptr) return {};
  const std::optional<kf::Date> date = kf::Calendar::current().date(2026, 1, 1, 15, 30);
  if (!date) return {};
  return view.localeSettings->formatTimeOfDay(*date);
}

// Starts with plain durations and goes on to phases, repeats, alarms and day counts, each a short
// paragraph followed by its example.
SectionBlocks timersSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Live countdown timers with ", timersSectionComment)),
       labelRun(view, ItemType::timer),
       proseRun(kf::tr(". Durations use h/m/s units; a bare number defaults to minutes. Text "
                       "after the duration becomes the phase name, even on a bare number:",
                       timersSectionComment))}));
  // The chips cover the duration rules in turn: 90s is carried over to 1:30, 1hr 30min gains an
  // hours field as 1:30:00, and the bare 5 counts as minutes, with "standup" becoming the label.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::timer, "5m"),
                typedLine(view, ItemType::timer, "1hr 30min"),
                typedLine(view, ItemType::timer, "90s"),
                typedLine(view, ItemType::timer, "5 standup")},
      .rendered = {timerChip(u"5:00"), timerChip(u"1:30:00"), timerChip(u"1:30"),
                   timerChip(u"5:00", u"standup")},
  }));

  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Multiple phases run in sequence, separated by commas:",
                                      timersSectionComment))},
                     4));
  // Phases run one after another, so the row shows just the first one, 25:00 of work; the break
  // has no row yet.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::timer, "25m work, 5m break")},
      .rendered = {phasesRow("timer", u"25:00", kf::tr("work", timersSectionComment))},
  }));

  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Looping timers with ", timersSectionComment)),
       keywordRun(view, TimerModeVocabulary::repeatKeyword),
       proseRun(kf::tr(" restart automatically after all phases complete:", timersSectionComment))},
      4));
  blocks.push_back(exampleBlock({
      .lines = {keywordLine(view, TimerModeVocabulary::repeatKeyword, " 25m focus, 5m break")},
      .rendered = {phasesRow("repeat", u"25:00", kf::tr("focus", timersSectionComment))},
  }));

  // The count is glued to the keyword and used in both the paragraph and the typed line. Its 4 has
  // to agree with the second number of the "1 of 4" counter below.
  const kf::Text cycles = kf::Text(TimerModeVocabulary::repeatKeyword) + u"4";
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Glue a cycle count to repeat to stop after that many cycles, for "
                       "example ",
                       timersSectionComment)),
       keywordRun(view, cycles), proseRun(u":")},
      4));
  // Pictures the start of the first cycle: 20 seconds of work as 0:20, and cycle 1 of 4. int64_t
  // gives each %lld a 64-bit argument.
  blocks.push_back(exampleBlock({
      .lines = {keywordLine(view, cycles, " 20s work, 10s rest")},
      .rendered = {phasesRow("repeat", u"0:20", kf::tr("work", timersSectionComment),
                             kf::trf("%lld of %lld", "Cheat sheet: a repeating timer's cycle",
                                     int64_t{1}, int64_t{4}))},
  }));

  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Set a wall-clock alarm with ", timersSectionComment)),
       keywordRun(view, TimerModeVocabulary::alarmKeyword),
       proseRun(kf::tr(". It shows the target until the final hour, then counts down:",
                       timersSectionComment))},
      4));
  // The typed time stays 15:30 for every user, while the rendered one follows the locale settings.
  blocks.push_back(exampleBlock({
      .lines = {keywordLine(view, TimerModeVocabulary::alarmKeyword, " 15:30 standup")},
      .rendered = {{.kind = RenderedRow::Kind::alarm,
                    .text = alarmExampleTime(view),
                    .label = u"standup",
                    .symbol = "alarm"}},
  }));

  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Count elapsed days from an absolute date with ", timersSectionComment)),
       keywordRun(view, TimerModeVocabulary::sinceKeyword), proseRun(u":")},
      4));
  // 95 is a fixed sample number and is not counted from the date in the typed line.
  blocks.push_back(exampleBlock({
      .lines = {keywordLine(view, TimerModeVocabulary::sinceKeyword, " 2026-06-01")},
      .rendered = {{.kind = RenderedRow::Kind::sinceDays,
                    .text = kf::trf("Day %lld", "Cheat sheet: days since a date", int64_t{95}),
                    .symbol = "hourglass"}},
  }));
  return blocks;
}

// Shows one line of code without a hint, then a block with one, and ends with the rule that the
// language name is glued to the doubled prefix.
SectionBlocks codeSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Single-line code with ", codeSectionComment)),
       labelRun(view, ItemType::code),
       proseRun(kf::tr(", or blocks for multiple lines. Add a language name right after the "
                       "prefix (no space) for syntax highlighting.",
                       codeSectionComment))}));
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::code, "let x = 42")},
      .rendered = {{.kind = RenderedRow::Kind::code, .lines = codeLines(false)}},
  }));
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Block with language hint:", codeSectionComment))}));
  // The hint belongs to the opening line only. Neither fence appears on the rendered side, which
  // has just the two lines of code.
  blocks.push_back(exampleBlock({
      .lines = {doubledLine(view, ItemType::code, u"swift"), "let x = 42", "print(x)",
                doubledLine(view, ItemType::code)},
      .rendered = {{.kind = RenderedRow::Kind::code, .lines = codeLines(true)}},
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("The language (", codeSectionComment)),
       codeRun(doubledText(view, ItemType::code, u"swift")), proseRun(u", "),
       codeRun(doubledText(view, ItemType::code, u"python")),
       proseRun(kf::tr(", etc.) goes right after the doubled prefix with no space. Blank lines "
                       "and indentation are preserved.",
                       codeSectionComment))}));
  return blocks;
}

SectionBlocks mathSection(const CheatSheetView& view) {
  // Shortens the single-line samples. It captures `view` by reference, so it must not outlive this
  // call.
  const auto line = [&](std::string_view rest) { return typedLine(view, ItemType::math, rest); };
  SectionBlocks blocks;
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Evaluates expressions and unit conversions inline with ",
                                      mathSectionComment)),
                      labelRun(view, ItemType::math), proseRun(u".")}));
  // One card holds a result row per typed line, in the same order; a mile is exactly 1.609344 km.
  blocks.push_back(exampleBlock({
      .lines = {line("2 + 2"), line("sqrt(144)"), line("1 mi to km")},
      .rendered = {mathCard({resultRow(u"4"), resultRow(u"12"), resultRow(u"1.609344 km")})},
  }));
  blocks.push_back(paragraphBlock(runsOf(mathFunctionsIntro())));
  // Arguments are separated by semicolons. The results are 10 + 20 + 30 = 60, (85 + 92 + 78) / 3 =
  // 85, and 4 for the number of arguments.
  blocks.push_back(exampleBlock({
      .lines = {line("sum(10; 20; 30)"), line("avg(85; 92; 78)"), line("count(1; 2; 3; 4)")},
      .rendered = {mathCard({resultRow(u"60"), resultRow(u"85"), resultRow(u"4")})},
  }));

  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Open a math block with ", mathSectionComment)),
       boldCodeRun(doubledText(view, ItemType::math), view.prefixLabel(ItemType::math).color),
       proseRun(kf::tr(" alone, or label it with ", mathSectionComment)),
       codeRun(doubledText(view, ItemType::math, u" name")),
       proseRun(
           kf::tr(". Variables defined inside are scoped to the block.", mathSectionComment))}));
  // The label typed after the space is drawn in capitals, as a phrase of its own for translation.
  // Each line keeps its own result, 3500 and 3000, because no function name is glued to the
  // opener.
  blocks.push_back(exampleBlock({
      .lines = {doubledLine(view, ItemType::math, u" Budget"), "5000 - 1500", "5000 - 2000",
                doubledLine(view, ItemType::math)},
      .rendered = {mathCard({labelRow(kf::tr("BUDGET", "Cheat sheet: a math block's label")),
                             resultRow(u"3500"), resultRow(u"3000")})},
  }));
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Glue a function name to the doubled ", mathSectionComment)),
                      labelRun(view, ItemType::math),
                      proseRun(kf::tr(" to aggregate every line. ", mathSectionComment)),
                      codeRun(doubledText(view, ItemType::math, u"sum")),
                      proseRun(kf::tr(" sums them, ", mathSectionComment)),
                      codeRun(doubledText(view, ItemType::math, u"avg")),
                      proseRun(kf::tr(" averages, etc.", mathSectionComment))}));
  // With "sum" glued on, the lines become operands of one total instead of separate results.
  blocks.push_back(
      exampleBlock({.lines = sumLines(view, u"sum"), .rendered = {mathCard(sumRows())}}));

  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Combine both: ", mathSectionComment)),
                      codeRun(doubledText(view, ItemType::math, u"sum totals")),
                      proseRun(kf::tr(" labels the block AND aggregates.", mathSectionComment))}));
  // Labelled version of the previous card: the label comes first, then the four sum rows, five in
  // all. The loop can move from the rows because the range-for keeps the returned vector alive
  // until it ends.
  std::vector<MathPanelRow> totals{labelRow(kf::tr("TOTALS", "Cheat sheet: a math block's label"))};
  for (MathPanelRow& row : sumRows()) totals.push_back(std::move(row));
  blocks.push_back(exampleBlock(
      {.lines = sumLines(view, u"sum totals"), .rendered = {mathCard(std::move(totals))}}));
  blocks.push_back(captionBlock(runsOf(mathReference())));
  return blocks;
}

}  // namespace kestrow::cheatsheet
