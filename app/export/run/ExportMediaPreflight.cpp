/*
 * Settles, before a run sends anything, what happens to destinations that lack folder access for
 * the note's media. The run method asks about them one at a time through an injected asker, then
 * returns the destinations to send, changed where the answer requires it, and a message for each
 * one skipped. The askForFolderAccess method is the interactive asker: it shows the alert and, if
 * the user agrees, a folder chooser. The installed presenter lives in one slot shared by the whole
 * program.
 */
#include "app/export/run/ExportMediaPreflight.h"

#include <string>
#include <utility>

#include "app/export/model/ExportDestinationStore.h"
#include "app/media/MediaFiles.h"

namespace kestrow::exporting {

namespace {

std::shared_ptr<AlertPresenter>& presenterSlot() {
  static std::shared_ptr<AlertPresenter> presenter;
  return presenter;
}

// Selects between library and vault wording in the texts below; a preset other than iaWriter gets
// the vault wording.
bool isLibrary(const ExportDestination& destination) { return destination.presetId == u"iaWriter"; }

// Takes the extension after the last dot and lowers its case before the lookup, so "Trip.Day1.MOV"
// is looked up as "mov". Names without a dot are passed over, and a single video is enough for
// true.
bool referencesVideo(const std::set<kf::Text>& names) {
  for (const auto& name : names) {
    const auto dot = name.rfind(u'.');
    if (dot == kf::Text::npos) continue;
    std::string extension = kf::toUtf8(name.substr(dot + 1));
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (media::videoMediaExtensions().contains(extension)) return true;
  }
  return false;
}

kf::Text skippedMessage(const ExportDestination& destination) {
  return isLibrary(destination)
             ? u"Export skipped: Kestrow needs library folder access to include this note's "
               u"images."
             : u"Export skipped: Kestrow needs vault folder access to include this note's images.";
}

}  // namespace

void installAlertPresenter(std::shared_ptr<AlertPresenter> presenter) {
  presenterSlot() = std::move(presenter);
}

std::shared_ptr<AlertPresenter> installedAlertPresenter() { return presenterSlot(); }

// Applies the same two conditions as the loop in run, so a false answer means run would pass the
// whole list through without asking.
bool ExportMediaPreflight::isNeeded(const std::vector<ExportDestination>& destinations,
                                    const std::set<kf::Text>& names) {
  if (names.empty()) return false;
  for (const auto& destination : destinations) {
    if (destination.needsMediaFolderGrant()) return true;
  }
  return false;
}

// Destinations keep their relative order in the outcome, and a cancelled one is absent from it.
// Each question is awaited before the next is asked, so two alerts are not up together.
kf::Task<PreflightOutcome> ExportMediaPreflight::run(std::vector<ExportDestination> destinations,
                                                     std::set<kf::Text> names, Asker ask,
                                                     DestinationUpdate updateDestination) {
  PreflightOutcome outcome;
  for (auto& destination : destinations) {
    if (names.empty() || !destination.needsMediaFolderGrant()) {
      outcome.destinations.push_back(std::move(destination));
      continue;
    }
    auto asking = ask(destination, names);
    const PreflightDecision decision = co_await std::move(asking);
    switch (decision.kind) {
      case PreflightDecision::Kind::grantedFolder:
        // Both bookmarks are set before the callback, which receives this very copy, and the move
        // into the outcome comes last because it empties the local one.
        destination.mediaFolderBookmark = decision.bookmark;
        destination.vaultBookmark = decision.bookmark;
        if (updateDestination) {
          updateDestination(destination, ExportDestinationChange::folderGrant);
        }
        outcome.destinations.push_back(std::move(destination));
        break;
      case PreflightDecision::Kind::withoutMedia:
        // The changed copy goes into the outcome, so media stays off for this run even when
        // nothing is stored. The store hears of it just when the user asked not to be asked again.
        destination.includeMedia = false;
        if (decision.dontAskAgain && updateDestination) {
          updateDestination(destination, ExportDestinationChange::includeMedia);
        }
        outcome.destinations.push_back(std::move(destination));
        break;
      case PreflightDecision::Kind::cancel:
        // The text is keyed by uuid so the run can show it as that destination's export error.
        outcome.skipped[destination.uuid] = skippedMessage(destination);
        break;
    }
  }
  co_return outcome;
}

// With three names, none of them a video, the message starts "This note has 3 images"; one video
// among them changes the noun to "media files". The button order is a contract with
// askForFolderAccess, which reads the answer by index.
MediaPreflightAlert ExportMediaPreflight::alert(const ExportDestination& destination,
                                                const std::set<kf::Text>& names) {
  const bool library = isLibrary(destination);
  const kf::Text count = kf::toUtf16(std::to_string(names.size()));
  const kf::Text what = referencesVideo(names) ? u"media files" : u"images";
  return MediaPreflightAlert{
      .message = u"This note has " + count + u" " + what + u", and " + destination.displayName +
                 (library ? u" has no library root set." : u" has no vault root set."),
      .detail = (library ? u"Without access to your library folder, Kestrow can't copy them, so "
                         : u"Without access to your vault folder, Kestrow can't copy them, so ") +
                kf::Text(u"their links would be broken in ") + destination.displayName + u".",
      .buttons = {library ? u"Choose Library Root…" : u"Choose Vault Root…", u"Send Without Images",
                  u"Cancel"},
      .suppression = u"Don't ask again for this destination",
  };
}

kf::Task<PreflightDecision> ExportMediaPreflight::askForFolderAccess(ExportDestination destination,
                                                                     std::set<kf::Text> names,
                                                                     AlertPresenter& presenter,
                                                                     FolderChooser chooseFolder) {
  auto presenting = presenter.present(alert(destination, names));
  const AlertAnswer answer = co_await std::move(presenting);
  // Index 1 is the button that sends without images. An alert closed without a button has an empty
  // index, which equals neither 1 here nor 0 below, and so ends as a cancel. The check button's
  // state is passed on for this answer alone.
  if (answer.button == 1) {
    co_return PreflightDecision{.kind = PreflightDecision::Kind::withoutMedia,
                                .dontAskAgain = answer.suppressed};
  }
  if (answer.button != 0 || !chooseFolder) co_return PreflightDecision{};
  const kf::Text message =
      isLibrary(destination)
          ? u"Choose your iA Writer library folder so Kestrow can copy images there during export."
          : u"Choose your Obsidian vault folder so Kestrow can copy images there during export.";
  auto choosing = chooseFolder(message, u"Grant Access");
  const std::optional<kf::Data> bookmark = co_await std::move(choosing);
  // Backing out of the folder chooser counts as a cancel: the destination is skipped, not sent
  // without its images.
  if (!bookmark) co_return PreflightDecision{};
  co_return PreflightDecision{.kind = PreflightDecision::Kind::grantedFolder,
                              .bookmark = *bookmark};
}

}  // namespace kestrow::exporting
