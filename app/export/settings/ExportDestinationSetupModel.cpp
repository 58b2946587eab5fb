/*
 * Runs the setup screen of one destination: loads its record and credentials into editable fields,
 * writes each edit straight back, and derives the step rows, banner and title from what is stored.
 * The record is looked up by uuid for each use, so a removed destination turns edits of it into
 * no-ops. Credentials take a second path: their fields hold the text being edited, while a probed
 * snapshot, renewed after each change, answers the step and readiness checks. handleFirstAppear
 * has to run before the fields mean anything. Folder picks and timers hold the model weakly, so
 * they may outlast the screen.
 */
#include "app/export/settings/ExportDestinationSetupModel.h"

#include <utility>

#include "app/export/credentials/OAuthService.h"
#include "app/export/credentials/OAuthTypes.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/folder/DestinationSummary.h"
#include "app/export/folder/ExportFileName.h"
#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/settings/ExportDestinationListModel.h"
#include "app/export/urls/URLTemplates.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

namespace {

// Only a truly empty text becomes absent. Nothing is trimmed here, so a field of two spaces is
// stored as two spaces.
std::optional<kf::Text> presentText(const kf::Text& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<kf::Text> pathText(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return kf::toUtf16(path->string());
}

}  // namespace

// The order of the checks matters: a step that cannot be verified is neutral even when it is the
// current one, and a finished step is done before the current step is considered.
ExportSetupStepVisualState stepVisualState(const SetupStep& step,
                                           const ExportDestination& destination,
                                           const CredentialStatus& status,
                                           std::optional<SetupStepID> currentStepID) {
  if (!step.verifiable(destination, status)) return ExportSetupStepVisualState::neutral;
  if (step.isComplete(destination, status)) return ExportSetupStepVisualState::done;
  if (currentStepID == step.id) return ExportSetupStepVisualState::current;
  return ExportSetupStepVisualState::todo;
}

kf::Text setupSubtitle(std::optional<ExportPreset> preset) {
  const kf::Text optional =
      kf::tr("No setup required. The options below are optional.", "Setup screen subtitle");
  if (!preset) return optional;
  switch (*preset) {
    case ExportPreset::obsidian:
    case ExportPreset::iaWriter:
      return kf::tr("No setup required for text. Including images takes one extra step.",
                    "Setup screen subtitle");
    case ExportPreset::craft:
    case ExportPreset::craftAPI:
      return kf::tr("Tell Kestrow where in Craft your exported documents should go.",
                    "Setup screen subtitle");
    case ExportPreset::appleNotesShortcut:
      return kf::tr(
          "One quick step: install the companion Shortcut that hands notes to Apple Notes.",
          "Setup screen subtitle");
    case ExportPreset::customFolder:
      return kf::tr("Pick a folder and Kestrow writes a Markdown file there on every export.",
                    "Setup screen subtitle");
    case ExportPreset::notion:
      return kf::tr(
          "Takes about two minutes. Notion requires a key that lets Kestrow add pages to your "
          "workspace.",
          "Setup screen subtitle");
    case ExportPreset::todoist:
      return kf::tr("Sign in once and Kestrow can send tasks to your Todoist projects.",
                    "Setup screen subtitle");
    default:
      return optional;
  }
}

// The iA Writer path, the Ulysses group and the Things list all edit the record's one folder
// value; only the label and placeholder differ. A preset without a case here has no plain fields.
std::vector<PlainField> plainFieldForm(std::optional<ExportPreset> preset) {
  using Binding = PlainField::Binding;
  if (!preset) return {};
  switch (*preset) {
    case ExportPreset::iaWriter:
      return {{kf::tr("Library Path", "Setup field"),
               kf::tr("e.g. /Locations/iCloud", "Setup field placeholder"), Binding::folder}};
    case ExportPreset::bear:
      return {{kf::tr("Tags", "Setup field"), kf::tr("e.g. work, notes", "Setup field placeholder"),
               Binding::tags}};
    case ExportPreset::ulysses:
      return {{kf::tr("Group", "Setup field"),
               kf::tr("Group name or path", "Setup field placeholder"), Binding::folder}};
    case ExportPreset::things:
      return {{kf::tr("List Name", "Setup field"),
               kf::tr("Leave blank for Inbox", "Setup field placeholder"), Binding::folder},
              {kf::tr("Tags", "Setup field"),
               kf::tr("e.g. work, kestrow", "Setup field placeholder"), Binding::tags}};
    default:
      return {};
  }
}

// With appendToDailyNote off, dailyNoteMode is ignored: a leftover "advancedURI" still selects
// newNote. With it on, a mode text other than "core" or "advancedURI" selects none of the three.
bool obsidianModeSelected(const FieldSnapshot& fields, ObsidianMode mode) {
  switch (mode) {
    case ObsidianMode::dailyNote:
      return fields.appendToDailyNote && fields.dailyNoteMode == u"core";
    case ObsidianMode::newNote:
      return !fields.appendToDailyNote;
    case ObsidianMode::advancedURI:
      return fields.appendToDailyNote && fields.dailyNoteMode == u"advancedURI";
  }
  return false;
}

void chooseObsidianMode(FieldSnapshot& fields, ObsidianMode mode) {
  switch (mode) {
    case ObsidianMode::dailyNote:
      fields.appendToDailyNote = true;
      fields.dailyNoteMode = u"core";
      // Core mode handles daily notes only. A weekly period left in place would make loadFields
      // turn the choice into "advancedURI" at the next load.
      fields.dailyNotePeriod = u"daily";
      break;
    case ObsidianMode::newNote:
      // Mode and period keep their values, so they are still there when appending is switched on
      // again.
      fields.appendToDailyNote = false;
      break;
    case ObsidianMode::advancedURI:
      fields.appendToDailyNote = true;
      // The period is left alone here, since this mode allows daily as well as longer ones.
      fields.dailyNoteMode = u"advancedURI";
      break;
  }
}

ObsidianDetail obsidianDetail(const FieldSnapshot& fields) {
  if (!fields.appendToDailyNote) return ObsidianDetail::folder;
  // Any mode other than "core" shows the period choice, an unknown text included.
  return fields.dailyNoteMode == u"core" ? ObsidianDetail::location : ObsidianDetail::period;
}

// Builds the relative path shown as a preview. Folder " /Journal/Daily/ " with an empty pattern on
// 9 March 2025 gives "Journal/Daily/2025-03-09.md": white space goes first, then the outer
// slashes, while inner slashes stay. A folder of "/" or nothing gives just "2025-03-09.md".
kf::Text dailyNotePreviewPath(const FieldSnapshot& fields, kf::Date now) {
  const kf::TextView pattern = fields.dailyNoteFormat.empty()
                                   ? kf::TextView(u"YYYY-MM-DD")
                                   : kf::TextView(fields.dailyNoteFormat);
  const kf::Text name = formatDatePattern(pattern, now);
  const kf::Text folder = kf::trimmedWhitespaceAndNewlines(fields.folder);
  size_t start = 0;
  size_t end = folder.size();
  while (start < end && folder[start] == u'/') ++start;
  while (end > start && folder[end - 1] == u'/') --end;
  if (start == end) return name + u".md";
  return folder.substr(start, end - start) + u"/" + name + u".md";
}

kf::Text mediaRootKind(std::optional<ExportPreset> preset) {
  if (preset == ExportPreset::iaWriter) return kf::tr("library", "Media root kind of iA Writer");
  return kf::tr("vault", "Media root kind of Obsidian");
}

ExportSetupPorts ExportSetupPorts::live(ExportDestinationStoreBinding store,
                                        ActionFeedback& feedback, kf::Text shortcut) {
  // Held as a bare pointer by the exportError port, which is copied along with the ports, so the
  // feedback object must outlive each copy of them.
  ActionFeedback* errors = &feedback;
  return {
      .store = std::move(store),
      .readCredential = [](const std::string& account) -> CredentialRead {
        // The keyring is looked up on each call instead of being captured, so the ports follow
        // whichever one is installed at that time.
        KeychainService* keychain = installedExportDispatchPorts().keychain;
        // No keyring counts as unreadable, not as missing. The credential then stays not known,
        // and emptying its field deletes nothing.
        if (!keychain) return {.status = CredentialRead::Status::unreadable};
        KeychainLookup found = keychain->lookup(account);
        switch (found.status) {
          case KeychainLookup::Status::found:
            // Bytes that are no text read as an empty field over an item that is there.
            if (!kf::isValidUtf8(found.data)) return {.status = CredentialRead::Status::present};
            return {.status = CredentialRead::Status::present, .text = std::move(found.data)};
          case KeychainLookup::Status::missing:
            return {};
          case KeychainLookup::Status::unreadable:
            break;
        }
        return {.status = CredentialRead::Status::unreadable};
      },
      .saveCredential =
          [](const std::string& account, const std::string& text) {
            if (KeychainService* keychain = installedExportDispatchPorts().keychain) {
              (void)keychain->save(account, text);
            }
          },
      .deleteCredential =
          [](const std::string& account) {
            if (KeychainService* keychain = installedExportDispatchPorts().keychain) {
              (void)keychain->remove(account);
            }
          },
      .todoistConnected =
          [](const kf::Uuid& destination) {
            const OAuthService* oauth = OAuthService::shared();
            // Without a sign-in service the answer is simply "not connected".
            return oauth && oauth->loadToken(todoistProvider(), destination).has_value();
          },
      .flag = [](const std::string& key) { return shortcuts::appUserDefaults().boolForKey(key); },
      .setFlag =
          [](const std::string& key) {
            shortcuts::appUserDefaults().set(key, kf::PlistValue(true));
          },
      .exportError = [errors](const kf::Uuid& destination) -> std::optional<kf::Text> {
        const auto found = errors->exportErrors().find(destination);
        if (found == errors->exportErrors().end()) return std::nullopt;
        return found->second;
      },
      .chooseFolder = [] { return BookmarkManager::chooseFolder(); },
      .chooseMediaFolder =
          [](kf::Text message, kf::Text prompt) {
            return BookmarkManager::chooseFolder(std::move(message), std::move(prompt));
          },
      .resolveBookmark =
          [](const kf::Data& bookmark) { return BookmarkManager::resolveBookmark(bookmark); },
      .shortcut = std::move(shortcut),
  };
}

// The model has to be owned by a shared_ptr: applyFocus and the folder pickers call
// weak_from_this, which would give them an empty pointer otherwise. Nothing is loaded yet at this
// point.
std::shared_ptr<ExportDestinationSetupModel> ExportDestinationSetupModel::create(
    kf::Uuid destination, std::optional<SetupFocus> focus, ExportSetupPorts ports) {
  return std::shared_ptr<ExportDestinationSetupModel>(
      new ExportDestinationSetupModel(destination, focus, std::move(ports)));
}

// Each credential pairs a member pointer to its text field with its keyring account for this
// destination. That lets loading, comparing and writing share one piece of code for all three.
ExportDestinationSetupModel::ExportDestinationSetupModel(kf::Uuid destination,
                                                         std::optional<SetupFocus> focus,
                                                         ExportSetupPorts ports)
    : uuid_(destination),
      focus_(focus),
      ports_(std::move(ports)),
      endpointCredential_{&ExportDestinationSetupModel::apiEndpoint_,
                          craftEndpointAccount(destination)},
      craftKeyCredential_{&ExportDestinationSetupModel::craftAPIKey_, craftKeyAccount(destination)},
      notionCredential_{&ExportDestinationSetupModel::notionToken_,
                        notionTokenAccount(destination)} {}

// Returns a separate value, so changing the result has no effect on the store until it is written
// back.
std::optional<ExportDestination> ExportDestinationSetupModel::destination() const {
  for (ExportDestination& stored : ports_.store.get().destinations()) {
    if (stored.uuid == uuid_) return std::move(stored);
  }
  return std::nullopt;
}

// Empty in two cases the caller cannot tell apart here: the destination is no longer stored, or
// its preset id is not a known one.
std::optional<ExportPreset> ExportDestinationSetupModel::preset() const {
  const std::optional<ExportDestination> stored = destination();
  if (!stored) return std::nullopt;
  return interchange::exportPresetFromRawValue(stored->presetId);
}

void ExportDestinationSetupModel::handleFirstAppear() {
  // A later appearance neither reads the fields again nor replays the scroll and highlight.
  if (hasLoaded_) return;
  hasLoaded_ = true;
  loadFields();
  // Runs after loadFields because finding the first incomplete step needs the probes that
  // loadFields reads.
  applyFocus();
  changed.emit();
}

void ExportDestinationSetupModel::loadFields() {
  const std::optional<ExportDestination> stored = destination();
  if (!stored) return;
  // These are the fields as they stood before loading, not the stored values. The comparison at
  // the end therefore saves whenever the record differs from those starting values, and
  // saveDestination then also renews its derived parts, such as the URL template.
  const FieldSnapshot initial = fields_;
  fields_.vault = stored->vault.value_or(kf::Text());
  fields_.folder = stored->folder.value_or(kf::Text());
  fields_.tags = stored->tags.value_or(kf::Text());
  fields_.includeMedia = stored->includeMedia;
  fields_.includeCompletedTasks = stored->includeCompletedTasks;
  fields_.groupBySection = stored->groupBySection;
  fields_.includeBacklink = stored->includeBacklink;
  fields_.emitMetadata = stored->emitMetadata;
  fields_.tagMergeMode = stored->tagMergeMode;
  fields_.autoAlarmOnDue = stored->autoAlarmOnDue;
  fields_.appendToDailyNote = stored->appendToDailyNote;
  fields_.dailyNoteMode = stored->dailyNoteMode;
  fields_.dailyNoteFormat = stored->dailyNoteFormat;
  fields_.dailyNotePeriod = stored->dailyNotePeriod;
  // Weekly and longer notes are reached through Advanced URI only.
  if (fields_.dailyNotePeriod != u"daily" && fields_.dailyNoteMode == u"core") {
    // The longer period wins over the mode: a record with "core" and "weekly" is shown, and then
    // saved, as "advancedURI" and "weekly".
    fields_.dailyNoteMode = u"advancedURI";
  }

  // Reading writes nothing back: a credential is written only when its field is edited.
  std::vector<Credential*> credentials{&endpointCredential_, &craftKeyCredential_};
  // The Notion token is loaded into its field for that preset only, while readProbes looks at all
  // three accounts whatever the preset.
  if (stored->presetId == u"notion") credentials.push_back(&notionCredential_);
  for (Credential* credential : credentials) {
    const CredentialRead read =
        ports_.readCredential ? ports_.readCredential(credential->account) : CredentialRead{};
    // Missing counts as known, since there is nothing to lose. Only an unreadable item clears the
    // flag, which keeps writeCredential from deleting it when the field is empty.
    credential->known = read.status != CredentialRead::Status::unreadable;
    this->*(credential->field) = kf::toUtf16(read.text);
  }
  readProbes();
  resolveGrants(*stored);
  // The load counts as an edit: a record whose fields read differently is stored as shown.
  if (fields_ != initial) saveDestination();
}

// Turns the stored grants into paths for display. A grant that does not resolve leaves the path as
// it was instead of clearing it.
void ExportDestinationSetupModel::resolveGrants(const ExportDestination& destination) {
  if (!ports_.resolveBookmark) return;
  if (destination.folderBookmark) {
    if (std::optional<kf::Text> path =
            pathText(ports_.resolveBookmark(*destination.folderBookmark))) {
      resolvedPath_ = std::move(path);
    }
  }
  // The vault grant is used only when no media folder grant is stored, not when a stored one fails
  // to resolve.
  const std::optional<kf::Data>& media =
      destination.mediaFolderBookmark ? destination.mediaFolderBookmark : destination.vaultBookmark;
  if (media) {
    if (std::optional<kf::Text> path = pathText(ports_.resolveBookmark(*media))) {
      resolvedMediaPath_ = std::move(path);
    }
  }
}

// Picks the step to point at: the requested one if the preset has it, else the first incomplete
// one. If all steps are complete and none was validly requested, nothing is highlighted or
// scrolled to.
void ExportDestinationSetupModel::applyFocus() {
  if (!focus_) return;
  const std::optional<ExportDestination> stored = destination();
  if (!stored) return;
  const std::optional<ExportPreset> kind = interchange::exportPresetFromRawValue(stored->presetId);
  if (!kind) return;
  std::optional<SetupStepID> target;
  if (focus_->step) {
    for (const SetupStep& step : ExportSetupSteps::steps(*kind)) {
      if (step.id == *focus_->step) target = step.id;
    }
  }
  if (!target) {
    const std::optional<SetupStep> first =
        ExportSetupSteps::firstIncompleteStep(*kind, *stored, credentialStatus());
    if (!first) return;
    target = first->id;
  }
  highlightedStep_ = target;
  // Both timers count from this one moment, so the highlight's length is measured from now and not
  // from the scroll.
  const int64_t start = kf::mainLoopNow();
  // A weak pointer keeps the pending timers from holding the model alive; a timer that fires after
  // the model has gone does nothing.
  std::weak_ptr<ExportDestinationSetupModel> weak = weak_from_this();
  const SetupStepID step = *target;
  scrollTimer_ = kf::MainTimer(start + kf::mainLoopDuration(scrollDelaySeconds), [weak, step] {
    if (auto self = weak.lock()) self->scrollRequested.emit(step);
  });
  highlightTimer_ = kf::MainTimer(start + kf::mainLoopDuration(highlightSeconds), [weak, step] {
    auto self = weak.lock();
    // The highlight is cleared only if it still marks the step this timer was started for.
    if (!self || self->highlightedStep_ != step) return;
    self->highlightedStep_.reset();
    self->changed.emit();
  });
}

// Applies an edit to a copy, so one that ends in equal values neither writes nor signals. The
// fields must be assigned before saveDestination, which builds the record from them, and the
// signal comes last so that listeners find the store already written.
void ExportDestinationSetupModel::editFields(const std::function<void(FieldSnapshot&)>& edit) {
  FieldSnapshot next = fields_;
  edit(next);
  if (next == fields_) return;
  fields_ = std::move(next);
  saveDestination();
  changed.emit();
}

void ExportDestinationSetupModel::setField(PlainField::Binding binding, kf::Text text) {
  // Moving the text out inside the lambda works because editFields calls it exactly once.
  editFields([&](FieldSnapshot& fields) {
    switch (binding) {
      case PlainField::Binding::vault:
        fields.vault = std::move(text);
        break;
      case PlainField::Binding::folder:
        fields.folder = std::move(text);
        break;
      case PlainField::Binding::tags:
        fields.tags = std::move(text);
        break;
    }
  });
}

const kf::Text& ExportDestinationSetupModel::field(PlainField::Binding binding) const {
  switch (binding) {
    case PlainField::Binding::vault:
      return fields_.vault;
    case PlainField::Binding::tags:
      return fields_.tags;
    case PlainField::Binding::folder:
      break;
  }
  // Stands after the switch so that the function returns a valid reference on every path; the
  // folder case arrives here by its break.
  return fields_.folder;
}

kf::Text ExportDestinationSetupModel::dailyNotePreviewPath() const {
  // The clock port is optional; without it the current time is used.
  return exporting::dailyNotePreviewPath(fields_, ports_.now ? ports_.now() : kf::Date::now());
}

// Builds a new record instead of patching the stored one. A member that is not assigned here falls
// back to its default on each save, so a new member of ExportDestination needs a line here, and
// one in loadFields if it can be edited. A destination with an unknown preset is left unwritten.
void ExportDestinationSetupModel::saveDestination(std::optional<kf::Data> folderBookmark) {
  std::optional<ExportDestination> stored = destination();
  if (!stored) return;
  const std::optional<ExportPreset> kind = interchange::exportPresetFromRawValue(stored->presetId);
  if (!kind) return;
  ExportDestination record;
  record.uuid = stored->uuid;
  // A grant passed in replaces the folder bookmark; an ordinary edit passes none and keeps the
  // stored one. The media and vault grants are always carried over, as no field holds them.
  record.folderBookmark = folderBookmark ? std::move(folderBookmark) : stored->folderBookmark;
  record.mediaFolderBookmark = stored->mediaFolderBookmark;
  record.vaultBookmark = stored->vaultBookmark;
  record.presetId = kf::Text(interchange::rawValue(*kind));
  record.displayName = kf::Text(interchange::displayName(*kind));
  record.transport = presetTransport(*kind);
  record.format = ExportFormat::markdown;
  record.fileExtension = u"md";
  // Empty fields are stored as absent, the reverse of the value_or calls in loadFields, so a load
  // followed by a save leaves an absent value absent.
  record.vault = presentText(fields_.vault);
  record.folder = presentText(fields_.folder);
  record.tags = presentText(fields_.tags);
  record.includeMedia = fields_.includeMedia;
  record.includeCompletedTasks = fields_.includeCompletedTasks;
  record.appendToDailyNote = fields_.appendToDailyNote;
  record.dailyNoteMode = fields_.dailyNoteMode;
  record.dailyNotePeriod = fields_.dailyNotePeriod;
  record.emitMetadata = fields_.emitMetadata;
  record.tagMergeMode = fields_.tagMergeMode;
  record.groupBySection = fields_.groupBySection;
  record.includeBacklink = fields_.includeBacklink;
  record.autoAlarmOnDue = fields_.autoAlarmOnDue;
  // The default pattern goes into the record only. The field on screen stays empty, and the
  // preview falls back to the same pattern.
  record.dailyNoteFormat =
      fields_.dailyNoteFormat.empty() ? kf::Text(u"YYYY-MM-DD") : fields_.dailyNoteFormat;
  // Derived from the record's own values, so it has to follow their assignments; it sees absent
  // values where the fields are empty.
  record.urlSchemeTemplate = urlTemplateForPreset({.vault = record.vault,
                                                   .folder = record.folder,
                                                   .tags = record.tags,
                                                   .appendToDailyNote = record.appendToDailyNote,
                                                   .dailyNoteMode = record.dailyNoteMode,
                                                   .dailyNotePeriod = record.dailyNotePeriod},
                                                  *kind);
  (void)ports_.store.write(record);
}

// Takes over the new text, then writes each listed credential and renews the probes. Unchanged
// text returns early, so setting a field to what it already shows never touches the keyring.
void ExportDestinationSetupModel::setCredential(Credential& edited, kf::Text text,
                                                std::initializer_list<Credential*> written) {
  if (this->*(edited.field) == text) return;
  this->*(edited.field) = std::move(text);
  for (Credential* credential : written) writeCredential(*credential);
  renewConnection();
}

// The keyring gets the trimmed text while the field keeps what was typed: " abc " is stored as
// "abc". A field of white space alone counts as empty and leads to the delete branch.
void ExportDestinationSetupModel::writeCredential(Credential& credential) {
  const std::optional<kf::Text> trimmed = trimmedNonEmpty(this->*(credential.field));
  if (!trimmed) {
    // An item that could not be read may still hold a secret: it is never deleted blind.
    if (credential.known && ports_.deleteCredential) ports_.deleteCredential(credential.account);
    return;
  }
  if (ports_.saveCredential) ports_.saveCredential(credential.account, kf::toUtf8(*trimmed));
  // From now on emptying the field deletes the item, even if the first read of it had failed.
  credential.known = true;
}

// The Craft endpoint and key work only as a pair: an edit of either stores both as shown.
void ExportDestinationSetupModel::setApiEndpoint(kf::Text text) {
  setCredential(endpointCredential_, std::move(text), {&endpointCredential_, &craftKeyCredential_});
}
void ExportDestinationSetupModel::setCraftAPIKey(kf::Text text) {
  setCredential(craftKeyCredential_, std::move(text), {&endpointCredential_, &craftKeyCredential_});
}
void ExportDestinationSetupModel::setNotionToken(kf::Text text) {
  setCredential(notionCredential_, std::move(text), {&notionCredential_});
}

// The probes are read before either signal is sent, so a listener that asks for step rows or the
// banner gets the new state. The fresh id differs at each renewal, even when the probes come out
// the same.
void ExportDestinationSetupModel::renewConnection() {
  connectionRefreshId_ = kf::Uuid::random();
  readProbes();
  changed.emit();
  credentialsChanged.emit();
}

void ExportDestinationSetupModel::recordShortcutInstallOpened() {
  // The flag is set first because the renewal reads it back; in the other order the step would
  // still look unopened.
  if (ports_.setFlag) ports_.setFlag(shortcutLinkOpenedKey(uuid_));
  renewConnection();
}

// Takes one snapshot of all that the step and readiness checks ask for, so drawing the rows does
// not go to the keyring each time. Missing, unreadable and empty items all end up as no token; the
// difference matters only to the credential's known flag.
void ExportDestinationSetupModel::readProbes() {
  tokens_.clear();
  for (const Credential* credential :
       {&endpointCredential_, &craftKeyCredential_, &notionCredential_}) {
    std::optional<std::string> text;
    if (ports_.readCredential) {
      CredentialRead read = ports_.readCredential(credential->account);
      if (read.status == CredentialRead::Status::present && !read.text.empty()) {
        text = std::move(read.text);
      }
    }
    tokens_[credential->account] = std::move(text);
  }
  // A port that is not set reads as false, here and for the two flags below.
  todoistConnected_ = ports_.todoistConnected && ports_.todoistConnected(uuid_);
  integrationLinkOpened_ = ports_.flag && ports_.flag(integrationLinkOpenedKey(uuid_));
  shortcutLinkOpened_ = ports_.flag && ports_.flag(shortcutLinkOpenedKey(uuid_));
}

CredentialStatus ExportDestinationSetupModel::credentialStatus() const {
  // Copies: a status may outlive the model's next renewal.
  const auto tokens = tokens_;
  const kf::Uuid uuid = uuid_;
  const bool todoist = todoistConnected_;
  const bool integration = integrationLinkOpened_;
  const bool shortcut = shortcutLinkOpened_;
  // The flags and the sign-in are answered for this destination only; asked about another uuid,
  // they say false. Tokens are matched by account, and an account outside the snapshot reads as
  // absent.
  return {
      .todoistConnected = [uuid,
                           todoist](const kf::Uuid& asked) { return todoist && asked == uuid; },
      .keychainToken = [tokens](const std::string& account) -> std::optional<std::string> {
        const auto found = tokens.find(account);
        if (found == tokens.end()) return std::nullopt;
        return found->second;
      },
      .integrationLinkOpened =
          [uuid, integration](const kf::Uuid& asked) { return integration && asked == uuid; },
      .shortcutLinkOpened = [uuid,
                             shortcut](const kf::Uuid& asked) { return shortcut && asked == uuid; },
  };
}

kf::Text ExportDestinationSetupModel::title() const {
  const std::optional<ExportDestination> stored = destination();
  // Once the destination is gone the title is formatted with an empty name.
  const kf::Text name = stored ? userFacingName(*stored) : kf::Text();
  return kf::trf("Set Up %@", "Title of a destination's setup screen", name);
}

// Gives a banner only for a destination that is ready; unfinished setup or a recorded export error
// yields none. Readiness uses the same credential snapshot as the step rows, so the two agree.
std::optional<ReadinessBanner> ExportDestinationSetupModel::banner() const {
  const std::optional<ExportDestination> stored = destination();
  if (!stored) return std::nullopt;
  const CredentialStatus status = credentialStatus();
  // An unset error port is replaced by a function that reports no error, so evaluate always
  // receives one it can call.
  const DestinationReadiness readiness = DestinationReadiness::evaluate(
      *stored, status.todoistConnected, status.keychainToken,
      ports_.exportError ? ports_.exportError
                         : std::function<std::optional<kf::Text>(const kf::Uuid&)>(
                               [](const kf::Uuid&) { return std::optional<kf::Text>(); }));
  if (readiness.kind != DestinationReadiness::Kind::ready) return std::nullopt;
  const kf::Text description =
      summary(*stored, resolvedPath_, ports_.now ? ports_.now() : kf::Date::now());
  // Text exports already work here, hence a warning and not a missing banner. For a vault
  // destination named "Obsidian" the second sentence reads "Images won't show up in Obsidian until
  // you choose a vault root below."
  if (stored->needsMediaFolderGrant()) {
    return ReadinessBanner{
        .tone = ReadinessBanner::Tone::warning,
        .headline = kf::tr("Ready for text", "Readiness banner headline"),
        .sentence = kf::trf("%@ when you press %@. Images won't show up in %@ until you choose a "
                            "%@ root below.",
                            "Readiness banner sentence", description, ports_.shortcut,
                            userFacingName(*stored),
                            mediaRootKind(interchange::exportPresetFromRawValue(stored->presetId))),
    };
  }
  return ReadinessBanner{
      .tone = ReadinessBanner::Tone::ready,
      .headline = kf::tr("Ready to use", "Readiness banner headline"),
      .sentence = kf::trf("%@ when you press %@.", "Readiness banner sentence", description,
                          ports_.shortcut),
  };
}

std::vector<SetupStepRow> ExportDestinationSetupModel::stepRows() const {
  const std::optional<ExportDestination> stored = destination();
  if (!stored) return {};
  const std::optional<ExportPreset> kind = interchange::exportPresetFromRawValue(stored->presetId);
  if (!kind) return {};
  const CredentialStatus status = credentialStatus();
  const std::optional<SetupStep> current =
      ExportSetupSteps::firstIncompleteStep(*kind, *stored, status);
  // Stays empty when no step is incomplete, and then no row can be current.
  const std::optional<SetupStepID> currentID =
      current ? std::optional<SetupStepID>(current->id) : std::nullopt;
  std::vector<SetupStepRow> rows;
  int number = 1;
  for (const SetupStep& step : ExportSetupSteps::steps(*kind)) {
    const ExportSetupStepVisualState state = stepVisualState(step, *stored, status, currentID);
    rows.push_back({.step = step,
                    .number = number++,
                    .state = state,
                    .isHighlighted = highlightedStep_ == step.id,
                    .done = state == ExportSetupStepVisualState::done});
  }
  return rows;
}

kf::Task<void> ExportDestinationSetupModel::pickDestinationFolder() {
  // Copies: the screen may be gone when the chooser answers.
  std::weak_ptr<ExportDestinationSetupModel> weak = weak_from_this();
  const ExportSetupPorts ports = ports_;
  const kf::Uuid uuid = uuid_;
  // A destination that is gone, or whose preset is unknown, does not open the chooser at all,
  // since saveDestination would drop the result.
  if (!preset() || !ports.chooseFolder) co_return;
  const std::optional<ChosenFolder> chosen = co_await ports.chooseFolder();
  if (!chosen) co_return;
  if (auto self = weak.lock()) {
    // Removed while the chooser was open: the chosen folder is dropped, and no path is shown for
    // it.
    if (!self->destination()) co_return;
    // With the screen still there the save goes through the model, so the new grant is written
    // together with the fields as they stand now.
    self->saveDestination(chosen->bookmark);
    self->resolvedPath_ = kf::toUtf16(chosen->url.string());
    self->changed.emit();
    co_return;
  }
  // The screen went while the chooser was open: the grant still reaches the record, if it is
  // still stored.
  for (ExportDestination& stored : ports.store.get().destinations()) {
    if (stored.uuid != uuid) continue;
    // Without a model there are no fields to apply, so only the bookmark changes in the stored
    // record.
    stored.folderBookmark = chosen->bookmark;
    (void)ports.store.write(stored);
    co_return;
  }
}

// Either bookmark counts as a grant, matching resolveGrants, which falls back to the vault one.
bool ExportDestinationSetupModel::hasMediaFolderGrant() const {
  const std::optional<ExportDestination> stored = destination();
  return stored && (stored->mediaFolderBookmark || stored->vaultBookmark);
}

kf::Task<void> ExportDestinationSetupModel::pickMediaFolder() {
  // Copies: the screen may be gone when the chooser answers.
  std::weak_ptr<ExportDestinationSetupModel> weak = weak_from_this();
  const ExportSetupPorts ports = ports_;
  const kf::Uuid uuid = uuid_;
  const std::optional<ExportDestination> asked = destination();
  if (!asked || !ports.chooseMediaFolder) co_return;
  const std::optional<ChosenFolder> chosen = co_await ports.chooseMediaFolder(
      mediaRootPanelMessage(asked->presetId),
      kf::tr("Grant Access", "Confirms the folder a destination may copy images into"));
  if (!chosen) co_return;
  // Read again: the record may have changed or gone while the chooser was open.
  for (ExportDestination& stored : ports.store.get().destinations()) {
    if (stored.uuid != uuid) continue;
    // Both grants go into one write on the stored record, not through saveDestination, which only
    // copies them from the store. This also makes the same path work when the screen has gone.
    stored.mediaFolderBookmark = chosen->bookmark;
    stored.vaultBookmark = chosen->bookmark;
    // A refused write leaves the shown path untouched, so the screen does not claim a folder that
    // was not stored.
    if (!ports.store.write(stored)) co_return;
    if (auto self = weak.lock()) {
      self->resolvedMediaPath_ = kf::toUtf16(chosen->url.string());
      self->changed.emit();
    }
    co_return;
  }
}

void ExportDestinationSetupModel::revokeMediaFolderGrant() {
  std::optional<ExportDestination> stored = destination();
  if (!stored) return;
  // Both have to go: with either one left, hasMediaFolderGrant would still be true and the next
  // load would show its path again.
  stored->vaultBookmark.reset();
  stored->mediaFolderBookmark.reset();
  // The path is forgotten only after the write has succeeded; if it is refused, the screen keeps
  // showing the grant that is still stored.
  if (!ports_.store.write(*stored)) return;
  resolvedMediaPath_.reset();
  changed.emit();
}

}  // namespace kestrow::exporting
