#pragma once

#include <optional>

#include "app/export/model/ExportResult.h"
#include "app/export/setup/ExportChooserCard.h"
#include "app/export/setup/SetupSteps.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

// What the export destination screens show of a destination, as values: names, result texts,
// readiness and the look of a preset's tile. Pure; the widgets in ui/ draw them.
namespace kestrow::exporting {

struct ExportDestination;

// An opaque sRGB colour from components on the 0–255 scale.
[[nodiscard]] constexpr kf::Rgba opaqueColor(int red, int green, int blue) {
  return {.red = red / 255.0, .green = green / 255.0, .blue = blue / 255.0, .alpha = 1.0};
}

// The fixed status colours. The pill's red and the red of failure texts differ on purpose.
inline constexpr kf::Rgba readyGreen = opaqueColor(40, 167, 69);
inline constexpr kf::Rgba attentionAmber = opaqueColor(184, 134, 11);
inline constexpr kf::Rgba failedPillRed = opaqueColor(214, 59, 59);
inline constexpr kf::Rgba failureTextRed = opaqueColor(194, 52, 52);

// The name a destination goes by on cards and in result texts: "Apple Notes" for the
// Shortcut preset, "Craft" for the Craft API, else its stored name (also for an unknown preset).
[[nodiscard]] kf::Text userFacingName(const ExportDestination& destination);

// The one line shown after a test send: "Sent. Check <name>." on success and for an upload
// handed on to the service, "Export failed." for a failure without a message, else the
// failure's user-facing message (a partial result as "<s> of <s+f> tasks exported. <error>").
[[nodiscard]] kf::Text exportResultMessage(const ExportResult& result,
                                           const ExportDestination& destination);

// How a result line is coloured: green when it begins with "Sent.", else red.
enum class TestResultTone { sent, failed };
[[nodiscard]] TestResultTone testResultTone(kf::TextView message);

// The readiness pill: "Finish setup", "Last export failed" or "Ready", in its colour; read out
// as "Status: " and the same text.
[[nodiscard]] kf::Text readinessPillText(DestinationReadiness::Kind kind);
[[nodiscard]] kf::Rgba readinessPillColor(DestinationReadiness::Kind kind);
[[nodiscard]] kf::Text readinessAccessibleLabel(DestinationReadiness::Kind kind);

// How a preset's tile of `size` points is drawn; no preset is the grey share tile.
struct ExportAppTileLook {
  TileColor tileColor = noPresetTileColor;
  TileGlyph glyph;
  kf::Rgba glyphColor;
  double cornerRadius = 0;
  // The glyph's font size: symbols at 0.38 of the side, letters at 0.4.
  double glyphSize = 0;

  bool operator==(const ExportAppTileLook&) const = default;
};
[[nodiscard]] ExportAppTileLook exportAppTileLook(std::optional<interchange::ExportPreset> preset,
                                                  double size);

}  // namespace kestrow::exporting
