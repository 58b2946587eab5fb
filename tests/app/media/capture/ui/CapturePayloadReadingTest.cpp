/*
 * Offers made-up MIME types to the payload reader and checks which fields of the payload get
 * filled. A helper plays the source: it hands out a memory stream or a null stream per type, runs
 * the main loop until the payload arrives, and checks how many types were asked for.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/media/capture/ui/CapturePayloadReading.h"

namespace kestrow::media::capture::ui {
namespace {

// An offer of `contents` (MIME type -> bytes; a type mapped to "<fail>" fails to read).
CapturePayload readOffer(const std::map<std::string, std::string>& contents) {
  GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
  for (const auto& [type, bytes] : contents) {
    gdk_content_formats_builder_add_mime_type(builder, type.c_str());
  }
  // This call also frees the builder, so only the formats are left to release.
  GdkContentFormats* formats = gdk_content_formats_builder_free_to_formats(builder);
  std::optional<CapturePayload> result;
  std::vector<std::string> asked;
  // The callbacks refer to locals of this function, which is sound because it does not return
  // before the payload has arrived.
  readCapturePayload(
      formats,
      [&contents, &asked](const char* type, std::function<void(GInputStream*)> done) {
        asked.emplace_back(type);
        const std::string& bytes = contents.at(type);
        if (bytes == "<fail>") {
          done(nullptr);
          return;
        }
        // The stream owns its own copy of the bytes and frees it with g_free. The local reference
        // ends right after done returns, so a reader that goes on later must hold one itself.
        GInputStream* stream = g_memory_input_stream_new_from_data(
            g_memdup2(bytes.data(), bytes.size()), static_cast<gssize>(bytes.size()), g_free);
        done(stream);
        g_object_unref(stream);
      },
      [&result](CapturePayload payload) { result = std::move(payload); });
  while (!result) g_main_context_iteration(nullptr, TRUE);
  gdk_content_formats_unref(formats);
  // Each offered type is asked for once, except application/pdf, which must be left alone: four
  // offered types with a PDF among them make three requests.
  EXPECT_EQ(asked.size(), contents.size() - contents.count("application/pdf"));
  return *result;
}

TEST(CapturePayloadReading, ReadsEveryCaptureFormatOffered) {
  const CapturePayload payload = readOffer({{"text/uri-list", "file:///tmp/a.png\r\n"},
                                            {"image/png", std::string("\x89PNG\0x", 6)},
                                            {"text/plain;charset=utf-8", "caf\xC3\xA9"},
                                            {"application/pdf", "%PDF"}});
  EXPECT_EQ(payload.uriList, "file:///tmp/a.png\r\n");
  EXPECT_EQ(payload.png, std::string("\x89PNG\0x", 6));
  EXPECT_EQ(payload.tiff, std::nullopt);
  EXPECT_EQ(payload.text, "caf\xC3\xA9");
}

TEST(CapturePayloadReading, AFailedReadLeavesItsFormatOut) {
  const CapturePayload payload = readOffer({{"image/tiff", "<fail>"}, {"text/plain", "hi"}});
  EXPECT_EQ(payload.tiff, std::nullopt);
  EXPECT_EQ(payload.text, "hi");
  // An empty offer must still deliver a payload, otherwise the helper's loop would not end.
  const CapturePayload nothing = readOffer({});
  EXPECT_FALSE(nothing.uriList || nothing.png || nothing.tiff || nothing.text);
}

}  // namespace
}  // namespace kestrow::media::capture::ui
