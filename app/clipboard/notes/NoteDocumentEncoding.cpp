// The note document: the plain text, one attribute run message per run, then one attachment
// record per image and per table.
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <sys/random.h>

#include "app/clipboard/NotesClipboardSchema.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesWire.h"
#include "platform/base/Uuid.h"

namespace kestrow::clipboard::NotesClipboardBuilder {

// Writes seven bits at a time, lowest first, with the high bit set on all bytes but the last. 300
// gives 0xAC (its low bits 0x2C plus 0x80) and then 0x02. Zero still takes one byte, and the
// largest value takes ten.
void appendVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::string encodeVarint(uint64_t value) {
  std::string out;
  appendVarint(out, value);
  return out;
}

// A short or interrupted read is continued until all 16 bytes are filled. The bytes are raw random
// data without UUID version bits.
std::array<uint8_t, 16> randomIdentifierBytes() {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // The kernel's random source does not fail once the system runs; without it no identifier
    // could be trusted to be unique.
    if (got <= 0) std::abort();
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

// Uses the wall clock, so a Unix time of 978307260 gives 60; a time before 2001 gives a negative
// value.
double secondsSinceReferenceDate() {
  constexpr double referenceDateUnixSeconds = 978307200.0;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() - referenceDateUnixSeconds;
}

std::string encodeNoteDocument(kf::TextView text, const std::vector<Run>& runs) {
  ProtoMessage document;
  document.bytes(2, kf::toUtf8(text));
  // Shared by the checklist runs of this document, whereas the style identifier in field 9 is new
  // for each run.
  const auto checklistIdentifier = randomIdentifierBytes();

  for (const Run& run : runs) {
    ProtoMessage style;
    if (run.styleType) style.varint(1, static_cast<uint64_t>(*run.styleType));
    // Tests whether the value is present, not whether it is true: an unticked item also gets its
    // checklist message, with 0 in field 2.
    if (run.isChecked) {
      style.varint(3, 1);
      ProtoMessage checklist;
      checklist.identifier(1, checklistIdentifier).varint(2, *run.isChecked ? 1 : 0);
      style.message(5, checklist);
    }
    // Leaving out levels below 1 also keeps a negative level from turning into a huge unsigned
    // number.
    if (run.indentLevel >= 1) style.varint(4, static_cast<uint64_t>(run.indentLevel));
    style.identifier(9, randomIdentifierBytes());

    ProtoMessage message;
    // The length counts UTF-16 units although the text above is written as UTF-8: "é" counts 1
    // while taking two bytes.
    message.varint(1, static_cast<uint64_t>(run.length)).message(2, style);
    if (run.formatFlags >= 1) message.varint(5, static_cast<uint64_t>(run.formatFlags));
    if (run.link) message.bytes(9, *run.link);
    // The run carries just the identifier and type; the record written further down repeats the
    // identifier, which ties the two together. A run with both kinds of attachment is written as
    // an image here.
    if (run.attachment) {
      ProtoMessage info;
      info.bytes(1, run.attachment->identifier).bytes(2, run.attachment->typeUTI);
      message.message(12, info);
    } else if (run.tableAttachment) {
      ProtoMessage info;
      info.bytes(1, run.tableAttachment->identifier)
          .bytes(2, NotesClipboardSchema::tableTypeIdentifier);
      message.message(12, info);
    }
    document.message(5, message);
  }

  // A second pass, so that the records follow all the runs; images and tables share field 6.
  for (const Run& run : runs) {
    if (!run.attachment) continue;
    const ImageAttachment& image = *run.attachment;
    const std::string extension = NotesClipboardSchema::utiToExtension(image.typeUTI);
    const std::string fileName = image.identifier + "." + extension;
    ProtoMessage record;
    record.bytes(2, image.identifier);
    // An image that did not decode has size 0, and its dimensions are left out.
    if (image.width >= 1) record.float32(4, static_cast<float>(image.width));
    if (image.height >= 1) record.float32(5, static_cast<float>(image.height));
    ProtoMessage mediaFile;
    // The media file gets a UUID of its own, while its name comes from the image: identifier "A1"
    // with extension "png" gives "A1.png".
    mediaFile.bytes(1, kf::Uuid::random().string()).bytes(2, extension).bytes(4, fileName);
    record.bytes(7, fileName)
        .bytes(8, image.typeUTI)
        .message(11, mediaFile)
        .varint(19, 1)
        .varint(20, image.data.size());
    document.message(6, record);
  }

  for (const Run& run : runs) {
    if (!run.tableAttachment) continue;
    const TableAttachment& table = *run.tableAttachment;
    // One cell per line, header first: columns A, B and a row 1, 2 give "A\nB\n1\n2\n".
    kf::Text summary;
    for (const kf::Text& cell : table.columns) summary += cell + u"\n";
    for (const auto& row : table.dataRows) {
      for (const kf::Text& cell : row) summary += cell + u"\n";
    }
    // Read once per table, so that both time fields hold the same value.
    const double now = secondsSinceReferenceDate();
    ProtoMessage record;
    record.bytes(2, table.identifier)
        .bytes(6, kf::toUtf8(summary))
        .bytes(8, NotesClipboardSchema::tableTypeIdentifier)
        .float64(17, now)
        .varint(25, 2)
        .float64(43, now);
    document.message(6, record);
  }
  return document.take();
}

}  // namespace kestrow::clipboard::NotesClipboardBuilder
