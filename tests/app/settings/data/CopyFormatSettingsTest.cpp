/*
 * Runs the four copy format pickers over a defaults store in a temporary folder and checks what
 * they list, what they select while nothing is stored and what they write when an item is chosen.
 * The stored strings tie the parts together: the note picker's values must also parse with
 * rendered::copyFormatFromRaw, and the native format toggle depends on the exact string under the
 * same key.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/settings/CopyFormat.h"
#include "app/settings/data/CopyFormatSettings.h"
#include "platform/base/Defaults.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::settings::data {
namespace {

struct PickerCase {
  CopyFormatPicker (*make)(kf::Defaults&);
  const char* key;
  const char* title;
  // The value that must be selected while the key holds nothing.
  std::string fallback;
  std::vector<std::string> values;
};

TEST(CopyFormatSettings, eachPickerListsItsStoredValuesInOrderAndEditsItsKey) {
  const std::vector<PickerCase> cases{
      {noteCopyFormatPicker, "copyFormat", "Format", "richText",
       {"markdown", "plain", "richText", "rtfd", "html", "appleNotes", "kestrow"}},
      {tableCopyFormatPicker, "tableCopyFormat", "Tables", "matchDocument",
       {"matchDocument", "kestrow", "markdown", "csv", "tsv", "semicolon", "html"}},
      {imageCopyFormatPicker, "imageCopyFormat", "Images", "matchDocument",
       {"matchDocument", "image", "markdown", "kestrow", "url"}},
      {codeCopyFormatPicker, "codeCopyFormat", "Code", "matchDocument",
       {"matchDocument", "plain", "markdown"}},
  };
  for (const PickerCase& test : cases) {
    SCOPED_TRACE(test.key);
    // A new folder for each case, so that every picker starts with nothing stored.
    vault::testing::TempFolder folder;
    kf::Defaults defaults("copy-format-test", folder.path());
    CopyFormatPicker picker = test.make(defaults);
    EXPECT_EQ(kf::toUtf8(picker.label()), test.title);
    std::vector<std::string> values;
    for (const auto& option : picker.options()) values.push_back(option.value);
    EXPECT_EQ(values, test.values);
    picker.refresh();
    EXPECT_EQ(picker.options()[static_cast<size_t>(picker.items().selectedIndex)].value,
              test.fallback);
    // Index 2 is markdown for tables, images and code, which differs from their fallback. For
    // notes it is richText, the fallback itself, so that case shows that an explicit choice is
    // written even when it equals the default.
    picker.chooseItem(2);
    EXPECT_EQ(defaults.stringForKey(test.key), test.values[2]);
  }
}

TEST(CopyFormatSettings, theNoteFormatsAreTheRenderedPanesFormats) {
  vault::testing::TempFolder folder;
  kf::Defaults defaults("copy-format-test", folder.path());
  const CopyFormatPicker picker = noteCopyFormatPicker(defaults);
  for (const auto& option : picker.options()) {
    EXPECT_TRUE(rendered::copyFormatFromRaw(option.value)) << option.value;
  }
}

TEST(CopyFormatSettings, theNativeToggleIsOfferedOnlyForExactlyAppleNotes) {
  vault::testing::TempFolder folder;
  kf::Defaults defaults("copy-format-test", folder.path());
  // Nothing is stored yet, and the unset key must not count as appleNotes.
  EXPECT_FALSE(showsNativeFormatToggle(defaults));
  for (const auto& [stored, shown] : std::vector<std::pair<std::string, bool>>{
           {"appleNotes", true}, {"AppleNotes", false}, {"richText", false}}) {
    defaults.set("copyFormat", stored);
    EXPECT_EQ(showsNativeFormatToggle(defaults), shown) << stored;
  }
}

}  // namespace
}  // namespace kestrow::settings::data
