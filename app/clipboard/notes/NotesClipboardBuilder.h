#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard/notes/NotesClipboardPayload.h"
#include "app/export/model/MediaDrop.h"
#include "platform/base/Text.h"

namespace kestrow::clipboard {

// The writer of the Notes rich clipboard item: a note in Markdown becomes the note document
// (protocol-buffer wire format), embedded images and table data in Notes' replicated table
// format. GTK-free; images are read with gdk-pixbuf.
namespace NotesClipboardBuilder {

// One embedded picture.
struct ImageAttachment {
  std::string identifier;  // upper-case UUID
  std::string typeUTI;     // "public.png"…
  std::string data;        // the file's bytes or their scaled-down JPEG re-encoding
  int64_t width = 0;       // pixels of `data`; 0 when it does not decode as an image
  int64_t height = 0;

  bool operator==(const ImageAttachment&) const = default;
};

// One table: the header cells and the data rows, every row as long as the header.
struct TableAttachment {
  std::string identifier;  // upper-case UUID
  std::vector<kf::Text> columns;
  std::vector<std::vector<kf::Text>> dataRows;

  bool operator==(const TableAttachment&) const = default;
};

// One attribute run of the note text.
struct Run {
  int64_t length = 0;  // UTF-16 code units
  std::optional<int64_t> styleType;
  std::optional<ImageAttachment> attachment;
  std::optional<TableAttachment> tableAttachment;
  std::optional<bool> isChecked;  // checklist items only
  int64_t formatFlags = 0;        // 1 bold, 2 italic, 3 both
  int64_t indentLevel = 0;
  std::optional<std::string> link;

  bool operator==(const Run&) const = default;
};

// ---- Wire primitives ----

// Appends the base-128 varint of `value` to `out`.
void appendVarint(std::string& out, uint64_t value);
[[nodiscard]] std::string encodeVarint(uint64_t value);
// 16 bytes from the kernel's random source.
[[nodiscard]] std::array<uint8_t, 16> randomIdentifierBytes();

// ---- Note document ----

// The note document of `text` (UTF-16) and runs whose lengths cover it.
[[nodiscard]] std::string encodeNoteDocument(kf::TextView text, const std::vector<Run>& runs);
// Seconds since 2001-01-01 00:00:00 UTC of the current time.
[[nodiscard]] double secondsSinceReferenceDate();

// ---- Table data ----

// The gzip-compressed table document of one table.
[[nodiscard]] std::string encodeTableDocument(const std::vector<kf::Text>& columns,
                                              const std::vector<std::vector<kf::Text>>& dataRows);
// A gzip stream of `bytes` with a fixed header, or `bytes` unchanged when compression fails.
[[nodiscard]] std::string gzip(std::string_view bytes);
// The CRC-32 of gzip and zlib.
[[nodiscard]] uint32_t crc32(std::string_view bytes);

// ---- Images ----

// The type identifier of an accepted image file extension (compared lower-cased).
[[nodiscard]] std::optional<std::string> extensionToUTI(std::string_view extension);

// Where pictures may be read from: regular files inside one of these folders (links resolved).
// The vault and its media folders, in the program.
struct ImageFolders {
  std::vector<std::filesystem::path> roots;

  // The open vault and its media folders; no folders when there is no vault.
  [[nodiscard]] static ImageFolders ofVault(const std::optional<std::filesystem::path>& vault);
};

// Largest picture file read.
inline constexpr int64_t maxImageFileBytes = int64_t{50} * 1024 * 1024;
// Longest side of an embedded picture.
inline constexpr int64_t maxImageSide = 2048;

struct ImageLoad {
  std::optional<ImageAttachment> attachment;
  std::optional<exporting::MediaDrop> drop;
};

// The picture of the first "file:///" image reference in one Markdown line: an attachment, a
// drop (unsupported extension, a file outside `folders`, too large, unreadable), or nothing
// when the line holds no such reference.
[[nodiscard]] ImageLoad loadImageAttachment(kf::TextView line, const ImageFolders& folders);

struct DownscaledImage {
  std::string data;
  int64_t width = 0;
  int64_t height = 0;
  bool reencoded = false;  // JPEG of a picture scaled down
};

// `bytes` unchanged when the picture's longest side is at most 2048 pixels (or it does not
// decode), else a JPEG of it scaled to fit, transparency flattened onto white.
[[nodiscard]] DownscaledImage downscaledImage(std::string_view bytes);

// ---- Markdown ----

struct InlineSpan {
  kf::Text text;
  int64_t flags = 0;  // 1 bold, 2 italic, 3 both
  std::optional<std::string> link;

  bool operator==(const InlineSpan&) const = default;
};

// Inline code loses its backticks, links become link spans, the rest goes through
// `emphasisSegments`.
[[nodiscard]] std::vector<InlineSpan> inlineSpans(kf::TextView text);
// Asterisk emphasis: markers toggle bold and italic and leave the text; a star between spaces
// and a marker never closed stay literal text.
[[nodiscard]] std::vector<InlineSpan> emphasisSegments(kf::TextView text);

// The cells of one table line: trimmed, split at "|", the outer parts dropped.
[[nodiscard]] std::vector<kf::Text> tableCells(kf::TextView line);
// The text after a numbered-list marker ("12. "), or none.
[[nodiscard]] std::optional<kf::Text> numberedItemText(kf::TextView text);
// The table block starting at `index`; on success `index` moves past the block.
[[nodiscard]] std::optional<TableAttachment> parseTable(const std::vector<kf::Text>& lines,
                                                        size_t& index);

struct BuiltRuns {
  kf::Text plainText;
  std::vector<Run> runs;
  std::vector<exporting::MediaDrop> mediaDrops;
};

[[nodiscard]] BuiltRuns buildRuns(kf::TextView title, kf::TextView markdown, bool embedImages,
                                  bool nativeTables, const ImageFolders& folders);

// Image bytes above this total are logged as large.
inline constexpr int64_t largePayloadBytes = 52428800;

// The whole payload of one note. Images are embedded only when both flags are on.
[[nodiscard]] NotesClipboardPayload buildNotesPayload(kf::TextView title, kf::TextView markdown,
                                                      bool includeImages, bool nativeTables,
                                                      const ImageFolders& folders);

}  // namespace NotesClipboardBuilder

}  // namespace kestrow::clipboard
