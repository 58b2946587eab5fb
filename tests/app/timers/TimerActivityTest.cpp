/*
 * Checks three answers about a note's timers: a signature naming them, whether any is active, and
 * how often the display must tick. Start dates and pauses come from a State that plays the session
 * and hands out reader functions, while the current time is a constant. Activity and tick interval
 * are separate questions, and some timers that are not active still need a tick every second.
 */
#include <map>

#include <gtest/gtest.h>

#include "app/timers/TimerActivity.h"
#include "core/document/ItemNode.h"
#include "platform/base/Calendar.h"

namespace kestrow::timers {
namespace {

// An empty phase list leaves the timer unparsed, like one whose text could not be read. The hint
// belongs to the item itself, blockHint to the block around it.
document::ItemPtr timer(int64_t line, kf::Text text, std::optional<kf::Text> hint = {},
                        std::vector<double> phases = {}, std::optional<kf::Text> blockHint = {}) {
  auto node = document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(line + 1)},
                                        .type = markup::ItemType::timer,
                                        .content = formatting::InlineContent{.rawText = text},
                                        .range = document::SourceRange::wholeLine(line)});
  node->setOwnLanguageHint(std::move(hint));
  node->setParentBlockLanguageHint(std::move(blockHint));
  if (!phases.empty()) {
    std::vector<markup::Phase> parsed;
    for (const double seconds : phases) parsed.push_back({.duration = seconds});
    node->setParsedPhases(std::move(parsed));
  }
  return node;
}

document::ItemPtr alarm(int64_t line, kf::Date at) {
  auto node = timer(line, u"alarm", u"alarm");
  const auto fields = kf::Calendar::current().components(at).value();
  // The seconds of the given date are dropped, so an alarm lands on the start of its minute, up to
  // a minute earlier than asked.
  node->setParsedInstant(markup::TimerInstantSpec{
      .shape = markup::TimerInstantSpec::DateTime{.year = fields.year,
                                                  .month = fields.month,
                                                  .day = fields.day,
                                                  .hour = fields.hour,
                                                  .minute = fields.minute}});
  return node;
}

// Start dates and pauses by line, as the session state would give them.
struct State {
  // Keyed by line number alone; the path and content in the key are ignored. A line with no entry
  // means never started, or not paused.
  std::map<int64_t, kf::Date> starts;
  std::map<int64_t, double> paused;
  [[nodiscard]] StartDateReader startDate() const {
    // The reader points at this State and looks up each call afresh: it sees entries added later,
    // and the State must outlive it.
    return [this](const TimerKey& key) -> std::optional<kf::Date> {
      const auto found = starts.find(key.lineNumber);
      if (found == starts.end()) return std::nullopt;
      return found->second;
    };
  }
  [[nodiscard]] PausedElapsedReader pausedElapsed() const {
    return [this](const TimerKey& key) -> std::optional<double> {
      const auto found = paused.find(key.lineNumber);
      if (found == paused.end()) return std::nullopt;
      return found->second;
    };
  }
};

// Half a minute past a minute: alarms name whole minutes.
const kf::Date now{.secondsSinceReference = 820'000'050};

TEST(TimerActivity, theSignatureListsTimersByLineWithTheirHint) {
  auto bullet = document::ItemNode::make({.id = document::NodeID{99},
                                          .type = markup::ItemType::bullet,
                                          .content = formatting::InlineContent{.rawText = u"b"}});
  EXPECT_EQ(TimerActivity::signature(
                {timer(5, u"10m", u"repeat3"), bullet, timer(2, u"5m", {}, {}, u"alarm")}),
            "alarm:2:5m|repeat3:5:10m");
  EXPECT_EQ(TimerActivity::signature({timer(1, u"5m")}), "once:1:5m");
  EXPECT_EQ(TimerActivity::signature({bullet}), "");
}

TEST(TimerActivity, aTimerIsActiveWhileItRuns) {
  struct Case {
    const char* name;
    document::ItemPtr item;
    std::optional<double> startedAgo;
    bool active;
  };
  // Three runs of 300 seconds with a one-second pause between them end at 3 × 300 + 2 = 902. An
  // endless repeat counts as active without a start date; a single run does not.
  const Case cases[] = {
      {"once, 599.9 s of 600", timer(1, u"10m", {}, {600}), 599.9, true},
      {"once, at its end", timer(1, u"10m", {}, {600}), 600, false},
      {"once, never started", timer(1, u"10m", {}, {600}), std::nullopt, false},
      {"repeat3 at 901.9 s", timer(1, u"5m", u"repeat3", {300}), 901.9, true},
      {"repeat3 at 902 s", timer(1, u"5m", u"repeat3", {300}), 902, false},
      {"endless repeat never started", timer(1, u"5m", u"repeat", {300}), std::nullopt, true},
      {"an unparsed once timer", timer(1, u"soon"), 1, false},
      {"an alarm 30 minutes ahead", alarm(1, now.addingSeconds(1800)), std::nullopt, true},
      {"an alarm 2 hours ahead", alarm(1, now.addingSeconds(7200)), std::nullopt, false},
      {"an alarm 30 s past", alarm(1, now.addingSeconds(-30)), std::nullopt, false},
      {"since", timer(1, u"9:00", u"since"), 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    if (c.startedAgo) state.starts[1] = now.addingSeconds(-*c.startedAgo);
    EXPECT_EQ(TimerActivity::hasActiveTimer({c.item}, "n", state.startDate(), now), c.active);
  }
}

TEST(TimerActivity, theTickIntervalFollowsWhatTheTimersShow) {
  State state;
  // Each check below uses its own line number, so a start or pause set for one timer does not
  // affect the next.
  const auto interval = [&](const TimerItems& items, bool inlineTimers = false) {
    return TimerActivity::tickInterval(items, inlineTimers, "n", state.startDate(),
                                       state.pausedElapsed(), now);
  };
  // No timers and no inline ones means no ticking at all, which differs from the slow 60-second
  // tick.
  EXPECT_EQ(interval({}), std::nullopt);
  EXPECT_EQ(interval({}, true), 1.0);
  EXPECT_EQ(interval({timer(1, u"9:00", u"since")}), 60.0);
  state.starts[2] = now.addingSeconds(-700);
  // Started 700 seconds ago with only 600 to run.
  EXPECT_EQ(interval({timer(2, u"10m", {}, {600})}), 60.0) << "finished";
  state.paused[3] = 12;
  EXPECT_EQ(interval({timer(3, u"10m", {}, {600})}), 1.0) << "paused";
  EXPECT_EQ(interval({timer(4, u"nonsense", u"repeat")}), 1.0) << "endless repeat";
  // The alarm rang 30 seconds ago. It is no longer active in the test above, yet its display still
  // needs a tick each second.
  EXPECT_EQ(interval({alarm(5, now.addingSeconds(-30))}), 1.0) << "just fired";
  EXPECT_EQ(interval({timer(6, u"nonsense")}), 60.0) << "an unparsed timer still counts";
}

}  // namespace
}  // namespace kestrow::timers
