/*
 * Works through automation URLs one at a time: it carries out the action a URL names and answers
 * through the URL's own callback addresses. `enqueue` starts a single draining task that awaits
 * `handle` for each queued URL. `handle` parses the URL, asks the policy through `privacyDenial`,
 * runs `perform`, and turns the resulting parameters or error message into a reply for
 * `openReply`. Note actions go to the automation service, while replies to the program's own flows
 * go to the callbacks in `services_`.
 */
#include "app/automation/urls/URLActionHandler.h"

#include <type_traits>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "app/automation/NoteAutomationService.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Text.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Uuid.h"

namespace kestrow::automation {

namespace {

using Parameters = URLActionHandler::Parameters;
using Failure = kf::Expected<Parameters, std::string>;

constexpr std::string_view internalError = "Internal error";

// An absent parameter stays absent and does not become empty text, so the service can tell "not
// given" from "given as empty".
std::optional<kf::Text> text(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return kf::toUtf16(*value);
}

// In a reply `name` carries the note's vault path, and its title goes separately under `title`.
Parameters refParameters(const AutomationNoteRef& ref) {
  return {{"name", kf::toUtf8(ref.vaultPath)}, {"title", kf::toUtf8(ref.title)}};
}

// Call it only with a result that holds an error. An error without a description is replaced by
// the internal error text, so the caller's reply never has an empty message.
template <class T>
Failure failure(const kf::Expected<T, AutomationError>& result) {
  std::string message = result.error().errorDescription();
  if (message.empty()) message = std::string(internalError);
  return kf::unexpected(std::move(message));
}

Failure refResult(const kf::Expected<AutomationNoteRef, AutomationError>& result) {
  if (!result) return failure(result);
  return refParameters(*result);
}

ContentFormat contentFormat(URLAction::ExportFormat format) {
  switch (format) {
    case URLAction::ExportFormat::markdown:
      return ContentFormat::markdown;
    case URLAction::ExportFormat::html:
      return ContentFormat::html;
    case URLAction::ExportFormat::raw:
      break;
  }
  // Raw is also the answer for a value outside the enumeration, since the switch has no default.
  return ContentFormat::raw;
}

// `exempt` marks actions that are not put to the policy at all.
enum class ActionClass { read, write, exempt };

// Picks the class at compile time from the type held by the variant. Whatever is not listed as
// read or exempt counts as a write, so timers and the daily note need the write permission, and so
// would a newly added action until it is listed here.
ActionClass actionClass(const URLAction& action) {
  return std::visit(
      [](const auto& value) {
        using A = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<A, URLAction::Open> || std::is_same_v<A, URLAction::Get> ||
                      std::is_same_v<A, URLAction::List> || std::is_same_v<A, URLAction::Search> ||
                      std::is_same_v<A, URLAction::CopyForAppleNotes>) {
          return ActionClass::read;
        } else if constexpr (std::is_same_v<A, URLAction::ExportStep> ||
                             std::is_same_v<A, URLAction::UlyssesAuthorize> ||
                             std::is_same_v<A, URLAction::ShortcutDone>) {
          return ActionClass::exempt;
        } else {
          return ActionClass::write;
        }
      },
      action.value);
}

std::string reasonCode(const shell::AutomationDisabledError& denial) {
  // The master switch takes precedence: while it is on, a refused read is reported as
  // "automation-disabled" and not as "reads-disabled".
  if (denial.masterSwitchOn) return "automation-disabled";
  return denial.kind == shell::AutomationDisabledError::Kind::reads ? "reads-disabled"
                                                                    : "writes-disabled";
}

std::optional<std::string> withItems(std::string_view url,
                                     const std::vector<kf::UrlQueryItem>& added) {
  auto components = kf::UrlComponents::parse(url);
  if (!components) return std::nullopt;
  std::vector<kf::UrlQueryItem> items =
      components->queryItems.value_or(std::vector<kf::UrlQueryItem>{});
  items.insert(items.end(), added.begin(), added.end());
  // With no old and no new items the query is removed instead of being set to an empty list.
  if (items.empty()) {
    components->queryItems.reset();
  } else {
    components->queryItems = std::move(items);
  }
  return components->string();
}

}  // namespace

std::string urlForLog(std::string_view url) {
  const auto components = kf::UrlComponents::parse(url);
  if (!components) return "<not a URL>";
  std::string text = components->scheme.value_or("") + ":";
  if (components->host) text += "//" + *components->host;
  return text + components->path;
}

// A failed launch is only logged. The function returns nothing, so `handle` still reports the
// reply in its outcome.
void openCallbackWithDesktop(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    kf::Logger("URLAction")
        .error("Could not open the reply {}: {}", kf::pub(urlForLog(url)),
               error != nullptr ? error->message : "");
    // GLib hands ownership of the error to the caller. `g_clear_error` frees it and accepts an
    // unset one as well.
    g_clear_error(&error);
  }
}

URLActionHandler::URLActionHandler(Services services) : services_(std::move(services)) {
  // Filling in the default here lets `openReply` call the opener without testing it. The other
  // callbacks stay optional and are tested where they are used.
  if (!services_.callbackOpener) services_.callbackOpener = openCallbackWithDesktop;
}

void URLActionHandler::enqueue(std::string url) {
  queue_.push_back(std::move(url));
  // A task that is already draining will reach the new URL in its own loop. Starting a second one
  // would let two actions overlap.
  if (draining_) return;
  draining_ = true;
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    while (!queue_.empty()) {
      // Taken off the queue before the await, because `enqueue` may add URLs while this one is
      // being handled.
      std::string next = std::move(queue_.front());
      queue_.pop_front();
      auto handling = handle(std::move(next));
      (void)co_await std::move(handling);
    }
    // No await lies between the last check for an empty queue and this line, so on the main thread
    // no URL can slip in between and be left waiting.
    draining_ = false;
  });
}

// Gives the denial, or none when the action may go on. Exempt actions return before the policy is
// consulted, so they pass even while the master switch is on.
std::optional<shell::AutomationDisabledError> URLActionHandler::privacyDenial(
    const URLAction& action) const {
  const ActionClass kind = actionClass(action);
  if (kind == ActionClass::exempt) return std::nullopt;
  // Without a policy in the services the process's shared one decides.
  const shell::AutomationPolicy& policy =
      services_.policy != nullptr ? *services_.policy : shell::AutomationPolicy::shared();
  const auto allowed =
      kind == ActionClass::read ? policy.checkReadAllowed() : policy.checkWriteAllowed();
  if (allowed) return std::nullopt;
  return allowed.error();
}

std::optional<std::string> URLActionHandler::appendParams(std::string_view url,
                                                          const Parameters& parameters) {
  std::vector<kf::UrlQueryItem> items;
  for (const auto& [name, value] : parameters) items.push_back({name, value});
  return withItems(url, items);
}

// Builds the failure counterpart of `appendParams`. The code is "-1" for every failure, so what
// tells them apart is the message and, for policy denials, `errorReason`, for example
// "writes-disabled".
std::optional<std::string> URLActionHandler::errorReply(const std::string& url,
                                                        const std::string& message,
                                                        const std::optional<std::string>& reason) {
  std::vector<kf::UrlQueryItem> items{{"errorCode", "-1"}, {"errorMessage", message}};
  if (reason) items.push_back({"errorReason", *reason});
  return withItems(url, items);
}

// Remembers the reply before opening it, so `lastBuiltCallback_` holds it even if the launch
// fails. Without a reply the earlier value stays.
void URLActionHandler::openReply(const std::optional<std::string>& reply) {
  if (!reply) return;
  lastBuiltCallback_ = reply;
  services_.callbackOpener(*reply);
}

kf::Task<URLActionHandler::Outcome> URLActionHandler::handle(std::string url) {
  std::optional<ParsedURL> parsed = URLSchemeRouter::parse(url);
  if (!parsed) {
    logger_.error("Could not parse URL: {}", kf::pub(urlForLog(url)));
    // No reply is possible here, because the error address is itself part of the URL that could
    // not be parsed.
    co_return Outcome{.error = "unparseable"};
  }
  const std::string pathName = parsed->action.pathName();
  logger_.info("Handling URL action: /{}", kf::pub(pathName));

  // The check comes before `perform`, so a refused action has no effect on the notes. Without an
  // error address the refusal shows only in the log and in the returned outcome.
  if (const auto denial = privacyDenial(parsed->action)) {
    const std::string code = reasonCode(*denial);
    const std::string message = denial->message();
    logger_.error("Blocked /{} — {}", kf::pub(pathName), kf::pub(code));
    std::optional<std::string> reply;
    if (parsed->errorURL) reply = errorReply(*parsed->errorURL, message, code);
    openReply(reply);
    co_return Outcome{.callback = reply, .reasonCode = code, .error = message};
  }

  const std::optional<std::string> successURL = parsed->successURL;
  const std::optional<std::string> errorURL = parsed->errorURL;
  auto performing = perform(std::move(parsed->action));
  Failure performed = co_await std::move(performing);
  if (performed) {
    // The action is already done at this point. If there is no success address, or it does not
    // parse, the outcome still carries the result, only without a callback.
    std::optional<std::string> reply;
    if (successURL) reply = appendParams(*successURL, *performed);
    openReply(reply);
    co_return Outcome{.result = std::move(*performed), .callback = reply};
  }
  const std::string message = performed.error();
  logger_.error("URL action failed: {}", message);
  std::optional<std::string> reply;
  if (errorURL) reply = errorReply(*errorURL, message, std::nullopt);
  openReply(reply);
  co_return Outcome{.callback = reply, .error = message};
}

// Runs the one branch that matches the action's type and returns the parameters for the success
// reply, or the message for the error reply. Empty parameters mean success with nothing to tell.
// The branches for the program's own flows stand before the test for a service, so they also work
// without one.
kf::Task<Failure> URLActionHandler::perform(URLAction action) {
  using A = URLAction;
  NoteAutomationService* service = services_.automation;

  // The replies to the program's own flows need no notes.
  if (const auto* step = std::get_if<A::ExportStep>(&action.value)) {
    logger_.info("{} export step callback: identifier={}", kf::pub(step->app),
                 step->identifier.value_or("<nil>"));
    // A missing identifier is passed on as an empty string, so the callback cannot tell the two
    // apart.
    if (services_.exportStepCallback) services_.exportStepCallback(step->identifier.value_or(""));
    co_return Parameters{};
  }
  if (const auto* done = std::get_if<A::ShortcutDone>(&action.value)) {
    logger_.info("shortcut-done callback: runId={}, cancelled={}",
                 kf::pub(done->runId.value_or("<nil>")), done->cancelled ? 1 : 0);
    if (services_.completeShortcutRun) {
      services_.completeShortcutRun(done->runId.value_or(""), done->errorMessage, done->cancelled);
    }
    co_return Parameters{};
  }
  if (const auto* authorize = std::get_if<A::UlyssesAuthorize>(&action.value)) {
    // Only an authorization this run asked for leaves a token: any other reply stores nothing.
    const std::optional<kf::Uuid> destination =
        authorize->destId ? kf::Uuid::parse(std::string_view(*authorize->destId)) : std::nullopt;
    const bool hasToken = authorize->token && !authorize->token->empty();
    // The store call stands last in the condition, so it is reached only with a destination that
    // parsed as a UUID and a token that is not empty.
    if (destination && hasToken && services_.storeUlyssesToken &&
        services_.storeUlyssesToken(*destination, *authorize->token)) {
      logger_.info("Ulysses authorize: stored token for destination {}",
                   kf::pub(*authorize->destId));
    } else {
      logger_.error("Ulysses authorize: missing dest-id or access-token");
    }
    co_return Parameters{};
  }
  // The branches below use `service` without testing it again, so a new branch that needs it
  // belongs after this line.
  if (service == nullptr) co_return kf::unexpected(std::string(internalError));

  if (auto* create = std::get_if<A::Create>(&action.value)) {
    // Built apart from the await: a temporary argument of an awaited call is not safe here.
    NoteAutomationService::CreateRequest request{
        .title = text(create->title),
        .text = text(create->text),
        .itemTypeName = text(create->type),
        .source = create->clipboard ? TextSource::clipboard : TextSource::given,
        .selectInWindow = create->select,
        .bringToFront = create->open};
    auto creating = service->createNote(std::move(request));
    const auto made = co_await std::move(creating);
    co_return refResult(made);
  }
  if (auto* add = std::get_if<A::AddText>(&action.value)) {
    NoteAutomationService::AddTextRequest request{
        .note = text(add->name),
        .text = text(add->text),
        .source = add->clipboard ? TextSource::clipboard : TextSource::given,
        .position =
            add->mode == A::AddTextMode::prepend ? TextPosition::prepend : TextPosition::append,
        .itemTypeName = text(add->type)};
    auto adding = service->addText(std::move(request));
    const auto added = co_await std::move(adding);
    co_return refResult(added);
  }
  if (const auto* open = std::get_if<A::Open>(&action.value)) {
    // The given name is first resolved to a note, and the note is then opened by its vault path. A
    // name that cannot be resolved ends the action with that error.
    const auto ref = service->resolveRef(text(open->name));
    if (!ref) co_return failure(ref);
    co_return refResult(service->openNote(ref->vaultPath));
  }
  if (const auto* get = std::get_if<A::Get>(&action.value)) {
    const auto content = service->getNoteContent(text(get->name), contentFormat(get->format));
    if (!content) co_return failure(content);
    // Starts from the same `name` and `title` as the other note replies and adds the dates in ISO
    // 8601 form and the text in the requested format.
    Parameters parameters = refParameters(content->ref);
    parameters["createdAt"] = kf::formatIso8601(content->createdAt);
    parameters["updatedAt"] = kf::formatIso8601(content->updatedAt);
    parameters["text"] = kf::toUtf8(content->text);
    co_return parameters;
  }
  if (const auto* list = std::get_if<A::List>(&action.value)) {
    const NoteListPage page = service->listNotes(text(list->query), list->limit, list->offset);
    // `hasMore` is worked out from the page the service returned, not from the requested offset.
    // With a total of 45, offset 20 and 20 notes give 40 < 45, so "true"; offset 40 and 5 notes
    // give 45 < 45, so "false".
    Parameters parameters{
        {"total", std::to_string(page.total)},
        {"offset", std::to_string(page.offset)},
        {"hasMore",
         page.offset + static_cast<int64_t>(page.notes.size()) < page.total ? "true" : "false"}};
    kf::JsonArray notes;
    for (const NoteSummary& note : page.notes) {
      notes.emplace_back(kf::JsonObject{{"name", kf::Json(note.vaultPath)},
                                        {"title", kf::Json(note.title)},
                                        {"createdAt", kf::formatIso8601(note.createdAt)},
                                        {"updatedAt", kf::formatIso8601(note.updatedAt)}});
    }
    // The whole list travels as one JSON array in a single parameter. If it cannot be written, the
    // reply still has the counts but no `notes`.
    if (auto json = kf::writeJson(kf::Json(std::move(notes)))) parameters["notes"] = *json;
    co_return parameters;
  }
  if (const auto* search = std::get_if<A::Search>(&action.value)) {
    // The matches are not sent back to the caller: the query is handed to the service for browsing
    // and the main window is brought forward. A missing query is set as empty text.
    service->pendingBrowseQuery.set(kf::toUtf16(search->query.value_or("")));
    service->bringMainWindowToFront();
    co_return Parameters{};
  }
  if (const auto* exporting = std::get_if<A::Export>(&action.value)) {
    const auto exported = service->exportNote(text(exporting->name), text(exporting->destination));
    if (!exported) co_return failure(exported);
    // The result has two levels: an error, or a success that may come without a note. In the
    // second case the reply has no `name` or `title`.
    if (!*exported) co_return Parameters{};
    co_return refParameters(**exported);
  }
  if (const auto* remove = std::get_if<A::Delete>(&action.value)) {
    co_return refResult(service->deleteNote(text(remove->name)));
  }
  if (const auto* update = std::get_if<A::Update>(&action.value)) {
    co_return refResult(
        service->updateNote(text(update->name), text(update->newTitle), text(update->newText)));
  }
  if (const auto* move = std::get_if<A::Move>(&action.value)) {
    co_return refResult(service->moveNote(text(move->name), text(move->folder)));
  }
  if (const auto* copy = std::get_if<A::CopyForAppleNotes>(&action.value)) {
    co_return refResult(service->copyNoteForAppleNotes(text(copy->name)));
  }
  if (const auto* timers = std::get_if<A::Timers>(&action.value)) {
    const auto applied = service->applyTimerAction(text(timers->name), timers->line,
                                                   timers->control, kf::Date::now());
    if (!applied) co_return failure(applied);
    // `timers` reports the tracked count and `changed` the count of those the action altered, both
    // as decimal text beside the note's name and title.
    Parameters parameters = refParameters(applied->ref);
    parameters["timers"] = std::to_string(applied->tracked);
    parameters["changed"] = std::to_string(applied->changed);
    co_return parameters;
  }
  if (std::holds_alternative<A::OpenDailyNote>(action.value)) {
    co_return refResult(service->openDailyNote(nullptr));
  }
  // Reached only by an action type without a branch above. A new action therefore needs a branch
  // here as well as its class in `actionClass`.
  co_return kf::unexpected(std::string(internalError));
}

}  // namespace kestrow::automation
