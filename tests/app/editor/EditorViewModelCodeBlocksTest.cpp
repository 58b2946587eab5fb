// The code blocks of a note being typed in: what the highlighting is told of each delivery
// leaves it sending the page what it would send reading every code block of the tree afresh.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/editor/services/CodeBlockHighlightDispatcher.h"
#include "app/vault/ParsedNoteCache.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Clock.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/editor/LinePublisher.h"
#include "tests/app/editor/services/PageCallRecorder.h"
#include "tests/app/sync/SyncTestSupport.h"

namespace kestrow::editor {
namespace {

using highlighting::CodeHighlightSegment;

// A host with no page of its own: the edits come from a line publisher.
class CodeBlocksHost final : public EditorPageHost {
 public:
  [[nodiscard]] std::shared_ptr<BridgeEditEventTranslator> translator() const override {
    return nullptr;
  }
  [[nodiscard]] EditorPageServices& services() override { return services_; }
  fakes::RecordingPageServices services_;
};

std::vector<CodeHighlightSegment> firstTwoUnits(kf::TextView, std::optional<kf::TextView>) {
  return {{.range = {.location = 0, .length = 2}, .token = themes::CodeToken::keyword}};
}

class EditorViewModelCodeBlocks : public ::testing::Test {
 public:
  void SetUp() override {
    cache = vault::ParsedNoteCache::create(
        8,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
    model = EditorViewModel::create(clock, &handoff);
    model->setDeps(Dependencies{.parsedNoteCache = cache});
    noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    // One dispatcher hears what each delivery told, the other reads every unit of every
    // document it is handed.
    host->services_.codeBlocks = [this](const std::shared_ptr<document::DocumentNode>& document,
                                        const EditedLines* edited) {
      told.update(document, edited);
      untold.update(document);
    };
    model->attachBridgeHost(host);
  }
  void TearDown() override {
    model.reset();
    loop.advance(10);
  }

  void load(const std::vector<kf::Text>& lines) {
    publisher = std::make_shared<fakes::LinePublisher>(lines);
    model->loadNote(Note{.title = u"Code",
                         .rawText = kf::joinLines(lines),
                         .relativePath = kf::Text(u"Work"),
                         .vaultPath = u"Work/Code"},
                    std::nullopt, 0);
    loop.advance(EditorViewModel::resyncInterval);
    model->subscribeToEditEvents(publisher);
    loop.advance(1);
  }

  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  sync::synctest::InlineHandoff handoff;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<EditorViewModel> model;
  std::shared_ptr<NoteModel> noteModel;
  std::shared_ptr<CodeBlocksHost> host = std::make_shared<CodeBlocksHost>();
  std::shared_ptr<fakes::LinePublisher> publisher;
  std::shared_ptr<testing::PageCallRecorder> toldPage =
      std::make_shared<testing::PageCallRecorder>();
  std::shared_ptr<testing::PageCallRecorder> untoldPage =
      std::make_shared<testing::PageCallRecorder>();
  CodeBlockHighlightDispatcher told{toldPage, firstTwoUnits};
  CodeBlockHighlightDispatcher untold{untoldPage, firstTwoUnits};
};

// A note like a log: metadata lines, its first heading on the fourth line, then words and a
// section of code blocks.
std::vector<kf::Text> loggedNote() {
  return {u"$ tags=log, work",
          u"$ status=active",
          u"$ when=2026-01-05",
          u"# Running log 2026",
          u"Everything that happened, roughly in order.",
          u"## Day 2: editor",
          u"+ Order oat milk",
          u"``bash",
          u"ls -la",
          u"echo done",
          u"``",
          u"* Spent the afternoon on the heading index",
          u"``sql",
          u"select 1;",
          u"``",
          u"## Day 3",
          u"+ Book the dentist"};
}

TEST_F(EditorViewModelCodeBlocks, aLetterAndAReturnAboveTheCodeLeaveItHighlightedAsReadAfresh) {
  // Typed quickly, the letter and the Return reach one resync. Typed a little slower, the
  // letter's resync runs at once and the Return's a resync interval later: the code blocks'
  // quiet period after the first delivery ends in between, with the Return in the tree and not
  // told yet. Typed slowly, each has its own resync and dispatch.
  struct Case {
    const char* name;
    // The main loop's time after the letter, after the Return, and after the delivery of both.
    std::optional<double> afterLetter;
    double afterReturn;
  };
  const std::vector<Case> cases = {
      {.name = "in one batch", .afterReturn = EditorViewModel::resyncInterval},
      {.name = "the Return in the tree when the letter's dispatch runs",
       .afterLetter = 0,
       .afterReturn = CodeBlockHighlightDispatcher::quietPeriodSeconds},
      {.name = "each dispatched before the next",
       .afterLetter = EditorViewModel::resyncInterval,
       .afterReturn = EditorViewModel::resyncInterval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(loggedNote());
    ASSERT_NE(noteModel->document, nullptr);
    ASSERT_FALSE(toldPage->decorations.empty());
    ASSERT_EQ(toldPage->decorations, untoldPage->decorations);

    publisher->replace(3, 3, {u"# Running log 2026x"});
    if (c.afterLetter) loop.advance(*c.afterLetter);
    publisher->replace(3, 3, {u"# Running log 2026x", u""});
    loop.advance(c.afterReturn);
    loop.advance(1);
    EXPECT_EQ(toldPage->decorations, untoldPage->decorations);

    // A line typed into the first block then goes out on its lines as they stand.
    publisher->replace(10, 10, {u"echo done twice"});
    loop.advance(1);
    EXPECT_EQ(toldPage->decorations, untoldPage->decorations);
    const std::vector<CodeBlockDecorationOp>& last = toldPage->decorations.back();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].fromLine, 9) << "the fence moved below the new line";
    EXPECT_EQ(last[0].toLine, 12);
  }
}

}  // namespace
}  // namespace kestrow::editor
