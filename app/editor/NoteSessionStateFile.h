#pragma once

#include <string>
#include <string_view>

#include "app/editor/NoteSessionState.h"
#include "platform/base/Expected.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::editor {

// Decodes "note-session-state.json": the whole file is refused on any missing required member,
// wrong type, fractional integer, or a "schemaVersion" other than 3.
[[nodiscard]] kf::JsonResult<NoteSessionState::Snapshot> decodeNoteSessionSnapshot(
    std::string_view text);
// Compact JSON; fails when a number is not finite.
[[nodiscard]] kf::Expected<std::string, kf::JsonWriteError> encodeNoteSessionSnapshot(
    const NoteSessionState::Snapshot& snapshot);

}  // namespace kestrow::editor
