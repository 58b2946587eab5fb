#include "core/document/NoteHeading.h"

#include "core/document/DocumentNode.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Exec.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::document::NoteHeading {

namespace {

bool isNamedHeading(const SectionIndex::Entry& entry) {
  return entry.kind == SectionIndex::Entry::Kind::heading && entry.text.has_value();
}

}  // namespace

kf::Text normalize(kf::TextView text) {
  return kf::lowerDefault(kf::nfc(kf::trimmedWhitespaceAndNewlinesView(text)));
}

std::optional<int64_t> findMatch(kf::TextView name, std::span<const SectionIndex::Entry> entries) {
  const kf::Text key = normalize(name);
  if (key.empty()) return std::nullopt;
  for (const auto& entry : entries) {
    // Lower-casing can leave a text that is no longer composed, so the keys are compared under
    // canonical equivalence rather than unit by unit.
    if (isNamedHeading(entry) && kf::textEqual(normalize(*entry.text), key)) return entry.line;
  }
  return std::nullopt;
}

std::vector<Listing> headings(const DocumentNode& document) {
  kf::assertMain();
  std::vector<Listing> listing;
  for (const auto& entry : document.sectionIndex().entries) {
    if (isNamedHeading(entry)) listing.push_back({.text = *entry.text, .line = entry.line});
  }
  return listing;
}

}  // namespace kestrow::document::NoteHeading
