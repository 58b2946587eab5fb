#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

// The services the editor view model works with but does not own, each seen through the few
// operations it uses, so that the view model stays testable with small fakes and does not depend
// on the libraries that implement them.

namespace kestrow::markup {
class MarkupParser;
}  // namespace kestrow::markup
namespace kestrow::resolution {
class NoteLinkResolving;
}  // namespace kestrow::resolution
namespace kestrow::sync {
class ParsedNoteCache;
}  // namespace kestrow::sync
namespace kestrow::vault {
class NoteMetadataStore;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::editor {

class BridgeEditEventTranslator;

// Why a rename did not happen.
enum class NoteRenameError { titleCollision };
// A refused title, or the failure of the file move itself.
using NoteRenameFailure = std::variant<NoteRenameError, kf::FsError>;
// For logs.
[[nodiscard]] std::string describeNoteRenameFailure(const NoteRenameFailure& failure);

// Told about every note rename, after the file moved and before the rename call returns.
class NoteRenameParticipant {
 public:
  virtual ~NoteRenameParticipant() = default;
  virtual void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) = 0;
};

// Renames notes within their folder: the file, the vault's stores and every participant.
class NoteRenameService {
 public:
  virtual ~NoteRenameService() = default;
  // Sanitises `newTitle` once more; an empty or unchanged title returns `vaultPath` unchanged,
  // a title another note uses fails with titleCollision. Returns the new vault path.
  [[nodiscard]] virtual kf::Expected<kf::Text, NoteRenameFailure> renameNote(
      const kf::Text& vaultPath, const kf::Text& newTitle) = 0;
};

// The services of the bound vault that the editor uses; copied freely (every member is shared).
struct Dependencies {
  std::shared_ptr<vault::VaultManager> vaultManager;
  std::shared_ptr<vault::VaultStore> vaultStore;
  std::shared_ptr<sync::ParsedNoteCache> parsedNoteCache;
  std::shared_ptr<vault::NoteMetadataStore> noteMetadataStore;
  std::shared_ptr<resolution::NoteLinkResolving> noteLinkIndex;
  std::shared_ptr<NoteRenameService> noteRenameService;
};

// The editor's autocomplete: suggestion sources over one prefix mapping.
class AutocompleteController {
 public:
  virtual ~AutocompleteController() = default;
  virtual void setEnabledKinds(const std::set<autocomplete::TriggerKind>& kinds) = 0;
};

// What an autocomplete controller is built from (the engine reads the user's disabled line
// prefixes itself when it needs them).
struct AutocompleteEngine {
  markup::PrefixMapping prefixMapping;
  std::shared_ptr<const markup::MarkupParser> parser;
};
// The vault folder for media suggestions; none while no vault is bound.
using VaultFolderProvider = std::function<std::optional<std::filesystem::path>()>;
using AutocompleteControllerFactory = std::function<std::unique_ptr<AutocompleteController>(
    AutocompleteEngine engine, VaultFolderProvider vaultFolder)>;

// One live rendered note of the window.
class NoteRenderInstance {
 public:
  virtual ~NoteRenderInstance() = default;
  [[nodiscard]] virtual std::optional<kf::Text> vaultPath() const = 0;
  // Refreshes the rows of `lines` at once (0-based), ahead of the next resync.
  virtual void applyEditEvents(const std::set<int64_t>& lines) = 0;
};

// The window's live rendered notes.
class NoteRenderHost {
 public:
  virtual ~NoteRenderHost() = default;
  // Most recently activated last.
  [[nodiscard]] virtual std::vector<std::shared_ptr<NoteRenderInstance>> aliveInstances() const = 0;
};

// The window's editor page host.
class BridgeEditorHost {
 public:
  virtual ~BridgeEditorHost() = default;
  // The page's edit-event publisher and inbound-message source.
  [[nodiscard]] virtual std::shared_ptr<BridgeEditEventTranslator> translator() const = 0;
};

}  // namespace kestrow::editor
