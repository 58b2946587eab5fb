/*
 * Drives the markup settings panel through its host against a real vault folder and checks where a
 * chosen math input convention ends up. The choice goes from the panel through the host to the
 * vault's settings file, the shared editor state and the open render host, while the decimal
 * separator lives in the app's own Defaults store. Each test reads these places back separately.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/settings/markup/DisplaySettingsPanel.h"
#include "app/settings/markup/host/RenderedNotesDisplayHost.h"
#include "app/vault/VaultManager.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"

namespace kestrow::settings {
namespace {

namespace fs = std::filesystem;

// The markup settings over a vault folder of their own and a window's rendered notes.
class RenderedNotesDisplayHostTest : public testing::Test {
 protected:
  // The .kestrow folder has to exist before a test writes settings.json by hand, since a file
  // stream creates no folders. The shared convention lives outside the fixture, so it is reset
  // before and after each test to keep one test's choice from leaking into the next.
  void SetUp() override {
    fs::create_directories(folder_ / "vault" / ".kestrow");
    editor::assist::setSharedMathInputConvention(math::MathInputConvention::canonical);
  }
  void TearDown() override {
    editor::assist::setSharedMathInputConvention(math::MathInputConvention::canonical);
    fs::remove_all(folder_);
  }

  // Each call replaces the panel, so a reference from an earlier call is dead afterwards. A second
  // call therefore shows what was stored, not what the first panel remembered.
  DisplaySettingsPanel& panel() {
    panel_ = std::make_unique<DisplaySettingsPanel>(store_, &host_, nullptr);
    panel_->appear();
    return *panel_;
  }
  [[nodiscard]] fs::path settingsFile() const { return folder_ / "vault/.kestrow/settings.json"; }
  [[nodiscard]] std::string settingsText() const {
    std::ifstream file(settingsFile());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Declared first because the store and the vault manager are built from it. The test's name in
  // the path keeps the folders of different tests apart.
  fs::path folder_ = fs::temp_directory_path() /
                     ("kestrow-markup-host-" +
                      std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  kf::Defaults store_{"test", folder_ / "config"};
  vault::VaultManager manager_{folder_ / "vault", nullptr};
  rendered::NoteRenderHost renderHost_{4};
  RenderedNotesDisplayHost host_{
      RenderedNotesDisplayHost::Sources{.host = [this] { return &renderHost_; },
                                        .vaultManager = [this] { return &manager_; },
                                        .refreshOpenNotes = {}}};
  // Declared last, so it is destroyed before the host and the store it was given.
  std::unique_ptr<DisplaySettingsPanel> panel_;
};

TEST_F(RenderedNotesDisplayHostTest, automaticOnADecimalCommaIsKeptInTheVaultFile) {
  // In force until the test ends, so the second panel also reads "auto" under a German locale,
  // where the decimal sign is a comma.
  const kf::ScopedCurrentLocale locale("de_DE");
  DisplaySettingsPanel& p = panel();
  EXPECT_EQ(p.mathInputConventionRaw(), "canonical");
  p.setMathInputConvention("auto");

  const vault::VaultSettings stored = manager_.loadSettings();
  EXPECT_EQ(stored.mathInputConvention, vault::MathInputConvention::commaDecimal);
  EXPECT_TRUE(stored.mathInputConventionAutomatic);
  // The file's text is searched as written, including the spaces around the colon; a change of
  // JSON layout would fail here even with the right value.
  EXPECT_NE(settingsText().find("\"mathInputConventionAutomatic\" : true"), std::string::npos)
      << settingsText();
  EXPECT_EQ(editor::assist::sharedMathInputConvention(), math::MathInputConvention::commaDecimal);
  EXPECT_EQ(renderHost_.vaultSettings(), stored);
  // Automatic leaves the app's own decimal separator alone.
  EXPECT_FALSE(store_.stringForKey("localeDecimalSeparator"));
  EXPECT_EQ(panel().mathInputConventionRaw(), "auto");
}

TEST_F(RenderedNotesDisplayHostTest, theConventionTheFileHoldsIsNotWrittenAgain) {
  // Written by hand, in a form the application would not write: a save would replace it.
  const std::string text = R"({"mathInputConvention":"commaDecimal"})";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // panel reads it.
  std::ofstream(settingsFile()) << text;
  DisplaySettingsPanel& p = panel();
  EXPECT_EQ(p.mathInputConventionRaw(), "commaDecimal");
  p.setMathInputConvention("commaDecimal");
  EXPECT_EQ(settingsText(), text);
  EXPECT_EQ(editor::assist::sharedMathInputConvention(), math::MathInputConvention::commaDecimal);
  // Leaving the file alone does not mean leaving out the rest: the shared convention and the app's
  // separator still end up matching the choice.
  EXPECT_EQ(store_.stringForKey("localeDecimalSeparator"), ",");

  p.setMathInputConvention("canonical");
  EXPECT_EQ(manager_.loadSettings().mathInputConvention, vault::MathInputConvention::canonical);
  EXPECT_EQ(editor::assist::sharedMathInputConvention(), math::MathInputConvention::canonical);
}

}  // namespace
}  // namespace kestrow::settings
