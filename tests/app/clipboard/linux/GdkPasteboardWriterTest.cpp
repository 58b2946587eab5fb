#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/clipboard/linux/GdkPasteboardWriter.h"
#include "app/clipboard/linux/GdkTextContent.h"

namespace kestrow::clipboard {
namespace {

class GdkPasteboardWriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

  static GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

  // A text far larger than one X request, so that another client receives it in INCR chunks,
  // each answered from the main loop.
  static std::string largeText() {
    std::string text;
    for (int line = 0; text.size() < 450 * 1024; ++line) {
      text +=
          "* line " + std::to_string(line) + " \u00e9\u4e2d\U0001f600 lorem ipsum dolor sit amet\n";
    }
    return text;
  }

  // What this process reads back as GTK's string type.
  static std::optional<std::string> readText() {
    struct Reply {
      bool done = false;
      std::optional<std::string> text;
    } reply;
    gdk_clipboard_read_text_async(
        clipboard(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Reply*>(data);
          if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
            answer->text = text;
            g_free(text);
          }
          answer->done = true;
        },
        &reply);
    while (!reply.done) g_main_context_iteration(nullptr, TRUE);
    return reply.text;
  }

  // What xclip reads from the clipboard as `target`, the main loop turning meanwhile so that
  // this process can answer it.
  static std::optional<std::string> xclip(const char* target) {
    GError* error = nullptr;
    GSubprocess* process =
        g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "xclip", "-selection",
                         "clipboard", "-o", "-t", target, nullptr);
    if (process == nullptr) {
      g_error_free(error);
      return std::nullopt;
    }
    struct Reply {
      bool done = false;
      std::optional<std::string> output;
    } reply;
    g_subprocess_communicate_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Reply*>(data);
          GBytes* out = nullptr;
          if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &out, nullptr,
                                              nullptr) &&
              out != nullptr) {
            gsize size = 0;
            const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
            answer->output = std::string(bytes, size);
          }
          if (out != nullptr) g_bytes_unref(out);
          answer->done = true;
        },
        &reply);
    for (int turn = 0; turn < 1000000 && !reply.done; ++turn) {
      g_main_context_iteration(nullptr, TRUE);
    }
    g_object_unref(process);
    return reply.output;
  }
};

TEST_F(GdkPasteboardWriterTest, offersTheNotesItemAndThePlainTextToOtherClients) {
  GdkPasteboardWriter writer;
  writer.write({{.mimeType = "com.apple.notes.richtext", .bytes = std::string("bplist00\0x", 10)},
                {.mimeType = std::string(plainTextMimeType), .bytes = "Plan #home"}});

  const auto targets = xclip("TARGETS");
  ASSERT_TRUE(targets.has_value());
  EXPECT_NE(targets->find("com.apple.notes.richtext"), std::string::npos) << *targets;
  EXPECT_NE(targets->find("text/plain;charset=utf-8"), std::string::npos) << *targets;
  EXPECT_NE(targets->find("UTF8_STRING"), std::string::npos) << *targets;
  EXPECT_EQ(targets->find("text/html"), std::string::npos) << *targets;
  EXPECT_EQ(xclip("UTF8_STRING"), "Plan #home");
}

// Every text target must deliver a large text whole, and the program must serve a later
// request as well (a text copied as GTK's string type once hung the main loop here).
TEST_F(GdkPasteboardWriterTest, aLargeTextReachesOtherClientsWholeInEveryTextTarget) {
  const std::string text = largeText();
  GdkPasteboardWriter writer;
  writer.write({{.mimeType = std::string(plainTextMimeType), .bytes = text}});

  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "UTF8_STRING"}) {
    const auto read = xclip(target);
    ASSERT_TRUE(read.has_value()) << target;
    if (std::string_view(target) == "STRING") {
      EXPECT_GT(read->size(), text.size() / 2) << target;  // Latin-1, with the others replaced
      continue;
    }
    EXPECT_EQ(read->size(), text.size()) << target;
    EXPECT_TRUE(*read == text) << target;
  }
  EXPECT_EQ(readText(), text);
}

// A copy made as GTK's string type (what a web view or a label copies) is offered again as
// bytes: other clients read it whole, and this process still reads it, with the copy's other
// formats kept.
TEST_F(GdkPasteboardWriterTest, aTextCopiedAsGtksStringTypeIsServedAsBytes) {
  serveCopiedTextAsBytes(clipboard());
  serveCopiedTextAsBytes(clipboard());  // installs once

  const std::string text = largeText();
  GBytes* html = g_bytes_new_static("<b>Plan</b>", 11);
  std::array<GdkContentProvider*, 2> providers{
      gdk_content_provider_new_for_bytes("text/html", html),
      gdk_content_provider_new_typed(G_TYPE_STRING, text.c_str())};
  g_bytes_unref(html);
  GdkContentProvider* copy = gdk_content_provider_new_union(providers.data(), providers.size());
  gdk_clipboard_set_content(clipboard(), copy);
  g_object_unref(copy);

  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "UTF8_STRING"}) {
    const auto read = xclip(target);
    ASSERT_TRUE(read.has_value()) << target;
    EXPECT_EQ(read->size(), text.size()) << target;
    EXPECT_TRUE(*read == text) << target;
  }
  EXPECT_EQ(xclip("text/html"), "<b>Plan</b>");
  EXPECT_EQ(readText(), text);

  // A short text set as a string afterwards replaces it the same way.
  gdk_clipboard_set_text(clipboard(), "Plan #home");
  EXPECT_EQ(xclip("UTF8_STRING"), "Plan #home");
  EXPECT_EQ(readText(), "Plan #home");

  // The writer's copies list the text type themselves: left as they are, richest first.
  GdkPasteboardWriter writer;
  writer.write({{.mimeType = "text/rtf", .bytes = "{\\rtf1 Plan}"},
                {.mimeType = std::string(plainTextMimeType), .bytes = "Plan"}});
  const auto targets = xclip("TARGETS");
  ASSERT_TRUE(targets.has_value());
  ASSERT_NE(targets->find("text/rtf"), std::string::npos) << *targets;
  EXPECT_LT(targets->find("text/rtf"), targets->find("text/plain")) << *targets;
  EXPECT_EQ(xclip("text/rtf"), "{\\rtf1 Plan}");
}

}  // namespace
}  // namespace kestrow::clipboard
