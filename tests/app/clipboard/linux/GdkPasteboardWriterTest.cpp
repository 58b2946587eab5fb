#include "app/clipboard/linux/GdkPasteboardWriter.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace kestrow::clipboard {
namespace {

class GdkPasteboardWriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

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

}  // namespace
}  // namespace kestrow::clipboard
