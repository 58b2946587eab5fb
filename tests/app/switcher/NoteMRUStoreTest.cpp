/*
 * Covers the recently used note list and the store that keeps one such list per vault in a JSON
 * file. The list tests work purely in memory. The store tests redirect the application support
 * folder into a temporary directory, where a store loads its file on construction and writes it on
 * save or after a rename that changes the list. Opening a second store on the same vault is how
 * they check what reached the disk.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/switcher/NoteMRUStore.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"

namespace kestrow::switcher {
namespace {

std::vector<kf::Text> paths(const std::vector<std::string>& names) {
  std::vector<kf::Text> result;
  for (const auto& name : names) result.push_back(kf::toUtf16(name));
  return result;
}

// Gives "0" up to count - 1, so an entry's text is also its original position.
std::vector<kf::Text> numbered(int count) {
  std::vector<kf::Text> result;
  for (int index = 0; index < count; ++index) result.push_back(kf::toUtf16(std::to_string(index)));
  return result;
}

TEST(NoteMRUList, normalizesRecordsAndRenames) {
  // The first occurrence of a path keeps its place and later ones are dropped.
  auto list = NoteMRUList::normalized(paths({"A", "B", "A", "C", "B"}), 100);
  EXPECT_EQ(list.entries, paths({"A", "B", "C"}));
  // A capacity of 0 is raised to 1, so a list can always hold at least one entry.
  EXPECT_EQ(NoteMRUList::normalized(paths({"A"}), 0).capacity, 1);

  // Recording a listed path moves it to the front instead of adding it twice.
  list.record(u"C");
  EXPECT_EQ(list.entries, paths({"C", "A", "B"}));

  auto full = NoteMRUList::normalized(numbered(100), 100);
  // The list is full, so the new entry at the front pushes out "99" and leaves "98" last.
  full.record(u"new");
  EXPECT_EQ(full.entries.size(), 100U);
  EXPECT_EQ(full.entries.front(), u"new");
  EXPECT_EQ(full.entries.back(), u"98");

  struct Rename {
    std::string name;
    std::vector<std::string> before;
    std::string from;
    std::string to;
    std::vector<std::string> after;
  };
  // When the new name is already listed, the two entries merge at the earlier position. Renaming A
  // to B in A, C, B gives B, C, B and then B, C; in B, C, A the entry at the end disappears.
  const Rename renames[] = {
      {"in place", {"A", "B", "C"}, "B", "X", {"A", "X", "C"}},
      {"unlisted", {"A", "B"}, "Z", "X", {"A", "B"}},
      {"same path", {"A", "B"}, "A", "A", {"A", "B"}},
      {"onto an earlier entry", {"B", "C", "A"}, "A", "B", {"B", "C"}},
      {"onto a later entry", {"A", "C", "B"}, "A", "B", {"B", "C"}},
  };
  for (const Rename& entry : renames) {
    SCOPED_TRACE(entry.name);
    auto renamed = NoteMRUList::normalized(paths(entry.before), 100);
    renamed.rename(kf::toUtf16(entry.from), kf::toUtf16(entry.to));
    EXPECT_EQ(renamed.entries, paths(entry.after));
  }
}

class NoteMRUStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-mru-XXXXXX");
    root_ = ::mkdtemp(pattern.data());
    // Redirects the support folder for the length of one test. The optional lets TearDown end the
    // redirection before it deletes the directory.
    support_.emplace(kf::Folder::applicationSupport, root_ / "support");
    vault_ = root_ / "Vault";
    std::filesystem::create_directories(vault_);
  }
  void TearDown() override {
    support_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // Works out the file as the store should, from the vault's resolved folder, so the path stays
  // right when the temporary directory itself is reached through a link.
  [[nodiscard]] std::filesystem::path fileFor(const std::filesystem::path& vault) const {
    return root_ / "support" / "note-mru" /
           NoteMRUStore::fileName(NoteMRUStore::resolvedVaultFolder(vault).string());
  }
  void writeFile(const std::string& bytes) const {
    // The store has not saved anything yet, so its folder may not exist. The stream on the next
    // line is a temporary and is flushed and closed at the end of that statement.
    std::filesystem::create_directories(fileFor(vault_).parent_path());
    std::ofstream(fileFor(vault_), std::ios::binary) << bytes;
  }
  [[nodiscard]] std::string readFile() const {
    std::ifstream in(fileFor(vault_), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::filesystem::path root_;
  std::filesystem::path vault_;
  std::optional<kf::ScopedFolderOverride> support_;
};

TEST_F(NoteMRUStoreTest, savesSortedKeysAndLoadsThemBack) {
  NoteMRUStore store(vault_);
  ASSERT_TRUE(store.url());
  EXPECT_EQ(store.url()->filename().string().size(), 16U + 5U);
  EXPECT_TRUE(store.list.entries.empty());
  store.list.record(u"Projects/Plan");
  store.list.record(u"Inbox");
  store.save();
  // The file writes each slash as \/, so the expected vault path is escaped in the same way. Only
  // slashes are handled, which is enough while the temporary path has no quotes or backslashes.
  std::string escaped;
  for (const char unit : NoteMRUStore::resolvedVaultFolder(vault_).string()) {
    if (unit == '/') escaped += '\\';
    escaped += unit;
  }
  // Keys are sorted and the spacing is fixed, so the whole file can be compared as text. The most
  // recent note, Inbox, comes first.
  EXPECT_EQ(readFile(),
            "{\n  \"entries\" : [\n    \"Inbox\",\n    \"Projects\\/Plan\"\n  ],\n"
            "  \"vaultPath\" : \"" +
                escaped + "\",\n  \"version\" : 1\n}");
  EXPECT_EQ(NoteMRUStore(vault_).list.entries, paths({"Inbox", "Projects/Plan"}));
}

TEST_F(NoteMRUStoreTest, readsWhatTheFileHolds) {
  // Holds "0" to "149", more than the store keeps; loading must retain the first 100.
  std::string many = "{\"version\": 1, \"entries\": [";
  for (int index = 0; index < 150; ++index)
    many += (index ? ",\"" : "\"") + std::to_string(index) + "\"";
  many += "]}";
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<kf::Text> entries;
    // The start of the one error logged; empty: nothing logged.
    std::string log;
  };
  // Extra keys, an older version and a missing vault path are tolerated. A newer version or a
  // malformed file gives an empty list and exactly one logged error, never a partly filled list.
  const std::vector<Case> cases = {
      {"150 entries", many, numbered(100), ""},
      {"repeated path", R"({"version":1,"entries":["A","B","A"]})", paths({"A", "B"}), ""},
      {"version 0 without vault path", R"({"version":0,"entries":["A"]})", paths({"A"}), ""},
      {"unknown keys", R"({"version":1,"entries":["A"],"more":true})", paths({"A"}), ""},
      {"newer version",
       R"({"version":2,"entries":["A"]})",
       {},
       "note-mru file is version 2, expected ≤ 1; ignoring"},
      {"no entries", R"({"version":1})", {}, "Failed to decode note-mru file: "},
      {"entries of numbers",
       R"({"version":1,"entries":[1]})",
       {},
       "Failed to decode note-mru file: "},
      {"not JSON", "{", {}, "Failed to decode note-mru file: "},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    writeFile(entry.bytes);
    // The capture has to exist before the store, because the file is read and errors are logged in
    // the store's constructor.
    kf::LogCapture capture;
    NoteMRUStore store(vault_);
    EXPECT_EQ(store.list.entries, entry.entries);
    EXPECT_EQ(store.list.capacity, 100);
    const auto logged = capture.entries();
    if (entry.log.empty()) {
      EXPECT_TRUE(logged.empty());
      continue;
    }
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_EQ(logged.front().category, "NoteMRUStore");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(logged.front().message.rfind(entry.log, 0), 0U) << logged.front().message;
  }
}

TEST_F(NoteMRUStoreTest, aNewerFileIsReplacedByVersionOneAtTheNextSave) {
  writeFile(R"({"version":2,"entries":["A"]})");
  kf::LogCapture capture;
  NoteMRUStore store(vault_);
  store.list.record(u"B");
  store.save();
  EXPECT_NE(readFile().find("\"version\" : 1"), std::string::npos);
  // The ignored entry A is gone for good: the save writes only what the list held, not a merge
  // with the newer file.
  EXPECT_EQ(NoteMRUStore(vault_).list.entries, paths({"B"}));
}

TEST_F(NoteMRUStoreTest, renamesRewriteTheFileOnlyWhenTheListChanges) {
  NoteMRUStore store(vault_);
  store.noteDidRename(u"A", u"B");
  // The list is empty, so renaming A changes nothing and no file is created.
  EXPECT_FALSE(std::filesystem::exists(fileFor(vault_)));
  store.list = NoteMRUList::normalized(paths({"A", "C"}), 100);
  // The rename saves by itself; save() is not called here, yet the next store reads D from disk.
  store.noteDidRename(u"C", u"D");
  EXPECT_EQ(NoteMRUStore(vault_).list.entries, paths({"A", "D"}));
}

TEST_F(NoteMRUStoreTest, symbolicLinksToOneVaultShareItsFile) {
  const auto link = root_ / "Link";
  std::filesystem::create_directory_symlink(vault_, link);
  NoteMRUStore direct(vault_);
  NoteMRUStore linked(link);
  EXPECT_EQ(direct.url(), linked.url());
  EXPECT_EQ(direct.vaultPath(), linked.vaultPath());
  NoteMRUStore other(root_);
  EXPECT_NE(direct.url(), other.url());
}

TEST_F(NoteMRUStoreTest, withoutASupportFolderItKeepsTheListInMemory) {
  // Overrides the fixture's redirection with an empty path, which leaves the store without a file.
  // It goes out of scope before TearDown resets the outer override, so the two end in reverse
  // order.
  kf::ScopedFolderOverride none(kf::Folder::applicationSupport, std::filesystem::path());
  NoteMRUStore store(vault_);
  EXPECT_FALSE(store.url());
  store.list.record(u"A");
  store.save();
  EXPECT_FALSE(std::filesystem::exists(root_ / "support"));
}

}  // namespace
}  // namespace kestrow::switcher
