#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class MarkupParser;

// What question lines become.
enum class QuestionMigrationTarget : uint8_t { plain, highlight, callout };

kf::TextView rawValue(QuestionMigrationTarget target);
std::optional<QuestionMigrationTarget> questionMigrationTargetFromRawValue(kf::TextView raw);

// Question lines, once written with a prefix of their own (`legacyPrefix`, one character), become
// plain text, highlights, or lines of a custom "question" callout that takes over the look of
// the user's former question callout when it is given.
struct QuestionMigrationRuleSet {
  QuestionMigrationTarget target = QuestionMigrationTarget::plain;
  kf::Text legacyPrefix;
  std::optional<CalloutDefinition> legacyQuestionCallout;

  bool operator==(const QuestionMigrationRuleSet&) const = default;
};

// Looping timers, once written with a prefix of their own (`legacyPrefix`, one character),
// become timers in the "repeat" mode.
struct LoopingTimerMigrationRuleSet {
  kf::Text legacyPrefix;

  bool operator==(const LoopingTimerMigrationRuleSet&) const = default;
};

using ContentMigrationRuleSet =
    std::variant<QuestionMigrationRuleSet, LoopingTimerMigrationRuleSet>;

struct ContentMigrationResult {
  kf::Text content;
  int64_t changedLineCount = 0;
  PrefixMapping updatedPrefixMapping;
  CalloutStore updatedCalloutStore;

  [[nodiscard]] bool hasChanges() const { return changedLineCount > 0; }
  bool operator==(const ContentMigrationResult&) const = default;
};

// Why a migration could not run. Nothing was changed when one is returned.
struct ContentMigrationError {
  enum class Kind : uint8_t {
    prefixCollision,
    loopingTimerPrefixCollision,
    unavailableTargetPrefix
  };

  Kind kind = Kind::prefixCollision;
  // The retired prefix that collided (empty for `unavailableTargetPrefix`).
  kf::Text legacyPrefix;
  // What already uses the prefix; for `unavailableTargetPrefix`, the target type without one.
  std::optional<ItemType> itemType;
  std::optional<kf::Text> calloutId;

  bool operator==(const ContentMigrationError&) const = default;

  // The user-facing description, in the user's language.
  [[nodiscard]] kf::Text localizedDescription() const;
};

// Rewrites one note's text from retired syntax into current markup and returns the prefix mapping
// and callout store that go with the new text. Pure: it writes no file, changes no setting and
// leaves its arguments alone; any thread. Lines it does not rewrite come back byte for byte.
struct ContentMigrator {
  std::vector<ContentMigrationRuleSet> ruleSets;

  // Runs the rule sets in order, each on the previous one's content, mapping and store, and adds
  // up their counts. The first error ends the whole migration.
  [[nodiscard]] kf::Expected<ContentMigrationResult, ContentMigrationError> migrate(
      kf::TextView content, const PrefixMapping& mapping, const CalloutStore& store) const;

  [[nodiscard]] static kf::Expected<ContentMigrationResult, ContentMigrationError> migrateQuestions(
      kf::TextView content, const QuestionMigrationRuleSet& rules, const PrefixMapping& mapping,
      const CalloutStore& store);
  [[nodiscard]] static kf::Expected<ContentMigrationResult, ContentMigrationError>
  migrateLoopingTimers(kf::TextView content, const LoopingTimerMigrationRuleSet& rules,
                       const PrefixMapping& mapping, const CalloutStore& store);

  // The embed classifier of the looping-timer pass (see `migrationEmbedClassifier`).
  [[nodiscard]] static std::optional<formatting::InlineEmbedClassification>
  migrationEmbedClassifier(kf::TextView braceText, const MarkupParser& parser);

  // The "question" callout that succeeds the retired question prefix, looking like `legacy`.
  [[nodiscard]] static CalloutDefinition successorDefinition(
      const std::optional<CalloutDefinition>& legacy);

  bool operator==(const ContentMigrator&) const = default;
};

}  // namespace kestrow::markup
