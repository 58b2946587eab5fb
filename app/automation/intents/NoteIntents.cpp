/*
 * Carries out note requests coming from other programs and turns the outcome into values that such
 * a caller can read. A request first asks the automation policy whether reading or writing is
 * allowed, then fetches the note service, and only then hands over its arguments, so a refusal
 * ends it before a note is touched. Failures from the policy, the service and the intents
 * themselves all end as an IntentFailure, a stable case name with a message. Notes leave as
 * NoteEntity copies whose id is the vault path, which later calls take back to name the same note.
 */
#include "app/automation/intents/NoteIntents.h"

#include <utility>

#include "app/automation/AutomationRendering.h"
#include "app/automation/NoteAutomationService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AutomationPolicy.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "core/formatting/HTMLDocument.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Defaults.h"
#include "platform/base/TextCompare.h"

namespace kestrow::automation {

namespace {

using Code = AutomationError::Code;
using markup::ItemType;

// Gives the case name that callers can match on, so changing a string here changes what they
// receive. The views point at string literals and stay valid for the whole run. The switch has no
// default label, which lets the compiler warn when a new code has no name; a value outside the
// list ends as "Failed".
std::string_view caseName(Code code) {
  switch (code) {
    case Code::missingParameter:
      return "MissingParameter";
    case Code::noMatchingExportDestination:
      return "NoMatchingExportDestination";
    case Code::noteNotFound:
      return "NoteNotFound";
    case Code::noNoteSpecified:
      return "NoNoteSpecified";
    case Code::renderFailed:
      return "RenderFailed";
    case Code::noTrackedTimers:
      return "NoTrackedTimers";
    case Code::fileReadFailed:
      return "FileReadFailed";
    case Code::fileWriteFailed:
      return "FileWriteFailed";
    case Code::fileMoveFailed:
      return "FileMoveFailed";
    case Code::trashFailed:
      return "TrashFailed";
    case Code::titleCollision:
      return "TitleCollision";
    case Code::appleNotesUnavailable:
      return "AppleNotesUnavailable";
  }
  return "Failed";
}

IntentFailure refusalOf(const shell::AutomationDisabledError& error) {
  std::string errorCase = error.masterSwitchOn ? "AutomationDisabled"
                          : error.kind == shell::AutomationDisabledError::Kind::reads
                              ? "ReadsDisabled"
                              : "WritesDisabled";
  // The message is the policy error's own text; only the case name is chosen here.
  return IntentFailure{.errorCase = std::move(errorCase), .message = error.message()};
}

// The service's error as the intents hand it on: the listed codes become the intents' own.
IntentFailure translated(const AutomationError& error, std::initializer_list<Code> translate) {
  // A code counts only if the calling intent listed it. With {noteNotFound} listed, a noteNotFound
  // error gets the intents' short "Note not found" message, while a fileWriteFailed error skips
  // the loop body and keeps the service's description under "FileWriteFailed".
  for (const Code code : translate) {
    if (error.code != code) continue;
    switch (code) {
      case Code::noteNotFound:
        return IntentFailure::of(IntentError{.kind = IntentError::Kind::noteNotFound, .name = {}});
      case Code::noTrackedTimers:
        return IntentFailure::of(
            IntentError{.kind = IntentError::Kind::noTrackedTimers, .name = {}});
      // The error's detail travels on as the parameter's name, so a detail of "title" reads
      // "Missing required parameter: title" for the caller.
      case Code::missingParameter:
        return IntentFailure::of(
            IntentError{.kind = IntentError::Kind::missingParameter, .name = error.detail});
      // A listed code with no counterpart in IntentError leaves the switch and ends in the general
      // conversion below, so listing one loses nothing.
      default:
        break;
    }
  }
  return IntentFailure::of(error);
}

IntentFailure noteNotFound() {
  return IntentFailure::of(IntentError{.kind = IntentError::Kind::noteNotFound, .name = {}});
}

// Tells a service that does not exist yet apart from a note that does not exist. "Unavailable" is
// a case name of its own, which caseName never returns.
IntentFailure serviceUnavailable() {
  return IntentFailure{.errorCase = "Unavailable",
                       .message = "Kestrow has not opened its notes yet"};
}

markup::PrefixMapping mappingOf(const kf::Defaults& defaults) {
  return markup::storedPrefixMapping(defaults);
}

// Decodes the user's callouts anew on every call. A missing setting is decoded as empty text, and
// text that does not decode gives the default store, so callers need not handle a failure.
markup::CalloutStore calloutsOf(const kf::Defaults& defaults) {
  const auto raw = defaults.stringForKey(markup::calloutDefinitionsKey);
  if (auto decoded = markup::CalloutStore::fromRawValue(kf::toUtf16(raw.value_or("")))) {
    return std::move(*decoded);
  }
  return markup::CalloutStore::defaultStore();
}

// The order here is the order in which the options are listed. A type left out is not offered, yet
// prefixForTypeOption still accepts its label, since it goes through all item types and not this
// list.
constexpr ItemType offeredTypes[] = {
    ItemType::task,      ItemType::completion, ItemType::heading, ItemType::bullet,
    ItemType::numbered,  ItemType::highlight,  ItemType::quotation, ItemType::code,
    ItemType::math,      ItemType::timer,      ItemType::table,   ItemType::media};

}  // namespace

// Copies the fields, so the entity does not follow later changes to the note. The vault path
// becomes the id, the same key that entitiesFor and exportNoteAsHTML look up.
NoteEntity NoteEntity::of(const vault::NoteRef& ref) {
  return NoteEntity{.id = ref.vaultPath,
                    .title = ref.title,
                    .createdAt = ref.createdAt,
                    .updatedAt = ref.updatedAt};
}

NoteEntity NoteEntity::of(const AutomationNoteRef& ref) {
  return NoteEntity{.id = ref.vaultPath,
                    .title = ref.title,
                    .createdAt = ref.createdAt,
                    .updatedAt = ref.updatedAt};
}

// Only missingParameter uses the name; the other kinds have fixed sentences. The return after the
// switch covers a value outside the enumeration.
std::string IntentError::message() const {
  switch (kind) {
    case Kind::missingParameter:
      return "Missing required parameter: " + kf::toUtf8(name);
    case Kind::noteNotFound:
      return "Note not found";
    case Kind::noTrackedTimers:
      return "No timers are being tracked for that note. Open it in Kestrow once, then retry.";
  }
  return "Note not found";
}

// The names are spelled as in caseName, so a caller sees the same case whether the failure began
// in the service or in the intents. Only two kinds are tested, and whatever remains becomes
// "NoteNotFound": a new kind needs its own branch here.
IntentFailure IntentFailure::of(const IntentError& error) {
  std::string errorCase = error.kind == IntentError::Kind::missingParameter ? "MissingParameter"
                          : error.kind == IntentError::Kind::noTrackedTimers ? "NoTrackedTimers"
                                                                             : "NoteNotFound";
  return IntentFailure{.errorCase = std::move(errorCase), .message = error.message()};
}

IntentFailure IntentFailure::of(const AutomationError& error) {
  return IntentFailure{.errorCase = std::string(caseName(error.code)),
                       .message = error.errorDescription()};
}

std::optional<ContentFormat> contentFormatOption(std::string_view rawValue) {
  return contentFormatNamed(rawValue);
}

// ---- NoteEntityQuery

std::vector<NoteEntity> NoteEntityQuery::entitiesFor(
    const std::vector<kf::Text>& identifiers) const {
  std::vector<NoteEntity> entities;
  // The store is asked for on each call and not kept, so the query follows the service as it comes
  // and goes. The test on store_ matters because calling an empty std::function throws.
  vault::VaultStore* store = store_ ? store_() : nullptr;
  if (store == nullptr) return entities;
  for (const kf::Text& identifier : identifiers) {
    // Composing the identifier first lets both spellings of an accented letter match: "e" followed
    // by a combining acute accent is looked up as the single letter "é". Identifiers without a
    // match are skipped, and a repeated one gives a repeated entity, so results must not be paired
    // with identifiers by index.
    const auto found = store->byPath().find(kf::nfc(identifier));
    if (found != store->byPath().end()) entities.push_back(NoteEntity::of(found->second));
  }
  return entities;
}

std::vector<NoteEntity> NoteEntityQuery::suggestedEntities() const {
  std::vector<NoteEntity> entities;
  vault::VaultStore* store = store_ ? store_() : nullptr;
  if (store == nullptr) return entities;
  for (const vault::NoteRef& ref : store->notes().get()) {
    // Tested before adding, so with 12 notes the loop adds ten and stops at the eleventh. Nothing
    // is sorted here: the newest come first only because the store's list has them in that order.
    if (entities.size() == suggestionLimit) break;
    entities.push_back(NoteEntity::of(ref));
  }
  return entities;
}

std::vector<NoteEntity> NoteEntityQuery::entitiesMatching(kf::TextView text) const {
  std::vector<NoteEntity> entities;
  vault::VaultStore* store = store_ ? store_() : nullptr;
  if (store == nullptr) return entities;
  for (const vault::NoteRef& ref : store->notes().get()) {
    if (kf::localizedCiContains(ref.title, text)) entities.push_back(NoteEntity::of(ref));
  }
  return entities;
}

std::optional<NoteEntity> NoteEntityQuery::defaultResult() const {
  vault::VaultStore* store = store_ ? store_() : nullptr;
  // Calling front() on an empty list is undefined, so the emptiness test has to come first. The
  // result is the same note that suggestedEntities lists first.
  if (store == nullptr || store->notes().get().empty()) return std::nullopt;
  return NoteEntity::of(store->notes().get().front());
}

// ---- Type options

std::vector<kf::Text> TypeOptionsProvider::results(const kf::Defaults& defaults) {
  const markup::PrefixMapping mapping = mappingOf(defaults);
  const markup::CalloutStore callouts = calloutsOf(defaults);
  const markup::ItemTypeSet disabled = shell::loadDisabledPrefixes(defaults);
  std::vector<kf::Text> options;
  for (const ItemType type : offeredTypes) {
    // What is offered is the visible label, the same text that prefixForTypeOption compares
    // against. Both have to use captureButtonLabel, or a chosen option would no longer be
    // recognised.
    if (!disabled.contains(type)) options.push_back(markup::captureButtonLabel(type));
  }
  for (const markup::CalloutDefinition& callout : callouts.customDefinitions()) {
    // A callout without a prefix is left out because choosing it would shape nothing:
    // prefixForTypeOption would return none for it.
    if (mapping.calloutPrefix(callout.id)) options.push_back(callout.name);
  }
  return options;
}

std::optional<kf::Text> prefixForTypeOption(const std::optional<kf::Text>& option,
                                            const kf::Defaults& defaults) {
  if (!option) return std::nullopt;
  const markup::PrefixMapping mapping = mappingOf(defaults);
  // Goes through every item type and does not consult the disabled set, so the label of a
  // switched-off type still resolves if a caller sends it.
  for (size_t index = 0; index < markup::itemTypeCount; ++index) {
    const auto type = static_cast<ItemType>(index);
    // The comparison is exact, including case. A type's label is tried before the callouts, so a
    // custom callout that shares a label's text is never reached.
    if (markup::captureButtonLabel(type) == *option) return mapping.prefixForType(type);
  }
  for (const markup::CalloutDefinition& callout : calloutsOf(defaults).customDefinitions()) {
    // The first callout of that name decides, even when it has no prefix; the search does not go
    // on to another one of the same name.
    if (callout.name == *option) return mapping.calloutPrefix(callout.id);
  }
  return std::nullopt;
}

// The delegate and then its environment may be absent, and either gap gives a null service.
// NoteIntents uses this only when no service function was supplied.
std::shared_ptr<NoteAutomationService> makeIntentAutomationService() {
  const auto delegate = shell::AppDelegate::shared();
  const auto environment = delegate ? delegate->environment() : nullptr;
  return environment ? environment->noteAutomationService() : nullptr;
}

// ---- NoteIntents

NoteIntents::NoteIntents(Services services) : services_(std::move(services)) {}

// Returns a value when the read is refused and nothing when it is allowed, so callers test for a
// refusal. The policy is asked on each call, with the shared one standing in when none was passed
// to the constructor.
std::optional<IntentFailure> NoteIntents::readRefusal() const {
  const shell::AutomationPolicy& policy =
      services_.policy != nullptr ? *services_.policy : shell::AutomationPolicy::shared();
  if (auto allowed = policy.checkReadAllowed(); !allowed) return refusalOf(allowed.error());
  return std::nullopt;
}

// The counterpart of readRefusal for intents under the write setting. An intent that changes notes
// has to call this one, as the two questions are put to the policy separately.
std::optional<IntentFailure> NoteIntents::writeRefusal() const {
  const shell::AutomationPolicy& policy =
      services_.policy != nullptr ? *services_.policy : shell::AutomationPolicy::shared();
  if (auto allowed = policy.checkWriteAllowed(); !allowed) return refusalOf(allowed.error());
  return std::nullopt;
}

// May return null, which callers have to handle. The shared pointer they hold keeps the service
// alive until the intent ends, including while a coroutine is suspended.
std::shared_ptr<NoteAutomationService> NoteIntents::service() const {
  return services_.service ? services_.service() : makeIntentAutomationService();
}

// The parameters are taken by value because this is a coroutine: references to a caller's texts
// could dangle once it suspends.
kf::Task<NoteIntents::Result<NoteEntity>> NoteIntents::createNote(std::optional<kf::Text> title,
                                                                 std::optional<kf::Text> text,
                                                                 std::optional<kf::Text> type) {
  if (auto refused = writeRefusal()) co_return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) co_return kf::unexpected(serviceUnavailable());
  std::optional<kf::Text> body;
  // Missing and empty text both leave the body unset, and the type is then not looked at, so a
  // type alone never produces a line holding just a prefix.
  if (text && !text->empty()) {
    const std::optional<kf::Text> prefix =
        services_.defaults != nullptr ? prefixForTypeOption(type, *services_.defaults)
                                      : std::nullopt;
    // With a prefix of "!!" and the text "Milk", the body is "!! Milk". Unlike appendText, text of
    // several lines gets the prefix only once, at its start.
    body = prefix ? *prefix + u" " + *text : *text;
  }
  NoteAutomationService::CreateRequest request;
  request.title = std::move(title);
  request.text = std::move(body);
  auto creating = automation->createNote(std::move(request));
  auto created = co_await std::move(creating);
  // Converted without translation, so every failure keeps the service's own description.
  if (!created) co_return kf::unexpected(IntentFailure::of(created.error()));
  co_return NoteEntity::of(*created);
}

// Needs only the read setting, as it shows a note without changing it. The caller's text is
// resolved first, and the window is given the resolved path, not that text.
NoteIntents::Result<void> NoteIntents::openNote(const kf::Text& note) {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  auto ref = automation->resolveRef(note);
  if (!ref) return kf::unexpected(translated(ref.error(), {Code::noteNotFound}));
  // Selected in the existing main window, or in a new one when there is none.
  automation->openInMainWindow(ref->vaultPath);
  return {};
}

// Falls under the write setting, unlike openNote, so it is refused to a caller who may only read.
NoteIntents::Result<NoteEntity> NoteIntents::openDailyNote() {
  if (auto refused = writeRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  auto ref = automation->openDailyNote(nullptr);
  if (!ref) return kf::unexpected(IntentFailure::of(ref.error()));
  return NoteEntity::of(*ref);
}

// A coroutine like createNote, with its note and text taken by value for the same reason.
kf::Task<NoteIntents::Result<void>> NoteIntents::appendText(kf::Text note, kf::Text text,
                                                            std::optional<kf::Text> type) {
  if (auto refused = writeRefusal()) co_return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) co_return kf::unexpected(serviceUnavailable());
  const std::optional<kf::Text> prefix =
      services_.defaults != nullptr ? prefixForTypeOption(type, *services_.defaults)
                                    : std::nullopt;
  kf::Text shaped = text;
  if (prefix) {
    // One newline anywhere selects the enclosing form. With a prefix of "!!", the text "a" becomes
    // "!! a", while "a", newline, "b" becomes four lines: "!!", "a", "b", "!!". Without a prefix
    // the text is passed on unchanged.
    shaped = text.find(u'\n') != kf::Text::npos ? *prefix + u"\n" + text + u"\n" + *prefix
                                                : *prefix + u" " + text;
  }
  NoteAutomationService::AddTextRequest request;
  // An empty note names nothing: the request never falls back on the capture target.
  if (note.empty()) co_return kf::unexpected(noteNotFound());
  request.note = std::move(note);
  request.text = std::move(shaped);
  auto adding = automation->addText(std::move(request));
  auto added = co_await std::move(adding);
  // Only an unknown note gets the intents' wording; a failed write, for example, reaches the
  // caller as "FileWriteFailed" with the service's description.
  if (!added) co_return kf::unexpected(translated(added.error(), {Code::noteNotFound}));
  co_return kf::Expected<void, IntentFailure>{};
}

NoteIntents::Result<kf::Text> NoteIntents::getNoteContent(const kf::Text& note,
                                                          ContentFormat format) {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  // An empty name is answered here and never reaches the service, so the caller gets
  // "NoteNotFound" whatever the service would make of an empty text.
  if (note.empty()) return kf::unexpected(noteNotFound());
  auto content = automation->getNoteContent(note, format);
  if (!content) return kf::unexpected(translated(content.error(), {Code::noteNotFound}));
  return content->text;
}

// Finding nothing is a success with an empty vector; the failures returned here are a policy
// refusal and a missing service.
NoteIntents::Result<std::vector<NoteEntity>> NoteIntents::listNotes(
    const std::optional<kf::Text>& query) {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  std::vector<NoteEntity> entities;
  for (const NoteSummary& summary : automation->listNotes(query, std::nullopt, std::nullopt).notes) {
    entities.push_back(NoteEntity::of(summary));
  }
  return entities;
}

NoteIntents::Result<void> NoteIntents::searchNotes(const std::optional<kf::Text>& query) {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  // Set before the window comes forward, so the query is already in place when the user sees it. A
  // missing query is stored too and replaces one left from an earlier call.
  automation->pendingBrowseQuery.set(query);
  automation->bringMainWindowToFront();
  return {};
}

NoteIntents::Result<kf::Text> NoteIntents::exportNoteAsHTML(const kf::Text& note) {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  // A missing service or vault manager is reported as "NoteNotFound" here, not as "Unavailable"
  // like in the other intents. The manager must be tested before the file's location is asked of
  // it below.
  if (!automation || !automation->vaultManager()) return kf::unexpected(noteNotFound());
  const auto& byPath = automation->vaultStore().byPath();
  // Looks the path up directly, without the service's resolving, so a bare title matches only
  // where it is the whole vault path, as for a note in the root.
  const auto found = byPath.find(kf::nfc(note));
  if (found == byPath.end()) return kf::unexpected(noteNotFound());
  // Refers into the store's map and is not a copy, so nothing before the return may change the
  // store.
  const vault::NoteRef& ref = found->second;
  const auto text = kf::CoordinatedFileIO::readString(
      automation->vaultManager()->fileURL(ref.title, ref.relativePath));
  // The store can list a note whose file cannot be read; the caller then gets "NoteNotFound" as
  // well.
  if (!text) return kf::unexpected(noteNotFound());
  return formatting::wrapHTMLDocument(
      ref.title, renderNoteBodyHTML(*text, 1, automation->vaultManager()->vaultURL()));
}

// Checked as a read because the note itself stays as it is; only the clipboard changes. The title
// is returned so that the caller can say what was copied.
NoteIntents::Result<kf::Text> NoteIntents::copyNoteForAppleNotes(const kf::Text& note) {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  if (note.empty()) return kf::unexpected(noteNotFound());
  auto ref = automation->copyNoteForAppleNotes(note);
  if (!ref) return kf::unexpected(translated(ref.error(), {Code::noteNotFound}));
  return ref->title;
}

NoteIntents::Result<void> NoteIntents::deleteNote(const kf::Text& note) {
  if (auto refused = writeRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  if (note.empty()) return kf::unexpected(noteNotFound());
  auto ref = automation->deleteNote(note);
  // When moving to the trash fails, the code is not in the list and the caller sees "TrashFailed",
  // distinct from a note that was never found.
  if (!ref) return kf::unexpected(translated(ref.error(), {Code::noteNotFound}));
  return {};
}

NoteIntents::Result<NoteEntity> NoteIntents::updateNote(const kf::Text& note,
                                                        const std::optional<kf::Text>& newTitle,
                                                        const std::optional<kf::Text>& newText) {
  if (auto refused = writeRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  if (note.empty()) return kf::unexpected(noteNotFound());
  auto ref = automation->updateNote(note, newTitle, newText);
  if (!ref) {
    // The one intent that also translates missingParameter, so the caller is told the parameter's
    // name in the intents' own wording.
    return kf::unexpected(translated(ref.error(), {Code::noteNotFound, Code::missingParameter}));
  }
  // Built from the reference that the service returns and not from the argument: the id contains
  // the title, so after a rename the caller has to go on with this new id.
  return NoteEntity::of(*ref);
}

NoteIntents::Result<void> NoteIntents::moveNote(const kf::Text& note,
                                                const std::optional<kf::Text>& folder) {
  if (auto refused = writeRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  if (note.empty()) return kf::unexpected(noteNotFound());
  // The returned reference serves only to tell success from failure. The caller is not given the
  // note's new path, although a move to another folder changes its id.
  auto ref = automation->moveNote(note, folder);
  if (!ref) return kf::unexpected(translated(ref.error(), {Code::noteNotFound}));
  return {};
}

NoteIntents::Result<int64_t> NoteIntents::applyTimers(const kf::Text& note,
                                                      std::optional<int64_t> line,
                                                      TimerControl action) {
  if (auto refused = writeRefusal()) return kf::unexpected(std::move(*refused));
  const std::shared_ptr<NoteAutomationService> automation = service();
  if (!automation) return kf::unexpected(serviceUnavailable());
  if (note.empty()) return kf::unexpected(noteNotFound());
  // The clock is read once, so all timers changed by this call share one moment. A supplied
  // function replaces the system clock, which makes the time controllable.
  const kf::Date now = services_.now ? services_.now() : kf::Date::now();
  auto result = automation->applyTimerAction(note, line, action, now);
  if (!result) {
    // Both codes are listed because they call for different answers: without tracked timers the
    // caller is told to open the note once and retry, which would not help with an unknown note.
    return kf::unexpected(translated(result.error(), {Code::noTrackedTimers, Code::noteNotFound}));
  }
  return result->changed;
}

NoteIntents::Result<NoteEntityQuery> NoteIntents::entityQuery() {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  // Held weakly so that a query kept by a caller does not prolong the service's life. A null
  // service is not reported here: the weak pointer then locks to nothing, and the query answers
  // with empty lists.
  const std::weak_ptr<NoteAutomationService> weak = service();
  return NoteEntityQuery([weak]() -> vault::VaultStore* {
    const auto automation = weak.lock();
    // The lock ends when the lambda returns, so the raw pointer is meant for immediate use.
    // NoteEntityQuery's methods ask again each time and do not store it.
    return automation ? &automation->vaultStore() : nullptr;
  });
}

NoteIntents::Result<std::vector<kf::Text>> NoteIntents::typeOptions() {
  if (auto refused = readRefusal()) return kf::unexpected(std::move(*refused));
  // Without settings there are no options, which is a success and not a failure. This matches
  // createNote and appendText, which then ignore the type and use no prefix.
  if (services_.defaults == nullptr) return std::vector<kf::Text>{};
  return TypeOptionsProvider::results(*services_.defaults);
}

// ---- KestrowShortcuts

const std::vector<KestrowShortcut>& KestrowShortcuts::appShortcuts() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. The application's name is left as a token in the phrases and has to be filled in
  // by whoever shows them. Entries with an empty applicationAction cannot be started from the
  // launcher, since they need to know which note is meant.
  static const std::vector<KestrowShortcut> shortcuts{
      {.intent = "CreateNote",
       .phrases = {"Create a note in ${applicationName}", "New ${applicationName} note"},
       .shortTitle = "Create Note",
       .systemImage = "list-add-symbolic",
       .applicationAction = "create-note"},
      {.intent = "OpenDailyNote",
       .phrases = {"Open today's note in ${applicationName}",
                   "Open my daily note in ${applicationName}"},
       .shortTitle = "Open Today's Note",
       .systemImage = "x-office-calendar-symbolic",
       .applicationAction = "open-daily-note"},
      {.intent = "AppendText",
       .phrases = {"Add to ${applicationName}", "Append to ${applicationName} note"},
       .shortTitle = "Add Text",
       .systemImage = "insert-text-symbolic",
       .applicationAction = {}},
      {.intent = "SearchNotes",
       .phrases = {"Search ${applicationName}", "Find in ${applicationName}"},
       .shortTitle = "Search Notes",
       .systemImage = "system-search-symbolic",
       .applicationAction = "search-notes"},
      {.intent = "ExportNoteAsHTML",
       .phrases = {"Export ${applicationName} note as HTML"},
       .shortTitle = "Export as HTML",
       .systemImage = "text-x-generic-symbolic",
       .applicationAction = {}},
  };
  return shortcuts;
}

}  // namespace kestrow::automation
