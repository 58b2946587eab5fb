/*
 * Exercises GdkClipboardReader against the display's GDK clipboard: a test puts content on it
 * through a content provider, starts reads, and turns the default main context until the callbacks
 * have stored their answers. Results sit in an outer optional that stays empty until its callback
 * runs, so a read still waiting differs from one that answered with nothing. The clipboard is
 * shared by the tests, so each offers its own content before it reads.
 */
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/editor/assist/linux/GdkClipboardReader.h"

namespace kestrow::platform {
namespace {

class GdkClipboardReaderTest : public ::testing::Test {
 protected:
  // gtk_init_check returns false where gtk_init would end the process, so a machine without a
  // display gets a failed suite with this message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

  // Runs the main loop until `done` holds (the replies come on later turns).
  template <class Done>
  static void runUntil(Done done) {
    // TRUE lets a turn sleep until a source is ready. The count bounds turns, not time, and the
    // loop can end on it, so returning does not prove that `done` holds.
    for (int turn = 0; turn < 100000 && !done(); ++turn) g_main_context_iteration(nullptr, TRUE);
  }

  void offer(const char* mimeType, const std::string& bytes) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mimeType, data);
    gdk_clipboard_set_content(clipboard_, provider);
    // The provider holds its own reference to the bytes and the clipboard one to the provider, so
    // both local references are dropped here.
    g_object_unref(provider);
    g_bytes_unref(data);
  }

  // Initialised when a test's fixture is built, which gtest does after SetUpTestSuite, so the
  // default display is already open. The display owns the clipboard; this pointer is borrowed.
  GdkClipboard* clipboard_ = gdk_display_get_clipboard(gdk_display_get_default());
};

TEST_F(GdkClipboardReaderTest, readsOfferedBytesAndAnswersNoneForOtherFormats) {
  const std::string html = "<table><tr><td>a</td></tr></table>";
  offer("text/html", html);
  GdkClipboardReader reader(clipboard_);

  std::optional<std::optional<kf::Data>> offered;
  std::optional<std::optional<kf::Data>> missing;
  reader.readData("text/html", [&](std::optional<kf::Data> data) { offered = std::move(data); });
  reader.readData("text/rtf", [&](std::optional<kf::Data> data) { missing = std::move(data); });
  // Both answer later, never inside the call.
  EXPECT_FALSE(offered.has_value());
  EXPECT_FALSE(missing.has_value());
  runUntil([&] { return offered.has_value() && missing.has_value(); });
  ASSERT_TRUE(offered.has_value() && offered->has_value());
  EXPECT_EQ((*offered)->bytes, html);
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());

  std::optional<std::vector<std::filesystem::path>> files;
  reader.readFiles([&](std::vector<std::filesystem::path> paths) { files = std::move(paths); });
  runUntil([&] { return files.has_value(); });
  EXPECT_TRUE(files->empty());
}

TEST_F(GdkClipboardReaderTest, formatsNotOfferedAnswerWhileFramesKeepTheLoopBusy) {
  offer("text/plain;charset=utf-8", "plain words");
  GdkClipboardReader reader(clipboard_);
  // Frames that outlast their interval: one is due again as soon as the last one ends.
  const guint frames = g_idle_add_full(
      GDK_PRIORITY_REDRAW,
      [](gpointer) -> gboolean {
        g_usleep(1000);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  std::optional<std::optional<kf::Data>> data;
  std::optional<std::vector<std::filesystem::path>> files;
  std::optional<editor::assist::ClipboardImageRead> image;
  reader.readData("text/html", [&](std::optional<kf::Data> value) { data = std::move(value); });
  reader.readFiles([&](std::vector<std::filesystem::path> paths) { files = std::move(paths); });
  reader.readImage([&](editor::assist::ClipboardImageRead value) { image = std::move(value); });
  const auto answered = [&] { return data && files && image; };
  // The frame source keeps turns from blocking, so a starved answer ends the loop after 2000 turns
  // and fails the assertion instead of hanging.
  for (int turn = 0; turn < 2000 && !answered(); ++turn) g_main_context_iteration(nullptr, TRUE);
  // Removed before the assertion, which returns from the test on failure and would leave the
  // source running in the shared context.
  g_source_remove(frames);
  ASSERT_TRUE(answered());
  EXPECT_FALSE(data->has_value());
  EXPECT_TRUE(files->empty());
  EXPECT_FALSE(image->image.has_value());
}

TEST_F(GdkClipboardReaderTest, dataBeyondTheSizeCapIsNotRead) {
  // 300 KiB against a cap of 100 KiB: the answer is none, not the first part of the text.
  offer("text/plain;charset=utf-8", std::string(300 * 1024, 'x'));
  GdkClipboardReader reader(clipboard_, 100 * 1024);
  std::optional<std::optional<std::string>> text;
  reader.readText([&](std::optional<std::string> value) { text = std::move(value); });
  runUntil([&] { return text.has_value(); });
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->has_value());

  offer("text/plain;charset=utf-8", "two\tcells");
  GdkClipboardReader roomy(clipboard_);
  text.reset();
  roomy.readText([&](std::optional<std::string> value) { text = std::move(value); });
  runUntil([&] { return text.has_value(); });
  EXPECT_EQ(*text, std::optional<std::string>("two\tcells"));

  // Text under the bare type, as some programs offer it, is read too.
  offer("text/plain", "bare");
  // Cleared first, or the previous answer would satisfy runUntil at once.
  text.reset();
  roomy.readText([&](std::optional<std::string> value) { text = std::move(value); });
  runUntil([&] { return text.has_value(); });
  EXPECT_EQ(*text, std::optional<std::string>("bare"));
}

TEST_F(GdkClipboardReaderTest, anImageIsReadUnlessItIsBeyondTheCap) {
  const std::string jpeg = "\xFF\xD8jpeg bytes";
  offer("image/jpeg", jpeg);
  std::optional<editor::assist::ClipboardImageRead> read;
  GdkClipboardReader reader(clipboard_);
  reader.readImage([&](editor::assist::ClipboardImageRead value) { read = std::move(value); });
  runUntil([&] { return read.has_value(); });
  ASSERT_TRUE(read.has_value() && read->image.has_value());
  EXPECT_EQ(read->image->mimeType, "image/jpeg");
  EXPECT_EQ(read->image->data.bytes, jpeg);
  EXPECT_FALSE(read->tooLarge);

  // An image over the cap answers with no image but sets tooLarge; with no image on offer, as
  // below, both stay unset.
  offer("image/png", std::string(300 * 1024, 'p'));
  GdkClipboardReader small(clipboard_, 100 * 1024);
  read.reset();
  small.readImage([&](editor::assist::ClipboardImageRead value) { read = std::move(value); });
  runUntil([&] { return read.has_value(); });
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->image.has_value());
  EXPECT_TRUE(read->tooLarge);

  offer("text/plain;charset=utf-8", "no image");
  read.reset();
  reader.readImage([&](editor::assist::ClipboardImageRead value) { read = std::move(value); });
  EXPECT_FALSE(read.has_value());
  runUntil([&] { return read.has_value(); });
  EXPECT_FALSE(read->image.has_value() || read->tooLarge);
}

TEST_F(GdkClipboardReaderTest, readsLocalFilesFromAFileList) {
  // Making a GFile does no file access, so the path need not exist.
  GFile* file = g_file_new_for_path("/tmp/kestrow-paste/photo.png");
  GSList* list = g_slist_append(nullptr, file);
  GdkFileList* files = gdk_file_list_new_from_list(list);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  // The value takes over `files`, and g_value_unset frees it once the provider has its own copy.
  g_value_take_boxed(&value, files);
  GdkContentProvider* provider = gdk_content_provider_new_for_value(&value);
  gdk_clipboard_set_content(clipboard_, provider);
  g_object_unref(provider);
  g_value_unset(&value);
  // Frees the list cells only; the GFile reference made above is dropped separately.
  g_slist_free(list);
  g_object_unref(file);

  GdkClipboardReader reader(clipboard_);
  std::optional<std::vector<std::filesystem::path>> read;
  reader.readFiles([&](std::vector<std::filesystem::path> paths) { read = std::move(paths); });
  runUntil([&] { return read.has_value(); });
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, std::vector<std::filesystem::path>{"/tmp/kestrow-paste/photo.png"});
}

}  // namespace
}  // namespace kestrow::platform
