/*
 * Collects the offered capture formats into one payload through asynchronous reads and hands it
 * over once the last read has answered. Each read fills its own field of a shared gathering, whose
 * pending count decides when the payload is complete. The clipboard version supplies a reader for
 * a GdkClipboard and keeps the clipboard referenced until the payload is delivered.
 */
#include "app/media/capture/ui/CapturePayloadReading.h"

#include <array>
#include <string>
#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::media::capture::ui {

namespace {

// The whole of `stream` into memory, then `done` with the bytes (none on a read error).
void readAll(GInputStream* stream, std::function<void(std::optional<std::string>)> done) {
  // A read that gave no stream still has to answer, or the gathering would wait for it forever.
  if (stream == nullptr) {
    done(std::nullopt);
    return;
  }
  GOutputStream* memory = g_memory_output_stream_new_resizable();
  // The C callback takes a single untyped pointer, so the function moves to the heap here and the
  // completion below takes it back into a unique_ptr, which frees it.
  auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_output_stream_splice_async(
      memory, stream,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> finish(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        GOutputStream* target = G_OUTPUT_STREAM(source);
        const gssize spliced = g_output_stream_splice_finish(target, result, nullptr);
        std::optional<std::string> bytes;
        // A negative count means an error and leaves the bytes none; zero is a valid empty value,
        // so the two stay distinguishable.
        if (spliced >= 0) {
          auto* out = G_MEMORY_OUTPUT_STREAM(target);
          // The data pointer may be null when nothing was written, and std::string must not be
          // built from null, hence the empty literal. The bytes are copied before the stream that
          // owns them is released.
          const auto* start = static_cast<const char*>(g_memory_output_stream_get_data(out));
          bytes =
              std::string(start == nullptr ? "" : start, g_memory_output_stream_get_data_size(out));
        }
        g_object_unref(target);
        (*finish)(std::move(bytes));
      },
      callback);
}

// The state shared by the reads of one payload; the closures hold it through a shared_ptr, so it
// lives until the last of them is gone. Each count in pending stands for one finishOne() still to
// come.
struct Gathering {
  CapturePayload payload;
  int pending = 0;
  std::function<void(CapturePayload)> done;

  void finishOne() {
    if (--pending == 0) done(std::move(payload));
  }
};

}  // namespace

void readCapturePayload(GdkContentFormats* offered, OfferReader read,
                        std::function<void(CapturePayload)> done) {
  kf::assertMain();
  auto gathering = std::make_shared<Gathering>();
  gathering->done = std::move(done);
  auto offers = [offered](const char* type) {
    return offered != nullptr && gdk_content_formats_contain_mime_type(offered, type) != FALSE;
  };
  // The UTF-8 type wins when both text types are offered; with neither, the type is null and the
  // loop below skips its slot.
  const char* textType = offers(utf8TextType)    ? utf8TextType
                         : offers(plainTextType) ? plainTextType
                                                 : nullptr;
  const std::array<std::pair<const char*, std::optional<std::string> CapturePayload::*>, 4> slots{{
      {uriListType, &CapturePayload::uriList},
      {pngType, &CapturePayload::png},
      {tiffType, &CapturePayload::tiff},
      {textType, &CapturePayload::text},
  }};
  // One more than the reads, released below, so that no read finishing at once ends it early.
  gathering->pending = 1;
  for (const auto& [type, slot] : slots) {
    if (type == nullptr || !offers(type)) continue;
    // Counted before the read starts, since its answer could come at once. With PNG and text
    // offered, pending goes from 1 to 3, the two answers bring it back to 1, and the idle call
    // makes it 0 and delivers.
    ++gathering->pending;
    read(type, [gathering, slot = slot](GInputStream* stream) {
      readAll(stream, [gathering, slot](std::optional<std::string> bytes) {
        // A failed read stores none, the same as a format that was not offered, so one failure
        // does not hold back the others.
        gathering->payload.*slot = std::move(bytes);
        gathering->finishOne();
      });
    });
  }
  // On a later turn, as the reads' own answers come.
  g_idle_add_once(
      [](gpointer data) {
        // Frees the heap-held shared_ptr after the call. With nothing offered, this call alone
        // takes pending to 0 and delivers an empty payload.
        std::unique_ptr<std::shared_ptr<Gathering>> held(
            static_cast<std::shared_ptr<Gathering>*>(data));
        (*held)->finishOne();
      },
      new std::shared_ptr<Gathering>(gathering));
}

void readClipboardPayload(GdkClipboard* clipboard, std::function<void(CapturePayload)> done) {
  // Held across the asynchronous reads and released after the payload is delivered.
  g_object_ref(clipboard);
  readCapturePayload(
      gdk_clipboard_get_formats(clipboard),
      [clipboard](const char* type, std::function<void(GInputStream*)> finish) {
        // GDK expects a null-terminated list; with one type in it, the stream can only be in the
        // format asked for.
        const char* types[] = {type, nullptr};
        gdk_clipboard_read_async(
            clipboard, types, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<std::function<void(GInputStream*)>> callback(
                  static_cast<std::function<void(GInputStream*)>*>(data));
              GInputStream* stream =
                  gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
              (*callback)(stream);
              // The finish call hands over a reference, dropped here once the callback has started
              // its reading; null after a failed read.
              if (stream != nullptr) g_object_unref(stream);
            },
            new std::function<void(GInputStream*)>(std::move(finish)));
      },
      [clipboard, done = std::move(done)](CapturePayload payload) {
        done(std::move(payload));
        g_object_unref(clipboard);
      });
}

}  // namespace kestrow::media::capture::ui
