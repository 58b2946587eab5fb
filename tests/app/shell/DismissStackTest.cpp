/*
 * Checks that a stack of open overlays closes them newest first, and that an Escape key press
 * leads to the right action. The first test drives the stack directly; the second hands an event
 * and a stack to handleEscapeKey and compares the action it returns. In both, the dismiss
 * callbacks write to a local variable, which is how a test learns that an overlay was really
 * closed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/DismissStack.h"

namespace kestrow::shell {
namespace {

TEST(DismissStack, dismissesTheMostRecentOverlayFirst) {
  DismissStack stack;
  std::vector<std::string> closed;
  for (const char* name : {"palette", "picker", "sheet"}) {
    // The callback captures name by value, because the loop variable changes, and closed by
    // reference, so the order of calls ends up in one list.
    stack.push({.identifier = name, .label = name, .dismiss = [&closed, name] {
                  closed.emplace_back(name);
                }});
  }
  // Removal takes the entry out by identifier without running its callback, so picker never
  // reaches closed. Two entries remain, and the third dismissTopmost finds none and returns false.
  stack.remove("picker");
  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_FALSE(stack.dismissTopmost());
  EXPECT_EQ(closed, (std::vector<std::string>{"sheet", "palette"}));
}

TEST(DismissStack, escapeClosesAnOverlayOrEndsEditingAndLeavesEverythingElseAlone) {
  struct Case {
    const char* name;
    EscapeKeyEvent event;
    bool overlayOpen;
    EscapeAction expected;
    bool overlayClosed;
  };
  const EscapeKeyEvent plain{.isEscape = true, .inMainWindow = true};
  // Copies the plain event and changes one field, so a row built with it differs from a bare
  // Escape in a single condition.
  auto with = [&](auto change) {
    EscapeKeyEvent event = plain;
    change(event);
    return event;
  };
  const Case cases[] = {
      {.name = "another key",
       .event = with([](auto& e) { e.isEscape = false; }),
       .overlayOpen = true,
       .expected = EscapeAction::passOn},
      {.name = "with a modifier",
       .event = with([](auto& e) { e.hasModifiers = true; }),
       .overlayOpen = true,
       .expected = EscapeAction::passOn},
      {.name = "another window",
       .event = with([](auto& e) { e.inMainWindow = false; }),
       .overlayOpen = true,
       .expected = EscapeAction::passOn},
      {.name = "no focus, no overlay",
       .event = plain,
       .overlayOpen = false,
       .expected = EscapeAction::passOn},
      {.name = "no focus, an overlay",
       .event = plain,
       .overlayOpen = true,
       .expected = EscapeAction::dismissedOverlay,
       .overlayClosed = true},
      {.name = "recording keys",
       .event = with([](auto& e) { e.focus = EscapeFocus::recordingKeys; }),
       .overlayOpen = true,
       .expected = EscapeAction::passOn},
      {.name = "an open menu over an overlay",
       .event = with([](auto& e) { e.focus = EscapeFocus::openPopover; }),
       .overlayOpen = true,
       .expected = EscapeAction::passOn},
      {.name = "text field with an overlay",
       .event = with([](auto& e) { e.focus = EscapeFocus::fieldEditor; }),
       .overlayOpen = true,
       .expected = EscapeAction::dismissedOverlay,
       .overlayClosed = true},
      {.name = "text field alone",
       .event = with([](auto& e) { e.focus = EscapeFocus::fieldEditor; }),
       .overlayOpen = false,
       .expected = EscapeAction::endEditing},
      {.name = "text view alone",
       .event = with([](auto& e) { e.focus = EscapeFocus::textView; }),
       .overlayOpen = false,
       .expected = EscapeAction::consumed},
      {.name = "a button alone",
       .event = with([](auto& e) { e.focus = EscapeFocus::other; }),
       .overlayOpen = false,
       .expected = EscapeAction::passOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DismissStack stack;
    bool closed = false;
    if (c.overlayOpen) {
      stack.push({.identifier = "overlay", .dismiss = [&closed] { closed = true; }});
    }
    EXPECT_EQ(handleEscapeKey(c.event, stack), c.expected);
    // The returned action alone is not enough: a row expecting passOn with an open overlay must
    // also leave that overlay open. Rows that omit overlayClosed expect false.
    EXPECT_EQ(closed, c.overlayClosed);
  }
}

}  // namespace
}  // namespace kestrow::shell
