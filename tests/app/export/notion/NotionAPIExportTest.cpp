/*
 * Runs exports to Notion against an in-memory API and checks the result, the reported media drops
 * and what would have been sent. The fixture supplies a temporary vault, a keychain holding a
 * token, and a destination that points at a page. Its run method loads a note, starts the export
 * on the main loop and turns the loop until a result arrives. The fake API keeps its state between
 * runs in one test, so later steps see settings and records left by earlier ones.
 */
#include "app/export/notion/NotionAPIExport.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/Defaults.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/credentials/FakeKeychain.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::exporting {
namespace {

namespace fs = std::filesystem;
using markup::MetadataValues;

// Stands in for the network side: it records what the export sends and answers from the optional
// fields, which a test sets before a run.
class FakeNotion final : public NotionAPI {
 public:
  kf::Task<NotionResult<std::string>> uploadFile(std::string, std::string bytes,
                                                 std::string filename, std::string) override {
    // The entry is added before the id is made, so ids start at up1. Name and bytes are joined to
    // let one comparison check both.
    uploads.push_back(filename + ":" + bytes);
    co_return "up" + std::to_string(uploads.size());
  }
  kf::Task<NotionParentKind> resolveParentKind(std::string, std::string id) override {
    // A schema in the database field turns the parent into a database; without one the same id is
    // reported as a plain page.
    if (database) co_return NotionParentKind{NotionParentKind::Database{id, *database}};
    co_return NotionParentKind{NotionParentKind::Page{id}};
  }
  kf::Task<NotionResult<std::string>> createPage(std::string token, std::string, bool,
                                                 std::string, kf::JsonObject properties,
                                                 std::vector<kf::Json> children,
                                                 std::optional<kf::JsonObject>,
                                                 std::optional<kf::JsonObject>) override {
    // Everything is recorded before the error check, so a refused creation still leaves its token,
    // properties and blocks to inspect.
    usedToken = token;
    sentProperties = std::move(properties);
    sentBlocks = std::move(children);
    ++pagesCreated;
    if (creationError) co_return kf::unexpected(*creationError);
    co_return std::string("page1");
  }

  std::vector<std::string> uploads;
  std::optional<NotionSchema> database;
  std::optional<NotionError> creationError;
  std::optional<std::string> usedToken;
  kf::JsonObject sentProperties;
  std::vector<kf::Json> sentBlocks;
  int pagesCreated = 0;
};

constexpr const char* pageLink = "https://www.notion.so/Plan-0123456789abcdef0123456789abcdef";

class NotionAPIExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path gives each test in this fixture its own folder, and TearDown
    // deletes that folder whole.
    vault = fs::temp_directory_path() /
            ("kestrow-notion-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(vault);
    destination.uuid = kf::Uuid::random();
    destination.presetId = u"notion";
    destination.displayName = u"Notion";
    destination.folder = kf::toUtf16(pageLink);
    (void)keychain.save(notionTokenAccount(destination.uuid), "secret");
  }
  void TearDown() override { fs::remove_all(vault); }

  // The file is closed when the statement ends, so a run started right after sees all its bytes.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(vault / name, std::ios::binary) << bytes;
  }

  // Runs one export to its end. Without a token the export looks in the keychain, while an empty
  // string counts as a token that was given. With withSections false the export gets no section
  // list at all, which differs from the list of an empty note.
  ExportResult run(kf::TextView note, const MetadataValues& metadata = MetadataValues::empty(),
                   std::optional<std::string> token = std::nullopt, bool withSections = true) {
    // Held in a member so that the note behind the sections stays loaded throughout the export.
    loaded = rendered::test::loadNote(note);
    std::optional<ExportSections> sections;
    if (withSections) {
      sections.emplace();
      for (const auto& section : loaded->instance->sections.get()) sections->push_back(section);
    }
    std::optional<ExportResult> result;
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await exportViaAPI(
          u"Plan", destination, std::move(sections), metadata, &notion, std::move(token),
          [this](const ExportDestination&, const std::vector<MediaDrop>& list) {
            // The callback is the only place that changes drops. A run that reports nothing leaves
            // the previous list standing, so dropCalls is what shows whether a report was made.
            ++dropCalls;
            drops = list;
          },
          {.keychain = &keychain,
           .vaultFolder = [this] { return std::optional<fs::path>(vault); },
           .readableRoots = [this] { return std::vector<fs::path>{vault}; },
           .defaults = &defaults});
    });
    // Waits at most 10 seconds; a run that takes longer fails here and yields the placeholder
    // failure below.
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
    return result.value_or(ExportFailure{.message = u"did not finish"});
  }

  std::vector<MediaDrop::Reason> dropReasons() const {
    std::vector<MediaDrop::Reason> reasons;
    for (const MediaDrop& drop : drops) reasons.push_back(drop.reason);
    return reasons;
  }

  fs::path vault;
  ExportDestination destination;
  test::FakeKeychain keychain;
  kf::Defaults defaults{"", "/nonexistent"};
  FakeNotion notion;
  std::optional<rendered::test::LoadedNote> loaded;
  std::vector<MediaDrop> drops;
  int dropCalls = 0;
};

ExportResult failed(const char16_t* message) { return ExportFailure{.message = message}; }

TEST_F(NotionAPIExportTest, ChecksComeInOrder) {
  // Starts with everything wrong at once: a new uuid with no keychain entry, no parent link and no
  // sections. Each later step puts one thing right, so the next message shows which check follows.
  ExportDestination bare = destination;
  bare.uuid = kf::Uuid::random();
  bare.folder.reset();
  destination = bare;
  EXPECT_EQ(run(u"* a", MetadataValues::empty(), std::nullopt, false),
            failed(u"Notion: Notion token missing. Reconnect in Settings."));
  // The empty token passes the token check, which brings the missing link to the front.
  EXPECT_EQ(run(u"* a", MetadataValues::empty(), std::string(), false),
            failed(u"Notion: invalid Notion parent page URL"));
  destination.folder = kf::toUtf16(pageLink);
  EXPECT_EQ(run(u"* a", MetadataValues::empty(), std::string(), false),
            failed(u"Notion: no content to export"));
  // An empty note has a section list, so it is not refused for lack of content: a page is created
  // with no blocks.
  EXPECT_EQ(run(u"", MetadataValues::empty(), std::string()), ExportResult(ExportSuccess{}));
  EXPECT_EQ(notion.usedToken, "");
  EXPECT_TRUE(notion.sentBlocks.empty());

  // This destination still has no stored token, yet the message is about Craft, so the preset is
  // examined before any Notion token is looked up.
  destination.presetId = u"craftAPI";
  EXPECT_EQ(run(u"* a"), failed(u"Notion: Craft API not configured"));
  destination.presetId = u"bear";
  EXPECT_EQ(run(u"* a"), failed(u"Notion: API request failed"));
}

TEST_F(NotionAPIExportTest, MediaUploadsOnceAndReportsWhatFailed) {
  write("a.png", "PNG");
  // The image appears twice but is uploaded once. The unsupported video is reported as a drop and
  // doesn't lower the result to partial.
  EXPECT_EQ(run(u"@ a.png\n@ clip.mp4\n@ a.png"), ExportResult(ExportSuccess{}));
  EXPECT_EQ(notion.uploads, std::vector<std::string>{"a.png:PNG"});
  EXPECT_EQ(dropReasons(), std::vector<MediaDrop::Reason>{MediaDrop::Reason::videoUnsupported});
  EXPECT_EQ(notion.usedToken, "secret");

  // The message names the first three files and counts the rest, 5 - 3 = 2 more, then gives the
  // first file's error. The counts cover images only, since the page itself was created.
  const ExportResult missing = run(u"@ a1.png\n@ a2.png\n@ a3.png\n@ a4.png\n@ a5.png");
  EXPECT_EQ(missing,
            ExportResult(ExportPartial{
                .succeeded = 0,
                .failed = 5,
                .firstError = u"page created, but 5 images failed (a1.png, a2.png, a3.png (+ 2 "
                              u"more)): image not found on disk: a1.png"}));

  // The path lies outside the only readable root, the vault, so the image is dropped for lack of
  // access. The page is still made, hence a partial result.
  const ExportResult secret = run(u"@ ~/.ssh/id_rsa");
  ASSERT_TRUE(std::holds_alternative<ExportPartial>(secret));
  EXPECT_EQ(dropReasons(), std::vector<MediaDrop::Reason>{MediaDrop::Reason::noFolderAccess});

  // One byte over the read cap. This is reported as a failed upload with a detail, not with the
  // separate oversized reason.
  write("big.png", std::string(exportReadCap + 1, 'x'));
  (void)run(u"@ big.png");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].reason, MediaDrop::Reason::uploadFailed);
  EXPECT_EQ(drops[0].detail, u"over the 20 MB limit");

  destination.includeMedia = false;
  // The list from the big.png run is still in drops, so only the call count can show that nothing
  // was reported with media turned off.
  const int callsBefore = dropCalls;
  notion.uploads.clear();
  EXPECT_EQ(run(u"@ a.png"), ExportResult(ExportSuccess{}));
  EXPECT_TRUE(notion.uploads.empty());
  EXPECT_EQ(dropCalls, callsBefore);
}

TEST_F(NotionAPIExportTest, CreationErrorsBecomeMessages) {
  struct Case {
    NotionError error;
    const char16_t* message;
  };
  const std::vector<Case> cases = {
      {{.kind = NotionError::Kind::unauthorized},
       u"Notion: Notion token rejected. Reconnect in Settings."},
      {{.kind = NotionError::Kind::notFound},
       u"Notion: parent page not found or not shared with integration"},
      {{.kind = NotionError::Kind::propertyTypeMismatch, .property = "Due", .expectedType = "date"},
       u"Notion: column 'Due' expects date"},
  };
  // The note's image is missing too, yet each result is a plain failure with the creation message:
  // when no page exists, image errors don't turn the result into a partial one.
  for (const Case& c : cases) {
    notion.creationError = c.error;
    EXPECT_EQ(run(u"@ gone.png"), failed(c.message));
  }
}

TEST_F(NotionAPIExportTest, MetadataGoesToTheCalloutOrTheColumns) {
  // With a page as parent there are no columns, so the metadata becomes a callout block placed
  // before the note's own heading.
  const auto metadata = MetadataValues::parseLines({u"tags=a, b", u"status=Doing"});
  EXPECT_EQ(run(u"# Top\n* item", metadata), ExportResult(ExportSuccess{}));
  ASSERT_GE(notion.sentBlocks.size(), 2u);
  EXPECT_EQ(*notion.sentBlocks[0].ifObject()->find("type")->ifString(), "callout");
  EXPECT_EQ(*notion.sentBlocks[1].ifObject()->find("type")->ifString(), "heading_1");
  EXPECT_TRUE(notion.sentProperties.isEmpty());

  // With a database the tags go to their column. Status has no column here and is left out of the
  // properties, and the first block is not a callout.
  notion.database = NotionSchema::make({{.name = u"Name", .type = u"title", .options = {}},
                                        {.name = u"Tags", .type = u"multi_select", .options = {}}});
  EXPECT_EQ(run(u"* item", metadata), ExportResult(ExportSuccess{}));
  EXPECT_EQ(kf::writeJson(notion.sentProperties).value(),
            R"({"Tags":{"multi_select":[{"name":"a"},{"name":"b"}]}})");
  EXPECT_NE(*notion.sentBlocks[0].ifObject()->find("type")->ifString(), "callout");

  // The database is still set, so the empty properties come from this switch alone.
  destination.emitMetadata = false;
  EXPECT_EQ(run(u"* item", metadata), ExportResult(ExportSuccess{}));
  EXPECT_TRUE(notion.sentProperties.isEmpty());
}

}  // namespace
}  // namespace kestrow::exporting
