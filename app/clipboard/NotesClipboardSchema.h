#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrow::clipboard {

// The shared vocabulary of the Notes rich clipboard item: paragraph styles and image types.
namespace NotesClipboardSchema {

// Paragraph styles by their raw value in the note document.
enum class StyleType : int64_t {
  title = 0,
  heading = 1,
  subheading = 2,
  monospaced = 4,
  bulletDotted = 100,
  bulletDashed = 101,
  numbered = 102,
  checkbox = 103,
};

// The style named by `raw`, or none for a value that names no style.
[[nodiscard]] std::optional<StyleType> styleType(uint64_t raw);

// File extension for an image type identifier; "jpg" for an identifier not in the table.
[[nodiscard]] std::string utiToExtension(std::string_view typeIdentifier);

// The type identifier a table attachment carries.
inline constexpr std::string_view tableTypeIdentifier = "com.apple.notes.table";

}  // namespace NotesClipboardSchema

}  // namespace kestrow::clipboard
