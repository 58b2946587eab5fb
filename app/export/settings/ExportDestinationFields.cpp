/*
 * Turns destinations, export results and readiness kinds into the words, colours and tile looks
 * that the settings show. Result texts take the app's name from the same function as the cards,
 * and the tone of a result is read back from its text, so those two must agree on wording. Nothing
 * here keeps state.
 */
#include "app/export/settings/ExportDestinationFields.h"

#include <string>
#include <variant>

#include "app/export/model/ExportDestination.h"
#include "app/export/setup/ExportErrorMessage.h"
#include "platform/base/L10n.h"
#include "platform/base/Overloaded.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

kf::Text userFacingName(const ExportDestination& destination) {
  // An id that names no preset is treated as Obsidian just to reach the default branch, which
  // answers the destination's own display name. The two listed presets show the plain app name
  // instead.
  switch (interchange::exportPresetFromRawValue(destination.presetId)
              .value_or(ExportPreset::obsidian)) {
    case ExportPreset::appleNotesShortcut:
      return u"Apple Notes";
    case ExportPreset::craftAPI:
      return u"Craft";
    default:
      return destination.displayName;
  }
}

kf::Text exportResultMessage(const ExportResult& result, const ExportDestination& destination) {
  const auto sent = [&] {
    return kf::trf("Sent. Check %@.", "A test export arrived; the argument names the app",
                   userFacingName(destination));
  };
  return std::visit(
      kf::Overloaded{
          [&](const ExportFailure& failure) -> kf::Text {
            if (!failure.message) return kf::tr("Export failed.", "A test export failed");
            return exportErrorMessage(destination.presetId, *failure.message).message;
          },
          [&](const ExportPartial& partial) -> kf::Text {
            // With 3 sent and 2 failed this reads "3 of 5 tasks exported. " followed by the first
            // error. The whole sentence, not just the error, then goes through exportErrorMessage
            // for the preset.
            const kf::Text counted =
                kf::toUtf16(std::to_string(partial.succeeded) + " of " +
                            std::to_string(partial.succeeded + partial.failed) +
                            " tasks exported. ") +
                partial.firstError;
            return exportErrorMessage(destination.presetId, counted).message;
          },
          [&](const ExportSuccess&) -> kf::Text { return sent(); },
          // An upload handed on to the service, which finishes it on its own, reads as sent.
          [&](const ExportStarted&) -> kf::Text { return sent(); },
      },
      result);
}

TestResultTone testResultTone(kf::TextView message) {
  // The tone comes from the text alone, so this prefix is tied to the success sentence in
  // exportResultMessage: rewording one means changing the other.
  return message.starts_with(u"Sent.") ? TestResultTone::sent : TestResultTone::failed;
}

// The ready case leaves the switch and shares the final return, here and in the colour function
// below, so text and colour stay paired for each kind.
kf::Text readinessPillText(DestinationReadiness::Kind kind) {
  switch (kind) {
    case DestinationReadiness::Kind::needsSetup:
      return kf::tr("Finish setup", "Readiness of an export destination that needs setup");
    case DestinationReadiness::Kind::exportFailed:
      return kf::tr("Last export failed", "Readiness of an export destination whose export failed");
    case DestinationReadiness::Kind::ready:
      break;
  }
  return kf::tr("Ready", "Readiness of an export destination that is set up");
}

kf::Rgba readinessPillColor(DestinationReadiness::Kind kind) {
  switch (kind) {
    case DestinationReadiness::Kind::needsSetup:
      return attentionAmber;
    case DestinationReadiness::Kind::exportFailed:
      return failedPillRed;
    case DestinationReadiness::Kind::ready:
      break;
  }
  return readyGreen;
}

kf::Text readinessAccessibleLabel(DestinationReadiness::Kind kind) {
  return kf::trf("Status: %@", "Read out for an export destination's readiness pill",
                 readinessPillText(kind));
}

ExportAppTileLook exportAppTileLook(std::optional<ExportPreset> preset, double size) {
  ExportAppTileLook look;
  look.tileColor = preset ? tileColor(*preset) : noPresetTileColor;
  look.glyph = preset ? tileGlyph(*preset) : TileGlyph{u"square.and.arrow.up", true};
  // Comparing an empty optional with a preset is false, so a tile without a preset gets the white
  // glyph.
  const bool notesYellow =
      preset == ExportPreset::appleNotes || preset == ExportPreset::appleNotesShortcut;
  look.glyphColor = notesYellow ? opaqueColor(122, 91, 0) : opaqueColor(255, 255, 255);
  look.cornerRadius = size * 0.25;
  // The glyph scales with the tile: at size 40 the corner radius is 10, a system symbol is 15.2
  // and any other glyph is 16.
  look.glyphSize = size * (look.glyph.isSystemSymbol ? 0.38 : 0.4);
  return look;
}

}  // namespace kestrow::exporting
