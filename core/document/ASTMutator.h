#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/document/EditClassifier.h"
#include "core/document/EditEvent.h"
#include "platform/base/Text.h"

namespace kestrow::document {

class DocumentBuilder;
class DocumentNode;

// Applies one editor edit to the live tree of a note without parsing the note again: one
// item's text in place (content-only), the top-level items of a window of lines replaced by
// items built from the new lines, or the inner items of lines inside one block replaced the same
// way (windowed), keeping the identifiers of unchanged items, with every later node moved by the
// change in line count. Where neither is safe the tree is left as it was, marked dirty, and the
// caller rebuilds it from the full text. Either way the tree ends equal to a build of the edited
// text. Stateless; main thread only, like the tree.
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
// `isDirty` on a fallback. New lines are parsed under the tree's own `parseOptions` (its disabled
// types and blocks switch), as a build of the edited text under them parses them.
ApplyResult apply(DocumentNode& document, const EditEvent& edit, const DocumentBuilder& builder);

// What the diagnostics hook hears of each edit: an event name ("editor.astMutated",
// "editor.astMutationRejected") and its fields. Values keep their kind: signed integers
// (sequence, lines, counts), an identifier's unsigned raw value, texts (hashes, reasons) and a
// list of texts ("oldIDToNewLine").
using DiagnosticValue = std::variant<int64_t, uint64_t, std::string, std::vector<std::string>>;
using DiagnosticFields = std::map<std::string, DiagnosticValue>;
using DiagnosticsHook = std::function<void(std::string_view event, const DiagnosticFields&)>;

// Installs the process-wide hook (an empty one removes it). Nothing installs one in the
// application; while none is installed no hash or record is computed. Main thread only.
void setDiagnosticsHook(DiagnosticsHook hook);

// FNV-1a (64 bit) of the UTF-8 text, low 32 bits in 8 lowercase hex digits.
std::string contentHash(kf::TextView text);

}  // namespace ASTMutator

}  // namespace kestrow::document
