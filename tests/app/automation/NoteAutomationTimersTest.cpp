/*
 * Drives NoteAutomationService::applyTimerAction with start, pause and restart over a session
 * state whose timers sit at known offsets from the fixture's clock. The tests share two maps of
 * that state, start dates and paused elapsed times; a running timer has an entry in the first one
 * only. An action picks the timers of one note, or of one line of it, changes those maps and
 * returns how many it tracked and how many it changed. A start or restart that changes something
 * also drops the note's dismissal signature, while a pause leaves it.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "app/editor/NoteSessionState.h"
#include "platform/base/Log.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Code = AutomationError::Code;
using TimerKey = editor::NoteSessionState::TimerKey;

// Gives two notes timers and signatures but lists only Cook, so that an action on Cook can be seen
// to leave the entries of Bake alone.
class NoteAutomationTimers : public testing::AutomationFixture {
 protected:
  void SetUp() override {
    AutomationFixture::SetUp();
    list(u"Cook");
    service->setNoteSessionState(state);
    // Line 2 runs, line 4 is paused after 30 s; line 6 of another note runs.
    state->timerStartDates.modify([&](auto& starts) {
      starts[running] = clock.now().addingSeconds(-10);
      // The start lies 100 s back, yet the 30 s stored below are what counts: a resume has to come
      // out 30 s back, not 100.
      starts[paused] = clock.now().addingSeconds(-100);
      starts[elsewhere] = clock.now();
    });
    state->timerPausedElapsed.modify([&](auto& elapsed) { elapsed[paused] = 30; });
    state->fullPaneTimerDismissalSignatures.set({{"Cook", "signature"}, {"Bake", "other"}});
  }

  TimerKey running{.vaultPath = "Cook", .lineNumber = 1, .content = "pasta 10m"};
  TimerKey paused{.vaultPath = "Cook", .lineNumber = 3, .content = "sauce 5m"};
  TimerKey elsewhere{.vaultPath = "Bake", .lineNumber = 5, .content = "bread 40m"};
  std::shared_ptr<editor::NoteSessionState> state =
      editor::NoteSessionState::create(std::nullopt, clock);
};

TEST_F(NoteAutomationTimers, aLineWithoutTrackedTimersFails) {
  for (const std::optional<int64_t> line :
       {std::optional<int64_t>(0), std::optional<int64_t>(-3), std::optional<int64_t>(3),
        std::optional<int64_t>(99)}) {
    SCOPED_TRACE(*line);
    const auto result = service->applyTimerAction(u"Cook", line, TimerControl::start, clock.now());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(),
              "No timers are being tracked for that note. Timers start tracking when the note is "
              "opened in Kestrow; open it once, then retry.");
  }
  // A listed note without timers gives another code than a note that isn't listed.
  list(u"Untracked");
  EXPECT_EQ(service->applyTimerAction(u"Untracked", std::nullopt, TimerControl::start, clock.now())
                .error()
                .code,
            Code::noTrackedTimers);
  EXPECT_EQ(service->applyTimerAction(u"Nothing", 1, TimerControl::start, clock.now()).error().code,
            Code::noteNotFound);
  // Comes last, since the service has no state for the rest of the test.
  service->setNoteSessionState({});
  EXPECT_EQ(service->applyTimerAction(u"Cook", std::nullopt, TimerControl::start, clock.now())
                .error()
                .code,
            Code::noTrackedTimers);
}

TEST_F(NoteAutomationTimers, restartingAllClearsTheDismissal) {
  kf::LogCapture log;
  const auto result =
      service->applyTimerAction(u"Cook", std::nullopt, TimerControl::restart, clock.now());
  ASSERT_TRUE(result);
  // The timer in Bake isn't counted.
  EXPECT_EQ(result->tracked, 2);
  EXPECT_EQ(result->changed, 2);
  EXPECT_EQ(result->ref.vaultPath, u"Cook");
  EXPECT_EQ(state->timerStartDates.get().at(running), clock.now());
  EXPECT_EQ(state->timerStartDates.get().at(paused), clock.now());
  EXPECT_FALSE(state->timerPausedElapsed.get().contains(paused));
  EXPECT_EQ(state->fullPaneTimerDismissalSignatures.get(),
            (std::map<std::string, std::string>{{"Bake", "other"}}));
  EXPECT_EQ(state->recencyOrder().back(), "Cook");
  EXPECT_EQ(log.messages().back(), "timers/restart: tracked=2 changed=2");
}

TEST_F(NoteAutomationTimers, aLineAddressesItsOwnTimers) {
  // Line 4 (1-based) is the paused one: starting resumes it where it stopped.
  const auto started = service->applyTimerAction(u"Cook", 4, TimerControl::start, clock.now());
  ASSERT_TRUE(started);
  EXPECT_EQ(started->tracked, 1);
  EXPECT_EQ(started->changed, 1);
  // 30 s had elapsed, so with a start date of now - 30 s the difference to now is 30 s again.
  EXPECT_EQ(state->timerStartDates.get().at(paused), clock.now().addingSeconds(-30));
  EXPECT_FALSE(state->fullPaneTimerDismissalSignatures.get().contains("Cook"));
}

TEST_F(NoteAutomationTimers, pausingOrChangingNothingKeepsTheDismissal) {
  const auto pausedAll =
      service->applyTimerAction(u"Cook", std::nullopt, TimerControl::pause, clock.now());
  ASSERT_TRUE(pausedAll);
  EXPECT_EQ(pausedAll->tracked, 2);
  // The sauce timer is paused already, so one of the two changes.
  EXPECT_EQ(pausedAll->changed, 1);
  EXPECT_TRUE(state->fullPaneTimerDismissalSignatures.get().contains("Cook"));
  // The running timer of line 2 is paused now too: nothing is left to pause there.
  const auto again = service->applyTimerAction(u"Cook", 2, TimerControl::pause, clock.now());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->changed, 0);
  // Start of a line whose timer runs already: no change, the dismissal stays.
  ASSERT_EQ(service->applyTimerAction(u"Cook", 2, TimerControl::start, clock.now())->changed, 1);
  // The start above changed a timer and so dropped the signature; it is put back to show that a
  // start without a change keeps it.
  state->fullPaneTimerDismissalSignatures.set({{"Cook", "signature"}});
  kf::LogCapture log;
  EXPECT_EQ(service->applyTimerAction(u"Cook", 2, TimerControl::start, clock.now())->changed, 0);
  EXPECT_TRUE(state->fullPaneTimerDismissalSignatures.get().contains("Cook"));
  EXPECT_EQ(log.messages().back(), "timers/start: tracked=1 changed=0");
}

}  // namespace
}  // namespace kestrow::automation
