#pragma once

#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/rendered/DisplayPreference.h"
#include "app/shell/NoteFileImporting.h"
#include "core/document/SharedItem.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kf {
class Defaults;
}  // namespace kf
namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document
namespace kestrow::markup {
class ParseSettings;
class PrefixMapping;
}  // namespace kestrow::markup

namespace kestrow::shell {

// Names one preview session and the preview window that shows it: the window is opened with
// the token's encoded form as its value.
struct PreviewSessionToken {
  kf::Uuid id;

  // A token with a new random identifier.
  [[nodiscard]] static PreviewSessionToken make();
  // The JSON object with the single member "id", the identifier in its standard text form.
  [[nodiscard]] std::string encoded() const;
  // The token an `encoded` text names; none for anything else (no object, no "id" or not a
  // UUID there).
  [[nodiscard]] static std::optional<PreviewSessionToken> decode(std::string_view text);

  bool operator==(const PreviewSessionToken&) const = default;
  auto operator<=>(const PreviewSessionToken&) const = default;
};

// A file outside the vault, prepared once for a read-only preview.
struct PreviewSession {
  using Preparer =
      std::function<kf::Expected<PreparedImport, ImportError>(const std::filesystem::path& file)>;

  std::filesystem::path sourceURL;
  // The file name without its extension.
  kf::Text title;
  PreparedImport prepared;
  // The parsed and resolved document of the prepared text.
  std::shared_ptr<const document::DocumentNode> document;
  // The document's items as the rendered pane takes them: every item in document order,
  // blocks expanded, with their resolved state.
  std::vector<document::ItemPtr> items;
  // The user's default: a preview has no preference of its own.
  rendered::DisplayPreference displayPreference;

  // Prepares `file` with `preparer` (the import's reading, Markdown converted), then parses
  // and resolves the text once under the note path "__preview__/" + the file name, with
  // `prefixMapping`, the parse flags of `parseSettings` and the disabled prefixes of
  // `settings`; the engine used is dropped before it returns. Only the preparation can fail.
  [[nodiscard]] static kf::Expected<PreviewSession, ImportError> prepare(
      const std::filesystem::path& file, const markup::PrefixMapping& prefixMapping,
      const markup::ParseSettings& parseSettings, const kf::Defaults& settings,
      const Preparer& preparer = [](const std::filesystem::path& path) {
        return readPreparedImport(path);
      });
};

// The note path a preview of `file` is parsed under.
[[nodiscard]] kf::Text previewNotePath(const std::filesystem::path& file);

// The live preview sessions by token, in memory only: a window restored for a token after a
// relaunch finds none. Main thread; no lock.
class PreviewSessionRegistry {
 public:
  PreviewSessionRegistry() = default;
  PreviewSessionRegistry(const PreviewSessionRegistry&) = delete;
  PreviewSessionRegistry& operator=(const PreviewSessionRegistry&) = delete;

  // A copy of the token's session, or none.
  [[nodiscard]] std::optional<PreviewSession> session(const PreviewSessionToken& token) const;
  // Stores `session` under `token`, replacing what was there.
  void registerSession(const PreviewSessionToken& token, PreviewSession session);
  // Forgets the token's session; nothing when there is none.
  void removeSession(const PreviewSessionToken& token);
  [[nodiscard]] size_t count() const { return sessions_.size(); }

 private:
  std::map<PreviewSessionToken, PreviewSession> sessions_;
};

}  // namespace kestrow::shell
