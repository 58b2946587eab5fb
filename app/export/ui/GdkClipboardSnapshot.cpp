/*
 * Copies what the clipboard offers into memory and returns a function that writes it back later. A
 * read is started for each type at once, and the answers come back through a stream, tagged with
 * their position so that they may arrive in any order.
 */
#include "app/export/ui/GdkClipboardSnapshot.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/editor/assist/linux/GdkClipboardReader.h"
#include "platform/base/Stream.h"

namespace kestrow::exporting::ui {

kf::Task<std::optional<std::function<void()>>> snapshotDisplayClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) co_return std::nullopt;
  GdkClipboard* clipboard = gdk_display_get_clipboard(display);
  gsize count = 0;
  const char* const* types =
      gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  // The names are copied before the first suspension, because the array belongs to the clipboard's
  // formats, which may be replaced while the reads are pending.
  std::vector<std::string> mimeTypes;
  for (gsize at = 0; at < count && types != nullptr; ++at) mimeTypes.emplace_back(types[at]);
  if (mimeTypes.empty()) co_return std::nullopt;

  struct Read {
    size_t index = 0;
    std::optional<kf::Data> data;
  };
  // Held by the coroutine, so the reader stays alive while the answers are awaited.
  auto reader = std::make_shared<platform::GdkClipboardReader>(clipboard);
  auto stream = kf::makeStream<Read>();
  kf::Stream<Read> reads = std::move(stream.first);
  const kf::StreamSender<Read> sender = stream.second;
  for (size_t index = 0; index < mimeTypes.size(); ++index) {
    reader->readData(mimeTypes[index], [sender, index](std::optional<kf::Data> data) {
      sender.send(Read{.index = index, .data = std::move(data)});
    });
  }
  std::vector<std::optional<std::string>> bytes(mimeTypes.size());
  // Counts answers, not successes: a failed read must also report, or this would keep waiting. If
  // the stream ends early, what has arrived so far is kept.
  for (size_t answered = 0; answered < mimeTypes.size(); ++answered) {
    auto read = co_await reads.next();
    if (!read) break;
    if (read->data && !read->data->bytes.empty()) bytes[read->index] = std::move(read->data->bytes);
  }
  std::vector<clipboard::PasteboardFlavour> flavours;
  // Walking by index restores the offered order, whatever order the reads finished in.
  for (size_t index = 0; index < mimeTypes.size(); ++index) {
    if (bytes[index]) flavours.push_back({.mimeType = mimeTypes[index], .bytes = *bytes[index]});
  }
  if (flavours.empty()) co_return std::nullopt;
  // The writer is looked up when the restore runs, not now, and without one nothing is written.
  // The data stays in the function, so it can be called more than once.
  co_return [flavours = std::move(flavours)] {
    if (clipboard::PasteboardWriter* writer = clipboard::installedPasteboardWriter()) {
      writer->write(flavours);
    }
  };
}

}  // namespace kestrow::exporting::ui
