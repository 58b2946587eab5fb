#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include "app/capture/QuickCaptureService.h"
#include "app/capture/bar/CaptureBarRules.h"
#include "app/capture/bar/TextCaptureBarModel.h"
#include "app/capture/bar/ui/TextCaptureBarView.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/capture/preview/MatchPreviewTarget.h"
#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/capture/snippet/ui/CaptureBarBodyLayout.h"
#include "app/capture/ui/ErrorLine.h"
#include "app/editor/OpenNoteRegistry.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/snippet/SnippetTestSupport.h"

namespace kestrow::capture::bar::ui {
namespace {

using markup::ItemType;

// Turns the main loop until `isDone` holds, giving the shared pool's threads real time to
// finish (the fake clock alone would let the budget pass at once); false after ten seconds.
bool waitUntil(const std::function<bool()>& isDone) {
  for (int turn = 0; turn < 5000; ++turn) {
    if (isDone()) return true;
    // Settling delivers what the pool threads have handed back so far; the sleep after it gives
    // them time to hand back more before the next look.
    kf::FakeMainLoopClock::settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return isDone();
}

std::string fileURL(const std::filesystem::path& path) {
  // The returned string belongs to the caller, hence the copy and the `g_free`. Only an absolute
  // path gives a URI.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text(uri);
  g_free(uri);
  return text;
}

// Gives the label's Pango attributes as text, so a test can look for a font family by name. The
// list stays the label's own and is not released here, unlike the string. A label without
// attributes gives an empty string, in which no family is found.
std::string attributesOf(Gtk::Label& label) {
  PangoAttrList* list = gtk_label_get_attributes(label.gobj());
  if (!list) return {};
  gchar* text = pango_attr_list_to_string(list);
  std::string result(text);
  g_free(text);
  return result;
}

// A test window holding the bar over a real capture service, whose target note "Inbox" is open
// in no editor, so a capture is appended to the note's file.
class TextCaptureBarViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // There is no `Gtk::Application` to set up gtkmm, so its internals are initialised by hand,
    // after GTK itself. Without that, the C++ widgets the tests build and walk through could not
    // be wrapped. Once per suite is enough.
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  void SetUp() override {
    kf::markMainThread();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-bar-view-XXXXXX");
    folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder / "vault");
    std::filesystem::create_directories(folder / "staging");
    // Written before the store loads the vault, so that the note is found. It has no final line
    // break, which makes a capture add one of its own.
    std::ofstream(note()) << "+ bread";
    manager = std::make_shared<vault::VaultManager>(folder / "vault",
                                                    std::make_shared<vault::WriteEchoTracker>());
    store = std::make_unique<vault::VaultStore>(metadata);
    // A failure here skips the test body but not `TearDown`, which copes with a window and model
    // that were never made.
    ASSERT_TRUE(store->load(*manager));
    // The service gets raw pointers to `settings`, `registry`, `store` and `parseSettings`. All of
    // them are declared before it, and so outlive the fixture's hold on it.
    service = std::make_shared<QuickCaptureService>(
        manager, markup::PrefixMapping::defaultMapping(),
        QuickCaptureService::Options{
            .defaults = &settings, .restorePersistedTarget = false, .openNotes = &registry});
    service->attachVaultStore(store.get());
    service->attachParseSettings(&parseSettings);
    // The service is given its parser from outside; this one passes on the mapping and flags of
    // each call, so both decide how the note is read.
    service->setNoteParser([](const kf::Text& vaultPath, const kf::Text& text, kf::Date mtime,
                              const markup::PrefixMapping& mapping, markup::ParseFlags flags) {
      return shell::parsedNoteFromText({.prefixMapping = mapping, .flags = flags}, vaultPath, text,
                                       mtime);
    });
    service->setTargetVaultPath(u"Inbox");

    sources = std::make_shared<testing::FakeSnippetSources>();
    sources->target = u"Inbox";
    // The snippet source keeps its own copy of the note's text, so a capture written to the file
    // does not change what the snippet is given.
    sources->put(u"Inbox", u"+ bread");
    CaptureBarPorts ports;
    ports.capture = [this](const kf::Text& text) -> std::optional<CaptureOutcome> {
      return service->captureTextFromBar(text);
    };
    // Accepts each file under its own name and moves nothing. That is enough because no test here
    // submits with media staged.
    ports.commit = [](const std::filesystem::path&, std::string_view name,
                      const std::optional<std::filesystem::path>&) {
      return media::MediaResult<std::string>(std::string(name));
    };
    ports.stagingFolder = [this](const std::optional<std::filesystem::path>&) {
      return folder / "staging";
    };
    ports.snippetPreferredHeight = [] { return 60.0; };
    // The preview asks the same service that performs the capture, so clearing the service's
    // target changes the hint and the submit alike.
    engine = MatchPreviewEngine::create(std::make_shared<QuickCaptureTarget>(service));
    model = std::make_unique<TextCaptureBarModel>(
        settings, engine, SnippetPreviewViewModel::create(sources), std::move(ports), center);
    dismissed = center.addObserver(std::string(shouldDismissNotification),
                                   [this](const kf::Notification&) { ++dismissals; });

    auto* editor = Gtk::make_managed<Gtk::Entry>();
    // A managed widget belongs to its parent: once the window has taken it, `view` is a plain
    // pointer that is valid until the window is destroyed.
    view = Gtk::make_managed<TextCaptureBarView>(*model, *editor, nullptr);
    // As the capture panel does: the bar gets the height it asks for.
    resized = center.addObserver(std::string(preferredHeightChangedNotification),
                                 [this](const kf::Notification& notification) {
                                   const double* height =
                                       notification.userInfo.at("height").getIf<double>();
                                   // A width of -1 leaves the width to the widget. The observer is
                                   // added before the window is presented, so a height asked for
                                   // on first showing is honoured too.
                                   view->set_size_request(-1, static_cast<int>(*height));
                                 });
    window = std::make_unique<Gtk::Window>();
    window->set_child(*view);
    window->present();
    // Lets the first round of queued work finish, so a test starts from a bar that is already
    // shown.
    kf::FakeMainLoopClock::settle();
  }
  void TearDown() override {
    // The view refers to the model, so it is destroyed with its window before the model is. The
    // folder goes last, after the queued work has run.
    window.reset();
    model.reset();
    kf::FakeMainLoopClock::settle();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  [[nodiscard]] std::filesystem::path note() const { return folder / "vault" / "Inbox.kestrow"; }
  // Reads the file on disk and not the service's idea of it, in binary so that line breaks are
  // compared exactly as written.
  [[nodiscard]] std::string noteText() const {
    std::ifstream in(note(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Replaces the whole input at once. The first wait covers the engine's computation; the settle
  // after it lets the view take over the result, without which the hint could still be the
  // previous one.
  void type(const kf::Text& text) {
    model->inputText.set(text);
    const kf::TaskHandle task = engine->debounceTask.get();
    ASSERT_TRUE(waitUntil([&] { return !task || task.isFinished(); }));
    kf::FakeMainLoopClock::settle();
  }
  // Sends no "markup", so the input stays empty and no hint is caused by staging.
  void stage(const std::string& name) {
    const auto file = folder / "staging" / name;
    std::ofstream(file) << "image";
    center.post(std::string(shouldStageMediaNotification),
                {{"stagedURL", fileURL(file)}, {"relativePath", name}, {"ext", "png"}});
  }
  // Collects the widgets of type `T` below and including `root`, parents before children. Hidden
  // ones are found too, so a test that cares about visibility has to ask for it separately.
  template <class T>
  std::vector<T*> findAll(Gtk::Widget& root) {
    std::vector<T*> found;
    // A `std::function` and not `auto`, because the lambda has to call itself by name.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (auto* match = dynamic_cast<T*>(&widget)) found.push_back(match);
      for (Gtk::Widget* child = widget.get_first_child(); child;
           child = child->get_next_sibling()) {
        walk(*child);
      }
    };
    walk(root);
    return found;
  }

  kf::FakeMainLoopClock loop;
  std::filesystem::path folder;
  kf::Defaults settings{"", "/nonexistent"};
  kf::Defaults parseDefaults{"", "/nonexistent"};
  markup::ParseSettings parseSettings{parseDefaults};
  // Left empty throughout, so the service finds no open editor for "Inbox" and has to write to the
  // file.
  editor::OpenNoteRegistry registry;
  vault::NoteMetadataStore metadata;
  std::shared_ptr<vault::VaultManager> manager;
  std::unique_ptr<vault::VaultStore> store;
  std::shared_ptr<QuickCaptureService> service;
  std::shared_ptr<testing::FakeSnippetSources> sources;
  kf::NotificationCenter center;
  kf::ObserverToken dismissed;
  kf::ObserverToken resized;
  int dismissals = 0;
  std::shared_ptr<MatchPreviewEngine> engine;
  std::unique_ptr<TextCaptureBarModel> model;
  TextCaptureBarView* view = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(TextCaptureBarViewTest, aTaskLineColoursTheBorderAndReturnAppendsItToTheNote) {
  const themes::Theme& theme = themes::Theme::fallback();
  // Before anything is typed there is no item type, so the border takes the theme's secondary
  // colour at 0.2.
  EXPECT_EQ(view->shownBorder().top, themes::withAlphaComponent(theme.secondary, 0.2));
  EXPECT_EQ(view->get_width(), 680);

  type(u"+ milk");
  const auto task = theme.color(ItemType::task);
  ASSERT_TRUE(task);
  // The type's colour is stronger at the top edge, 0.55, than at the bottom, 0.15, so both ends
  // are checked.
  EXPECT_EQ(view->shownBorder().top, themes::withAlphaComponent(*task, 0.55));
  EXPECT_EQ(view->shownBorder().bottom, themes::withAlphaComponent(*task, 0.15));
  EXPECT_EQ(view->shownBadge(), std::nullopt);
  ASSERT_TRUE(view->shownHint());
  ASSERT_NE(view->hintTextLabel(), nullptr);
  // The note holds only "+ bread", which "milk" does not match, so the hint offers to add a new
  // task.
  EXPECT_EQ(view->hintTextLabel()->get_text(), "Adds a task \u201Cmilk\u201D");
  // The window grows to give the row its 40 points and shows the hint.
  Gtk::Label* hint = view->hintTextLabel();
  // The row gets its space over several turns of the loop, so its share and the label are waited
  // for together. Only then is the full height certain: 56 for the bar and 40 for the row make 96.
  EXPECT_TRUE(
      waitUntil([&] { return view->layout().shares().preview >= 40 && hint->is_drawable(); }));
  EXPECT_GE(view->get_height(), 96);

  model->submit();
  // The old text had no final line break, so one is put between the two lines and none after the
  // new one.
  EXPECT_EQ(noteText(), "+ bread\n+ milk");
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(model->errorMessage.get(), std::nullopt);
}

TEST_F(TextCaptureBarViewTest, aFailedCaptureStaysWithItsTextAndSaysWhy) {
  // Cleared before typing, so the hint already gives the warning that the submit then repeats as
  // an error.
  service->setTargetVaultPath(std::nullopt);
  type(u"+ milk");
  EXPECT_EQ(view->hintTextLabel()->get_text(), "Choose a note to capture into");
  model->submit();
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(model->inputText.get(), u"+ milk");
  auto errors = findAll<capture::ui::ErrorLine>(*view);
  // Has to hold before `errors[0]` is used, hence an assertion that ends the test.
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_TRUE(errors[0]->get_visible());
  EXPECT_EQ(errors[0]->get_text(), "Choose a note to capture into");
  // The refused capture must leave the note exactly as `SetUp` wrote it.
  EXPECT_EQ(noteText(), "+ bread");
}

TEST_F(TextCaptureBarViewTest, stagedMediaAreListedUnlessTheSnippetShows) {
  stage("a.png");
  stage("b.png");
  kf::FakeMainLoopClock::settle();
  // The count the view reports is compared with the row widgets really in its tree, so neither can
  // be wrong alone.
  EXPECT_EQ(view->shownMediaRows(), 2);
  EXPECT_EQ(findAll<media::views::ui::CompactMediaRow>(*view).size(), 2U);
  EXPECT_FALSE(view->shownHint());

  settings.set("captureBarSnippetEnabled", true);
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(view->showsSnippet());
  // The snippet takes the place of the media list, but the files are still staged behind it: the
  // cancel below has to delete them although no row shows them.
  EXPECT_EQ(view->shownMediaRows(), 0);
  model->cancel();
  EXPECT_FALSE(std::filesystem::exists(folder / "staging" / "a.png"));
}

TEST_F(TextCaptureBarViewTest, timerAndMathHintsUseTheirOwnFaces) {
  type(u":repeat 25m tea");
  // Detection is asserted first, since the checks below would otherwise describe the row of
  // another type.
  ASSERT_EQ(model->detected.get().type, std::optional(ItemType::timer));
  EXPECT_EQ(model->detected.get().timerMode, markup::TimerMode::repeating);
  ASSERT_TRUE(view->shownHint());
  EXPECT_EQ(view->shownHint()->kind, HintRow::Kind::timerRow);
  EXPECT_EQ(view->shownHint()->symbol, std::optional<std::string>("repeat"));
  // The family is looked for in the label's own attributes, so this shows that the face was asked
  // for, not that it is installed.
  EXPECT_NE(attributesOf(*view->hintTextLabel()).find("Share Tech"), std::string::npos);
  // A long sum, the kind of line that may not fit the bar's width.
  type(u"= 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18");
  ASSERT_EQ(model->detected.get().type, std::optional(ItemType::math));
  ASSERT_TRUE(view->shownHint());
  EXPECT_EQ(view->shownHint()->kind, HintRow::Kind::mathRow);
  // Cutting at the start keeps the end of the line in view when the text is too long.
  EXPECT_EQ(view->hintTextLabel()->get_ellipsize(), Pango::EllipsizeMode::START);
  EXPECT_NE(attributesOf(*view->hintTextLabel()).find("LM Roman 10"), std::string::npos);
}

// Every symbol a hint row can show (each preview kind, for no type, a mixed line, each item
// type and each timer mode) is in the symbol table and has an icon in the theme.
TEST(TextCaptureBarHintSymbols, everyHintRowSymbolHasAnIcon) {
  // This test has no fixture, so it starts GTK itself; the icon theme further down needs the
  // default display that this opens.
  gtk_init();
  // The first entry has no type and the second is a mixed line; the item types and timer modes are
  // added below. A timer's symbol can depend on its mode, so the modes get entries of their own.
  std::vector<PrefixDetector::Result> detected = {{}, {.isMixed = true}};
  for (markup::ItemType type : markup::allItemTypes()) detected.push_back({.type = type});
  for (markup::TimerMode mode : {markup::TimerMode::once, markup::TimerMode::repeating,
                                 markup::TimerMode::alarm, markup::TimerMode::since}) {
    detected.push_back({.type = markup::ItemType::timer, .timerMode = mode});
  }
  const std::vector<MatchPreview> previews = {MatchPreview::matched(u"T"),
                                              MatchPreview::ambiguous(), MatchPreview::noMatch(),
                                              MatchPreview::noNote()};
  // Several combinations can share a symbol; the set keeps one of each, so a missing icon is
  // reported once.
  std::set<std::string> symbols;
  for (const MatchPreview& preview : previews) {
    for (const PrefixDetector::Result& result : detected) {
      // Some combinations may give no row, or a row without a symbol, and have nothing to look up.
      const std::optional<HintRow> row = hintRowFor(preview, result);
      if (row && row->symbol) symbols.insert(*row->symbol);
    }
  }
  // Keeps the test from passing on an empty or nearly empty set, in which case the loop below
  // would check next to nothing.
  ASSERT_GT(symbols.size(), 20U);
  const std::vector<std::string_view> known = rendered::ui::knownSymbolNames();
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  for (const std::string& symbol : symbols) {
    // Expectations and not assertions, so one run lists every symbol that lacks a table entry or
    // an icon.
    EXPECT_NE(std::find(known.begin(), known.end(), symbol), known.end())
        << symbol << " has no entry in the symbol table";
    // The symbol's name is not the icon's name: it is translated first, and the theme is asked for
    // the result. The failure message shows both.
    const std::string icon = rendered::ui::symbolIconName(symbol);
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, icon.c_str())) << symbol << " → " << icon;
  }
}

}  // namespace
}  // namespace kestrow::capture::bar::ui
