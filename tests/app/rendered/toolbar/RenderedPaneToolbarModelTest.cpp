/*
 * Checks the toolbar model against a real NoteRenderHost, with the services it calls replaced by
 * flags and counters. A test builds a Toolbar, opens notes from its shelf through the host,
 * activates controls, then reads back the control states and the counters. Collapse and restart
 * are expected to follow the active note, and export the list of destinations. The fake export
 * sleeps on the fake loop clock, so a test has to settle or advance that clock to move it on.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "platform/base/Clock.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"

namespace kestrow::rendered {
namespace {

// A window's host over three notes, and what the toolbar's services were asked to do.
struct Toolbar {
  kf::FakeMainLoopClock loop;
  kf::FakeClock now;
  test::NoteShelf shelf;
  // Created from now, so it has to stay below it: members are initialised in the order they are
  // declared.
  std::shared_ptr<editor::NoteSessionState> session =
      editor::NoteSessionState::create(std::nullopt, now);
  NoteRenderHost host{4};
  bool textPaneShown = true;
  std::vector<std::string> destinations;
  int copies = 0;
  int sourceCopies = 0;
  int restarts = 0;
  int exports = 0;
  // Declared last so that it is destroyed first, while the host, the counters and the flags that
  // its services reach are still alive.
  std::unique_ptr<RenderedPaneToolbarModel> model;

  // The notes differ in what the controls look for: Sections has two headings and no timer, Plain
  // has no heading, and Timer, Steep and Break each hold one timer in a different place. The
  // services capture this, so a Toolbar has to stay where it was built.
  Toolbar() {
    shelf.cacheNote(u"Sections", u"# One\n+ a\n# Two\n+ b\n");
    shelf.cacheNote(u"Timer", u"# Focus\n:repeat 30s\n");
    shelf.cacheNote(u"Plain", u"+ a\n");
    shelf.cacheNote(u"Steep", u"# Steep {: 5m}\n* the leaves\n");
    shelf.cacheNote(u"Break", u"# Day\n+ a break of {: 10m} here\n");
    host.setSessionState(session);
    model = std::make_unique<RenderedPaneToolbarModel>(ToolbarServices{
        .host = &host,
        .isTextPaneShown = [this] { return textPaneShown; },
        .toggleTextPane = [this] { textPaneShown = !textPaneShown; },
        .isAppearanceOpen = {},
        .toggleAppearance = {},
        .restartTimers = [this] { ++restarts; },
        .copyRendered = [this] { ++copies; },
        .copySource = [this] { ++sourceCopies; },
        .exportDestinationNames = [this] { return destinations; },
        .exportNote = [this]() -> kf::Task<void> {
          // Counted before the sleep, so an export shows up here as soon as it starts, not when it
          // ends.
          ++exports;
          // Keeps the export running for one second of fake time, so a test can look at the model
          // in the middle of it. Advancing by 1.5 takes it past the end.
          co_await kf::sleepFor(1.0);
        },
    });
  }

  // The tests read states straight after this without a refresh, so the model has to notice the
  // change of active note by itself.
  void open(const kf::Text& path) { host.activateRenderInstance(path, shelf.deps(), std::nullopt); }
  [[nodiscard]] const ToolbarControlState& state(ToolbarControl control) const {
    return model->state(control);
  }
};

TEST(RenderedPaneToolbarModel, withoutAnActiveNoteOnlyTheNoteFreeControlsAct) {
  Toolbar toolbar;
  toolbar.destinations = {"Notes Folder"};
  // The destinations are a plain vector that cannot announce a change, so the model has to be told
  // to read them again.
  toolbar.model->refresh();
  EXPECT_FALSE(toolbar.state(ToolbarControl::collapse).isShown);
  EXPECT_FALSE(toolbar.state(ToolbarControl::restartTimers).isShown);
  EXPECT_TRUE(toolbar.state(ToolbarControl::exportNote).isShown);
  for (const ToolbarControl control :
       {ToolbarControl::copy, ToolbarControl::exportNote, ToolbarControl::restartTimers}) {
    toolbar.model->activate(control);
  }
  // An export begun by mistake might not have counted itself yet; running the loop first makes the
  // zero below mean that none was started.
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(toolbar.copies, 0);
  EXPECT_EQ(toolbar.exports, 0);
  EXPECT_EQ(toolbar.restarts, 0);
  // Unlike copy, copying the source goes through to its service even with no active note.
  toolbar.model->copySource();
  EXPECT_EQ(toolbar.sourceCopies, 1);
}

TEST(RenderedPaneToolbarModel, theTextPaneToggleReadsAndFlipsThePane) {
  Toolbar toolbar;
  EXPECT_EQ(toolbar.state(ToolbarControl::textPane).text, "Hide Text Pane");
  EXPECT_TRUE(toolbar.state(ToolbarControl::textPane).isActive);
  int changes = 0;
  toolbar.model->changed.connect([&] { ++changes; });
  toolbar.model->activate(ToolbarControl::textPane);
  EXPECT_FALSE(toolbar.textPaneShown);
  EXPECT_EQ(toolbar.state(ToolbarControl::textPane).text, "Show Text Pane");
  EXPECT_FALSE(toolbar.state(ToolbarControl::textPane).isActive);
  EXPECT_EQ(changes, 1);
  // A refresh that finds the same states must stay silent, so the count remains at the one change
  // made by the toggle.
  toolbar.model->refresh();
  EXPECT_EQ(changes, 1);
}

TEST(RenderedPaneToolbarModel, collapseFollowsTheActiveNotesSections) {
  Toolbar toolbar;
  toolbar.open(u"Plain");
  EXPECT_FALSE(toolbar.state(ToolbarControl::collapse).isShown);

  toolbar.open(u"Sections");
  const ToolbarControlState& collapse = toolbar.state(ToolbarControl::collapse);
  EXPECT_TRUE(collapse.isShown);
  EXPECT_EQ(collapse.text, "Collapse all sections");
  EXPECT_EQ(collapse.symbol, "rectangle.compress.vertical");
  EXPECT_FALSE(collapse.isActive);

  toolbar.model->activate(ToolbarControl::collapse);
  // Looks at the note itself as well as the button, since a changed label alone would not prove
  // that the sections were collapsed.
  EXPECT_TRUE(toolbar.host.activeRenderInstance()->sectionCollapseState().allCollapsed);
  const ToolbarControlState& expand = toolbar.state(ToolbarControl::collapse);
  EXPECT_EQ(expand.text, "Expand all sections");
  EXPECT_EQ(expand.symbol, "rectangle.expand.vertical");
  EXPECT_TRUE(expand.isActive);

  toolbar.model->activate(ToolbarControl::collapse);
  // The second press expands again, and anyCollapsible stays true, so the control still has
  // something to act on.
  EXPECT_EQ(
      toolbar.host.activeRenderInstance()->sectionCollapseState(),
      (NoteRenderInstance::SectionCollapseState{.anyCollapsible = true, .allCollapsed = false}));
}

// The collapse control reads the sections again when a shown section's heading changed in place,
// as typing in a heading does, and not when only the note was rebuilt around the same sections.
TEST(RenderedPaneToolbarModel, collapseFollowsAHeadingChangedInPlace) {
  Toolbar toolbar;
  toolbar.open(u"Sections");
  toolbar.model->activate(ToolbarControl::collapse);
  ASSERT_TRUE(toolbar.state(ToolbarControl::collapse).isActive);
  const std::shared_ptr<NoteRenderInstance> instance = toolbar.host.activeRenderInstance();
  // Raises the generation by one without touching the sections, which is how a rebuild around the
  // same sections looks to the model.
  const auto rebuilt = [&] {
    instance->rebuildGeneration.set(instance->rebuildGeneration.get() + 1);
  };
  rebuilt();
  EXPECT_TRUE(toolbar.state(ToolbarControl::collapse).isActive);

  // A heading no collapsed key names: not every section is collapsed any more.
  instance->sections.get().front()->setHeading(u"Three");
  rebuilt();
  EXPECT_FALSE(toolbar.state(ToolbarControl::collapse).isActive);
  EXPECT_EQ(toolbar.state(ToolbarControl::collapse).text, "Collapse all sections");

  // The collapsed keys still name One and Two. With the heading Three only Two matched; with One
  // back both match, so the control reads as active again without another press.
  instance->sections.get().front()->setHeading(u"One");
  rebuilt();
  EXPECT_TRUE(toolbar.state(ToolbarControl::collapse).isActive);
}

TEST(RenderedPaneToolbarModel, restartShowsForANoteWithTimersAndCopyActsOnTheActiveNote) {
  Toolbar toolbar;
  toolbar.open(u"Sections");
  EXPECT_FALSE(toolbar.state(ToolbarControl::restartTimers).isShown);
  toolbar.open(u"Timer");
  EXPECT_TRUE(toolbar.state(ToolbarControl::restartTimers).isShown);
  toolbar.model->activate(ToolbarControl::restartTimers);
  toolbar.model->activate(ToolbarControl::copy);
  EXPECT_EQ(toolbar.restarts, 1);
  EXPECT_EQ(toolbar.copies, 1);
}

// Restart shows for a timer item, an item's inline timer and a heading's, each the note's only
// timer.
TEST(RenderedPaneToolbarModel, restartShowsForAnyTimerTheNoteDraws) {
  // The note without a timer comes first, so the control has to turn from hidden to shown when
  // Timer is opened in the same toolbar.
  const struct Case {
    const char16_t* note;
    bool shown;
  } cases[] = {{u"Sections", false}, {u"Timer", true}, {u"Break", true}, {u"Steep", true}};
  Toolbar toolbar;
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.note));
    toolbar.open(c.note);
    EXPECT_EQ(toolbar.state(ToolbarControl::restartTimers).isShown, c.shown);
  }
}

TEST(RenderedPaneToolbarModel, exportNamesTheDestinationsAndRunsOneExportAtATime) {
  Toolbar toolbar;
  // With no destinations there is nothing to export to, so the control is hidden.
  EXPECT_FALSE(toolbar.state(ToolbarControl::exportNote).isShown);
  toolbar.destinations = {"Notes Folder", "Tasks"};
  toolbar.model->refresh();
  EXPECT_TRUE(toolbar.state(ToolbarControl::exportNote).isShown);
  EXPECT_EQ(toolbar.state(ToolbarControl::exportNote).text, "Export to Notes Folder, Tasks");

  toolbar.open(u"Plain");
  toolbar.model->activate(ToolbarControl::exportNote);
  // This second press arrives before the loop has run. The model must already count itself as
  // exporting, or two exports would start.
  toolbar.model->activate(ToolbarControl::exportNote);
  EXPECT_TRUE(toolbar.model->isExporting());
  EXPECT_FALSE(toolbar.state(ToolbarControl::exportNote).isSensitive);
  kf::FakeMainLoopClock::settle();
  // A third press, now with the export asleep inside its service, is ignored as well: the count
  // stays at 1.
  toolbar.model->activate(ToolbarControl::exportNote);
  EXPECT_EQ(toolbar.exports, 1);

  toolbar.loop.advance(1.5);
  EXPECT_FALSE(toolbar.model->isExporting());
  EXPECT_TRUE(toolbar.state(ToolbarControl::exportNote).isSensitive);
  toolbar.model->activate(ToolbarControl::exportNote);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(toolbar.exports, 2);
  // Lets the second export finish before the toolbar and its loop are torn down.
  toolbar.loop.advance(1.5);
}

// A missing name and an unknown one are treated alike: neither is an error, both give rich text.
TEST(RenderedPaneToolbarModel, theCopyFormatFallsBackToRichText) {
  EXPECT_EQ(preferredCopyFormat(std::nullopt), CopyFormat::richText);
  EXPECT_EQ(preferredCopyFormat("bogus"), CopyFormat::richText);
  EXPECT_EQ(preferredCopyFormat("markdown"), CopyFormat::markdown);
  EXPECT_EQ(preferredCopyFormat("html"), CopyFormat::html);
}

}  // namespace
}  // namespace kestrow::rendered
