/*
 * Checks how the capture panel picks its target note: sorting the vault's notes, stepping from the
 * current one, and turning a key press into a step. Notes are identified by vault path, and the
 * pin state is keyed by that same path. The choice takes the notes unsorted and works out the
 * order itself; key matching is apart from it and asks a callback for the combination bound to an
 * action.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/panel/CaptureTargetStep.h"

namespace kestrow::capture::panel {
namespace {

using shortcuts::AppAction;
using shortcuts::KeyCombo;
namespace modifier = shortcuts::modifier;

editor::Note note(const char* path, double updatedAt) {
  return {
      .title = kf::toUtf16(path), .updatedAt = kf::Date{updatedAt}, .vaultPath = kf::toUtf16(path)};
}

// The pin dates are all equal, so pins differ by path and `order` alone.
vault::PinState pins(std::vector<std::pair<const char*, int64_t>> ordered) {
  vault::PinState state;
  for (const auto& [path, order] : ordered) {
    state.entries[kf::toUtf16(path)] = {.pinnedAt = kf::Date{1}, .order = order};
  }
  return state;
}

std::optional<std::string> utf8(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return kf::toUtf8(*text);
}

// The list order is P1, P2 (pinned, P1 the newer), then U1, U2. Given out of order on purpose.
std::vector<editor::Note> vaultNotes() {
  return {note("U2", 10), note("P2", 5), note("U1", 20), note("P1", 6)};
}

TEST(CaptureTargetStep, sortsPinnedFirstThenNewestStably) {
  std::vector<editor::Note> notes = {note("A", 10), note("B", 30), note("C", 10), note("D", 20)};
  // C has the lower pin order, yet A stays ahead: among pinned notes the sort goes by date and not
  // by `order`. B at 30 is the newest of the four but unpinned, so it follows both.
  sortNotesPinnedFirst(notes, pins({{"C", 1}, {"A", 2}}));
  std::vector<std::string> order;
  for (const auto& n : notes) order.push_back(kf::toUtf8(n.vaultPath));
  // A and C share their date: their input order stays.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "B", "D"}));
}

TEST(CaptureTargetStep, choosesAlongTheListOrder) {
  const vault::PinState twoPins = pins({{"P1", 1}, {"P2", 2}});
  // U2 is the newest of these three pins (10 against 6 and 5) but has order 3. Slot 2, counted
  // from zero, must give U2, which shows that slots follow `order` and not the dates.
  const vault::PinState threePins = pins({{"P1", 1}, {"P2", 2}, {"U2", 3}});
  struct Case {
    const char* name;
    CaptureTargetStep step;
    std::optional<std::string> current;
    // Refers to the pin states above, which must outlive the table.
    const vault::PinState& pins;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"previous goes older", PreviousNote{}, "U1", twoPins, "U2"},
      {"next from the newest unpinned reaches the last pin", NextNote{}, "U1", twoPins, "P2"},
      {"next from the first note stops", NextNote{}, "P1", twoPins, std::nullopt},
      {"previous from the last note stops", PreviousNote{}, "U2", twoPins, std::nullopt},
      {"no target: previous does nothing", PreviousNote{}, std::nullopt, twoPins, std::nullopt},
      {"unknown target: next does nothing", NextNote{}, "Gone", twoPins, std::nullopt},
      {"third slot with two pins", PinnedSlot{2}, "U1", twoPins, std::nullopt},
      {"third slot with three pins, no target", PinnedSlot{2}, std::nullopt, threePins, "U2"},
      {"first slot", PinnedSlot{0}, "U1", twoPins, "P1"},
      {"negative slot", PinnedSlot{-1}, "U1", twoPins, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<kf::Text> current =
        c.current ? std::optional(kf::toUtf16(*c.current)) : std::nullopt;
    EXPECT_EQ(utf8(chooseTarget(c.step, current, vaultNotes(), c.pins)), c.chosen);
  }
  // With no notes there is nowhere to step, whatever the current path.
  EXPECT_EQ(chooseTarget(NextNote{}, kf::toUtf16("U1"), {}, twoPins), std::nullopt);
}

TEST(CaptureTargetStep, matchesTheEffectiveShortcutsExactly) {
  constexpr uint16_t leftBracket = 33;
  constexpr uint16_t rightBracket = 30;
  constexpr uint16_t digit3 = 20;
  const KeyCombo previous{leftBracket, modifier::command};
  const KeyCombo rebound{leftBracket, modifier::command | modifier::option};
  struct Case {
    const char* name;
    std::map<AppAction, std::optional<KeyCombo>> userBindings;
    KeyCombo pressed;
    std::optional<CaptureTargetStep> step;
  };
  const Case cases[] = {
      {"Ctrl+[", {}, previous, PreviousNote{}},
      {"Ctrl+]", {}, {rightBracket, modifier::command}, NextNote{}},
      {"Ctrl+3", {}, {digit3, modifier::command}, PinnedSlot{2}},
      {"an extra Shift", {}, {leftBracket, modifier::command | modifier::shift}, std::nullopt},
      {"no modifier", {}, {leftBracket, 0}, std::nullopt},
      {"rebound: the old keys pass", {{AppAction::previousNote, rebound}}, previous, std::nullopt},
      {"rebound: the new keys step", {{AppAction::previousNote, rebound}}, rebound, PreviousNote{}},
      {"removed shortcut", {{AppAction::previousNote, std::nullopt}}, previous, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A user entry wins even when it holds no combination: that means the shortcut was removed,
    // and falling back to the default would bring it back. An action without an entry gets its
    // default.
    const EffectiveBinding binding = [&](AppAction action) -> std::optional<KeyCombo> {
      if (const auto found = c.userBindings.find(action); found != c.userBindings.end()) {
        return found->second;
      }
      return shortcuts::defaultCombo(action);
    };
    EXPECT_EQ(matchTargetStep(c.pressed, binding), c.step);
  }
}

}  // namespace
}  // namespace kestrow::capture::panel
