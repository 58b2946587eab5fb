/*
 * Opens real GTK windows and checks what they show and what importing, closing and resizing do to
 * the session behind them. open() builds a model whose dismiss callback closes the window,
 * presents that window and runs the main loop until its content is mapped. A test that wants a
 * note calls registerPlan() first, so the window finds a session for its token. GTK does much of
 * its work from the main loop, so tests pump or settle before they check the results of an action.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/preview/PreviewContentModel.h"
#include "app/rendered/preview/ui/PreviewWindow.h"
#include "app/shell/NoteFileImporting.h"
#include "app/shell/PreviewSession.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/rendered/pane/ui/ShownTexts.h"

namespace kestrow::rendered::ui {
namespace {

using test::pumpUntil;
using test::settle;

class ScriptedImporter final : public shell::NoteFileImporting {
 public:
  kf::Expected<shell::PreparedImport, shell::ImportError> prepareImport(
      const std::filesystem::path& file) override {
    return shell::readPreparedImport(file);
  }
  // The returned title serves as the vault path that is opened next.
  kf::Expected<kf::Text, shell::ImportError> importExternalFile(const shell::PreparedImport&,
                                                                const kf::Text& title) override {
    asked.push_back("import " + kf::toUtf8(title));
    return title;
  }
  void openInMainWindow(const kf::Text& vaultPath) override {
    asked.push_back("open " + kf::toUtf8(vaultPath));
  }
  std::vector<std::string> asked;
};

class PreviewWindowTest : public ::testing::Test {
 protected:
  // Runs once for the suite, as GTK is set up per process. No Gtk::Application is created here, so
  // gtkmm's own type registration has to be started by hand after gtk_init(), which ends the
  // program if there is no display.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  PreviewWindowTest() : settings_(kf::Defaults::suite("preview-window-test")), parse_(settings_) {}

  // Must return void, because ASSERT_TRUE returns from the function it stands in.
  void open(const shell::PreviewSessionToken& token) {
    // The dismiss callback looks up `window_` when it runs, which matters because the window is
    // assigned only after the model exists.
    auto model = PreviewContentModel::create(token, {.registry = &registry_,
                                                     .automation = [this] { return &importer_; },
                                                     .dismiss = [this] { window_->close(); },
                                                     .configureInstance = {}});
    window_ = std::make_unique<PreviewWindow>(std::move(model));
    window_->set_default_size(700, 800);
    window_->present();
    ASSERT_TRUE(pumpUntil([&] { return window_->content().get_mapped(); }));
    settle();
  }

  void TearDown() override {
    // GTK keeps its own reference to a toplevel until it is destroyed, so dropping the wrapper
    // alone is not enough. The null check covers a test that has already reset the window.
    if (window_) window_->destroy();
    window_.reset();
  }

  shell::PreviewSessionToken registerPlan() {
    const auto token = shell::PreviewSessionToken::make();
    auto session = shell::PreviewSession::prepare(
        "/outside/Plan.md", markup::PrefixMapping::defaultMapping(), parse_, settings_,
        [](const std::filesystem::path& file) {
          (void)file;
          return kf::Expected<shell::PreparedImport, shell::ImportError>(
              shell::PreparedImport{.body = u"# Goals\n+ Ship the preview\n"});
        });
    EXPECT_TRUE(session);
    registry_.registerSession(token, std::move(*session));
    return token;
  }

  // Must stay ahead of `parse_`, which is initialized from it.
  kf::Defaults& settings_;
  markup::ParseSettings parse_;
  shell::PreviewSessionRegistry registry_;
  ScriptedImporter importer_;
  // Declared after the registry and the importer that its model reaches, so it is destroyed before
  // them.
  std::unique_ptr<PreviewWindow> window_;
};

TEST_F(PreviewWindowTest, ATokenWithoutSessionShowsTheUnavailableState) {
  open(shell::PreviewSessionToken::make());
  EXPECT_EQ(window_->get_name(), "preview");
  // Without a session no pane is built, and the content shows the two messages instead.
  EXPECT_EQ(window_->content().pane(), nullptr);
  EXPECT_TRUE(test::showsText(window_->content(), "Preview Unavailable"));
  EXPECT_TRUE(test::showsText(window_->content(),
                              "Open the file again from the file manager to inspect it."));
}

TEST_F(PreviewWindowTest, ASessionShowsItsNoteAndImportsFromTheToolbar) {
  const auto token = registerPlan();
  open(token);
  ASSERT_NE(window_->content().pane(), nullptr);
  EXPECT_EQ(window_->get_title(), "Plan");
  // The item may be drawn some turns after the content is mapped, so the text is awaited. A
  // partial match is enough, so a list marker would not matter.
  ASSERT_TRUE(pumpUntil([&] { return test::showsText(window_->content(), "Ship the preview"); }));
  ASSERT_NE(window_->content().toolbar(), nullptr);
  // Runs the button's click handlers without a pointer event.
  g_signal_emit_by_name(window_->content().toolbar()->importButton().gobj(), "clicked");
  settle();
  EXPECT_EQ(importer_.asked, (std::vector<std::string>{"import Plan", "open Plan"}));
  EXPECT_FALSE(registry_.session(token));
  // The dismiss callback has closed the window, but the fixture still owns the object and can ask
  // it.
  EXPECT_FALSE(window_->get_visible());
}

TEST_F(PreviewWindowTest, ClosingReleasesTheSession) {
  const auto token = registerPlan();
  open(token);
  window_->close();
  settle();
  // Closing without an import also takes the session out of the registry.
  EXPECT_FALSE(registry_.session(token));
  EXPECT_TRUE(importer_.asked.empty());
}

TEST_F(PreviewWindowTest, ResizingTheWindowIsALiveResizeOfItsPaneUntilTheWindowGoes) {
  open(registerPlan());
  ASSERT_NE(window_->content().pane(), nullptr);
  // Read now, because the pane is gone by the time the end event is compared.
  const auto paneWindow = platform::windowIDOf(*window_->content().pane());
  ASSERT_TRUE(paneWindow);
  platform::GtkLiveResizeDetector& detector = applicationLiveResizeDetector();
  // The detector serves the whole application, so the handlers keep only events for this pane's
  // window.
  std::vector<std::string> heard;
  auto started = detector.events().willStartLiveResize.connect([&](WindowID window) {
    if (window == *paneWindow) heard.push_back("start");
  });
  auto ended = detector.events().didEndLiveResize.connect([&](WindowID window) {
    if (window == *paneWindow) heard.push_back("end");
  });

  // Reports a new size straight to the detector, which starts the live resize.
  detector.sizeChanged(*window_, 640, 760);
  EXPECT_TRUE(detector.isLiveResizing(*window_));
  // Dropping the window in mid-resize must itself send the end event, so that no listener is left
  // waiting.
  window_.reset();
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "end"}));
  // The detector outlives this test, while the handlers refer to its local variables.
  started.disconnect();
  ended.disconnect();
}

}  // namespace
}  // namespace kestrow::rendered::ui
