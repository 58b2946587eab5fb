#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/section/SectionServices.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

TEST(CopyFlashState, aFlashEndsPointFourSecondsAfterTheLatestCopy) {
  kf::FakeMainLoopClock clock;
  int switches = 0;
  CopyFlashState flash([&] { ++switches; });
  flash.start();
  EXPECT_TRUE(flash.isFlashing());
  clock.advance(0.3);
  // A second copy: the first copy's reset must not cut it short.
  flash.start();
  clock.advance(0.2);
  EXPECT_TRUE(flash.isFlashing());
  clock.advance(0.19);
  EXPECT_TRUE(flash.isFlashing());
  clock.advance(0.02);
  EXPECT_FALSE(flash.isFlashing());
  EXPECT_EQ(switches, 2);

  flash.start();
  flash.cancel();
  EXPECT_FALSE(flash.isFlashing());
  clock.advance(1);
  EXPECT_FALSE(flash.isFlashing());
}

TEST(CopyFlashState, aDestroyedFlashDropsItsReset) {
  kf::FakeMainLoopClock clock;
  {
    CopyFlashState flash;
    flash.start();
  }
  clock.advance(1);  // the reset would touch freed memory under the sanitizer
}

TEST(StoredCalloutStore, fallsBackToTheBuiltInsUnlessTheStoredTextDecodes) {
  const auto folder = std::filesystem::temp_directory_path() / "kestrow-callout-store-test";
  std::filesystem::remove_all(folder);
  kf::Defaults defaults("test.callouts", folder);
  EXPECT_EQ(storedCalloutStore(defaults), markup::CalloutStore::defaultStore());
  defaults.set(std::string(markup::calloutDefinitionsKey), "not json");
  EXPECT_EQ(storedCalloutStore(defaults), markup::CalloutStore::defaultStore());
  defaults.set(std::string(markup::calloutDefinitionsKey), "[]");
  EXPECT_TRUE(storedCalloutStore(defaults).definitions().empty());
  std::filesystem::remove_all(folder);
}

TEST(ClipboardFlavours, richFormatsLeadWithHTMLAndEveryCopyEndsWithItsText) {
  struct Case {
    CopyFormat format;
    bool withHTML;
    std::vector<std::string> mimeTypes;
  };
  const std::string plain = "text/plain;charset=utf-8";
  const Case cases[] = {
      {CopyFormat::richText, true, {"text/html", "text/markdown", plain}},
      {CopyFormat::rtfd, true, {"text/html", "text/markdown", plain}},
      {CopyFormat::html, true, {"text/html", "text/markdown", plain}},
      // A rich format without HTML at hand still offers the Markdown and the text.
      {CopyFormat::html, false, {"text/markdown", plain}},
      {CopyFormat::markdown, true, {"text/markdown", plain}},
      {CopyFormat::appleNotes, true, {"text/markdown", plain}},
      {CopyFormat::plainText, true, {plain}},
      {CopyFormat::kestrow, true, {plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.format)) + (c.withHTML ? " with HTML" : ""));
    const CopyContents contents{
        .text = u"# Steps \u00B9",
        .format = c.format,
        .html = c.withHTML ? std::optional<kf::Text>(u"<h1>Steps</h1>") : std::nullopt};
    const auto flavours = clipboardFlavours(contents);
    std::vector<std::string> mimeTypes;
    for (const auto& flavour : flavours) mimeTypes.push_back(flavour.mimeType);
    EXPECT_EQ(mimeTypes, c.mimeTypes);
    EXPECT_EQ(flavours.back().bytes, "# Steps \u00B9");
    if (mimeTypes.front() == "text/html") {
      EXPECT_EQ(flavours.front().bytes, wrapHTMLDocument("<h1>Steps</h1>"));
      EXPECT_NE(flavours.front().bytes.find("<meta charset=\"utf-8\">"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered
