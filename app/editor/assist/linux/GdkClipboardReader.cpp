/*
 * Reads bytes, images, file lists and text from a GdkClipboard asynchronously, and reports paste
 * shortcuts pressed on a widget. A byte read starts in readCapped, which opens a stream, pulls it
 * in through readNextChunk and ends in finish; readData, readImage and the UTF-8 case of readText
 * go this way. Its state is a heap-allocated DataRead whose ownership passes from one callback to
 * the next. File lists and other forms of text are left to GDK's own conversion. No callback
 * refers to the reader object, so a running read does not need it to stay alive.
 */
#include "app/editor/assist/linux/GdkClipboardReader.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/base/Exec.h"

namespace kestrow::platform {

namespace {

// Upper bound for one read. The size cap is checked after each chunk, so at most one chunk beyond
// the cap is in memory.
constexpr gsize chunkSize = 64 * 1024;

// Calls `reply` with `value` on a later turn of the main loop, at the priority of the clipboard's
// own answers: an idle of lower priority than the frame clock's would wait for as long as frames
// come back to back, and a paste asking for formats the clipboard lacks with it.
template <class Value>
void replyLater(std::function<void(Value)> reply, Value value) {
  // The lambda is mutable so that the value can be moved into the reply; otherwise it would be
  // const and copied.
  kf::postToMain(
      [reply = std::move(reply), value = std::move(value)]() mutable { reply(std::move(value)); });
}

// One data read in flight: the stream is read in chunks until its end or the size cap.
struct DataRead {
  GdkClipboard* clipboard = nullptr;  // a reference is held while the read runs
  // Null until the clipboard has opened the stream; from then on this struct owns it.
  GInputStream* stream = nullptr;
  std::string bytes;
  std::size_t maximumBytes = 0;
  // The bytes, or none; the flag tells that the data went past the size cap.
  std::function<void(std::optional<kf::Data>, bool tooLarge)> reply;

  // The stream may be missing when opening failed, but the clipboard is released without a check
  // and so must be set on each DataRead.
  ~DataRead() {
    if (stream != nullptr) g_object_unref(stream);
    g_object_unref(clipboard);
  }
};

// Ends a read and answers exactly once. Bytes collected before an error or past the cap are
// dropped, while a complete read of zero bytes still answers with an empty Data and not with none.
void finish(std::unique_ptr<DataRead> read, bool complete, bool tooLarge = false) {
  auto reply = std::move(read->reply);
  std::optional<kf::Data> value;
  if (complete) value = kf::Data{std::move(read->bytes)};
  if (read->stream != nullptr) g_input_stream_close(read->stream, nullptr, nullptr);
  // The stream and the clipboard reference are released before the reply runs, so the reply may
  // start another read. This is why the reply was moved out first.
  read.reset();
  reply(std::move(value), tooLarge);
}

void readNextChunk(std::unique_ptr<DataRead> read) {
  // Fetched before the call because read.release() is one of its arguments: arguments have no
  // fixed order, and `read` could already be null when the stream is looked up.
  GInputStream* stream = read->stream;
  g_input_stream_read_bytes_async(
      stream, chunkSize, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the ownership that release() gave up, so each return path below frees the
        // read or hands it on.
        std::unique_ptr<DataRead> read(static_cast<DataRead*>(data));
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        // Null means an error, unlike the empty chunk that marks the end of the stream.
        if (chunk == nullptr) {
          finish(std::move(read), false);
          return;
        }
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        if (size == 0) {
          g_bytes_unref(chunk);
          finish(std::move(read), true);
          return;
        }
        // Data of exactly maximumBytes is still accepted; one byte more ends the read as too
        // large.
        if (read->bytes.size() + size > read->maximumBytes) {
          g_bytes_unref(chunk);
          finish(std::move(read), false, true);
          return;
        }
        // `bytes` points into the chunk, so it must be copied before the chunk is released.
        read->bytes.append(bytes, size);
        g_bytes_unref(chunk);
        // The next callback comes from the main loop, so the calls do not pile up on the stack
        // however many chunks there are.
        readNextChunk(std::move(read));
      },
      read.release());
}

}  // namespace

GdkClipboardReader::GdkClipboardReader(GdkClipboard* clipboard, std::size_t maximumBytes)
    : clipboard_(GDK_CLIPBOARD(g_object_ref(clipboard))), maximumBytes_(maximumBytes) {}

GdkClipboardReader::~GdkClipboardReader() { g_object_unref(clipboard_); }

// Drops the size flag, so the caller cannot tell data that was too large from a failed read or a
// missing format.
void GdkClipboardReader::readData(const std::string& mimeType,
                                  std::function<void(std::optional<kf::Data>)> reply) {
  readCapped(mimeType, [reply = std::move(reply)](std::optional<kf::Data> data, bool) {
    reply(std::move(data));
  });
}

void GdkClipboardReader::readImage(std::function<void(editor::assist::ClipboardImageRead)> reply) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  // The order of clipboardImageTypes is the order of preference. The first type on offer is read,
  // and no other type is tried if that read fails.
  for (const auto& [type, extension] : editor::assist::clipboardImageTypes) {
    if (!gdk_content_formats_contain_mime_type(formats, type)) continue;
    readCapped(type, [reply = std::move(reply), mimeType = std::string(type)](
                         std::optional<kf::Data> data, bool tooLarge) {
      editor::assist::ClipboardImageRead read{.tooLarge = tooLarge};
      // An empty image counts as no image.
      if (data && !data->bytes.empty()) {
        read.image = editor::assist::ClipboardImage{.mimeType = mimeType, .data = std::move(*data)};
      }
      reply(std::move(read));
    });
    return;
  }
  replyLater(std::move(reply), editor::assist::ClipboardImageRead{});
}

void GdkClipboardReader::readCapped(const std::string& mimeType,
                                    std::function<void(std::optional<kf::Data>, bool)> reply) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  if (!gdk_content_formats_contain_mime_type(formats, mimeType.c_str())) {
    // Posted and not called directly, so the caller does not get its answer while it is still
    // inside this call.
    kf::postToMain([reply = std::move(reply)] { reply({}, false); });
    return;
  }
  auto read = std::make_unique<DataRead>();
  // The read holds its own reference and its own copy of the cap, which keeps both valid after the
  // reader is destroyed.
  read->clipboard = GDK_CLIPBOARD(g_object_ref(clipboard_));
  read->maximumBytes = maximumBytes_;
  read->reply = std::move(reply);
  const char* mimeTypes[] = {mimeType.c_str(), nullptr};
  gdk_clipboard_read_async(
      clipboard_, mimeTypes, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DataRead> read(static_cast<DataRead*>(data));
        read->stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        if (read->stream == nullptr) {
          finish(std::move(read), false);
          return;
        }
        readNextChunk(std::move(read));
      },
      read.release());
}

void GdkClipboardReader::readFiles(std::function<void(std::vector<std::filesystem::path>)> reply) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  if (!gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST)) {
    replyLater(std::move(reply), std::vector<std::filesystem::path>());
    return;
  }
  using Reply = std::function<void(std::vector<std::filesystem::path>)>;
  // The reply is moved to the heap to pass through the C callback, where the unique_ptr deletes it
  // after use.
  gdk_clipboard_read_value_async(
      clipboard_, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        std::vector<std::filesystem::path> paths;
        // The value belongs to the clipboard and is not freed here. A failed read leaves `paths`
        // empty, the same answer as a clipboard without files.
        const GValue* value =
            gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, nullptr);
        if (value != nullptr && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
          auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
          GSList* files = list != nullptr ? gdk_file_list_get_files(list) : nullptr;
          for (GSList* item = files; item != nullptr; item = item->next) {
            // Only local files can be copied into the vault.
            if (char* path = g_file_get_path(G_FILE(item->data))) {
              paths.emplace_back(path);
              g_free(path);
            }
          }
          // Only the list cells belong to the caller; the files in them stay with the GdkFileList.
          g_slist_free(files);
        }
        (*reply)(std::move(paths));
      },
      new Reply(std::move(reply)));
}

void GdkClipboardReader::readText(std::function<void(std::optional<std::string>)> reply) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  const bool hasUtf8 =
      gdk_content_formats_contain_mime_type(formats, editor::assist::ClipboardType::plainText);
  const bool hasOtherText = gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                            gdk_content_formats_contain_mime_type(formats, "text/plain");
  // A clipboard without any text also takes this branch: readData finds the type missing and
  // answers none on a later turn.
  if (hasUtf8 || !hasOtherText) {
    readData(editor::assist::ClipboardType::plainText,
             [reply = std::move(reply)](std::optional<kf::Data> data) {
               if (!data) {
                 reply(std::nullopt);
                 return;
               }
               // Empty text answers with an empty string, which differs from the nullopt of a
               // failed read.
               reply(std::move(data->bytes));
             });
    return;
  }
  // Text offered in another form ("text/plain" in the locale's encoding, a local string): GDK
  // converts it.
  using Reply = std::function<void(std::optional<std::string>)>;
  gdk_clipboard_read_text_async(
      clipboard_, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        std::optional<std::string> value;
        if (text != nullptr) value = std::string(text);
        // Runs on failure too, since g_free accepts null.
        g_free(text);
        (*reply)(std::move(value));
      },
      new Reply(std::move(reply)));
}

void installPasteShortcutController(GtkWidget* widget, std::function<bool(bool plain)> onPaste) {
  GtkEventController* controller = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  using Handler = std::function<bool(bool)>;
  // The signal connection owns the heap-allocated handler and deletes it through the destroy
  // callback when the connection goes away.
  g_signal_connect_data(
      controller, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                     gpointer data) -> gboolean {
        // Keeps only the four modifiers that matter, so that Caps Lock or Num Lock does not defeat
        // the exact comparisons below.
        const auto mods = static_cast<GdkModifierType>(
            state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK));
        // With Shift or Caps Lock the key arrives as "V"; lowering it lets one comparison cover
        // both.
        const guint key = gdk_keyval_to_lower(keyval);
        if (key != GDK_KEY_v) return FALSE;
        // An exact match, so Ctrl+Alt+V is not claimed.
        if (mods == GDK_CONTROL_MASK) return (*static_cast<Handler*>(data))(false);
        if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
          return (*static_cast<Handler*>(data))(true);
        }
        return FALSE;
      }),
      new Handler(std::move(onPaste)),
      [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, G_CONNECT_DEFAULT);
  // The widget takes over ownership of the controller, so it is not released here.
  gtk_widget_add_controller(widget, controller);
}

}  // namespace kestrow::platform
