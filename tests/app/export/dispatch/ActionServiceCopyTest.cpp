/*
 * Runs the copy, Apple Notes and window pin actions against a pasteboard that records its writes
 * and settings kept in a temporary folder. The copy code writes to whichever pasteboard is
 * installed globally, so both clipboard tests build an InstalledPasteboard before they act. Note
 * text passes through sectionsOf to become sections, and typesOf reduces a recorded write to its
 * MIME types, which are compared in order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/dispatch/ActionService.h"
#include "app/rendered/SectionBuilder.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentBuilder.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Defaults.h"
#include "tests/app/export/dispatch/RecordingPasteboard.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

std::vector<rendered::RenderedSectionPtr> sectionsOf(kf::TextView text) {
  // Being static, the builder and its parser are set up on the first call and shared by later
  // ones.
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  const auto document = builder.build(text, document::DocumentID{u"n"});
  return rendered::makeSections(sync::SyncEngine::flattenedItems(*document),
                                {.uplifted = {u"task"}}, {}, markup::TableFormat::kestrow);
}

std::vector<std::string> typesOf(const std::vector<clipboard::PasteboardFlavour>& flavours) {
  std::vector<std::string> types;
  for (const auto& flavour : flavours) types.push_back(flavour.mimeType);
  return types;
}

// The destructor body runs before the members are destroyed, so the global pointer is cleared
// while the pasteboard still exists. settings must stay below folder, because its initializer
// reads folder.path().
struct InstalledPasteboard {
  test::RecordingPasteboard pasteboard;
  testing::TemporaryFolder folder;
  kf::Defaults settings{"action-service-copy", folder.path()};
  InstalledPasteboard() { clipboard::installCopyPasteboard(&pasteboard, nullptr); }
  ~InstalledPasteboard() { clipboard::installCopyPasteboard(nullptr, nullptr); }
};

TEST(ActionServiceCopy, copiesTheSectionsInTheStoredFormatRichTextByDefault) {
  struct Case {
    std::optional<std::string> stored;
    std::vector<std::string> types;
  };
  // A missing value and an unknown one such as "bogus" both fall back to rich text.
  const Case cases[] = {
      {std::nullopt, {"text/rtf", std::string(clipboard::plainTextMimeType)}},
      {"bogus", {"text/rtf", std::string(clipboard::plainTextMimeType)}},
      {"markdown", {std::string(clipboard::plainTextMimeType)}},
      {"html", {"text/html", std::string(clipboard::plainTextMimeType)}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stored.value_or("absent"));
    // Built anew for each case, so writes starts empty and the format stored by one case cannot
    // reach the next.
    InstalledPasteboard installed;
    if (test.stored) installed.settings.set("copyFormat", *test.stored);
    EXPECT_TRUE(ActionService::copyNote(sectionsOf(u"# Plan\n+ milk"), {}, std::nullopt,
                                        installed.settings));
    ASSERT_EQ(installed.pasteboard.writes.size(), 1U);
    const auto& flavours = installed.pasteboard.writes[0];
    EXPECT_EQ(typesOf(flavours), test.types);
    // Plain text comes last in each expected list, so back() is the flavour that can be searched
    // for readable words.
    EXPECT_NE(flavours.back().bytes.find("milk"), std::string::npos) << flavours.back().bytes;
  }
}

TEST(ActionServiceCopy, theNotesFormPutsExactlyItsItemAndTheText) {
  InstalledPasteboard installed;
  EXPECT_TRUE(ActionService::exportToAppleNotes(u"Plan", u"- milk", installed.settings));
  ASSERT_EQ(installed.pasteboard.writes.size(), 1U);
  const auto& flavours = installed.pasteboard.writes[0];
  EXPECT_EQ(typesOf(flavours),
            (std::vector<std::string>{"com.apple.notes.richtext",
                                      std::string(clipboard::plainTextMimeType)}));
  EXPECT_NE(flavours[1].bytes.find("milk"), std::string::npos);
}

TEST(ActionServiceCopy, twoTogglesLeaveTheWindowPinAsItWas) {
  testing::TemporaryFolder folder;
  kf::Defaults settings("action-service-pin", folder.path());
  ActionService::toggleWindowPinnedOnTop(settings);
  // Nothing was stored beforehand, so an absent value has to count as unpinned for the first
  // toggle to give true.
  EXPECT_EQ(settings.storedBool("windowPinnedOnTop"), true);
  ActionService::toggleWindowPinnedOnTop(settings);
  EXPECT_EQ(settings.storedBool("windowPinnedOnTop"), false);
}

}  // namespace
}  // namespace kestrow::exporting
