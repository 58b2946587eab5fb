/*
 * Checks the settings and shared values that editors read: the disabled prefixes decoded from
 * stored JSON, the formula clock, the math input convention and the default prefix mapping. The
 * clock and the convention are shared by the whole process, so the test that replaces them puts
 * them back before it ends.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/editor/assist/SharedEditorState.h"
#include "platform/base/Defaults.h"

namespace kestrow::editor::assist {
namespace {

using markup::ItemType;

TEST(LoadDisabledPrefixes, readsKnownTypeNamesAndFallsBackToNothingOnAnyFault) {
  struct Case {
    std::optional<std::string> stored;
    markup::ItemTypeSet expected;
  };
  // A fault in the JSON's shape empties the whole result: ["task", 3] loses task as well. An
  // unknown name is skipped alone, so ["task","sparkle"] keeps task. Names are matched in their
  // stored spelling, with a hyphen, and not as the enumerator is written.
  const Case cases[] = {
      {.stored = std::nullopt, .expected = {}},
      {.stored = "", .expected = {}},
      {.stored = "[]", .expected = {}},
      {.stored = "not json", .expected = {}},
      {.stored = R"({"task":true})", .expected = {}},
      {.stored = R"(["task", 3])", .expected = {}},
      {.stored = R"(["task","timer","task"])", .expected = {ItemType::task, ItemType::timer}},
      {.stored = R"(["task","sparkle"])", .expected = {ItemType::task}},
      {.stored = R"(["footnote-definition"])", .expected = {ItemType::footnoteDefinition}},
      {.stored = R"(["footnoteDefinition"])", .expected = {}},
  };
  kf::Defaults store("test", std::filesystem::temp_directory_path() /
                                 ("kestrow-assist-prefixes-" + std::to_string(::getpid())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<absent>"));
    if (c.stored) {
      store.set("disabledPrefixes", kf::PlistValue(*c.stored));
    } else {
      // The cases share one store, so an absent value has to be removed explicitly.
      store.remove("disabledPrefixes");
    }
    EXPECT_EQ(loadDisabledPrefixes(store), c.expected);
  }
}

TEST(SharedFormulaContext, readersSeeTheInstalledClockAndKeepTheirOwnReference) {
  const auto before = sharedFormulaClock();
  ASSERT_NE(before, nullptr);
  // The default clock is on the system's current instant.
  EXPECT_LT(std::abs(before->now().secondsSince(kf::Date::now())), 60.0);

  const kf::Date fixed = kf::Date::fromUnix(1'700'000'000);
  auto installed = std::make_shared<math::FormulaClock>([fixed] { return fixed; });
  setSharedFormulaClock(installed);
  EXPECT_EQ(sharedFormulaClock(), installed);
  EXPECT_EQ(sharedFormulaClock()->now(), fixed);
  // An earlier reader still holds a working clock.
  EXPECT_LT(std::abs(before->now().secondsSince(kf::Date::now())), 60.0);
  // Later tests in this process would otherwise read the fixed instant.
  setSharedFormulaClock(before);

  EXPECT_EQ(sharedMathInputConvention(), math::MathInputConvention::canonical);
  setSharedMathInputConvention(math::MathInputConvention::commaDecimal);
  EXPECT_EQ(sharedMathInputConvention(), math::MathInputConvention::commaDecimal);
  setSharedMathInputConvention(math::MathInputConvention::canonical);
}

TEST(PrefixMappingKey, defaultsToTheDefaultMapping) {
  EXPECT_EQ(PrefixMappingKey::defaultValue(), markup::PrefixMapping::defaultMapping());
}

}  // namespace
}  // namespace kestrow::editor::assist
