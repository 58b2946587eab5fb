// The spelling marks of the real editor page, kept by the dispatcher: the page moves the marks
// of the lines an edit moved, and the dispatcher sends only the lines the edit made.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/spelling/SpellingMarkDispatcher.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

// Each wait gets this whole budget for itself, not a share of it; a wait ends as soon as its
// condition holds.
constexpr double pageBudget = 90;  // seconds of real time for a slow, shared machine

// A mark as the page's state answer gives it: 1-based line, columns.
using Mark = std::tuple<int64_t, int64_t, int64_t>;

// Holds a real page in a window, with the bridge to it and a dispatcher over a fake engine. What
// the page says arrives through the bridge's stream and is gathered in messages; the helpers turn
// the main loop until the message or the flush they need is there. The lines are the test's own
// model of the note, from which both the text handed over and the expected marks are made.
class SpellingMarksPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 600, 400);
    bridge = std::make_unique<EditorBridge>();
    gtk_window_set_child(window, bridge->widget());
    gtk_window_present(window);
    // The collector runs on the main loop, as the helpers do, so messages grows while a wait turns
    // the loop and needs no lock.
    collector = kf::spawnMain([this, stream = bridge->takeInboundStream()]() mutable -> kf::Task<> {
      while (auto message = co_await stream.next()) messages.push_back(std::move(*message));
    });
    // The fake engine rejects this one word, so the marks do not depend on any installed
    // dictionary.
    engine->misspelled = {u"wrng"};
    dispatcher =
        SpellingMarkDispatcher::create(*bridge, engine, {.isEnabledProvider = [] { return true; }});
  }
  void TearDown() override {
    // The dispatcher works on the bridge and the collector reads its stream into this fixture, so
    // both stop before the bridge goes. The window, which holds the page's widget, goes last.
    dispatcher.reset();
    collector.cancel();
    bridge.reset();
    gtk_window_destroy(window);
  }

  bool waitFor(const std::function<bool()>& done) {
    return kf::turnMainLoopUntil(done, pageBudget, 0.05);
  }
  bool loadPage() {
    bridge->loadBundle();
    return waitFor([&] {
      // Messages are kept for the whole test, so a ready message that came before this wait is
      // found too.
      for (const auto& message : messages) {
        if (message.kind() == InboundKind::editorReady) return true;
      }
      return false;
    });
  }
  // The page's marks, in document order; none when the page does not answer.
  std::optional<std::vector<Mark>> pageMarks() {
    // Older answers stay in messages, so each query gets an id of its own and takes only the
    // answer that carries it.
    const std::string id = "q" + std::to_string(++requests);
    bridge->outbound().queryEditorState(id, EditorStateKind::decorations, std::nullopt,
                                        std::nullopt);
    std::optional<std::string> payload;
    // The result of the wait is not needed: when time runs out the payload is still empty, and the
    // check below returns nothing.
    waitFor([&] {
      for (const auto& message : messages) {
        const auto* result = message.get<EditorStateResultPayload>();
        if (result && result->requestId == id) payload = result->payloadJSON;
      }
      return payload.has_value();
    });
    if (!payload) return std::nullopt;
    auto json = kf::parseJson(*payload);
    if (!json || !json->isObject()) return std::nullopt;
    const kf::Json* spelling = json->ifObject()->find("spelling");
    if (!spelling || !spelling->isArray()) return std::nullopt;
    std::vector<Mark> marks;
    for (const kf::Json& entry : *spelling->ifArray()) {
      const auto number = [&](const char* key) -> int64_t {
        const kf::Json* value = entry.ifObject() ? entry.ifObject()->find(key) : nullptr;
        // A missing or non-numeric value becomes -1, which no expected mark contains, so a
        // malformed entry shows up as a difference between the lists.
        if (value == nullptr) return -1;
        if (const int64_t* integer = value->ifInteger()) return *integer;
        if (const double* real = value->ifDouble()) return static_cast<int64_t>(*real);
        return -1;
      };
      marks.emplace_back(number("line"), number("from"), number("to"));
    }
    return marks;
  }
  // Hands the dispatcher the note as it is now and waits for its flush.
  void flush(std::optional<document::TouchedCategories> touched) {
    // The count is read before the update, so a flush that happens inside the update itself is
    // also noticed. The wait asks for the end of scanning too, since a flush alone does not show
    // that all lines were checked.
    const int64_t flushes = dispatcher->perfStats().flushes;
    dispatcher->update(document, joined(), std::move(touched));
    ASSERT_TRUE(waitFor(
        [&] { return dispatcher->perfStats().flushes > flushes && !dispatcher->isScanning(); }));
  }
  kf::Text joined() const {
    kf::Text text;
    // Line breaks go between lines and not after the last, so the text has exactly as many lines
    // as the vector, even when one is empty.
    for (std::size_t index = 0; index < lines.size(); ++index) {
      if (index > 0) text += u'\n';
      text += lines[index];
    }
    return text;
  }
  // One mark on the word of every line that starts with it.
  std::vector<Mark> expectedMarks() const {
    std::vector<Mark> marks;
    for (std::size_t index = 0; index < lines.size(); ++index) {
      // The word takes columns 0 to 4 with the end not included, and the page counts lines from 1.
      if (lines[index].starts_with(u"wrng")) marks.emplace_back(index + 1, 0, 4);
    }
    return marks;
  }

  // As a member this is in place before SetUp runs, so the page is loaded from the test's
  // resources folder.
  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  GtkWindow* window = nullptr;
  std::unique_ptr<EditorBridge> bridge;
  kf::TaskHandle collector;
  std::vector<InboundMessage> messages;
  int requests = 0;
  std::shared_ptr<testing::FakeSpellCheckEngine> engine =
      std::make_shared<testing::FakeSpellCheckEngine>();
  std::shared_ptr<SpellingMarkDispatcher> dispatcher;
  std::vector<kf::Text> lines;
  std::shared_ptr<document::DocumentNode> document;
};

TEST_F(SpellingMarksPageTest, aReturnAboveMisspeltWordsKeepsOneMarkOnEachWord) {
  ASSERT_TRUE(loadPage());
  for (int line = 0; line < 300; ++line) {
    lines.push_back((line % 3 == 1 ? u"wrng " : u"fine ") + kf::toUtf16(std::to_string(line)));
  }
  bridge->setDoc(joined(), UndoHistory::keep);
  document = document::testing::build(joined());
  // The first update names no touched categories, as there is no edit before it.
  flush(std::nullopt);
  ASSERT_EQ(pageMarks(), expectedMarks());

  struct Step {
    const char* name;
    std::function<void()> editPage;
    document::EditEvent edit;
  };
  const Step steps[] = {
      {"Return at the end of the first line",
       [&] { bridge->insertLineBelow(1, u""); },
       {.fromLine = 0, .toLine = 0, .newLines = {u"fine 0", u""}}},
      {"a misspelt line put above the second",
       [&] { bridge->insertLineBelow(1, u"wrng new"); },
       {.fromLine = 0, .toLine = 0, .newLines = {u"fine 0", u"wrng new"}}},
      {"the empty line taken out",
       [&] { bridge->deleteLine(3); },
       {.fromLine = 1, .toLine = 2, .newLines = {u"wrng new"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    document::EditEvent edit = step.edit;
    std::vector<kf::Text> after(lines.begin(), lines.begin() + edit.fromLine);
    after.insert(after.end(), edit.newLines.begin(), edit.newLines.end());
    after.insert(after.end(), lines.begin() + edit.toLine + 1, lines.end());
    edit.totalLinesAfter = static_cast<int64_t>(after.size());
    edit.sequence = static_cast<int64_t>(document->lastAppliedSequence());
    // The page is edited before the dispatcher hears of it, so the lines it then sends are
    // numbered as the page already has them.
    step.editPage();
    auto applied =
        document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
    ASSERT_FALSE(document->isDirty());
    lines = std::move(after);
    // What the edit touched goes along with the new tree. A mark lost, doubled or left on its old
    // line would break the comparison that follows.
    flush(applied.touched);
    EXPECT_EQ(pageMarks(), expectedMarks());
  }
}

}  // namespace
}  // namespace kestrow::editor

// A main of its own is needed because GTK must be initialised and the main thread marked before a
// fixture creates widgets or starts tasks.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
