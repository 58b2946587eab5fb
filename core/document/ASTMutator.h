#pragma once

#include <string>
#include <variant>

#include "core/document/EditClassifier.h"
#include "core/document/EditEvent.h"
#include "platform/base/Text.h"

namespace kestrow::document {

class DocumentBuilder;
class DocumentNode;

// Applies one editor edit to the live tree of a note without parsing the note again: one
// item's text in place (content-only), or the top-level items of a window of lines replaced by
// items built from the new lines, keeping the identifiers of unchanged items, with every later
// node moved by the change in line count (windowed). Where neither is safe the tree is left as
// it was, marked dirty, and the caller rebuilds it from the full text. Either way the tree ends
// equal to a build of the edited text. Stateless; main thread only, like the tree.
namespace ASTMutator {

struct Outcome {
  struct Fallback {
    FallbackReason reason = FallbackReason::unmappableRange;
    bool operator==(const Fallback&) const = default;
  };
  struct ContentOnly {
    bool operator==(const ContentOnly&) const = default;
  };
  struct Windowed {
    bool operator==(const Windowed&) const = default;
  };
  std::variant<Fallback, ContentOnly, Windowed> value;
  bool operator==(const Outcome&) const = default;
};

struct ApplyResult {
  Outcome outcome;
  TouchedCategories touched;
  bool operator==(const ApplyResult&) const = default;
};

// Sets the tree's `lastAppliedSequence` to the edit's sequence + 1 whatever happens, and
// `isDirty` on a fallback. New items are parsed with no locked types and blocks enabled.
ApplyResult apply(DocumentNode& document, const EditEvent& edit, const DocumentBuilder& builder);

// FNV-1a (64 bit) of the UTF-8 text, low 32 bits in 8 lowercase hex digits.
std::string contentHash(kf::TextView text);

}  // namespace ASTMutator

}  // namespace kestrow::document
