#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/themes/Theme.h"

namespace kestrow::mediabrowser::ui {

// The rendered pane's view of the media browser's selected file: the picture (or the video's
// player) as large as the pane allows, its details and the notes that use it. Follows the
// model's selection by itself; the picture is decoded off the main thread at no more than
// twice the pane's size, and its dimensions come from the file's header. Main thread only.
class MediaPreviewView final : public Gtk::ScrolledWindow {
 public:
  MediaPreviewView(std::shared_ptr<MediaBrowserViewModel> model, themes::Theme theme);
  ~MediaPreviewView() override;
  MediaPreviewView(const MediaPreviewView&) = delete;
  MediaPreviewView& operator=(const MediaPreviewView&) = delete;

  // Shows `item` (also for tests); the same URL keeps the media block and its failure flag.
  void showItem(const std::optional<MediaFileItem>& item);
  [[nodiscard]] bool videoFailed() const { return videoFailed_; }
  // The player reported that the shown video cannot be played (also for tests).
  void videoLoadFailed();
  [[nodiscard]] Gtk::Box& detailRows() { return details_; }
  [[nodiscard]] Gtk::Box& referenceRows() { return references_; }
  [[nodiscard]] Gtk::Box& mediaBlock() { return media_; }

 private:
  void drawMedia();
  void drawDetails();
  void drawReferences();
  void requestPicture();

  std::shared_ptr<MediaBrowserViewModel> model_;
  themes::Theme theme_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<MediaFileItem> item_;
  bool videoFailed_ = false;
  // The decoded picture of the shown image, when one came.
  Glib::RefPtr<Gdk::Texture> texture_;
  std::optional<std::string> dimensions_;
  uint64_t generation_ = 0;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 28};
  Gtk::Box media_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box details_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Box references_{Gtk::Orientation::VERTICAL, 8};
  std::vector<sigc::connection> connections_;
};

// The one-button toolbar the rendered pane shows under the preview: "Paste to Note" hands the
// selected item's id to `onPaste`.
class MediaPreviewPasteToolbar final : public Gtk::Box {
 public:
  explicit MediaPreviewPasteToolbar(std::function<void(const std::string&)> onPaste);

  void setItemId(std::string itemId) { itemId_ = std::move(itemId); }
  [[nodiscard]] const std::string& itemId() const { return itemId_; }
  [[nodiscard]] Gtk::Button& button() { return button_; }

 private:
  std::function<void(const std::string&)> onPaste_;
  std::string itemId_;
  Gtk::Button button_;
};

}  // namespace kestrow::mediabrowser::ui
