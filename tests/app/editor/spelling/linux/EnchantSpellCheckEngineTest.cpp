/*
 * Runs the Enchant engine on real dictionaries and checks how the languages to use are chosen. The
 * tests need an installed en_US dictionary; others are written as small files into a temporary
 * configuration folder, which is set up before the first test and emptied around those that write
 * to it. Engines in a test share one ignore list, and changes to it or to the personal word list
 * must show in the next check. The language tests need no engine: they go from the setting or the
 * environment to tags, and from tags to installed dictionaries.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/editor/spelling/linux/EnchantSpellCheckEngine.h"
#include "platform/base/Defaults.h"

namespace kestrow::platform {
namespace {

// Enchant keeps the personal word lists under the user's configuration folder, which GLib reads
// once per process: point it at a folder of our own before anything asks.
const std::filesystem::path& configFolder() {
  // The static runs the lambda once, so each caller gets the same folder and the environment is
  // set a single time.
  static const std::filesystem::path folder = [] {
    // mkdtemp writes the folder's real name over the six X characters, so the pattern has to be a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-enchant-XXXXXX");
    std::filesystem::path made = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
    // Removed at exit through a plain copy: the path object may be gone by then.
    static char kept[4096];
    // A static array starts as zeros, and copying at most one byte less than its size leaves the
    // closing zero in place.
    made.string().copy(kept, sizeof kept - 1);
    // atexit takes a plain function pointer, so the lambda can capture nothing and reaches the
    // path through the static array.
    std::atexit([] {
      // With an error code remove_all reports a failure instead of throwing; an exception leaving
      // an exit handler would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(kept, ignored);
    });
    return made;
  }();
  return folder;
}
// Initialising this reference calls configFolder before main starts the tests, so the variable is
// set before any engine exists.
[[maybe_unused]] const std::filesystem::path& configuredEarly = configFolder();

class EnchantSpellCheckEngineTest : public ::testing::Test {
 protected:
  // Learned words and test dictionaries live in this folder. Clearing it before and after keeps a
  // word learned in one test from being accepted in the next.
  void SetUp() override { std::filesystem::remove_all(configFolder() / "enchant"); }
  void TearDown() override { std::filesystem::remove_all(configFolder() / "enchant"); }

  // Engines are locals of the test bodies, so this list outlives them, and a test may change it
  // after the engine is built.
  editor::SpellDocumentIgnoreList ignoreList;
};

TEST_F(EnchantSpellCheckEngineTest, reportsTheRangesOfRejectedWords) {
  EnchantSpellCheckEngine engine({"en_US"}, ignoreList);
  ASSERT_EQ(engine.languages(), std::vector<std::string>{"en_US"});
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<kf::Range> ranges;
  };
  // Ranges are a location and a length in UTF-16 units. "The quick " fills units 0 to 9, so brwn
  // is {10, 4}; the emoji takes two units and the space one, so the word after it starts at 3.
  const Case cases[] = {
      {.name = "one wrong word", .text = u"The quick brwn fox", .ranges = {{10, 4}}},
      {.name = "spaces and tabs only", .text = u"  \t ", .ranges = {}},
      {.name = "a newline only", .text = u"\n", .ranges = {}},
      {.name = "UTF-16 columns after an emoji", .text = u"🎉 wrold", .ranges = {{3, 5}}},
      {.name = "typographic apostrophe", .text = u"don’t stop", .ranges = {}},
      {.name = "numbers and punctuation", .text = u"12345, 3.14 — OK!", .ranges = {}},
      {.name = "two wrong words", .text = u"wrold\tbrwn", .ranges = {{0, 5}, {6, 4}}},
      {.name = "the application's name", .text = u"# Welcome to Kestrow", .ranges = {}},
      {.name = "durations and ordinals", .text = u"break {: 5m} then 1hr 30min, 2nd", .ranges = {}},
      {.name = "a wrong word beside a duration", .text = u"5m brwn", .ranges = {{3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine.check(c.text), c.ranges);
  }
}

TEST_F(EnchantSpellCheckEngineTest, answersEachTextAsAFreshEngineWould) {
  // One engine checks every line of a note in turn: nothing of a text checked before, longer
  // or shorter, leaks into the ranges of the next.
  const kf::Text texts[] = {u"A longer line with a wrold and brwn fox at its very end", u"brwn",
                            u"", u"  ", u"wrold 🎉 brwn", u"fine words only",
                            u"A longer line with a wrold and brwn fox at its very end"};
  EnchantSpellCheckEngine shared({"en_US"}, ignoreList);
  for (const kf::Text& text : texts) {
    SCOPED_TRACE(kf::toUtf8(text));
    // The fresh engine has seen no other text, so its answer is the reference. The last text
    // repeats the first, which also covers an answer given again after shorter and empty texts.
    EnchantSpellCheckEngine fresh({"en_US"}, ignoreList);
    EXPECT_EQ(shared.check(text), fresh.check(text));
  }
}

TEST_F(EnchantSpellCheckEngineTest, ignoredWordsPassBeforeAnyDictionaryIsAsked) {
  EnchantSpellCheckEngine engine({"en_US"}, ignoreList);
  // The word is ignored after the engine was built and still counts at the next check. Only wrold
  // is left, at 5 after four letters and a space.
  ignoreList.ignore(u"brwn");
  EXPECT_EQ(engine.check(u"brwn wrold"), (std::vector<kf::Range>{{5, 5}}));
  // Setting the words replaces the whole list: brwn, ignored a moment ago, is reported again while
  // wrold now passes.
  ignoreList.setIgnoredWords({u"wrold"});
  EXPECT_EQ(engine.check(u"brwn wrold"), (std::vector<kf::Range>{{0, 4}}));
  ignoreList.setIgnoredWords({});
  EXPECT_EQ(engine.check(u"brwn wrold").size(), 2u);
}

TEST_F(EnchantSpellCheckEngineTest, learnsIntoThePersonalWordList) {
  EnchantSpellCheckEngine engine({"en_US"}, ignoreList);
  // The word is nine units long and stands alone, so its rejection is the single range {0, 9}.
  const std::vector<kf::Range> rejected{{0, 9}};
  EXPECT_FALSE(engine.hasLearned(u"kestrowly"));
  // Answered once before it is learned: the learning still counts at once.
  EXPECT_EQ(engine.check(u"kestrowly"), rejected);
  engine.learn(u"kestrowly");
  EXPECT_TRUE(engine.hasLearned(u"kestrowly"));
  EXPECT_TRUE(engine.check(u"kestrowly").empty());
  // The file's place shows that learning wrote to the test's folder and not to the personal list
  // of whoever runs the tests.
  EXPECT_TRUE(std::filesystem::exists(configFolder() / "enchant" / "en_US.dic"));

  // Another engine of the process reads the same list.
  EnchantSpellCheckEngine other({"en_US"}, ignoreList);
  EXPECT_TRUE(other.hasLearned(u"kestrowly"));
  EXPECT_TRUE(other.check(u"kestrowly").empty());

  // The word was accepted just before, so unlearning must also undo an answer already given.
  engine.unlearn(u"kestrowly");
  EXPECT_FALSE(engine.hasLearned(u"kestrowly"));
  EXPECT_EQ(engine.check(u"kestrowly"), rejected);
}

TEST_F(EnchantSpellCheckEngineTest, guessesReplacements) {
  EnchantSpellCheckEngine engine({"en_US"}, ignoreList);
  auto guesses = engine.guesses(u"teh");
  // Only the presence of the expected word is checked, since the other guesses and their order
  // depend on the installed dictionary.
  EXPECT_NE(std::find(guesses.begin(), guesses.end(), u"the"), guesses.end());
  EXPECT_TRUE(engine.guesses(u"").empty());
}

TEST_F(EnchantSpellCheckEngineTest, aWordPassesWhenAnyDictionaryAcceptsIt) {
  // A one-word hunspell dictionary of the user's own.
  const auto folder = configFolder() / "enchant" / "hunspell";
  std::filesystem::create_directories(folder);
  // Hunspell needs both files: the .aff names the encoding, and the .dic starts with its number of
  // words, here 1, followed by the words.
  std::ofstream(folder / "xx_TEST.aff") << "SET UTF-8\n";
  std::ofstream(folder / "xx_TEST.dic") << "1\nbrwn\n";
  EnchantSpellCheckEngine engine({"en_US", "zz_NONE", "xx_TEST"}, ignoreList);
  // A tag without a dictionary is left out, and the others keep the order asked for.
  ASSERT_EQ(engine.languages(), (std::vector<std::string>{"en_US", "xx_TEST"}));
  // brwn is unknown to en_US but listed in xx_TEST, so it passes; wrold is in neither and is
  // reported at 5.
  EXPECT_EQ(engine.check(u"brwn wrold fox"), (std::vector<kf::Range>{{5, 5}}));
}

TEST_F(EnchantSpellCheckEngineTest, withoutDictionariesEveryWordPasses) {
  EnchantSpellCheckEngine engine({"zz_NONE"}, ignoreList);
  EXPECT_TRUE(engine.languages().empty());
  EXPECT_TRUE(engine.check(u"brwn wrold").empty());
  EXPECT_TRUE(engine.guesses(u"brwn").empty());
  // With no dictionary there is no personal list to write to, so learning changes nothing and must
  // not fail.
  engine.learn(u"brwn");
  EXPECT_FALSE(engine.hasLearned(u"brwn"));
}

TEST(SpellCheckLanguages, comeFromTheSettingElseTheUsersLanguages) {
  kf::Defaults settings("spelling-languages-test",
                        std::filesystem::temp_directory_path() / "kestrow-unsaved");
  // With no installed dictionaries to match against, the tags come back as they were read.
  const std::vector<std::string> none;
  ::setenv("LANGUAGE", "fr_FR:de", 1);
  // LANGUAGE separates its tags by colons, in order of preference. The setting below uses commas,
  // and the spaces around its tags are dropped.
  EXPECT_EQ(spellCheckLanguages(settings, none), (std::vector<std::string>{"fr_FR", "de"}));
  settings.set(std::string(spellCheckLanguagesKey), kf::PlistValue(std::string("en_US, de_DE")));
  // LANGUAGE is still set here, so this shows that the setting wins over it.
  EXPECT_EQ(spellCheckLanguages(settings, none), (std::vector<std::string>{"en_US", "de_DE"}));
  // A blank setting counts as none, and the C locale names no language, so the answer falls back
  // to en_US.
  settings.set(std::string(spellCheckLanguagesKey), kf::PlistValue(std::string(" ")));
  ::unsetenv("LANGUAGE");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(spellCheckLanguages(settings, none), std::vector<std::string>{"en_US"});
  ::unsetenv("LC_ALL");
}

TEST(SpellCheckLanguages, theUsersLanguagesFindAnInstalledDictionaryAndTheSettingStaysAsItIs) {
  kf::Defaults settings("spelling-languages-installed-test",
                        std::filesystem::temp_directory_path() / "kestrow-unsaved");
  const std::vector<std::string> installed{"de_DE", "en_US"};
  ::setenv("LANGUAGE", "en", 1);
  ::setenv("LC_ALL", "en_GB.UTF-8", 1);
  // Neither a bare en nor en_GB is installed, so the user's English is served by en_US.
  EXPECT_EQ(spellCheckLanguages(settings, installed), std::vector<std::string>{"en_US"});
  settings.set(std::string(spellCheckLanguagesKey), kf::PlistValue(std::string("en_GB")));
  // The same en_GB given in the setting is kept although it is not installed: only the user's own
  // languages are matched to dictionaries.
  EXPECT_EQ(spellCheckLanguages(settings, installed), std::vector<std::string>{"en_GB"});
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
}

TEST(InstalledSpellingLanguages, matchTheUsersTagsToInstalledDictionaries) {
  using Tags = std::vector<std::string>;
  struct Case {
    Tags wanted;
    // The order here must not decide the result; several cases list dictionaries out of the order
    // in which they are chosen.
    Tags installed;
    Tags chosen;
  };
  // A bare tag may take its region from another language's tag: with en and fr_CA wanted, en looks
  // for CA and finds en_CA, while fr_CA has no dictionary and stays as it is. With en_GB, en and
  // de over en_US and de_DE, the first two both reach en_US, which is given once, and de reaches
  // de_DE.
  const std::vector<Case> cases{
      // Installed as asked, in the asked order.
      {{"de_DE", "en_US"}, {"en_US", "de_DE"}, {"de_DE", "en_US"}},
      {{"en-GB"}, {"en_GB", "en_US"}, {"en_GB"}},
      // A region not installed: another of the language, English's own default first.
      {{"en_GB"}, {"en_US"}, {"en_US"}},
      {{"en_AU"}, {"en_ZA", "en_GB", "en_US"}, {"en_US"}},
      {{"de_AT"}, {"de_CH", "de_DE"}, {"de_DE"}},
      {{"pt_BR"}, {"pt_PT"}, {"pt_PT"}},
      // A bare language: the user's region, else the language's own, else the first by name.
      {{"en", "en_GB"}, {"en_US", "en_GB"}, {"en_GB"}},
      {{"en", "fr_CA"}, {"en_US", "en_CA"}, {"en_CA", "fr_CA"}},
      {{"en"}, {"en_GB", "en_US", "en_AU"}, {"en_US"}},
      {{"en"}, {"en_GB", "en_AU"}, {"en_AU"}},
      {{"fr"}, {"fr_CA", "fr_FR"}, {"fr_FR"}},
      {{"fr"}, {"fr"}, {"fr"}},
      {{"sv"}, {"sv_FI"}, {"sv_FI"}},
      // Two tags served by one dictionary give it once.
      {{"en_GB", "en", "de"}, {"en_US", "de_DE"}, {"en_US", "de_DE"}},
      // No dictionary of the language: the tag stays, for the engine to report.
      {{"nl_NL", "en"}, {"en_US"}, {"nl_NL", "en_US"}},
      {{"en"}, {}, {"en"}},
      // A language is matched whole, not by its first letters.
      {{"e"}, {"en_US"}, {"e"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installedSpellingLanguages(c.wanted, c.installed), c.chosen)
        << ::testing::PrintToString(c.wanted) << " over " << ::testing::PrintToString(c.installed);
  }
}

TEST(InstalledSpellingLanguages, listsWhatEnchantCanLoad) {
  const auto folder = configFolder() / "enchant" / "hunspell";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "xx_TEST.aff") << "SET UTF-8\n";
  std::ofstream(folder / "xx_TEST.dic") << "1\nbrwn\n";
  const auto installed = installedSpellingDictionaries();
  // This test has no fixture to tidy up after it, so it removes the dictionary itself, before the
  // expectations.
  std::filesystem::remove_all(configFolder() / "enchant");
  // The other entries depend on the machine, so only the test's own dictionary and the sorting are
  // checked.
  EXPECT_NE(std::find(installed.begin(), installed.end(), "xx_TEST"), installed.end());
  EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
}

}  // namespace
}  // namespace kestrow::platform
