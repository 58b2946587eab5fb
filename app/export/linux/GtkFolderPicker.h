#pragma once

#include "app/export/folder/BookmarkManager.h"

namespace kestrow::platform {

// The desktop's folder chooser (a portal's when one runs, else GTK's own) in select-folder
// mode, free-standing, new folders allowed.
class GtkFolderPicker final : public exporting::FolderPicker {
 public:
  kf::Task<std::optional<std::filesystem::path>> pickFolder(std::optional<kf::Text> title,
                                                            kf::Text acceptLabel) override;
};

}  // namespace kestrow::platform
