/*
 * Tests how the raw strings of table cells become a media snapshot: a map of references keyed by
 * cleaned content, and a cache signature with one identity per input string, in input order. Most
 * tests write files into a temporary vault first and then build the snapshot, because file size
 * and date are part of what it records. The rest check the steps around it: recognising a cell
 * that holds a single embed, probing a table cheaply for embeds, and looking up picture dimensions
 * through the snapshot's references.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/rendered/tables/TableCellMediaSnapshot.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/media/ThumbnailTesting.h"
#include "tests/app/rendered/blocks/BlockTestItems.h"

namespace kestrow::rendered::tables {
namespace {

namespace fs = std::filesystem;
using media::testing::TemporaryMediaWorld;
using Snapshot = TableCellMediaSnapshot;

// Falls back to a static Icon reference when the key is absent, so a missing key is reported as a
// failure without dereferencing end(). Otherwise the result points into the snapshot's map, and
// the snapshot must outlive it.
const Snapshot::Reference& referenceOf(const Snapshot& snapshot, const std::string& key) {
  static const Snapshot::Reference none{.kind = Snapshot::Icon{}};
  const auto found = snapshot.references.find(key);
  EXPECT_NE(found, snapshot.references.end()) << key;
  return found == snapshot.references.end() ? none : found->second;
}

TEST(TableCellMediaSnapshot, noContentsGiveTheSharedEmptySnapshot) {
  const auto snapshot = makeTableCellMediaSnapshot({}, std::nullopt);
  EXPECT_EQ(snapshot, Snapshot::empty());
  EXPECT_EQ(snapshot->cacheSignature, std::nullopt);
  EXPECT_TRUE(snapshot->references.empty());
}

// The first three strings lose their outer spaces and quotes and meet in the key "photo.png",
// while the fourth keeps its newline and gets a key of its own, which gives two references. The
// signature does not merge anything: four strings give four boxes, of which the first and third
// are equal.
TEST(TableCellMediaSnapshot, quotedAndSpacedFormsShareOneReferenceButEachHasAnIdentity) {
  TemporaryMediaWorld world;
  TemporaryMediaWorld::write(world.vaultMedia() / "photo.png", "png");
  const auto snapshot = makeTableCellMediaSnapshot(
      {u"photo.png", u" 'photo.png' ", u"\"photo.png\"", u"photo.png\n"}, world.vault());
  EXPECT_EQ(snapshot->references.size(), 2u);  // a line break is kept in the key
  ASSERT_TRUE(snapshot->cacheSignature.has_value());
  ASSERT_EQ(snapshot->cacheSignature->fixedBoxes.size(), 4u);
  EXPECT_EQ(snapshot->cacheSignature->fixedBoxes[0], snapshot->cacheSignature->fixedBoxes[2]);
  const auto* image = std::get_if<Snapshot::Image>(&referenceOf(*snapshot, "photo.png").kind);
  ASSERT_NE(image, nullptr);
  // The file holds the three bytes "png", so the size comes from the file itself and the content
  // need not be a real picture to be classified as an image.
  EXPECT_EQ(image->identity.fileSize, 3);
  EXPECT_FALSE(image->poster);
  EXPECT_EQ(referenceOf(*snapshot, "photo.png").resolvedURL,
            "file://" + image->identity.resolvedPath);
}

TEST(TableCellMediaSnapshot, classifiesByExtensionAndScheme) {
  TemporaryMediaWorld world;
  const auto snapshot =
      makeTableCellMediaSnapshot({u"clip.gif", u"clip.mov", u"notes.pdf", u"https://h/p.JPG?q=1",
                                  u"https://h/page", u"HTTP://h/a.png"},
                                 world.vault());
  // Returns the kind by value, so the std::get calls below read from a temporary that lives until
  // the end of their own statement. A kind other than the one asked for makes std::get throw.
  const auto kindOf = [&](const std::string& key) { return referenceOf(*snapshot, key).kind; };
  EXPECT_TRUE(std::get<Snapshot::Image>(kindOf("clip.gif")).poster);
  EXPECT_TRUE(std::holds_alternative<Snapshot::Video>(kindOf("clip.mov")));
  EXPECT_TRUE(std::holds_alternative<Snapshot::Icon>(kindOf("notes.pdf")));
  EXPECT_EQ(kindOf("https://h/p.JPG?q=1"),
            Snapshot::Kind{Snapshot::RemoteImage{"https://h/p.JPG?q=1"}});
  EXPECT_TRUE(std::holds_alternative<Snapshot::Icon>(kindOf("https://h/page")));
  // A scheme in capitals is no web address: a local picture.
  EXPECT_TRUE(std::holds_alternative<Snapshot::Image>(kindOf("HTTP://h/a.png")));
  const auto& boxes = snapshot->cacheSignature->fixedBoxes;
  EXPECT_TRUE(std::holds_alternative<TableMediaCacheIdentity::Local>(boxes[2].value));
  EXPECT_EQ(boxes[4], (TableMediaCacheIdentity{TableMediaCacheIdentity::Remote{"https://h/page"}}));
  // A missing file keeps its place with an identity of no date and size.
  EXPECT_EQ(std::get<Snapshot::Video>(kindOf("clip.mov")).identity.fileSize, std::nullopt);
}

TEST(TableCellMediaSnapshot, aTouchedFileChangesTheSignature) {
  TemporaryMediaWorld world;
  const fs::path file = TemporaryMediaWorld::write(world.vaultMedia() / "photo.png", "png");
  const auto before = makeTableCellMediaSnapshot({u"photo.png"}, world.vault());
  // Only the modification time moves; path, bytes and size stay the same. The signature must
  // therefore take in the date, or a picture replaced by one of equal size would keep its stale
  // cache entry.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
  const auto after = makeTableCellMediaSnapshot({u"photo.png"}, world.vault());
  EXPECT_NE(before->cacheSignature, after->cacheSignature);
  EXPECT_NE(before->cacheSignature->hashValue(), after->cacheSignature->hashValue());
  // A third snapshot of the unchanged file must equal the second, since a signature that varied
  // between builds would never match a cached one.
  EXPECT_EQ(makeTableCellMediaSnapshot({u"photo.png"}, world.vault())->cacheSignature,
            after->cacheSignature);
}

// The content is returned when the single segment is an embed and the rest of the text is blank. A
// word before it, a second embed or a range that does not fit the text gives nullopt.
TEST(TableCellMediaSnapshot, mediaOnlyCellsAreOneEmbedAndNothingElse) {
  using formatting::InlineEmbedSpan;
  using formatting::InlineSegment;
  // Location and length count UTF-16 units of the cell text, braces and prefix included:
  // "{@a.png}" is 8 long. After "see " it starts at 4, and in the case of a range past the text 4
  // + 8 = 12 exceeds the 8 units there are.
  const auto embedAt = [](int64_t location, int64_t length, kf::Text content) {
    InlineEmbedSpan span{.type = formatting::InlineEmbedType::media,
                         .sourceRange = {location, length}};
    span.content.rawText = std::move(content);
    return InlineSegment{std::move(span)};
  };
  const InlineSegment word{InlineSegment::Literal{u"see "}};
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<InlineSegment> segments;
    std::optional<kf::Text> content;
  };
  const Case cases[] = {
      {"alone with a space after", u"{@a.png} ", {embedAt(0, 8, u"a.png")}, u"a.png"},
      {"after a word", u"see {@a.png}", {word, embedAt(4, 8, u"a.png")}, std::nullopt},
      {"two embeds",
       u"{@a.png}{@b.png}",
       {embedAt(0, 8, u"a.png"), embedAt(8, 8, u"b.png")},
       std::nullopt},
      {"a range past the text", u"{@a.png}", {embedAt(4, 8, u"a.png")}, std::nullopt},
      {"no embed", u"plain", {word}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(mediaOnlyEmbedContent(test.text, test.segments), test.content);
  }
}

// The probe answers for the whole table from its source, its column titles and the replacement
// texts of its directives. An embed needs the opening brace followed by the media prefix of the
// mapping in use.
TEST(TableCellMediaSnapshot, theMediaProbeLooksForEmbedsInTitlesTextsAndReplacements) {
  const auto nodes = [](const char16_t* text) {
    return std::vector<ItemNodePtr>{
        test::makeItem(markup::ItemType::table, text, 0, std::nullopt, 4)};
  };
  const markup::PrefixMapping standard = markup::PrefixMapping::defaultMapping();
  // Media moved to the first free prefix character.
  markup::PrefixMapping remapped = standard;
  kf::Text mapped;
  // setPrefixForType returns false for a character it does not accept, so the loop stops at the
  // first accepted one and keeps it for building the cell texts.
  for (const char16_t* candidate : {u"&", u"^", u"~", u";", u"`", u"|"}) {
    if (remapped.setPrefixForType(candidate, markup::ItemType::media)) {
      mapped = candidate;
      break;
    }
  }
  // With an empty prefix the remapped cell would read "{photo.png}" and no longer contain an
  // embed, so the test stops here.
  ASSERT_FALSE(mapped.empty());
  const kf::Text remappedCell = u"| {" + mapped + u"photo.png} |";
  const kf::Text prefixAlone = u"| " + mapped + u" 3 |";
  // A replacement text is put into the cell and can bring in media, whereas a search term is only
  // looked for. The same embed text therefore counts in the first directive and not in the second.
  const markup::FindDirective replacing{.searchTerm = u"x", .replacement = u"{@ a.png}"};
  const markup::FindDirective highlighting{.searchTerm = u"{@ a.png}"};
  struct Case {
    const char* name;
    std::vector<ItemNodePtr> nodes;
    std::vector<kf::Text> columns;
    std::vector<markup::FindDirective> directives;
    // Points at one of the two local mappings above, which outlive the table of cases.
    const markup::PrefixMapping* mapping;
    bool mayContain;
  };
  const Case cases[] = {
      {"plain", nodes(u"| a | b |"), {u"A"}, {}, &standard, false},
      {"a cell", nodes(u"| {@ a.png} | b |"), {u"A"}, {}, &standard, true},
      {"a title", nodes(u"| a |"), {u"{@a.png}"}, {}, &standard, true},
      {"a replacement", nodes(u"| x |"), {u"A"}, {replacing}, &standard, true},
      {"only a search term", nodes(u"| x |"), {u"A"}, {highlighting}, &standard, false},
      {"a remapped embed", nodes(remappedCell.c_str()), {u"A"}, {}, &remapped, true},
      {"the remapped prefix alone", nodes(prefixAlone.c_str()), {u"A"}, {}, &remapped, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(tableMayContainMedia(test.nodes, test.columns, test.directives, *test.mapping),
              test.mayContain);
  }
}

// A size is found for a regular local file that decodes as a picture. The lookup cleans its
// content as the snapshot does, so the quoted 'photo.png' finds the key without quotes.
TEST(TableCellMediaSnapshot, dimensionsComeFromTheMemoForRegularImageFilesOnly) {
  TemporaryMediaWorld world;
  TemporaryMediaWorld::write(world.vaultMedia() / "photo.png",
                             media::testing::savedImage(40, 20, "png"));
  TemporaryMediaWorld::write(world.vaultMedia() / "broken.png", "not a picture");
  TemporaryMediaWorld::write(world.vaultMedia() / "clip.mov", "movie");
  fs::create_directories(world.vaultMedia());
  // Opening a named pipe for reading normally blocks until a writer appears. The name ends in
  // .png, so the extension cannot rule it out; the file type has to be checked before opening, or
  // this test would hang.
  ASSERT_EQ(::mkfifo((world.vaultMedia() / "pipe.png").c_str(), 0600), 0);
  const auto snapshot = makeTableCellMediaSnapshot(
      {u"photo.png", u"broken.png", u"clip.mov", u"pipe.png", u"https://h/p.png"}, world.vault());
  EXPECT_EQ(lookUpMediaOnlyDimensions("'photo.png'", snapshot->references),
            (media::PictureSize{40, 20}));
  // Five ways to have no size: undecodable bytes, a video, a pipe, a remote address, and
  // "gone.png", which was not among the snapshot's contents and so has no reference.
  for (const char* content :
       {"broken.png", "clip.mov", "pipe.png", "https://h/p.png", "gone.png"}) {
    SCOPED_TRACE(content);
    EXPECT_EQ(lookUpMediaOnlyDimensions(content, snapshot->references), std::nullopt);
  }
}

}  // namespace
}  // namespace kestrow::rendered::tables
