#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/host/BridgeEditorHost.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"
#include "app/editor/pane/host/EditorViewModelBinding.h"
#include "app/editor/pane/host/HostEditorPage.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/editor/host/RecordingHostBridge.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"

namespace kestrow::editor {
namespace {

using testing::RecordingHostBridge;

class NoLauncher : public LinkLauncher {
 public:
  void open(const std::string&) override {}
};

// The real editor host over a recording bridge, with the markup editor and the pane's find
// wiring reaching it through the adapter, as the window puts them together.
class HostEditorPageTest : public ::testing::Test {
 protected:
  HostEditorPageTest() {
    auto [stream, sender] = kf::makeStream<InboundMessage>();
    page = std::move(sender);
    host = BridgeEditorHost::create(
        {}, EditorHostEnvironment{
                .bridge = bridge,
                .inbound = std::move(stream),
                .spellEngine = std::make_shared<testing::FakeSpellCheckEngine>(),
                .linkLauncher = std::make_shared<NoLauncher>(),
                .settings = &settings,
                .themeProvider = [] { return themes::Theme::fallback(); },
                .themeChanged = &themeChanged,
                .systemColors = &systemColors,
                .shortcutStore = &shortcutStore,
                .uptime = [] { return 10.0; },
            });
    adapter = std::make_shared<HostEditorPage>(host);
  }

  void send(InboundMessage message) {
    page->send(std::move(message));
    kf::FakeMainLoopClock::settle();
  }

  kf::FakeMainLoopClock mainLoop;
  kf::Defaults settings{"", "/nonexistent"};
  shortcuts::ShortcutStore shortcutStore{settings};
  themes::SystemColors systemColors;
  sigc::signal<void()> themeChanged;
  std::shared_ptr<RecordingHostBridge> bridge = std::make_shared<RecordingHostBridge>();
  std::optional<kf::StreamSender<InboundMessage>> page;
  std::shared_ptr<BridgeEditorHost> host;
  std::shared_ptr<HostEditorPage> adapter;
  MarkupEditor::State state{.text = u"one\ntwo", .noteTitle = u"Note", .isEditable = false};
};

TEST_F(HostEditorPageTest, whatThePageReportedIsNotSentBackAndEverythingElseIs) {
  MarkupEditor editor(*adapter, [this] { return state; });
  send(InboundMessage{EditorReady{}});
  editor.shown();
  EXPECT_EQ(bridge->count("loadDocument"), 1u);
  ASSERT_FALSE(bridge->loadedDocuments.empty());
  EXPECT_EQ(bridge->loadedDocuments.back().text, u"one\ntwo");
  EXPECT_FALSE(host->editable);

  // The page types "!" at the end of line 2: the translator's mirror takes it first.
  TextChangedPayload typed;
  typed.fromLine = 2;
  typed.toLine = 2;
  typed.newLines = {u"two!"};
  typed.totalLinesAfter = 2;
  typed.fromChar = 4;
  typed.toChar = 7;
  send(InboundMessage{typed});
  bridge->calls.clear();
  editor.textChanged(u"one\ntwo!");
  EXPECT_TRUE(bridge->calls.empty()) << "the page's own change came back";

  editor.textChanged(u"replaced");
  EXPECT_EQ(bridge->count("setDoc"), 1u);
  EXPECT_EQ(bridge->setDocs.back(), u"replaced");

  editor.selectionChanged({{.location = 5, .length = 0}, {.location = 9, .length = 2}});
  ASSERT_EQ(bridge->selections.size(), 1u);
  ASSERT_EQ(bridge->selections[0].size(), 2u);
  EXPECT_EQ(bridge->selections[0][1].anchor, 9);
  EXPECT_EQ(bridge->selections[0][1].head, 11);

  editor.scrollOffsetChanged(100.5);
  ASSERT_FALSE(bridge->viewCommands.empty());
  EXPECT_EQ(bridge->viewCommands.back().y.value_or(-1), 100.5);
  editor.formatEditorCommand("toggleItalic");
  EXPECT_EQ(bridge->commands.back(), "toggleItalic");
}

TEST_F(HostEditorPageTest, theFindBarTalksToThePageThroughTheHost) {
  EditorPaneModel pane({.page = adapter});
  pane.appeared();
  pane.findBar().isVisible.set(true);
  pane.findBar().query.set(u"tw");
  send(InboundMessage{FindResultsChangedPayload{.count = 3, .currentIndex = 0}});
  EXPECT_EQ(pane.findBar().statusText(), "1 of 3");
  pane.findBar().submit(false);
  pane.findBar().submit(true);
  EXPECT_EQ(bridge->count("setFindQuery"), 1u);
  EXPECT_EQ(bridge->count("findNextMatch"), 1u);
  EXPECT_EQ(bridge->count("findPreviousMatch"), 1u);

  pane.disappeared();
  send(InboundMessage{FindResultsChangedPayload{.count = 9, .currentIndex = 2}});
  EXPECT_EQ(pane.findBar().matchCount.get(), 3) << "no report reaches a pane that went away";

  // Once the window dropped its host, the adapter answers an empty page and sends nothing.
  host.reset();
  EXPECT_TRUE(adapter->mirrorText().empty());
  pane.findBar().query.set(u"x");
  EXPECT_EQ(bridge->count("setFindQuery"), 1u);
}

TEST_F(HostEditorPageTest, theViewModelsChangesReachThePageAndEscapeCollapsesItsCursors) {
  const auto viewModel = EditorViewModel::create();
  MarkupEditor editor(*adapter, [&] { return markupEditorState(*viewModel, true); });
  MarkupEditorBinding binding(viewModel, editor);
  EditorPaneModel::Collaborators collaborators{.page = adapter};
  bindPaneSelection(collaborators, viewModel);
  EditorPaneModel pane(std::move(collaborators));
  editor.shown();
  ASSERT_EQ(bridge->loadedDocuments.size(), 1u);

  bridge->calls.clear();
  viewModel->setNoteTitle(u"Plan");
  viewModel->setSelectedRanges(
      {{.location = 0, .length = 1}, {.location = 4, .length = 0}, {.location = 8, .length = 2}});
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"setNoteTitle", "setSelection"}));
  ASSERT_EQ(bridge->selections.back().size(), 3u);

  const auto entries = pane.dismissEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].label, "Editor:multiCursor");
  entries[0].dismiss();
  EXPECT_EQ(viewModel->selectedRanges.get().size(), 1u);
  EXPECT_EQ(bridge->selections.back().size(), 1u) << "the collapsed selection reaches the page";
  EXPECT_TRUE(pane.dismissEntries().empty());

  // An editor over no note is read-only, its paste and drops included, until it is editable
  // again.
  bridge->calls.clear();
  viewModel->setEditable(false);
  EXPECT_EQ(bridge->calls, std::vector<std::string>{"setEditable"});
  EXPECT_FALSE(host->editable);
  viewModel->setEditable(true);
  EXPECT_TRUE(host->editable);
  // Lets the view model's debounced title save and session recording run out.
  mainLoop.advance(10);
}

// The host's translator as the view model reaches it in the window, with recording services.
class PageHostOf final : public EditorPageHost {
 public:
  explicit PageHostOf(std::shared_ptr<BridgeEditorHost> host) : host_(std::move(host)) {}
  [[nodiscard]] std::shared_ptr<BridgeEditEventTranslator> translator() const override {
    return host_->translator().shared_from_this();
  }
  EditorPageServices& services() override { return services_; }

 private:
  std::shared_ptr<BridgeEditorHost> host_;
  fakes::RecordingPageServices services_;
};

TEST_F(HostEditorPageTest, aNoteReachesThePageInOneLoadAndThePagesReportsAreNotSentBack) {
  const auto viewModel = EditorViewModel::create();
  // Held here: the model holds its host weakly.
  const auto pageHost = std::make_shared<PageHostOf>(host);
  viewModel->attachBridgeHost(pageHost);
  MarkupEditor editor(*adapter, [&] { return markupEditorState(*viewModel, true); });
  MarkupEditorBinding binding(viewModel, editor);
  send(InboundMessage{EditorReady{}});
  editor.shown();
  bridge->calls.clear();

  viewModel->loadNote(Note{.title = u"Plan", .rawText = u"# Plan\nbody\n", .vaultPath = u"Plan"},
                      EditorViewModel::Selection{{.location = 12, .length = 0}}, 40);
  kf::FakeMainLoopClock::settle();
  // The text, caret and scroll offset travel in the load alone: sent on their own as well, they
  // would reach the page before it, and its reports of them after it.
  EXPECT_EQ(bridge->count("loadDocument"), 1u);
  EXPECT_EQ(bridge->count("setDoc"), 0u);
  EXPECT_EQ(bridge->count("setSelection"), 0u);
  ASSERT_FALSE(bridge->loadedDocuments.empty());
  EXPECT_EQ(bridge->loadedDocuments.back().text, u"# Plan\nbody\n");
  ASSERT_EQ(bridge->loadedDocuments.back().ranges.size(), 1u);
  EXPECT_EQ(bridge->loadedDocuments.back().ranges[0].head, 12);

  // The page reports each step of the load in a burst, the caret at the start before it is put
  // at 12: the model reads the reports after the mirror has taken the last one.
  bridge->calls.clear();
  for (const int64_t at : {0, 0, 12}) {
    page->send(InboundMessage{SelectionChangedPayload{.ranges = {{.anchor = at, .head = at}}}});
  }
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(bridge->count("setSelection"), 0u) << "a report of the page's went back to it";
  EXPECT_EQ(viewModel->selectedRanges.get(),
            (EditorViewModel::Selection{{.location = 12, .length = 0}}));

  // A selection of the model's own still reaches the page.
  viewModel->setSelectedRanges({{.location = 2, .length = 3}});
  EXPECT_EQ(bridge->count("setSelection"), 1u);
  mainLoop.advance(10);
}

}  // namespace
}  // namespace kestrow::editor
