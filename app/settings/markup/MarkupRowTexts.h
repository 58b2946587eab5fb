#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Text.h"

// The words and dimming of the prefix rows of the markup settings, apart from the widgets.
namespace kestrow::settings {

// A content type row's state, as the panel passes it in.
struct ContentRowFlags {
  bool isDraggable = false;
  bool isHidden = false;
  bool isUplifted = false;
  bool isDowncasted = false;
  bool isDisabled = false;
  bool operator==(const ContentRowFlags&) const = default;
};

// The tooltips of a content row's controls for the row's name: "Hide Task" or "Show Task",
// "Group Task at top", "Group Task at bottom" or "Show Task inline", and the indicator's
// "Disable Task" and "Enable Task".
struct ContentRowHelp {
  kf::Text visibility;
  kf::Text uplift;
  kf::Text downcast;
  kf::Text disable;
  kf::Text enable;
  bool operator==(const ContentRowHelp&) const = default;
};
[[nodiscard]] ContentRowHelp contentRowHelp(kf::TextView name, const ContentRowFlags& flags);

// "Disable " and "Enable " before the name; only the name is in the user's language.
[[nodiscard]] kf::Text disableHelp(kf::TextView name);
[[nodiscard]] kf::Text enableHelp(kf::TextView name);

// The message of a refused character in an editor-only row and in the escape row.
[[nodiscard]] kf::Text editorOnlyRowMessage();
[[nodiscard]] kf::Text escapeRowMessage();

// What assistive technology calls a row's prefix field: "Task prefix".
[[nodiscard]] kf::Text prefixFieldAccessibleName(kf::TextView name);

// The ignored spelling words in the order the settings list them: by the Unicode scalar values
// of their canonical forms, case-sensitive and not by locale ("Alpha", "Zeta", "alpha").
[[nodiscard]] std::vector<kf::Text> sortedIgnoredWords(std::vector<kf::Text> words);
// The button that opens the list of `count` ignored words: "Manage (3)".
[[nodiscard]] kf::Text manageIgnoredWordsTitle(int64_t count);
// The remove button of one ignored word: its tooltip quotes the word (“…”), what assistive
// technology reads does not.
[[nodiscard]] kf::Text stopIgnoringHelp(kf::TextView word);
[[nodiscard]] kf::Text stopIgnoringAccessibleName(kf::TextView word);

// A row whose entry is switched off dims its parts to this opacity; a toggle symbol that is
// off is drawn at `symbolOffOpacity`.
inline constexpr double offRowOpacity = 0.35;
inline constexpr double symbolOffOpacity = 0.3;

}  // namespace kestrow::settings
