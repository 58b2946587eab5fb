/*
 * Takes in files, images and text dropped on the capture bar. The drop target runs in the capture
 * phase and passes a drop to onDrop, which starts an asynchronous read and returns at once. When
 * the payload arrives, it goes to the stager if the view is still alive, and the drag source is
 * told the outcome either way.
 */
#include "app/media/capture/ui/ImageDropContainerView.h"

#include "app/media/capture/ui/CapturePayloadReading.h"

namespace kestrow::media::capture::ui {

namespace {

Glib::RefPtr<Gdk::ContentFormats> captureFormats() {
  GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
  for (const char* type : {uriListType, pngType, tiffType, utf8TextType, plainTextType}) {
    gdk_content_formats_builder_add_mime_type(builder, type);
  }
  return Glib::wrap(gdk_content_formats_builder_free_to_formats(builder));
}

}  // namespace

ImageDropContainerView::ImageDropContainerView(Gtk::Widget& content, CaptureStager stager)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), stager_(std::move(stager)) {
  set_name("imageDropContainer");
  content.set_hexpand(true);
  content.set_vexpand(true);
  append(content);
  target_ = Gtk::DropTargetAsync::create(captureFormats(), Gdk::DragAction::COPY);
  // Ahead of the content's own targets (the capture editor's web view would take a dropped
  // file as its URL's text): the whole bar is the one place a drop lands.
  target_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  target_->signal_drag_enter().connect(
      [](const Glib::RefPtr<Gdk::Drop>&, double, double) { return Gdk::DragAction::COPY; }, false);
  target_->signal_drag_motion().connect(
      [](const Glib::RefPtr<Gdk::Drop>&, double, double) { return Gdk::DragAction::COPY; }, false);
  target_->signal_drop().connect(
      [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) { return onDrop(drop); }, false);
  add_controller(target_);
}

bool ImageDropContainerView::onDrop(const Glib::RefPtr<Gdk::Drop>& drop) {
  GdkDrop* raw = drop->gobj();
  // The reads end after this handler has returned, so the drop is held by a reference of its own
  // until the completion below releases it.
  g_object_ref(raw);
  readCapturePayload(
      gdk_drop_get_formats(raw),
      [raw](const char* type, std::function<void(GInputStream*)> finish) {
        const char* types[] = {type, nullptr};
        gdk_drop_read_async(
            raw, types, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              // Takes back ownership of the function allocated for this read, so it is freed once
              // it has been called, on failure as on success.
              std::unique_ptr<std::function<void(GInputStream*)>> callback(
                  static_cast<std::function<void(GInputStream*)>*>(data));
              GInputStream* stream =
                  gdk_drop_read_finish(GDK_DROP(source), result, nullptr, nullptr);
              (*callback)(stream);
              // The stream is released as soon as the callback returns; a callback that reads on
              // later has to hold its own reference.
              if (stream != nullptr) g_object_unref(stream);
            },
            new std::function<void(GInputStream*)>(std::move(finish)));
      },
      [raw, weak = std::weak_ptr<bool>(alive_), this](CapturePayload payload) {
        // The expiry test must come first: stager_ belongs to the view, which may have been
        // destroyed while the read was running.
        const bool taken = !weak.expired() && stager_.performDrop(payload);
        // Action 0 tells the source that nothing was taken, also when the view is gone.
        gdk_drop_finish(raw, taken ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0));
        g_object_unref(raw);
      });
  return true;
}

}  // namespace kestrow::media::capture::ui
