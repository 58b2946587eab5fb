#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
class OpenNoteRegistry;
}  // namespace kestrow::editor
namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::rename {

// One pending edit of a line: the UTF-16 range it replaces and the text that goes there.
struct LinkReplacement {
  int64_t location = 0;
  int64_t length = 0;
  kf::Text replacement;
  bool operator==(const LinkReplacement&) const = default;
};

// Keeps the links of other notes whole when a note gets a new vault path: links naming the old
// path (or, when that is unambiguous, the old bare title) are made to name the new one, their
// heading fragment and display text kept verbatim. Links in code, math and comment blocks, in
// directive lines and escaped lines are never touched.
namespace NoteLinkRenamePropagator {

// Rewrites the links of every other note of the vault: closed notes on disk (atomically, each
// write recorded as the application's own), notes open in an editor through their editor.
// Returns the vault paths of the notes whose links changed, in listing order. Never fails: a
// file that cannot be read, is not UTF-8 or cannot be written is skipped with a log line
// ("NoteRename") and the pass goes on. `parsedNoteCache` may be null; `openNotes` is the
// registry of the editors (the process's own by default). Main thread only.
std::vector<kf::Text> propagate(const kf::Text& oldVaultPath, const kf::Text& newVaultPath,
                                vault::VaultManager& vaultManager, vault::VaultStore& vaultStore,
                                vault::ParsedNoteCache* parsedNoteCache,
                                const markup::PrefixMapping& prefixMapping,
                                editor::OpenNoteRegistry* openNotes = nullptr);

// `text` with its links to `oldVaultPath` (and, with `rewriteBareTitles`, slash-free links to
// `oldTitle`) naming `newVaultPath` (`newTitle`); none when nothing changes. The old names are
// given in NFC; targets are compared after trimming spaces and tabs and NFC, case-sensitively,
// except that a path written with outer spaces names the note of exactly that path when there
// was one, as links resolve: the old path, or one `isOtherNotePath` (asked with NFC paths; none
// when empty) knows. Lines are split at "\n" only, so "\r" and the line count stay as they
// are. Pure.
std::optional<kf::Text> rewriteLinks(kf::TextView text, kf::TextView oldVaultPath,
                                     kf::TextView oldTitle, kf::TextView newVaultPath,
                                     kf::TextView newTitle, bool rewriteBareTitles,
                                     const markup::PrefixMapping& prefixMapping,
                                     std::function<bool(const kf::Text&)> isOtherNotePath = {});

}  // namespace NoteLinkRenamePropagator

}  // namespace kestrow::rename
