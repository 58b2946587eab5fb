/*
 * Builds what a destination's settings card shows and runs its test send. The model gathers the
 * destination, its readiness, the resolved folder and the last run's summary, and a pure function
 * turns them into content, computed anew on each call. Whatever lies outside the card is reached
 * through ports, which can be replaced one by one. State changes emit `changed`, after which the
 * content is to be read again. A test send works on copies and holds only a weak reference to the
 * card, so the model must be owned by a shared pointer, as its factory ensures.
 */
#include "app/export/settings/ExportDestinationCardModel.h"

#include <utility>

#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthService.h"
#include "app/export/credentials/OAuthTypes.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/folder/BookmarkManager.h"
#include "app/export/folder/DestinationSummary.h"
#include "app/export/model/ExportDestinationStore.h"
#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/setup/TestNote.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting {

namespace {

using interchange::ExportPreset;

// A failure has a focus only when the readiness names a step; otherwise the setup opens without
// one. The failure's tooltip prefers the longer detail and falls back to the message itself.
std::optional<DestinationCardCallout> readinessCallout(const DestinationReadiness& readiness) {
  switch (readiness.kind) {
    case DestinationReadiness::Kind::needsSetup:
      return DestinationCardCallout{.action = DestinationCardCallout::Action::editSetup,
                                    .message = readiness.text,
                                    .color = attentionAmber,
                                    .buttonTitle = u"Continue Setup…",
                                    .tooltip = readiness.text,
                                    .focus = SetupFocus::firstIncomplete()};
    case DestinationReadiness::Kind::exportFailed: {
      std::optional<SetupFocus> focus;
      if (readiness.step) focus = SetupFocus::onStep(*readiness.step);
      return DestinationCardCallout{.action = DestinationCardCallout::Action::editSetup,
                                    .message = readiness.text,
                                    .color = failureTextRed,
                                    .buttonTitle = u"Fix…",
                                    .tooltip = readiness.detail.value_or(readiness.text),
                                    .focus = focus};
    }
    case DestinationReadiness::Kind::ready:
      break;
  }
  return std::nullopt;
}

std::optional<DestinationCardCallout> mediaRootCallout(const ExportDestination& destination,
                                                       const DestinationReadiness& readiness) {
  // Only a ready destination gets this callout, while readinessCallout answers only for the other
  // two kinds, so a card shows at most one of them.
  if (readiness.kind != DestinationReadiness::Kind::ready || !destination.needsMediaFolderGrant()) {
    return std::nullopt;
  }
  // Any preset other than iA Writer gets the Obsidian wording, so a further preset that needs a
  // media folder grant would need its own texts here.
  const bool library = destination.presetId == interchange::rawValue(ExportPreset::iaWriter);
  kf::Text message =
      library ? kf::tr(
                    "Media is on, but no library root is set. Images won't show up in iA "
                    "Writer.",
                    "An iA Writer destination exports media but has no folder to copy them to")
              : kf::tr("Media is on, but no vault root is set. Images won't show up in Obsidian.",
                       "An Obsidian destination exports media but has no folder to copy them to");
  kf::Text button = library ? kf::tr("Choose Library Root…", "Picks an iA Writer library folder")
                            : kf::tr("Choose Vault Root…", "Picks an Obsidian vault folder");
  return DestinationCardCallout{.action = DestinationCardCallout::Action::chooseMediaRoot,
                                .message = message,
                                .color = attentionAmber,
                                .buttonTitle = std::move(button),
                                .tooltip = message};
}

// The pointer leads into `summary`, so it is valid only as long as that summary is alive and
// unchanged. Null means that the last run has nothing to tell about this destination.
const DestinationMetadataSummary* lastReport(const ExportRunSummary& summary,
                                             const kf::Uuid& destination) {
  for (const DestinationMetadataSummary& report : summary.destinations) {
    if (report.destinationUUID != destination) continue;
    // An empty report does not end the search: a later one for the same destination may still have
    // something to tell. Coerced values alone are enough to make a report count, even though the
    // card lists only dropped items.
    if (report.dropped.empty() && report.coerced.empty() && report.mediaDropped.empty()) continue;
    return &report;
  }
  return nullptr;
}

kf::Text droppedMediaTooltip(const std::vector<MediaDrop>& drops) {
  kf::Text tooltip;
  for (const MediaDrop& drop : drops) {
    // The line break goes in front of each item but the first, so the tooltip has no blank last
    // line.
    if (!tooltip.empty()) tooltip += u"\n";
    tooltip += drop.filename + u": " + drop.reasonText();
  }
  return tooltip;
}

}  // namespace

kf::Text droppedMetadataTooltip(const std::vector<DestinationMetadataSummary::Entry>& dropped) {
  kf::Text tooltip;
  for (const DestinationMetadataSummary::Entry& entry : dropped) {
    if (!tooltip.empty()) tooltip += u"\n";
    // A reserved key is named by its canonical spelling even when a raw key is present too. An
    // entry with only the raw key "mood" and no reason gives "mood: dropped".
    if (entry.semantic) {
      tooltip += markup::ReservedMetadataKey::rawValue(*entry.semantic);
    } else {
      tooltip += entry.rawKey.value_or(u"?");
    }
    tooltip += u": ";
    tooltip += entry.reason.empty() ? kf::Text(u"dropped") : entry.reason;
  }
  return tooltip;
}

DestinationCardContent destinationCardContent(const ExportDestination& destination,
                                              const DestinationReadiness& readiness,
                                              const std::optional<kf::Text>& resolvedFolderPath,
                                              kf::Date now,
                                              const ExportRunSummary& lastExportSummary) {
  DestinationCardContent content;
  content.preset = interchange::exportPresetFromRawValue(destination.presetId);
  content.title = userFacingName(destination);
  content.readiness = readiness;
  content.detail = summary(destination, resolvedFolderPath, now);
  content.readinessCallout = readinessCallout(readiness);
  content.mediaRootCallout = mediaRootCallout(destination, readiness);
  if (const DestinationMetadataSummary* report = lastReport(lastExportSummary, destination.uuid)) {
    // Each warning depends on its own headline, so a report may fill one, both or neither. The
    // headline is moved out of a local optional; the report itself is left untouched.
    if (auto headline = report->droppedHeadline()) {
      content.droppedMetadata = {.headline = std::move(*headline),
                                 .tooltip = droppedMetadataTooltip(report->dropped)};
    }
    if (auto headline = report->mediaDroppedHeadline()) {
      content.droppedMedia = {.headline = std::move(*headline),
                              .tooltip = droppedMediaTooltip(report->mediaDropped)};
    }
  }
  content.showsTestButton = readiness.kind == DestinationReadiness::Kind::ready;
  content.testTooltip =
      kf::trf("Send a test note to %@", "Tooltip of a destination's Test button", content.title);
  content.removeLabel =
      kf::trf("Remove %@", "Read out for a destination's remove button", content.title);
  content.removeQuestion = kf::trf("Remove %@? Its settings and keys will be deleted.",
                                   "Asked before an export destination is removed", content.title);
  return content;
}

// The closures keep addresses of `defaults` and `feedback`, not copies. `now` is not listed, so it
// keeps its default, the current time.
DestinationCardPorts DestinationCardPorts::live(kf::Defaults& defaults, ActionFeedback& feedback) {
  kf::Defaults* store = &defaults;
  return {
      .feedback = &feedback,
      .todoistConnected =
          [](const kf::Uuid& destination) {
            const OAuthService* oauth = OAuthService::shared();
            return oauth && oauth->loadToken(todoistProvider(), destination).has_value();
          },
      .keychainToken = [](const std::string& account) -> std::optional<std::string> {
        // The keyring too is looked up on each call; without one, each account reads as having no
        // token.
        KeychainService* keychain = installedExportDispatchPorts().keychain;
        if (!keychain) return std::nullopt;
        return loadText(*keychain, account);
      },
      .sendTestNote =
          [store](ExportDestination destination) {
            // The qualified name is needed: inside this member function, plain `sendTestNote`
            // would find the port of the same name instead of the free function.
            return exporting::sendTestNote(
                std::move(destination),
                [store](const ExportDestination& changed, ExportDestinationChange change) {
                  ExportDestinationStore::updateDestination(changed, change, *store);
                },
                [](const ExportDestination&, const std::vector<MediaDrop>&) {});
          },
      .resolveBookmark =
          [](const kf::Data& bookmark) { return BookmarkManager::resolveBookmark(bookmark); },
  };
}

std::shared_ptr<ExportDestinationCardModel> ExportDestinationCardModel::create(
    ExportDestination destination, DestinationCardPorts ports) {
  // The constructor is private, so std::make_shared could not call it. Ownership by a shared
  // pointer is required, since sendTest relies on weak_from_this.
  return std::shared_ptr<ExportDestinationCardModel>(
      new ExportDestinationCardModel(std::move(destination), std::move(ports)));
}

ExportDestinationCardModel::ExportDestinationCardModel(ExportDestination destination,
                                                       DestinationCardPorts ports)
    : destination_(std::move(destination)), ports_(std::move(ports)) {}

void ExportDestinationCardModel::setDestination(ExportDestination destination) {
  // An equal destination emits nothing, so listeners can pass the stored value back without
  // setting off another round of updates.
  if (destination == destination_) return;
  destination_ = std::move(destination);
  changed.emit();
}

void ExportDestinationCardModel::appeared() {
  // The bookmark is tested before it is dereferenced below, and a missing resolver simply leaves
  // the card without a resolved path.
  if (destination_.presetId != interchange::rawValue(ExportPreset::customFolder) ||
      !destination_.folderBookmark || !ports_.resolveBookmark) {
    return;
  }
  const std::optional<std::filesystem::path> folder =
      ports_.resolveBookmark(*destination_.folderBookmark);
  if (!folder) return;
  kf::Text path = kf::toUtf16(folder->string());
  // Coming on screen again with the same folder causes no redraw.
  if (path == resolvedFolderPath_) return;
  resolvedFolderPath_ = std::move(path);
  changed.emit();
}

DestinationCardContent ExportDestinationCardModel::content() const {
  // Looks up the error recorded for a destination, which readiness uses to report a failed export.
  // The lambda copies the feedback pointer, and without feedback no destination has an error.
  const auto recordedError =
      [feedback = ports_.feedback](const kf::Uuid& uuid) -> std::optional<kf::Text> {
    if (!feedback) return std::nullopt;
    const auto found = feedback->exportErrors().find(uuid);
    if (found == feedback->exportErrors().end()) return std::nullopt;
    return found->second;
  };
  const DestinationReadiness readiness = DestinationReadiness::evaluate(
      destination_, ports_.todoistConnected, ports_.keychainToken, recordedError);
  return destinationCardContent(
      destination_, readiness, resolvedFolderPath_, ports_.now ? ports_.now() : kf::Date::now(),
      ports_.feedback ? ports_.feedback->lastExportSummary() : ExportRunSummary::empty());
}

void ExportDestinationCardModel::sendTest() {
  if (testInProgress_ || !ports_.sendTestNote) return;
  // Set before the send is started, so a second press is ignored from here on; showResult lifts it
  // again. The previous result is cleared at once, so it cannot be taken for the new one.
  testInProgress_ = true;
  testResult_.reset();
  changed.emit();
  // The send is not the card's: it runs to its end, and only a card still there hears of it.
  kf::spawnMain([weak = weak_from_this(), send = ports_.sendTestNote,
                 destination = destination_]() -> kf::Task<> {
    // Uses the copy taken at the start, so the message names the destination that was really sent
    // to, even if the card was given another one meanwhile.
    const ExportResult result = co_await send(destination);
    // The lock keeps the card alive while the result is shown; if the card is gone, the answer is
    // dropped.
    if (const auto card = weak.lock()) card->showResult(exportResultMessage(result, destination));
  });
}

void ExportDestinationCardModel::showResult(kf::Text text) {
  testResult_ = text;
  testInProgress_ = false;
  // Timers that have run are removed as each new result arrives, so the list does not grow with
  // every test. Those still pending stay and check the text themselves.
  std::erase_if(clearTimers_, [](const kf::MainTimer& timer) { return !timer.isPending(); });
  clearTimers_.emplace_back(kf::mainLoopNow() + kf::mainLoopDuration(testResultSeconds),
                            [this, shown = std::move(text)] {
                              // If result A appears at 0 s and a different result B at 3 s, A's
                              // timer finds B at 5 s and leaves it alone; B's own timer clears it
                              // at 8 s.
                              if (testResult_ != shown) return;
                              testResult_.reset();
                              changed.emit();
                            });
  changed.emit();
}

}  // namespace kestrow::exporting
