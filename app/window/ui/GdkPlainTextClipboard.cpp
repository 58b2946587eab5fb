/*
 * Puts plain text on the clipboard through the copy dispatch, and reads it back by turning a
 * callback-style reader into an awaitable task.
 */
#include "app/window/ui/GdkPlainTextClipboard.h"

#include <string>

#include <gdk/gdk.h>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/editor/assist/linux/GdkClipboardReader.h"
#include "platform/base/Stream.h"

namespace kestrow::window {

namespace {

GdkClipboard* displayClipboard() {
  // Null when no display is open; readText then answers none before any reader is made.
  GdkDisplay* display = gdk_display_get_default();
  return display == nullptr ? nullptr : gdk_display_get_clipboard(display);
}

}  // namespace

void GdkPlainTextClipboard::setText(const kf::Text& text) {
  clipboard::writeCopyToPasteboard(kf::toUtf8(text), rendered::CopyFormat::plainText);
}

kf::Task<std::optional<kf::Text>> GdkPlainTextClipboard::readText() {
  GdkClipboard* clipboard = displayClipboard();
  if (clipboard == nullptr) co_return std::nullopt;
  // The reader answers through a callback on the main loop; a one-value stream carries the
  // answer back into this task.
  auto [answers, sender] = kf::makeStream<std::optional<std::string>>();
  auto reader = std::make_shared<platform::GdkClipboardReader>(clipboard);
  reader->readText(
      [sender, reader](std::optional<std::string> text) { sender.send(std::move(text)); });
  auto answer = co_await answers.next();
  // Two levels of absence end here: the stream closing without an answer (outer), and an answer
  // that carries no text (inner). Clipboard text that is present but empty passes both.
  if (!answer || !*answer) co_return std::nullopt;
  co_return kf::toUtf16(**answer);
}

}  // namespace kestrow::window
