#include <string>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/settings/ui/ControlNaming.h"
#include "app/settings/ui/PickerMenuButton.h"
#include "app/settings/ui/SettingsPickerRow.h"
#include "platform/base/Text.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/settings/ui/ShownWidgetTest.h"

namespace kestrow::settings::ui {
namespace {

// What a screen reader hears from a picker: the button inside it takes the focus, so that
// button carries the row's title as its name and the shown value as its description.
class SettingsPickerNamesTest : public test::ShownWidgetTest {
 protected:
  // Empty when `widget`'s `property` reads `value`, else what GTK reports.
  static std::string mismatch(Gtk::Widget& widget, GtkAccessibleProperty property,
                              const std::string& value) {
    char* wrong =
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), property, value.c_str());
    std::string report = wrong == nullptr ? "" : wrong;
    g_free(wrong);
    return report;
  }

  // The inner button's name and description, checked together.
  static void expectHeard(Gtk::Widget& outer, const std::string& name,
                          const std::string& description) {
    Gtk::Widget* button = focusedButtonOf(outer);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->get_focusable() || button->get_can_focus());
    // Widgets labelling it would be read in place of its label.
    EXPECT_FALSE(gtk_test_accessible_has_relation(GTK_ACCESSIBLE(button->gobj()),
                                                  GTK_ACCESSIBLE_RELATION_LABELLED_BY));
    EXPECT_EQ(mismatch(*button, GTK_ACCESSIBLE_PROPERTY_LABEL, name), "");
    EXPECT_EQ(mismatch(*button, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description), "");
  }
};

const rendered::PickerMenu styles = {
    {.heading = std::nullopt,
     .items = {{.title = "Flat", .value = "flat"}, {.title = "Cards", .value = "sheets"}}}};

TEST_F(SettingsPickerNamesTest, aMenuPickerReadsItsNameAndFollowsTheChosenTitle) {
  std::string stored;
  PickerMenuButton picker("Section style", styles, "flat",
                          [&](const std::string& value) { stored = value; });
  show(picker);
  expectHeard(picker, "Section style", "Flat");

  picker.choose("sheets");
  EXPECT_EQ(stored, "sheets");
  expectHeard(picker, "Section style", "Cards");

  // A value no item has changes nothing, neither the setting nor what is heard.
  picker.choose("nowhere");
  EXPECT_EQ(stored, "sheets");
  expectHeard(picker, "Section style", "Cards");
}

TEST_F(SettingsPickerNamesTest, aValueNoItemHasIsHeardAsItself) {
  PickerMenuButton picker("Editor font family", styles, "Gone Mono", nullptr);
  show(picker);
  expectHeard(picker, "Editor font family", "Gone Mono");
}

TEST_F(SettingsPickerNamesTest, aDropDownRowReadsItsTitleAndTheShownChoice) {
  std::string stored = "dot";
  rendered::SettingsPicker<std::string> picker(
      kf::toUtf16("Decimal separator:"), kf::toUtf16("Used in math output"),
      {.get = [&] { return stored; }, .set = [&](std::string value) { stored = std::move(value); }},
      {{.title = "Automatic", .value = "auto"},
       {.title = ". (1.5)", .value = "dot"},
       {.title = ", (1,5)", .value = "comma"}});
  SettingsPickerRow row(std::move(picker), themes::Theme::fallback(), nullptr, nullptr);
  show(row);
  expectHeard(row.dropDown(), "Decimal separator", ". (1.5)");

  // Chosen in the list.
  ASSERT_TRUE(row.choose(", (1,5)"));
  EXPECT_EQ(stored, "comma");
  expectHeard(row.dropDown(), "Decimal separator", ", (1,5)");

  // Changed elsewhere, then brought in line.
  stored = "auto";
  row.refresh();
  expectHeard(row.dropDown(), "Decimal separator", "Automatic");
}

TEST(ControlNamingTest, aRowTitleLosesItsColonAsAName) {
  struct Case {
    std::string title;
    std::string name;
  };
  for (const Case& c :
       {Case{"Family:", "Family"}, Case{"Size: ", "Size"}, Case{"Paper style", "Paper style"},
        Case{"", ""}, Case{":", ""}, Case{"Time: 12:00", "Time: 12:00"}}) {
    EXPECT_EQ(titleAsName(c.title), c.name) << c.title;
  }
}

}  // namespace
}  // namespace kestrow::settings::ui
