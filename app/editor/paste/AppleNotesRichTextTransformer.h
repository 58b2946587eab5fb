#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard/NotesClipboardReader.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

class MediaStorageGateway;

// Turns a note copied in the Notes rich clipboard format into note markup: Markdown-style lines
// first (titles, headings, list and checklist items with their indentation, monospaced fences,
// emphasis, links, images stored through the gateway, tables), then the Markdown import.
// Main thread only: images are stored synchronously while the transform runs.
class AppleNotesRichTextTransformer {
 public:
  static constexpr std::string_view pasteboardType = "com.apple.notes.richtext";

  // The table block lines of rows in a format, as the paste dispatcher writes them.
  using TableBlockLines =
      std::function<std::vector<kf::Text>(const markup::TableRows&, markup::TableFormat)>;
  // The user's default table format, read at each paste.
  using DefaultTableFormat = std::function<markup::TableFormat()>;

  struct Paragraph {
    std::optional<clipboard::NotesClipboardSchema::StyleType> style;
    bool isCheckbox = false;
    bool isChecked = false;
    int64_t indentLevel = 0;
    kf::Text inlineText;  // already in Markdown style
    std::optional<std::string> imageRef;
    std::optional<kf::Text> literalLine;  // written exactly as it stands (table lines)

    bool operator==(const Paragraph&) const = default;
  };

  AppleNotesRichTextTransformer(TableBlockLines tableBlockLines,
                                DefaultTableFormat defaultTableFormat);

  // Any data of the type is taken, plain text in the note included.
  [[nodiscard]] bool canTransform(std::string_view /*data*/) const { return true; }

  // Fails only when the item cannot be unarchived or its document decoded; a missing or
  // unstorable image and an undecodable table are logged and left out.
  [[nodiscard]] kf::Expected<kf::Text, clipboard::NotesClipboardReader::DecodeError> transform(
      std::string_view data, MediaStorageGateway& gateway) const;

  // The steps of `transform`, for tests and reuse.
  [[nodiscard]] static std::map<std::string, std::string> storeImages(
      const clipboard::NotesClipboardReader::Payload& payload, MediaStorageGateway& gateway);
  [[nodiscard]] std::vector<Paragraph> paragraphs(
      const clipboard::NotesClipboardReader::Payload& payload,
      const std::map<std::string, std::string>& storedNames) const;
  [[nodiscard]] static kf::Text markdown(const std::vector<Paragraph>& paragraphs);

 private:
  TableBlockLines tableBlockLines_;
  DefaultTableFormat defaultTableFormat_;
};

}  // namespace kestrow::editor
