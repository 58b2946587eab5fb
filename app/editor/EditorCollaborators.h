#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/editor/NoteRenameParticipant.h"
#include "app/editor/services/DisplayContentByLine.h"
#include "app/editor/services/EditedLines.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "app/sync/NoteRenderEditEvent.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/document/EditClassifier.h"
#include "core/document/SharedItem.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/SharedList.h"
#include "platform/base/SharedText.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

// The services the editor view model works with but does not own, each seen through the few
// operations it uses, so that the view model stays testable with small fakes and does not depend
// on the libraries that implement them.

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document
namespace kestrow::markup {
class MarkupParser;
}  // namespace kestrow::markup
namespace kestrow::resolution {
class NoteLinkResolving;
}  // namespace kestrow::resolution
namespace kestrow::sync {
struct SplicedLines;
}  // namespace kestrow::sync
namespace kestrow::vault {
class NoteMetadataStore;
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::editor {

class BridgeEditEventTranslator;
struct ActionLineMarks;

// Why a rename did not happen: the title gives a vault path another note already has
// (`vaultPath`, the full new path).
struct NoteRenameError {
  enum class Kind { titleCollision };
  Kind kind = Kind::titleCollision;
  kf::Text vaultPath;

  [[nodiscard]] static NoteRenameError titleCollision(kf::Text vaultPath) {
    return NoteRenameError{.kind = Kind::titleCollision, .vaultPath = std::move(vaultPath)};
  }
  bool operator==(const NoteRenameError&) const = default;
};
// A refused title, or the failure of the file move itself.
using NoteRenameFailure = std::variant<NoteRenameError, kf::FsError>;
// For logs.
[[nodiscard]] std::string describeNoteRenameFailure(const NoteRenameFailure& failure);
// Why a note's file could not be written, in plain words for the user ("the disk is full");
// no error: the vault folder is away.
[[nodiscard]] kf::Text writeFailureReason(const std::optional<kf::FsError>& error);

// Renames notes within their folder: the file, the vault's stores and every participant.
class NoteRenameService {
 public:
  virtual ~NoteRenameService() = default;
  // Sanitises `newTitle` once more; an empty or unchanged title returns `vaultPath` unchanged,
  // a title another note uses fails with titleCollision. Returns the new vault path.
  [[nodiscard]] virtual kf::Expected<kf::Text, NoteRenameFailure> renameNote(
      const kf::Text& vaultPath, const kf::Text& newTitle) = 0;
  // Runs the link rewriting in other notes that still waits for its debounce.
  virtual void flushPendingPropagation() = 0;
};

// The services of the bound vault that the editor uses; copied freely (every member is shared).
struct Dependencies {
  std::shared_ptr<vault::VaultManager> vaultManager;
  std::shared_ptr<vault::VaultStore> vaultStore;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache;
  std::shared_ptr<vault::NoteMetadataStore> noteMetadataStore;
  // The parser switches; all off when absent.
  std::shared_ptr<const markup::ParseSettings> parseSettings;
  std::shared_ptr<resolution::NoteLinkResolving> noteLinkIndex;
  std::shared_ptr<NoteRenameService> noteRenameService;
};

// The editor's autocomplete: suggestion sources over one prefix mapping.
class AutocompleteController {
 public:
  virtual ~AutocompleteController() = default;
  virtual void setEnabledKinds(const std::set<autocomplete::TriggerKind>& kinds) = 0;
  // Forgets the media files listed for suggestions (a file was just added to the vault).
  virtual void clearMediaCache() = 0;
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

// What a rendered note rebuilds from: one editor sync's projection.
struct NoteRenderRebuild {
  kf::SharedList<document::ItemPtr> nodes;
  std::shared_ptr<document::DocumentNode> document;
  const std::vector<search::FootnotePair>* footnotePairs = nullptr;
  int64_t nodesHash = 0;
  int64_t renderStructureFold = 0;
  const document::TouchedCategories* touched = nullptr;
  // The lines besides the touched ones whose items' resolution may have changed, where the sync
  // can tell; null when any item's may have.
  const std::set<int64_t>* changedBesideTouched = nullptr;
  // Where the sync spliced its rows around a line-count edit, the edit; `changedBesideTouched`
  // then names the lines whose items' resolution may have changed besides the edited ones.
  const sync::SplicedLines* splicedLines = nullptr;
};

// One live rendered note of the window.
class NoteRenderInstance {
 public:
  virtual ~NoteRenderInstance() = default;
  [[nodiscard]] virtual std::optional<kf::Text> vaultPath() const = 0;
  // Refreshes the rows of `lines` at once (0-based), ahead of the next resync.
  virtual void applyEditEvents(const std::set<int64_t>& lines) = 0;
  // The editor's caret line when a sync starts.
  virtual void setLastSyncCursorLine(int64_t line) = 0;
  // Line moves the next rebuild animates.
  virtual void appendPendingExternalEvents(
      const std::vector<sync::NoteRenderEditEvent>& events) = 0;
  // The items hash and display-preference hash of the last rebuild.
  [[nodiscard]] virtual int64_t lastItemsHash() const = 0;
  [[nodiscard]] virtual int64_t lastPrefHash() const = 0;
  // The hash of the display preference the instance holds now (0 without one), computed as the
  // instance records `lastPrefHash` when it rebuilds.
  [[nodiscard]] virtual int64_t currentPrefHash() const = 0;
  // Rebuilds the rows; false when the instance decided nothing needed rebuilding.
  virtual bool rebuild(const NoteRenderRebuild& input) = 0;
  // Counts rebuilds (observed by the rendered pane).
  virtual void bumpRebuildGeneration() = 0;
  // The parsed-note cache entry (by its generation) stored from the sync the rows now show, or
  // none when they show no stored entry's sync.
  virtual void setShownCacheEntry(std::optional<uint64_t> generation) { (void)generation; }
};

// The window's live rendered notes.
class NoteRenderHost {
 public:
  virtual ~NoteRenderHost() = default;
  // Most recently activated last.
  [[nodiscard]] virtual std::vector<std::shared_ptr<NoteRenderInstance>> aliveInstances() const = 0;
  // The instance the user works in, if any.
  [[nodiscard]] virtual std::shared_ptr<NoteRenderInstance> activeRenderInstance() const = 0;
};

// The decorating services of the window's editor page, in the order a sync result reaches them.
// Each handles its own failures; documents are the live ones of the sync engine.
class EditorPageServices {
 public:
  virtual ~EditorPageServices() = default;
  // The mapping the page shows (the find prefix comes from it).
  [[nodiscard]] virtual markup::PrefixMapping currentPrefixMapping() const = 0;
  // `edited`, when given, is what changed since the last delivery (borrowed for the call).
  virtual void updateCodeBlocks(const std::shared_ptr<document::DocumentNode>& document,
                                const EditedLines* edited) = 0;
  [[nodiscard]] virtual FindLineStateProjector::Projection projectFindLines(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines, bool hasFindDirective,
      const std::vector<int64_t>& bareFindPrefixLines) = 0;
  // The find lines judged as `projectFindLines` judges them, a part of the pass at a time, so
  // that a long note's pass spreads over turns of the main loop: `start` begins a pass over
  // `document` (a pass under way gives way), `rest` goes on with the pass begun last; either
  // judges items until `deadline` and gives the projection once every item is judged, else
  // none. The tree must not change while a pass is under way. `changes`, when given, are the
  // lines changed since the last pass through (read by `start`, borrowed for the call). By
  // default the whole pass is judged at once.
  [[nodiscard]] virtual std::optional<FindLineStateProjector::Projection> projectFindLinesPart(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines,
      const std::vector<int64_t>& bareFindPrefixLines, FindLinePassPart,
      std::chrono::steady_clock::time_point, const FindLineChanges* /*changes*/) {
    return projectFindLines(document, footnotePairs, clauseAsPayloadLines, true,
                            bareFindPrefixLines);
  }
  // Borrows `marks` for the call: a long note's states are read where they lie.
  virtual void updateActionLines(const ActionLineMarks& marks) = 0;
  // Counts the delivery, builds the media inputs of the top-level media items, reads the
  // document generation and the media folders, then updates. `pageMoved`, when known, is how
  // the page's lines moved since the last delivery, and `changedLines` the lines beside the move
  // whose items may read differently (borrowed for the call).
  virtual void updateMediaValidity(const document::DocumentNode& document,
                                   const std::vector<document::ItemNode*>& topLevelMediaItems,
                                   const document::TouchedCategories& touched,
                                   std::optional<LineMove> pageMoved,
                                   const std::set<int64_t>* changedLines) = 0;
  // `noteLinkItems`: every item of the document holding a note link, in document order; the
  // others need not be read.
  virtual void updateNoteLinks(const std::shared_ptr<document::DocumentNode>& document,
                               const std::vector<document::ItemNode*>& noteLinkItems,
                               bool skipWalk) = 0;
  // `pageMoved`, when known, is how the page's lines moved since the last delivery.
  virtual void updateRemovedLines(const document::DocumentNode& document,
                                  const std::vector<int64_t>& removedLines,
                                  std::optional<LineMove> pageMoved) = 0;
  // `text` is the editor's own, shared: a long note is not copied for every delivery.
  virtual void updateSpelling(const std::shared_ptr<document::DocumentNode>& document,
                              const kf::SharedText& text,
                              const document::TouchedCategories& touched) = 0;
  virtual void updateAutocomplete(const std::shared_ptr<document::DocumentNode>& document,
                                  const SharedDisplayContent& displayContentByLine,
                                  const std::set<int64_t>& clauseAsPayloadLines) = 0;
  virtual void updateMediaReferences(const std::shared_ptr<document::DocumentNode>& document,
                                     const std::vector<document::ItemNode*>& mediaItems) = 0;
  // A whole new document is coming: forget what was sent for the old one.
  virtual void resetSpelling() = 0;
  // The note just loaded is on its way to the page: spelling waits for the page's first paint.
  virtual void holdSpellingUntilPainted() = 0;
  // The page painted what it was given.
  virtual void pagePainted() = 0;
  virtual void resetMediaValidity() = 0;
  virtual void resetAutocomplete() = 0;
  // The next document is loaded text, not typing: media paths in it are never imported.
  virtual void resetMediaReferences() = 0;
};

// The window's editor page host as the view model sees it: the page's edit-event translator and
// the page services (the concrete host is BridgeEditorHost in app/editor/host).
class EditorPageHost {
 public:
  virtual ~EditorPageHost() = default;
  // The page's edit-event publisher and inbound-message source.
  [[nodiscard]] virtual std::shared_ptr<BridgeEditEventTranslator> translator() const = 0;
  [[nodiscard]] virtual EditorPageServices& services() = 0;
};

// Why a remote media file was not stored.
struct RemoteMediaDownloadError {
  std::string description;
};

// Stores remote media files in the vault's media folder. Implementations fetch only
// http(s) addresses, accept only a 2xx answer and stop at a size cap; the editor asks only for
// public hosts.
class RemoteMediaDownloader {
 public:
  virtual ~RemoteMediaDownloader() = default;
  // The stored file's name.
  [[nodiscard]] virtual kf::Task<kf::Expected<kf::Text, RemoteMediaDownloadError>>
  downloadRemoteMedia(std::string url, std::optional<std::filesystem::path> vaultURL) = 0;
};

// Receives the editor's crash-report breadcrumbs (category, message, size of the note in UTF-8
// bytes); installed by the application while crash reporting runs.
using NoteOpenBreadcrumbRecorder =
    std::function<void(std::string_view category, std::string_view message, int64_t size)>;

}  // namespace kestrow::editor
