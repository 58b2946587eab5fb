#pragma once

#include <string>

#include "app/clipboard/RichText.h"

namespace kestrow::clipboard {

// Writes a `RichText` as RTF, the form `RtfReader` reads back: a font table of a sans-serif and
// a fixed-pitch face, each run with its size (\fs, half points), \b and \i, a paragraph per "\n"
// (\par) with its indents (\li, \fi, twips), "\", "{" and "}" escaped, every character outside
// printable ASCII as \uN? (UTF-16 units, a tab as \tab), and attachments that hold PNG or JPEG
// data ("image.png", "image.jpg"…) as \pngblip or \jpegblip pictures at their display size.
// Attachments of other kinds are left out. Struck-through, underlined and coloured runs get
// \strike, \ul and \cf (a colour table only when some run has a colour); list paragraphs get
// a list table of the three marker kinds ("{disc}", "{check}", "{decimal}") and their marker
// as \listtext. Pure; any thread.
namespace RtfWriter {

[[nodiscard]] std::string write(const RichText& text);

}  // namespace RtfWriter

}  // namespace kestrow::clipboard
