#pragma once

#include "app/export/run/ExportMediaPreflight.h"

namespace kestrow::exporting::ui {

// The export alerts as modal warning dialogs over the application's active window.
class GtkAlertPresenter : public AlertPresenter {
 public:
  kf::Task<AlertAnswer> present(MediaPreflightAlert alert) override;
};

}  // namespace kestrow::exporting::ui
