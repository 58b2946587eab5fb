/*
 * Holds a fixed light and dark value for each named colour and answers lookups from that table.
 * The values are shared by the whole process and never change; the one thing that varies is an
 * instance's dark flag. The member `color` turns that flag into an appearance and hands over to
 * the static overload, which callers can also use directly for an appearance that isn't current.
 * `setDark` flips the flag and then tells the listeners.
 */
#include "app/themes/SystemColors.h"

#include <algorithm>
#include <unordered_map>

namespace kestrow::themes {
namespace {

struct Entry {
  kf::Rgba light;
  kf::Rgba dark;
};

// Takes channels as 0 to 255 but alpha as a 0 to 1 fraction: 51 becomes 51 / 255.0 = 0.2. Dividing
// by 255.0 rather than 255 keeps it from being integer division.
constexpr kf::Rgba rgb(int r, int g, int b, double alpha = 1.0) {
  return {.red = r / 255.0, .green = g / 255.0, .blue = b / 255.0, .alpha = alpha};
}

// Built on the first call and kept for the life of the process. Its keys must stay the same set as
// the list in `names`: a name added only here resolves but isn't listed, and one added only there
// is listed but has no colour.
const std::unordered_map<kf::Text, Entry>& table() {
  static const std::unordered_map<kf::Text, Entry> entries{
      {u"controlAccentColor", {rgb(0, 122, 255), rgb(10, 132, 255)}},
      {u"selectedTextBackgroundColor", {rgb(179, 215, 255), rgb(63, 99, 139)}},
      {u"linkColor", {rgb(0, 104, 218), rgb(65, 156, 255)}},
      {u"labelColor", {rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85)}},
      {u"secondaryLabelColor", {rgb(0, 0, 0, 0.5), rgb(255, 255, 255, 0.55)}},
      {u"tertiaryLabelColor", {rgb(0, 0, 0, 0.26), rgb(255, 255, 255, 0.25)}},
      {u"quaternaryLabelColor", {rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1)}},
      {u"textColor", {rgb(0, 0, 0), rgb(255, 255, 255)}},
      {u"textBackgroundColor", {rgb(255, 255, 255), rgb(30, 30, 30)}},
      {u"separatorColor", {rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1)}},
      {u"controlBackgroundColor", {rgb(255, 255, 255), rgb(30, 30, 30)}},
      {u"windowBackgroundColor", {rgb(236, 236, 236), rgb(50, 50, 50)}},
      {u"systemBlue", {rgb(0, 122, 255), rgb(10, 132, 255)}},
      {u"systemBrown", {rgb(162, 132, 94), rgb(172, 142, 104)}},
      {u"systemCyan", {rgb(50, 173, 230), rgb(100, 210, 255)}},
      {u"systemGray", {rgb(142, 142, 147), rgb(152, 152, 157)}},
      {u"systemGreen", {rgb(40, 205, 65), rgb(50, 215, 75)}},
      {u"systemIndigo", {rgb(88, 86, 214), rgb(94, 92, 230)}},
      {u"systemMint", {rgb(0, 199, 190), rgb(102, 212, 207)}},
      {u"systemOrange", {rgb(255, 149, 0), rgb(255, 159, 10)}},
      {u"systemPink", {rgb(255, 45, 85), rgb(255, 55, 95)}},
      {u"systemPurple", {rgb(175, 82, 222), rgb(191, 90, 242)}},
      {u"systemRed", {rgb(255, 59, 48), rgb(255, 69, 58)}},
      {u"systemTeal", {rgb(48, 176, 199), rgb(64, 200, 224)}},
      {u"systemYellow", {rgb(255, 204, 0), rgb(255, 214, 10)}},
  };
  return entries;
}

}  // namespace

SystemColors& SystemColors::shared() {
  static SystemColors instance;
  return instance;
}

// A separate list because the unordered map has no dependable order; this one keeps the semantic
// colours ahead of the hues.
const std::vector<kf::Text>& SystemColors::names() {
  static const std::vector<kf::Text> all{u"controlAccentColor",
                                         u"selectedTextBackgroundColor",
                                         u"linkColor",
                                         u"labelColor",
                                         u"secondaryLabelColor",
                                         u"tertiaryLabelColor",
                                         u"quaternaryLabelColor",
                                         u"textColor",
                                         u"textBackgroundColor",
                                         u"separatorColor",
                                         u"controlBackgroundColor",
                                         u"windowBackgroundColor",
                                         u"systemBlue",
                                         u"systemBrown",
                                         u"systemCyan",
                                         u"systemGray",
                                         u"systemGreen",
                                         u"systemIndigo",
                                         u"systemMint",
                                         u"systemOrange",
                                         u"systemPink",
                                         u"systemPurple",
                                         u"systemRed",
                                         u"systemTeal",
                                         u"systemYellow"};
  return all;
}

// Asks the table, not the list in `names`. The view is copied into a `kf::Text` because that is
// the map's key type.
bool SystemColors::hasName(kf::TextView name) { return table().contains(kf::Text(name)); }

std::optional<kf::Rgba> SystemColors::color(kf::TextView name) const {
  return color(name, dark_ ? ColorAppearance::dark : ColorAppearance::light);
}

// Reads no instance state, so the result is the same whatever `setDark` was last given.
std::optional<kf::Rgba> SystemColors::color(kf::TextView name, ColorAppearance appearance) {
  const auto found = table().find(kf::Text(name));
  if (found == table().end()) return std::nullopt;
  return appearance == ColorAppearance::dark ? found->second.dark : found->second.light;
}

void SystemColors::setDark(bool dark) {
  // A new instance starts light, so a first `setDark(false)` emits nothing. The test also ends the
  // recursion if a listener sets the same value again.
  if (dark == dark_) return;
  // The flag must change before the signal goes out, because listeners run inside `emit` and would
  // otherwise rebuild from the old appearance's colours.
  dark_ = dark;
  changed_.emit();
}

}  // namespace kestrow::themes
