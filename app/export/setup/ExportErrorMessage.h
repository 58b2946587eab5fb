#pragma once

#include <optional>

#include "app/export/setup/SetupSteps.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// What the user is shown for a failed export: a short message, the raw text as detail, and the
// setup step that would fix it.
struct ExportErrorMessage {
  kf::Text message;
  std::optional<kf::Text> detail;
  std::optional<SetupStepID> step;

  bool operator==(const ExportErrorMessage&) const = default;
};

// The message for the raw text of a failed export to a destination of `presetId`. Pure.
[[nodiscard]] ExportErrorMessage exportErrorMessage(kf::TextView presetId, kf::TextView raw);

}  // namespace kestrow::exporting
