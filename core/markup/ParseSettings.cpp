/*
 * Reads the parser switches and the prefix mapping out of user defaults and keeps the switches
 * cached for `ParseSettings`. Its three setters all go through `change`, which updates the cached
 * flag, then the store, then emits, so a listener finds the new value in both places.
 */
#include "core/markup/ParseSettings.h"

#include <string>
#include <utility>

#include "platform/base/Defaults.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

ParseFlags readParseFlags(const kf::Defaults& defaults) {
  return {.blocksDisabled = defaults.boolForKey(multiLineBlocksDisabledKey),
          .inlineFormattingDisabled = defaults.boolForKey(inlineFormattingDisabledKey),
          .completionDeletesTask = defaults.boolForKey(completionDeletesTaskKey)};
}

bool writersInlineFormattingDisabled(const kf::Defaults& defaults) {
  // An absent Boolean becomes true here while a stored false stays false; `readParseFlags` gives
  // false for both.
  return defaults.storedBool(inlineFormattingDisabledKey).value_or(true);
}

PrefixMapping storedPrefixMapping(const kf::Defaults& defaults) {
  const std::string raw = defaults.stringForKey(prefixMappingKey).value_or("");
  if (auto mapping = PrefixMapping::fromRawValue(kf::toUtf16(raw))) return std::move(*mapping);
  return PrefixMapping::defaultMapping();
}

ParseSettings::ParseSettings(kf::Defaults& defaults)
    : defaults_(defaults), flags_(readParseFlags(defaults)) {}

void ParseSettings::setMultiLineBlocksDisabled(bool value) {
  change(&ParseFlags::blocksDisabled, multiLineBlocksDisabledKey, value);
}

void ParseSettings::setInlineFormattingDisabled(bool value) {
  change(&ParseFlags::inlineFormattingDisabled, inlineFormattingDisabledKey, value);
}

void ParseSettings::setCompletionDeletesTask(bool value) {
  change(&ParseFlags::completionDeletesTask, completionDeletesTaskKey, value);
}

void ParseSettings::change(bool ParseFlags::*field, std::string_view key, bool value) {
  // Compared with the cached flag, not the store, so a value written to the store by other code
  // after construction goes unnoticed here.
  if (flags_.*field == value) return;
  flags_.*field = value;
  defaults_.set(std::string(key), kf::PlistValue(value));
  onChange.emit();
}

}  // namespace kestrow::markup
