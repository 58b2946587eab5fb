/*
 * Checks a list of saved searches: how it is ordered for display, how saving under a name updates
 * or appends a folder, and how it is written to and read from JSON. The list itself is a plain
 * value changed in memory, and two free functions move it to and from disk through a state file.
 * That file reports its writes to a tracker, while the logger passed with each call receives
 * decoding failures.
 */
#include <gtest/gtest.h>

#include "app/vault/SmartFolder.h"
#include "app/vault/WriteEchoTracker.h"
#include "tests/app/vault/TestSupport.h"

namespace {

using kestrow::vault::SmartFolder;
using kestrow::vault::SmartFolderStore;
using kestrow::vault::StateFileFormat;
using kestrow::vault::VaultStateFile;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::put;
using kestrow::vault::testing::TempFolder;

// Only the last byte varies, so id(1) prints as zeros ending in 01 and ids can be told apart by
// one small number.
kf::Uuid id(uint8_t last) {
  std::array<uint8_t, 16> bytes{};
  bytes[15] = last;
  return kf::Uuid(bytes);
}

// Sets the query to "q" and no icon, for tests where only id, name and index matter.
SmartFolder folder(uint8_t number, kf::Text name, int64_t sortIndex) {
  return {.id = id(number), .name = std::move(name), .queryString = u"q", .sortIndex = sortIndex};
}

TEST(SmartFolderStore, showsFoldersBySortIndexKeepingFileOrderForTies) {
  // B and C tie at index 1 and must come out in the order they are stored, before A at index 2. An
  // unstable sort could swap the tied pair.
  const SmartFolderStore store{
      .folders = {folder(1, u"A", 2), folder(2, u"B", 1), folder(3, u"C", 1)}};
  std::vector<kf::Text> shown;
  for (const auto& f : store.displayOrder()) shown.push_back(f.name);
  EXPECT_EQ(shown, (std::vector<kf::Text>{u"B", u"C", u"A"}));
}

TEST(SmartFolderStore, savingASearchUpdatesTheFolderOfThatNameOrAppendsOne) {
  SmartFolderStore store;
  // The name is trimmed before it is judged, so a space and a tab count as blank: the call returns
  // false and adds nothing.
  EXPECT_FALSE(store.saveSearch(u" \t ", u"x", std::nullopt, id(9)));
  EXPECT_TRUE(store.folders.empty());

  ASSERT_TRUE(store.saveSearch(u" Work ", u"meeting notes", std::nullopt, id(1)));
  EXPECT_EQ(store.folders,
            (std::vector<SmartFolder>{
                {.id = id(1), .name = u"Work", .queryString = u"meeting notes", .sortIndex = 0}}));
  // A matching name replaces the query but keeps the folder's id, so ids 2 and 3 go unused. An
  // icon that is given is stored, and a later save without one leaves "briefcase" in place.
  store.saveSearch(u"Work", u"tag:work", kf::Text(u"briefcase"), id(2));
  store.saveSearch(u"Work", u"tag:work2", std::nullopt, id(3));
  ASSERT_EQ(store.folders.size(), 1u);
  EXPECT_EQ(store.folders[0].queryString, u"tag:work2");
  EXPECT_EQ(store.folders[0].icon, kf::Text(u"briefcase"));
  EXPECT_EQ(store.folders[0].id, id(1));

  // Case matters; a line break is not trimmed; indexes continue after the highest.
  store.folders[0].sortIndex = 7;
  // The new index is the highest plus one, here 7 + 1 = 8, and not the number of folders, which
  // would give 1.
  store.saveSearch(u"work", u"w", std::nullopt, id(4));
  store.saveSearch(u"Work\n", u"n", std::nullopt, id(5));
  ASSERT_EQ(store.folders.size(), 3u);
  EXPECT_EQ(store.folders[1].sortIndex, 8);
  EXPECT_EQ(store.folders[2].name, u"Work\n");
  EXPECT_EQ(store.folders[2].sortIndex, 9);

  // Removal does not renumber. The folder with index 9 keeps it, leaving a gap that display order
  // doesn't mind.
  store.remove(id(4));
  EXPECT_EQ(store.folders.size(), 2u);
  EXPECT_EQ(store.folders[1].sortIndex, 9);
}

TEST(SmartFolderStore, writesSortedKeysWithoutAnAbsentIconAndReadsEitherCase) {
  // 0xAB has letters among its hex digits, which shows that ids are written in upper case.
  SmartFolderStore store{.folders = {folder(0xAB, u"Plans/2025", 0)}};
  store.folders.push_back(folder(2, u"Icons", 1));
  store.folders[1].icon = u"star";
  const std::string expected = R"({
  "folders" : [
    {
      "id" : "00000000-0000-0000-0000-0000000000AB",
      "name" : "Plans\/2025",
      "queryString" : "q",
      "sortIndex" : 0
    },
    {
      "icon" : "star",
      "id" : "00000000-0000-0000-0000-000000000002",
      "name" : "Icons",
      "queryString" : "q",
      "sortIndex" : 1
    }
  ]
})";
  ASSERT_EQ(store.encode(), expected);
  EXPECT_EQ(SmartFolderStore::decode(expected), store);
  // The fallback icon exists only for display. The stored icon stays absent, and the file above
  // has no "icon" key for this folder.
  EXPECT_EQ(store.folders[0].shownIcon(), u"magnifyingglass");

  // A lower-case id equals the upper-case one once parsed, and a null icon reads like an absent
  // one.
  const auto lower = SmartFolderStore::decode(
      R"({"folders": [{"id": "00000000-0000-0000-0000-0000000000ab", "name": "Plans/2025",
          "queryString": "q", "sortIndex": 0, "icon": null}]})");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->folders[0], store.folders[0]);
}

TEST(SmartFolderStore, oneBadFolderRejectsTheFileWithOneLogLine) {
  TempFolder vault;
  const auto url = vault.path() / ".kestrow" / "smartFolders.json";
  auto tracker = std::make_shared<WriteEchoTracker>();
  const VaultStateFile file(url, StateFileFormat::unversioned, tracker);
  const kf::Logger log("VaultManager");
  // In order: a valid first folder followed by one without "queryString", an id that doesn't
  // parse, an array at the top level, and an object without "folders". The valid folder in the
  // first text is not salvaged.
  const char* const rejected[] = {
      R"({"folders": [{"id": "00000000-0000-0000-0000-000000000001", "name": "A",
          "queryString": "a", "sortIndex": 0}, {"id": "00000000-0000-0000-0000-000000000002",
          "name": "B", "sortIndex": 1}]})",
      R"({"folders": [{"id": "nope", "name": "A", "queryString": "a", "sortIndex": 0}]})",
      R"([])",
      R"({})",
  };
  for (const char* json : rejected) {
    SCOPED_TRACE(json);
    put(url, json);
    kf::LogCapture capture;
    EXPECT_EQ(loadSmartFolders(file, log), SmartFolderStore::empty());
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Failed to decode smart folders: "));
  }
  // A file that doesn't exist is an ordinary first start, unlike one that can't be decoded:
  // loading gives the empty list and logs nothing.
  std::filesystem::remove(url);
  // A fresh capture, so the final check covers just the load, save and load that follow.
  kf::LogCapture capture;
  EXPECT_EQ(loadSmartFolders(file, log), SmartFolderStore::empty());
  const SmartFolderStore store{.folders = {folder(1, u"A", 0)}};
  ASSERT_TRUE(saveSmartFolders(file, store, log));
  EXPECT_EQ(loadSmartFolders(file, log), store);
  EXPECT_TRUE(tracker->isEcho(url, std::string_view(contents(url))));
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
