/*
 * Exercises PreviewContentModel against a real session registry, a recording importer and a fake
 * main loop clock. The tests register a session under a fresh token, or leave the token unknown,
 * and build a model whose callbacks lead back to the fixture. They then load, import, release or
 * move the pointer, and read the outcome from the model, the registry, the counters and the
 * importer's log. Loading comes before importing or releasing, and the hover tests must advance
 * the clock, because the controls show only after a delay.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/preview/PreviewContentModel.h"
#include "app/shell/NoteFileImporting.h"
#include "app/shell/PreviewSession.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

class ScriptedImporter final : public shell::NoteFileImporting {
 public:
  // Not recorded in `asked`, so the log holds just the import and open calls.
  kf::Expected<shell::PreparedImport, shell::ImportError> prepareImport(
      const std::filesystem::path& file) override {
    return shell::readPreparedImport(file);
  }
  // Logs before it looks at `failure`, so a refused import is recorded too. On success the title
  // itself comes back as the vault path, which is why importing "Plan" is followed by "open Plan".
  kf::Expected<kf::Text, shell::ImportError> importExternalFile(
      const shell::PreparedImport& prepared, const kf::Text& title) override {
    asked.push_back("import " + kf::toUtf8(title) + ": " + kf::toUtf8(prepared.body));
    if (failure) return kf::unexpected(shell::ImportError{.message = *failure});
    return title;
  }
  void openInMainWindow(const kf::Text& vaultPath) override {
    asked.push_back("open " + kf::toUtf8(vaultPath));
  }
  std::vector<std::string> asked;
  // While set, imports fail with this message. It stays until a test assigns it again.
  std::optional<std::string> failure;
};

class PreviewContentModelTest : public ::testing::Test {
 protected:
  PreviewContentModelTest()
      : settings_(kf::Defaults::suite("preview-content-test")), parse_(settings_) {}

  // A registered session of a small Markdown text.
  shell::PreviewSessionToken registerPlan() {
    // A fresh token per call lets one test register several sessions side by side.
    const auto token = shell::PreviewSessionToken::make();
    // The reader passed in supplies the body, so no file has to exist at this path. The path still
    // matters: the title "Plan" comes from its file name.
    auto session = shell::PreviewSession::prepare(
        "/outside/Plan.md", markup::PrefixMapping::defaultMapping(), parse_, settings_,
        [](const std::filesystem::path&) {
          return kf::Expected<shell::PreparedImport, shell::ImportError>(
              shell::PreparedImport{.body = u"# Goals\n- Ship it\n"});
        });
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(session);
    registry_.registerSession(token, std::move(*session));
    return token;
  }

  // Either flag takes away one thing the model depends on: a null registry pointer, or a callback
  // that returns a null importer. `withImporter` is captured by value, since the callback runs
  // after this function has returned.
  std::shared_ptr<PreviewContentModel> model(const shell::PreviewSessionToken& token,
                                             bool withRegistry = true, bool withImporter = true) {
    return PreviewContentModel::create(
        token, {.registry = withRegistry ? &registry_ : nullptr,
                .automation = [this, withImporter]() -> shell::NoteFileImporting* {
                  return withImporter ? &importer_ : nullptr;
                },
                .dismiss = [this] { ++dismissals_; },
                .configureInstance = [this](NoteRenderInstance&) { ++configured_; }});
  }

  // Declared first, so it is built before the model's other helpers and destroyed after them.
  kf::FakeMainLoopClock clock_;
  // Must stay ahead of `parse_`, whose initializer reads it.
  kf::Defaults& settings_;
  markup::ParseSettings parse_;
  shell::PreviewSessionRegistry registry_;
  ScriptedImporter importer_;
  int dismissals_ = 0;
  int configured_ = 0;
};

TEST_F(PreviewContentModelTest, LoadsTheTokensSessionIntoARenderInstanceOnce) {
  const auto token = registerPlan();
  const auto preview = model(token);
  int loaded = 0;
  // Connected before the first load, so that load's signal is counted.
  preview->sessionLoaded.connect([&loaded] { ++loaded; });
  preview->loadPreviewSession();
  ASSERT_TRUE(preview->session());
  EXPECT_EQ(preview->session()->title, u"Plan");
  ASSERT_NE(preview->previewInstance(), nullptr);
  EXPECT_FALSE(preview->previewInstance()->sections.get().empty());
  const auto instance = preview->previewInstance();
  // The second load must change nothing: the same instance stays, with no further signal and no
  // further configureInstance call.
  preview->loadPreviewSession();
  EXPECT_EQ(preview->previewInstance(), instance);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(configured_, 1);
}

TEST_F(PreviewContentModelTest, StaysUnavailableWithoutRegistryOrSession) {
  const auto token = registerPlan();
  // The first model has a registered token but no registry, the second a registry that doesn't
  // know its token.
  for (const auto& preview :
       {model(token, /*withRegistry=*/false), model(shell::PreviewSessionToken::make())}) {
    preview->loadPreviewSession();
    EXPECT_FALSE(preview->session());
    EXPECT_EQ(preview->previewInstance(), nullptr);
  }
}

TEST_F(PreviewContentModelTest, ClosingReleasesTheSessionButKeepsTheView) {
  const auto token = registerPlan();
  const auto preview = model(token);
  preview->loadPreviewSession();
  preview->releasePreviewSession();
  // Releasing takes the session out of the registry, while the model keeps the one it loaded and
  // can go on showing it.
  EXPECT_FALSE(registry_.session(token));
  EXPECT_TRUE(preview->session());
  // A window opened again for the token finds nothing.
  const auto reopened = model(token);
  reopened->loadPreviewSession();
  EXPECT_FALSE(reopened->session());
}

TEST_F(PreviewContentModelTest, ImportOpensTheNoteRemovesTheSessionAndCloses) {
  const auto token = registerPlan();
  const auto preview = model(token);
  preview->loadPreviewSession();
  preview->importPreview();
  // Fatal, because the next lines index both entries.
  ASSERT_EQ(importer_.asked.size(), 2u);
  // A starts-with test: the body follows the title in this entry and isn't compared.
  EXPECT_EQ(importer_.asked[0].rfind("import Plan: ", 0), 0u);
  EXPECT_EQ(importer_.asked[1], "open Plan");
  EXPECT_FALSE(registry_.session(token));
  EXPECT_EQ(dismissals_, 1);
  EXPECT_FALSE(preview->importError.get());
}

TEST_F(PreviewContentModelTest, AFailedOrImpossibleImportAlertsAndKeepsTheWindow) {
  struct Case {
    const char* label;
    bool withImporter;
    std::optional<std::string> failure;
    std::string message;
  };
  const Case cases[] = {
      {"no importer", false, std::nullopt, "App is still initializing."},
      {"import fails", true, "A note could not be written.", "A note could not be written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own session, while `dismissals_` is shared and must stay 0 through both.
    const auto token = registerPlan();
    importer_.failure = c.failure;
    const auto preview = model(token, true, c.withImporter);
    preview->loadPreviewSession();
    preview->importPreview();
    ASSERT_TRUE(preview->importError.get());
    EXPECT_EQ(preview->importError.get()->message, c.message);
    // Copied before the second attempt replaces the error.
    const kf::Uuid first = preview->importError.get()->id;
    // Failing again with the same message must still give a new id, so the two alerts can be told
    // apart.
    preview->importPreview();
    EXPECT_NE(preview->importError.get()->id, first);
    EXPECT_TRUE(registry_.session(token));
    EXPECT_TRUE(preview->session());
    EXPECT_EQ(dismissals_, 0);
  }
}

// Takes the distance from the top and turns it into a y that grows upwards: 10 below the top of an
// 800 high window becomes y = 790.
window::TitleBarPointer pointerAt(double x, double yFromTop, double height = 800) {
  return {.isKeyWindow = true,
          .hasContentView = true,
          .x = x,
          .y = height - yFromTop,
          .contentWidth = 700,
          .contentHeight = height,
          .windowHeight = height};
}

TEST_F(PreviewContentModelTest, TheControlsShowAfterThePointerRestsInTheCorner) {
  const auto preview = model(shell::PreviewSessionToken::make());
  preview->updateTitleBarHover(pointerAt(20, 10));
  // 0.29 and then 0.02 more step just past a 0.3 s delay.
  clock_.advance(0.29);
  EXPECT_FALSE(preview->isTitleBarHovering.get());
  clock_.advance(0.02);
  EXPECT_TRUE(preview->isTitleBarHovering.get());
  // No pointer hides the controls at once, without the clock moving.
  preview->updateTitleBarHover(std::nullopt);
  EXPECT_FALSE(preview->isTitleBarHovering.get());

  // Leaving within the delay cancels the show.
  preview->updateTitleBarHover(pointerAt(20, 10));
  clock_.advance(0.2);
  preview->updateTitleBarHover(pointerAt(300, 300));
  // Long enough for a show that had not been cancelled to appear.
  clock_.advance(1.0);
  EXPECT_FALSE(preview->isTitleBarHovering.get());
}

TEST_F(PreviewContentModelTest, TheCornersEdgesAreOutside) {
  const auto preview = model(shell::PreviewSessionToken::make());
  struct Case {
    const char* label;
    window::TitleBarPointer pointer;
    bool shows;
  };
  // The position is inside the corner, so only the key window flag can keep the controls hidden.
  window::TitleBarPointer notKey = pointerAt(20, 10);
  notKey.isKeyWindow = false;
  const Case cases[] = {
      {"inside", pointerAt(99.5, 37.5), true},
      {"38 points below the top", pointerAt(20, 38), false},
      {"at x = 100", pointerAt(100, 10), false},
      {"not the key window", notKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the hover left by the case before, so each case starts hidden.
    preview->updateTitleBarHover(std::nullopt);
    preview->updateTitleBarHover(c.pointer);
    clock_.advance(0.5);
    EXPECT_EQ(preview->isTitleBarHovering.get(), c.shows);
  }
}

}  // namespace
}  // namespace kestrow::rendered
