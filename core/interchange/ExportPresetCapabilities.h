#pragma once

#include "core/interchange/ExportPreset.h"
#include "core/interchange/StaticCapabilities.h"

namespace kestrow::interchange {

// What a note's metadata becomes at a destination of this preset: where each reserved meaning
// lands (as the run summary reports it; only the tags slot steers what is sent), the scope
// words that address the destination, the scoped keys sent as URL parameters, the front
// matter form, the inline tag form and whether the user's own pairs are carried. A fresh
// value from fixed tables on every call; pure, any thread.
StaticCapabilities staticCapabilities(ExportPreset preset);

}  // namespace kestrow::interchange
