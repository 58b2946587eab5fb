/*
 * Checks the controller's starting state, its notifications and the parts it is built from. A
 * helper makes a controller with the default prefix mapping and a clock chosen by the test, so
 * that time-based suggestions can be predicted.
 */
#include <gtest/gtest.h>

#include "app/editor/assist/AutocompleteController.h"

namespace kestrow::editor::assist {
namespace {

using autocomplete::TriggerKind;

// The path callback returns no path, so these tests need no folder on disk.
std::unique_ptr<AutocompleteController> makeController(const kf::Clock& clock) {
  return std::make_unique<AutocompleteController>(
      makeAutocompleteEngine(markup::PrefixMapping::defaultMapping()),
      [] { return std::optional<std::filesystem::path>(); }, clock);
}

TEST(AutocompleteController, startsWithEveryKindAndNotifiesOnlyRealChangesOfTheSet) {
  const kf::FakeClock clock;
  auto controller = makeController(clock);
  const auto& all = autocomplete::allTriggerKinds();
  EXPECT_EQ(controller->enabledKinds(), AutocompleteController::Kinds(all.begin(), all.end()));
  EXPECT_EQ(controller->context.get(), std::nullopt);
  EXPECT_TRUE(controller->suggestions.get().empty());
  EXPECT_EQ(controller->selectedIndex.get(), 0);
  EXPECT_EQ(controller->anchorRect.get(), AnchorRect{});
  EXPECT_EQ(controller->suppressedUntilCaretLeaves.get(), std::nullopt);

  // The listener is connected before the first change, and the same set is given twice: the first
  // call changes it and counts, the second must stay silent.
  int notified = 0;
  controller->enabledKindsChanged().connect([&] { ++notified; });
  const AutocompleteController::Kinds some{TriggerKind::media, TriggerKind::wikiLink};
  controller->setEnabledKinds(some);
  controller->setEnabledKinds(some);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(controller->enabledKinds(), some);
}

TEST(AutocompleteController, theNowSourceReadsTheControllersClockAsAGregorianInstant) {
  // 2026-05-20 09:05 UTC.
  const kf::FakeClock clock(kf::Date::fromUnix(1'779'267'900));
  auto controller = makeController(clock);
  const auto suggestions = controller->timerInstantNowSource.suggestions(u"no", 12);
  ASSERT_EQ(suggestions.size(), 1U);
  // Only the year and month are compared. The instant lies well inside May, so a time zone's shift
  // of the day or hour cannot change the result.
  EXPECT_TRUE(suggestions[0].insertText.starts_with(u"2026-05-"));
}

TEST(AutocompleteController, theEngineReadsTheUsersPrefixesForTheGivenMapping) {
  const kf::FakeClock clock;
  auto controller = makeController(clock);
  EXPECT_EQ(controller->engine().prefixMapping(), markup::PrefixMapping::defaultMapping());
}

}  // namespace
}  // namespace kestrow::editor::assist
