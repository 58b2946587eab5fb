/*
 * Builds the two records the editor page gets from the user's settings, its appearance and its
 * behaviour. Both builders read the store anew on each call and keep no state, so a later change
 * in the settings shows up only in a record built after it. Values with a restricted range or set
 * of names pass through the small helpers first, which replace what they don't accept with a
 * default.
 */
#include "app/editor/bridge/EditorSettingsRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/Defaults.h"

namespace kestrow::editor {
namespace {

constexpr std::array<std::string_view, 6> tableFormats = {"kestrow",   "markdown", "csv",
                                                          "semicolon", "tsv",      "html"};

// A missing mode compares unequal to both names, so it gets 0.075 just as an unknown mode does.
double scrolloffFraction(const std::optional<std::string>& cursorPaddingMode) {
  if (cursorPaddingMode == "typewriter") return 0.5;
  if (cursorPaddingMode == "none") return 0;
  return 0.075;
}

// The match is exact and case-sensitive: "csv" is kept, while "CSV" becomes "kestrow".
std::string defaultTableFormat(const std::optional<std::string>& stored) {
  if (stored &&
      std::find(tableFormats.begin(), tableFormats.end(), *stored) != tableFormats.end()) {
    return *stored;
  }
  return "kestrow";
}

// Only a stored Boolean counts; anything else leaves the hints on.
bool syntaxHintsEnabled(const kf::Defaults& settings) {
  const std::optional<kf::PlistValue> stored = settings.object("syntaxHintsEnabled");
  // `flag` points into `stored`, so `stored` has to stay a named local until the value is read.
  const bool* flag = stored ? stored->getIf<bool>() : nullptr;
  return flag == nullptr || *flag;
}

// The size the editor draws for a stored "editorFontSize": within the settings slider's 8…32
// (a size set by hand beyond it keeps its direction), 16 when none is stored or not finite.
double editorFontSizeFromStored(std::optional<double> stored) {
  // The finite check must precede the clamp, since std::clamp would hand a NaN back unchanged.
  // Stored sizes of 5 and 50 give 8 and 32.
  if (!stored || !std::isfinite(*stored)) return 16;
  return std::clamp(*stored, 8.0, 32.0);
}

}  // namespace

EditorAppearance editorAppearance(const kf::Defaults& settings) {
  return EditorAppearance{
      .fontFamily = settings.stringForKey("editorFontFamily").value_or(""),
      .fontSize = editorFontSizeFromStored(settings.storedDouble("editorFontSize")),
      .paperStyle = settings.stringForKey("editorPaperStyle").value_or("none"),
  };
}

EditorConfig editorConfig(const kf::Defaults& settings, bool captureBarMode,
                          std::vector<std::string> lockedTypes) {
  // Sorting is by byte value, and a type passed twice stays in the list twice.
  std::sort(lockedTypes.begin(), lockedTypes.end());
  return EditorConfig{
      .indentSize = 2,
      .listContinuationDisabled = settings.boolForKey("listContinuationDisabled"),
      .lockedTypes = std::move(lockedTypes),
      .blocksDisabled = settings.boolForKey("multiLineBlocksDisabled"),
      .captureBarMode = captureBarMode,
      .showLineNumbers = settings.boolForKey("showLineNumbers"),
      .syntaxHintsEnabled = syntaxHintsEnabled(settings),
      .scrolloffFraction = scrolloffFraction(settings.stringForKey("cursorPaddingMode")),
      .disableScrollAnimation = settings.boolForKey("devDisableScrollAnimation"),
      .defaultTableFormat = defaultTableFormat(settings.stringForKey("defaultTableFormat")),
      .strings = EditorStrings::defaults(),
  };
}

}  // namespace kestrow::editor
