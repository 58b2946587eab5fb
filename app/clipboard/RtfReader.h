#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/clipboard/RichText.h"
#include "platform/base/Expected.h"

namespace kestrow::clipboard {

// Reads RTF into a `RichText`: paragraphs (\par, \line as U+2028, \page), the font table
// (fixed pitch from the family, the pitch or the font's name; bold and italic also from a face
// name such as "Helvetica-Bold"), \b \i \fs \plain, \u with \uc and \'hh in the document's or
// the font's code page, lists (\ls and \ilvl through the list and override tables), tables
// (\trowd \intbl \cell \row), indents (\li \fi), HYPERLINK fields, PNG and JPEG pictures (\pict,
// hexadecimal or \bin, shown at \picwgoal by \pichgoal) and named attachments ({\NeXTGraphic name
// ...}). Other destinations are skipped.
//
// Nothing read from the input sizes an allocation: \bin lengths are checked against the bytes
// present and picture data is capped at `maxPictureBytes`.
namespace RtfReader {

struct Error {
  std::string description;

  bool operator==(const Error&) const = default;
};

// The most bytes one picture may hold (hexadecimal or \bin).
inline constexpr int64_t maxPictureBytes = int64_t{64} * 1024 * 1024;
// The deepest group nesting accepted; deeper input is refused.
inline constexpr int64_t maxGroupDepth = 4096;
// The most cells one table row may hold.
inline constexpr int64_t maxCellsPerRow = 1024;

// File name → contents, for attachments named by the text (the files of an RTFD package).
using AttachmentFiles = std::map<std::string, std::string, std::less<>>;

// Fails when the bytes do not start with "{\rtf", end inside a group, nest too deep, or hold a
// \bin or picture larger than allowed. Text after the document's closing brace is ignored.
[[nodiscard]] kf::Expected<RichText, Error> read(std::string_view rtf,
                                                 const AttachmentFiles& files = {});

}  // namespace RtfReader

}  // namespace kestrow::clipboard
