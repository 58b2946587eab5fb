// Arbitrary queries (and table names) through every completion source. Layout: a flag byte
// (bit 0: the rest is raw UTF-16LE, so lone surrogates reach the folds; bits 1 to 3: which
// source), a limit byte (the top bit makes it negative), then text whose first line is the
// query and whose other lines are the table's names (and, for value completion, the key).
// Invariants: never more than the limit, scores never rise down the list, and a shorter
// limit gives a leading part of a longer one's list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/autocomplete/CodeLanguageSource.h"
#include "core/autocomplete/MathAggregatorSource.h"
#include "core/autocomplete/MathSymbolSource.h"
#include "core/autocomplete/ReservedKeySource.h"
#include "core/autocomplete/TableFormulaSource.h"
#include "core/autocomplete/TimerSources.h"
#include "platform/base/Calendar.h"
#include "platform/base/Text.h"
#include "platform/base/TimeZone.h"

namespace {

using kestrow::autocomplete::Suggestion;
using kestrow::autocomplete::TableFormulaCompletionTarget;

kf::Text decode(const uint8_t* data, size_t size, bool rawUnits) {
  if (!rawUnits) return kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  kf::Text text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

std::vector<kf::Text> splitLines(const kf::Text& text) {
  std::vector<kf::Text> lines(1);
  for (const char16_t unit : text) {
    if (unit == u'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(unit);
    }
  }
  return lines;
}

std::vector<Suggestion> run(int source, const std::vector<kf::Text>& lines, int64_t limit) {
  using namespace kestrow::autocomplete;
  const kf::Text& query = lines.front();
  const std::vector<kf::Text> names(lines.begin() + 1, lines.end());
  switch (source) {
    case 0:
      return CodeLanguageSource{}.suggestions(query, limit);
    case 1:
      return MathAggregatorSource{}.suggestions(query, limit);
    case 2:
      return MathSymbolSource{}.suggestions(query, limit);
    case 3:
      return ReservedKeySource{}.suggestions(query, limit);
    case 4:
      return EnumValueSource{}.suggestions(names.empty() ? kf::Text(u"priority") : names.front(),
                                           query, limit);
    case 5:
      return TableFormulaSource{}.suggestions(TableFormulaCompletionTarget::columnOrFunction, query,
                                              names, names, limit);
    case 6:
      return TableFormulaSource{}.suggestions(TableFormulaCompletionTarget::rowKey, query, names,
                                              names, limit);
    default: {
      static const TimerInstantNowSource now(
          [] { return kf::Date{.secondsSinceReference = 800000000}; },
          kf::Calendar::gregorian(kf::TimeZone::utc()));
      std::vector<Suggestion> result = TimerModeSource{}.suggestions(query, limit);
      const auto instant = now.suggestions(query, limit);
      if (instant.size() != (limit > 0 && kf::TextView(u"now").starts_with(query) ? 1u : 0u)) {
        std::abort();
      }
      return result;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool rawUnits = (data[0] & 1) != 0;
  const int source = (data[0] >> 1) & 7;
  const int64_t limit = (data[1] & 0x80) != 0 ? -1 - (data[1] & 0x0F) : (data[1] & 0x0F);
  const std::vector<kf::Text> lines = splitLines(decode(data + 2, size - 2, rawUnits));

  const std::vector<Suggestion> result = run(source, lines, limit);
  if (static_cast<int64_t>(result.size()) > std::max<int64_t>(limit, 0)) std::abort();
  for (size_t i = 1; i < result.size(); ++i) {
    if (result[i].score > result[i - 1].score) std::abort();
  }
  const std::vector<Suggestion> longer = run(source, lines, std::max<int64_t>(limit, 0) + 7);
  if (longer.size() < result.size()) std::abort();
  for (size_t i = 0; i < result.size(); ++i) {
    if (!(longer[i] == result[i])) std::abort();
  }
  return 0;
}
