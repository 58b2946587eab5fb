/*
 * Exercises the editor host of the capture bar with no page: messages go in through a stream, and
 * the results are read from a recording bridge, a recording launcher and a fake spelling engine.
 * The host turns page events into optional callbacks and leaves requests that need a full note
 * unanswered. The last test puts a CaptureBarEditor on top, which keeps an outside text binding
 * and the host's text equal in both directions. Typed changes assume that the host's copy of the
 * text is empty, so a test that has set a text must empty it first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/host/CaptureBarEditorHost.h"
#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyLayout.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "core/document/DocumentNode.h"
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
  std::vector<std::string> opened;
  void open(const std::string& uri) override { opened.push_back(uri); }
};

// Every key types a letter, so every combination has a name in the page's notation.
class LetterKeyLayout final : public shortcuts::KeyLayout {
 public:
  [[nodiscard]] std::optional<std::string> translatedKeyName(uint16_t code) const override {
    // Code 0 gives a, 25 gives z and 26 gives a again: there is a name for every code, but
    // different codes can share one.
    return std::string(1, static_cast<char>('a' + code % 26));
  }
  [[nodiscard]] std::optional<std::string> acceleratorKeyName(uint16_t code) const override {
    return translatedKeyName(code);
  }
  [[nodiscard]] std::optional<std::string> shortcutLabel(uint16_t code, uint32_t) const override {
    return translatedKeyName(code);
  }
};

class CaptureBarEditorHostTest : public ::testing::Test {
 protected:
  CaptureBarEditorHostTest() {
    auto [stream, sender] = kf::makeStream<InboundMessage>();
    page = std::move(sender);
    // The word the fake engine is told to treat as wrong; the typing test types it.
    engine->misspelled = {u"wrng"};
    host =
        CaptureBarEditorHost::create([] { return std::nullopt; }, [this] { return destination; },
                                     EditorHostEnvironment{
                                         .bridge = bridge,
                                         .inbound = std::move(stream),
                                         .spellEngine = engine,
                                         .linkLauncher = launcher,
                                         .settings = &settings,
                                         .themeProvider = [] { return themes::Theme::fallback(); },
                                         .themeChanged = &themeChanged,
                                         .systemColors = &systemColors,
                                         .shortcutStore = &shortcutStore,
                                         .uptime = [this] { return uptime; },
                                     });
  }

  void send(InboundMessage message) {
    page->send(std::move(message));
    kf::FakeMainLoopClock::settle();
  }

  // The page typed `text` into an empty capture field.
  void typeIntoEmptyPage(const kf::Text& text) {
    TextChangedPayload payload;
    payload.fromLine = 1;
    payload.toLine = 1;
    payload.newLines = {text};
    payload.totalLinesAfter = 1;
    payload.fromChar = 0;
    payload.toChar = 0;
    send(InboundMessage{payload});
  }

  kf::FakeMainLoopClock mainLoop;
  kf::Defaults settings{"", "/nonexistent"};  // in memory, never saved
  shortcuts::ShortcutStore shortcutStore{settings};
  themes::SystemColors systemColors;
  sigc::signal<void()> themeChanged;
  double uptime = 1;
  std::optional<kf::Text> destination = u"Inbox";
  std::shared_ptr<testing::FakeSpellCheckEngine> engine =
      std::make_shared<testing::FakeSpellCheckEngine>();
  std::shared_ptr<RecordingHostBridge> bridge = std::make_shared<RecordingHostBridge>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::optional<kf::StreamSender<InboundMessage>> page;
  // Declared last so that it is destroyed before the settings, signal, colours and store it was
  // given pointers to.
  std::shared_ptr<CaptureBarEditorHost> host;
};

TEST_F(CaptureBarEditorHostTest, readySendsTheCaptureConfigurationWithTheFormattingBindingsOnly) {
  // The layout is registered by address, so it must live at least as long as the registration;
  // static storage ensures that.
  static const LetterKeyLayout layout;
  shortcuts::setCurrentKeyLayout(&layout);
  struct Restore {
    // A failing ASSERT returns from the test early. The destructor still takes the global layout
    // back, so later tests do not run with letter names.
    ~Restore() { shortcuts::setCurrentKeyLayout(nullptr); }
  } restore;
  kf::LogCapture logs;
  // The host was created at 1, so ready at 1.5 is logged as 500 ms.
  uptime = 1.5;
  send(InboundMessage{EditorReady{}});
  ASSERT_EQ(bridge->initialConfigs.size(), 1U);
  EXPECT_TRUE(bridge->initialConfigs[0].captureBarMode);
  for (const auto& binding : bridge->initialShortcuts[0]) {
    // A binding names its command by the raw value of an AppAction, so it has to convert back
    // before its kind can be checked.
    const auto action = shortcuts::appActionFromRawValue(binding.commandId);
    ASSERT_TRUE(action);
    EXPECT_TRUE(shortcuts::isFormatCommand(*action)) << binding.commandId;
  }
  // The eleven toggles, less those without a default combination.
  std::size_t bound = 0;
  for (shortcuts::AppAction action : formattingActions()) {
    // An action without a default combination adds 0, so the expected number follows the defaults
    // instead of being fixed at 11.
    bound += shortcuts::defaultCombo(action) ? 1 : 0;
  }
  EXPECT_EQ(formattingActions().size(), 11U);
  EXPECT_EQ(bridge->initialShortcuts[0].size(), bound);
  EXPECT_EQ(bridge->initialShortcuts[0].front().commandId, "toggleBold");
  EXPECT_TRUE(host->mediaInsertionDispatcher->hasStarted());
  EXPECT_TRUE(host->spellingMarkDispatcher->hasStarted());
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"captureBar editorReady in 500 ms"});

  // A reloaded page gets the configuration and the capture text back.
  host->setText(u"half a thought");
  // Clears whatever setText recorded, which leaves just the calls that the reload causes.
  bridge->calls.clear();
  send(InboundMessage{EditorReady{}});
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"setInitialConfig", "loadDocument"}));
  EXPECT_EQ(bridge->loadedDocuments.back().text, u"half a thought");
}

TEST_F(CaptureBarEditorHostTest, reportsTheFieldsEventsOnlyToTheCallbacksThatAreSet) {
  // Nothing set: nothing happens.
  send(InboundMessage{CaptureBarSubmitPayload{true}});
  send(InboundMessage{CaptureBarEscape{}});

  std::vector<std::string> events;
  host->onSubmit = [&](bool shift) { events.push_back(shift ? "submit+shift" : "submit"); };
  host->onEscape = [&] { events.emplace_back("escape"); };
  host->onHeightChange = [&](double height) {
    // The cast drops the fraction, so 42.0 is written as 42 and not with trailing zeros.
    events.push_back("height " + std::to_string(static_cast<int>(height)));
  };
  send(InboundMessage{CaptureBarSubmitPayload{true}});
  send(InboundMessage{CaptureBarSubmitPayload{false}});
  send(InboundMessage{CaptureBarHeightChangedPayload{42}});
  send(InboundMessage{CaptureBarEscape{}});
  EXPECT_EQ(events, (std::vector<std::string>{"submit+shift", "submit", "height 42", "escape"}));

  // Requests the capture field never answers.
  send(InboundMessage{TableFormulaTotalRowRequestPayload{"r", "kestrow", u"A | B", {u"1 | 2"}}});
  send(InboundMessage{AutocompleteQueryPayload{"q", 2, false, 1, u"[[", 2}});
  EXPECT_TRUE(bridge->totalRows.empty());
  EXPECT_TRUE(bridge->autocompleteReplies.empty());

  // Links: the allowed ones open, no text is logged.
  kf::LogCapture logs;
  send(InboundMessage{OpenExternalURLPayload{"HTTPS://example.com"}});
  send(InboundMessage{OpenExternalURLPayload{"file:///etc/passwd"}});
  send(InboundMessage{OpenExternalURLPayload{"not a url"}});
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"HTTPS://example.com"});
  // Differs from the main editor's host, which logs a line for an address that does not parse.
  EXPECT_TRUE(logs.messages().empty());
}

TEST_F(CaptureBarEditorHostTest, typingReportsTheWholeTextAndChecksItsSpelling) {
  std::vector<kf::Text> reported;
  host->onTextChange = [&](const kf::Text& text) { reported.push_back(text); };
  send(InboundMessage{EditorReady{}});
  typeIntoEmptyPage(u"a wrng word");
  EXPECT_EQ(reported, std::vector<kf::Text>{u"a wrng word"});
  // Moves the fake clock on so that a delayed spelling check can run. The number of passes is left
  // open, hence at least one call.
  mainLoop.advance(1);
  EXPECT_GE(bridge->count("setSpellingMarks"), 1U);
  EXPECT_FALSE(engine->checkedTexts.empty());
}

TEST_F(CaptureBarEditorHostTest, theDocumentFollowsTheUsersPrefixes) {
  // Built straight from a text and the settings, without the host; each of the two lines becomes a
  // child of the root.
  const auto document = CaptureBarEditorHost::buildDocument(u"+ a task\nplain", settings);
  EXPECT_EQ(document->id().raw, u"capture-bar");
  EXPECT_EQ(document->children().size(), 2U);
}

TEST_F(CaptureBarEditorHostTest, theEditorWritesTheBindingOnlyWhenTextsDiffer) {
  kf::Text bound = u"from the panel";
  int writes = 0;
  std::vector<bool> submits;
  // The editor reaches the outside text only through these two lambdas. Counting the writes
  // reveals a needless one even when the text stays the same.
  CaptureBarEditor editor(host,
                          {.get = [&] { return bound; },
                           .set =
                               [&](const kf::Text& text) {
                                 bound = text;
                                 ++writes;
                               }},
                          {.onSubmit = [&](bool shift) { submits.push_back(shift); }});
  editor.appear();
  EXPECT_EQ(bridge->setDocs, std::vector<kf::Text>{u"from the panel"});

  // The page already holds the text: nothing is sent.
  editor.boundTextChanged();
  EXPECT_EQ(bridge->setDocs.size(), 1U);
  bound = u"changed outside";
  editor.boundTextChanged();
  EXPECT_EQ(bridge->setDocs.back(), u"changed outside");

  // Text typed in the page reaches the binding; an equal text is not written again.
  host->setText(u"");
  // Emptying the host first makes the range 0 to 0 of the typed change fit, and clearing the
  // record leaves out anything that step sent.
  bridge->setDocs.clear();
  bound = u"";
  typeIntoEmptyPage(u"typed");
  EXPECT_EQ(bound, u"typed");
  // The only write of the test so far: appear, boundTextChanged and setText left the binding
  // alone, and typing changed it.
  EXPECT_EQ(writes, 1);
  editor.boundTextChanged();
  // The binding now equals the host's text, so the change that the editor itself wrote is not sent
  // back to the page. Without that comparison typing would echo.
  EXPECT_TRUE(bridge->setDocs.empty());

  send(InboundMessage{CaptureBarSubmitPayload{true}});
  EXPECT_EQ(submits, std::vector<bool>{true});
  // Replaces the whole set of actions, so the submit callback is gone and the next submit goes
  // nowhere.
  editor.setActions({});
  send(InboundMessage{CaptureBarSubmitPayload{true}});
  EXPECT_EQ(submits.size(), 1U);

  // Formatting toggles from the menus reach the capture page; other actions do not.
  EXPECT_TRUE(editor.performAction("toggleBold"));
  EXPECT_TRUE(editor.performAction("toggleHighlight"));
  // A refusal is reported by false, and the command list below shows that nothing was sent for
  // either name.
  EXPECT_FALSE(editor.performAction("newNote"));
  EXPECT_FALSE(editor.performAction("notAnAction"));
  EXPECT_EQ(bridge->commands, (std::vector<std::string>{"toggleBold", "toggleHighlight"}));
}

}  // namespace
}  // namespace kestrow::editor
