#include "app/clipboard/linux/GdkTextContent.h"

#include <array>
#include <string>

namespace kestrow::clipboard {

namespace {

constexpr const char* utf8TextMimeType = "text/plain;charset=utf-8";

void reofferTypedText(GdkClipboard* clipboard, gpointer /*unused*/) {
  if (!gdk_clipboard_is_local(clipboard)) return;
  GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
  if (content == nullptr) return;
  // Content that lists the text type itself writes it from its own data (our providers, a
  // text view's); only a text that GTK would have to serialize from its string type is
  // offered again.
  GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
  const bool typedTextOnly =
      gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) != FALSE &&
      gdk_content_formats_contain_mime_type(formats, utf8TextMimeType) == FALSE;
  gdk_content_formats_unref(formats);
  if (!typedTextOnly) return;
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  if (gdk_content_provider_get_value(content, &value, nullptr)) {
    const char* text = g_value_get_string(&value);
    // The union answers a text type from the bytes (listed first) and every other format, and
    // GTK's string type for readers in this process, from the copy's own content.
    std::array<GdkContentProvider*, 2> providers{
        newTextContentProvider(text != nullptr ? text : ""),
        GDK_CONTENT_PROVIDER(g_object_ref(content))};
    GdkContentProvider* provider =
        gdk_content_provider_new_union(providers.data(), providers.size());
    // Setting the content emits "changed" again, for a union that lists the text type.
    gdk_clipboard_set_content(clipboard, provider);
    g_object_unref(provider);
  }
  g_value_unset(&value);
}

}  // namespace

GdkContentProvider* newTextContentProvider(std::string_view text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  const std::string copy(text);
  // The string type comes last and lists no mime type of its own, so every text type that
  // another client asks for is written from the bytes.
  std::array<GdkContentProvider*, 3> providers{
      gdk_content_provider_new_for_bytes(utf8TextMimeType, bytes),
      gdk_content_provider_new_for_bytes("text/plain", bytes),
      gdk_content_provider_new_typed(G_TYPE_STRING, copy.c_str())};
  g_bytes_unref(bytes);
  // The union takes the providers over.
  return gdk_content_provider_new_union(providers.data(), providers.size());
}

void serveCopiedTextAsBytes(GdkClipboard* clipboard) {
  if (clipboard == nullptr) return;
  static const GQuark installed = g_quark_from_static_string("kestrow-serves-text-as-bytes");
  if (g_object_get_qdata(G_OBJECT(clipboard), installed) != nullptr) return;
  g_object_set_qdata(G_OBJECT(clipboard), installed, GINT_TO_POINTER(1));
  g_signal_connect(clipboard, "changed", G_CALLBACK(reofferTypedText), nullptr);
}

}  // namespace kestrow::clipboard
