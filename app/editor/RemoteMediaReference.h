#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/TextEquivalence.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// A remote media file named on a media line.
struct RemoteReference {
  // The text after the marker: the key of the rewrite.
  kf::Text reference;
  std::string url;
  std::string host;

  bool operator==(const RemoteReference&) const = default;
};

// The remote media file a line names, if it is a media line (`marker`, the media prefix and a
// space, after leading blanks) holding an http(s) address whose path ends in a visual media
// extension. Any thread.
[[nodiscard]] std::optional<RemoteReference> remoteReferenceOf(kf::TextView line,
                                                               kf::TextView marker);

// The remote references of every line of `text`, in line order. Read by lines: an edited text is
// not made flat.
[[nodiscard]] std::vector<RemoteReference> remoteReferencesOf(const kf::SharedText& text,
                                                              kf::TextView marker);

// The remote references of a text's lines, kept from one read to the next: told the ends the
// text shares with the one read last, a read goes through the lines between those ends only, so
// that a keystroke in a long note reads the lines around it and not the whole note. One owner,
// one thread.
class RemoteReferenceScan {
 public:
  // The references of `text`'s lines, in line order. `sharedWithLast`, when given, are the ends
  // `text` shares with the text of the last read; a read under another marker reads every line.
  [[nodiscard]] std::vector<RemoteReference> read(const kf::SharedText& text, kf::TextView marker,
                                                  std::optional<CommonEnds> sharedWithLast);

 private:
  // A reference and its line: [lineStart, lineEnd) in the text read, the end at the line's
  // newline or at the end of the text.
  struct Found {
    std::size_t lineStart = 0;
    std::size_t lineEnd = 0;
    RemoteReference reference;
  };

  // Appends the references of the lines starting at `from` up to the last one starting at or
  // before `lastStart`.
  static void readLines(const kf::SharedText& text, kf::TextView marker, std::size_t from,
                        std::size_t lastStart, std::vector<Found>& found);

  std::optional<kf::Text> marker_;
  std::size_t length_ = 0;
  std::vector<Found> found_;
};

}  // namespace kestrow::editor
