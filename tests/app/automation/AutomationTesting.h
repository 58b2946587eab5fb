#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/automation/SpotlightIndexing.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::automation::testing {

// Runs `task` on the real main loop until it ends.
template <class T>
T runToEnd(kf::Task<T> task) {
  std::optional<T> result;
  kf::spawnMain([&]() -> kf::Task<void> { result = co_await std::move(task); });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 30.0));
  return std::move(*result);
}

// Turns the main loop until the work posted so far has run.
inline void settle() {
  bool done = false;
  kf::spawnMain([&]() -> kf::Task<void> {
    done = true;
    co_return;
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 30.0));
}

inline std::vector<markup::ProcessedItem> itemsOf(kf::TextView note) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return markup::BlockParser::process(parser->parseText(note, {}, false), {}, false);
}

// A store that answers at once and records every call.
class RecordingIndex final : public SearchableIndex {
 public:
  struct Call {
    std::string kind;
    std::vector<std::string> values;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  std::vector<SpotlightItem> items;
  std::optional<std::string> failure;

  kf::Task<Result> indexSearchableItems(std::vector<SpotlightItem> given) override {
    Call call{.kind = "index", .values = {}};
    for (const SpotlightItem& item : given) call.values.push_back(item.uniqueIdentifier);
    calls.push_back(std::move(call));
    for (SpotlightItem& item : given) items.push_back(std::move(item));
    co_return answer();
  }
  kf::Task<Result> deleteSearchableItems(std::vector<std::string> identifiers) override {
    calls.push_back(Call{.kind = "delete", .values = std::move(identifiers)});
    co_return answer();
  }
  kf::Task<Result> deleteSearchableItemsInDomains(std::vector<std::string> domains) override {
    calls.push_back(Call{.kind = "deleteDomains", .values = std::move(domains)});
    co_return answer();
  }

 private:
  [[nodiscard]] Result answer() const {
    if (failure) return kf::unexpected(*failure);
    return {};
  }
};

}  // namespace kestrow::automation::testing
