#pragma once

#include <memory>

#include "app/editor/assist/SharedEditorState.h"
#include "app/sync/ParsedNoteSource.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::resolution {
class NoteLinkResolving;
}  // namespace kestrow::resolution

namespace kestrow::sync {
class ColdLoadEngine;
}  // namespace kestrow::sync

namespace kestrow::vault {
class VaultManager;
}  // namespace kestrow::vault

namespace kestrow::shell {

// What one load of a parsed note works with, taken when the load starts.
struct ParsedNoteLoadContext {
  std::shared_ptr<const sync::ColdLoadEngine> coldLoadEngine;
  std::shared_ptr<const vault::VaultManager> vaultManager;
  markup::ParseFlags flags;
  markup::ItemTypeSet disabledPrefixes;
  // Resolves the note's links when it is still there; the load does not keep it alive.
  std::weak_ptr<resolution::NoteLinkResolving> noteLinkIndex;
};

using ParsedNoteLoadResult = kf::Expected<sync::ParsedNote, kf::FileReadError>;

// Loads the note at `vaultPath` ("folder/title" or "title") as the parsed-note cache keeps it:
// reads the file, parses it off the main thread, then, back on the main thread, builds the
// document, resolves its directives (the resolve's run on a worker) and note links, projects it
// and pairs its footnotes, yielding between the phases so typing and the editor page loading
// beside it are not held up. A read failure is returned and nothing
// else happens. Main thread.
[[nodiscard]] kf::Task<ParsedNoteLoadResult> loadParsedNote(ParsedNoteLoadContext context,
                                                            kf::Text vaultPath);

// What a synchronous build of a parsed note from text in hand works with.
struct ParsedNoteTextContext {
  markup::PrefixMapping prefixMapping;
  markup::ParseFlags flags;
  markup::ItemTypeSet disabledPrefixes;
  std::weak_ptr<resolution::NoteLinkResolving> noteLinkIndex;
};

// The parsed note of `text` as the cold load builds it (parse, blocks, document, directives,
// note links, footnote pairs), all on the calling thread, dated `mtime`, without resolver
// output: for a writer that just wrote the note's file. Main thread.
[[nodiscard]] sync::ParsedNote parsedNoteFromText(const ParsedNoteTextContext& context,
                                                  const kf::Text& vaultPath,
                                                  const kf::Text& text, kf::Date mtime);

// The line types the user switched off: the editor's one reader of the "disabledPrefixes"
// setting.
using editor::assist::loadDisabledPrefixes;

}  // namespace kestrow::shell
