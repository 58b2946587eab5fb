/*
 * Checks the logic behind a settings pop-up and a column of them, without any real widgets.
 * SettingsPicker turns options into titles and a selected index, reads the current value through a
 * binding and writes through it when an item is chosen. EqualizedSettingsPickerColumn collects
 * natural widths in a first layout and then gives all its pop-ups the widest one, with
 * EqualizedPickerWidth deciding for a single pop-up what to use and what to report.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/settings/SettingsPicker.h"

namespace kestrow::rendered {
namespace {

using Option = SettingsPickerOption<std::string>;

// The tests refer to these by position: 0 is "auto", 1 is the comma and 2 is the period.
const std::vector<Option> separators{
    {.title = "Automatic", .value = "auto"},
    {.title = "Comma", .value = ","},
    {.title = "Period", .value = "."},
};

// A setting the picker edits, counting the writes.
struct FakeSetting {
  // Both functions hold the address of this object, so it must outlive the picker and stay in
  // place. The getter reads the value at the time of the call, which lets a test change it behind
  // the picker's back.
  SettingsPickerBinding<std::string> binding() {
    return {.get = [this] { return value; },
            .set =
                [this](std::string chosen) {
                  value = std::move(chosen);
                  ++writes;
                }};
  }

  std::string value;
  int writes = 0;
};

TEST(SettingsPicker, showsTheMatchingItemAndWritesNothingForAnUnmatchedSelection) {
  FakeSetting setting{.value = "."};
  SettingsPicker<std::string> picker(u"Decimal separator", std::nullopt, setting.binding(),
                                     separators);
  EXPECT_EQ(picker.items(),
            (PopUpItems{.titles = {"Automatic", "Comma", "Period"}, .selectedIndex = 2}));

  setting.value = "thin";  // no option has it
  // The return value says whether the items were rebuilt, which a new selection alone doesn't
  // cause.
  EXPECT_FALSE(picker.refresh());
  EXPECT_EQ(picker.items().selectedIndex, 2) << "the selected item stays";
  EXPECT_EQ(setting.value, "thin");
  EXPECT_EQ(setting.writes, 0);

  FakeSetting fresh{.value = "unknown"};
  const SettingsPicker<std::string> unmatched(u"Grouping", u"Between thousands", fresh.binding(),
                                              separators);
  // A picker that has never had a match shows its first item, yet the setting keeps "unknown"
  // until the user chooses.
  EXPECT_EQ(unmatched.items().selectedIndex, 0);
  EXPECT_EQ(fresh.writes, 0);
}

TEST(SettingsPicker, writesOnlyChoicesWithinTheOptions) {
  FakeSetting setting{.value = "auto"};
  SettingsPicker<std::string> picker(u"Decimal separator", std::nullopt, setting.binding(),
                                     separators);
  // With three options the valid indices are 0 to 2. The values next to both ends and the largest
  // int must be ignored without a write.
  for (const int index : {-1, 3, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(index);
    picker.chooseItem(index);
    EXPECT_EQ(setting.writes, 0);
    EXPECT_EQ(setting.value, "auto");
  }
  picker.chooseItem(1);
  EXPECT_EQ(setting.value, ",");
  EXPECT_EQ(setting.writes, 1);
  EXPECT_EQ(picker.items().selectedIndex, 1);

  FakeSetting empty{.value = "auto"};
  SettingsPicker<std::string> nothing(u"Empty", std::nullopt, empty.binding(), {});
  // Without options there is nothing to select, which is shown as -1, and even index 0 is out of
  // range.
  EXPECT_EQ(nothing.items(), (PopUpItems{.titles = {}, .selectedIndex = -1}));
  nothing.chooseItem(0);
  EXPECT_EQ(empty.writes, 0);
}

TEST(SettingsPicker, rebuildsTheItemsOnlyWhenTheTitlesChange) {
  FakeSetting setting{.value = ","};
  SettingsPicker<std::string> picker(u"Decimal separator", std::nullopt, setting.binding(),
                                     separators);
  setting.value = ".";
  // The result is false, but the selection is still read again: the value is now a period, so the
  // index moves from 1 to 2.
  EXPECT_FALSE(picker.update(separators, setting.binding())) << "equal titles keep the items";
  EXPECT_EQ(picker.items().selectedIndex, 2);

  // The same titles in another order count as a change. The selection follows the value, not the
  // position, so the period stays selected and its index goes from 2 to 0.
  std::vector<Option> reordered = {separators[2], separators[0], separators[1]};
  EXPECT_TRUE(picker.update(reordered, setting.binding()));
  EXPECT_EQ(picker.items(),
            (PopUpItems{.titles = {"Period", "Automatic", "Comma"}, .selectedIndex = 0}));

  std::vector<Option> renamed = reordered;
  renamed[0].title = "Full stop";
  EXPECT_TRUE(picker.update(renamed, setting.binding()));
  EXPECT_EQ(picker.items().titles.front(), "Full stop");
  EXPECT_EQ(setting.writes, 0);
}

TEST(SettingsPicker, aChoiceWritesThroughTheLatestBinding) {
  FakeSetting first{.value = "auto"};
  FakeSetting second{.value = "auto"};
  SettingsPicker<std::string> picker(u"Decimal separator", std::nullopt, first.binding(),
                                     separators);
  // The titles are equal, so the items are kept, but the new binding must replace the old one all
  // the same. Otherwise the choice below would be written to the first setting.
  picker.update(separators, second.binding());
  picker.chooseItem(2);
  EXPECT_EQ(first.writes, 0);
  EXPECT_EQ(second.value, ".");
}

TEST(EqualizedSettingsPickerColumn, resolvesToTheWidestNaturalWidthOnceAndKeepsIt) {
  EqualizedSettingsPickerColumn column;
  int changes = 0;
  column.columnWidthChanged.connect([&changes] { ++changes; });
  EXPECT_EQ(column.columnWidth(), SettingsPickerColumnWidthKey::defaultValue);

  // No width is settled yet, so this pass returns the natural widths while it collects them. Their
  // maximum, 140, becomes the column width with one notification for all three reports.
  EXPECT_EQ(column.layOut({90, 140, 120}), (std::vector<double>{90, 140, 120}));
  EXPECT_EQ(column.columnWidth(), 140);
  EXPECT_EQ(changes, 1);

  // Framed pop-ups report nothing: a longer title later does not re-measure the column.
  EXPECT_EQ(column.layOut({90, 200, 120}), (std::vector<double>{140, 140, 140}));
  EXPECT_EQ(column.columnWidth(), 140);
  EXPECT_EQ(changes, 1);
}

TEST(EqualizedSettingsPickerColumn, ignoresReportsThatAreNotPositive) {
  EqualizedSettingsPickerColumn column;
  // A zero width, as from a pop-up that has not been measured, must not settle the column, because
  // the first accepted width is kept.
  EXPECT_EQ(column.layOut({0, 0}), (std::vector<double>{0, 0}));
  EXPECT_EQ(column.columnWidth(), std::nullopt);
  column.widthReported(std::numeric_limits<double>::quiet_NaN());
  column.widthReported(-5);
  EXPECT_EQ(column.columnWidth(), std::nullopt);
  EXPECT_EQ(column.layOut({}), std::vector<double>{});
  EXPECT_EQ(column.columnWidth(), std::nullopt);
}

TEST(EqualizedPickerWidth, outsideAColumnEveryPopUpKeepsItsNaturalWidth) {
  const EqualizedPickerWidth unframed{.columnWidth = SettingsPickerColumnWidthKey::defaultValue};
  EXPECT_EQ(unframed.layoutWidth(87), 87);
  EXPECT_EQ(unframed.reportedWidth(87), 87);
  // Once a width is set, the pop-up takes 140 instead of its own 87 and reports nothing, so its
  // size can't feed back into the column.
  const EqualizedPickerWidth framed{.columnWidth = 140};
  EXPECT_EQ(framed.layoutWidth(87), 140);
  EXPECT_EQ(framed.reportedWidth(87), std::nullopt);
}

}  // namespace
}  // namespace kestrow::rendered
