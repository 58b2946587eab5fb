#pragma once

#include <string_view>

#include "app/clipboard/RichText.h"
#include "app/clipboard/RtfReader.h"
#include "platform/base/Expected.h"

namespace kestrow::clipboard {

// Reads RTFD as the clipboard carries it: a folder flattened into one byte string, holding the
// text as "TXT.rtf" and the files its attachments name.
//
// The flattened form: "rtfd", a 32-bit version, then a wrapper. Every number is a 32-bit
// little-endian unsigned integer. A wrapper starts with its kind: 1 (a file) is followed by
// the length and the bytes of its contents; 3 (a folder) by the number of entries N, N names
// (each a length and its bytes), N content lengths and the N contents, each itself a wrapper.
// Names starting with "__@" hold the folder's own metadata. Every length is checked against
// the bytes present before anything is taken.
namespace RtfdReader {

// The regular files at the top of the package, by name (metadata entries and sub-folders left
// out). Fails when the bytes are not a flattened folder or a length runs past them.
[[nodiscard]] kf::Expected<RtfReader::AttachmentFiles, RtfReader::Error> files(
    std::string_view data);

// The package's "TXT.rtf" read with the package's files as its attachments.
[[nodiscard]] kf::Expected<RichText, RtfReader::Error> read(std::string_view data);

}  // namespace RtfdReader

}  // namespace kestrow::clipboard
