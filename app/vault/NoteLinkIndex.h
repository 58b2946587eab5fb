#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

class VaultStore;

// Tells which note a link between notes names, and keeps who links to whom.
//
// A target containing "/" names a vault path; any other names a title. Titles and paths compare
// exactly after NFC composition (case, accents and inner spaces count); surrounding spaces and
// tabs are ignored, except that a path written with them names the note of exactly that path
// when there is one (a folder named " Work"). The title and path tables are derived from the note
// list lazily: the first `resolve` after the list's names generation moved (a note came, went, or
// took another path or title; a note saved anew under its name leaves it) rebuilds them and drops
// the links of notes that are gone. The link maps change only through `recordOutgoing` and that
// pruning; nothing is persisted. One per application, kept across vault bindings (the note list
// object stays).
//
// Main thread only, although `NoteLinkResolving` allows other threads: the note list it reads
// is a main-thread model.
class NoteLinkIndex final : public resolution::NoteLinkResolving {
 public:
  using PathSet = std::set<kf::Text>;

  // `vaultStore` must outlive the index.
  explicit NoteLinkIndex(VaultStore& vaultStore);
  NoteLinkIndex(const NoteLinkIndex&) = delete;
  NoteLinkIndex& operator=(const NoteLinkIndex&) = delete;

  // `missing`, `resolved` with one vault path, or `ambiguous` with every path of the title in
  // ascending order.
  [[nodiscard]] formatting::NoteLinkResolution resolve(kf::TextView target) override;
  // The vault path (NFC) a target holding "/" names, `written` as between the brackets: the
  // path exactly as written when it has outer spaces and `isKnownPath` (asked with an NFC path)
  // says a note has it, else the trimmed path. Renames rewrite links by this rule too.
  [[nodiscard]] static kf::Text pathOfTarget(
      kf::TextView written, const std::function<bool(const kf::Text&)>& isKnownPath);
  // Replaces the links recorded from `sourcePath` with `targets` (vault paths), updating the
  // backlinks of the targets added or dropped. Equal sets change nothing.
  void recordOutgoing(kf::TextView sourcePath, const PathSet& targets) override;
  // The note list's names generation, not the one the tables were built at: the answers change
  // only with the notes' names.
  [[nodiscard]] int64_t generation() const override;

  // Read-only views of the link maps (NFC vault paths; no empty set is kept).
  [[nodiscard]] const std::map<kf::Text, PathSet>& outgoing() const { return outgoing_; }
  [[nodiscard]] const std::map<kf::Text, PathSet>& backlinks() const { return backlinks_; }
  // The names generation the tables were built at; -1 before the first build.
  [[nodiscard]] int64_t builtGeneration() const { return builtGeneration_; }

 private:
  void rebuildIfNeeded();
  void pruneLinks(const std::unordered_map<kf::Text, kf::SharedText>& known);
  void removeBacklink(const kf::Text& target, const kf::Text& source);

  VaultStore& vaultStore_;
  // The answers share these paths: each note's path is held once, in both tables.
  std::unordered_map<kf::Text, std::vector<kf::SharedText>> titleToPaths_;
  std::unordered_map<kf::Text, kf::SharedText> knownPaths_;
  int64_t builtGeneration_ = -1;
  std::map<kf::Text, PathSet> backlinks_;
  std::map<kf::Text, PathSet> outgoing_;
};

}  // namespace kestrow::vault
