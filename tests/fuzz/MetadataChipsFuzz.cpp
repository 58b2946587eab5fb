// Note metadata lines through the chip column. Each input line is one metadata text; a line
// "[scope] text" carries a scope word. Whatever the text: the column starts with the unscoped
// section, titles appear exactly when scopes do, the created chip lives only in the unscoped
// section, scopes are listed once each, and only http(s) addresses become links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/rendered/itemviews/MetadataChips.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/Clock.h"
#include "platform/base/TimeZone.h"

namespace {

using kestrow::markup::MetadataEntry;
using kestrow::markup::MetadataValues;
using kestrow::rendered::MetadataChipKind;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<MetadataEntry> entries;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    MetadataEntry entry;
    if (line.starts_with('[')) {
      if (const size_t close = line.find(']'); close != std::string_view::npos) {
        entry.scope = kf::toUtf16(std::string(line.substr(1, close - 1)));
        line.remove_prefix(close + 1);
      }
    }
    entry.text = kf::toUtf16(std::string(line));
    entries.push_back(std::move(entry));
    start = end + 1;
  }
  const MetadataValues metadata = MetadataValues::parse(entries);

  static kf::FakeClock clock(kf::Date::fromUnix(1740830400));
  const kestrow::rendered::MetadataChipDates dates{
      .now = clock.now(),
      .localeId = "en_US",
      .dateContext = {.clock = &clock, .calendar = kf::Calendar::gregorian(kf::TimeZone::utc())}};
  const auto scopes = kestrow::rendered::destinationScopes(metadata);
  check(std::set(scopes.begin(), scopes.end()).size() == scopes.size());
  const auto sections =
      kestrow::rendered::metadataChipSections(clock.now().addingSeconds(-86400), metadata, dates);
  check(!sections.empty());
  check(!sections[0].scope);
  check(sections[0].title.has_value() == !scopes.empty());
  check(sections.size() <= scopes.size() + 1);
  for (size_t index = 0; index < sections.size(); ++index) {
    check(index == 0 || (sections[index].scope && sections[index].title));
    for (const auto& row : sections[index].rows) {
      check(row.kind != MetadataChipKind::created || index == 0);
      if (row.link) check(kestrow::rendered::linkableURL(kf::toUtf8(*row.link)).has_value());
    }
  }
  return 0;
}
