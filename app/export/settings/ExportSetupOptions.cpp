/*
 * Decides what the options part of a destination's setup screen offers and says, and carries out
 * its actions. Free functions turn a preset, a destination and its credential status into texts,
 * switches and step counts. The model asks the setup model for the current destination whenever it
 * needs one, and reaches the settings, clipboard, keychain and test send through its ports. It
 * emits `changed` after its own state has been updated, so listeners can query it at once. Timers
 * and the test send hold the model weakly and do nothing to it once it has gone.
 */
#include "app/export/settings/ExportSetupOptions.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/credentials/KeychainService.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/setup/ObsidianCalloutCSS.h"
#include "app/export/steps/URLSchemeExportManager.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/L10n.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

namespace {

// The name is fixed, so each copy replaces the previous style sheet.
constexpr std::string_view calloutStyleSheetName = "kestrow-callouts.css";

kf::Text joinedPieces(std::initializer_list<kf::TextView> pieces) {
  kf::Text text;
  for (kf::TextView piece : pieces) text += piece;
  return text;
}

}  // namespace

// The summary names what moreOptionsContents() switches on, so the two switches have to be changed
// together: task presets get the task wording, and presets left to the default get images and
// metadata.
kf::Text moreOptionsSummary(std::optional<ExportPreset> preset) {
  if (!preset) return kf::tr("Metadata", "More Options summary");
  switch (*preset) {
    case ExportPreset::obsidian:
      return kf::tr("Metadata, callout styles, Advanced URI plugin", "More Options summary");
    case ExportPreset::iaWriter:
    case ExportPreset::craft:
      return kf::tr("Metadata", "More Options summary");
    case ExportPreset::todoist:
    case ExportPreset::things:
    case ExportPreset::reminders:
      return kf::tr("Completed tasks, grouping, metadata", "More Options summary");
    default:
      return kf::tr("Images, metadata", "More Options summary");
  }
}

// An unknown preset gives no contents at all, which differs from a known preset with few options.
// Each known preset starts with metadata switched on, and the cases only add to that.
std::optional<MoreOptionsContents> moreOptionsContents(std::optional<ExportPreset> preset) {
  if (!preset) return std::nullopt;
  MoreOptionsContents contents{.metadata = true};
  switch (*preset) {
    case ExportPreset::obsidian:
      contents.tools = true;
      break;
    case ExportPreset::iaWriter:
    case ExportPreset::craft:
      break;
    case ExportPreset::bear:
      contents.media = true;
      contents.note = kf::tr(
          "Images are sent individually to Bear in document order. Images over 3 MB are skipped.",
          "More Options note");
      break;
    case ExportPreset::ulysses:
      contents.media = true;
      contents.note = kf::tr(
          "Images are added as sheet attachments (visible in the media drawer). Ulysses does not "
          "support inline images via its URL scheme.",
          "More Options note");
      contents.ulyssesAuthorize = true;
      break;
    case ExportPreset::todoist:
      contents.taskOptions = true;
      break;
    case ExportPreset::things:
      contents.taskOptions = true;
      contents.note = kf::tr("Named task blocks become parent tasks with checklist items.",
                             "More Options note");
      break;
    case ExportPreset::reminders:
      contents.taskOptions = true;
      contents.note =
          kf::tr("You'll be prompted for permission on first use.", "More Options note");
      break;
    // Presets without a case of their own, such as Notion, get the media options and no note.
    default:
      contents.media = true;
      break;
  }
  return contents;
}

kf::Text mediaToggleTitle(std::optional<ExportPreset> preset) {
  if (preset == ExportPreset::notion) return kf::tr("Include images in export", "Media toggle");
  return kf::tr("Include media in export", "Media toggle");
}

// Also steers setupProgressText(): for these presets, with media included, the chosen root folder
// is the one step counted. An empty preset compares unequal to both and gives false.
bool mediaSectionChoosesRoot(std::optional<ExportPreset> preset) {
  return preset == ExportPreset::obsidian || preset == ExportPreset::iaWriter;
}

std::optional<kf::Text> mediaPresetNote(std::optional<ExportPreset> preset) {
  if (preset == ExportPreset::notion) {
    return kf::tr("Images are uploaded directly to Notion. Videos are not supported.",
                  "Media note");
  }
  if (preset == ExportPreset::customFolder) {
    return kf::tr("Images are copied into a kestrow-media folder next to the exported file.",
                  "Media note");
  }
  return std::nullopt;
}

// `folder` is the library path typed by the user and `resolvedMediaPath` the root it is looked up
// under. There is no warning while either is missing or the typed path is blank. Without an
// `exists` function the path counts as not found, so the warning is given.
std::optional<kf::Text> libraryPathWarning(
    std::optional<ExportPreset> preset, kf::TextView folder,
    const std::optional<kf::Text>& resolvedMediaPath,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  if (preset != ExportPreset::iaWriter || !resolvedMediaPath) return std::nullopt;
  const kf::Text trimmed = kf::trimmedWhitespaceAndNewlines(folder);
  if (trimmed.empty()) return std::nullopt;
  // Appended as one component: a leading "/" names a path under the root, not the file system's.
  std::filesystem::path candidate(kf::toUtf8(*resolvedMediaPath));
  std::string relative = kf::toUtf8(trimmed);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  // With the root "/lib" and the typed path " /Notes/Work ", the path checked is
  // "/lib/Notes/Work". Had the slash stayed, `/=` would have dropped "/lib" and checked
  // "/Notes/Work" instead.
  candidate /= relative;
  if (exists && exists(candidate)) return std::nullopt;
  return joinedPieces(
      {u"Library Path \"", trimmed,
       u"\" not found under this root. Image links in exported notes may not resolve. "
       u"Pick the iA Writer library root (the folder that contains the path above)."});
}

kf::Text groupBySectionExplanation(std::optional<ExportPreset> preset) {
  if (preset == ExportPreset::todoist) {
    return kf::tr("Source-note headings become Todoist sections (auto-created in the project).",
                  "Task option");
  }
  if (preset == ExportPreset::things) {
    return kf::tr("Source-note headings become Things headings under the project.", "Task option");
  }
  if (preset == ExportPreset::reminders) {
    return kf::tr("Source-note headings become parent reminders containing their tasks.",
                  "Task option");
  }
  // Covers an unknown preset and those without task options.
  return kf::tr("Source-note headings shape the destination's structure.", "Task option");
}

// The result is the `m` that the explanations below put before each key, so they show the prefix
// the user actually types.
kf::Text metadataPrefix(const markup::PrefixMapping& mapping) {
  return mapping.prefixForType(markup::ItemType::metadata);
}

// With "%" as `m`, the text for Things begins "% tags= become Things tags; % due=, % deadline=".
// The switch has no default, so a preset without a case ends at the empty text after it.
kf::Text metadataExplanation(std::optional<ExportPreset> preset, kf::TextView m) {
  if (!preset) return {};
  switch (*preset) {
    case ExportPreset::obsidian:
    case ExportPreset::iaWriter:
    case ExportPreset::customFolder:
      return joinedPieces(
          {u"Emits YAML frontmatter (", m, u" key=value pairs) at the top of each file."});
    case ExportPreset::bear:
    case ExportPreset::ulysses:
      return joinedPieces({u"Routes ", m, u" tags= into the destination's native tag field. Other ",
                           m, u" key=value pairs are dropped."});
    case ExportPreset::craft:
    case ExportPreset::craftAPI:
      return joinedPieces(
          {u"Renders ", m, u" key=value pairs as a callout block at the top of the document."});
    case ExportPreset::appleNotes:
    case ExportPreset::appleNotesShortcut:
      return joinedPieces(
          {u"Renders ", m, u" key=value pairs as a metadata block at the top of the note."});
    case ExportPreset::notion:
      return joinedPieces({u"Maps ", m,
                           u" key=value pairs onto matching database columns (status, select, url, "
                           u"etc.) or a callout block for page parents."});
    case ExportPreset::todoist:
      return joinedPieces({m, u" tags= become Todoist labels; ", m, u" due=, ", m, u" priority=, ",
                           m, u" deadline= map to native task fields."});
    case ExportPreset::things:
      return joinedPieces({m, u" tags= become Things tags; ", m, u" due=, ", m,
                           u" deadline= map to native task fields."});
    case ExportPreset::reminders:
      return joinedPieces({m, u" due=, ", m, u" remind=, ", m, u" priority=, ", m,
                           u" recur= map to native reminder fields."});
  }
  return {};
}

// These are the presets whose metadataExplanation() sends tags= to the destination's own tags or
// labels; a preset that gains such a mapping belongs in both places.
bool offersTagMerge(std::optional<ExportPreset> preset) {
  return preset == ExportPreset::bear || preset == ExportPreset::ulysses ||
         preset == ExportPreset::todoist || preset == ExportPreset::things;
}

// "Above" in these texts means the tags field of the same screen, so the wording depends on where
// the explanation is shown.
kf::Text tagMergeExplanation(TagMergeMode mode, kf::TextView m) {
  switch (mode) {
    case TagMergeMode::merge:
      return joinedPieces(
          {u"Note's ", m, u" tags= plus the tags configured above. Case-insensitive dedup."});
    case TagMergeMode::replace:
      return joinedPieces(
          {u"Only the note's ", m, u" tags= reach the destination. Configured tags are ignored."});
    case TagMergeMode::configuredOnly:
      return joinedPieces(
          {u"Note's ", m, u" tags= are dropped; only the tags configured above are sent."});
  }
  return {};
}

kf::Text alarmExplanation(kf::TextView m) {
  return joinedPieces(
      {u"When a task has ", m, u" due= but no ", m,
       u" remind=, attach an alarm at the due time so Reminders shows a notification."});
}

// Being present is not enough: the live readCredential reports a stored value that is not valid
// UTF-8 as present with empty text, and that counts as not connected.
bool ulyssesConnected(const CredentialRead& read) {
  return read.status == CredentialRead::Status::present && !read.text.empty();
}

namespace {

// The required steps that can be judged now, each with whether it is complete.
std::vector<bool> judgedRequiredSteps(const ExportDestination& destination,
                                      const CredentialStatus& status) {
  std::vector<bool> complete;
  const std::optional<ExportPreset> preset =
      interchange::exportPresetFromRawValue(destination.presetId);
  if (!preset) return complete;
  for (const SetupStep& step : ExportSetupSteps::steps(*preset)) {
    // Optional steps, and steps that cannot be checked at the moment, are left out altogether:
    // they neither hold back the Done button nor add to the total.
    if (!step.required || !step.verifiable || !step.verifiable(destination, status)) continue;
    // A step that can be judged but has no completion test counts as incomplete.
    complete.push_back(step.isComplete && step.isComplete(destination, status));
  }
  return complete;
}

}  // namespace

// False when there is nothing to judge, as with an unknown preset, so such a destination does not
// hold back Done.
bool hasOpenRequiredStep(const ExportDestination& destination, const CredentialStatus& status) {
  for (const bool complete : judgedRequiredSteps(destination, status)) {
    if (!complete) return true;
  }
  return false;
}

kf::Text setupProgressText(const ExportDestination& destination, const CredentialStatus& status) {
  const kf::Text saved =
      kf::tr("Your changes are saved as you go. Leaving this screen keeps the destination.",
             "Setup footer");
  const std::optional<ExportPreset> preset =
      interchange::exportPresetFromRawValue(destination.presetId);
  if (!preset) return saved;
  int done = 0;
  int total = 0;
  // Obsidian and iA Writer with media included are measured by their folder alone; with media off
  // they are counted by their steps like the other presets.
  if (mediaSectionChoosesRoot(preset) && destination.includeMedia) {
    // Either bookmark is enough. With neither set the footer reads "0 of 1 step complete".
    done = destination.mediaFolderBookmark || destination.vaultBookmark ? 1 : 0;
    total = 1;
  } else {
    for (const bool complete : judgedRequiredSteps(destination, status)) {
      ++total;
      if (complete) ++done;
    }
  }
  // With nothing to count, the plain text about saved changes replaces a "0 of 0".
  if (total == 0) return saved;
  // One step has a string of its own for the singular. Two judged steps with one complete take the
  // plural below and read "1 of 2 steps complete".
  if (total == 1) {
    return kf::trf("%d of 1 step complete. Your progress is saved if you leave this screen.",
                   "Setup footer", done);
  }
  return kf::trf("%d of %d steps complete. Your progress is saved if you leave this screen.",
                 "Setup footer", done, total);
}

// Prefers the session's runtime folder, then the cache folder, then ".cache" in the home folder.
// An XDG value that is not an absolute path is passed over, as the XDG convention asks.
// XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/Kestrow; with none of the three variables
// set the result is /.cache/Kestrow.
std::filesystem::path calloutStyleSheetFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::filesystem::path(runtime) / "Kestrow";
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') return std::filesystem::path(cache) / "Kestrow";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".cache" / "Kestrow";
}

// Gives the written file's path, or nothing on any failure. copyCalloutCSS() carries on without a
// path, and the clipboard then gets the CSS as text alone.
std::optional<std::filesystem::path> writeCalloutStyleSheet(const std::filesystem::path& folder,
                                                            const std::string& css) {
  std::error_code error;
  // A folder that already exists is no error here, so the checks below run for old and new folders
  // alike.
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  // Owner-only, and a folder we do not own (or a link to one) is not written into.
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it and report the target's type and
  // owner.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return std::nullopt;
  }
  // The mask drops the file type bits and keeps the permissions: a folder created under the usual
  // umask has 0755, which differs from 0700 and is narrowed. One that is already 0700 is left
  // alone.
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  const std::filesystem::path file = folder / calloutStyleSheetName;
  if (!kf::writeFileAtomically(file, css)) return std::nullopt;
  return file;
}

// The ports keep a pointer to `settings`, which therefore has to outlive them. The clipboard
// writer and the keychain are looked up inside each call, so the ports can be made before those
// are installed.
ExportSetupOptionsPorts ExportSetupOptionsPorts::live(
    kf::Defaults& settings, std::function<kf::Task<ExportResult>(ExportDestination)> send) {
  kf::Defaults* store = &settings;
  return {
      .settings = store,
      .sendTestNote = std::move(send),
      .calloutCSS =
          [store] {
            // The user's callouts ("calloutDefinitions"), the built-in ones while none decode.
            std::optional<markup::CalloutStore> callouts;
            if (const auto raw = store->stringForKey(markup::calloutDefinitionsKey)) {
              callouts = markup::CalloutStore::fromRawValue(kf::toUtf16(*raw));
            }
            return kf::toUtf8(
                obsidianCalloutCSS(callouts ? *callouts : markup::CalloutStore::defaultStore()));
          },
      .writeStyleSheet =
          [](const std::string& css) {
            return writeCalloutStyleSheet(calloutStyleSheetFolder(), css);
          },
      .copyToClipboard =
          [](const std::optional<std::filesystem::path>& file, const std::string& text) {
            clipboard::PasteboardWriter* writer = clipboard::installedPasteboardWriter();
            if (!writer) return;
            std::vector<clipboard::PasteboardFlavour> flavours;
            if (file) {
              if (const std::optional<kf::UrlComponents> url = kf::UrlComponents::fileUrl(*file)) {
                // The text/uri-list format ends each line with CR and LF. The file and the plain
                // text go out in one write, so a file manager can take the style sheet as a file
                // while an editor takes the CSS itself.
                flavours.push_back({"text/uri-list", url->string() + "\r\n"});
              }
            }
            flavours.push_back({std::string(clipboard::plainTextMimeType), text});
            writer->write(std::move(flavours));
          },
      .readCredential = [](const std::string& account) -> CredentialRead {
        KeychainService* keychain = installedExportDispatchPorts().keychain;
        // No keychain to ask is reported as unreadable, to keep it apart from a lookup that found
        // no credential.
        if (!keychain) return {.status = CredentialRead::Status::unreadable};
        KeychainLookup found = keychain->lookup(account);
        if (found.status != KeychainLookup::Status::found) return {};
        // The entry exists but cannot be used as text, so the status says present and the text
        // stays empty.
        if (!kf::isValidUtf8(found.data)) return {.status = CredentialRead::Status::present};
        return {.status = CredentialRead::Status::present, .text = std::move(found.data)};
      },
      .deleteCredential =
          [](const std::string& account) {
            if (KeychainService* keychain = installedExportDispatchPorts().keychain) {
              (void)keychain->remove(account);
            }
          },
      .authorizeUlysses =
          [](const kf::Uuid& destination) {
            (void)URLSchemeExportManager::authorizeUlysses(destination);
          },
  };
}

// The timers and the test send rely on weak_from_this(), which yields a usable pointer only for an
// object owned by a shared_ptr; making the model here ensures that.
std::shared_ptr<ExportSetupOptionsModel> ExportSetupOptionsModel::create(
    std::shared_ptr<ExportDestinationSetupModel> setup, ExportSetupOptionsPorts ports) {
  return std::shared_ptr<ExportSetupOptionsModel>(
      new ExportSetupOptionsModel(std::move(setup), std::move(ports)));
}

ExportSetupOptionsModel::ExportSetupOptionsModel(std::shared_ptr<ExportDestinationSetupModel> setup,
                                                 ExportSetupOptionsPorts ports)
    : setup_(std::move(setup)), ports_(std::move(ports)) {
  if (ports_.settings) {
    // The explanations follow the user's prefixes as they change.
    settingsChanged_ = ports_.settings->changed.connect([this](const std::string& key) {
      // Other settings do not affect the texts, so only the prefix key causes a redraw.
      if (key == markup::prefixMappingKey) changed.emit();
    });
  }
}

// The slot captures a raw `this`, and the settings can change after the model has gone.
ExportSetupOptionsModel::~ExportSetupOptionsModel() { settingsChanged_.disconnect(); }

std::optional<ExportPreset> ExportSetupOptionsModel::preset() const { return setup_->preset(); }

void ExportSetupOptionsModel::toggleMoreOptions() {
  moreOptionsExpanded_ = !moreOptionsExpanded_;
  changed.emit();
}

// Read afresh on each call, so listeners redrawing after a prefix change get the new one. Without
// settings the default mapping stands in.
kf::Text ExportSetupOptionsModel::prefix() const {
  if (!ports_.settings) return metadataPrefix(markup::PrefixMapping::defaultMapping());
  return metadataPrefix(markup::storedPrefixMapping(*ports_.settings));
}

// The order matters: the CSS is made first, the file is written from it, and only then does the
// clipboard receive both. Each port may be missing, in which case its step is skipped and the rest
// still run.
void ExportSetupOptionsModel::copyCalloutCSS() {
  const std::string css = ports_.calloutCSS ? ports_.calloutCSS() : std::string();
  const std::optional<std::filesystem::path> file =
      ports_.writeStyleSheet ? ports_.writeStyleSheet(css) : std::nullopt;
  if (ports_.copyToClipboard) ports_.copyToClipboard(file, css);
  cssCopied_ = true;
  // Fired timers are cleared out here, so the list does not grow with every copy; pending ones are
  // kept.
  std::erase_if(timers_, [](const kf::MainTimer& timer) { return !timer.isPending(); });
  std::weak_ptr<ExportSetupOptionsModel> weak = weak_from_this();
  timers_.emplace_back(kf::mainLoopNow() + kf::mainLoopDuration(copiedSeconds), [weak] {
    auto self = weak.lock();
    // After two copies in quick succession two timers are pending. The first to fire clears the
    // mark, and the other finds it cleared and emits nothing.
    if (!self || !self->cssCopied_) return;
    self->cssCopied_ = false;
    self->changed.emit();
  });
  changed.emit();
}

kf::Text ExportSetupOptionsModel::progressText() const {
  const std::optional<ExportDestination> stored = setup_->destination();
  if (!stored) {
    return kf::tr("Your changes are saved as you go. Leaving this screen keeps the destination.",
                  "Setup footer");
  }
  return setupProgressText(*stored, setup_->credentialStatus());
}

// A destination that is no longer stored has no steps to finish, so the button stays enabled and
// the screen can be left.
bool ExportSetupOptionsModel::doneEnabled() const {
  const std::optional<ExportDestination> stored = setup_->destination();
  return !stored || !hasOpenRequiredStep(*stored, setup_->credentialStatus());
}

// Needs a stored destination, no open required step, a send port and no send already under way.
bool ExportSetupOptionsModel::testSendEnabled() const {
  return !testNoteInProgress_ && setup_->destination() && doneEnabled() &&
         static_cast<bool>(ports_.sendTestNote);
}

void ExportSetupOptionsModel::startTestSend() {
  // Checked again here, so a second call during a send does nothing whatever state the button was
  // in.
  if (!testSendEnabled()) return;
  const std::optional<ExportDestination> stored = setup_->destination();
  // Set before the task is spawned and `changed` is emitted, so listeners see the send as running
  // and the previous result gone.
  testNoteInProgress_ = true;
  testNoteResult_.reset();
  changed.emit();
  // The send runs to its end even when the screen goes; only a screen still there hears of it.
  kf::spawnMain(
      [weak = weak_from_this(), send = ports_.sendTestNote, destination = *stored]() -> kf::Task<> {
        // Works on copies of the port and the destination, since the model may be destroyed while
        // this waits. Edits made meanwhile do not alter the note being sent.
        const ExportResult result = co_await send(destination);
        kf::Text text = exportResultMessage(result, destination);
        if (const auto self = weak.lock()) self->showTestResult(std::move(text));
      });
}

void ExportSetupOptionsModel::showTestResult(kf::Text text) {
  testNoteResult_ = text;
  // Cleared together with storing the result and before `changed`, so the send button can be
  // enabled again in the same redraw that shows the text.
  testNoteInProgress_ = false;
  std::erase_if(timers_, [](const kf::MainTimer& timer) { return !timer.isPending(); });
  std::weak_ptr<ExportSetupOptionsModel> weak = weak_from_this();
  timers_.emplace_back(kf::mainLoopNow() + kf::mainLoopDuration(testResultSeconds),
                       [weak, shown = std::move(text)] {
                         auto self = weak.lock();
                         // Clears only the text this timer was started for. If "A" has since been
                         // replaced by "B", the timer for "A" leaves "B" to its own timer; if a
                         // new send has emptied the result, the comparison also fails and nothing
                         // is emitted.
                         if (!self || self->testNoteResult_ != shown) return;
                         self->testNoteResult_.reset();
                         self->changed.emit();
                       });
  changed.emit();
}

bool ExportSetupOptionsModel::ulyssesConnected() const {
  (void)ulyssesRefreshId_;
  if (!ports_.readCredential) return false;
  // The qualifier is needed because the member of the same name hides the free function. The token
  // is read anew on each call under this destination's own account, so two Ulysses destinations
  // are connected separately.
  return exporting::ulyssesConnected(ports_.readCredential(ulyssesTokenAccount(setup_->uuid())));
}

// Emits no `changed`: starting the authorization stores nothing in the model, and the connected
// state is read from the credential when asked for.
void ExportSetupOptionsModel::connectUlysses() {
  if (ports_.authorizeUlysses) ports_.authorizeUlysses(setup_->uuid());
}

// The token is removed before `changed` goes out, so listeners that call ulyssesConnected() read
// the state after the removal.
void ExportSetupOptionsModel::disconnectUlysses() {
  if (ports_.deleteCredential) ports_.deleteCredential(ulyssesTokenAccount(setup_->uuid()));
  ulyssesRefreshId_ = kf::Uuid::random();
  changed.emit();
}

}  // namespace kestrow::exporting
