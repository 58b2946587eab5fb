#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::document {

class DocumentNode;

// Writes a document tree back as note text under one prefix mapping: each item on its line,
// each block as its delimiters around its inner lines, empty lines between and after them, all
// joined by line feeds with none after the last line. Lines read from the note and not changed
// since are written exactly as read. Main thread only: the per-item line cache and the mapping
// generation it is keyed by are unguarded.
struct DocumentSerializer {
  markup::PrefixMapping prefixMapping;
  // The length the text is expected to have, in UTF-16 units (such as the editor's text it is
  // made for): the output is reserved at about that size, so that a long note's text is not
  // copied again each time it outgrows its buffer. Any value gives the same text.
  std::size_t expectedUnits = 0;

  [[nodiscard]] kf::Text serialize(const DocumentNode& document) const;
  // The text `serialize` writes, as the UTF-8 bytes kf::toUtf8 makes of it (a lone surrogate as
  // U+FFFD), made without the UTF-16 text between: what a note's file holds.
  [[nodiscard]] std::string serializeUtf8(const DocumentNode& document) const;

  // The generation of `mapping`: unchanged while equal mappings follow each other, a new one
  // (from 2 up) whenever the mapping differs from the last one seen.
  static uint64_t mappingGeneration(const markup::PrefixMapping& mapping);
};

}  // namespace kestrow::document
