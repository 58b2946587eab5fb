/*
 * Turns one file into a self-contained preview and keeps it under a random token. Preparation
 * reads the file through the preparer, then a short-lived sync engine parses and resolves the
 * body, and the session takes over the resulting document and items. The registry hands sessions
 * out by token, and the token's JSON form carries it between the code that registers a session and
 * the window that shows it.
 */
#include "app/shell/PreviewSession.h"

#include <utility>

#include "app/shell/ParsedNoteLoader.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::shell {

PreviewSessionToken PreviewSessionToken::make() { return {.id = kf::Uuid::random()}; }

std::string PreviewSessionToken::encoded() const {
  kf::JsonObject object;
  object.set("id", kf::Json(id.string()));
  // A UUID's text is plain ASCII: writing cannot fail.
  return kf::writeJson(kf::Json(std::move(object))).value_or(std::string());
}

// Checks only the form of the text: a decoded token may name a session already removed, so the
// registry lookup can still come back empty.
std::optional<PreviewSessionToken> PreviewSessionToken::decode(std::string_view text) {
  const auto json = kf::parseJson(text);
  if (!json) return std::nullopt;
  const auto reader = kf::JsonReader::object(*json);
  if (!reader) return std::nullopt;
  const auto id = reader->req<kf::Uuid>("id");
  if (!id) return std::nullopt;
  return PreviewSessionToken{.id = *id};
}

// Keeps the extension but drops the folder: "/tmp/plan.v2.md" gives "__preview__/plan.v2.md",
// while the session's title is "plan.v2". Files of the same name share this path, which does no
// harm as sessions are kept by token.
kf::Text previewNotePath(const std::filesystem::path& file) {
  return u"__preview__/" + kf::toUtf16(file.filename().string());
}

kf::Expected<PreviewSession, ImportError> PreviewSession::prepare(
    const std::filesystem::path& file, const markup::PrefixMapping& prefixMapping,
    const markup::ParseSettings& parseSettings, const kf::Defaults& settings,
    const Preparer& preparer) {
  auto prepared = preparer(file);
  if (!prepared) return kf::unexpected(std::move(prepared.error()));
  PreviewSession session{.sourceURL = file,
                         .title = kf::toUtf16(file.stem().string()),
                         .prepared = std::move(*prepared),
                         .document = nullptr,
                         .items = {},
                         .displayPreference = rendered::DisplayPreference::userDefault(settings)};
  {
    // No parsed-note cache and no note links: the file belongs to no vault.
    sync::SyncEngine engine(
        prefixMapping, [] { return nullptr; }, [] { return nullptr; });
    // Runs to completion here, so the document and items can be taken before the engine leaves the
    // scope.
    const sync::SyncResult result =
        engine.syncSynchronous(previewNotePath(file), session.prepared.body,
                               loadDisabledPrefixes(settings), parseSettings.flags(), std::nullopt);
    session.document = result.document;
    session.items = result.nodes.get();
  }
  return session;
}

std::optional<PreviewSession> PreviewSessionRegistry::session(
    const PreviewSessionToken& token) const {
  const auto found = sessions_.find(token);
  if (found == sessions_.end()) return std::nullopt;
  // The copy shares the parsed document through its pointer, so a caller's session stays usable
  // after the registry forgets the token.
  return found->second;
}

void PreviewSessionRegistry::registerSession(const PreviewSessionToken& token,
                                             PreviewSession session) {
  sessions_.insert_or_assign(token, std::move(session));
}

void PreviewSessionRegistry::removeSession(const PreviewSessionToken& token) {
  sessions_.erase(token);
}

}  // namespace kestrow::shell
