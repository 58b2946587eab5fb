/*
 * Checks a settings store that keeps typed values in one JSON file per suite: how values convert
 * when read, what the file looks like, and what happens when it is damaged, newer, blocked or
 * rewritten by another program. Most tests follow one path: put bytes in the file, open a store on
 * it, change a value, synchronize, then read the result back through a fresh store or as raw text.
 * A set changes memory at once, while the file changes at synchronize.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/Defaults.h"
#include "platform/base/JsonReader.h"

namespace {

namespace fs = std::filesystem;
using kf::Defaults;
using kf::PlistValue;

class DefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    // SetUp removes this folder without creating it again, so a test starts with no folder and
    // either writeFile or the first save has to make it.
    folder_ =
        fs::temp_directory_path() / ("kestrow-defaults-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode leaves the bytes as they stand, which the exact comparisons need. A file that
  // cannot be opened comes back as an empty string.
  std::string readFile(const fs::path& path) const {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }
  void writeFile(const fs::path& path, std::string_view bytes) const {
    fs::create_directories(path.parent_path());
    // The temporary stream truncates the old contents and closes at the end of the statement, so a
    // store opened on the next line sees the whole file.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path folder_;
};

TEST_F(DefaultsTest, typedReadsFollowThePlatformRules) {
  Defaults store("reads", folder_);
  // 2^53 + 1 = 9007199254740993 is the first positive integer a double cannot hold. It shows that
  // integers are not passed through a double on their way in or out.
  const int64_t beyondDouble = (int64_t{1} << 53) + 1;
  store.set("boolTrue", true);
  store.set("int0", 0);
  store.set("int1", 1);
  store.set("int2", 2);
  store.set("big", beyondDouble);
  store.set("half", 2.5);
  store.set("negative", -7.9);
  store.set("YES", "YES");
  store.set("true", "true");
  store.set("one", "1");
  store.set("yes", "yes");
  store.set("numberText", " 42.5px");
  store.set("data", kf::Data{"\x01\x02"});
  store.set("date", kf::DefaultsDate{86400.5});
  store.set("list", kf::PlistArray{1, "two"});
  store.set("map", kf::PlistDictionary{{"k", true}});

  // One key with the expected result of each read. The forKey reads of bool, integer and double
  // convert and fall back to false or 0; the stored reads answer only when the value fits the
  // type, so nullopt there means "absent or of another kind".
  struct Case {
    std::string key;
    bool boolForKey;
    std::optional<bool> storedBool;
    int64_t integerForKey;
    double doubleForKey;
    std::optional<double> storedDouble;
    std::optional<std::string> stringForKey;
  };
  // The integer 2 is true when converted, but no stored bool; 0 and 1 are both. The big integer
  // has no stored double because the conversion would lose its last digit. Text is case-sensitive,
  // so "YES" is true and "yes" is not. Numbers in text skip leading space and stop at the first
  // foreign character, so " 42.5px" gives 42.5 and, cut toward zero, 42; likewise -7.9 gives -7.
  const Case cases[] = {
      {"absent", false, std::nullopt, 0, 0, std::nullopt, std::nullopt},
      {"boolTrue", true, true, 1, 1, std::nullopt, "1"},
      {"int0", false, false, 0, 0, 0.0, "0"},
      {"int1", true, true, 1, 1, 1.0, "1"},
      {"int2", true, std::nullopt, 2, 2, 2.0, "2"},
      {"big", true, std::nullopt, beyondDouble, static_cast<double>(beyondDouble), std::nullopt,
       std::to_string(beyondDouble)},
      {"half", true, std::nullopt, 2, 2.5, 2.5, "2.5"},
      {"negative", true, std::nullopt, -7, -7.9, -7.9, "-7.9"},
      {"YES", true, std::nullopt, 0, 0, std::nullopt, "YES"},
      {"true", true, std::nullopt, 0, 0, std::nullopt, "true"},
      {"one", true, std::nullopt, 1, 1, std::nullopt, "1"},
      {"yes", false, std::nullopt, 0, 0, std::nullopt, "yes"},
      {"numberText", false, std::nullopt, 42, 42.5, std::nullopt, " 42.5px"},
      {"data", false, std::nullopt, 0, 0, std::nullopt, std::nullopt},
      {"date", false, std::nullopt, 0, 0, std::nullopt, std::nullopt},
      {"list", false, std::nullopt, 0, 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.boolForKey(c.key), c.boolForKey);
    EXPECT_EQ(store.storedBool(c.key), c.storedBool);
    EXPECT_EQ(store.integerForKey(c.key), c.integerForKey);
    EXPECT_EQ(store.doubleForKey(c.key), c.doubleForKey);
    EXPECT_EQ(store.storedDouble(c.key), c.storedDouble);
    EXPECT_EQ(store.stringForKey(c.key), c.stringForKey);
  }
  EXPECT_EQ(store.dataForKey("data"), kf::Data{"\x01\x02"});
  // The typed getters for data, arrays and dictionaries do not convert: a value of another kind
  // reads as absent.
  EXPECT_EQ(store.dataForKey("list"), std::nullopt);
  EXPECT_EQ(store.arrayForKey("list"), (kf::PlistArray{1, "two"}));
  EXPECT_EQ(store.dictionaryForKey("map"), (kf::PlistDictionary{{"k", true}}));
  EXPECT_EQ(store.dictionaryForKey("list"), std::nullopt);
  EXPECT_EQ(store.object("date"), PlistValue(kf::DefaultsDate{86400.5}));
}

TEST_F(DefaultsTest, registrationDomainAnswersReadsButIsNeverSaved) {
  Defaults store("registered", folder_);
  // Registered values lie beneath the set ones. They answer while a key has no value of its own,
  // and they leave the store clean because there is nothing to write.
  store.registerDefaults({{"smartTypography", true}, {"renderedFontSize", 15}});
  EXPECT_EQ(store.storedBool("smartTypography"), true);
  EXPECT_EQ(store.storedDouble("renderedFontSize"), 15.0);
  EXPECT_FALSE(store.isDirty());

  store.set("smartTypography", false);
  EXPECT_EQ(store.storedBool("smartTypography"), false);
  ASSERT_TRUE(store.synchronize());
  Defaults reloaded("registered", folder_);
  EXPECT_EQ(reloaded.storedBool("smartTypography"), false);
  // The font size was registered but never set, so it did not reach the file, and the new store
  // has no registration of its own to answer with.
  EXPECT_EQ(reloaded.object("renderedFontSize"), std::nullopt);

  store.remove("smartTypography");
  EXPECT_EQ(store.storedBool("smartTypography"), true);  // the registered value shows again
}

TEST_F(DefaultsTest, everySetAndRemoveEmitsChanged) {
  Defaults store("notify", folder_);
  std::vector<std::string> keys;
  // The signal carries the key only; a listener that needs the new value has to read it from the
  // store.
  auto connection = store.changed.connect([&](const std::string& key) { keys.push_back(key); });
  store.set("a", 1);
  store.set("a", 1);  // unchanged, still announced, but nothing to save
  store.remove("b");  // absent, still announced
  store.remove("a");
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "a", "b", "a"}));
  // The key is absent again, as it was at the start, but the store still counts as changed.
  EXPECT_TRUE(store.isDirty());
  connection.disconnect();
}

TEST_F(DefaultsTest, savesAtomicallyAndReloadsEveryKind) {
  // One value of each kind, chosen at the edges: the smallest integer, a fraction with no exact
  // binary form, non-finite doubles that plain JSON numbers cannot express, text with quotes and
  // non-ASCII letters, a date before the reference point, and empty containers. The data is built
  // with an explicit length of 2 because its first byte is zero and would otherwise end the
  // string.
  kf::PlistDictionary all{
      {"bool", false},
      {"int", std::numeric_limits<int64_t>::min()},
      {"double", 0.1},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"inf", -std::numeric_limits<double>::infinity()},
      {"string", "Cr\xC3\xA8me / \"quoted\""},
      {"data", kf::Data{std::string("\0\xFF", 2)}},
      {"date", kf::DefaultsDate{-0.25}},
      {"array", kf::PlistArray{true, kf::PlistArray{}, kf::PlistDictionary{}}},
      {"dict", kf::PlistDictionary{{"z", 1}, {"a", kf::PlistDictionary{{"deep", "x"}}}}},
  };
  {
    Defaults store("com.example.suite", folder_);
    EXPECT_EQ(store.loadError(), std::nullopt);
    for (const auto& [key, value] : all) store.set(key, value);
    EXPECT_TRUE(store.isDirty());
    auto saved = store.synchronize();
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_FALSE(store.isDirty());
  }
  const fs::path file = folder_ / "com.example.suite.json";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
            1);  // no temp left
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the file must have mode 0666 & ~022 = 0644, the mode of an ordinarily created file, not
  // the owner-only mode usual for temporary files.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  EXPECT_TRUE(kf::parseJson(readFile(file)));

  Defaults reloaded("com.example.suite", folder_);
  EXPECT_EQ(reloaded.loadError(), std::nullopt);
  for (const auto& [key, value] : all) {
    SCOPED_TRACE(key);
    auto stored = reloaded.object(key);
    ASSERT_TRUE(stored);
    // NaN is unequal to itself, so it cannot go through the comparison used for the other kinds.
    if (key == "nan") {
      EXPECT_TRUE(std::isnan(*stored->getIf<double>()));
    } else {
      EXPECT_EQ(*stored, value);
    }
  }
  EXPECT_FALSE(reloaded.isDirty());
}

TEST_F(DefaultsTest, writesTaggedPrettySortedJson) {
  Defaults store("format", folder_);
  // The keys are set in reverse order, so the expected text shows that the file is sorted by key
  // and not by time of change.
  store.set("b", kf::PlistArray{1.5});
  store.set("a", kf::Data{"hi"});
  ASSERT_TRUE(store.synchronize());
  // Each value is an object with one member, whose name is the type; this applies inside arrays
  // too. "hi" becomes the Base64 text "aGk=". The comparison is byte for byte and allows no
  // newline at the end.
  EXPECT_EQ(readFile(folder_ / "format.json"),
            "{\n"
            "  \"values\" : {\n"
            "    \"a\" : {\n"
            "      \"data\" : \"aGk=\"\n"
            "    },\n"
            "    \"b\" : {\n"
            "      \"array\" : [\n"
            "        {\n"
            "          \"double\" : 1.5\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  },\n"
            "  \"version\" : 1\n"
            "}");
}

TEST_F(DefaultsTest, unparseableFileIsCopiedAsideBeforeTheFirstSave) {
  struct Case {
    std::string name;
    std::string contents;
  };
  // Only the first case is broken JSON. The others parse but lack the frame a settings file needs:
  // an object with a version of at least 1 and an object of values.
  const Case cases[] = {
      {"cut short", "{\"version\":1,\"values\":{\"a\":{\"int\":1},\"b\":{\"str"},
      {"not an object", "[1]"},
      {"no version", R"({"values":{}})"},
      {"version zero", R"({"version":0,"values":{}})"},
      {"values not an object", R"({"version":1,"values":[]})"},
  };
  const fs::path file = folder_ / "broken.json";
  int copies = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // From the second round on, this replaces the good file saved by the round before, while the
    // copies set aside stay in the folder and push the numbering on.
    writeFile(file, c.contents);
    Defaults store("broken", folder_);
    ASSERT_TRUE(store.loadError());
    EXPECT_EQ(store.loadError()->code, kf::DefaultsError::Code::corrupted);
    // The first case holds a complete value for this key before the cut, yet nothing is salvaged
    // from a file that does not parse as a whole.
    EXPECT_EQ(store.object("a"), std::nullopt);
    // Each unparseable file gets a copy of its own; older copies stay as they were.
    ++copies;
    // The first copy has no number and the second ends in -2, so the number is the count of
    // copies.
    const fs::path expected =
        folder_ / (copies == 1 ? "broken.json.unreadable"
                               : "broken.json.unreadable-" + std::to_string(copies));
    ASSERT_EQ(store.setAsidePath(), expected);
    EXPECT_EQ(readFile(expected), c.contents);
    EXPECT_EQ(readFile(file), c.contents);  // nothing to save yet: left alone
    store.set("a", true);
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(Defaults("broken", folder_).storedBool("a"), true);
  }
  // The first copy still holds the first contents after four more rounds, so no later copy was
  // written over it.
  EXPECT_EQ(readFile(folder_ / "broken.json.unreadable"), cases[0].contents);
}

TEST_F(DefaultsTest, unreadableValuesFallBackAndAreWrittenBackAsTheyStand) {
  // One value this version cannot read spoils nothing else, and survives a save.
  const std::string bad[] = {
      R"(1)",                                   // untagged
      R"({"set":[1,2]})",                       // a tag of a later version
      R"({"data":"!!"})",                       // bad Base64
      R"({"int":1.5})",                         // a fraction as an integer
      R"({"array":[{"int":1},{"odd":true}]})",  // one bad element inside
      R"({"string":"x","int":2})",              // two tags
  };
  const fs::path file = folder_ / "mixed.json";
  for (const std::string& value : bad) {
    SCOPED_TRACE(value);
    // The bad value stands between two good ones, so a reader that gave up at it would lose the
    // second.
    writeFile(file, R"({"version":1,"values":{"good":{"int":7},"odd":)" + value +
                        R"(,"other":{"string":"kept"}}})");
    Defaults store("mixed", folder_);
    EXPECT_FALSE(store.loadError());
    EXPECT_EQ(store.integerForKey("good"), 7);
    EXPECT_EQ(store.stringForKey("other"), "kept");
    EXPECT_EQ(store.object("odd"), std::nullopt);
    // The key reads as absent, but it is listed here, which is how a caller can tell it from one
    // that was never there.
    EXPECT_EQ(store.unreadableKeys(), std::vector<std::string>{"odd"});

    store.set("good", 8);
    ASSERT_TRUE(store.synchronize());
    auto saved = kf::parseJson(readFile(file));
    ASSERT_TRUE(saved);
    const kf::Json* values = saved->ifObject()->find("values");
    ASSERT_NE(values, nullptr);
    // The parsed values are compared and not the text, since a save lays out the whole file
    // afresh.
    EXPECT_EQ(*values->ifObject()->find("odd"), *kf::parseJson(value));
    EXPECT_EQ(Defaults("mixed", folder_).integerForKey("good"), 8);
  }
  // Setting or removing the key replaces what could not be read.
  Defaults store("mixed", folder_);
  // The file still holds the last bad value of the loop under this key. An explicit set takes its
  // place, so the raw value is not written back.
  store.set("odd", "mine");
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(Defaults("mixed", folder_).stringForKey("odd"), "mine");
  writeFile(file, R"({"version":1,"values":{"odd":{"set":[]}}})");
  Defaults removing("mixed", folder_);
  removing.remove("odd");
  ASSERT_TRUE(removing.synchronize());
  // The search covers the whole text, so neither the key nor its old raw value may remain.
  EXPECT_EQ(readFile(file).find("odd"), std::string::npos);
}

TEST_F(DefaultsTest, laterVersionIsReadAsFarAsPossibleAndKeptWhole) {
  const fs::path file = folder_ / "later.json";
  // Three things come from a later format: the version number, a top-level member and a value tag.
  // None of them makes the load fail.
  writeFile(file, R"({"version":3,"profile":{"name":"work"},)"
                  R"("values":{"size":{"double":14},"shape":{"vector":[1,2]}}})");
  Defaults store("later", folder_);
  EXPECT_FALSE(store.loadError());
  EXPECT_EQ(store.fileVersionRead(), 3);
  EXPECT_EQ(store.doubleForKey("size"), 14);
  store.set("size", 16.0);
  ASSERT_TRUE(store.synchronize());
  auto saved = kf::parseJson(readFile(file));
  ASSERT_TRUE(saved);
  // Only the size differs from the original. The version stays 3; writing 1 would label the file
  // as older than what it still contains.
  EXPECT_EQ(*saved, *kf::parseJson(R"({"version":3,"profile":{"name":"work"},)"
                                   R"("values":{"size":{"double":16},"shape":{"vector":[1,2]}}})"));
}

TEST_F(DefaultsTest, fileThatCannotBeReadIsNeverReplaced) {
  const fs::path file = folder_ / "locked.json";
  fs::create_directories(file);  // a folder where the file should be: reading fails
  Defaults store("locked", folder_);
  ASSERT_TRUE(store.loadError());
  // Unreadable differs from corrupted: the bytes were never seen, so no copy could be set aside,
  // and a save must refuse instead of replacing contents nobody knows.
  EXPECT_EQ(store.loadError()->code, kf::DefaultsError::Code::unreadable);
  store.set("a", 1);
  auto saved = store.synchronize();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, kf::DefaultsError::Code::writeFailed);
  EXPECT_TRUE(store.saveError());
  EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(DefaultsTest, outsideChangeIsTakenInBeforeTheNextSave) {
  const fs::path file = folder_ / "shared.json";
  // Each key plays one part in the merge: one changed outside, one changed on both sides, one
  // removed outside and one left the same.
  writeFile(file, R"({"version":1,"values":{"size":{"int":20},"mine":{"int":1},)"
                  R"("gone":{"bool":true},"same":{"string":"s"}}})");
  Defaults store("shared", folder_);
  std::vector<std::string> changedKeys;
  // The returned connection is not kept, and the listener is still called.
  store.changed.connect([&](const std::string& key) { changedKeys.push_back(key); });

  // Another program rewrites the file; this store changes one key the other also changed.
  writeFile(file, R"({"extra":5,"version":1,"values":{"size":{"int":12},"mine":{"int":9},)"
                  R"("added":{"string":"keep me"},"odd":{"set":[]},"same":{"string":"s"}}})");
  store.set("mine", 2);
  // Drops the announcement made by the set above, so that the list holds only what synchronize
  // announces.
  changedKeys.clear();
  ASSERT_TRUE(store.synchronize());

  // Outside values win for keys not changed here; this store's own change wins for its key.
  std::sort(changedKeys.begin(), changedKeys.end());
  // The size went from 20 to 12, one key appeared and one vanished. The key changed on both sides
  // keeps the store's 2 and is not announced, nor is the unchanged one, nor the new one that
  // cannot be read. Sorting makes the check independent of the order of the signals.
  EXPECT_EQ(changedKeys, (std::vector<std::string>{"added", "gone", "size"}));
  EXPECT_EQ(store.integerForKey("size"), 12);
  EXPECT_EQ(store.object("gone"), std::nullopt);
  Defaults reread("shared", folder_);
  EXPECT_EQ(reread.integerForKey("size"), 12);
  EXPECT_EQ(reread.integerForKey("mine"), 2);
  EXPECT_EQ(reread.stringForKey("added"), "keep me");
  EXPECT_EQ(reread.stringForKey("same"), "s");
  EXPECT_EQ(reread.object("gone"), std::nullopt);
  EXPECT_EQ(reread.unreadableKeys(), std::vector<std::string>{"odd"});
  EXPECT_NE(readFile(file).find("\"extra\" : 5"), std::string::npos);

  // After that save the store's own key follows outside changes again.
  writeFile(file, R"({"version":1,"values":{"mine":{"int":30}}})");
  // Changing an unrelated key gives the store something to save without claiming the keys under
  // test.
  store.set("other", true);
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(store.integerForKey("mine"), 30);
  EXPECT_EQ(store.object("size"), std::nullopt);

  // An outside write that is no settings file is kept aside, then replaced.
  writeFile(file, "{garbage");
  store.set("other", false);
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(readFile(folder_ / "shared.json.unreadable"), "{garbage");
  // Garbage offers nothing to merge, so the values in memory stand, including the 30 taken in
  // before.
  EXPECT_EQ(Defaults("shared", folder_).integerForKey("mine"), 30);
}

TEST_F(DefaultsTest, saveErrorIsKeptUntilASaveSucceeds) {
  const fs::path file = folder_ / "flaky.json";
  Defaults store("flaky", folder_);
  int notices = 0;
  // The signal has no argument; a listener asks saveError for the state. It fires when a failure
  // begins and when it ends, hence one notice after the first failure and two after the recovery.
  store.saveStateChanged.connect([&] { ++notices; });
  store.set("a", 1);
  fs::create_directories(file);  // the rename onto it fails
  EXPECT_FALSE(store.synchronize());
  ASSERT_TRUE(store.saveError());
  EXPECT_EQ(store.saveError()->code, kf::DefaultsError::Code::writeFailed);
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(store.synchronize());  // the same failure is no new notice
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(store.isDirty());
  // Once the empty folder is gone, the same store can save without another set, because the failed
  // attempts left it dirty.
  fs::remove(file);
  ASSERT_TRUE(store.synchronize());
  EXPECT_FALSE(store.saveError());
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(Defaults("flaky", folder_).integerForKey("a"), 1);
}

TEST_F(DefaultsTest, refusesSuiteNamesThatLeaveTheFolder) {
  // The name becomes part of a path, so "../escape" would put its file beside the folder, which
  // the last check looks for. Such a store still works in memory but refuses to save.
  for (std::string name : {"", ".", "..", "../escape", "a/b"}) {
    SCOPED_TRACE(name);
    Defaults store(name, folder_);
    ASSERT_TRUE(store.loadError());
    EXPECT_EQ(store.loadError()->code, kf::DefaultsError::Code::invalidName);
    store.set("a", 1);
    EXPECT_EQ(store.integerForKey("a"), 1);
    EXPECT_FALSE(store.synchronize());
  }
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.json"));
}

TEST_F(DefaultsTest, registryHandsOutOneStorePerSuite) {
  // The folder is chosen before the first store is asked for, so the standard store's path is
  // built from it.
  Defaults::setStorageFolder(folder_);
  Defaults& standard = Defaults::standard();
  EXPECT_EQ(standard.suiteName(), "com.norv.Kestrow");
  // Addresses are compared because two stores for one suite could hold equal values and still
  // drift apart; callers must share the same object.
  EXPECT_EQ(&standard, &Defaults::suite("com.norv.Kestrow"));
  EXPECT_NE(&standard, &Defaults::suite("other"));
  EXPECT_EQ(standard.filePath(), folder_ / "com.norv.Kestrow.json");
}

}  // namespace
