#pragma once

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/droptargetasync.h>

#include "app/media/capture/CaptureStaging.h"

namespace kestrow::media::capture::ui {

// The capture bar's drop target: wraps the bar's content (its one child, which gets every
// other event) and accepts every drag as a copy, before any target inside the content. A drop
// is read in full (files, PNG, TIFF, text) and handed to the stager; the drag source hears
// whether it was taken. Draws nothing of its own. Main thread.
class ImageDropContainerView : public Gtk::Box {
 public:
  ImageDropContainerView(Gtk::Widget& content, CaptureStager stager);

  // A drop's contents as read from the drag, for tests (drags between programs under a
  // virtual display are unreliable); true when taken.
  bool performDrop(const CapturePayload& payload) const { return stager_.performDrop(payload); }

 private:
  bool onDrop(const Glib::RefPtr<Gdk::Drop>& drop);

  CaptureStager stager_;
  Glib::RefPtr<Gtk::DropTargetAsync> target_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::media::capture::ui
