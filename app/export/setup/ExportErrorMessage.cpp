/*
 * Turns the raw text of a failed export into a friendlier message by searching it for known
 * phrases. The rules run from specific to general and the first match wins: Notion's own errors,
 * rejected credentials, a missing application, then network trouble. Text that matches no rule is
 * shown as it is.
 */
#include "app/export/setup/ExportErrorMessage.h"

#include <algorithm>
#include <initializer_list>

#include "core/interchange/ExportPreset.h"

namespace kestrow::exporting {

namespace {

using interchange::ExportPreset;

// The comparison is exact, so phrases matched against lowercased text must themselves be written
// in lower case.
bool containsAny(kf::TextView text, std::initializer_list<kf::TextView> phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](kf::TextView phrase) { return text.find(phrase) != kf::TextView::npos; });
}

// Changes only A to Z and leaves every other character alone, so the result does not depend on the
// locale.
kf::Text asciiLowercase(kf::TextView text) {
  kf::Text lower(text);
  for (char16_t& unit : lower) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return lower;
}

}  // namespace

ExportErrorMessage exportErrorMessage(kf::TextView presetId, kf::TextView raw) {
  const std::optional<ExportPreset> preset = interchange::exportPresetFromRawValue(presetId);
  const kf::Text lower = asciiLowercase(raw);
  const kf::Text app =
      preset ? kf::Text(interchange::displayName(*preset)) : kf::Text(u"the destination");
  const auto withRaw = [&](kf::Text message, std::optional<SetupStepID> step) {
    return ExportErrorMessage{.message = std::move(message), .detail = kf::Text(raw), .step = step};
  };

  // An unknown preset id leaves `preset` empty, which compares unequal to every preset and skips
  // these rules.
  if (preset == ExportPreset::notion) {
    if (containsAny(lower, {u"could not find block", u"could not find page", u"page not found"})) {
      return withRaw(
          u"Notion can't find the connected page. It may have been moved or deleted. "
          u"Choose a new page.",
          SetupStepID::location);
    }
    if (containsAny(lower, {u"is a page, not a database", u"is a database, not a page"})) {
      return withRaw(
          u"Notion rejected the destination link. Re-copy the page or database link "
          u"and paste it again.",
          SetupStepID::location);
    }
  }
  // Only these three presets have a message here; for others the text goes on to the rules below.
  if (containsAny(lower, {u"unauthorized", u"invalid or expired"})) {
    if (preset == ExportPreset::craftAPI) {
      return withRaw(u"The key no longer works. Paste a new API key.", SetupStepID::credentials);
    }
    if (preset == ExportPreset::notion) {
      return withRaw(u"The key no longer works. Paste a new secret key.", SetupStepID::credentials);
    }
    if (preset == ExportPreset::todoist) {
      return withRaw(u"Access was revoked. Sign in to Todoist again.", SetupStepID::credentials);
    }
  }
  static constexpr kf::TextView notInstalled = u" is not installed";
  if (const size_t at = raw.find(notInstalled); at != kf::TextView::npos) {
    // All text before the phrase is taken as the name: "Bear is not installed" gives "Bear". With
    // nothing before it, the preset's name is used. Searching `raw` keeps the name's capitals.
    const kf::Text name = at == 0 ? app : kf::Text(raw.substr(0, at));
    return withRaw(name + u" is not installed on this computer.", std::nullopt);
  }
  if (containsAny(lower, {u"offline", u"timed out", u"network connection was lost",
                          u"could not connect to the server", u"cannot connect to host",
                          u"hostname could not be found"})) {
    return withRaw(u"Couldn't reach " + app + u". Check your connection and try again.",
                   std::nullopt);
  }
  // The message already is the raw text, so there is no detail to add.
  return {.message = kf::Text(raw), .detail = std::nullopt, .step = std::nullopt};
}

}  // namespace kestrow::exporting
