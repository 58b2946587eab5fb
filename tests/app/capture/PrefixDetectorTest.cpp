/*
 * Checks how a whole captured text is reduced to one result: a single item type with its details,
 * a mixed flag, or nothing for plain text. Each test passes a text, a prefix mapping and a set of
 * disabled types, then compares the complete result.
 */
#include <gtest/gtest.h>

#include "app/capture/PrefixDetector.h"

namespace kestrow::capture {
namespace {

using markup::ItemType;
using markup::TimerMode;
using Result = PrefixDetector::Result;

TEST(PrefixDetector, namesTheOneKindOfItemOrCallsTheInputMixed) {
  struct Case {
    kf::TextView text;
    Result expected;
  };
  // Fields not named here keep their defaults and are compared too, so a mixed text must also
  // report no type. A plain line after a task makes the text mixed, but a trailing line feed does
  // not.
  const Case cases[] = {
      {u"", {}},
      {u"  \n \n", {}},
      {u"+ buy milk", {.type = ItemType::task}},
      {u"+ buy milk\n+ call mom", {.type = ItemType::task}},
      {u"+ buy milk\n", {.type = ItemType::task}},
      {u"+ buy milk\nand then some", {.isMixed = true}},
      {u"+ buy milk\n* a bullet", {.isMixed = true}},
      {u"just a sentence", {}},
      {u":alarm 14:30 tea", {.type = ItemType::timer, .timerMode = TimerMode::alarm}},
      {u": 10m", {.type = ItemType::timer}},
      // The fence lines do not count, only what is inside.
      {u"``\n+ inside\n``", {.type = ItemType::code}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(PrefixDetector::detect(test.text, markup::PrefixMapping::defaultMapping(), {}),
              test.expected);
  }
}

TEST(PrefixDetector, takesTheFirstCalloutId) {
  const auto mapping = markup::PrefixMapping::fromRawValue(
      u"{\"callout:question\":\"?\",\"callout:warn\":\"|\"}");
  // The mapping is dereferenced below, so a failed parse has to end the test here.
  ASSERT_TRUE(mapping);
  // Two callouts with different ids still count as one type. The id comes from the first callout
  // line in the text, past the blank line, and not from the mapping, where question stands first.
  EXPECT_EQ(PrefixDetector::detect(u"\n| careful\n? why", *mapping, {}),
            (Result{.type = ItemType::callout, .calloutId = u"warn"}));
}

TEST(PrefixDetector, readsADisabledPrefixAsTheParserDoes) {
  // With tasks disabled the plus sign is ordinary text, so the result equals that of a plain
  // sentence.
  EXPECT_EQ(PrefixDetector::detect(u"+ buy milk", markup::PrefixMapping::defaultMapping(),
                                   {ItemType::task}),
            Result{});
}

}  // namespace
}  // namespace kestrow::capture
