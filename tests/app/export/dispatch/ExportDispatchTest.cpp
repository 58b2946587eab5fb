/*
 * Drives exportNote from the note's text to the transport that receives it, with recorders in
 * place of the real outlets. The fixture fills the folder, one-shot URL, keychain, pasteboard and
 * Craft ports; run() spawns the export on the main loop and turns the loop until a result arrives.
 * Tests then compare what was sent, which vault path went with it and which media drops were
 * reported. A port the fixture leaves unset makes its route unavailable, so tests that need one
 * assign it before calling run(). Link depth and the Craft daily note rule are checked without the
 * fixture.
 */
#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/credentials/FakeKeychain.h"
#include "tests/app/export/dispatch/RecordingPasteboard.h"

namespace kestrow::exporting {
namespace {

using markup::MetadataValues;

// Title and text as a transport received them, so any rewriting of media links shows in text. The
// defaulted equality lets a test compare whole vectors.
struct Sent {
  kf::Text title;
  kf::Text text;
  bool operator==(const Sent&) const = default;
};

// One call of the media drops handler. A call with an empty list also leaves an entry, so an empty
// reports vector means that the handler was not called at all.
struct Reported {
  kf::Uuid destination;
  std::vector<MediaDrop> drops;
  bool operator==(const Reported&) const = default;
};

// Plays the Craft exporter and logs the order of its calls. The handler in run() writes into the
// same events list, which lets a test see whether drops were reported between planning and
// starting. Set drops before the run, since plannedMediaDrops returns a copy of it.
class FakeCraft final : public CraftAPIExporter {
 public:
  std::vector<MediaDrop> plannedMediaDrops(kf::TextView text) override {
    events.push_back("plan");
    planned = kf::Text(text);
    return drops;
  }
  // Returns nothing, so the caller gets no outcome from here; the request is kept for the test to
  // inspect.
  void start(CraftAPIExportRequest request) override {
    events.push_back("start");
    started.push_back(std::move(request));
  }

  std::vector<MediaDrop> drops;
  std::vector<std::string> events;
  kf::Text planned;
  std::vector<CraftAPIExportRequest> started;
};

// Both images lie directly in /ext/media, the folder that useExternalMediaFolder() names, so a
// rewritten link shrinks to the bare file name.
constexpr std::u16string_view twoImages =
    u"Intro\n![a](file:///ext/media/a.png)\n![b](file:///ext/media/b.png)\n";

class ExportDispatchTest : public ::testing::Test {
 protected:
  ExportDispatchTest() {
    // This port answers with a plain result, while the URL port below is a coroutine. Both append
    // to sent and sentPaths together, so the two vectors stay in step.
    ports.folder = [this](kf::TextView title, kf::TextView text, const ExportDestination&,
                          const std::optional<kf::Text>& notePath) {
      sent.push_back({kf::Text(title), kf::Text(text)});
      sentPaths.push_back(notePath);
      return ExportResult{ExportSuccess{}};
    };
    // A coroutine lambda keeps its parameters in the coroutine frame but its captures in the
    // closure. Taking the texts by value is therefore fine across a suspension, while the closure
    // itself must outlive the task.
    ports.oneShotURL = [this](kf::Text title, kf::Text text, ExportDestination, MetadataValues,
                              DestinationUpdate, MediaDropsHandler,
                              std::optional<kf::Text> notePath) -> kf::Task<ExportResult> {
      sent.push_back({std::move(title), std::move(text)});
      sentPaths.push_back(std::move(notePath));
      co_return ExportSuccess{};
    };
    // Plain pointers to members of the fixture: a test can change the fakes after construction and
    // the next run sees the change.
    ports.keychain = &keychain;
    ports.pasteboard = &pasteboard;
    ports.craft = &craft;
  }

  // Turns the asynchronous export into a plain call. If the task does not finish within the limit,
  // the EXPECT_TRUE fails and the caller gets a failure reading "did not finish", so a timeout
  // cannot pass for a success.
  ExportResult run(const ExportDestination& destination, kf::TextView markdown = twoImages,
                   const MetadataValues& metadata = MetadataValues::empty(),
                   std::optional<kf::Text> notePath = std::nullopt) {
    std::optional<ExportResult> result;
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await exportNote(
          u"Plan", kf::Text(markdown), u"<p>Plan</p>", destination, std::nullopt, metadata, nullptr,
          [this](const ExportDestination& target, const std::vector<MediaDrop>& drops) {
            // Logged only once the Craft fake has recorded something, so events stays empty on the
            // other routes and "drops" cannot come first in the list.
            if (!craft.events.empty()) craft.events.push_back("drops");
            reports.push_back({target.uuid, drops});
          },
          ports, notePath);
    });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
    return result.value_or(ExportFailure{.message = u"did not finish"});
  }

  // Without this call the port is unset, and links to local files go out as they were written.
  void useExternalMediaFolder() {
    ports.externalMediaFolder = [] { return std::filesystem::path("/ext/media"); };
  }

  // Stores endpoint and key under accounts derived from this destination's own uuid, because the
  // dispatch looks them up per destination. Both must be there for the direct Craft route.
  ExportDestination craftDestination() {
    ExportDestination destination{.uuid = kf::Uuid::random(),
                                  .presetId = u"craftAPI",
                                  .displayName = u"Craft",
                                  .transport = ExportTransport::api};
    keychain.items[craftEndpointAccount(destination.uuid)] = "https://craft.example/api";
    keychain.items[craftKeyAccount(destination.uuid)] = "key";
    return destination;
  }

  ExportDispatchPorts ports;
  test::FakeKeychain keychain;
  test::RecordingPasteboard pasteboard;
  FakeCraft craft;
  std::vector<Sent> sent;
  std::vector<std::optional<kf::Text>> sentPaths;
  std::vector<Reported> reports;
};

ExportDestination obsidian() {
  return ExportDestination{.uuid = kf::Uuid::random(),
                           .presetId = u"obsidian",
                           .displayName = u"Vault",
                           .transport = ExportTransport::folder};
}

// Returns ExportResult, the type run() gives, so EXPECT_EQ compares like with like, message
// included.
ExportResult failure(kf::Text message) { return ExportFailure{.message = std::move(message)}; }

MediaDrop drop(kf::Text name, MediaDrop::Reason reason) {
  return {.filename = std::move(name), .reason = reason};
}

TEST_F(ExportDispatchTest, reportsImagesWithoutAGrantAndLinksThemToTheExternalMediaFolder) {
  useExternalMediaFolder();
  const ExportDestination destination = obsidian();
  EXPECT_EQ(run(destination), ExportResult{ExportSuccess{}});
  // The destination has no media grant, which is a different reason from a grant that fails to
  // resolve.
  const auto reason = MediaDrop::Reason::noFolderAccess;
  EXPECT_EQ(reports, (std::vector<Reported>{
                         {destination.uuid, {drop(u"a.png", reason), drop(u"b.png", reason)}}}));
  EXPECT_EQ(sent, (std::vector<Sent>{{u"Plan", u"Intro\n![a](a.png)\n![b](b.png)\n"}}));
}

TEST_F(ExportDispatchTest, leavesTheTextAloneWithoutAnExternalMediaFolder) {
  EXPECT_EQ(run(obsidian()), ExportResult{ExportSuccess{}});
  // The images still have no grant here, but with no external media folder known they are neither
  // rewritten nor reported.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(sent, (std::vector<Sent>{{u"Plan", kf::Text(twoImages)}}));
}

TEST_F(ExportDispatchTest, aCustomFolderWithoutAGrantReportsNoDrops) {
  useExternalMediaFolder();
  ExportDestination destination = obsidian();
  destination.presetId = u"customFolder";
  // Two levels deep, for which exportLinkDepth gives 2, so a link that took the depth into account
  // would differ from the plain a.png expected below.
  destination.folder = u"A/B/";
  EXPECT_EQ(run(destination), ExportResult{ExportSuccess{}});
  EXPECT_TRUE(reports.empty());
  // A custom folder's note sits at its base: its links never climb.
  EXPECT_EQ(sent, (std::vector<Sent>{{u"Plan", u"Intro\n![a](a.png)\n![b](b.png)\n"}}));
}

TEST_F(ExportDispatchTest, aStaleMediaGrantDropsEveryImageAndStillSends) {
  ExportDestination destination = obsidian();
  // A grant is present but its bytes do not resolve, which leads to copyFailed rather than
  // noFolderAccess.
  destination.mediaFolderBookmark = kf::Data{.bytes = "no grant"};
  const kf::LogCapture log;
  EXPECT_EQ(run(destination), ExportResult{ExportSuccess{}});
  // The grant fails once for the whole copy, so one log message is expected although two images
  // are reported as dropped.
  int copyFailures = 0;
  for (const auto& message : log.messages()) {
    copyFailures += message.starts_with("Media copy failed: ") ? 1 : 0;
  }
  EXPECT_EQ(copyFailures, 1);
  const auto reason = MediaDrop::Reason::copyFailed;
  EXPECT_EQ(reports, (std::vector<Reported>{
                         {destination.uuid, {drop(u"a.png", reason), drop(u"b.png", reason)}}}));
  // Failed media must not hold back the note itself: it is still sent, and sent once.
  EXPECT_EQ(sent.size(), 1U);
}

TEST(ExportLinkDepth, countsTheFolderLevels) {
  struct Case {
    std::optional<kf::Text> folder;
    int64_t depth;
  };
  // Empty parts between slashes do not count. "/A//B" splits into "", "A", "" and "B" and gives 2,
  // and the trailing slash of "A/B/" adds no level. A missing folder and an empty one both give 0.
  for (const Case& c : {Case{std::nullopt, 0}, Case{u"", 0}, Case{u"A/B/", 2}, Case{u"/A//B", 2},
                        Case{u"Notes", 1}}) {
    SCOPED_TRACE(kf::toUtf8(c.folder.value_or(u"<none>")));
    EXPECT_EQ(exportLinkDepth(ExportDestination{.folder = c.folder}), c.depth);
  }
}

TEST_F(ExportDispatchTest, destinationsWithoutFilesGetNoMediaHandling) {
  useExternalMediaFolder();
  for (const kf::Text preset : {u"craft", u"iaWriterX"}) {
    // includeMedia is on and the external media folder is known, so the untouched text below
    // follows from the kind of destination and not from a missing setting.
    ExportDestination destination{.uuid = kf::Uuid::random(),
                                  .presetId = preset,
                                  .displayName = u"D",
                                  .urlSchemeTemplate = u"x://{content}",
                                  .includeMedia = true};
    EXPECT_EQ(run(destination), ExportResult{ExportSuccess{}});
  }
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(sent,
            (std::vector<Sent>{{u"Plan", kf::Text(twoImages)}, {u"Plan", kf::Text(twoImages)}}));
}

// Both transports that may write a file get the note's vault path, by which the file tells its
// own note's export from another's of the same title.
TEST_F(ExportDispatchTest, theFolderAndURLTransportsGetTheNotesVaultPath) {
  // Same preset as obsidian() but with a URL template and the default transport, so the path is
  // seen to arrive by the second route too.
  ExportDestination url{.uuid = kf::Uuid::random(),
                        .presetId = u"obsidian",
                        .displayName = u"Vault",
                        .urlSchemeTemplate = u"obsidian://new?c={content}"};
  EXPECT_EQ(run(obsidian(), u"a", MetadataValues::empty(), u"Work/Plan"),
            ExportResult{ExportSuccess{}});
  EXPECT_EQ(run(url, u"b", MetadataValues::empty(), u"Home/Plan"), ExportResult{ExportSuccess{}});
  // A note without a path must arrive as nullopt, not as an empty string or the path of the run
  // before.
  EXPECT_EQ(run(url, u"c"), ExportResult{ExportSuccess{}});
  EXPECT_EQ(sentPaths,
            (std::vector<std::optional<kf::Text>>{u"Work/Plan", u"Home/Plan", std::nullopt}));
}

TEST_F(ExportDispatchTest, routesNotYetAvailableTransportsToAFailure) {
  useExternalMediaFolder();
  ExportDestination notion{.uuid = kf::Uuid::random(),
                           .presetId = u"notion",
                           .displayName = u"Notion",
                           .transport = ExportTransport::api};
  ExportDestination bear{.uuid = kf::Uuid::random(), .presetId = u"bear", .displayName = u"Bear"};
  ExportDestination shortcut{.uuid = kf::Uuid::random(),
                             .presetId = u"appleNotesShortcut",
                             .displayName = u"Notes",
                             .transport = ExportTransport::shortcut};
  // The fixture sets no port for any of these three routes. The dispatch has to notice this and
  // answer with a failure that starts with the display name, instead of calling an empty function.
  EXPECT_EQ(run(notion), failure(u"Notion: this destination is not available yet"));
  EXPECT_EQ(run(bear), failure(u"Bear: this destination is not available yet"));
  EXPECT_EQ(run(shortcut), failure(u"Notes: this destination is not available yet"));
  // The note's images have no grant either, yet a route that cannot run reports no drops.
  EXPECT_TRUE(reports.empty());
}

TEST_F(ExportDispatchTest, aFailedStepExportNamesTheDestination) {
  kf::Text stepText;
  ports.stepURL = [&](kf::Text, kf::Text text, const ExportAppConfig&, ExportDestination,
                      MetadataValues, DestinationUpdate,
                      MediaDropsHandler) -> kf::Task<ExportResult> {
    stepText = std::move(text);
    // An empty message makes the dispatch supply its own, built from the display name: "Bear:
    // media export failed".
    co_return ExportFailure{};
  };
  ExportDestination bear{.uuid = kf::Uuid::random(), .presetId = u"bear", .displayName = u"Bear"};
  // Four newlines in a row go in, and the last check of this test looks for a run of three. The
  // port assigned for the second run does not touch stepText, so that check still sees the text of
  // this run.
  EXPECT_EQ(run(bear, u"# A\n\n\n\nText"), failure(u"Bear: media export failed"));
  // A failure with its own text keeps it.
  ports.stepURL = [](kf::Text, kf::Text, const ExportAppConfig&, ExportDestination, MetadataValues,
                     DestinationUpdate, MediaDropsHandler) -> kf::Task<ExportResult> {
    co_return ExportFailure{.message = u"Bear is not installed"};
  };
  EXPECT_EQ(run(bear), failure(u"Bear is not installed"));
  // The Bear dialect collapses the blank lines.
  EXPECT_EQ(stepText.find(u"\n\n\n"), kf::Text::npos);
}

TEST_F(ExportDispatchTest, startsTheCraftExportInTheBackgroundAfterReportingDrops) {
  craft.drops = {drop(u"big.png", MediaDrop::Reason::oversized)};
  const ExportDestination destination = craftDestination();
  // ExportStarted tells only that the request was handed over. The outcome comes later, so the
  // drops have to be planned and reported before the start, as the event order below confirms.
  EXPECT_EQ(run(destination, u"Body", MetadataValues::parseLines({u"status=draft"})),
            ExportResult{ExportStarted{}});
  EXPECT_EQ(craft.events, (std::vector<std::string>{"plan", "drops", "start"}));
  EXPECT_EQ(reports, (std::vector<Reported>{{destination.uuid, craft.drops}}));
  ASSERT_EQ(craft.started.size(), 1U);
  const CraftAPIExportRequest& request = craft.started[0];
  EXPECT_EQ(request.endpoint, "https://craft.example/api");
  EXPECT_EQ(request.apiKey, "key");
  EXPECT_EQ(request.destination, destination.uuid);
  EXPECT_FALSE(request.toDailyNote);
  // Metadata travels to Craft inside the text, as a block ahead of the body. Only the two ends are
  // checked, which leaves the layout of the pairs between them open.
  EXPECT_TRUE(request.text.starts_with(u"**Metadata**"));
  EXPECT_TRUE(request.text.ends_with(u"\n\nBody"));
}

TEST_F(ExportDispatchTest, craftWithoutItsKeyGoesThroughTheAPITransport) {
  const ExportDestination destination = craftDestination();
  // The endpoint is still stored, so this shows that one of the two entries is not enough. The
  // export falls through to ports.api, which is unset for the first run and assigned for the
  // second.
  keychain.items.erase(craftKeyAccount(destination.uuid));
  EXPECT_EQ(run(destination), failure(u"Craft: this destination is not available yet"));
  ExportDestination viaAPI;
  ports.api = [&](kf::Text, ExportDestination target, std::optional<ExportSections>, MetadataValues,
                  MediaDropsHandler) -> kf::Task<ExportResult> {
    viaAPI = std::move(target);
    co_return ExportSuccess{};
  };
  EXPECT_EQ(run(destination), ExportResult{ExportSuccess{}});
  EXPECT_EQ(viaAPI.uuid, destination.uuid);
  // Neither run may reach the Craft exporter, as it would get a request without a key.
  EXPECT_TRUE(craft.started.empty());
}

TEST(CraftDailyNote, theCraftScopeTurnsItOnButNeverOff) {
  struct Case {
    std::vector<kf::Text> lines;
    bool appendToDailyNote;
    bool daily;
  };
  // Key and value are matched without regard to case, as "Daily=YES" shows. A "no" does not
  // override a destination that appends to the daily note, and an unclear "maybe" counts as no
  // request. With no pairs the destination's own setting decides.
  const std::vector<Case> cases = {
      {{u"Daily=YES"}, false, true},
      {{u"daily=no"}, true, true},
      {{u"daily=no"}, false, false},
      {{u"daily=maybe"}, false, false},
      {{}, true, true},
  };
  for (const Case& c : cases) {
    std::vector<kf::Text> scoped;
    for (const kf::Text& line : c.lines) scoped.push_back(line);
    MetadataValues metadata;
    for (const kf::Text& line : c.lines) {
      const size_t equals = line.find(u'=');
      // Splits at the first equals sign: in "daily=no" it sits at index 5, giving the key "daily"
      // and the value "no". The pairs go straight into the craft scope, so the test does not
      // depend on how the parser reads scoped lines. Each line must contain an equals sign.
      metadata.scopedPairs[u"craft"].push_back(
          {.key = line.substr(0, equals), .value = line.substr(equals + 1)});
    }
    SCOPED_TRACE(c.lines.empty() ? std::string("<none>") : kf::toUtf8(c.lines[0]));
    EXPECT_EQ(craftExportsToDailyNote(metadata,
                                      ExportDestination{.appendToDailyNote = c.appendToDailyNote}),
              c.daily);
  }
}

TEST_F(ExportDispatchTest, appleNotesPutsTheNotesItemAndThePlainTextOnTheClipboard) {
  ExportDestination notes{.uuid = kf::Uuid::random(),
                          .presetId = u"appleNotes",
                          .displayName = u"Notes",
                          .transport = ExportTransport::clipboard};
  kf::Text built;
  // Records the body it is given, by which time the tags have been added, and returns fixed
  // flavours plus one drop.
  ports.notesItem = [&](kf::TextView, kf::TextView body, bool) {
    built = kf::Text(body);
    return NotesClipboardItem{.archive = std::string("bplist00"),
                              .plainText = u"plain",
                              .mediaDrops = {drop(u"a.png", MediaDrop::Reason::missingFile)}};
  };
  EXPECT_EQ(run(notes, u"Body", MetadataValues::parseLines({u"tags=home, work"})),
            ExportResult{ExportSuccess{}});
  // The tags value "home, work" is split at the comma and becomes a line of hashtags after a blank
  // line.
  EXPECT_EQ(built, u"Body\n\n#home #work");
  ASSERT_EQ(pasteboard.writes.size(), 1U);
  // Flavours are compared in order: the Notes item first, then the plain text.
  EXPECT_EQ(pasteboard.writes[0],
            (std::vector<clipboard::PasteboardFlavour>{{"com.apple.notes.richtext", "bplist00"},
                                                       {"text/plain;charset=utf-8", "plain"}}));
  EXPECT_EQ(reports.size(), 1U);

  // Without tags nothing is appended; without the Notes builder the body goes as plain text.
  ports.notesItem = nullptr;
  // The pasteboard keeps its writes across both runs, so this one lands at index 1.
  EXPECT_EQ(run(notes, u"Body"), ExportResult{ExportSuccess{}});
  EXPECT_EQ(pasteboard.writes[1],
            (std::vector<clipboard::PasteboardFlavour>{{"text/plain;charset=utf-8", "Body"}}));
  // On this route the handler is called even when nothing was dropped, so a second entry appears
  // with an empty list.
  EXPECT_EQ(reports.size(), 2U);
  EXPECT_TRUE(reports[1].drops.empty());
}

}  // namespace
}  // namespace kestrow::exporting
