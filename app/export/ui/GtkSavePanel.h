#pragma once

#include "app/export/formats/MassExportService.h"

namespace kestrow::exporting::ui {

// The desktop's save panel (a portal's when one runs, else GTK's own), free-standing, offering
// the one kind of file the request names; new folders may be made in it.
class GtkSavePanel final : public SaveLocationChooser {
 public:
  kf::Task<std::optional<std::filesystem::path>> chooseSaveLocation(
      SaveLocationRequest request) override;
};

}  // namespace kestrow::exporting::ui
