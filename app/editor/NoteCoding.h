#pragma once

#include "app/editor/Note.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

namespace kestrow::editor {

// A note as a keyed record under its field names: texts as strings, dates as seconds since the
// reference date, the digest as Base64; `relativePath` and `contentHash4kb` are left out when
// absent. No file of the application stores notes this way; it is the form notes take in
// messages and exports of single records.
[[nodiscard]] kf::Json encodeNote(const Note& note);
// Strict: every present field must have its type, the required ones must be there.
[[nodiscard]] kf::JsonResult<Note> decodeNote(const kf::Json& value);

}  // namespace kestrow::editor
