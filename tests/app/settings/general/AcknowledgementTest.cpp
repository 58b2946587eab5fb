/*
 * Checks how licence texts and acknowledgement lists are read, first on small made-up folders and
 * then on the resources in the source tree. The made-up cases pin down classification, file
 * preference and what happens to malformed input. The last test loads the real files through the
 * same loader, so a list that fails to decode shows up there as an empty one.
 */
#include "app/settings/general/Acknowledgement.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Fs.h"

namespace kestrow::settings {
namespace {

namespace fs = std::filesystem;

// Owns a directory for one test and deletes it with everything in it on destruction.
class TemporaryFolder {
 public:
  // The process id keeps parallel test runs apart and the counter keeps folders within one run
  // apart. Ids get reused, so whatever an earlier run left under the same name is removed first.
  TemporaryFolder() {
    path_ = fs::temp_directory_path() /
            ("kestrow-acknowledgements-" + std::to_string(::getpid()) + "-" +
             std::to_string(counter_++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TemporaryFolder() { fs::remove_all(path_); }
  [[nodiscard]] const fs::path& path() const { return path_; }
  void write(const fs::path& relative, const std::string& bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    // Binary mode writes the bytes unchanged, which the malformed text below relies on. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(path_ / relative, std::ios::binary) << bytes;
  }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(FontLicense, LicenseTypeTakesTheFirstMatchingRule) {
  struct Case {
    const char* text;
    const char* type;
  };
  // Rule order decides when a text matches twice: the fifth case names both the SIL and the MIT
  // licence and must give SIL OFL 1.1. Letter case is ignored for the MIT wording, but the Ubuntu
  // rule wants the spelling LICENCE, so "ubuntu font license" falls through to Custom.
  for (const Case& c : {
           Case{"Bitstream Vera Fonts ... The MIT License", "MIT + Bitstream Vera"},
           Case{"BITSTREAM VERA and mIt LiCeNsE", "MIT + Bitstream Vera"},
           Case{"Released under the MIT License.", "MIT"},
           Case{"Permission is hereby granted, free of charge", "MIT"},
           Case{"SIL Open Font License 1.1 and also the MIT License", "SIL OFL 1.1"},
           Case{"the GUST Font License", "GUST Font License"},
           Case{"The LaTeX Project Public License", "GUST Font License"},
           Case{"Apache License, Version 2.0", "Apache 2.0"},
           Case{"UBUNTU FONT LICENCE Version 1.0", "Ubuntu Font License"},
           Case{"ubuntu font license", "Custom"},
           Case{"", "Custom"},
       }) {
    EXPECT_EQ(FontLicense::licenseTypeFor(c.text), c.type) << c.text;
  }
}

TEST(FontLicense, ReadsEachFamilyInNameOrderPreferringTheTextFile) {
  TemporaryFolder folder;
  folder.write("Fonts/b/LICENSE.txt", "Apache License");
  folder.write("Fonts/b/LICENSE.md", "MIT License");
  folder.write("Fonts/A/LICENSE.md", "MIT License");
  folder.write("Fonts/c/readme", "nothing");
  folder.write("Fonts/plain-file", "MIT License");
  // Two bytes that are not valid UTF-8, then a space and "bad", six in all. The space also ends
  // the hex escape, which would otherwise swallow the following letters as digits.
  folder.write("Fonts/d/LICENSE.txt", std::string("\xff\xfe bad", 6));
  folder.write("Fonts/d/LICENSE.md", "SIL Open Font License");
  const auto fonts = FontLicense::loadFromResources(folder.path());
  // Of five entries three remain: c has no licence file and plain-file is not a directory. Family
  // b has both files and takes the .txt, while d falls back to its .md because its .txt is not
  // valid text.
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0], (FontLicense{"A", "MIT", "MIT License"}));
  EXPECT_EQ(fonts[1], (FontLicense{"b", "Apache 2.0", "Apache License"}));
  EXPECT_EQ(fonts[2], (FontLicense{"d", "SIL OFL 1.1", "SIL Open Font License"}));
  EXPECT_TRUE(FontLicense::loadFromResources(folder.path() / "missing").empty());
}

TEST(Acknowledgement, DecodesWholeArraysOnly) {
  const std::string one =
      R"({"name":"n","copyright":"c","license":"MIT","url":"u","text":"t"})";
  const auto list = Acknowledgement::decodeList("[" + one + "," + one + "]");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], (Acknowledgement{"n", "c", "MIT", "u", "t"}));
  // One faulty element rejects the whole list, even after a good one. In order: a missing url, a
  // number as name, an object instead of an array, an element that isn't an object, and cut-off
  // JSON.
  for (const std::string& bad : {
           "[" + one + R"(,{"name":"n","copyright":"c","license":"MIT","text":"t"}])",
           std::string(R"([{"name":1,"copyright":"c","license":"MIT","url":"u","text":"t"}])"),
           std::string("{}"), std::string("[1]"), std::string("[")}) {
    EXPECT_FALSE(Acknowledgement::decodeList(bad)) << bad;
  }
}

TEST(AcknowledgementLists, MissingOrBrokenFilesGiveEmptyLists) {
  TemporaryFolder folder;
  folder.write("Acknowledgements.json",
               R"([{"name":"GTK","copyright":"c","license":"LGPL","url":"u","text":"t"}])");
  folder.write("ColorSchemeAcknowledgements.json", "[{");
  // The three lists fail independently: the broken colour scheme file and the absent Fonts folder
  // leave the library entry intact.
  const auto lists = AcknowledgementLists::load(folder.path());
  ASSERT_EQ(lists.libraries.size(), 1u);
  EXPECT_EQ(lists.libraries[0].name, "GTK");
  EXPECT_TRUE(lists.colorSchemes.empty());
  EXPECT_TRUE(lists.fonts.empty());
}

// The resources the program ships: both lists decode, and every font family the program
// registers or asks the system for has its licence.
TEST(AcknowledgementLists, ShippedResourcesAreComplete) {
  // The path comes from a macro set at build time, so the test reads the source tree and not an
  // installed copy.
  const fs::path resources = fs::path(KESTROW_SOURCE_DIR) / "resources" / "Acknowledgements";
  const auto lists = AcknowledgementLists::load(resources);
  EXPECT_GE(lists.libraries.size(), 10u);
  EXPECT_FALSE(lists.colorSchemes.empty());
  std::set<std::string> families;
  for (const auto& font : lists.fonts) {
    families.insert(font.fontFamily);
    // Custom is the fallback when no rule matches, so a font added with an unrecognised licence
    // text fails here.
    EXPECT_NE(font.licenseType, "Custom") << font.fontFamily;
  }
  // These names must match the font family exactly. Extra families are allowed, but a renamed or
  // removed one fails.
  for (const char* family : {"DSEG", "DejaVu", "EB Garamond", "Fira Code", "Inter",
                             "JetBrains Mono", "Lato", "Latin Modern", "Roboto", "Share Tech"}) {
    EXPECT_TRUE(families.contains(family)) << family;
  }
  for (const char* name : {"GTK", "WebKitGTK", "ICU", "CodeMirror", "highlight.js", "tree-sitter",
                           "zlib"}) {
    EXPECT_TRUE(std::any_of(lists.libraries.begin(), lists.libraries.end(),
                            [&](const Acknowledgement& a) { return a.name == name; }))
        << name;
  }
}

}  // namespace
}  // namespace kestrow::settings
