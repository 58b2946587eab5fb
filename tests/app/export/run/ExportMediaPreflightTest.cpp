/*
 * Checks what happens before an export when a note refers to media and a destination has no folder
 * grant: which destinations need asking, how the alert reads and what each answer leads to.
 * FakeAlerts plays the user, and askForFolderAccess turns its scripted answer into a decision that
 * the run applies by skipping the destination, sending it without media or sending it with the
 * granted folder. The first test drives that path through a whole export, while the others call
 * the preflight directly. Asynchronous calls are finished through await, which turns the main
 * loop.
 */
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/model/ExportDestinationStore.h"
#include "app/export/run/ExportMediaPreflight.h"
#include "app/export/run/ExportRun.h"
#include "platform/base/MainLoop.h"

namespace kestrow::exporting {
namespace {

// The id fills the last UUID byte and the name, so id 1 gives "D1" and the same UUID on every
// call. Destinations used together in one test need different ids to be told apart in the results.
ExportDestination destination(uint8_t id, kf::Text presetId) {
  std::array<uint8_t, 16> bytes{};
  bytes[15] = id;
  return ExportDestination{.uuid = kf::Uuid(bytes),
                           .presetId = std::move(presetId),
                           .displayName = u"D" + kf::toUtf16(std::to_string(id)),
                           .transport = ExportTransport::folder};
}

const std::set<kf::Text> threeImages{u"a.png", u"b.jpg", u"c.gif"};

// Answers the alerts from a queue, recording what they said.
struct FakeAlerts : AlertPresenter {
  // Taken from the front, one per alert. Once the queue is empty a default AlertAnswer is given,
  // so an unexpected extra alert shows only in the size of shown.
  std::deque<AlertAnswer> answers;
  std::vector<MediaPreflightAlert> shown;
  kf::Task<AlertAnswer> present(MediaPreflightAlert alert) override {
    shown.push_back(std::move(alert));
    // The front is copied before it is popped, because pop_front() destroys the element that
    // front() refers to.
    AlertAnswer answer = answers.empty() ? AlertAnswer{} : answers.front();
    if (!answers.empty()) answers.pop_front();
    co_return answer;
  }
};

kf::Task<std::optional<kf::Data>> grantFolder(kf::Text, kf::Text) { co_return kf::Data{"grant"}; }

// Lets plain test code wait for a coroutine. The closure refers to value and task by reference, so
// this frame has to stay alive until the loop has set value; the limit keeps a stuck task from
// hanging the test.
template <class T>
T await(kf::Task<T> task) {
  std::optional<T> value;
  kf::spawnMain([&]() -> kf::Task<void> { value = co_await std::move(task); });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return value.has_value(); }, 10.0));
  return std::move(*value);
}

TEST(ExportMediaPreflight, CancelSkipsWithItsCardAndAGrantExportsWithBothBookmarks) {
  FakeAlerts alerts;
  // A button is an index into the alert's buttons: 2 is "Cancel" for D1, then 0 is "Choose Vault
  // Root…" for D2.
  alerts.answers = {{.button = 2}, {.button = 0}};
  const auto first = destination(1, u"obsidian");
  const auto second = destination(2, u"obsidian");
  std::vector<std::pair<kf::Uuid, ExportDestinationChange>> stored;
  std::vector<std::string> sent;
  ExportRunPorts ports;
  ports.askFolderAccess = [&](const ExportDestination& target, const std::set<kf::Text>& names) {
    return ExportMediaPreflight::askForFolderAccess(target, names, alerts, grantFolder);
  };
  ports.updateDestination = [&](const ExportDestination& target, ExportDestinationChange change) {
    stored.emplace_back(target.uuid, change);
  };
  ports.note = [&](kf::Text, kf::Text, kf::Text, std::optional<ExportSections>,
                   ExportDestination target, markup::MetadataValues, DestinationUpdate,
                   MediaDropsHandler) -> kf::Task<ExportResult> {
    // The grant must already be on the destination handed to the transport, since
    // updateDestination above only records the change.
    EXPECT_EQ(target.vaultBookmark, kf::Data{"grant"});
    EXPECT_EQ(target.mediaFolderBookmark, kf::Data{"grant"});
    sent.push_back(kf::toUtf8(target.displayName));
    co_return ExportSuccess{};
  };
  ExportRunNote note{.title = u"Plan", .referencedMediaNames = threeImages};
  // One skipped destination makes the whole run return false, even though D2 is sent.
  EXPECT_FALSE(await(exportToAllDestinations(std::move(note), {first, second}, ports)));
  EXPECT_EQ(sent, std::vector<std::string>{"D2"});
  EXPECT_EQ(stored, (std::vector<std::pair<kf::Uuid, ExportDestinationChange>>{
                        {second.uuid, ExportDestinationChange::folderGrant}}));
  EXPECT_EQ(ActionFeedback::shared().exportErrors(),
            (ExportErrors{{first.uuid,
                           u"Export skipped: Kestrow needs vault folder access to "
                           u"include this note's images."}}));
  ASSERT_EQ(alerts.shown.size(), 2U);
  EXPECT_EQ(alerts.shown[0].message, u"This note has 3 images, and D1 has no vault root set.");
  EXPECT_EQ(alerts.shown[0].buttons,
            (std::vector<kf::Text>{u"Choose Vault Root…", u"Send Without Images", u"Cancel"}));
}

TEST(ExportMediaPreflight, SendingWithoutImagesStoresTheSwitchOnlyWhenTicked) {
  for (const bool ticked : {false, true}) {
    FakeAlerts alerts;
    alerts.answers = {{.button = 1, .suppressed = ticked}};
    std::vector<ExportDestinationChange> stored;
    const auto outcome = await(ExportMediaPreflight::run(
        {destination(1, u"obsidian")}, threeImages,
        [&](const ExportDestination& target, const std::set<kf::Text>& names) {
          return ExportMediaPreflight::askForFolderAccess(target, names, alerts, grantFolder);
        },
        [&](const ExportDestination&, ExportDestinationChange change) {
          stored.push_back(change);
        }));
    ASSERT_EQ(outcome.destinations.size(), 1U);
    // Media is off for this export on both passes of the loop; the tick only decides whether that
    // choice is also stored for the destination.
    EXPECT_FALSE(outcome.destinations[0].includeMedia);
    EXPECT_TRUE(outcome.skipped.empty());
    EXPECT_EQ(stored, ticked ? std::vector{ExportDestinationChange::includeMedia}
                             : std::vector<ExportDestinationChange>{});
  }
}

TEST(ExportMediaPreflight, WordingFollowsThePresetAndTheMedia) {
  // A name that isn't an image changes "images" to "media files" in the message, but the button
  // keeps its wording.
  const auto video = ExportMediaPreflight::alert(destination(1, u"obsidian"), {u"clip.MOV"});
  EXPECT_EQ(video.message, u"This note has 1 media files, and D1 has no vault root set.");
  EXPECT_EQ(video.buttons[1], u"Send Without Images");
  const auto library = ExportMediaPreflight::alert(destination(2, u"iaWriter"), threeImages);
  EXPECT_EQ(library.message, u"This note has 3 images, and D2 has no library root set.");
  EXPECT_EQ(library.detail,
            u"Without access to your library folder, Kestrow can't copy them, so their links "
            u"would be broken in D2.");
  EXPECT_EQ(library.buttons[0], u"Choose Library Root…");
}

TEST(ExportMediaPreflight, RunsOnlyForMediaCopyingDestinationsWithoutAGrant) {
  auto granted = destination(2, u"obsidian");
  granted.vaultBookmark = kf::Data{"g"};
  auto mediaOff = destination(3, u"obsidian");
  mediaOff.includeMedia = false;
  // Each refusal has its own cause: a preset that needs no folder, a grant already held, media
  // switched off, and a note without media.
  EXPECT_FALSE(ExportMediaPreflight::isNeeded({destination(1, u"bear")}, threeImages));
  EXPECT_FALSE(ExportMediaPreflight::isNeeded({granted, mediaOff}, threeImages));
  EXPECT_FALSE(ExportMediaPreflight::isNeeded({destination(4, u"obsidian")}, {}));
  EXPECT_TRUE(ExportMediaPreflight::isNeeded({destination(5, u"iaWriter")}, threeImages));
}

TEST(ExportMediaPreflight, AFolderChooserClosedWithoutAChoiceCancels) {
  FakeAlerts alerts;
  // Button 0 asks for the folder, but the chooser below returns nothing, which has to count as a
  // cancel and not as sending without images.
  alerts.answers = {{.button = 0}};
  const auto decision = await(ExportMediaPreflight::askForFolderAccess(
      destination(1, u"obsidian"), threeImages, alerts,
      [](kf::Text, kf::Text) -> kf::Task<std::optional<kf::Data>> { co_return std::nullopt; }));
  EXPECT_EQ(decision.kind, PreflightDecision::Kind::cancel);
}

}  // namespace
}  // namespace kestrow::exporting
