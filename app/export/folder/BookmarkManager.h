#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/base/Data.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// Why a stored folder grant cannot be used. Raised by the callers of BookmarkManager, which turn
// the cases into their own messages.
enum class BookmarkError { staleBookmark, accessDenied };

// The desktop's folder chooser. Free-standing, one folder, new folders allowed.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // The chosen folder, or nothing when the user cancels. `title` is shown as the chooser's
  // title when given; `acceptLabel` names the confirm button.
  virtual kf::Task<std::optional<std::filesystem::path>> pickFolder(std::optional<kf::Text> title,
                                                                    kf::Text acceptLabel) = 0;
};

// A folder the user picked, with the grant to keep in settings.
struct ChosenFolder {
  std::filesystem::path url;
  kf::Data bookmark;

  bool operator==(const ChosenFolder&) const = default;
};

// Folder grants of the export destinations: picking a folder and turning the stored grant back
// into the folder. Keeps no grants itself; callers store the bytes. Main thread.
class BookmarkManager {
 public:
  BookmarkManager() = delete;

  // The picker every chooseFolder shows; the program installs the desktop's at launch.
  static void installFolderPicker(std::shared_ptr<FolderPicker> picker);
  // The installed picker; null before one is installed.
  [[nodiscard]] static std::shared_ptr<FolderPicker> folderPicker();

  // Shows the folder chooser with `message` as its title and `prompt` (else "Choose") on the
  // confirm button. Nothing on cancel, without an installed picker, or when the folder cannot
  // be bookmarked; none of these is reported.
  [[nodiscard]] static kf::Task<std::optional<ChosenFolder>> chooseFolder(
      std::optional<kf::Text> message = std::nullopt,
      std::optional<kf::Text> prompt = std::nullopt);
  // The same with a given picker.
  [[nodiscard]] static kf::Task<std::optional<ChosenFolder>> chooseFolder(
      FolderPicker& picker, std::optional<kf::Text> message, std::optional<kf::Text> prompt);

  // The folder of a grant; nothing for bytes that are no grant, for a folder that is gone, and
  // for one replaced by another (stale grants are never refreshed: the user picks again).
  [[nodiscard]] static std::optional<std::filesystem::path> resolveBookmark(const kf::Data& data);
};

}  // namespace kestrow::exporting
