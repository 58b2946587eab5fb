#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/clipboard/rich/MarkdownRichText.h"

namespace kestrow::clipboard {

// The pictures of RTFD copies, read from the open vault. A "file:///" URL is read only when it
// names a regular file (symbolic links resolved first) inside the vault or one of its media
// folders, of at most `maxFileBytes`; the file is opened without blocking (a FIFO or device
// never stalls the copy), its size read from its header before any pixel is decoded, and it is
// decoded at the size it is shown at. PNG and JPEG files shown at their own size keep their
// bytes; everything else is written as PNG (JPEG stays JPEG). Main thread.
class VaultPictureSource final : public EmbeddedPictureSource {
 public:
  using VaultProvider = std::function<std::optional<std::filesystem::path>()>;

  static constexpr int64_t maxFileBytes = int64_t{50} * 1024 * 1024;

  // `vault` names the open vault when asked; none reads no picture.
  explicit VaultPictureSource(VaultProvider vault) : vault_(std::move(vault)) {}

  [[nodiscard]] std::optional<EmbeddedPicture> picture(std::string_view fileURL) const override;

 private:
  VaultProvider vault_;
};

}  // namespace kestrow::clipboard
