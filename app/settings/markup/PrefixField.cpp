/*
 * Judges the text of a one-character prefix field against the stored mapping and works out what to
 * show and what to store. Typed text goes through `commitPrefixText` or `commitEscapeText`, which
 * change a copy of the mapping and return it for the caller to store. `PrefixFieldController` runs
 * these for one target and remembers in `shownMapping_` the mapping its display stands for, so
 * that its own writes coming back do not reset the field. Stored entries are judged by the same
 * commit functions, with the write thrown away, so typing and display follow one set of rules.
 */
#include "app/settings/markup/PrefixField.h"

#include <set>

#include "core/markup/MarkupText.h"

namespace kestrow::settings {

namespace {

using markup::PrefixMapping;

// The result is a view into `text`, so it must not outlive it. One character can span several
// UTF-16 units, which is why the code below compares sizes with this view instead of testing for a
// length of 1.
kf::TextView firstCharacter(kf::TextView text) { return markup::text::clusterAt(text, 0); }

// The row's own entry is left out, otherwise retyping its present character would count as a clash
// with itself.
std::set<kf::Text> charactersInUse(const PrefixMapping& mapping, const PrefixEntry& entry) {
  std::set<kf::Text> inUse = std::visit(
      [&mapping](const auto& own) {
        // The choice must be made at compile time: the lambda is instantiated for both
        // alternatives, and an item type has no `calloutId`.
        if constexpr (std::is_same_v<std::decay_t<decltype(own)>, markup::ItemType>) {
          return mapping.prefixesInUseExcludingType(own);
        } else {
          return mapping.prefixesInUseExcludingCallout(own.calloutId);
        }
      },
      entry);
  // Reserved for types and callouts alike. While escaping is off there is no escape character, and
  // nothing is added.
  if (auto escape = mapping.escapeCharacter()) inUse.insert(std::move(*escape));
  return inUse;
}

// Returns false when the mapping refuses the change; callers then drop the copy they passed in.
bool setEntry(PrefixMapping& mapping, kf::TextView character, const PrefixEntry& entry) {
  if (const auto* type = std::get_if<markup::ItemType>(&entry)) {
    return mapping.setPrefixForType(character, *type);
  }
  return mapping.setCalloutPrefix(character, std::get<CalloutPrefixEntry>(entry).calloutId);
}

// A stored entry as a field shows it without writing: its first character, outlined when the
// rules would refuse the entry as it stands (several characters included).
template <class Commit>
void judgeStored(const kf::Text& stored, Commit commit, kf::Text& fieldText, bool& isError) {
  if (stored.empty()) {
    fieldText.clear();
    isError = false;
    return;
  }
  const kf::TextView first = firstCharacter(stored);
  fieldText = kf::Text(first);
  // The size test comes first, so an entry such as "##" is an error even when "#" alone would
  // pass. `commit` serves only as a check here; the mapping it may return is discarded.
  isError = first.size() < stored.size() || commit(first).isError;
}

}  // namespace

bool isValidEscapeCharacter(kf::TextView character) {
  // Counts UTF-16 units, so a character made of a surrogate pair or with a combining mark fails
  // here, before its first unit is looked at.
  if (character.size() != 1) return false;
  const char16_t unit = character[0];
  if (unit < 33 || unit > 126) return false;
  const bool isLetterOrDigit = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                               (unit >= u'0' && unit <= u'9');
  return !isLetterOrDigit;
}

PrefixCommit commitPrefixText(kf::TextView text, const PrefixMapping& mapping,
                              const PrefixEntry& entry) {
  // A cleared field is no error and writes nothing, so the stored entry stays and returns when
  // focus leaves.
  if (text.empty()) return {};
  const kf::TextView character = firstCharacter(text);
  // Recurses once at most, since the second call gets exactly one character. Typing "-x" is judged
  // as "-".
  if (character.size() < text.size()) return commitPrefixText(character, mapping, entry);
  PrefixCommit refused{.fieldText = kf::Text(character), .isError = true};
  if (!PrefixMapping::isValidPrefixCharacter(character)) return refused;
  if (charactersInUse(mapping, entry).contains(refused.fieldText)) return refused;
  // Compares with the whole stored entry. A stored "##" differs from a typed "#", so the edit goes
  // on to write the shortened entry, while a stored "#" stops here without a write.
  if (resetFieldText(mapping, entry) == character) return {.fieldText = kf::Text(character)};
  PrefixMapping changed = mapping;
  // The mapping refuses a change only while it already breaks the type rules elsewhere; the
  // field cannot mend that, so it shows the character without blame and stores nothing.
  if (!setEntry(changed, character, entry)) return {.fieldText = kf::Text(character)};
  return {.fieldText = kf::Text(character), .write = std::move(changed)};
}

kf::Text resetFieldText(const PrefixMapping& mapping, const PrefixEntry& entry) {
  if (const auto* type = std::get_if<markup::ItemType>(&entry)) {
    return mapping.prefixForType(*type);
  }
  return mapping.calloutPrefix(std::get<CalloutPrefixEntry>(entry).calloutId).value_or(u"");
}

// Runs the same steps as `commitPrefixText`, in the same order, but with the escape rules and
// without a result to check when the character is set.
PrefixCommit commitEscapeText(kf::TextView text, const PrefixMapping& mapping) {
  if (text.empty()) return {};
  const kf::TextView character = firstCharacter(text);
  if (character.size() < text.size()) return commitEscapeText(character, mapping);
  PrefixCommit refused{.fieldText = kf::Text(character), .isError = true};
  if (!isValidEscapeCharacter(character)) return refused;
  // Every type's and callout's entry: plainText has none of its own to leave out.
  if (mapping.prefixesInUseExcludingType(markup::ItemType::plainText).contains(refused.fieldText)) {
    return refused;
  }
  if (mapping.escapeCharacter() == refused.fieldText) return {.fieldText = kf::Text(character)};
  PrefixMapping changed = mapping;
  changed.setEscapeCharacter(character);
  return {.fieldText = kf::Text(character), .write = std::move(changed)};
}

kf::Text resetEscapeFieldText(const PrefixMapping& mapping) {
  return mapping.escapeCharacter().value_or(u"\\");
}

PrefixMapping toggleEscapeCharacter(PrefixMapping mapping) {
  if (mapping.escapeCharacter()) {
    mapping.setEscapeCharacter(std::nullopt);
  } else {
    // The earlier character is not kept: turning "~" off and on again gives a backslash.
    mapping.setEscapeCharacter(u"\\");
  }
  return mapping;
}

bool PrefixFieldController::isEditable(const PrefixMapping& mapping) const {
  return !std::holds_alternative<EscapePrefixEntry>(target_) ||
         mapping.escapeCharacter().has_value();
}

std::optional<PrefixMapping> PrefixFieldController::appear(const PrefixMapping& mapping) {
  showStored(mapping);
  // `showStored` has already marked an entry of several characters as an error. When the cut entry
  // can be stored, the outline is cleared and the repaired mapping becomes the shown one, so
  // `mappingChanged` ignores it when it comes back.
  std::optional<PrefixMapping> repaired = repairedMapping(mapping);
  if (repaired) {
    isError_ = false;
    shownMapping_ = *repaired;
  }
  return repaired;
}

std::optional<PrefixMapping> PrefixFieldController::edit(kf::TextView text,
                                                         const PrefixMapping& mapping) {
  // An escape field with escaping off keeps the text as given, without judging it or offering a
  // write.
  if (!isEditable(mapping)) {
    fieldText_ = kf::Text(text);
    return std::nullopt;
  }
  PrefixCommit commit;
  if (std::holds_alternative<EscapePrefixEntry>(target_)) {
    commit = commitEscapeText(text, mapping);
  } else if (const auto* type = std::get_if<markup::ItemType>(&target_)) {
    commit = commitPrefixText(text, mapping, *type);
  } else {
    commit = commitPrefixText(text, mapping, std::get<CalloutPrefixEntry>(target_));
  }
  fieldText_ = std::move(commit.fieldText);
  isError_ = commit.isError;
  // What the field will see come back from the store: its own write changes nothing shown.
  shownMapping_ = commit.write ? *commit.write : mapping;
  return std::move(commit.write);
}

void PrefixFieldController::focusLost(const PrefixMapping& mapping) { showStored(mapping); }

void PrefixFieldController::mappingChanged(const PrefixMapping& mapping, bool focused) {
  // While focused, `shownMapping_` is deliberately left behind; `focusLost` catches up from the
  // mapping it is given.
  if (focused || shownMapping_ == mapping) return;
  showStored(mapping);
}

// `std::get` throws for an escape target, so callers rule that out first.
PrefixEntry PrefixFieldController::prefixEntry() const {
  if (const auto* type = std::get_if<markup::ItemType>(&target_)) return *type;
  return std::get<CalloutPrefixEntry>(target_);
}

kf::Text PrefixFieldController::storedEntry(const PrefixMapping& mapping) const {
  if (std::holds_alternative<EscapePrefixEntry>(target_)) {
    // Reads the raw entry, so that one with several characters reaches the caller whole and can be
    // recognised and cut.
    const auto stored = mapping.mapping().find(kf::Text(markup::escapeKey));
    return stored == mapping.mapping().end() ? kf::Text() : stored->second;
  }
  return resetFieldText(mapping, prefixEntry());
}

// Gives no mapping in three cases: the entry has at most one character, the rules refuse its first
// character, or the mapping refuses the change. The stored entry then stays as it is.
std::optional<PrefixMapping> PrefixFieldController::repairedMapping(
    const PrefixMapping& mapping) const {
  const kf::Text stored = storedEntry(mapping);
  const kf::TextView first = firstCharacter(stored);
  if (first.size() == stored.size()) return std::nullopt;  // empty or a single character
  PrefixMapping repaired = mapping;
  if (std::holds_alternative<EscapePrefixEntry>(target_)) {
    if (commitEscapeText(first, mapping).isError) return std::nullopt;
    repaired.setEscapeCharacter(first);
    return repaired;
  }
  const PrefixEntry entry = prefixEntry();
  if (commitPrefixText(first, mapping, entry).isError) return std::nullopt;
  if (!setEntry(repaired, first, entry)) return std::nullopt;
  return repaired;
}

void PrefixFieldController::showStored(const PrefixMapping& mapping) {
  shownMapping_ = mapping;
  if (std::holds_alternative<EscapePrefixEntry>(target_)) {
    // With escaping off there is no entry to judge, so the field shows the backslash that
    // switching on would set, without an error.
    if (!mapping.escapeCharacter()) {
      fieldText_ = resetEscapeFieldText(mapping);
      isError_ = false;
      return;
    }
    judgeStored(
        storedEntry(mapping),
        [&mapping](kf::TextView character) { return commitEscapeText(character, mapping); },
        fieldText_, isError_);
    return;
  }
  const PrefixEntry entry = prefixEntry();
  judgeStored(
      storedEntry(mapping),
      [&mapping, &entry](kf::TextView character) {
        return commitPrefixText(character, mapping, entry);
      },
      fieldText_, isError_);
}

}  // namespace kestrow::settings
