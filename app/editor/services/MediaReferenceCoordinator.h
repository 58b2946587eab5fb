#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/services/MediaStorageGateway.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::editor {

// Whether `item` is a media line whose reference a settle may rewrite: one not left as written
// (an absolute or home path, or a file address). Reads the item's text only; any thread.
[[nodiscard]] bool mayRewriteReference(const document::ItemNode& item);

// Rewrites local paths of media lines 0.6 s after the last update that leaves one in the note:
// a path inside a media folder becomes the name relative to that folder; an image or video
// elsewhere on disk is copied into the vault once and the line then names the copy. The note is
// changed only by asking the page to replace whole lines. Main editor only; main thread.
//
// Outside files are copied only when their path came from an edit in this editor (typed,
// pasted, dropped): the paths of the document delivered first after a whole-document
// replacement (a loaded, reloaded or synced note, captured text) are never imported.
class MediaReferenceCoordinator : public std::enable_shared_from_this<MediaReferenceCoordinator> {
 public:
  using PrefixMappingProvider = std::function<markup::PrefixMapping()>;
  // A one-based line number and the new text of that line (the page's "replaceLine").
  using RewriteLine = std::function<void(int64_t lineNumber, const kf::Text& text)>;
  // The page's current text of a one-based line as last mirrored natively, none past the end.
  using MirrorLineProvider = std::function<std::optional<kf::Text>(int64_t lineNumber)>;

  static constexpr double settleDelay = 0.6;

  // Without `mirrorLine` every rewrite is sent unchecked.
  static std::shared_ptr<MediaReferenceCoordinator> create(
      std::shared_ptr<MediaStorageGateway> gateway, VaultURLProvider vaultURLProvider,
      PrefixMappingProvider prefixMappingProvider, RewriteLine rewriteLine,
      MirrorLineProvider mirrorLine = {});
  ~MediaReferenceCoordinator();
  MediaReferenceCoordinator(const MediaReferenceCoordinator&) = delete;
  MediaReferenceCoordinator& operator=(const MediaReferenceCoordinator&) = delete;

  // After every applied sync of the open note. `mediaItems`, when given, are the document's
  // media items gathered by the caller (those for which mayRewriteReference holds suffice: the
  // others are passed over); otherwise every item is looked at. Restarts the settle
  // wait while a line needs rewriting, cancels it when none does.
  void update(std::shared_ptr<document::DocumentNode> document,
              const std::vector<document::ItemNode*>* mediaItems = nullptr);
  // The editor's whole document is being replaced (a note loaded or reloaded, a rename rewrote
  // it): the next update's document did not come from an edit here.
  void documentReplaced();
  // Rewrites every media line of the latest document that needs it (the settle wait's end).
  void settle();

  [[nodiscard]] bool isSettlePending() const;
  // Source path -> stored name of every file this coordinator copied into the vault.
  [[nodiscard]] const std::map<std::string, std::string>& importedSources() const {
    return importedSources_;
  }

 private:
  MediaReferenceCoordinator(std::shared_ptr<MediaStorageGateway> gateway,
                            VaultURLProvider vaultURLProvider,
                            PrefixMappingProvider prefixMappingProvider, RewriteLine rewriteLine,
                            MirrorLineProvider mirrorLine);

  bool needsNormalization(const std::vector<document::ItemNode*>& items,
                          const std::vector<std::filesystem::path>& folders) const;
  void normalize(const document::ItemNode& item, const std::vector<std::filesystem::path>& folders,
                 const markup::PrefixMapping& mapping);
  bool pageStillHolds(int64_t lineNumber, const document::ItemNode& item,
                      const markup::PrefixMapping& mapping) const;
  void cancelPending();

  std::shared_ptr<MediaStorageGateway> gateway_;
  VaultURLProvider vaultURLProvider_;
  PrefixMappingProvider prefixMappingProvider_;
  RewriteLine rewriteLine_;
  MirrorLineProvider mirrorLine_;
  std::map<std::string, std::string> importedSources_;
  // Paths present in the document delivered after the last whole-document replacement.
  std::set<std::string> loadedSources_;
  bool awaitsLoadedDocument_ = true;
  std::shared_ptr<document::DocumentNode> latest_;
  kf::TaskHandle pending_;
};

// The media line of `item` with its reference replaced by `reference`: the line as it was read
// (else as the note stores it), the reference before its trailing blanks and CR swapped;
// unchanged when the line does not end with the item's reference.
[[nodiscard]] kf::Text rewrittenMediaLine(const document::ItemNode& item, kf::TextView reference,
                                          const markup::PrefixMapping& mapping);

// The state of one reference: 0 usable (a web address, or a file that exists), 1 needs
// rewriting (a path that is relativizable or importable), 2 missing. `folders` are the media
// search directories (mediaSearchDirectories); any thread.
[[nodiscard]] int mediaReferenceState(std::string_view reference,
                                      const std::vector<std::filesystem::path>& folders);

}  // namespace kestrow::editor
