#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::automation {

// The forms automation hands a note to other programs in, made from the note's text alone
// (no window, editor or rendered pane is involved, so an open note renders as a closed one).

// A line-by-line Markdown translation of the note's items, parsed with the built-in prefixes:
// "# title" first when a title is given, then headings as "##", tasks as "- [ ]", completions
// as "- [x]", highlights bold in a quote, numbered items all "1. ", code block lines indented
// four spaces. Content is copied as written. Any thread.
[[nodiscard]] kf::Text renderNoteMarkdown(kf::TextView text,
                                          const std::optional<kf::Text>& title = std::nullopt);

// The note as the rendered pane shows it, as an HTML fragment: each headed section opens with
// a heading of `headingLevel` (clamped to 1…6), each titled group with one a level deeper
// (also clamped), then the group's items; fragments joined by "\n", no trailing newline. Uses
// the user's prefix mapping and the built-in display lists and callouts. Table cells carry
// their formulas' values, as the pane's grid shows them; pictures are addressed where the pane
// finds them, in the media folder of the vault at `vaultURL` first. Main thread.
[[nodiscard]] kf::Text renderNoteBodyHTML(kf::TextView text, int64_t headingLevel,
                                          const std::optional<std::filesystem::path>& vaultURL);

// "<html><body><h1>" + the title's inline HTML + "</h1>" + the body at level 2 +
// "</body></html>". Main thread.
[[nodiscard]] kf::Text renderNoteHTMLDocument(kf::TextView text, const kf::Text& title,
                                              const std::optional<std::filesystem::path>& vaultURL);

}  // namespace kestrow::automation
