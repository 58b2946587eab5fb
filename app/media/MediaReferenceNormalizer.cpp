/*
 * Decides whether a reference can stay as written, be rewritten relative to a media root, be
 * imported, or not be resolved, testing in that order.
 */
#include "app/media/MediaReferenceNormalizer.h"

#include <system_error>

#include "app/media/MediaFiles.h"

namespace kestrow::media::MediaReferenceNormalizer {

Classification classify(std::string_view reference,
                        const std::vector<std::filesystem::path>& roots) {
  const std::string trimmed = trimmedMediaReference(reference);
  if (trimmed.empty()) return Unresolvable{};
  if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) return Portable{};
  const std::optional<std::string> path = localPathFromMediaReference(trimmed);
  if (!path) return Portable{};
  // Comes before the disk check, so this function does not itself test that a file under a root
  // exists.
  if (auto relative = relativePathUnderMediaRoots(*path, roots)) {
    return Relativizable{.relativePath = std::move(*relative)};
  }
  std::error_code error;
  const std::filesystem::path file(*path);
  // The extension is tested first, so other files cause no disk lookup here.
  if (visualMediaExtensions().contains(lowercasedExtension(file)) &&
      std::filesystem::exists(file, error)) {
    return Importable{.file = file};
  }
  return Unresolvable{};
}

}  // namespace kestrow::media::MediaReferenceNormalizer
