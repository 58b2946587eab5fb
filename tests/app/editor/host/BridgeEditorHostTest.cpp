/*
 * Drives a BridgeEditorHost with no web page behind it: tests put page messages on its inbound
 * stream and read the outcome from doubles that record bridge calls, opened links and script
 * calls. The fixture keeps the sending end of the stream while the host reads the other end.
 * send() queues a message and then settles the main loop, so expectations can follow it directly.
 * Settings, theme signal, clock and clipboard are fixture fields that the host reaches by pointer
 * or through lambdas, so a test changes them in place.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "app/editor/host/BridgeEditorHost.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/host/RecordingHostBridge.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"

namespace kestrow::editor {
namespace {

using testing::RecordingHostBridge;

class RecordingLauncher : public LinkLauncher {
 public:
  // Keeps the URIs in call order and exactly as passed, so a rewritten scheme or a second opening
  // would show up in a comparison.
  std::vector<std::string> opened;
  void open(const std::string& uri) override { opened.push_back(uri); }
};

// The page's report of lines `fromLine`..`toLine` (1-based) spanning `fromChar`..`toChar`
// replaced by `lines`.
InboundMessage textChanged(int64_t fromLine, int64_t toLine, std::vector<kf::Text> lines,
                           int64_t totalLinesAfter, int64_t fromChar, int64_t toChar) {
  TextChangedPayload payload;
  payload.fromLine = fromLine;
  payload.toLine = toLine;
  payload.newLines = std::move(lines);
  payload.totalLinesAfter = totalLinesAfter;
  payload.fromChar = fromChar;
  payload.toChar = toChar;
  return InboundMessage{payload};
}

// Answers every read at once with what the test put on it.
class OfferedClipboard : public assist::Clipboard {
 public:
  std::map<std::string, std::string> data;
  // Calls reply before returning, so the paste test needs no settling. A type missing from the map
  // is answered with nullopt rather than left unanswered.
  void readData(const std::string& mimeType,
                std::function<void(std::optional<kf::Data>)> reply) override {
    const auto found = data.find(mimeType);
    reply(found == data.end() ? std::nullopt : std::optional<kf::Data>(kf::Data{found->second}));
  }
  void readFiles(std::function<void(std::vector<std::filesystem::path>)> reply) override {
    reply({});
  }
  void readText(std::function<void(std::optional<std::string>)> reply) override {
    const auto found = data.find(assist::ClipboardType::plainText);
    reply(found == data.end() ? std::nullopt : std::optional<std::string>(found->second));
  }
};

class RecordingExecutor final : public BridgeJSExecutor {
 public:
  void call(std::string, std::string feature, std::optional<kf::Json>,
            BridgeJSCompletion) override {
    // Only the feature name is kept. The completion is dropped uncalled, so an answer has to come
    // in as a page message.
    features.push_back(std::move(feature));
  }
  std::vector<std::string> features;
};

class BridgeEditorHostTest : public ::testing::Test {
 protected:
  BridgeEditorHostTest() {
    auto [stream, sender] = kf::makeStream<InboundMessage>();
    page = std::move(sender);
    // The clock and the clipboard are read through lambdas, so a test can move the time or take
    // the clipboard away after the host exists.
    EditorHostEnvironment environment{
        .bridge = bridge,
        .inbound = std::move(stream),
        .spellEngine = std::make_shared<testing::FakeSpellCheckEngine>(),
        .linkLauncher = launcher,
        .settings = &settings,
        .themeProvider = [] { return themes::Theme::fallback(); },
        .themeChanged = &themeChanged,
        .systemColors = &systemColors,
        .shortcutStore = &shortcutStore,
        .uptime = [this] { return uptime; },
        .outbound = &outbound,
        .clipboard = [this] { return clipboard; },
    };
    BridgeEditorHost::Arguments arguments;
    arguments.isEditable = [] { return false; };
    arguments.onNoteTitleChanged = [this](const kf::Text& title) { titles.push_back(title); };
    arguments.onScrollRendered = [this](double delta) { scrolls.push_back(delta); };
    host = BridgeEditorHost::create(std::move(arguments), std::move(environment));
  }

  void send(InboundMessage message) {
    page->send(std::move(message));
    // The stream only queues the message; settling lets the host's reader take it, so its effects
    // are in place when this returns.
    kf::FakeMainLoopClock::settle();
  }

  kf::FakeMainLoopClock mainLoop;
  RecordingExecutor executor;
  EditorOutbound outbound{executor};
  std::shared_ptr<OfferedClipboard> clipboard = std::make_shared<OfferedClipboard>();
  kf::Defaults settings{"", "/nonexistent"};  // in memory, never saved
  shortcuts::ShortcutStore shortcutStore{settings};
  themes::SystemColors systemColors;
  sigc::signal<void()> themeChanged;
  double uptime = 10;
  std::shared_ptr<RecordingHostBridge> bridge = std::make_shared<RecordingHostBridge>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  // Empty until the constructor body has made the stream. It belongs to the fixture, so a test can
  // still send after the host is gone.
  std::optional<kf::StreamSender<InboundMessage>> page;
  std::vector<kf::Text> titles;
  std::vector<double> scrolls;
  // Declared last and therefore destroyed first: the host is given pointers to the settings, the
  // signal, the colours, the shortcut store and the outbound object above.
  std::shared_ptr<BridgeEditorHost> host;
};

TEST_F(BridgeEditorHostTest,
       aSecondReadyResendsTheConfigurationAndTheDocumentButStartsNothingTwice) {
  EXPECT_FALSE(host->editable);  // from the provider, asked once
  kf::LogCapture logs;
  // The host was created at 10, so ready at 10.25 is logged as 250 ms.
  uptime = 10.25;
  send(InboundMessage{EditorReady{}});
  // No loadDocument here: the host has not been given a document yet, so only the configuration
  // goes out.
  EXPECT_EQ(bridge->calls, std::vector<std::string>{"setInitialConfig"});
  EXPECT_TRUE(host->themePusher->hasStarted());
  EXPECT_TRUE(host->autocompleteDispatcher->hasStarted());
  EXPECT_TRUE(host->mediaInsertionDispatcher->hasStarted());
  EXPECT_TRUE(host->spellingMarkDispatcher->hasStarted());
  EXPECT_TRUE(host->codeBlockDispatcher->hasStarted());
  ASSERT_EQ(bridge->initialConfigs.size(), 1U);
  EXPECT_FALSE(bridge->initialConfigs[0].captureBarMode);

  host->translator().setDoc(u"first\nsecond");
  // The edit arrives as if typed in the page, so the reload below shows that the document sent
  // back is the host's updated copy and not the text last set.
  send(textChanged(2, 2, {u"second line"}, 2, 6, 12));
  bridge->calls.clear();
  // Counted from creation again, not from the first ready: 12 - 10 gives 2000 ms, where 12 - 10.25
  // would give 1750.
  uptime = 12;
  send(InboundMessage{EditorReady{}});
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"setInitialConfig", "loadDocument"}));
  ASSERT_FALSE(bridge->loadedDocuments.empty());
  EXPECT_EQ(bridge->loadedDocuments.back().text, u"first\nsecond line");

  // Started once: a settings change is pushed once per pusher, not twice.
  bridge->calls.clear();
  settings.set("someUnrelatedKey", kf::PlistValue(true));
  EXPECT_EQ(bridge->count("setEditorConfig"), 1U);
  EXPECT_EQ(bridge->count("setPrefixMapping"), 1U);

  EXPECT_EQ(logs.messages(), (std::vector<std::string>{"body editor editorReady in 250 ms",
                                                       "body editor editorReady in 2000 ms"}));
}

TEST_F(BridgeEditorHostTest, opensOnlyWebMailAndTelephoneLinks) {
  struct Case {
    std::string url;
    bool opens;
    bool logs = false;
  };
  // The scheme is matched without regard to case and the address is handed on unchanged. An
  // address that parses but has another scheme is dropped silently; one that does not parse is
  // dropped with a log line that leaves the address out.
  const std::vector<Case> cases{
      {"https://example.com/a?b=c", true},
      {"HTTPS://example.com", true},
      {"Http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+123456", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"kestrow-editor://page/editor.html", false},
      {"relative/path", false},
      {"not a url", false, true},
      {"", false, true},
      {"https://exa mple.com", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    kf::LogCapture logs;
    launcher->opened.clear();
    send(InboundMessage{OpenExternalURLPayload{c.url}});
    EXPECT_EQ(launcher->opened,
              c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(logs.messages(),
              c.logs ? std::vector<std::string>{"Ignoring unparseable editor URL activation"}
                     : std::vector<std::string>{});
  }
}

TEST_F(BridgeEditorHostTest, answersEveryTotalRowRequestOverItsNonBlankRows) {
  struct Case {
    std::string format;
    kf::Text header;
    std::vector<kf::Text> rows;
    std::optional<kf::Text> expected;
  };
  // Blank and separator rows do not keep a column from being numeric. In the first case column 1
  // holds names and gets the label, while column 2 holds 2 and 3 and gets a formula that refers to
  // the column by its header, Qty, not the number 5.
  const std::vector<Case> cases{
      {"kestrow",
       u"Item | Qty",
       {u"--- | :-:", u"Apples | 2", u"  ", u"", u"Pears | 3"},
       u"Total | {=sum(Qty)}"},
      {"markdown",
       u"| Item | Qty |",
       {u"| --- | --- |", u"| Apples | 2 |", u"\n"},
       u"| Total | {=sum(Qty)} |"},
      // A timer that is no duration stays text: the column is not numeric.
      {"kestrow", u"Item | Qty", {u"Apples | {:abc}"}, u"Total | "},
      {"csv", u"Item,Qty", {u"Apples,2", u"Pears,3"}, u"Total,{=sum(Qty)}"},
      {"html", u"<tr><td>Item</td></tr>", {u"<tr><td>1</td></tr>"}, std::nullopt},
      {"Kestrow", u"Item | Qty", {u"Apples | 2"}, std::nullopt},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    bridge->totalRows.clear();
    const std::string requestId = "r" + std::to_string(++id);
    send(InboundMessage{TableFormulaTotalRowRequestPayload{requestId, c.format, c.header, c.rows}});
    // An answer is due even when no row can be proposed, as for html or a format name in the wrong
    // case; its row is then nullopt.
    ASSERT_EQ(bridge->totalRows.size(), 1U);
    EXPECT_EQ(bridge->totalRows[0].requestId, requestId);
    EXPECT_EQ(bridge->totalRows[0].row, c.expected);
  }
}

TEST_F(BridgeEditorHostTest, routesPageMessagesToTheirOwnersAndDropsTheRest) {
  send(InboundMessage{NoteTitleChangedPayload{u"New title"}});
  send(InboundMessage{ScrollRenderedPayload{2.5}});
  EXPECT_EQ(titles, std::vector<kf::Text>{u"New title"});
  EXPECT_EQ(scrolls, std::vector<double>{2.5});

  // Find results before the pane listens: dropped; afterwards delivered.
  send(InboundMessage{FindResultsChangedPayload{3, 1}});
  std::vector<std::pair<int64_t, int64_t>> found;
  host->onFindResultsChanged = [&](int64_t count, int64_t index) {
    found.emplace_back(count, index);
  };
  send(InboundMessage{FindResultsChangedPayload{4, 2}});
  // Exactly one pair: the earlier 3, 1 was not kept back for the new listener.
  EXPECT_EQ(found, (std::vector<std::pair<int64_t, int64_t>>{{4, 2}}));

  // The viewport reaches the dispatchers without a page call; capture-bar kinds do nothing.
  ViewportChangedPayload viewport;
  viewport.fromLine = 40;
  viewport.toLine = 80;
  send(InboundMessage{viewport});
  send(InboundMessage{CaptureBarSubmitPayload{true}});
  send(InboundMessage{CaptureBarHeightChangedPayload{30}});
  send(InboundMessage{CaptureBarEscape{}});
  // Covers every message sent so far in this test, so it has to stand before the commands below,
  // which do call the bridge.
  EXPECT_TRUE(bridge->calls.empty());

  host->invokeConfigurableCommand("toggleBold");
  host->scrollEditorTo(12);
  host->setSelection({{.location = 4, .length = 3}}, 0);
  EXPECT_EQ(bridge->commands, std::vector<std::string>{"toggleBold"});
  ASSERT_EQ(bridge->viewCommands.size(), 1U);
  EXPECT_EQ(bridge->viewCommands[0].line, 12.0);
  ASSERT_EQ(bridge->selections.size(), 1U);
  // A location and a length become an anchor and a head: 4 and 4 + 3 = 7.
  EXPECT_EQ(bridge->selections[0][0].anchor, 4.0);
  EXPECT_EQ(bridge->selections[0][0].head, 7.0);
}

TEST_F(BridgeEditorHostTest, pastesRichClipboardContentAndLeavesTheRestToThePage) {
  int fallbacks = 0;
  const auto fallback = [&fallbacks] { ++fallbacks; };
  clipboard->data = {{assist::ClipboardType::html, "<ul><li>one</li><li>two</li></ul>"},
                     {assist::ClipboardType::plainText, "one\ntwo"}};
  // The fixture's editor is read-only: the page's own paste runs.
  host->paste(false, fallback);
  EXPECT_EQ(fallbacks, 1);
  EXPECT_TRUE(bridge->pasted.empty());

  host->editable = true;
  host->paste(false, fallback);
  // Asking for plain text passes over the HTML, so the same clipboard gives the raw lines instead
  // of the bulleted ones.
  host->paste(true, fallback);
  EXPECT_EQ(fallbacks, 1);
  EXPECT_EQ(bridge->pasted, (std::vector<kf::Text>{u"* one\n* two", u"one\ntwo"}));

  // Prose is the page's to paste; without a clipboard, so is everything.
  clipboard->data = {{assist::ClipboardType::html, "<p><b>just</b> prose</p>"}};
  host->paste(false, fallback);
  EXPECT_EQ(fallbacks, 2);
  clipboard = nullptr;
  host->paste(false, fallback);
  // This variant takes no fallback, so without a clipboard it changes neither of the two counts
  // below.
  host->pastePlainText();
  EXPECT_EQ(fallbacks, 3);
  EXPECT_EQ(bridge->pasted.size(), 2u);
}

TEST_F(BridgeEditorHostTest, answersTheEditorStateRequestsOfItsCoordinator) {
  ASSERT_NE(host->editorStateCoordinator, nullptr);
  std::vector<std::string> answered;
  const std::string id =
      host->editorStateCoordinator->request(EditorStateKind::themeMeta, std::nullopt, std::nullopt,
                                            [&](EditorStateRequestCoordinator::Answer answer) {
                                              // A failing ASSERT leaves only this lambda, not the
                                              // test; the comparison of answered below catches an
                                              // answer that never came or was empty.
                                              ASSERT_TRUE(answer.has_value());
                                              answered.push_back(answer->payloadJSON);
                                            });
  EXPECT_EQ(executor.features, std::vector<std::string>{"queryEditorState"});
  // The id returned by the request ties the answer to it, and the entry is gone once the answer
  // has been delivered.
  send(InboundMessage{EditorStateResultPayload{
      .requestId = id, .kind = EditorStateKind::themeMeta, .payloadJSON = "{\"dark\":true}"}});
  EXPECT_EQ(answered, std::vector<std::string>{"{\"dark\":true}"});
  EXPECT_EQ(host->editorStateCoordinator->entryCount(), 0u);
}

TEST_F(BridgeEditorHostTest, aReleasedHostStopsReadingThePage) {
  std::weak_ptr<BridgeEditorHost> weak = host;
  // The fixture's pointer has to be the only owning one. If a callback or the reading task held
  // another, the host would live on and weak would not expire.
  host.reset();
  EXPECT_TRUE(weak.expired());
  send(InboundMessage{EditorReady{}});
  EXPECT_TRUE(bridge->calls.empty());
}

}  // namespace
}  // namespace kestrow::editor
