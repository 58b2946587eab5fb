/*
 * Loads the real editor page in a GTK window and asks the page itself what reached it from the
 * theme pusher, the code block dispatcher and the action line projector. A task on the main loop
 * gathers the page's messages into one list; loading and querying both turn that loop and scan the
 * list until the message they wait for is there. A test therefore loads the page first, pushes its
 * state next and queries last.
 */
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/CodeBlockHighlightDispatcher.h"
#include "app/editor/services/EditorThemePusher.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

constexpr double pageBudget = 90;  // seconds of real time for a slow, shared machine

// The editor page in a window, and the page's answers to state queries.
class ServicesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 600, 400);
    bridge = std::make_shared<EditorBridge>();
    gtk_window_set_child(window, bridge->widget());
    gtk_window_present(window);
    // Collecting starts before loadPage loads the bundle, so the ready message is gathered however
    // early it comes. The task ends by itself when the stream yields an empty result.
    collector = kf::spawnMain([this, stream = bridge->takeInboundStream()]() mutable -> kf::Task<> {
      while (auto message = co_await stream.next()) messages.push_back(std::move(*message));
    });
  }
  void TearDown() override {
    // The collector goes first: it writes to messages through the captured this, so it must not
    // run on once the fixture is torn down.
    collector.cancel();
    bridge.reset();
    gtk_window_destroy(window);
  }

  bool waitFor(const std::function<bool()>& done) {
    // The collector runs on the main loop, so a wait that blocked this thread would keep the
    // answer from arriving. False means the budget ran out.
    return kf::turnMainLoopUntil(done, pageBudget, 0.05);
  }
  bool loadPage() {
    bridge->loadBundle();
    // The list is scanned from its start on each turn, so a ready message that came in earlier
    // counts too.
    return waitFor([&] {
      for (const auto& message : messages) {
        if (message.kind() == InboundKind::editorReady) return true;
      }
      return false;
    });
  }
  std::optional<kf::Json> query(EditorStateKind kind) {
    // Ids run q1, q2 and so on within a test. Answers to earlier queries stay in messages, and the
    // fresh id keeps them from being taken for this one.
    const std::string id = "q" + std::to_string(++requests);
    bridge->outbound().queryEditorState(id, kind, std::nullopt, std::nullopt);
    std::optional<std::string> payload;
    waitFor([&] {
      for (const auto& message : messages) {
        const auto* result = message.get<EditorStateResultPayload>();
        if (result && result->requestId == id) payload = result->payloadJSON;
      }
      return payload.has_value();
    });
    // A timeout ends here with no payload, so the wait's own result need not be looked at. Text
    // that doesn't parse gives the same empty answer.
    if (!payload) return std::nullopt;
    auto json = kf::parseJson(*payload);
    if (!json) return std::nullopt;
    return std::move(*json);
  }
  // A value that isn't an object, a missing key and a value that isn't a string all give the same
  // marker, so the caller's comparison fails with readable text.
  static std::string text(const kf::Json& object, const std::string& key) {
    const kf::Json* value = object.ifObject() ? object.ifObject()->find(key) : nullptr;
    return value && value->isString() ? *value->ifString() : std::string("<missing>");
  }

  // As a member this is in place before SetUp makes the bridge, and it lasts until TearDown is
  // over.
  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  GtkWindow* window = nullptr;
  std::shared_ptr<EditorBridge> bridge;
  kf::TaskHandle collector;
  std::vector<InboundMessage> messages;
  int requests = 0;
};

TEST_F(ServicesPageTest, themeTokensBecomeCustomPropertiesOfTheEditor) {
  ASSERT_TRUE(loadPage());
  themes::SystemColors systemColors;
  sigc::signal<void()> themeChanged;
  kf::Defaults settings("", {});
  themes::Theme theme = themes::Theme::fallback();
  theme.editorBackground = kf::Rgba{.red = 1, .green = 1, .blue = 1, .alpha = 1};
  theme.findHighlight = kf::Rgba{.red = 1, .green = 0, .blue = 0, .alpha = 0.3};
  EditorThemePusher pusher(
      bridge, [&] { return theme; }, [] { return 1.0; }, themeChanged, settings, systemColors);
  // The 0.5 becomes the alpha of the opaque white background: 1 is written as 255 and the token
  // reads 255 255 255 / 0.5.
  pusher.push(theme, 0.5);
  auto variables = query(EditorStateKind::cssVariables);
  ASSERT_TRUE(variables && variables->isObject());
  EXPECT_EQ(text(*variables, "--kw-editor-background"), "rgb(255 255 255 / 0.5)");
  // The theme's find highlight is red at alpha 0.3; the token for the current match is expected at
  // twice that, 0.6.
  EXPECT_EQ(text(*variables, "--kw-find-highlight-current"), "rgb(255 0 0 / 0.6)");
  EXPECT_EQ(text(*variables, "--kw-theme-id"), kf::toUtf8(theme.id));

  // A second push has to replace what the first one set: the same white goes from alpha 0.5 to 1,
  // and the id follows the theme.
  theme.id = u"second";
  pusher.push(theme, 1);
  variables = query(EditorStateKind::cssVariables);
  ASSERT_TRUE(variables);
  EXPECT_EQ(text(*variables, "--kw-editor-background"), "rgb(255 255 255 / 1)");
  EXPECT_EQ(text(*variables, "--kw-theme-id"), "second");
}

TEST_F(ServicesPageTest, codeMarksAndDirectiveLineStatesReachThePage) {
  ASSERT_TRUE(loadPage());
  const kf::Text note = u"intro\n``js\nlet a\n``\n- done";
  bridge->setDoc(note, UndoHistory::keep);
  auto document = std::shared_ptr<document::DocumentNode>(document::testing::build(note).release());
  // The stub gives the same two spans for any code. The second starts at 4 and claims 40 units,
  // but "let a" has 5, so the page has to end it at 5.
  CodeBlockHighlightDispatcher dispatcher(bridge, [](kf::TextView, std::optional<kf::TextView>) {
    return std::vector<highlighting::CodeHighlightSegment>{
        {.range = {.location = 0, .length = 3}, .token = themes::CodeToken::keyword},
        {.range = {.location = 4, .length = 40}, .token = themes::CodeToken::built_in}};
  });
  dispatcher.dispatch(*document);
  ActionLineStateProjector projector(bridge);
  projector.update({{4, resolution::ActionLineState::matched}}, {});

  auto decorations = query(EditorStateKind::decorations);
  ASSERT_TRUE(decorations && decorations->isObject());
  // Child 0 is the intro line and child 1 the code block. The expected JSON needs the id of this
  // very block, so it is read from the tree.
  const std::string blockId =
      CodeBlockHighlightSerializer::blockId(document->children().at(1).block()->id());
  const auto expected = kf::parseJson(
      "{\"codeBlocks\":{\"" + blockId +
      "\":[{\"line\":3,\"from\":0,\"to\":3,\"cls\":\"kw-code-keyword\"},"
      "{\"line\":3,\"from\":4,\"to\":5,\"cls\":\"kw-code-built-in\"}]},"
      "\"actionLines\":[{\"line\":5,\"state\":\"matched\",\"className\":\"kw-action-matched\"}]}");
  ASSERT_TRUE(expected);
  // The snapshot also reports the page's other marks (find, spelling, media…), empty here.
  for (const std::string_view field : {"codeBlocks", "actionLines"}) {
    SCOPED_TRACE(field);
    const kf::Json* got = decorations->ifObject()->find(field);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, *expected->ifObject()->find(field))
        << "a span past the line's end is cut at it: " << kf::writeJson(*decorations).value_or("");
  }

  // A document without code must take away the marks of the block sent before, although it doesn't
  // name that block.
  dispatcher.dispatch(*document::testing::build(u"no code"));
  decorations = query(EditorStateKind::decorations);
  ASSERT_TRUE(decorations);
  const std::string after = kf::writeJson(*decorations).value_or("");
  EXPECT_EQ(after.find(blockId), std::string::npos) << "cleared: " << after;
  // The field must still be there, or the missing id would prove nothing.
  EXPECT_NE(after.find("codeBlocks"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::editor

// GTK has to be initialised before SetUp makes the first window. The thread marked as main is the
// one that runs the tests and turns the loop.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
