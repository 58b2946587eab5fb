#include "app/editor/RemoteMediaReference.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <glib.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

std::optional<RemoteReference> remoteReferenceOf(kf::TextView line, kf::TextView marker) {
  const kf::TextView trimmed = kf::trimmedView(line);
  if (!trimmed.starts_with(marker)) return std::nullopt;
  const kf::TextView reference = trimmed.substr(marker.size());
  // Case-sensitive on purpose: the scheme must be written as the note's own links are.
  if (!reference.starts_with(u"http://") && !reference.starts_with(u"https://")) {
    return std::nullopt;
  }
  std::string url = kf::toUtf8(reference);
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  const std::string path = g_uri_get_path(uri);
  std::string hostText = host ? host : "";
  g_uri_unref(uri);
  if (!media::visualMediaExtensions().contains(media::lowercasedExtension(path))) {
    return std::nullopt;
  }
  return RemoteReference{
      .reference = kf::Text(reference), .url = std::move(url), .host = std::move(hostText)};
}

namespace {

// Where the last newline before `end` stands in `text`; none when no line ends before it.
std::optional<std::size_t> lastNewlineBefore(const kf::SharedText& text, std::size_t end) {
  while (end > 0) {
    const kf::SharedText::Run run = text.runBefore(end);
    const auto units = std::make_reverse_iterator(run.data + run.size);
    const auto found = std::find(units, std::make_reverse_iterator(run.data), u'\n');
    if (found != std::make_reverse_iterator(run.data)) {
      return end - 1 - static_cast<std::size_t>(found - units);
    }
    end -= run.size;
  }
  return std::nullopt;
}

}  // namespace

std::vector<RemoteReference> remoteReferencesOf(const kf::SharedText& text, kf::TextView marker) {
  RemoteReferenceScan scan;
  return scan.read(text, marker, std::nullopt);
}

std::vector<RemoteReference> RemoteReferenceScan::read(const kf::SharedText& text,
                                                       kf::TextView marker,
                                                       std::optional<CommonEnds> sharedWithLast) {
  const std::size_t length = text.size();
  if (!sharedWithLast || !marker_ || *marker_ != marker) {
    marker_ = kf::Text(marker);
    found_.clear();
    if (text.contains(u"http")) readLines(text, marker, 0, length, found_);
  } else {
    // The units before `head` and the last `tail` ones are those of the text read last, which
    // was `length_` long.
    const std::size_t shorter = std::min(length_, length);
    const std::size_t head = std::min(sharedWithLast->head, shorter);
    const std::size_t tail = std::min(sharedWithLast->tail, shorter - head);
    // A line whose newline lies in the head is the same line, where it was; a line after a
    // newline in the tail is the same line, moved by the change of length. The lines between
    // are read again.
    const auto keptAbove = std::find_if(found_.begin(), found_.end(),
                                        [&](const Found& found) { return found.lineEnd >= head; });
    const auto keptBelow = std::find_if(keptAbove, found_.end(), [&](const Found& found) {
      return found.lineStart > length_ - tail;
    });
    const std::optional<std::size_t> newline = lastNewlineBefore(text, head);
    std::vector<Found> between;
    readLines(text, marker, newline ? *newline + 1 : 0, length - tail, between);
    for (auto below = keptBelow; below != found_.end(); ++below) {
      below->lineStart = below->lineStart + length - length_;
      below->lineEnd = below->lineEnd + length - length_;
    }
    const auto replaced = found_.erase(keptAbove, keptBelow);
    found_.insert(replaced, std::make_move_iterator(between.begin()),
                  std::make_move_iterator(between.end()));
  }
  length_ = length;
  std::vector<RemoteReference> references;
  references.reserve(found_.size());
  for (const Found& found : found_) references.push_back(found.reference);
  return references;
}

void RemoteReferenceScan::readLines(const kf::SharedText& text, kf::TextView marker,
                                    std::size_t from, std::size_t lastStart,
                                    std::vector<Found>& found) {
  kf::Text scratch;
  std::size_t start = from;
  while (start <= lastStart) {
    const std::size_t newline = text.find(u'\n', start);
    const std::size_t end = newline == kf::Text::npos ? text.size() : newline;
    if (auto reference = remoteReferenceOf(text.view(start, end - start, scratch), marker)) {
      found.push_back({.lineStart = start, .lineEnd = end, .reference = std::move(*reference)});
    }
    if (newline == kf::Text::npos) break;
    start = newline + 1;
  }
}

}  // namespace kestrow::editor
