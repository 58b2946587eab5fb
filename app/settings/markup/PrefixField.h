#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

// The rules of the one-character prefix fields of the markup settings: which character a field
// takes, what it then writes into the prefix mapping, and what it shows again afterwards. Pure
// functions of the text and the mapping; a character is one grapheme cluster.
namespace kestrow::settings {

// Read and write access to the stored prefix mapping a row edits. A row calls `set` only with a
// mapping that differs from what `get` gives.
struct PrefixMappingBinding {
  std::function<markup::PrefixMapping()> get;
  std::function<void(markup::PrefixMapping)> set;
};

// A custom callout's entry of the mapping ("callout:" + id).
struct CalloutPrefixEntry {
  kf::Text calloutId;
  bool operator==(const CalloutPrefixEntry&) const = default;
};

// The entry a content-type or editor-only field edits: an item type's or a callout's.
using PrefixEntry = std::variant<markup::ItemType, CalloutPrefixEntry>;

// What one commit of a field's text decides: what the field shows, whether it shows its error
// outline, and the mapping to store (none: store nothing, the mapping is unchanged).
struct PrefixCommit {
  kf::Text fieldText;
  bool isError = false;
  std::optional<markup::PrefixMapping> write;
  bool operator==(const PrefixCommit&) const = default;
};

// One printable ASCII character (33 to 126) that is neither a letter nor a digit; unlike a
// prefix character the backslash passes.
[[nodiscard]] bool isValidEscapeCharacter(kf::TextView character);

// The user changed a prefix field to `text`. Two or more characters are cut to the first, which
// is then judged alone. A character must pass `PrefixMapping::isValidPrefixCharacter` and be no
// other entry's first character (the escape character counts: the line grammar tests it before
// every type, so a type given it would never be read). The row's own current character is
// accepted without a write; any other accepted character is set on a copy of `mapping`. A set
// the mapping itself refuses (it already breaks the type rules elsewhere) writes nothing and
// shows no error: the stored entry comes back when focus leaves.
[[nodiscard]] PrefixCommit commitPrefixText(kf::TextView text, const markup::PrefixMapping& mapping,
                                            const PrefixEntry& entry);
// What the field shows from `mapping`: the entry as stored, empty when absent.
[[nodiscard]] kf::Text resetFieldText(const markup::PrefixMapping& mapping,
                                      const PrefixEntry& entry);

// The same for the escape character: `isValidEscapeCharacter`, and no type's or callout's first
// character. Setting the current escape character again writes nothing.
[[nodiscard]] PrefixCommit commitEscapeText(kf::TextView text,
                                            const markup::PrefixMapping& mapping);
// The escape character, or a backslash when escaping is off.
[[nodiscard]] kf::Text resetEscapeFieldText(const markup::PrefixMapping& mapping);
// Escaping off when it is on; on with the backslash when it is off, whatever was set before.
[[nodiscard]] markup::PrefixMapping toggleEscapeCharacter(markup::PrefixMapping mapping);

// The escape character's entry, for `PrefixFieldController`.
struct EscapePrefixEntry {
  bool operator==(const EscapePrefixEntry&) const = default;
};

// The editing cycle of one prefix field, without the widget: the widget reports the user's
// edits, focus loss and changes of the stored mapping, shows `fieldText` and `isError`, and
// stores the mapping an edit or coming on screen returns. Coming on screen mends a stored entry
// of several characters: it is cut to its first character, written back when that character
// passes the rules and the mapping's check. Following the mapping or losing focus never
// writes, so a stored entry the rules refuse stays as stored and is shown with the error
// outline.
class PrefixFieldController {
 public:
  using Target = std::variant<markup::ItemType, CalloutPrefixEntry, EscapePrefixEntry>;

  explicit PrefixFieldController(Target target) : target_(std::move(target)) {}

  [[nodiscard]] const Target& target() const { return target_; }
  [[nodiscard]] const kf::Text& fieldText() const { return fieldText_; }
  [[nodiscard]] bool isError() const { return isError_; }
  // Whether the field takes edits for this mapping: the escape field only while escaping is on.
  [[nodiscard]] bool isEditable(const markup::PrefixMapping& mapping) const;

  // The field comes on screen; returns the mended mapping to store, none when it stays as it
  // is.
  [[nodiscard]] std::optional<markup::PrefixMapping> appear(const markup::PrefixMapping& mapping);
  // The user changed the text; returns the mapping to store, none when it stays as it is.
  [[nodiscard]] std::optional<markup::PrefixMapping> edit(kf::TextView text,
                                                          const markup::PrefixMapping& mapping);
  // Focus left the field (after Return too): it shows the stored entry again.
  void focusLost(const markup::PrefixMapping& mapping);
  // The stored mapping may have changed; a focused field keeps what the user is typing.
  void mappingChanged(const markup::PrefixMapping& mapping, bool focused);

 private:
  void showStored(const markup::PrefixMapping& mapping);
  [[nodiscard]] PrefixEntry prefixEntry() const;  // not for the escape target
  // The field's own entry as stored, all of it; empty when absent.
  [[nodiscard]] kf::Text storedEntry(const markup::PrefixMapping& mapping) const;
  // `mapping` with a stored entry of several characters cut to its first, when that passes.
  [[nodiscard]] std::optional<markup::PrefixMapping> repairedMapping(
      const markup::PrefixMapping& mapping) const;

  Target target_;
  kf::Text fieldText_;
  bool isError_ = false;
  std::optional<markup::PrefixMapping> shownMapping_;
};

}  // namespace kestrow::settings
