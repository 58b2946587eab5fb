#pragma once

#include <optional>
#include <string>

#include "app/vault/NotePath.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::vault {
struct NoteRef;
}

namespace kestrow::editor {

// One note of the vault as it travels between storage, the note list, the editor and the
// rendered pane: a plain value, copied and never shared. Its identity is `vaultPath`; two values
// with the same vault path are the same note even when texts or dates differ, so there is no
// equality over the whole record.
struct Note {
  // Also the file name without the note extension.
  kf::Text title;
  // The whole note text in the markup language.
  kf::Text rawText;
  kf::Date createdAt;
  kf::Date updatedAt;
  // The folder relative to the vault root, components separated by "/"; absent in the root.
  std::optional<kf::Text> relativePath;
  // Folder and title joined by joinRelativePath ("Work/Plans"), in NFC.
  kf::Text vaultPath;
  // When the application first saw the note (kept by the note metadata store).
  kf::Date firstSeenAt;
  // Digest of the first 4 KB of the note file; absent until known.
  std::optional<std::string> contentHash4kb;

  // A new, empty note for the caller to write: the title loses every "[", "]", "|" and "#"
  // character and the white space and line breaks at its ends (inner runs stay); the folder is
  // kept as given. All three dates are one reading of `clock`. An empty cleaned title is not
  // replaced here: callers taking free input substitute a default name first.
  [[nodiscard]] static Note makeNew(kf::TextView title, const std::optional<kf::Text>& folder,
                                    const kf::Clock& clock = kf::systemClock());

  // The note a vault store entry names, with `rawText` as its text (empty for a holder that
  // only names the note).
  [[nodiscard]] static Note of(const vault::NoteRef& ref, kf::Text rawText = {});

  // The same record with an empty text, for a holder that only names the note: a long note's
  // text is not copied.
  [[nodiscard]] Note withoutText() const;

  // The vault path of `name` in `folder`: the NFC name alone when the folder is absent or only
  // spaces and tabs, else the trimmed NFC folder, "/" and the NFC name.
  [[nodiscard]] static kf::Text joinRelativePath(const std::optional<kf::Text>& folder,
                                                 kf::TextView name) {
    return vault::joinRelativePath(folder, name);
  }
  // The NFC folder (absent when empty) and name of a vault path, split at its last "/".
  [[nodiscard]] static vault::SplitPath splitRelativePath(kf::TextView path) {
    return vault::splitRelativePath(path);
  }
};

// The title without "[", "]", "|" and "#" characters (whole characters compared under canonical
// equivalence), trimmed of white space and line breaks at both ends. May be empty.
[[nodiscard]] kf::Text sanitizedTitle(kf::TextView title);

}  // namespace kestrow::editor
