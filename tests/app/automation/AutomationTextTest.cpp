/*
 * Checks the two steps that turn a request's type name and text into note markup: reading the name
 * as an item type, and putting that type's prefix on the lines. Expected texts are built from the
 * default prefixes and not spelled out, so they follow a change of those prefixes. The last test
 * covers timers, where the result depends on the clock and the calendar.
 */
#include <gtest/gtest.h>

#include "app/automation/AutomationText.h"
#include "app/capture/QuickCaptureService.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/TimeZone.h"

namespace kestrow::automation {
namespace {

using markup::ItemType;

// Two kinds of name are accepted. The types' own names must match exactly, so "task" is read and
// "Task" is not. The aliases match in any case: "WRITETO" is read through an alias, though the
// type's own name is "writeTo".
TEST(AutomationText, readsTheTypeNamesOtherProgramsUse) {
  struct Case {
    kf::TextView name;
    // nullopt means that the name must be refused, not replaced by a default type.
    std::optional<ItemType> type;
  };
  const Case cases[] = {
      {u"task", ItemType::task},
      {u"writeTo", ItemType::writeTo},
      {u"footnote-definition", ItemType::footnoteDefinition},
      {u"plainText", ItemType::plainText},
      {u"image", ItemType::media},
      {u"Image", ItemType::media},
      {u"HR", ItemType::horizontalRule},
      {u"hard-break", ItemType::horizontalRule},
      {u"horizontal-rule", ItemType::horizontalRule},
      {u"write-to", ItemType::writeTo},
      {u"WRITETO", ItemType::writeTo},
      {u"text", ItemType::plainText},
      {u"plain-text", ItemType::plainText},
      {u"TASK", std::nullopt},  // only the aliases ignore case
      {u"Task", std::nullopt},
      {u"bulleted", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the check itself is the same for the whole table.
    SCOPED_TRACE(kf::toUtf8(c.name));
    EXPECT_EQ(itemTypeFromAutomationName(c.name), c.type);
  }
}

// With P for a type's prefix, "a\n\nb" becomes "P a\n\nP b": lines are shaped one by one and an
// empty line gets no prefix. Code is the exception. A single line is prefixed like other items,
// but several lines stay bare between two fences, each made of the prefix written twice.
TEST(AutomationText, shapesTextIntoItemsOfTheType) {
  const markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  const auto prefix = [](ItemType type) { return kf::Text(markup::defaultPrefix(type)); };
  const kf::Text code = prefix(ItemType::code);
  struct Case {
    // Shown by the trace when the case fails.
    const char* name;
    kf::Text text;
    // nullopt leaves the text as it was given, which differs from plain text: that is a type,
    // though one without a prefix.
    std::optional<ItemType> type;
    kf::Text shaped;
  };
  const Case cases[] = {
      {"no type", u"a\nb", std::nullopt, u"a\nb"},
      {"each line a task", u"a\nb", ItemType::task,
       prefix(ItemType::task) + u" a\n" + prefix(ItemType::task) + u" b"},
      {"a prefix already there is still added", prefix(ItemType::task) + u" a", ItemType::task,
       prefix(ItemType::task) + u" " + prefix(ItemType::task) + u" a"},
      {"empty lines stay empty", u"a\n\nb", ItemType::bullet,
       prefix(ItemType::bullet) + u" a\n\n" + prefix(ItemType::bullet) + u" b"},
      {"one line of code is one item", u"a", ItemType::code, code + u" a"},
      {"lines of code are a block", u"a\nb", ItemType::code,
       code + code + u"\na\nb\n" + code + code},
      {"the rule prefix", u"a", ItemType::horizontalRule, prefix(ItemType::horizontalRule) + u" a"},
      {"plain text has no prefix", u"a", ItemType::plainText, u"a"},
  };
  // The expected texts don't depend on the time; the function just needs a clock and a calendar.
  const kf::FakeClock clock(kf::Date::fromUnix(1'780'000'000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        shapeAutomationText(c.text, c.type, mapping, clock.now(), kf::Calendar::gregorian(), clock),
        c.shaped);
  }
}

// No type is given, so lines would pass unchanged, yet a "since now" timer must still have its
// instant written in. Left as words, "now" would mean another moment at each reading.
TEST(AutomationText, writesTheInstantOfASinceNowTimerWhateverTheType) {
  const markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  const kf::Text timer(markup::defaultPrefix(ItemType::timer));
  const kf::FakeClock clock(kf::Date::fromUnix(1'780'000'000));
  // A fixed zone, so that the written instant doesn't depend on the machine's settings.
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  const kf::Text shaped = shapeAutomationText(u"a\n" + timer + u"since now", std::nullopt, mapping,
                                              clock.now(), calendar, clock);
  // The expected line comes from the capture service's own shaping, which ties both ways of adding
  // text to one form. The first line "a" must come through untouched.
  EXPECT_EQ(shaped, u"a\n" + capture::QuickCaptureService::shapeCapturedLine(
                                 timer + u"since now", timer, clock.now(), calendar, clock));
  // Without this, the check above would also pass if both functions left the words as they were.
  EXPECT_NE(shaped, u"a\n" + timer + u"since now");
}

}  // namespace
}  // namespace kestrow::automation
