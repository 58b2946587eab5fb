// Arbitrary Markdown through the Notes clipboard writer and back through its reader: the note
// document decodes to the payload's plain text with runs that cover it, the archive unarchives
// to the same document and table data, and every table reads back as a grid.
#include <cstddef>
#include <cstdint>

#include "app/clipboard/NotesClipboardReader.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesPasteboardData.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kestrow;
using namespace kestrow::clipboard;
using fuzz::check;

// The input gives two flags, then the title up to a newline, then the Markdown. The payload is
// decoded twice, straight from its document bytes and again through the archive, so a failure in
// the second half alone points at the archiving.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool includeImages = input.flag();
  const bool nativeTables = input.flag();
  const kf::Text title = fuzz::textOf(input.until('\n'), false);
  const kf::Text markdown = fuzz::textOf(input.remainingBytes(), false);

  // No folders: image references are dropped, never read.
  const NotesClipboardPayload payload = NotesClipboardBuilder::buildNotesPayload(
      title, markdown, includeImages, nativeTables, NotesClipboardBuilder::ImageFolders{});
  check(payload.attachments.empty(), "an image was read without a folder");
  // This holds one way only: with native tables on, the Markdown may still contain no table.
  check(nativeTables || payload.tableMergeableData.empty(), "a table without native tables");

  auto document = NotesClipboardReader::decodeNoteDocument(payload.protoData);
  check(document.has_value(), "the note document does not decode");
  check(document->text == payload.plainText, "the plain text does not come back");
  // Lengths add up in UTF-16 units, as plainText.size() counts them: an emoji such as U+1F600 adds
  // 2, not 1. The sum alone could hide an empty or negative run, hence the check on each one.
  int64_t covered = 0;
  for (const auto& run : document->runs) {
    check(run.length > 0, "an empty run");
    covered += run.length;
  }
  check(covered == static_cast<int64_t>(payload.plainText.size()), "runs do not cover the text");

  const NotesPasteboardData archived{.protoData = payload.protoData,
                                     .attachments = payload.attachments,
                                     .tableMergeableData = payload.tableMergeableData};
  auto read = NotesClipboardReader::unarchivePayload(archived.archive());
  check(read.has_value(), "the archive does not unarchive");
  // The runs are compared with the direct decode's, whose coverage is already checked.
  check(read->text == payload.plainText && read->runs == document->runs,
        "the archive's document differs");
  check(read->tableMergeableData == payload.tableMergeableData, "the archive's tables differ");

  for (const auto& [identifier, compressed] : payload.tableMergeableData) {
    // Field 2 of the unzipped bytes holds an object whose field 3 is the table data. The first
    // failing step skips the rest and leaves its error in `table`. The inner steps stay inside
    // this lambda because `bytes` must outlive the views they work on.
    auto table = NotesClipboardReader::gunzip(compressed).and_then([](const std::string& bytes) {
      return NotesClipboardReader::field(bytes, 2)
          .and_then([](std::string_view object) { return NotesClipboardReader::field(object, 3); })
          .and_then([](std::string_view tableData) {
            return NotesClipboardReader::decodeTable(tableData);
          });
    });
    // The arguments are evaluated even when the check passes, so error() is read only when there
    // is no value.
    check(table.has_value(), "a table does not read back",
          table ? std::string() : table.error().description());
    check(table->columns >= 1 && table->rows >= 1, "a table lost its header");
  }
  return 0;
}
