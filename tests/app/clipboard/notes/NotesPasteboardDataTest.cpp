/*
 * Checks the keyed archive that NotesPasteboardData::archive produces around a note document, its
 * image attachments and its table data. ArchivedPersister opens the archive as a plain binary
 * property list, so sizes, identifiers and URLs are checked without the clipboard reader. The
 * second test goes the other way: it archives a payload from the builder and expects the reader to
 * return the same text, runs and data.
 */
#include <gtest/gtest.h>

#include "app/clipboard/BinaryPropertyList.h"
#include "app/clipboard/NotesClipboardReader.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesPasteboardData.h"

namespace kestrow::clipboard {
namespace {

using List = BinaryPropertyList;

// The archived persister object, looked at through the plist: its members by key.
class ArchivedPersister {
 public:
  // Expects a well-formed archive, since the results of read and lookup are dereferenced directly.
  // `table_` has to be filled before the first resolve, which looks references up in it. The path
  // is "$top", then "root", then "dataPersister", the last two being references into "$objects".
  explicit ArchivedPersister(const std::string& bytes) : list_(*List::read(bytes)) {
    const size_t top = list_.topObject();
    table_ = std::get<List::Array>(list_.object(*list_.lookup(top, "$objects"))).members;
    const size_t root = resolve(*list_.lookup(*list_.lookup(top, "$top"), "root"));
    persister_ = resolve(*list_.lookup(root, "dataPersister"));
  }

  // Two kinds of index meet here: positions in the property list and the archive's own references.
  // This takes the position of a Uid object and returns the position of what it refers to; a Uid
  // of 3 gives `table_[3]`.
  [[nodiscard]] size_t resolve(size_t uidObject) const {
    return table_[std::get<List::Uid>(list_.object(uidObject)).value];
  }
  // Returns the value as stored, which may still be a reference that needs resolve. An absent key
  // gives nullopt, so tests can also check that a member was left out.
  [[nodiscard]] std::optional<size_t> member(std::string_view key) const {
    const auto at = list_.lookup(persister_, key);
    return at ? std::optional<size_t>(*at) : std::nullopt;
  }
  [[nodiscard]] int64_t integer(std::string_view key) const {
    // Integers are stored in place, without a reference, so there is no resolve here as there is
    // for strings.
    return std::get<int64_t>(list_.object(*member(key)));
  }
  [[nodiscard]] std::string string(std::string_view key) const {
    return std::get<List::String>(list_.object(resolve(*member(key)))).utf8;
  }
  // Takes a URL object that is already resolved; its address is one more reference away.
  [[nodiscard]] std::string url(size_t object) const {
    return std::get<List::String>(list_.object(resolve(*list_.lookup(object, "NS.relative")))).utf8;
  }
  // The members of an archived array or dictionary's "NS.objects".
  [[nodiscard]] std::vector<size_t> contents(std::string_view key) const {
    // For a dictionary these are the values alone, so the size of the result is the number of
    // entries.
    const size_t container = resolve(*member(key));
    std::vector<size_t> out;
    for (size_t uid :
         std::get<List::Array>(list_.object(*list_.lookup(container, "NS.objects"))).members) {
      out.push_back(resolve(uid));
    }
    return out;
  }

 private:
  List list_;
  std::vector<size_t> table_;
  size_t persister_ = 0;
};

TEST(NotesPasteboardData, persisterSizesAndLocations) {
  const NotesPasteboardData data{.protoData = "doc",
                                 .attachments = {{"IMG", std::string(1000, 'i')}},
                                 .tableMergeableData = {{"TAB", std::string(200, 't')}}};
  const std::string first = data.archive();
  const ArchivedPersister persister(first);
  // Table data counts twice: 1000 + 2 * 200 = 2200. The dictionary agrees, with one entry for the
  // image and two for the table. The three bytes of `protoData` aren't counted.
  EXPECT_EQ(persister.integer("accumulatedDataSize"), 2200);
  EXPECT_EQ(persister.contents("identifierToDataDictionary").size(), 3U);
  const std::string identifier = persister.string("objectIdentifier");
  EXPECT_EQ(identifier.size(), 36U);
  EXPECT_EQ(persister.url(persister.resolve(*persister.member("cacheDirectoryURL"))),
            "file:///" + identifier);
  const auto urls = persister.contents("allURLs");
  // The table gets a URL below the cache directory; the image gets none.
  ASSERT_EQ(urls.size(), 1U);
  EXPECT_EQ(persister.url(urls[0]), "file:///" + identifier + "/TAB_mergeableData");

  // Archiving the same data again gives a new identifier, so two archives are never compared byte
  // for byte.
  EXPECT_NE(ArchivedPersister(data.archive()).string("objectIdentifier"), identifier);

  const NotesPasteboardData none{.protoData = "doc"};
  const ArchivedPersister empty(none.archive());
  EXPECT_EQ(empty.integer("accumulatedDataSize"), 0);
  EXPECT_TRUE(empty.contents("allURLs").empty());
  EXPECT_TRUE(empty.contents("identifierToDataDictionary").empty());
  // The cache directory is named even when nothing would be stored in it.
  EXPECT_TRUE(empty.member("cacheDirectoryURL"));

  // A table is included on purpose: suppressing the directory must also remove the URL that the
  // table would otherwise have.
  const NotesPasteboardData suppressed{
      .protoData = "doc",
      .tableMergeableData = {{"TAB", "t"}},
      .cacheDirectoryStrategy = CacheDirectoryStrategy::suppressed()};
  const ArchivedPersister without(suppressed.archive());
  EXPECT_FALSE(without.member("cacheDirectoryURL"));
  EXPECT_TRUE(without.contents("allURLs").empty());
}

TEST(NotesPasteboardData, theClipboardReaderReadsTheArchiveBack) {
  // The accented letter is one UTF-16 unit but two bytes of UTF-8, so mixing up the two lengths
  // would shift the text or its runs.
  const NotesClipboardPayload payload = NotesClipboardBuilder::buildNotesPayload(
      u"Caf\u00E9", u"| A | B |\n|---|---|\n| 1 | 2 |\n**x**", true, true, {});
  const NotesPasteboardData data{.protoData = payload.protoData,
                                 .attachments = {{"IMG_media", "picture bytes"}},
                                 .tableMergeableData = payload.tableMergeableData};
  auto read = NotesClipboardReader::unarchivePayload(data.archive());
  ASSERT_TRUE(read) << read.error().description();
  EXPECT_EQ(read->text, payload.plainText);
  // Images and tables share one dictionary in the archive, so this also shows that the reader
  // sorts them apart again.
  EXPECT_EQ(read->attachments, data.attachments);
  EXPECT_EQ(read->tableMergeableData, payload.tableMergeableData);
  auto document = NotesClipboardReader::decodeNoteDocument(payload.protoData);
  ASSERT_TRUE(document);
  EXPECT_EQ(read->runs, document->runs);
}

}  // namespace
}  // namespace kestrow::clipboard
