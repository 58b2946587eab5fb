#pragma once

#include <optional>
#include <string>

#include <gdk/gdk.h>

#include "app/rendered/settings/ExternalURL.h"

namespace kestrow::platform {

// Opens URIs with the desktop's default application (GIO's launcher: a file opens in the
// application registered for its type, nothing is executed) and shows files in the file manager
// through the freedesktop FileManager1 D-Bus interface, falling back to opening the containing
// folder where no file manager answers. Both return at once; failures are logged. Main thread;
// borrows the display (for startup notification), which may be null and must outlive the
// opener.
class GioExternalURLOpener final : public rendered::ExternalURLOpener {
 public:
  explicit GioExternalURLOpener(GdkDisplay* display = nullptr);

  void openURI(const std::string& uri) override;
  void revealFile(const std::string& fileURI) override;

 private:
  GdkDisplay* display_;
};

// The folder that holds the file `fileURI` names, as a file URI ending in "/"
// ("file:///home/a/b.png" gives "file:///home/a/"); none for a URI that names no local file.
[[nodiscard]] std::optional<std::string> containingFolderURI(const std::string& fileURI);

}  // namespace kestrow::platform
