#include <filesystem>
#include <memory>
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
        bridge->takeInboundStream(),
        [this](const kf::Text& text, UndoHistory history) { bridge->setDoc(text, history); },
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
  // Gives the page the keyboard focus, on the X server too, for real key presses; the keys
  // pressed from here on are counted from the toolkit's count now.
  bool focusPage() {
    gtk_widget_grab_focus(bridge->widget());
    keysBefore = bridge->keysHandedOn();
    keysPressed = 0;
    return runCommand({"xdotool", "search", "--name", "KestrowEditorTest", "windowfocus"}) &&
           waitFor([&] { return gtk_window_is_active(window); });
  }
  // Real key presses through xdotool: `presses` is how many it makes, a modifier of a
  // combination and the Shift of a shifted character each a press of its own.
  bool pressKeys(const std::vector<std::string>& xdotool, int presses) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), xdotool.begin(), xdotool.end());
    keysPressed += presses;
    return runCommand(argv);
  }
  // The mirror's text once the page has every key pressed since `focusPage`, or nothing when
  // they never all reached the page. xdotool is done once the X server has the keys; the
  // toolkit reads them on its own time, and WebKit hands the page one key at a time while a
  // state question goes to the page at once, so only the toolkit's count of the keys it handed
  // on, then a flush of the page's input, say when the last key is in.
  std::optional<kf::Text> textAfterKeys() {
    if (!waitFor([&] { return bridge->keysHandedOn() >= keysBefore + keysPressed; })) {
      ADD_FAILURE() << "the toolkit handed on " << bridge->keysHandedOn() - keysBefore << " of "
                    << keysPressed << " keys";
      return std::nullopt;
    }
    const auto flushed = flush(60);
    if (!waitFor([&] { return flushed->ended; })) return std::nullopt;
    // A key the page leaves alone (a lone modifier) comes back from WebKit to the toolkit's
    // bindings through the same controller, and still counts once.
    EXPECT_EQ(bridge->keysHandedOn() - keysBefore, keysPressed) << "each key counted once";
    return flushed->text;
  }
  // A flush of the page's input: whether it ended, and the mirror's text then.
  struct Flush {
    bool ended = false;
    kf::Text text;
  };
  std::shared_ptr<Flush> flush(int timeoutSeconds) {
    auto flushed = std::make_shared<Flush>();
    bridge->flushPageInput(
        [this, flushed] {
          flushed->ended = true;
          flushed->text = translator->currentText();
        },
        timeoutSeconds);
    return flushed;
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
  // The page's answer to one state question, parsed.
  std::optional<kf::Json> pageState(EditorStateKind kind) {
    const std::string id = "state" + std::to_string(++requests);
    bridge->outbound().queryEditorState(id, kind, std::nullopt, std::nullopt);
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
    if (!json) return std::nullopt;
    return std::move(*json);
  }
  // The last message of kind T, once one more than `seen` of them has arrived.
  template <class T>
  const T* awaitMessage(size_t seen) {
    const T* found = nullptr;
    waitFor([&] {
      size_t n = 0;
      for (const auto& message : messages) {
        if (const auto* payload = message.get<T>()) {
          ++n;
          found = payload;
        }
      }
      return n > seen;
    });
    size_t n = 0;
    for (const auto& message : messages) n += message.get<T>() ? 1 : 0;
    return n > seen ? found : nullptr;
  }
  template <class T>
  size_t countOf() const {
    size_t n = 0;
    for (const auto& message : messages) n += message.get<T>() ? 1 : 0;
    return n;
  }
  // Loads the page with `text`; false when the page never got ready.
  bool pageWith(kf::TextView text) {
    translator->setDoc(kf::Text(text));
    return loadPage() && pageText() == std::optional<kf::Text>(kf::Text(text));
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
    std::optional<bool> exited;  // whether the command succeeded, once it has ended
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer done) {
          g_spawn_close_pid(child);
          *static_cast<std::optional<bool>*>(done) = g_spawn_check_wait_status(status, nullptr);
        },
        &exited);
    return waitFor([&] { return exited.has_value(); }) && *exited;
  }

  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  GtkWindow* window = nullptr;
  std::unique_ptr<EditorBridge> bridge;
  std::shared_ptr<BridgeEditEventTranslator> translator;
  kf::TaskHandle collector;
  std::vector<InboundMessage> messages;
  std::vector<std::string> opened;
  int requests = 0;
  int64_t keysBefore = 0;
  int64_t keysPressed = 0;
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
  ASSERT_TRUE(focusPage());
  const size_t before = count(InboundKind::textChanged);
  ASSERT_TRUE(pressKeys({"type", "--delay", "20", "hello"}, 5));
  ASSERT_TRUE(pressKeys({"key", "Return"}, 1));
  ASSERT_TRUE(pressKeys({"type", "--delay", "20", "\U0001F601"}, 1));
  ASSERT_TRUE(pressKeys({"key", "ctrl+z"}, 2));
  const auto afterKeys = textAfterKeys();
  ASSERT_TRUE(afterKeys.has_value());
  EXPECT_EQ(pageText(), afterKeys);
  EXPECT_GT(count(InboundKind::textChanged), before) << "the typed keys reached the page";

  for (const std::string& message : logs.messages()) {
    EXPECT_EQ(message.find("desynced"), std::string::npos) << message;
  }
}

// The characters held by the text views anywhere under `widget`.
int textViewCharacters(GtkWidget* widget) {
  int characters = 0;
  if (GTK_IS_TEXT_VIEW(widget)) {
    characters += gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)));
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    characters += textViewCharacters(child);
  }
  return characters;
}

TEST_F(EditorPageTest, editingKeysReachThePageAndLeaveNoCopyOfTheText) {
  ASSERT_TRUE(pageWith(u"ab"));
  bridge->setSelection({{.anchor = 2, .head = 2}}, 0);
  ASSERT_TRUE(focusPage());
  // Letters and Return are text; BackSpace and Left are the toolkit's key bindings.
  ASSERT_TRUE(pressKeys({"type", "--delay", "20", "cd"}, 2));
  for (const char* key : {"Return", "e", "BackSpace", "BackSpace", "Left", "x"}) {
    ASSERT_TRUE(pressKeys({"key", "--delay", "20", key}, 1));
  }
  EXPECT_EQ(textAfterKeys(), std::optional<kf::Text>(u"abcxd"));
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"abcxd"));
  EXPECT_EQ(textViewCharacters(bridge->widget()), 0)
      << "the typed text is kept in the page alone, not in a text view of the toolkit's";
}

TEST_F(EditorPageTest, tabKeysThePageTakesLeaveTheFocusOnIt) {
  // A button after the page, as in the program's window, so a focus move has somewhere to go.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* after = gtk_button_new_with_label("After the page");
  gtk_window_set_child(window, nullptr);
  gtk_widget_set_hexpand(bridge->widget(), true);
  gtk_box_append(GTK_BOX(box), bridge->widget());
  gtk_box_append(GTK_BOX(box), after);
  gtk_window_set_child(window, box);
  ASSERT_TRUE(pageWith(u""));
  bridge->setPrefixMapping({{.character = "+", .type = "task"}}, "\\");
  struct Case {
    const char* name;
    std::u16string text;
    double caret;
    std::u16string expected;
  };
  // Two Tabs indent twice, two Shift+Tabs take both back; the letters typed between them and
  // after them land in the line.
  const Case cases[] = {
      {"plain line", u"plain\n+ task", 0, u"abplain\n+ task"},
      {"task line", u"plain\n+ task", 6, u"plain\nab+ task"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    translator->setDoc(kf::Text(c.text));
    bridge->setSelection({{.anchor = c.caret, .head = c.caret}}, 0);
    ASSERT_TRUE(focusPage());
    ASSERT_TRUE(pressKeys({"key", "--delay", "20", "Tab", "Tab"}, 2));
    ASSERT_TRUE(pressKeys({"type", "--delay", "20", "a"}, 1));
    ASSERT_TRUE(pressKeys({"key", "--delay", "20", "shift+Tab", "shift+Tab"}, 4));
    ASSERT_TRUE(pressKeys({"type", "--delay", "20", "b"}, 1));
    EXPECT_EQ(textAfterKeys(), std::optional<kf::Text>(kf::Text(c.expected)));
    EXPECT_TRUE(gtk_widget_is_focus(bridge->widget())) << "the page keeps the keyboard focus";
  }

  // The window's own focus moves go from the page to the widget after it, past the view's
  // hidden parts.
  g_signal_emit_by_name(window, "move-focus", GTK_DIR_TAB_FORWARD);
  EXPECT_TRUE(gtk_widget_is_focus(after));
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
  bridge->setPasteHandler([&](bool plainText, std::shared_ptr<const void>) {
    asked.push_back(plainText);
    return true;  // pasted by the handler: the page must not paste
  });
  ASSERT_TRUE(loadPage());
  ASSERT_TRUE(focusPage());
  // The handler takes the V of each; the page gets their modifiers.
  ASSERT_TRUE(pressKeys({"key", "ctrl+v"}, 1));
  ASSERT_TRUE(pressKeys({"key", "ctrl+shift+v"}, 2));
  ASSERT_TRUE(waitFor([&] { return asked.size() >= 2; }));
  ASSERT_TRUE(textAfterKeys().has_value());
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  EXPECT_EQ(count(InboundKind::textChanged), 0u);
  // Neither handler call kept its claim.
  EXPECT_EQ(bridge->pastesInFlight(), 0);
}

TEST_F(EditorPageTest, aFlushWaitsForAPasteWhoseClipboardHasNotAnsweredYet) {
  ASSERT_TRUE(pageWith(u""));
  // The handler claims the key and pastes once its clipboard read comes back, a while later.
  std::shared_ptr<const void> held;
  bridge->setPasteHandler([&](bool, std::shared_ptr<const void> inFlight) {
    held = std::move(inFlight);
    return true;
  });
  ASSERT_TRUE(focusPage());
  ASSERT_TRUE(pressKeys({"key", "ctrl+v"}, 1));
  ASSERT_TRUE(waitFor([&] { return bridge->pastesInFlight() == 1; }));
  const auto flushed = flush(30);
  // Half a second of turns: the page has long answered, but the paste has not reached it.
  EXPECT_FALSE(kf::turnMainLoopUntil([&] { return flushed->ended; }, 0.5, 0.05));
  bridge->outbound().dispatchEditInput(EditInputPayload::typing(u"pasted words"));
  held.reset();
  ASSERT_TRUE(waitFor([&] { return flushed->ended; }));
  EXPECT_EQ(flushed->text, u"pasted words");
  EXPECT_EQ(bridge->pastesInFlight(), 0);
}

const kf::Json* member(const std::optional<kf::Json>& json, const std::string& key) {
  return json && json->isObject() ? json->ifObject()->find(key) : nullptr;
}

size_t arraySize(const kf::Json* json) {
  return json && json->isArray() ? json->ifArray()->size() : 0;
}

TEST_F(EditorPageTest, lineEditsFromNativeCodeAreReportedAndUndoneOneByOne) {
  ASSERT_TRUE(pageWith(u"task\nnote\nend"));
  bridge->replaceLine(2, u"notes");
  bridge->insertLineBelow(1, u"+ task");
  bridge->deleteLine(4);
  bridge->replaceLineRange(1, 0, 4, u"TASK");
  // Lines that do not exist are left alone.
  bridge->replaceLine(9, u"nothing");
  bridge->deleteLine(0);
  ASSERT_EQ(pageText(), std::optional<kf::Text>(u"TASK\n+ task\nnotes"));
  EXPECT_EQ(translator->currentText(), u"TASK\n+ task\nnotes");
  bridge->outbound().dispatchEditCommand({.kind = EditCommandPayload::Kind::undo});
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"task\n+ task\nnotes"));
  bridge->outbound().dispatchEditCommand({.kind = EditCommandPayload::Kind::undo});
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"task\n+ task\nnotes\nend"));
  bridge->outbound().dispatchEditCommand({.kind = EditCommandPayload::Kind::undo});
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"task\nnotes\nend"));
  EXPECT_EQ(translator->currentText(), *pageText());
}

TEST_F(EditorPageTest, findReportsTheMatchesAndSteps) {
  ASSERT_TRUE(pageWith(u"beta alpha\nBeta"));
  const auto expectResults = [&](int64_t count, int64_t current) {
    const auto* results =
        awaitMessage<FindResultsChangedPayload>(countOf<FindResultsChangedPayload>());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->count, count);
    EXPECT_EQ(results->currentIndex, current);
  };
  bridge->setFindQuery(u"beta", false);
  expectResults(2, 0);
  bridge->findNextMatch();
  expectResults(2, 1);
  bridge->findPreviousMatch();
  expectResults(2, 0);
  bridge->setFindQuery(u"beta", true);
  expectResults(1, 0);
  bridge->setFindQuery(u"", false);
  expectResults(0, -1);
}

TEST_F(EditorPageTest, marksAndLineStatesAreDrawnWhereNativeCodePutsThem) {
  ASSERT_TRUE(pageWith(u"![a.png]\nsee [[Gone]] and [[Here]]\nteh end"));
  bridge->setMediaLineStates({{.lineNumber = 1, .state = MediaLineState::State::failed}});
  bridge->setRemovedLines({2});
  bridge->setNoteLinkValidity({u"Gone"});
  bridge->setSpellingMarks(
      {{.fromLine = 3, .toLine = 3, .spans = {{.line = 3, .from = 0, .to = 3}}}});
  const auto decorations = pageState(EditorStateKind::decorations);
  EXPECT_EQ(arraySize(member(decorations, "mediaLines")), 1u);
  EXPECT_EQ(arraySize(member(decorations, "removedLines")), 1u);
  EXPECT_EQ(arraySize(member(decorations, "missingLinks")), 1u);
  EXPECT_EQ(arraySize(member(decorations, "spelling")), 1u);

  // The spelling menu's gesture on the marked word.
  bridge->outbound().devSynthesizeContextMenu(3, 1);
  const auto* request = awaitMessage<SpellingMenuRequestedPayload>(0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->word, u"teh");
  EXPECT_EQ(request->line, 3);
  EXPECT_EQ(request->from, 0);
  EXPECT_EQ(request->to, 3);
  EXPECT_TRUE(request->synthetic);
  bridge->replaceLineRange(request->line, request->from, request->to, u"the");
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"![a.png]\nsee [[Gone]] and [[Here]]\nthe end"));
}

TEST_F(EditorPageTest, commandsActFromMenusAndKeys) {
  ASSERT_TRUE(pageWith(u"word"));
  bridge->setPrefixMapping({{.character = "-", .type = "task"}}, std::nullopt);
  bridge->setEditorShortcuts({{.commandId = "toggleItalic", .key = "Mod-i"},
                              {.commandId = "scrollRenderedDown", .key = "Alt-Mod-ArrowDown"}});
  bridge->setSelection({{.anchor = 0, .head = 4}}, 0);
  bridge->invokeConfigurableCommand("toggleBold");
  bridge->outbound().dispatchKeystroke("Mod-i");
  bridge->invokeConfigurableCommand("toggleTask");
  bridge->invokeConfigurableCommand("duplicateLines");
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"- ***word***\n- ***word***"));
  bridge->outbound().dispatchKeystroke("Alt-Mod-ArrowDown");
  const auto* scroll = awaitMessage<ScrollRenderedPayload>(0);
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->delta, 0);
}

TEST_F(EditorPageTest, returnContinuesListsUnderTheUsersSettings) {
  ASSERT_TRUE(pageWith(u""));
  const std::vector<PrefixMappingEntry> defaults = {{.character = "*", .type = "bullet"},
                                                    {.character = "%", .type = "numbered"},
                                                    {.character = "+", .type = "task"},
                                                    {.character = "`", .type = "code"}};
  struct Case {
    const char* name;
    std::u16string text;
    double caret;
    EditorConfig config;
    std::vector<PrefixMappingEntry> entries;
    std::u16string expected;
  };
  const EditorConfig on;
  const Case cases[] = {
      {"bullet", u"* milk", 6, on, defaults, u"* milk\n* x"},
      {"indented numbered", u"  % one", 7, on, defaults, u"  % one\n  % x"},
      {"task", u"+ call Sam", 10, on, defaults, u"+ call Sam\n+ x"},
      {"empty item ends the list", u"* milk\n* ", 9, on, defaults, u"* milk\nx"},
      {"switched off", u"* milk", 6, {.listContinuationDisabled = true}, defaults, u"* milk\nx"},
      {"locked bullet", u"* milk", 6, {.lockedTypes = {"bullet"}}, defaults, u"* milk\nx"},
      {"inside a code block", u"``\n* milk", 9, on, defaults, u"``\n* milk\nx"},
      {"blocks off", u"``\n* milk", 9, {.blocksDisabled = true}, defaults, u"``\n* milk\n* x"},
      {"remapped bullet",
       u"\u2192 milk",
       6,
       on,
       {{.character = "\u2192", .type = "bullet"}},
       u"\u2192 milk\n\u2192 x"},
      {"old prefix after a remap",
       u"* milk",
       6,
       on,
       {{.character = "\u2192", .type = "bullet"}},
       u"* milk\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge->setPrefixMapping(c.entries, "\\");
    bridge->setEditorConfig(c.config);
    translator->setDoc(kf::Text(c.text));
    bridge->setSelection({{.anchor = c.caret, .head = c.caret}}, 0);
    bridge->outbound().dispatchEditInput(EditInputPayload::keyDown("Enter"));
    bridge->outbound().dispatchEditInput(EditInputPayload::typing(u"x"));
    EXPECT_EQ(pageText(), std::optional<kf::Text>(kf::Text(c.expected)));
  }

  // Real key presses: two items, then Return on the empty third ends the list.
  bridge->setPrefixMapping(defaults, "\\");
  bridge->setEditorConfig(on);
  translator->setDoc(u"");
  ASSERT_TRUE(focusPage());
  // The asterisk is a shifted key.
  ASSERT_TRUE(pressKeys({"type", "--delay", "20", "* milk"}, 7));
  ASSERT_TRUE(pressKeys({"key", "Return"}, 1));
  ASSERT_TRUE(pressKeys({"type", "--delay", "20", "eggs"}, 4));
  ASSERT_TRUE(pressKeys({"key", "--delay", "20", "Return", "Return"}, 2));
  EXPECT_EQ(textAfterKeys(), std::optional<kf::Text>(u"* milk\n* eggs\n"));
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"* milk\n* eggs\n"));
}

TEST_F(EditorPageTest, mediaInsertionIsAskedForAndAnsweredWithMediaLines) {
  ASSERT_TRUE(pageWith(u"first\n"));
  bridge->setPrefixMapping({{.character = "!", .type = "media"}}, std::nullopt);
  bridge->setSelection({{.anchor = 6, .head = 6}}, 0);
  bridge->outbound().dispatchMediaInsertionFixture(
      EditorOutboundDispatchMediaInsertionFixtureKind::paste, "iVBORw0KGgo=", "image/png",
      "shot.png", std::nullopt, std::nullopt);
  const auto* request = awaitMessage<MediaInsertionRequestPayload>(0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->kind, MediaInsertionRequestPayload::Kind::rawData);
  ASSERT_TRUE(request->rawItems.has_value());
  EXPECT_EQ(request->rawItems->at(0).base64Data, "iVBORw0KGgo=");
  EXPECT_EQ(request->names, std::optional<std::vector<std::string>>({"shot.png"}));
  bridge->setMediaInsertionResult(request->requestId,
                                  MediaInsertionResult{.references = {{"shot.png"}}});
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"first\n! shot.png"));
}

TEST_F(EditorPageTest, thePageHasEveryMethodAndAnswersEveryDiagnostic) {
  ASSERT_TRUE(pageWith(u"a"));
  const auto bundle = pageState(EditorStateKind::bundleInfo);
  EXPECT_EQ(arraySize(member(bundle, "missing")), 0u);
  EXPECT_EQ(arraySize(member(bundle, "methods")), EditorOutbound::pageMethods.size());
  for (const EditorStateKind kind :
       {EditorStateKind::viewportPx, EditorStateKind::contentAttributes, EditorStateKind::facets,
        EditorStateKind::themeMeta, EditorStateKind::paintBarrier}) {
    EXPECT_TRUE(pageState(kind).has_value()) << static_cast<int>(kind);
  }
  bridge->outbound().enablePerf();
  bridge->outbound().installMutationProbe(60000);
  bridge->outbound().dispatchEditInputAcknowledged(EditInputPayload::keyDown("Enter"));
  bridge->outbound().dispatchEditCommand({.kind = EditCommandPayload::Kind::moveCursor,
                                          .unit = EditCommandPayload::Unit::document,
                                          .direction = EditCommandPayload::Direction::backward});
  bridge->outbound().dispatchEditInput(EditInputPayload::typing(u"x"));
  EXPECT_EQ(pageText(), std::optional<kf::Text>(u"x\na"));
  EXPECT_NE(awaitMessage<PerfEventPayload>(0), nullptr);
  EXPECT_NE(awaitMessage<PaintedPayload>(0), nullptr);
  EXPECT_NE(awaitMessage<MutationProbeEventPayload>(0), nullptr);
}

TEST_F(EditorPageTest, aFlushEndsOnceTheKeysTypedBeforeItAreInTheMirror) {
  bool early = false;
  bridge->flushPageInput([&] { early = true; }, 5);
  ASSERT_TRUE(waitFor([&] { return early; })) << "a page that is not ready holds nothing";
  ASSERT_TRUE(pageWith(u""));
  ASSERT_TRUE(focusPage());
  const int64_t before = bridge->keysHandedOn();
  ASSERT_TRUE(pressKeys({"type", "--delay", "1", "last words"}, 10));
  // The toolkit has handed the keys on; the page may not have seen them yet.
  ASSERT_TRUE(waitFor([&] { return bridge->keysHandedOn() >= before + 10; }));
  const auto flushed = flush(30);
  ASSERT_TRUE(waitFor([&] { return flushed->ended; }));
  EXPECT_EQ(flushed->text, u"last words");
  // Only the number of keys the page answers with is read: the answers it posts carry no text.
  int flushAnswers = 0;
  for (const auto& message : messages) {
    const auto* result = message.get<EditorStateResultPayload>();
    if (!result || !result->requestId.starts_with("flush")) continue;
    ++flushAnswers;
    EXPECT_EQ(result->payloadJSON.find("last words"), std::string::npos) << result->payloadJSON;
  }
  EXPECT_GT(flushAnswers, 0);
}

TEST_F(EditorPageTest, aFlushEndsByTheAnswerWhileSlowFramesKeepTheLoopBusy) {
  ASSERT_TRUE(pageWith(u"kept words"));
  // Frames that outlast their interval: one is due again as soon as the last one ends.
  const guint frames = g_idle_add_full(
      GDK_PRIORITY_REDRAW,
      [](gpointer) -> gboolean {
        g_usleep(20'000);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  kf::LogCapture logs;
  const auto flushed = flush(10);
  const bool ended = waitFor([&] { return flushed->ended; });
  g_source_remove(frames);
  ASSERT_TRUE(ended);
  EXPECT_EQ(flushed->text, u"kept words");
  // The page answered: the flush did not end by running out of time.
  EXPECT_EQ(logs.messages(), std::vector<std::string>());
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
