/*
 * Sorts a media reference that cannot be drawn into one of three cases and words its card.
 * classify goes by the text alone: without an explicit local path the item is missing, and with
 * one the extension picks between the other two kinds. cardText and accessibilityLabel then read
 * the stored kind, while brokenMediaImportUserInfo packs what identifies the item to an import.
 */
#include "app/media/views/BrokenMediaDisposition.h"

#include <filesystem>

#include "app/media/MediaFiles.h"
#include "app/media/MediaLabels.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::media::views {

BrokenMediaDisposition BrokenMediaDisposition::classify(std::string_view reference) {
  const auto path = localPathFromMediaReference(reference);
  if (!path) return {};
  std::string extension = lowercasedExtension(std::filesystem::path(*path));
  if (visualMediaExtensions().contains(extension)) {
    return {.kind = Kind::importable, .sourcePath = *path};
  }
  // The extension is kept so that cardText can name it; cardText writes the dot itself. A path
  // ending in ".PDF" is stored as "pdf" and shown as "(.pdf)".
  return {.kind = Kind::unsupportedType, .sourcePath = *path, .ext = std::move(extension)};
}

std::string BrokenMediaDisposition::cardText() const {
  switch (kind) {
    case Kind::importable:
      return "Can't find this media: it's outside your vault";
    case Kind::unsupportedType:
      if (ext.empty()) return "Unsupported media type. Only images and videos can be imported.";
      return "Unsupported media type (." + ext + "). Only images and videos can be imported.";
    case Kind::missing:
      // Leaves the switch for the shared text below, which is therefore also what a kind without a
      // case of its own would show.
      break;
  }
  return "Can't find this media";
}

std::string BrokenMediaDisposition::accessibilityLabel(std::string_view reference) const {
  return (kind == Kind::unsupportedType ? "Unsupported media: " : "Missing media: ") +
         std::string(reference);
}

std::string brokenMediaReference(const document::ItemNode& node) {
  return stripEnclosingQuotes(kf::toUtf8(node.displayContent().value_or(node.contentRawText())));
}

kf::PlistDictionary brokenMediaImportUserInfo(const document::ItemNode& node,
                                              std::string_view sourcePath,
                                              std::string_view noteVaultPath) {
  return {{"line", node.lineNumber() + 1},
          {"indentLevel", node.indentLevel()},
          {"sourcePath", std::string(sourcePath)},
          {"vaultPath", std::string(noteVaultPath)},
          {"nodeID", static_cast<int64_t>(node.id().raw)}};
}

}  // namespace kestrow::media::views
