/*
 * Checks how ThemeRegistry turns theme files from a resource folder and a vault folder into one
 * ordered list, with diagnostics for the files it cannot use. Most tests write small JSON
 * documents into a temporary directory and build a registry, which loads the resources in its
 * constructor. Vault themes join later, once the folder has been set and reload() called. The
 * rebuild count, the source signature and the changed signal tell apart a reload that does
 * nothing, one that rebuilds an equal list, and one that publishes a new list.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/themes/SystemColors.h"
#include "app/themes/ThemeRegistry.h"

namespace kestrow::themes {
namespace {

namespace fs = std::filesystem;

// A theme document with every required colour; `body` adds or overrides members.
std::string themeJson(const std::string& id, bool dark, const std::string& extra = "") {
  // Tokens that the colour fields refer to as {bg} and {ink}; a dark theme gets a dark base and
  // light ink, a light theme the reverse.
  const std::string base = dark ? "#202020" : "#f0f0f0";
  const std::string ink = dark ? "#e0e0e0" : "#202020";
  std::string chrome;
  for (const char* field :
       {"windowBackground", "selectionBackground", "scrollbarKnob", "link", "findHighlight",
        "findReplacement", "copyFlash", "completionSuccess", "completionFailure",
        "completionAmbiguous", "mathError", "delimiter", "escape", "heading"}) {
    // The comma goes in front of all fields but the first, since JSON allows none after the last.
    chrome += std::string(chrome.empty() ? "" : ", ") + "\"" + field + "\": \"{ink}\"";
  }
  // The extra text lands right behind the closing brace of "tokens", so it has to begin with a
  // comma, as in , "palette": {...}. The id is inserted without escaping and must not contain
  // quotes or backslashes.
  return "{\"id\": \"" + id + "\", \"displayName\": \"" + id + " theme\", \"appearance\": \"" +
         (dark ? "dark" : "light") + "\", \"tokens\": {\"bg\": \"" + base + "\", \"ink\": \"" +
         ink + "\"}" + extra +
         ", \"editor\": {\"background\": \"{bg}\", \"text\": \"{ink}\", \"cursor\": \"{ink}\", "
         "\"paperPattern\": \"{ink}\"}, \"rendered\": {\"background\": \"{bg}\", \"text\": "
         "\"{ink}\", \"secondary\": \"{ink}\", \"tertiary\": \"{ink}\", \"codeBlockBackground\": "
         "\"{bg}\"}, \"chrome\": {" +
         chrome + "}}";
}

class ThemeRegistryTest : public ::testing::Test {
 protected:
  // Both folders exist and are empty when a test body begins, and the directory name is unique, so
  // runs do not see each other's files.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrow-themes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(resources());
    fs::create_directories(vault());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path resources() const { return root_ / "Themes"; }
  fs::path vault() const { return root_ / "vault" / ".kestrow" / "themes"; }

  // Creates missing parents and replaces an existing file. The temporary stream is closed when the
  // statement ends, so a registry built next reads the complete bytes; binary mode keeps the size
  // exact.
  static void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  static std::vector<kf::Text> ids(const std::vector<Theme>& themes) {
    std::vector<kf::Text> result;
    for (const auto& theme : themes) result.push_back(theme.id);
    return result;
  }

  // Joins file and message into one line, which makes a failed comparison readable.
  static std::vector<std::string> diagnosticTexts(ThemeRegistry& registry) {
    std::vector<std::string> result;
    for (const auto& d : registry.loadDiagnostics().get()) {
      result.push_back(kf::toUtf8(d.filename) + ": " + kf::toUtf8(d.message));
    }
    return result;
  }

  fs::path root_;
  SystemColors systemColors_;
};

TEST_F(ThemeRegistryTest, builtInThemesAllResolveInTheirFixedOrder) {
  ThemeRegistry registry(KESTROW_SOURCE_THEMES_DIR, systemColors_);
  EXPECT_EQ(diagnosticTexts(registry), std::vector<std::string>{});
  EXPECT_EQ(ids(registry.themes().get()), ThemeRegistry::builtInThemeOrder());
  ASSERT_EQ(registry.lightThemes().size(), 10u);
  ASSERT_EQ(registry.darkThemes().size(), 10u);
  EXPECT_EQ(registry.lightThemes().front().id, u"system-light");
  EXPECT_EQ(registry.darkThemes().front().id, u"system-dark");
  EXPECT_EQ(registry.theme(u"system-light").displayName, u"System Light");
  // The load in the constructor is not counted as a rebuild, though it does leave statistics
  // behind.
  EXPECT_EQ(registry.devRebuildCount(), 0);
  ASSERT_TRUE(registry.devLastAssembleStats());
  EXPECT_EQ(registry.devLastAssembleStats()->themeCount, 20);
  EXPECT_EQ(registry.devLastAssembleStats()->diagnosticCount, 0);
}

TEST_F(ThemeRegistryTest, vaultThemesJoinTheResourceThemes) {
  write(resources() / "system-light.json", themeJson("system-light", false));
  write(resources() / "ayu-light.json", themeJson("ayu-light", false));
  write(resources() / "system-dark.json", themeJson("system-dark", true));
  write(resources() / "dracula.json", themeJson("dracula", true));
  write(resources() / "ayu-dark.json", themeJson("ayu-dark", true));
  ThemeRegistry registry(resources(), systemColors_);
  EXPECT_EQ(registry.themes().get().size(), 5u);

  // Both files carry the id ocean. a-ocean.json comes first and is light, so ocean appears among
  // the light themes, and b-ocean.json is reported.
  write(vault() / "a-ocean.json", themeJson("ocean", false));
  write(vault() / "b-ocean.json", themeJson("ocean", true));
  // An id that the resources also have replaces that theme without a diagnostic. The colours left
  // out here come from system-dark through "extends".
  write(vault() / "my-dracula.json",
        R"({"id": "dracula", "displayName": "My Dracula", "extends": "system-dark",
            "appearance": "dark"})");
  write(vault() / "meadow.json", themeJson("meadow", false));
  write(vault() / "dusk.json", themeJson("dusk", true));
  // This file and the next three are passed over without a diagnostic: an upper-case extension, a
  // hidden file, a nested one and another file type.
  write(vault() / "x.JSON", themeJson("upper", false));
  write(vault() / ".hidden.json", themeJson("hidden", false));
  write(vault() / "sub" / "nested.json", themeJson("nested", false));
  write(vault() / "notes.txt", "not a theme");
  // Valid JSON whose parent does not exist. Its diagnostic names broken.json, after the theme's
  // id, not the file on disk.
  write(vault() / "wrong-name.json",
        R"({"id": "broken", "displayName": "Broken", "extends": "nobody", "appearance": "dark"})");
  write(vault() / "garbage.json", "{");

  registry.userThemesDirectory().set(vault());
  EXPECT_EQ(registry.devRebuildCount(), 0) << "setting the folder does not reload";
  registry.reload(true);
  EXPECT_EQ(registry.devRebuildCount(), 1);

  // Light themes come before dark ones, and within each group the resource themes before the added
  // ones. The replaced dracula keeps its place. Meadow stands before ocean although a-ocean.json
  // sorts before meadow.json, so the file name does not decide the place.
  EXPECT_EQ(ids(registry.themes().get()),
            (std::vector<kf::Text>{u"system-light", u"ayu-light", u"meadow", u"ocean",
                                   u"system-dark", u"dracula", u"ayu-dark", u"dusk"}));
  EXPECT_EQ(registry.theme(u"dracula").displayName, u"My Dracula");

  const auto diagnostics = registry.loadDiagnostics().get();
  ASSERT_EQ(diagnostics.size(), 3u) << testing::PrintToString(diagnosticTexts(registry));
  EXPECT_EQ(diagnostics[0], (ThemeRegistry::LoadDiagnostic{
                                .filename = u"b-ocean.json",
                                .message = u"Duplicate theme id 'ocean' in user \u2014 keeping "
                                           u"the first occurrence."}));
  EXPECT_EQ(diagnostics[1].filename, u"garbage.json");
  EXPECT_FALSE(diagnostics[1].message.empty());
  // Comes last although its name sorts before garbage.json: the missing parent is reported after
  // the problems found in reading the files.
  EXPECT_EQ(diagnostics[2].filename, u"broken.json");
  EXPECT_EQ(diagnostics[2].message.find(u"nobody") != kf::Text::npos, true)
      << kf::toUtf8(diagnostics[2].message);
  EXPECT_EQ(registry.devLastAssembleStats()->diagnosticCount, 3);
  // Five resource themes plus meadow, ocean and dusk; dracula replaces one and adds none.
  EXPECT_EQ(registry.devLastAssembleStats()->themeCount, 8);
}

TEST_F(ThemeRegistryTest, duplicatesWithinTheResourcesKeepTheFirst) {
  write(resources() / "a.json", themeJson("same", false));
  write(resources() / "b.json", themeJson("same", true));
  ThemeRegistry registry(resources(), systemColors_);
  ASSERT_EQ(registry.themes().get().size(), 1u);
  // a.json is the light one, so this shows which of the two was kept.
  EXPECT_FALSE(registry.themes().get()[0].isDark);
  EXPECT_EQ(
      diagnosticTexts(registry),
      std::vector<std::string>{
          "b.json: Duplicate theme id 'same' in bundle \u2014 keeping the first occurrence."});
}

TEST_F(ThemeRegistryTest, unknownIdsFallBackToSystemLightThenToTheBuiltInFallback) {
  ThemeRegistry empty(resources(), systemColors_);
  EXPECT_TRUE(empty.themes().get().empty());
  // With nothing loaded there is no system-light either, which leaves the theme built into the
  // code.
  EXPECT_EQ(empty.theme(u"anything"), Theme::fallback());

  write(resources() / "other.json", themeJson("other", false));
  write(resources() / "system-light.json", themeJson("system-light", false));
  ThemeRegistry registry(resources(), systemColors_);
  EXPECT_EQ(registry.theme(u"missing").id, u"system-light");
  // Compares the whole theme to show that it came from the file and is not the built-in one.
  EXPECT_NE(registry.theme(u"missing"), Theme::fallback());
  EXPECT_EQ(registry.theme(u"other").id, u"other");
}

TEST_F(ThemeRegistryTest, unforcedReloadsPublishOnlyWhenTheFilesChanged) {
  write(resources() / "base.json", themeJson("base", false));
  // Cut off after the key, so it cannot be decoded and yields the single diagnostic expected
  // below.
  write(vault() / "bad.json", "{\"id\": ");
  ThemeRegistry registry(resources(), systemColors_);
  registry.userThemesDirectory().set(vault());
  registry.reload(true);
  ASSERT_EQ(registry.loadDiagnostics().get().size(), 1u);

  int published = 0;
  registry.themes().changed().connect([&] { ++published; });
  const int64_t signature = registry.lastSourceSignature();
  // The files are unchanged, so no rebuild happens, the signature stays and the earlier diagnostic
  // is kept, not cleared.
  registry.reload(false);
  EXPECT_EQ(registry.devRebuildCount(), 1);
  EXPECT_EQ(registry.lastSourceSignature(), signature);
  EXPECT_EQ(published, 0);
  EXPECT_EQ(registry.loadDiagnostics().get().size(), 1u);

  // The undecodable file counts: mending it is noticed without forcing.
  write(vault() / "bad.json", themeJson("mended", false));
  registry.reload(false);
  EXPECT_EQ(registry.devRebuildCount(), 2);
  EXPECT_NE(registry.lastSourceSignature(), signature);
  EXPECT_EQ(published, 1);
  EXPECT_TRUE(registry.loadDiagnostics().get().empty());
  EXPECT_EQ(ids(registry.themes().get()), (std::vector<kf::Text>{u"base", u"mended"}));

  // A forced reload of the same files replaces the list even though nothing changed; the
  // observers hear nothing since the list is equal.
  registry.reload(true);
  EXPECT_EQ(registry.devRebuildCount(), 3);
  EXPECT_EQ(published, 1);
}

TEST_F(ThemeRegistryTest, aSystemColourChangeRebuildsThemesThatUseThem) {
  write(resources() / "system-light.json",
        themeJson("system-light", false,
                  R"j(, "palette": {"accent.primary": "alpha(system:systemBlue, 50%)"})j"));
  // The raw string needs the delimiter j because its text contains )" after 50%, which would end a
  // plain R"( literal early.
  ThemeRegistry registry(resources(), systemColors_);
  // A copy taken before the switch, since the rebuild replaces the theme it came from.
  const PlatformColor before = registry.theme(u"system-light").move;
  int published = 0;
  registry.themes().changed().connect([&] { ++published; });

  // The registry listens to the colours, so this alone rebuilds and publishes, with no call to
  // reload().
  systemColors_.setDark(true);
  EXPECT_EQ(registry.devRebuildCount(), 1);
  EXPECT_EQ(published, 1);
  EXPECT_NE(registry.theme(u"system-light").move, before);
}

TEST_F(ThemeRegistryTest, aThemeAsInUseTakesTheSystemColoursOfItsOwnAppearance) {
  const std::string tinted = R"j(, "palette": {"accent.primary": "alpha(system:textColor, 50%)"})j";
  write(resources() / "tinted-light.json", themeJson("tinted-light", false, tinted));
  write(resources() / "tinted-dark.json", themeJson("tinted-dark", true, tinted));
  write(resources() / "plain.json", themeJson("plain", true));
  ThemeRegistry registry(resources(), systemColors_);
  // The text colour is black in the light appearance and white in the dark one.
  struct Case {
    const char* id;
    bool currentDark;
    double channel;  // of the grey the theme's tint draws with while in use
  };
  // Both tinted themes are tried under both appearances, and the expected grey depends on the
  // theme alone: tinted-dark draws white even while the current appearance is light.
  const Case cases[] = {
      {"tinted-dark", false, 1.0},
      {"tinted-dark", true, 1.0},
      {"tinted-light", true, 0.0},
      {"tinted-light", false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.currentDark ? " under dark" : " under light"));
    systemColors_.setDark(c.currentDark);
    const Theme inUse = registry.asInUse(registry.theme(kf::toUtf16(c.id)));
    EXPECT_EQ(inUse.id, kf::toUtf16(c.id));
    // In use, the tint has to be a concrete colour. get_if gives null if the variant holds another
    // kind, and the fatal check keeps the lines below from dereferencing it.
    const auto* tint = std::get_if<kf::Rgba>(&inUse.move);
    ASSERT_NE(tint, nullptr);
    EXPECT_NEAR(tint->red, c.channel, 1e-3);
    EXPECT_NEAR(tint->blue, c.channel, 1e-3);
    // The 50% of alpha() ends up in the alpha channel and leaves red and blue alone.
    EXPECT_NEAR(tint->alpha, 0.5, 1e-3);
  }
  // A theme of concrete colours is the same in use and listed.
  const Theme plain = registry.theme(u"plain");
  EXPECT_EQ(registry.asInUse(plain), plain);
}

TEST_F(ThemeRegistryTest, outsizedAndDeeplyChainedVaultThemesLoadInBoundedTime) {
  write(resources() / "base.json", themeJson("base", false));
  // One byte over the limit, so the file is rejected for its size.
  write(vault() / "huge.json", std::string(ThemeRegistry::maxThemeFileBytes + 1, ' '));

  // Sixty tokens, each naming the one below twice: unbounded re-evaluation would take 2^60
  // steps. Sixty levels fit under the depth cap, so the theme loads.
  std::string tokens = "\"t0\": \"#336699\"";
  // For n = 1 this adds "t1": "mix({t0}, {t0}, 50%)". Both halves are the same colour, so the
  // chain adds depth without changing the result.
  for (int n = 1; n < 60; ++n) {
    tokens += ", \"t" + std::to_string(n) + "\": \"mix({t" + std::to_string(n - 1) + "}, {t" +
              std::to_string(n - 1) + "}, 50%)\"";
  }
  std::string chained = themeJson("chained", true);
  // 11 is the length of "tokens": { with its quotes, so the chain goes in right behind the brace;
  // the trailing comma separates it from the existing "bg".
  chained.replace(chained.find("\"tokens\": {") + 11, 0, tokens + ", ");
  // 20 is the length of the text being replaced. find() stops at the first match, the editor's
  // background, which makes the theme depend on the top of the chain.
  chained.replace(chained.find("\"background\": \"{bg}\""), 20, "\"background\": \"{t59}\"");
  write(vault() / "chained.json", chained);

  ThemeRegistry registry(resources(), systemColors_);
  registry.userThemesDirectory().set(vault());
  registry.reload(true);
  EXPECT_EQ(ids(registry.themes().get()), (std::vector<kf::Text>{u"base", u"chained"}));
  const auto diagnostics = registry.loadDiagnostics().get();
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].filename, u"huge.json");

  // An oversized file is never read, but its size counts: a new one is published by an
  // unforced reload with its diagnostic.
  const int64_t signature = registry.lastSourceSignature();
  // Same name, same size, other bytes: the signature does not move, because the content of an
  // oversized file is not looked at.
  write(vault() / "huge.json", std::string(ThemeRegistry::maxThemeFileBytes + 1, '\n'));
  registry.reload(false);
  EXPECT_EQ(registry.lastSourceSignature(), signature);
  write(vault() / "huger.json", std::string(ThemeRegistry::maxThemeFileBytes + 2, ' '));
  registry.reload(false);
  EXPECT_NE(registry.lastSourceSignature(), signature);
  EXPECT_EQ(registry.loadDiagnostics().get().size(), 2u);
}

TEST_F(ThemeRegistryTest, listingSkipsHiddenUpperCaseAndNestedEntries) {
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ThemeRegistry::loadUserThemeFiles(root_ / "missing").empty());
  // The files are empty yet still listed, so listing goes by name and kind and leaves the content
  // to the loader. b.json is written first, and the result is sorted all the same.
  write(vault() / "b.json", "");
  write(vault() / "a.json", "");
  write(vault() / "c.JSON", "");
  write(vault() / ".d.json", "");
  write(vault() / "e.json.txt", "");
  write(vault() / "f" / "g.json", "");
  // A directory with a fitting name is left out too, so the extension alone is not enough.
  fs::create_directories(vault() / "folder.json");
  EXPECT_EQ(ThemeRegistry::loadUserThemeFiles(vault()),
            (std::vector<fs::path>{vault() / "a.json", vault() / "b.json"}));
}

TEST(ThemeRegistryStats, roundTripsThroughJson) {
  // The times are exact in binary, so comparing for equality after the round trip does not hinge
  // on rounding.
  const ThemeRegistry::AssembleStats stats{
      .ingestMs = 1.5, .resolveMs = 0.25, .totalMs = 2, .themeCount = 20, .diagnosticCount = 1};
  const kf::Json json = stats.toJson();
  ASSERT_TRUE(json.ifObject());
  // One member for each of the five fields.
  EXPECT_EQ(json.ifObject()->size(), 5u);
  EXPECT_EQ(ThemeRegistry::AssembleStats::fromJson(json), stats);
  // JSON that is not an object gives nullopt, not statistics filled with zeros.
  EXPECT_EQ(ThemeRegistry::AssembleStats::fromJson(kf::Json("x")), std::nullopt);
}

}  // namespace
}  // namespace kestrow::themes
