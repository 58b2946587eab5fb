/*
 * Checks how the list of export destinations is kept as JSON text in the defaults, above all that
 * nothing is lost from it. Elements that cannot be decoded are hidden from destinations() but
 * written back unchanged, and updateDestination merges only the fields named by the change into
 * the list stored at that time. The fixture gives each test its own defaults folder and reads and
 * writes the raw text, so the tests can compare it character by character.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/export/model/ExportDestinationStore.h"
#include "platform/base/Defaults.h"

namespace kestrow::exporting {
namespace {

// The id becomes the last byte of an otherwise zero uuid, so 1 ends in "...0001". Updates find
// their destination by uuid, so two destinations in one list need different ids.
ExportDestination destinationNamed(const char16_t* name, uint8_t id) {
  std::array<uint8_t, 16> bytes{};
  bytes[15] = id;
  return ExportDestination{.uuid = kf::Uuid(bytes), .presetId = u"obsidian", .displayName = name};
}

class ExportDestinationStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time apart. The folder is
    // cleared first because an earlier process may have had the same id and left files behind.
    folder_ = std::filesystem::temp_directory_path() /
              ("k-export-store-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    defaults_ = std::make_unique<kf::Defaults>("test", folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Reads the text directly and not through the store, so a test can tell a missing key from an
  // empty list and notice any rewriting.
  [[nodiscard]] std::optional<std::string> stored() const {
    return defaults_->stringForKey(ExportDestinationStore::defaultsKey);
  }
  void store(const std::string& text) {
    defaults_->set(std::string(ExportDestinationStore::defaultsKey), kf::PlistValue(text));
  }

  std::filesystem::path folder_;
  std::unique_ptr<kf::Defaults> defaults_;
};

// Without "fileExtension": not listed, but kept as it stands (key order and spacing too).
constexpr std::string_view unreadable =
    R"({"displayName":"Old", "id":"bear","transport":"urlScheme","format":"markdown",)"
    R"( "uuid":"00000000-0000-0000-0000-0000000000FF","extra":[1.0,"\/"]})";
// This element has its required keys but a tagMergeMode that does not exist, so it fails on a
// wrong value where the one above fails on a missing key.
constexpr std::string_view bogusMode =
    R"({"displayName":"Odd","fileExtension":"md","format":"markdown","id":"bear",)"
    R"("tagMergeMode":"bogus","transport":"urlScheme","uuid":"00000000-0000-0000-0000-0000000000FE"})";

TEST_F(ExportDestinationStoreTest, textFormIsASortedCompactArray) {
  EXPECT_EQ(ExportDestinationStore().text(), "[]");
  const ExportDestinationStore one({destinationNamed(u"A", 1)});
  const std::string text = one.text();
  EXPECT_TRUE(text.starts_with(R"([{"appendToDailyNote":false,)")) << text;
  EXPECT_TRUE(text.ends_with(R"("uuid":"00000000-0000-0000-0000-000000000001"}])")) << text;
  EXPECT_EQ(ExportDestinationStore::fromText(text), one);
  EXPECT_EQ(ExportDestinationStore::fromText(text)->destinations(),
            std::vector{destinationNamed(u"A", 1)});

  // Valid JSON that is not an array is refused just like broken JSON. The last entry is a JSON
  // string that merely contains brackets.
  for (const char* text : {"", "{}", "[", "null", "\"[]\""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExportDestinationStore::fromText(text), std::nullopt);
  }
}

TEST_F(ExportDestinationStoreTest, unreadableElementsAreSkippedAndKept) {
  const std::string a = ExportDestinationStore({destinationNamed(u"A", 1)}).text();
  // text() of a one-element list is "[{...}]", so substr(1, size - 2) takes off the brackets and
  // leaves the element. A readable element thus stands between two unreadable ones.
  const std::string text = "[" + std::string(unreadable) + "," + a.substr(1, a.size() - 2) + "," +
                           std::string(bogusMode) + "]";
  store(text);
  ExportDestinationStore loaded = ExportDestinationStore::load(*defaults_);
  EXPECT_EQ(loaded.destinations(), std::vector{destinationNamed(u"A", 1)});
  EXPECT_EQ(loaded.unreadableCount(), 2u);
  // The text comes back identical, including the odd spacing and key order of the unreadable
  // elements.
  EXPECT_EQ(loaded.text(), text);

  // An edit of the list keeps the unreadable elements where they were.
  loaded.setDestinations({destinationNamed(u"B", 2), destinationNamed(u"C", 3)});
  const std::string b = ExportDestinationStore({destinationNamed(u"B", 2)}).text();
  const std::string c = ExportDestinationStore({destinationNamed(u"C", 3)}).text();
  // B takes the place A had between the unreadable elements. C has no earlier place to fill, so it
  // goes to the end, after the second of them.
  EXPECT_EQ(loaded.text(), "[" + std::string(unreadable) + "," + b.substr(1, b.size() - 2) + "," +
                               std::string(bogusMode) + "," + c.substr(1, c.size() - 2) + "]");
  loaded.setDestinations({});
  EXPECT_EQ(loaded.text(), "[" + std::string(unreadable) + "," + std::string(bogusMode) + "]");

  // Text that is not a list loads as an empty store, but loading must not write: the old text
  // stays as it was.
  store("not json");
  EXPECT_EQ(ExportDestinationStore::load(*defaults_).destinations(),
            std::vector<ExportDestination>{});
  EXPECT_EQ(stored(), "not json");
}

TEST_F(ExportDestinationStoreTest, updateWritesOnlyTheChangedFieldsOfThatDestination) {
  ExportDestination a = destinationNamed(u"A", 1);
  a.mediaFolderBookmark = kf::Data{"old"};
  const ExportDestination b = destinationNamed(u"B", 2);
  const std::string bText = ExportDestinationStore({b}).text();
  // substr(1) drops the opening bracket of the two-element text, so its rest, "{A},{B}]", closes
  // the array begun here.
  store("[" + std::string(unreadable) + "," + ExportDestinationStore({a, b}).text().substr(1));

  // Settings renamed A meanwhile; the export hands back its older copy with a new grant and a
  // one-off "without images".
  ExportDestinationStore current = ExportDestinationStore::load(*defaults_);
  ExportDestination renamed = a;
  renamed.displayName = u"A renamed";
  current.setDestinations({renamed, b});
  current.save(*defaults_);

  // The copy starts from a, so it still has the old name. Neither that name nor includeMedia =
  // false may reach the stored list with a folderGrant change.
  ExportDestination fromExport = a;
  fromExport.includeMedia = false;
  fromExport.vaultBookmark = kf::Data{"grant"};
  fromExport.mediaFolderBookmark = kf::Data{"grant"};
  ExportDestinationStore::updateDestination(fromExport, ExportDestinationChange::folderGrant,
                                            *defaults_);
  ExportDestination expected = renamed;
  // The expected value is the renamed destination with both bookmarks replaced and nothing else
  // taken from the export's copy.
  expected.vaultBookmark = kf::Data{"grant"};
  expected.mediaFolderBookmark = kf::Data{"grant"};
  ExportDestinationStore after = ExportDestinationStore::load(*defaults_);
  EXPECT_EQ(after.destinations(), (std::vector{expected, b}));
  EXPECT_EQ(after.unreadableCount(), 1u);
  ASSERT_TRUE(stored());
  EXPECT_TRUE(stored()->starts_with("[" + std::string(unreadable) + ","));
  // bText without its opening bracket is "{B}]", so this shows that the neighbour is written back
  // with the same text.
  EXPECT_TRUE(stored()->ends_with(bText.substr(1)));

  // Media off, "don't ask again"; a grant removed by the export clears both bookmarks.
  fromExport.vaultBookmark.reset();
  fromExport.mediaFolderBookmark.reset();
  // The copy has no bookmarks now, but the change names only includeMedia, so the stored bookmarks
  // must survive this call. The folderGrant update that follows removes them.
  ExportDestinationStore::updateDestination(fromExport, ExportDestinationChange::includeMedia,
                                            *defaults_);
  expected.includeMedia = false;
  EXPECT_EQ(ExportDestinationStore::load(*defaults_).destinations(), (std::vector{expected, b}));
  ExportDestinationStore::updateDestination(fromExport, ExportDestinationChange::folderGrant,
                                            *defaults_);
  expected.vaultBookmark.reset();
  expected.mediaFolderBookmark.reset();
  EXPECT_EQ(ExportDestinationStore::load(*defaults_).destinations(), (std::vector{expected, b}));
}

TEST_F(ExportDestinationStoreTest, updateOfAnUnknownDestinationWritesNothing) {
  ExportDestination gone = destinationNamed(u"Gone", 9);
  gone.includeMedia = false;
  ExportDestinationStore::updateDestination(gone, ExportDestinationChange::includeMedia,
                                            *defaults_);
  // The key stays absent; a list without a match is not saved as "[]".
  EXPECT_EQ(stored(), std::nullopt);

  // An unreadable element with that uuid is not written into either.
  const std::string text = "[" + std::string(unreadable) + "]";
  store(text);
  // This is the uuid inside the unreadable element. It matches as text, but the element was never
  // decoded, so it must not be edited.
  gone.uuid = *kf::Uuid::parse(std::string_view("00000000-0000-0000-0000-0000000000FF"));
  ExportDestinationStore::updateDestination(gone, ExportDestinationChange::includeMedia,
                                            *defaults_);
  EXPECT_EQ(stored(), text);
  // Stored text that is no list at all is left alone too, and not replaced by an empty list.
  store("garbage");
  ExportDestinationStore::updateDestination(gone, ExportDestinationChange::includeMedia,
                                            *defaults_);
  EXPECT_EQ(stored(), "garbage");
}

}  // namespace
}  // namespace kestrow::exporting
