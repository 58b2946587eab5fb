#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
namespace {

constexpr double pageBudget = 90;  // seconds of real time for a slow, shared machine

// The bridge in a window, its translator, and every message the translator forwards.
class EditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "KestrowEditorTest");
    gtk_window_set_default_size(window, 600, 400);
    bridge = std::make_unique<EditorBridge>();
    bridge->setLinkOpener([this](const std::string& uri) { opened.push_back(uri); });
    gtk_window_set_child(window, bridge->widget());
    gtk_window_present(window);
    translator = BridgeEditEventTranslator::create(
        bridge->takeInboundStream(), [this](const kf::Text& text) { bridge->setDoc(text); },
        [this](const kf::Text& text, const std::vector<SelectionRange>& ranges, int64_t mainIndex,
               double scroll, const std::optional<std::string>& saveKey,
               const std::optional<std::string>& loadKey) {
          bridge->loadDocument(text, ranges, static_cast<double>(mainIndex), scroll, saveKey,
                               loadKey);
        });
    collector =
        kf::spawnMain([this, stream = translator->inboundMessages()]() mutable -> kf::Task<> {
          while (auto message = co_await stream.next()) messages.push_back(std::move(*message));
        });
  }
  void TearDown() override {
    collector.cancel();
    translator.reset();
    bridge.reset();
    gtk_window_destroy(window);
  }

  bool waitFor(const std::function<bool()>& done) {
    return kf::turnMainLoopUntil(done, pageBudget, 0.05);
  }
  size_t count(InboundKind kind) const {
    size_t found = 0;
    for (const auto& message : messages) found += message.kind() == kind ? 1 : 0;
    return found;
  }
  bool loadPage() {
    bridge->loadBundle();
    return waitFor([&] { return count(InboundKind::editorReady) > 0; });
  }
  // The page's own text, as its "lineSnapshot" state answer gives it.
  std::optional<kf::Text> pageText() {
    const std::string id = "snapshot" + std::to_string(++requests);
    bridge->outbound().queryEditorState(id, EditorStateKind::lineSnapshot, std::nullopt,
                                        std::nullopt);
    const EditorStateResultPayload* answer = nullptr;
    waitFor([&] {
      for (const auto& message : messages) {
        const auto* result = message.get<EditorStateResultPayload>();
        if (result && result->requestId == id) answer = result;
      }
      return answer != nullptr;
    });
    if (!answer) return std::nullopt;
    auto json = kf::parseJson(answer->payloadJSON);
    if (!json || !json->isObject()) return std::nullopt;
    const kf::Json* text = json->ifObject()->find("text");
    if (!text || !text->isString()) return std::nullopt;
    return kf::toUtf16(*text->ifString());
  }
  bool runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GPid pid = 0;
    if (!g_spawn_async(nullptr, args.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr)) {
      return false;
    }
    bool exited = false;
    g_child_watch_add(
        pid,
        [](GPid child, gint, gpointer done) {
          g_spawn_close_pid(child);
          *static_cast<bool*>(done) = true;
        },
        &exited);
    return waitFor([&] { return exited; });
  }

  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  GtkWindow* window = nullptr;
  std::unique_ptr<EditorBridge> bridge;
  std::shared_ptr<BridgeEditEventTranslator> translator;
  kf::TaskHandle collector;
  std::vector<InboundMessage> messages;
  std::vector<std::string> opened;
  int requests = 0;
};

TEST_F(EditorPageTest, mirrorFollowsEditsInThePage) {
  kf::LogCapture logs;
  // Sent before the page exists: held until its "editorReady", then run first.
  translator->setDoc(u"first line\nsecond");
  ASSERT_TRUE(loadPage());
  EXPECT_TRUE(bridge->hasLoadedBundle());
  ASSERT_EQ(pageText(), std::optional<kf::Text>(u"first line\nsecond"));

  // Edits driven through the page's own input paths: typing, a CRLF paste, a non-BMP
  // character, undo.
  bridge->dispatchViewCommand(ViewCommandPayload::scrollToOffset(0));
  bridge->outbound().dispatchEditInput(EditInputPayload::typing(u"ab"));
  bridge->outbound().dispatchEditInput(
      EditInputPayload::paste(u"x\r\ny\n", EditInputPayload::Source::plaintext));
  bridge->outbound().dispatchEditInput(EditInputPayload::typing(u"\U0001F600"));
  bridge->outbound().dispatchEditCommand({.kind = EditCommandPayload::Kind::undo});
  const auto afterDriven = pageText();
  ASSERT_TRUE(afterDriven.has_value());
  EXPECT_EQ(translator->currentText(), *afterDriven);
  EXPECT_GT(count(InboundKind::textChanged), 0u);

  // Real key presses on the X server.
  gtk_widget_grab_focus(bridge->widget());
  ASSERT_TRUE(runCommand({"xdotool", "search", "--name", "KestrowEditorTest", "windowfocus"}));
  const size_t before = count(InboundKind::textChanged);
  ASSERT_TRUE(runCommand({"xdotool", "type", "--delay", "20", "hello"}));
  ASSERT_TRUE(runCommand({"xdotool", "key", "Return"}));
  ASSERT_TRUE(runCommand({"xdotool", "type", "--delay", "20", "\U0001F601"}));
  ASSERT_TRUE(runCommand({"xdotool", "key", "ctrl+z"}));
  const auto afterKeys = pageText();
  ASSERT_TRUE(afterKeys.has_value());
  EXPECT_EQ(translator->currentText(), *afterKeys);
  EXPECT_GT(count(InboundKind::textChanged), before) << "the typed keys reached the page";

  for (const std::string& message : logs.messages()) {
    EXPECT_EQ(message.find("desynced"), std::string::npos) << message;
  }
}

TEST_F(EditorPageTest, showsOnlyTheBundledPage) {
  ASSERT_TRUE(loadPage());
  const std::string page = webkit_web_view_get_uri(bridge->webView());
  bool evaluated = false;
  auto evaluate = [&](const char* script) {
    evaluated = false;
    webkit_web_view_evaluate_javascript(
        bridge->webView(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer done) {
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (value) g_object_unref(value);
          *static_cast<bool*>(done) = true;
        },
        &evaluated);
    return waitFor([&] { return evaluated; });
  };
  ASSERT_TRUE(evaluate("window.location.href = 'https://example.com/elsewhere'; 0"));
  ASSERT_TRUE(evaluate("window.open('https://example.com/popup'); 0"));
  ASSERT_TRUE(
      evaluate("const a = document.createElement('a'); a.href = 'https://example.com/linked';"
               "document.body.appendChild(a); a.click(); 0"));
  ASSERT_TRUE(
      evaluate("const b = document.createElement('a'); b.href = 'file:///etc/passwd';"
               "document.body.appendChild(b); b.click(); 0"));
  // The page still answers, so every refused navigation has been decided by now.
  ASSERT_TRUE(pageText().has_value());
  EXPECT_EQ(webkit_web_view_get_uri(bridge->webView()), page);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/linked"});
}

TEST_F(EditorPageTest, putsTheDocumentBackAfterTheWebProcessDies) {
  ASSERT_TRUE(loadPage());
  translator->loadDocument(u"kept\n\U0001F600 text", {{2, 3}}, std::nullopt, "note", 0);
  ASSERT_EQ(pageText(), std::optional<kf::Text>(u"kept\n\U0001F600 text"));
  bool terminated = false;
  bridge->setWebProcessTerminatedHandler([&] { terminated = true; });
  webkit_web_view_terminate_web_process(bridge->webView());
  ASSERT_TRUE(waitFor([&] { return terminated && count(InboundKind::editorReady) == 2; }));
  // The reloaded page is empty; the owner sends the mirror back.
  ASSERT_EQ(pageText(), std::optional<kf::Text>(u""));
  const DocumentRestore restore = translator->documentRestore();
  EXPECT_EQ(restore.ranges, (std::vector<SelectionRange>{{2, 5}}));
  bridge->loadDocument(restore.text, restore.ranges, restore.mainIndex, restore.scrollOffset,
                       std::nullopt, std::nullopt);
  EXPECT_EQ(pageText(), std::optional<kf::Text>(translator->currentText()));
}

TEST_F(EditorPageTest, pasteKeysAskThePasteHandlerFirst) {
  std::vector<bool> asked;
  bridge->setPasteHandler([&](bool plainText) {
    asked.push_back(plainText);
    return true;  // pasted by the handler: the page must not paste
  });
  ASSERT_TRUE(loadPage());
  gtk_widget_grab_focus(bridge->widget());
  ASSERT_TRUE(runCommand({"xdotool", "search", "--name", "KestrowEditorTest", "windowfocus"}));
  ASSERT_TRUE(runCommand({"xdotool", "key", "ctrl+v"}));
  ASSERT_TRUE(runCommand({"xdotool", "key", "ctrl+shift+v"}));
  ASSERT_TRUE(pageText().has_value());
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  EXPECT_EQ(count(InboundKind::textChanged), 0u);
}

TEST(EditorBridge, logsAMissingPageAndTriesAgainLater) {
  char folder[] = "/tmp/kestrow-no-page-XXXXXX";
  ASSERT_NE(g_mkdtemp(folder), nullptr);
  kf::ScopedFolderOverride resources(kf::Folder::resources, folder);
  EditorBridge bridge;
  kf::LogCapture logs;
  bridge.loadBundle();
  bridge.loadBundle();
  EXPECT_FALSE(bridge.hasLoadedBundle());
  EXPECT_EQ(logs.messages(), (std::vector<std::string>(
                                 2, "editor bundle missing: Resources/EditorWeb/editor.html")));
  std::filesystem::remove(folder);
}

}  // namespace
}  // namespace kestrow::editor

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
