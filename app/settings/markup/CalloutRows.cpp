#include "app/settings/markup/CalloutRows.h"

#include <cctype>
#include <string>
#include <utility>

#include "core/markup/ItemType.h"
#include "core/markup/MarkupText.h"
#include "platform/base/L10n.h"
#include "platform/base/Uuid.h"

namespace kestrow::settings {

namespace {

using markup::CalloutDefinition;
using markup::CalloutStore;
using markup::PrefixMapping;

bool isOneCharacter(kf::TextView text) {
  return !text.empty() && markup::text::clusterAt(text, 0).size() == text.size();
}

kf::Text weightFor(bool bold) { return bold ? u"medium" : u"regular"; }

}  // namespace

const std::array<std::string_view, 24>& calloutIconChoices() {
  static constexpr std::array<std::string_view, 24> choices{
      "exclamationmark.triangle.fill",
      "info.circle.fill",
      "questionmark.circle.fill",
      "text.quote",
      "lightbulb.fill",
      "bolt.fill",
      "star.fill",
      "bookmark.fill",
      "flag.fill",
      "pin.fill",
      "bell.fill",
      "eye.fill",
      "checkmark.seal.fill",
      "checkmark.circle.fill",
      "exclamationmark.octagon.fill",
      "hand.raised.fill",
      "lock.fill",
      "link",
      "tag.fill",
      "megaphone.fill",
      "doc.text.fill",
      "book.fill",
      "calendar",
      "clock.fill",
  };
  return choices;
}

kf::Text calloutPrefixLabel(const CalloutDefinition& callout, const PrefixMapping& mapping) {
  if (callout.isBuiltIn) {
    const auto type =
        markup::itemTypeFromRawValue(callout.id).value_or(markup::ItemType::plainText);
    return mapping.prefixForType(type);
  }
  return mapping.calloutPrefix(callout.id).value_or(u"?");
}

kf::Text calloutRemoveHelp(kf::TextView name) {
  return kf::trf("Remove %@", "Help of a callout's remove button; the callout's name", name);
}

CalloutPrefixVerdict judgeCalloutPrefix(kf::TextView text, const PrefixMapping& mapping,
                                        kf::TextView calloutId) {
  if (text.empty()) return CalloutPrefixVerdict::empty;
  if (!isOneCharacter(text) || !PrefixMapping::isValidPrefixCharacter(text)) {
    return CalloutPrefixVerdict::refused;
  }
  const kf::Text character(text);
  // The escape character is tested before every prefix: a callout given it would never show.
  if (mapping.escapeCharacter() == character ||
      mapping.prefixesInUseExcludingCallout(calloutId).contains(character)) {
    return CalloutPrefixVerdict::refused;
  }
  return CalloutPrefixVerdict::accepted;
}

CalloutRowController::CalloutRowController(CalloutDefinition callout, CalloutStoreBinding store,
                                           PrefixMappingBinding mapping)
    : callout_(std::move(callout)), store_(std::move(store)), mapping_(std::move(mapping)) {}

void CalloutRowController::setCallout(CalloutDefinition callout) { callout_ = std::move(callout); }

void CalloutRowController::setExpanded(bool expanded) {
  if (expanded == isExpanded_) return;
  isExpanded_ = expanded;
  if (isExpanded_) loadEditState();
}

void CalloutRowController::loadEditState() {
  edit_.name = callout_.name;
  edit_.icon = callout_.icon;
  edit_.color = callout_.paletteColorId;
  edit_.bold = callout_.isBold();
  edit_.italic = callout_.isItalic;
  if (!hasPrefixField()) return;
  const PrefixMapping mapping = mapping_.get();
  edit_.prefix = mapping.calloutPrefix(callout_.id).value_or(u"");
  // The stored prefix is judged as typed would be, but loading never writes.
  prefixError_ = judgeCalloutPrefix(edit_.prefix, mapping, callout_.id) ==
                 CalloutPrefixVerdict::refused;
}

void CalloutRowController::setName(kf::Text name) {
  if (name == edit_.name) return;
  edit_.name = std::move(name);
  saveEdits();
}

void CalloutRowController::setIcon(kf::Text icon) {
  if (icon == edit_.icon) return;
  edit_.icon = std::move(icon);
  saveEdits();
}

void CalloutRowController::setColor(kf::Text color) {
  if (color == edit_.color) return;
  edit_.color = std::move(color);
  saveEdits();
}

void CalloutRowController::setBold(bool bold) {
  if (bold == edit_.bold) return;
  edit_.bold = bold;
  saveEdits();
}

void CalloutRowController::setItalic(bool italic) {
  if (italic == edit_.italic) return;
  edit_.italic = italic;
  saveEdits();
}

void CalloutRowController::setPrefix(kf::Text prefix) {
  if (prefix == edit_.prefix) return;
  edit_.prefix = std::move(prefix);
  commitCalloutPrefix();
}

void CalloutRowController::saveEdits() {
  if (!isExpanded_) return;
  CalloutStore store = store_.get();
  // Edits go onto the definition as stored now; the row's copy may be older.
  CalloutDefinition updated = store.definitionForId(callout_.id).value_or(callout_);
  // A custom callout's name cannot be emptied; a built-in's can, and shows its default name.
  if (!edit_.name.empty() || callout_.isBuiltIn) updated.name = edit_.name;
  updated.icon = edit_.icon;
  updated.paletteColorId = edit_.color;
  updated.fontWeight = weightFor(edit_.bold);
  updated.isItalic = edit_.italic;
  const CalloutStore before = store;
  store.update(updated);
  callout_ = std::move(updated);
  if (store == before) return;
  if (store_.set) store_.set(std::move(store));
}

void CalloutRowController::commitCalloutPrefix() {
  if (!isExpanded_ || callout_.isBuiltIn) return;
  const PrefixMapping mapping = mapping_.get();
  const CalloutPrefixVerdict verdict = judgeCalloutPrefix(edit_.prefix, mapping, callout_.id);
  prefixError_ = verdict == CalloutPrefixVerdict::refused;
  if (verdict != CalloutPrefixVerdict::accepted) return;
  if (mapping.calloutPrefix(callout_.id) == edit_.prefix) return;
  PrefixMapping changed = mapping;
  // The mapping's own check may still refuse (an entry stored elsewhere breaks its rules): the
  // old prefix stays, and the field shows no error, as the row cannot mend the other entry.
  if (!changed.setCalloutPrefix(edit_.prefix, callout_.id)) return;
  if (mapping_.set) mapping_.set(std::move(changed));
}

CalloutDefinition newCalloutDraft(const CalloutStore& store) {
  CalloutDefinition draft{.id = {},
                          .name = {},
                          .icon = u"star.fill",
                          .paletteColorId = u"blue",
                          .fontWeight = u"regular",
                          .isItalic = false,
                          .isBuiltIn = false};
  do {
    std::string id = kf::uuidString().substr(0, 8);
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    draft.id = kf::toUtf16(id);
  } while (store.definitionForId(draft.id).has_value());
  return draft;
}

CalloutDraftController::CalloutDraftController(CalloutDefinition draft, CalloutStoreBinding store,
                                               PrefixMappingBinding mapping,
                                               std::function<void()> onAdd)
    : draft_(std::move(draft)),
      store_(std::move(store)),
      mapping_(std::move(mapping)),
      onAdd_(std::move(onAdd)) {}

CalloutEditState CalloutDraftController::edit() const {
  return {.name = draft_.name,
          .icon = draft_.icon,
          .color = draft_.paletteColorId,
          .bold = draft_.isBold(),
          .italic = draft_.isItalic,
          .prefix = prefixChar_};
}

bool CalloutDraftController::canAdd() const {
  return !draft_.name.empty() && isOneCharacter(prefixChar_) && !prefixError_;
}

void CalloutDraftController::setName(kf::Text name) { draft_.name = std::move(name); }
void CalloutDraftController::setIcon(kf::Text icon) { draft_.icon = std::move(icon); }
void CalloutDraftController::setColor(kf::Text color) { draft_.paletteColorId = std::move(color); }
void CalloutDraftController::setBold(bool bold) { draft_.fontWeight = weightFor(bold); }
void CalloutDraftController::setItalic(bool italic) { draft_.isItalic = italic; }

void CalloutDraftController::setPrefix(kf::Text prefix) {
  prefixChar_ = std::move(prefix);
  validateDraftPrefix();
}

void CalloutDraftController::validateDraftPrefix() {
  prefixError_ = judgeCalloutPrefix(prefixChar_, mapping_.get(), draft_.id) ==
                 CalloutPrefixVerdict::refused;
}

bool CalloutDraftController::addDraftCallout() {
  if (!canAdd() || draft_.id.empty()) return false;
  CalloutStore store = store_.get();
  store.add(draft_);
  if (store_.set) store_.set(std::move(store));
  // The mapping refuses the prefix only while it already breaks the type rules elsewhere: the
  // callout is then added without one, its line shows "?" until it gets a prefix.
  PrefixMapping mapping = mapping_.get();
  if (mapping.setCalloutPrefix(prefixChar_, draft_.id) && mapping_.set) {
    mapping_.set(std::move(mapping));
  }
  if (onAdd_) onAdd_();
  return true;
}

}  // namespace kestrow::settings
