#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// The outcome of one export of one note (or its tasks) to one destination.
struct ExportFailure {
  // Shown to the user: normally the destination's name, ": " and the reason.
  std::optional<kf::Text> message;
  bool operator==(const ExportFailure&) const = default;
};

// The note arrived without some of its media, or some tasks were not written.
struct ExportPartial {
  int64_t succeeded = 0;
  int64_t failed = 0;
  kf::Text firstError;
  bool operator==(const ExportPartial&) const = default;
};

struct ExportSuccess {
  bool operator==(const ExportSuccess&) const = default;
};

// The export goes on in the background and reports its own outcome.
struct ExportStarted {
  bool operator==(const ExportStarted&) const = default;
};

using ExportResult = std::variant<ExportFailure, ExportPartial, ExportSuccess, ExportStarted>;

}  // namespace kestrow::exporting
