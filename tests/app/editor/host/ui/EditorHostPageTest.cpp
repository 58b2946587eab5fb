/*
 * Runs a main editor host against the real page in a GTK window and checks what the page itself
 * ends up showing. Each test loads the page, waits until the host has counted it as ready, and
 * then acts through the bridge, a script or real key presses. The page answers asynchronously, so
 * every look at it is a question with its own id, whose answer a background task collects into
 * results. waitFor turns the main loop until a condition holds, and the helpers that need a reply
 * are built on it.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/host/BridgeEditorHost.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

// Applies to each wait on its own, not to a whole test. A wait ends as soon as its condition
// holds, so a large value costs time only on failure.
constexpr double pageBudget = 90;  // seconds of real time for a slow, shared machine

// The real page in a window, driven by a main editor host.
class EditorHostPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    // xdotool finds the window by this title in the note link test, so both strings must stay the
    // same.
    gtk_window_set_title(window, "KestrowHostPageTest");
    gtk_window_set_default_size(window, 600, 400);
    bridge = std::make_shared<EditorBridge>();
    gtk_window_set_child(window, bridge->widget());
    gtk_window_present(window);

    BridgeEditorHost::Arguments arguments;
    arguments.enabledKindsProvider = [] {
      AutocompleteRequestDispatcher::EnabledKinds kinds;
      for (auto kind : autocomplete::allTriggerKinds()) kinds.insert(kind);
      return kinds;
    };
    arguments.noteTitlesProvider = [] {
      return std::vector<assist::NoteTitleSource::Candidate>{
          {u"Meeting notes", u"Meeting notes.md"}, {u"Groceries", u"Groceries.md"}};
    };
    arguments.onNoteTitleChanged = [this](const kf::Text& title) {
      titles.push_back(kf::toUtf8(title));
    };
    arguments.onNoteTitleEditAction = [this](NoteTitleEditActionPayload::Action action,
                                             const kf::Text& title) {
      titleActions.emplace_back(action, kf::toUtf8(title));
    };
    arguments.onTitleMetricsChanged = [this](double) { ++titleMetrics; };
    host = BridgeEditorHost::create(std::move(arguments),
                                    EditorHostEnvironment{
                                        .bridge = bridge,
                                        .inbound = bridge->takeInboundStream(),
                                        .spellEngine = nullptr,
                                        .linkLauncher = nullptr,
                                        .settings = &settings,
                                        .themeProvider = [this] { return theme; },
                                        .themeChanged = &themeChanged,
                                        .systemColors = &systemColors,
                                        .shortcutStore = &shortcutStore,
                                        .uptime = {},
                                    });
    // A second reader beside the host: it copies the state answers out of the translator's
    // messages into results, where shownOptions and pageText look for them by id.
    states = kf::spawnMain(
        [this, stream = host->translator().inboundMessages()]() mutable -> kf::Task<> {
          while (auto message = co_await stream.next()) {
            if (const auto* result = message->get<EditorStateResultPayload>()) {
              results.push_back(*result);
            }
          }
        });
  }
  void TearDown() override {
    // The task captures this and reads a stream from the host's translator, so it is ended before
    // the host goes. The bridge follows the host that works through it, and the window goes last.
    states.cancel();
    host.reset();
    bridge.reset();
    gtk_window_destroy(window);
  }

  bool waitFor(const std::function<bool()>& done) {
    // Keeps the main loop turning, since page messages, script results and child exits arrive
    // there and a plain sleep would never see them. The condition runs repeatedly; false means
    // that the budget ran out.
    return kf::turnMainLoopUntil(done, pageBudget, 0.05);
  }

  // The page's answer to an "autocomplete" state question: the labels shown, none when closed.
  std::optional<std::vector<std::string>> shownOptions() {
    // Old answers stay in results for the whole test, so each question needs a new id. The counter
    // is shared with pageText.
    const std::string id = "state" + std::to_string(++requests);
    bridge->outbound().queryEditorState(id, EditorStateKind::autocomplete, std::nullopt,
                                        std::nullopt);
    std::optional<std::string> payload;
    waitFor([&] {
      for (const auto& result : results) {
        if (result.requestId == id) payload = result.payloadJSON;
      }
      return payload.has_value();
    });
    // nullopt means no usable answer, whether time ran out or the JSON has no options array. An
    // empty list is a valid answer, so callers check for both.
    if (!payload) return std::nullopt;
    const auto json = kf::parseJson(*payload);
    if (!json || !json->isObject()) return std::nullopt;
    const kf::Json* options = json->ifObject()->find("options");
    if (!options || !options->isArray()) return std::nullopt;
    std::vector<std::string> labels;
    for (const auto& option : *options->ifArray()) {
      if (option.isString()) labels.push_back(*option.ifString());
    }
    return labels;
  }

  bool runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The array borrows the strings of argv, which outlive the spawn call, and has to end with a
    // null pointer.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GPid pid = 0;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the watch below; otherwise GLib would reap it
    // and the watch could not report its end.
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
    // True says that the command was started and has ended; its exit status is not part of the
    // answer.
    return waitFor([&] { return exited; });
  }

  // The page's own text, from its "lineSnapshot" state answer.
  std::optional<std::string> pageText() {
    const std::string id = "text" + std::to_string(++requests);
    bridge->outbound().queryEditorState(id, EditorStateKind::lineSnapshot, std::nullopt,
                                        std::nullopt);
    std::optional<std::string> payload;
    waitFor([&] {
      for (const auto& result : results) {
        if (result.requestId == id) payload = result.payloadJSON;
      }
      return payload.has_value();
    });
    if (!payload) return std::nullopt;
    const auto json = kf::parseJson(*payload);
    if (!json || !json->isObject()) return std::nullopt;
    const kf::Json* text = json->ifObject()->find("text");
    if (!text || !text->isString()) return std::nullopt;
    return *text->ifString();
  }

  // The value of a script run in the page, as text; none when it fails.
  std::optional<std::string> evaluate(const char* script) {
    // Two fields, because a failing script has to end the wait too: done is then true while value
    // stays empty.
    struct Outcome {
      bool done = false;
      std::optional<std::string> value;
    } outcome;
    webkit_web_view_evaluate_javascript(
        bridge->webView(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                           result, nullptr)) {
            // The string is allocated for the caller and the value is an owned reference, so both
            // are released after the copy.
            char* text = jsc_value_to_string(value);
            out->value = text;
            g_free(text);
            g_object_unref(value);
          }
          out->done = true;
        },
        &outcome);
    waitFor([&] { return outcome.done; });
    return outcome.value;
  }

  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  kf::Defaults settings{"", "/nonexistent"};  // in memory, never saved
  shortcuts::ShortcutStore shortcutStore{settings};
  themes::SystemColors systemColors;
  // The provider hands out this field as it is when asked, so a test sets it first and then emits
  // themeChanged.
  themes::Theme theme = themes::Theme::fallback();
  sigc::signal<void()> themeChanged;
  GtkWindow* window = nullptr;
  std::shared_ptr<EditorBridge> bridge;
  std::shared_ptr<BridgeEditorHost> host;
  kf::TaskHandle states;
  std::vector<EditorStateResultPayload> results;
  int requests = 0;
  std::vector<std::string> titles;
  std::vector<std::pair<NoteTitleEditActionPayload::Action, std::string>> titleActions;
  int titleMetrics = 0;
};

TEST_F(EditorHostPageTest, typingANoteLinkShowsNoteTitlesFromTheProvider) {
  bridge->loadBundle();
  ASSERT_TRUE(waitFor([&] { return host->readyCount() > 0; }));

  host->translator().setDoc(u"See ");
  // The document the editor view model would deliver once the edit is synced.
  const std::shared_ptr<document::DocumentNode> document = document::testing::build(u"See [[");
  // Handed over directly, as no view model runs here. It already holds the "[[" typed two steps
  // later, so the dispatcher's document matches the page when the query comes in.
  host->autocompleteDispatcher->update(document, {}, {});
  // "See " has four characters, so 4 is the end of the line and the typed brackets complete "See
  // [[".
  bridge->outbound().setSelection({SelectionRange{.anchor = 4, .head = 4}}, 0);
  bridge->outbound().dispatchEditInput(EditInputPayload::typing(u"[["));

  std::optional<std::vector<std::string>> shown;
  // Each pass asks the page again, because the list opens some time after the typing; an empty
  // list means not yet.
  ASSERT_TRUE(waitFor([&] {
    shown = shownOptions();
    return shown && !shown->empty();
  }));
  EXPECT_EQ(*shown, (std::vector<std::string>{"Meeting notes", "Groceries"}));

  // Return takes the first option in place of what was typed after "[[".
  ASSERT_TRUE(runCommand({"xdotool", "search", "--name", "KestrowHostPageTest", "windowfocus"}));
  // The focus command has to have finished first, as the key goes to whichever window has the
  // focus.
  ASSERT_TRUE(runCommand({"xdotool", "key", "Return"}));
  std::optional<std::string> text;
  EXPECT_TRUE(waitFor([&] {
    text = pageText();
    return text && text->starts_with("See [[Meeting notes");
  }));
  // A line break would mean that Return reached the text as well and not only the option list.
  EXPECT_EQ(text.value_or("").find('\n'), std::string::npos) << text.value_or("");
}

TEST_F(EditorHostPageTest, theTotalRowCommandInsertsTheRowTheHostProposes) {
  bridge->loadBundle();
  ASSERT_TRUE(waitFor([&] { return host->readyCount() > 0; }));
  host->translator().setDoc(u"&&\nItem | Qty\nApples | 2\n\nPears | 3\n&&");
  // Position 20 is right after "Apples": the first two lines take 0 to 13, the third starts at 14
  // and the word has six letters. The caret thus sits in a middle row, yet the new row goes below
  // the last one, past the blank line.
  host->setSelection({{.location = 20, .length = 0}}, 0);
  host->invokeConfigurableCommand("insertTotalRow");
  const std::string expected = "&&\nItem | Qty\nApples | 2\n\nPears | 3\nTotal | {=sum(Qty)}\n&&";
  std::optional<std::string> text;
  EXPECT_TRUE(waitFor([&] {
    text = pageText();
    return text == expected;
  }));
  EXPECT_EQ(text, expected);
  // The page's edit reached the mirror like any other.
  EXPECT_EQ(kf::toUtf8(host->translator().currentText()), expected);
}

TEST_F(EditorHostPageTest, theTitleFieldReportsEditsAndTheirEnd) {
  bridge->loadBundle();
  ASSERT_TRUE(waitFor([&] { return host->readyCount() > 0 && titleMetrics > 0; }));
  bridge->setNoteTitle(u"Plan");
  // Assigning value from a script fires no input event, so the script sends one itself before the
  // Enter key. It has no callback; its effect is awaited through titleActions.
  webkit_web_view_evaluate_javascript(
      bridge->webView(),
      "const t = document.querySelector('.kw-note-title'); t.focus(); t.value += ' B';"
      "t.dispatchEvent(new Event('input'));"
      "t.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}));",
      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(waitFor([&] { return !titleActions.empty(); }));
  // "Plan" alone is absent: a title set through the bridge is not reported back, only the edit is.
  EXPECT_EQ(titles, std::vector<std::string>{"Plan B"});
  ASSERT_EQ(titleActions.size(), 1U);  // leaving through Enter is no second "blur"
  EXPECT_EQ(titleActions[0].first, NoteTitleEditActionPayload::Action::commit);
  EXPECT_EQ(titleActions[0].second, "Plan B");
}

TEST_F(EditorHostPageTest, theTitleFieldTakesTheThemesTextColour) {
  bridge->loadBundle();
  ASSERT_TRUE(waitFor([&] { return host->readyCount() > 0; }));
  bridge->setNoteTitle(u"Plan");
  // The literals join into one expression that gives the title's colour, a space and the text's
  // colour, so one comparison covers both.
  const char* colours =
      "getComputedStyle(document.querySelector('.kw-note-title')).color + ' ' +"
      "getComputedStyle(document.querySelector('.cm-content')).color";
  // A dark theme: light text on a dark background.
  theme.isDark = true;
  theme.editorBackground = kf::Rgba{.red = 0.16, .green = 0.16, .blue = 0.21};
  theme.editorText = kf::Rgba{.red = 0.8, .green = 0.6, .blue = 1.0};
  themeChanged.emit();
  // The channels are fractions of 1: 0.8, 0.6 and 1.0 times 255 give 204, 153 and 255.
  const std::string dark = "rgb(204, 153, 255) rgb(204, 153, 255)";
  std::optional<std::string> seen;
  // The assignment inside the condition keeps the last colours seen, which the failure message
  // then prints.
  EXPECT_TRUE(waitFor([&] { return (seen = evaluate(colours)) == dark; })) << seen.value_or("");
  // A later theme replaces it in the title as in the text.
  theme.isDark = false;
  theme.editorText = kf::Rgba{.red = 0.2, .green = 0.4, .blue = 0.0};
  themeChanged.emit();
  const std::string light = "rgb(51, 102, 0) rgb(51, 102, 0)";
  EXPECT_TRUE(waitFor([&] { return (seen = evaluate(colours)) == light; })) << seen.value_or("");
}

}  // namespace
}  // namespace kestrow::editor

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GTK has to be initialised before a fixture makes a window, and the main thread marked before
  // any test runs, so this program has its own main. GoogleTest goes first and takes its own flags
  // out of argv.
  gtk_init();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
