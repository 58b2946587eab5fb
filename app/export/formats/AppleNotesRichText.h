#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/clipboard/RichText.h"
#include "app/export/model/MediaDrop.h"
#include "platform/base/Text.h"

// A rendered note's HTML body turned into rich text that keeps its structure when pasted into
// the notes application: the title as the only top heading, body headings a level lower, nested
// bullet lists, check lists with ticked items struck through, monospaced code and math, local
// pictures embedded, blank lines between blocks. A fixed pipeline of literal rewrites on the
// HTML, a read into styled text, two passes over that text and the RTF writer (there is no
// RTFD on this platform: the pictures travel inside the RTF). Main thread.
namespace kestrow::exporting {

// The private-use characters that carry the check boxes between the HTML rewrite and the
// check-list pass; the pass removes every one of them, the note's own included.
inline constexpr char16_t checkedBoxMarker = u'\uE001';
inline constexpr char16_t uncheckedBoxMarker = u'\uE000';

// Pictures larger than this are not embedded.
inline constexpr uint64_t appleNotesImageLimit = 3ULL * 1024 * 1024;

struct AppleNotesRichText {
  // RTF with the pictures inside; none when the HTML could not be read.
  std::optional<std::string> data;
  // The local pictures left out, in document order; given with or without data.
  std::vector<MediaDrop> drops;
};

struct EmbeddedImages {
  kf::Text html;
  std::vector<MediaDrop> drops;
};

// The whole pipeline over the body of `html` (the rendered note's HTML export form) under
// `title`. Pictures are read only from `readableRoots` (the local-file rule), each at most
// `appleNotesImageLimit` bytes.
[[nodiscard]] AppleNotesRichText appleNotesRTFD(
    kf::TextView title, kf::TextView html, const std::vector<std::filesystem::path>& readableRoots);
// The same with the vault's and media folders' roots.
[[nodiscard]] AppleNotesRichText appleNotesRTFD(kf::TextView title, kf::TextView html);

// The dialect rewrite: check boxes to their markers, completed styling, bullet glyphs and rules
// removed, headings one level down (the first two restyled), code and math monospaced,
// quotations as one-item lists, adjacent lists merged, indented lists nested, and blank lines
// between blocks.
[[nodiscard]] kf::Text convertToAppleNotesHTML(kf::TextView html);

// Flat "<ul>" blocks whose items carry "padding-left:" indents (20 px a level) rebuilt as nested
// lists; blocks with every item at level 0 and text without any indent stay as they are, and a
// "<ul>" line without a later "</ul>" line ends the walk.
[[nodiscard]] kf::Text nestListsByIndent(kf::TextView html);

// Each `<img src="file://…"` whose file the local-file rule accepts within `readableRoots` and
// `appleNotesImageLimit` becomes a base64 "data:" source; any other keeps its source and is
// reported as a drop named after the file (missingFile; oversized or noFolderAccess when that is
// why).
[[nodiscard]] EmbeddedImages embedLocalImages(
    kf::TextView html, const std::vector<std::filesystem::path>& readableRoots);

// The MIME type a picture of `extension` is embedded as: png, jpeg, gif, webp, heic, else png.
[[nodiscard]] std::string_view embeddedImageMimeType(std::string_view extension);

// Paragraphs holding a check-box marker become check-list items ("{disc}" bullets turned into
// "{check}" ones), the ticked ones struck through in grey (0.6); then every marker is removed.
void applyChecklistStyles(clipboard::RichText& text);

// List paragraphs holding nothing but white space and list glyphs are removed with their
// terminators.
void removeEmptyListParagraphs(clipboard::RichText& text);

}  // namespace kestrow::exporting
