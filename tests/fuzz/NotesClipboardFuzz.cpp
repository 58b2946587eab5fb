// Arbitrary bytes through every decoder of the Notes rich clipboard item, the keyed archive
// included. Each either fails with a typed error or gives a value within the reader's promised
// bounds: capped run fields, a table grid of exactly rows × columns, an inflated body no larger
// than its output area.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "app/clipboard/NotesClipboardReader.h"

using namespace kestrow::clipboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto document = NotesClipboardReader::decodeNoteDocument(bytes)) {
    for (const auto& run : document->runs) {
      if (run.length < 0 || run.length > std::numeric_limits<int32_t>::max()) std::abort();
      if (run.indentLevel < 0 || run.indentLevel > 64 || run.formatFlags < 0) std::abort();
      if (run.isChecked && !run.isCheckbox) std::abort();
    }
  }

  if (auto payload = NotesClipboardReader::unarchivePayload(bytes)) {
    // Everything the payload holds came out of the input's own bytes.
    for (const auto* map : {&payload->attachments, &payload->tableMergeableData}) {
      for (const auto& [identifier, value] : *map) {
        if (identifier.size() + value.size() > size) std::abort();
      }
    }
  }

  if (auto table = NotesClipboardReader::decodeTable(bytes)) {
    if (table->columns < 1 || table->rows < 0) std::abort();
    if (static_cast<int64_t>(table->grid.size()) != table->rows) std::abort();
    for (const auto& row : table->grid) {
      if (static_cast<int64_t>(row.size()) != table->columns) std::abort();
    }
  }

  if (auto field = NotesClipboardReader::field(bytes, 2)) {
    const auto* begin = field->data();
    if (begin < bytes.data() || begin + field->size() > bytes.data() + bytes.size()) std::abort();
  }

  if (auto inflated = NotesClipboardReader::gunzip(bytes)) {
    uint64_t declared = 0;
    for (size_t index = 0; index < 4; ++index) {
      declared |= static_cast<uint64_t>(data[size - 4 + index]) << (8 * index);
    }
    if (inflated->empty() || inflated->size() > std::max<uint64_t>(declared, 64) + 8192) {
      std::abort();
    }
  }
  return 0;
}
