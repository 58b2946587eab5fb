#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "app/settings/markup/PrefixField.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

// What the callout rows of the markup settings decide, apart from the widgets: the collapsed
// line's prefix, the edit state of an expanded callout and what each edit stores, the new
// callout's draft and its Add, and the two-click remove button. Main thread.
namespace kestrow::settings {

// The icons a callout may pick, in the order of the editor's grid (two rows of twelve).
[[nodiscard]] const std::array<std::string_view, 24>& calloutIconChoices();

// Read and write access to the stored callout definitions.
struct CalloutStoreBinding {
  std::function<markup::CalloutStore()> get;
  std::function<void(markup::CalloutStore)> set;
};

// The prefix the collapsed line shows: a built-in callout's item type prefix (empty when the
// mapping has none), a custom callout's own entry, or "?" when it has none.
[[nodiscard]] kf::Text calloutPrefixLabel(const markup::CalloutDefinition& callout,
                                          const markup::PrefixMapping& mapping);

// "Remove " before the callout's shown name; only the name is the user's.
[[nodiscard]] kf::Text calloutRemoveHelp(kf::TextView name);

// The editor's values as they stand.
struct CalloutEditState {
  kf::Text name;
  kf::Text icon;
  kf::Text color;
  bool bold = false;
  bool italic = false;
  kf::Text prefix;
  bool operator==(const CalloutEditState&) const = default;
};

// How a typed callout prefix is judged: one valid character that no other entry (the escape
// character included) starts with is accepted; more than one character, or one that fails,
// is refused; an empty text is neither.
enum class CalloutPrefixVerdict { empty, accepted, refused };
[[nodiscard]] CalloutPrefixVerdict judgeCalloutPrefix(kf::TextView text,
                                                      const markup::PrefixMapping& mapping,
                                                      kf::TextView calloutId);

// One stored callout's row. Loading (expanding) fills the edit state from the definition and
// the mapping and writes nothing; each user edit that changes a value stores the definition
// at once, and an accepted prefix the mapping.
class CalloutRowController {
 public:
  CalloutRowController(markup::CalloutDefinition callout, CalloutStoreBinding store,
                       PrefixMappingBinding mapping);

  [[nodiscard]] const markup::CalloutDefinition& callout() const { return callout_; }
  // The panel read the definition again.
  void setCallout(markup::CalloutDefinition callout);
  [[nodiscard]] bool isExpanded() const { return isExpanded_; }
  // Expanding loads the edit state again.
  void setExpanded(bool expanded);

  [[nodiscard]] const CalloutEditState& edit() const { return edit_; }
  [[nodiscard]] bool prefixError() const { return prefixError_; }
  // Only custom callouts have a prefix field; a built-in's prefix is its item type's.
  [[nodiscard]] bool hasPrefixField() const { return !callout_.isBuiltIn; }
  // The shown name: the callout's own, else a built-in's default name.
  [[nodiscard]] kf::Text shownName() const { return callout_.displayName(); }
  [[nodiscard]] markup::PrefixMapping prefixMappingNow() const { return mapping_.get(); }

  void loadEditState();
  // The user's edits.
  void setName(kf::Text name);
  void setIcon(kf::Text icon);
  void setColor(kf::Text color);
  void setBold(bool bold);
  void setItalic(bool italic);
  void setPrefix(kf::Text prefix);

 private:
  void saveEdits();
  void commitCalloutPrefix();

  markup::CalloutDefinition callout_;
  CalloutStoreBinding store_;
  PrefixMappingBinding mapping_;
  bool isExpanded_ = false;
  CalloutEditState edit_;
  bool prefixError_ = false;
};

// A new custom callout: an id of 8 lower-case hexadecimal digits that `store` does not hold,
// empty name, "star.fill", "blue", regular, upright.
[[nodiscard]] markup::CalloutDefinition newCalloutDraft(const markup::CalloutStore& store);

// The new-callout row. Edits change only the draft; Add stores the definition and its prefix
// together, after trying the prefix on a copy of the mapping, then runs `onAdd` once.
class CalloutDraftController {
 public:
  CalloutDraftController(markup::CalloutDefinition draft, CalloutStoreBinding store,
                         PrefixMappingBinding mapping, std::function<void()> onAdd);

  [[nodiscard]] const markup::CalloutDefinition& draft() const { return draft_; }
  [[nodiscard]] CalloutEditState edit() const;
  [[nodiscard]] const kf::Text& prefixChar() const { return prefixChar_; }
  [[nodiscard]] bool prefixError() const { return prefixError_; }
  [[nodiscard]] bool canAdd() const;

  void setName(kf::Text name);
  void setIcon(kf::Text icon);
  void setColor(kf::Text color);
  void setBold(bool bold);
  void setItalic(bool italic);
  void setPrefix(kf::Text prefix);
  // Returns whether the callout was stored.
  bool addDraftCallout();

 private:
  void validateDraftPrefix();

  markup::CalloutDefinition draft_;
  CalloutStoreBinding store_;
  PrefixMappingBinding mapping_;
  std::function<void()> onAdd_;
  kf::Text prefixChar_;
  bool prefixError_ = false;
};

}  // namespace kestrow::settings
