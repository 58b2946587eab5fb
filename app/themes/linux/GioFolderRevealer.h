#pragma once

#include <filesystem>

#include "app/themes/ThemePickerModel.h"

namespace kestrow::platform {

// Shows a folder selected in its parent through the freedesktop FileManager1 D-Bus interface
// (ShowItems); where no file manager answers, opens the folder itself with the desktop's
// default application for folders. Returns at once; failures are logged. Main thread.
class GioFolderRevealer final : public themes::FolderRevealer {
 public:
  void revealFolder(const std::filesystem::path& folder) override;
  // Shows a file selected in its folder the same way; where no file manager answers, opens the
  // folder that holds it.
  void revealFile(const std::filesystem::path& file);
};

}  // namespace kestrow::platform
