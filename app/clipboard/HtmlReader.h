#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/clipboard/RichText.h"
#include "platform/base/Expected.h"

namespace kestrow::clipboard {

// Reads the HTML that browsers, mail and office programs put on the clipboard ("text/html")
// into a `RichText`, the same styled text the RTF reader makes, so one converter serves both:
// block elements (p, div, h1–h6, li, blockquote, pre, tr, …) end paragraphs, br ends a line;
// h1 to h3 get heading sizes (24, 20, 17 points); b/strong, i/em, code/kbd/samp/tt and pre
// give bold, italic and fixed pitch; a[href] gives links; ol and ul mark their items (decimal
// or bullet), a list item holding a checkbox reads as a checkbox line; tables give table cells
// (row and column as written; spans are not honoured); images given as base64 "data:" URLs
// become attachments; s/del/strike strike the text through and u/ins underline it. White space
// collapses as a browser shows it, except inside pre. Script,
// style, head and template content is skipped.
//
// The bytes are UTF-8 unless they start with a UTF-16 byte-order mark. The parser never loads
// anything from the network; elements nested deeper than `maxDepth` are skipped.
namespace HtmlReader {

struct Error {
  std::string description;

  bool operator==(const Error&) const = default;
};

inline constexpr int64_t maxDepth = 256;

// What the reader honours beyond the elements, for HTML whose styling it can trust (our own
// exports); clipboard HTML from elsewhere is read with neither.
struct Options {
  // The style attribute's "text-decoration" (line-through, underline), "color" (#rgb, #rrggbb
  // and a few names), "font-family" naming a monospaced face and "font-size" in px (taken as
  // points).
  bool inlineStyles = false;
  // Items of a list inside a list are indented by `nestedListIndent` per level below the first.
  bool indentNestedLists = false;
};

inline constexpr double nestedListIndent = 36;

// Fails only when the bytes do not parse as a document at all (empty input included).
[[nodiscard]] kf::Expected<RichText, Error> read(std::string_view html);
[[nodiscard]] kf::Expected<RichText, Error> read(std::string_view html, const Options& options);

}  // namespace HtmlReader

}  // namespace kestrow::clipboard
