#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/document/SectionIndex.h"
#include "platform/base/Text.h"

namespace kestrow::document {

class DocumentNode;

// Finding a heading of a note by the name a link fragment gives it ("[[Note#Heading]]"). The
// match forgives white space at the ends, letter case and composed versus decomposed accents,
// but not a different run of interior spaces.
namespace NoteHeading {

// One heading of a document: its text exactly as written, and its line.
struct Listing {
  kf::Text text;
  int64_t line = 0;

  bool operator==(const Listing&) const = default;
};

// The comparison key of a heading name: white space and line breaks trimmed at both ends,
// composed to NFC, lower-cased without a locale. Interior white space is kept as it is.
[[nodiscard]] kf::Text normalize(kf::TextView text);

// The line of the first heading in `entries` whose key equals the key of `name`; section
// breaks and headings without text never match. A name whose key is empty matches nothing.
// Pure: safe on any thread.
[[nodiscard]] std::optional<int64_t> findMatch(kf::TextView name,
                                               std::span<const SectionIndex::Entry> entries);

// Every heading of the document's section index that has a text, in document order, with the
// text as written. Main thread only, like the document.
[[nodiscard]] std::vector<Listing> headings(const DocumentNode& document);

}  // namespace NoteHeading

}  // namespace kestrow::document
