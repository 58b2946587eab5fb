#pragma once

#include <string_view>

namespace kestrow::automation {

// The file types the application opens, as the desktop names them (shared-mime-info): a note
// file ("*.kestrow", plain text underneath), declared by the application's own mime package,
// and Markdown, which the desktop knows.
inline constexpr std::string_view noteDocumentMimeType = "application/x-kestrow-document";
inline constexpr std::string_view markdownDocumentMimeType = "text/markdown";

}  // namespace kestrow::automation
