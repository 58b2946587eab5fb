#pragma once

#include "platform/base/Text.h"

namespace kestrow::editor {

// Told about every note rename, after the file moved and the vault's stores followed, before the
// rename call returns; also told about renames found on disk. Main thread.
class NoteRenameParticipant {
 public:
  virtual ~NoteRenameParticipant() = default;
  virtual void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) = 0;
};

}  // namespace kestrow::editor
