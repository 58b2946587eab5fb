/*
 * Feeds key events to handleKeyDown and checks both its result, which says whether the browser
 * consumed the key, and what the key did. FakeBrowser holds plain state and hands it out as a
 * BrowserKeyContext of callbacks, so the handler reads and writes the very fields a case sets
 * beforehand and inspects afterwards. Plain arrows may change the highlight, Alt+arrows go to the
 * pin callback, and Return or keypad Enter goes to onSelect. Each case builds its own FakeBrowser,
 * so no highlight or recorded call carries over to the next one.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/browser/BrowserKeys.h"

namespace kestrow::notelist::browser {
namespace {

// A browser listing "a", "b", "c" whose state the cases set.
struct FakeBrowser {
  // Both input and result: a case sets the starting highlight, setHighlighted overwrites it, and
  // the case then reads it back. An empty value means that no note is highlighted.
  std::optional<kf::Text> highlighted;
  bool renaming = false;
  bool searchFieldFocused = false;
  bool overlayOpen = false;
  // What Alt+arrows report; none: the call is not expected.
  std::optional<bool> pinMoveHandled;
  std::vector<kf::Text> paths = {u"a", u"b", u"c"};
  // Paths passed to onSelect in call order. An empty list after a key proves that no note was
  // opened.
  std::vector<kf::Text> selected;
  // One entry for each call of moveHighlightedPin, true for down and false for up, so that the
  // number, order and direction of the calls can all be checked.
  std::vector<bool> pinMoves;

  // The callbacks capture `this`, so the context must not outlive the browser and the browser must
  // not be moved meanwhile. The cases pass the context as a temporary that ends with the call to
  // handleKeyDown.
  BrowserKeyContext context() {
    return {.highlighted = [this] { return highlighted; },
            .setHighlighted = [this](const kf::Text& path) { highlighted = path; },
            .isRenaming = [this] { return renaming; },
            .isSearchFieldFocused = [this] { return searchFieldFocused; },
            .isAnyOverlayOpen = [this] { return overlayOpen; },
            .displayedVaultPaths = [this] { return paths; },
            .moveHighlightedPin =
                [this](bool down) {
                  // The call is recorded before it is answered, so one that a case did not expect
                  // still shows up in pinMoves even though its answer falls back to false.
                  pinMoves.push_back(down);
                  return pinMoveHandled.value_or(false);
                },
            .onSelect = [this](const kf::Text& path) { selected.push_back(path); }};
  }
};

constexpr BrowserModifiers none{};
constexpr BrowserModifiers shift{.shift = true};
constexpr BrowserModifiers control{.control = true};
constexpr BrowserModifiers alt{.alt = true};
constexpr BrowserModifiers altShift{.shift = true, .alt = true};

TEST(BrowserKeys, arrowsMoveTheHighlightThroughTheDisplayedNotes) {
  struct Case {
    std::string name;
    unsigned keyval;
    BrowserModifiers modifiers;
    std::optional<kf::Text> highlighted;
    bool consumed;
    // The highlight after the key. Where the key is let through it equals the starting highlight.
    std::optional<kf::Text> expected;
    bool inMainWindow = true;
    bool renaming = false;
    bool searchFieldFocused = false;
    bool overlayOpen = false;
  };
  // Down from nothing, or from a path that is not listed, starts at "a", and Up from nothing
  // starts at "c". At either end the highlight stays but the key still counts as consumed: Down on
  // "c" gives true and "c". The blocked cases all start on "a", so a wrongly handled Down would
  // show as "b".
  const Case cases[] = {
      {.name = "down",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"a",
       .consumed = true,
       .expected = u"b"},
      {.name = "up",
       .keyval = keyUp,
       .modifiers = none,
       .highlighted = u"b",
       .consumed = true,
       .expected = u"a"},
      {.name = "down on the last",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"c",
       .consumed = true,
       .expected = u"c"},
      {.name = "up on the first",
       .keyval = keyUp,
       .modifiers = none,
       .highlighted = u"a",
       .consumed = true,
       .expected = u"a"},
      {.name = "down from nothing",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = std::nullopt,
       .consumed = true,
       .expected = u"a"},
      {.name = "up from nothing",
       .keyval = keyUp,
       .modifiers = none,
       .highlighted = std::nullopt,
       .consumed = true,
       .expected = u"c"},
      {.name = "down from a note not shown",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"gone",
       .consumed = true,
       .expected = u"a"},
      {.name = "shift+down",
       .keyval = keyDown,
       .modifiers = shift,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a"},
      {.name = "ctrl+down",
       .keyval = keyDown,
       .modifiers = control,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a"},
      {.name = "alt+shift+down",
       .keyval = keyDown,
       .modifiers = altShift,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a"},
      {.name = "another window",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a",
       .inMainWindow = false},
      {.name = "renaming",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a",
       .renaming = true},
      {.name = "search field",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a",
       .searchFieldFocused = true},
      {.name = "overlay open",
       .keyval = keyDown,
       .modifiers = none,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a",
       .overlayOpen = true},
      {.name = "other key",
       .keyval = 'j',
       .modifiers = none,
       .highlighted = u"a",
       .consumed = false,
       .expected = u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the fields a case varies are given; paths keeps its default of "a", "b", "c".
    FakeBrowser browser{.highlighted = c.highlighted,
                        .renaming = c.renaming,
                        .searchFieldFocused = c.searchFieldFocused,
                        .overlayOpen = c.overlayOpen};
    const BrowserKeyEvent event{
        .keyval = c.keyval, .modifiers = c.modifiers, .inMainWindow = c.inMainWindow};
    EXPECT_EQ(handleKeyDown(event, browser.context()), c.consumed);
    EXPECT_EQ(browser.highlighted, c.expected);
    // A plain arrow opens no note and asks for no pin move, whether or not the key was consumed.
    EXPECT_TRUE(browser.selected.empty());
    EXPECT_TRUE(browser.pinMoves.empty());
  }
}

TEST(BrowserKeys, anEmptyListLetsTheArrowsThrough) {
  FakeBrowser browser{.paths = {}};
  // With no row to go to, the key is reported as not consumed. That differs from Down on the last
  // row of a filled list, which is consumed without moving.
  EXPECT_FALSE(handleKeyDown({.keyval = keyDown}, browser.context()));
  EXPECT_EQ(browser.highlighted, std::nullopt);
}

TEST(BrowserKeys, altArrowsAskToMoveThePinAndTakeItsAnswer) {
  // Both answers are tried because the result has to be the callback's own answer, not a fixed
  // value.
  for (const bool handled : {true, false}) {
    SCOPED_TRACE(handled);
    FakeBrowser browser{.highlighted = u"b", .pinMoveHandled = handled};
    EXPECT_EQ(handleKeyDown({.keyval = keyUp, .modifiers = alt}, browser.context()), handled);
    EXPECT_EQ(handleKeyDown({.keyval = keyDown, .modifiers = alt}, browser.context()), handled);
    // Up was pressed first and is recorded as false, then Down as true, with one call for each
    // key.
    EXPECT_EQ(browser.pinMoves, (std::vector<bool>{false, true}));
    // The pin moves, not the highlight: it stays on the same note.
    EXPECT_EQ(browser.highlighted, u"b");
  }
}

TEST(BrowserKeys, returnOpensTheHighlightedNote) {
  // The defaults describe an unmodified Return in the main window with "b" highlighted, so a case
  // names only what differs. As consumed defaults to false, a case that blocks the key needs to
  // give just the thing that blocks it.
  struct Case {
    std::string name;
    unsigned keyval = keyReturn;
    BrowserModifiers modifiers;
    std::optional<kf::Text> highlighted = u"b";
    bool consumed = false;
    bool inMainWindow = true;
    bool renaming = false;
    bool searchFieldFocused = false;
    bool overlayOpen = false;
  };
  const Case cases[] = {
      {.name = "return", .consumed = true},
      {.name = "keypad enter", .keyval = keyKeypadEnter, .consumed = true},
      {.name = "ctrl+return", .modifiers = control},
      {.name = "shift+return", .modifiers = shift},
      {.name = "nothing highlighted", .highlighted = std::nullopt},
      {.name = "another window", .inMainWindow = false},
      {.name = "renaming", .renaming = true},
      {.name = "search field", .searchFieldFocused = true},
      {.name = "overlay open", .overlayOpen = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser{.highlighted = c.highlighted,
                        .renaming = c.renaming,
                        .searchFieldFocused = c.searchFieldFocused,
                        .overlayOpen = c.overlayOpen};
    const BrowserKeyEvent event{
        .keyval = c.keyval, .modifiers = c.modifiers, .inMainWindow = c.inMainWindow};
    EXPECT_EQ(handleKeyDown(event, browser.context()), c.consumed);
    // Opening and consuming go together: a consumed key opens "b" exactly once, and a key let
    // through opens nothing.
    EXPECT_EQ(browser.selected, c.consumed ? std::vector<kf::Text>{u"b"} : std::vector<kf::Text>{});
  }
}

}  // namespace
}  // namespace kestrow::notelist::browser
