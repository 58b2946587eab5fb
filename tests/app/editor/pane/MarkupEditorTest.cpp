/*
 * Checks how the markup editor carries view state to the page and which changes it holds back. The
 * fixture's state is read through a callback, while the recording page notes the calls it receives
 * and offers a mirror of what the page is said to contain. Change notices are compared with that
 * mirror, so that text, selections and scroll offsets the page already has are not sent back to
 * it. The first showing loads the whole document, and later ones send less.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/pane/MarkupEditor.h"

namespace kestrow::editor {
namespace {

// Records every page call in order as one line.
class RecordingPage : public MarkupEditorPage {
 public:
  // The recorder does not update the mirror values when it is called; a test sets them to say what
  // the page already holds.
  kf::Text mirror;
  std::vector<PageSpan> selection{PageSpan{}};
  double scrollTop = 0;
  bool editableBox = false;
  std::vector<std::string> calls;
  std::vector<PageAnchorHead> lastSelection;
  double lastScrollY = 0;

  const kf::Text& mirrorText() const override { return mirror; }
  std::vector<PageSpan> mirrorSelection() const override { return selection; }
  double mirrorScrollTop() const override { return scrollTop; }
  // Stored but not added to calls, so the expected lists do not mention it and tests check
  // editableBox separately.
  void setEditableBox(bool editable) override { editableBox = editable; }
  void setNoteTitle(const kf::Text& title) override {
    calls.push_back("setNoteTitle " + std::string(title.begin(), title.end()));
  }
  void setEditable(bool editable) override {
    calls.push_back(std::string("setEditable ") + (editable ? "true" : "false"));
  }
  void resetDocumentServices() override { calls.emplace_back("reset"); }
  void loadDocument(const kf::SharedText& text, const std::vector<PageSpan>& ranges,
                    double scrollOffset) override {
    // The line holds the text, the number of ranges and the offset; std::to_string prints six
    // decimals, so 40 becomes "40.000000".
    calls.push_back("loadDocument " + std::string(text.begin(), text.end()) + " " +
                    std::to_string(ranges.size()) + " " + std::to_string(scrollOffset));
  }
  void setDoc(const kf::SharedText& text) override {
    calls.push_back("setDoc " + std::string(text.begin(), text.end()));
  }
  void setSelection(const std::vector<PageAnchorHead>& ranges, int64_t mainIndex) override {
    // The call line shows just the main index, so the ranges are kept here for comparison.
    lastSelection = ranges;
    calls.push_back("setSelection " + std::to_string(mainIndex));
  }
  void scrollEditorToY(double y) override {
    lastScrollY = y;
    calls.emplace_back("scrollTo");
  }
  void invokeConfigurableCommand(const std::string& commandId) override {
    calls.push_back("invoke " + commandId);
  }
};

// The page is declared before the editor, which refers to it. Tests change state in place, and the
// editor sees the change at its next read.
struct Fixture {
  RecordingPage page;
  MarkupEditor::State state{.text = u"abc",
                            .selectedRanges = {{.location = 1, .length = 0}},
                            .scrollOffsetY = 40,
                            .noteTitle = u"Title",
                            .isEditable = true};
  int publisherCalls = 0;
  MarkupEditor editor{page, [this] { return state; }, [this] { ++publisherCalls; }};
};

TEST(MarkupEditor, firstShowingLoadsTheDocumentAndLaterShowingsOnlyTitleAndEditability) {
  Fixture f;
  f.editor.shown();
  // The order counts: the document services are reset before the new text is loaded.
  EXPECT_EQ(f.page.calls, (std::vector<std::string>{"setNoteTitle Title", "setEditable true",
                                                    "reset", "loadDocument abc 1 40.000000"}));
  EXPECT_TRUE(f.page.editableBox);
  f.page.calls.clear();
  f.state.isEditable = false;
  f.editor.shown();
  EXPECT_EQ(f.page.calls, (std::vector<std::string>{"setNoteTitle Title", "setEditable false"}));
  EXPECT_FALSE(f.page.editableBox);
  // Two showings, one announcement: the hook runs at the first showing alone.
  EXPECT_EQ(f.publisherCalls, 1);

  // A rebuilt editor loads the document again; without a hook it still marks the announcement.
  MarkupEditor rebuilt(f.page, [&f] { return f.state; });
  f.page.calls.clear();
  // This editor shares the page and the state but has its own record of what was pushed, so its
  // first showing is a full load again.
  rebuilt.shown();
  EXPECT_TRUE(rebuilt.publisherAnnounced());
  EXPECT_TRUE(rebuilt.initialStatePushed());
  EXPECT_EQ(f.page.calls.back(), "loadDocument abc 1 40.000000");
}

TEST(MarkupEditor, aTextTheMirrorHoldsIsNotSentBack) {
  struct Case {
    const char* name;
    kf::Text mirror;
    kf::Text text;
    std::vector<std::string> calls;
  };
  // The second pair differs in code units, four against five, yet is canonically equivalent, so a
  // plain unit-by-unit comparison would send it back. When the text really differs, the reset
  // comes before setDoc.
  const std::vector<Case> cases = {
      {.name = "same code units", .mirror = u"abc", .text = u"abc", .calls = {}},
      // "é" precomposed in the mirror, decomposed in the view model: the same text.
      {.name = "canonically equal", .mirror = u"caf\u00e9", .text = u"cafe\u0301", .calls = {}},
      {.name = "differs", .mirror = u"abc", .text = u"abd", .calls = {"reset", "setDoc abd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.page.mirror = c.mirror;
    f.editor.textChanged(c.text);
    EXPECT_EQ(f.page.calls, c.calls);
  }
}

TEST(MarkupEditor, selectionsDifferingFromTheMirrorGoToThePageAsAnchorsAndHeads) {
  Fixture f;
  f.page.selection = {{.location = 9, .length = 2}, {.location = 5, .length = 0}};
  f.editor.selectionChanged({{.location = 9, .length = 2}, {.location = 5, .length = 0}});
  EXPECT_TRUE(f.page.calls.empty());

  // The same spans in another order count as a change, since the first one is the main selection,
  // sent as index 0.
  f.editor.selectionChanged({{.location = 5, .length = 0}, {.location = 9, .length = 2}});
  EXPECT_EQ(f.page.calls, (std::vector<std::string>{"setSelection 0"}));
  // The anchor is the location and the head is location plus length: 9 and 2 give 9 and 11, while
  // an empty span at 5 gives 5 and 5.
  EXPECT_EQ(f.page.lastSelection,
            (std::vector<PageAnchorHead>{{.anchor = 5, .head = 5}, {.anchor = 9, .head = 11}}));
}

TEST(MarkupEditor, scrollOffsetsAreComparedAsRoundedWholeNumbers) {
  struct Case {
    double mirror;
    double y;
    bool sent;
  };
  // Halves round away from zero. 100.4 becomes 100 and matches, 100.5 becomes 101 and is sent;
  // 99.5 and 100.4 both become 100. On the negative side -0.5 becomes -1 and -0.4 becomes 0, so
  // they differ. NaN equals nothing, so it counts as a change.
  const std::vector<Case> cases = {
      {.mirror = 100.0, .y = 100.4, .sent = false},   {.mirror = 100.0, .y = 100.5, .sent = true},
      {.mirror = 99.5, .y = 100.4, .sent = false},    {.mirror = -0.5, .y = -0.4, .sent = true},
      {.mirror = 0, .y = std::nan(""), .sent = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mirror) + " -> " + std::to_string(c.y));
    Fixture f;
    f.page.scrollTop = c.mirror;
    f.editor.scrollOffsetChanged(c.y);
    EXPECT_EQ(!f.page.calls.empty(), c.sent);
    // The offset goes out as it is, not rounded.
    if (c.sent && std::isfinite(c.y)) {
      // NaN is kept out of this check because it never compares equal, not even to itself.
      EXPECT_EQ(f.page.lastScrollY, c.y);
    }
  }
}

TEST(MarkupEditor, titleEditabilityAndFormattingCommands) {
  Fixture f;
  f.editor.noteTitleChanged(u"Title");
  f.editor.editableChanged(false);
  f.editor.formatEditorCommand("toggleBold");
  f.editor.formatEditorCommand("toggleHighlight");
  f.editor.formatEditorCommand("toggleComment");
  // toggleComment leaves no line, so it is not passed to the page as a command. The other changes
  // go through although the editor was never shown.
  EXPECT_EQ(f.page.calls,
            (std::vector<std::string>{"setNoteTitle Title", "setEditable false",
                                      "invoke toggleBold", "invoke toggleHighlight"}));
  EXPECT_FALSE(f.page.editableBox);
}

}  // namespace
}  // namespace kestrow::editor
