#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/autocomplete/AutocompleteLineSnapshot.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/autocomplete/BlockContextScanner.h"
#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Decides, for one caret position, what the user is typing that autocomplete can finish. Every
// rule follows the user's own line prefixes. An immutable value: copy it and use it on any
// thread, provided the locked-types provider may be called from any thread.
class AutocompleteEngine {
 public:
  // The item types whose line syntax the user has switched off.
  using LockedTypesProvider = std::function<markup::ItemTypeSet()>;

  AutocompleteEngine(markup::PrefixMapping prefixMapping, LockedTypesProvider lockedTypes);

  [[nodiscard]] const markup::PrefixMapping& prefixMapping() const { return prefixMapping_; }
  [[nodiscard]] const markup::MarkupParser& parser() const { return *parser_; }
  [[nodiscard]] const BlockContextScanner& blockScanner() const { return blockScanner_; }
  // The provider's current answer (none without a provider).
  [[nodiscard]] markup::ItemTypeSet lockedTypes() const {
    return lockedTypesProvider_ ? lockedTypesProvider_() : markup::ItemTypeSet{};
  }
  // The type of the block `line` closes when it reads as a bare delimiter (a doubled prefix
  // without a name or a language); none for any other line.
  [[nodiscard]] std::optional<markup::ItemType> bareDelimiterType(kf::TextView line,
                                                                  markup::ItemTypeSet locked) const;

  // The trigger at `caretOffset` (an offset in the whole note, like `lineStartOffset`); nothing
  // when no rule applies. Asks the provider once.
  [[nodiscard]] std::optional<TriggerContext> detect(const AutocompleteLineSnapshot& snapshot,
                                                     int64_t caretOffset) const;
  // The same from the whole note text, the block around the caret found by the scanner.
  [[nodiscard]] std::optional<TriggerContext> detect(kf::TextView text, int64_t caretOffset) const;

 private:
  [[nodiscard]] std::optional<TriggerContext> detectLocked(const AutocompleteLineSnapshot& snapshot,
                                                           int64_t caretOffset,
                                                           markup::ItemTypeSet locked) const;

  markup::PrefixMapping prefixMapping_;
  std::shared_ptr<const markup::MarkupParser> parser_;
  BlockContextScanner blockScanner_;
  LockedTypesProvider lockedTypesProvider_;
};

}  // namespace kestrow::autocomplete
