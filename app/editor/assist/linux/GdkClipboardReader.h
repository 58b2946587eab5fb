#pragma once

#include <cstddef>
#include <functional>

#include <gtk/gtk.h>

#include "app/editor/assist/Clipboard.h"

namespace kestrow::platform {

// The editor's clipboard port over a GdkClipboard. Every read is asynchronous and answers on
// the main loop; a format the clipboard does not offer answers "none" on the next turn. Data
// larger than `maximumBytes` is not read into memory and answers "none" (an image answers
// `tooLarge`).
class GdkClipboardReader final : public editor::assist::Clipboard {
 public:
  static constexpr std::size_t defaultMaximumBytes = 64 * 1024 * 1024;

  explicit GdkClipboardReader(GdkClipboard* clipboard,
                              std::size_t maximumBytes = defaultMaximumBytes);
  ~GdkClipboardReader() override;
  GdkClipboardReader(const GdkClipboardReader&) = delete;
  GdkClipboardReader& operator=(const GdkClipboardReader&) = delete;

  void readData(const std::string& mimeType,
                std::function<void(std::optional<kf::Data>)> reply) override;
  void readFiles(std::function<void(std::vector<std::filesystem::path>)> reply) override;
  void readText(std::function<void(std::optional<std::string>)> reply) override;
  void readImage(std::function<void(editor::assist::ClipboardImageRead)> reply) override;

 private:
  void readCapped(const std::string& mimeType,
                  std::function<void(std::optional<kf::Data>, bool tooLarge)> reply);

  GdkClipboard* clipboard_;
  std::size_t maximumBytes_;
};

// Claims Ctrl+V and Ctrl+Shift+V on `widget` in the capture phase, before the widget (a web
// view) pastes by itself. `onPaste` gets whether the plain-text form was asked for; when it
// returns false the key goes on to the widget as usual. The editor host answers true and runs
// the page's own paste command itself when the paste dispatcher declines, since the decision
// only arrives after the clipboard was read.
void installPasteShortcutController(GtkWidget* widget, std::function<bool(bool plain)> onPaste);

}  // namespace kestrow::platform
