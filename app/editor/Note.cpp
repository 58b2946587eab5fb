/*
 * Builds and cleans the plain note values that the editor passes around. Titles go through
 * sanitizedTitle, which drops markup punctuation character by character before it trims; makeNew
 * derives the vault path from that cleaned title, so the two agree. The remaining methods copy a
 * record from a store entry or from another note.
 */
#include "app/editor/Note.h"

#include <utility>

#include "app/vault/VaultStore.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

namespace {

// Link and tag punctuation that a title cannot keep: it would read back as markup.
bool isTitlePunctuation(kf::TextView character) {
  if (character.size() == 1) {
    const char16_t unit = character.front();
    return unit == u'[' || unit == u']' || unit == u'|' || unit == u'#';
  }
  // A longer character can only be canonically equal to one of them if it composes to it.
  const kf::Text composed = kf::nfc(character);
  return composed == u"[" || composed == u"]" || composed == u"|" || composed == u"#";
}

}  // namespace

// Works on grapheme clusters, so a bracket carrying a combining mark is one character, differs
// from a plain bracket and stays. Trimming comes last because a removal can expose white space: "
// [Plan] #2 " becomes " Plan 2 " and then "Plan 2".
kf::Text sanitizedTitle(kf::TextView title) {
  kf::Text kept;
  kept.reserve(title.size());
  for (const kf::Range range : kf::graphemeRanges(title)) {
    const kf::TextView character =
        title.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    if (!isTitlePunctuation(character)) kept += character;
  }
  return kf::trimmedWhitespaceAndNewlines(kept);
}

Note Note::makeNew(kf::TextView title, const std::optional<kf::Text>& folder,
                   const kf::Clock& clock) {
  const kf::Date now = clock.now();
  kf::Text cleaned = sanitizedTitle(title);
  // Joined before `cleaned` is moved into the note below.
  kf::Text vaultPath = joinRelativePath(folder, cleaned);
  return Note{.title = std::move(cleaned),
              .rawText = {},
              .createdAt = now,
              .updatedAt = now,
              .relativePath = folder,
              .vaultPath = std::move(vaultPath),
              .firstSeenAt = now,
              .contentHash4kb = std::nullopt};
}

Note Note::of(const vault::NoteRef& ref, kf::Text rawText) {
  return Note{.title = ref.title,
              .rawText = std::move(rawText),
              .createdAt = ref.createdAt,
              .updatedAt = ref.updatedAt,
              .relativePath = ref.relativePath,
              .vaultPath = ref.vaultPath,
              .firstSeenAt = ref.firstSeenAt,
              .contentHash4kb = ref.contentHash4kb};
}

Note Note::withoutText() const {
  // Leaving rawText out of the initializer is what empties it. A field added to Note has to be
  // listed here and in `of`, or it silently takes its default.
  return Note{.title = title,
              .createdAt = createdAt,
              .updatedAt = updatedAt,
              .relativePath = relativePath,
              .vaultPath = vaultPath,
              .firstSeenAt = firstSeenAt,
              .contentHash4kb = contentHash4kb};
}

}  // namespace kestrow::editor
