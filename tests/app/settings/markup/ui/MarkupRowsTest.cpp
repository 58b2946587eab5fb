/*
 * Runs the markup settings rows in a GTK window against a prefix mapping held in memory. binding()
 * gives a row a getter and a setter on stored_; a set replaces the mapping, counts it in writes_
 * and calls the observers, through which the rows made by add() hear of it, the writer included. A
 * test prepares stored_, adds its rows, calls show(), and focuses a field before typing, since a
 * focused field keeps its text while an unfocused one follows the mapping. Results are read from
 * the widgets and from stored_.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/settings/markup/ui/CalloutContentRow.h"
#include "app/settings/markup/ui/EditorOnlyRow.h"
#include "app/settings/markup/ui/EscapeRow.h"
#include "app/settings/markup/ui/PrefixFieldView.h"
#include "app/settings/markup/ui/UnifiedRow.h"
#include "app/settings/ui/SettingsToggleIndicator.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::settings::ui {
namespace {

using markup::ItemType;
using markup::PrefixMapping;
using rendered::test::pumpUntil;
using rendered::test::settle;

// The panel's part: the stored mapping, the writes it received, and every row told of each
// write, as the store's change notification does.
class MarkupRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  PrefixMappingBinding binding() {
    // The getter returns a copy, so a row changes its own mapping and hands the whole of it back
    // through set.
    return {.get = [this] { return stored_; },
            .set =
                [this](PrefixMapping mapping) {
                  // Stored before the observers run, so that a row rereading the mapping from
                  // mappingChanged() gets the new one.
                  stored_ = std::move(mapping);
                  ++writes_;
                  for (const auto& notify : observers_) notify();
                }};
  }

  template <class Row>
  Row& add(std::unique_ptr<Row> row) {
    Row& added = *row;
    // The captured reference stays valid because rows_ takes over the same heap object and keeps
    // it until the fixture ends; column_ merely parents it.
    observers_.push_back([&added] { added.mappingChanged(); });
    column_.append(added);
    rows_.push_back(std::move(row));
    return added;
  }

  void show() {
    column_.set_size_request(480, -1);
    window_.set_child(column_);
    window_.present();
    // The width stays 0 until the main loop has laid the window out, so this waits for it. A
    // failed ASSERT_ leaves just this helper, not the test, and needs the helper to return void.
    ASSERT_TRUE(pumpUntil([&] { return column_.get_width() >= 480; }, 20));
    settle();
  }

  // What typing into the field does: the entry's text changes under the user's hands.
  static void type(PrefixFieldView& field, const char* text) { field.set_text(text); }

  // A click as the button reports it (activation would wait for its press animation).
  static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

  static void focus(PrefixFieldView& field) {
    ASSERT_TRUE(field.grab_focus());
    settle();
    ASSERT_TRUE(field.hasFocusInside());
  }

  void blur(PrefixFieldView& field) {
    gtk_root_set_focus(GTK_ROOT(window_.gobj()), nullptr);
    settle();
    ASSERT_FALSE(field.hasFocusInside());
  }

  // The third argument is false for plain text alone, the row that the help-text test expects to
  // have neither a prefix field nor an indicator.
  UnifiedRow& unifiedRow(ItemType type, ContentRowFlags flags = {},
                         ContentRowActions actions = {}) {
    return add(std::make_unique<UnifiedRow>(type, flags, type != ItemType::plainText, binding(),
                                            std::move(actions), themes::Theme::fallback()));
  }

  PrefixMapping stored_ = PrefixMapping::defaultMapping();
  int writes_ = 0;
  std::vector<std::function<void()>> observers_;
  std::vector<std::unique_ptr<Gtk::Widget>> rows_;
  Gtk::Window window_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL};
};

TEST_F(MarkupRowsTest, theTaskFieldStoresOnlyAcceptedChanges) {
  UnifiedRow& task = unifiedRow(ItemType::task);
  show();
  PrefixFieldView& field = *task.prefixField();
  EXPECT_EQ(field.get_text(), "+");
  focus(field);

  struct Case {
    const char* typed;
    const char* shown;
    bool isError;
  };
  // The cases run one after another in the same focused field, and none may write. "!" with a
  // combining accent is one visible character of two code points: it is kept whole and refused,
  // not cut to "!". The last two are no errors: "+" is the task's own stored prefix, and an empty
  // field is an edit in progress.
  const Case refused[] = {{"a", "a", true},
                          {"5", "5", true},
                          {" ", " ", true},
                          {"\\", "\\", true},
                          {"é", "é", true},
                          {"!", "!", true},
                          {"!\u0301", "!\u0301", true},
                          {"+", "+", false},
                          {"", "", false}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.typed);
    type(field, c.typed);
    EXPECT_EQ(field.get_text(), c.shown);
    EXPECT_EQ(field.isError(), c.isError);
    EXPECT_EQ(field.has_css_class("kestrow-error"), c.isError);
    EXPECT_EQ(writes_, 0);
    EXPECT_EQ(stored_, PrefixMapping::defaultMapping());
  }

  // "?x" is cut to its first character, "?", and stored with one write, although the field's text
  // changes twice.
  type(field, "?x");
  EXPECT_EQ(field.get_text(), "?");
  EXPECT_FALSE(field.isError());
  EXPECT_EQ(writes_, 1);
  EXPECT_EQ(stored_.prefixForType(ItemType::task), u"?");

  // Emptied, the field shows the stored prefix again once focus leaves.
  type(field, "");
  EXPECT_EQ(writes_, 1);
  blur(field);
  EXPECT_EQ(field.get_text(), "?");
}

TEST_F(MarkupRowsTest, returnEndsTheEditAndShowsTheStoredPrefix) {
  UnifiedRow& task = unifiedRow(ItemType::task);
  show();
  PrefixFieldView& field = *task.prefixField();
  focus(field);
  type(field, "a");
  EXPECT_TRUE(field.isError());
  // The refused "a" was not stored, so ending the edit brings back "+" and takes the error away.
  // Unlike with blur(), the row itself has to give up the focus here.
  g_signal_emit_by_name(field.gobj(), "activate");  // Return
  settle();
  EXPECT_FALSE(field.hasFocusInside());
  EXPECT_EQ(field.get_text(), "+");
  EXPECT_FALSE(field.isError());
}

TEST_F(MarkupRowsTest, anotherRowsChangeReachesEveryUnfocusedField) {
  UnifiedRow& task = unifiedRow(ItemType::task);
  UnifiedRow& bullet = unifiedRow(ItemType::bullet);
  UnifiedRow& numbered = unifiedRow(ItemType::numbered);
  show();
  focus(*numbered.prefixField());
  type(*numbered.prefixField(), "");
  // Changed elsewhere: the task takes the bullet's "*" after the bullet moved to ";".
  PrefixMapping changed = stored_;
  // The bullet gives up "*" before the task takes it, so that the mapping does not hold it twice
  // in between.
  ASSERT_TRUE(changed.setPrefixForType(u";", ItemType::bullet));
  ASSERT_TRUE(changed.setPrefixForType(u"*", ItemType::task));
  // The observers run inside this call, so the fields can be read right after it without settle().
  binding().set(changed);
  EXPECT_EQ(task.prefixField()->get_text(), "*");
  EXPECT_EQ(bullet.prefixField()->get_text(), ";");
  // The focused field keeps what the user typed until focus leaves it.
  EXPECT_EQ(numbered.prefixField()->get_text(), "");
  blur(*numbered.prefixField());
  EXPECT_EQ(numbered.prefixField()->get_text(), "%");
}

TEST_F(MarkupRowsTest, aStoredEntryOfSeveralCharactersIsCutWhenTheRowComesOnScreen) {
  // The entries are edited raw and put back through the constructor, which takes a value of two
  // characters as it is.
  PrefixMapping::Entries entries = stored_.mapping();
  entries[u"numbered"] = u"%!";
  entries[u"escape"] = u"|~";
  stored_ = PrefixMapping(std::move(entries));
  UnifiedRow& numbered = unifiedRow(ItemType::numbered);
  auto& escape = add(std::make_unique<EscapeRow>(binding(), themes::Theme::fallback()));
  show();
  // One write from each row: "%!" becomes "%" and "|~" becomes "|". The second write has to start
  // from the result of the first, or it would bring the uncut entry back.
  EXPECT_EQ(writes_, 2);
  EXPECT_EQ(stored_.prefixForType(ItemType::numbered), u"%");
  EXPECT_EQ(stored_.mapping().at(u"escape"), u"|");
  EXPECT_EQ(numbered.prefixField()->get_text(), "%");
  EXPECT_FALSE(numbered.prefixField()->isError());
  EXPECT_FALSE(escape.prefixField().isError());
}

TEST_F(MarkupRowsTest, theEscapeCharacterIsInUseAndARefusedStoredEntryIsNotRewritten) {
  stored_.setEscapeCharacter(u"?");
  PrefixMapping::Entries entries = stored_.mapping();
  // Cutting "ab" would leave "a", a letter, which the task field test shows being refused. The
  // entry therefore stays as stored and its field shows the error.
  entries[u"highlight"] = u"ab";
  stored_ = PrefixMapping(std::move(entries));
  const PrefixMapping before = stored_;
  UnifiedRow& bullet = unifiedRow(ItemType::bullet);
  UnifiedRow& highlight = unifiedRow(ItemType::highlight);
  show();
  EXPECT_TRUE(highlight.prefixField()->isError());
  EXPECT_FALSE(bullet.prefixField()->isError());
  focus(*bullet.prefixField());
  // "?" is accepted by the task field in an earlier test; here it is the escape character and so
  // counts as taken.
  type(*bullet.prefixField(), "?");
  EXPECT_TRUE(bullet.prefixField()->isError());
  blur(*bullet.prefixField());
  EXPECT_EQ(writes_, 0);
  EXPECT_EQ(stored_, before);
  EXPECT_EQ(stored_.prefixForType(ItemType::highlight), u"ab");
}

TEST_F(MarkupRowsTest, helpTextsFollowTheFlagsThePanelPassesBack) {
  int visibilityClicks = 0;
  int disableClicks = 0;
  UnifiedRow& writeTo = unifiedRow(ItemType::writeTo, {.isDraggable = true},
                                   {.onToggleVisibility = [&] { ++visibilityClicks; },
                                    .onToggleDisabled = [&] { ++disableClicks; }});
  UnifiedRow& plain = unifiedRow(ItemType::plainText);
  show();
  EXPECT_EQ(writeTo.visibilityButton().get_tooltip_text(), "Hide Write To");
  EXPECT_EQ(writeTo.upliftButton().get_tooltip_text(), "Group Write To at top");
  EXPECT_EQ(writeTo.downcastButton().get_tooltip_text(), "Group Write To at bottom");
  ASSERT_NE(writeTo.indicator(), nullptr);
  EXPECT_EQ(writeTo.indicator()->help(), "Disable Write To");

  // Clicks only ask: nothing changes until the panel passes the new flags.
  click(writeTo.visibilityButton());
  click(*writeTo.indicator());
  EXPECT_EQ(visibilityClicks, 1);
  EXPECT_EQ(disableClicks, 1);
  EXPECT_EQ(writeTo.visibilityButton().get_tooltip_text(), "Hide Write To");

  // setFlags() takes the whole set, so isDraggable is given again; a flag left out falls back to
  // its default.
  writeTo.setFlags({.isDraggable = true, .isHidden = true, .isUplifted = true, .isDisabled = true});
  EXPECT_EQ(writeTo.visibilityButton().get_tooltip_text(), "Show Write To");
  EXPECT_EQ(writeTo.upliftButton().get_tooltip_text(), "Show Write To inline");
  EXPECT_EQ(writeTo.indicator()->help(), "Enable Write To");
  EXPECT_FALSE(writeTo.indicator()->isEnabled());
  EXPECT_FALSE(writeTo.prefixField()->get_sensitive());
  EXPECT_NEAR(writeTo.nameLabel().get_opacity(), 0.35, 0.01);
  EXPECT_TRUE(writeTo.visibilityButton().get_sensitive());

  EXPECT_EQ(plain.prefixField(), nullptr);
  EXPECT_EQ(plain.indicator(), nullptr);
  EXPECT_EQ(plain.nameLabel().get_text(), "Plain Text");
  // An opacity of 0 leaves the handle's place in the layout, which hiding it would not.
  EXPECT_DOUBLE_EQ(plain.handle().get_opacity(), 0.0);
}

TEST_F(MarkupRowsTest, aCalloutWithoutANameShowsItsBuiltInDefault) {
  markup::CalloutDefinition unnamed = markup::CalloutDefinition::highlight();
  auto& highlight =
      add(std::make_unique<CalloutContentRow>(u"highlight", unnamed, ContentRowFlags{}, binding(),
                                              ContentRowActions{}, themes::Theme::fallback()));
  // The same definition under an id with no built-in name: the label is empty and the help text
  // ends after "Disable ".
  unnamed.id = u"x1";
  auto& custom =
      add(std::make_unique<CalloutContentRow>(u"x1", unnamed, ContentRowFlags{}, binding(),
                                              ContentRowActions{}, themes::Theme::fallback()));
  show();
  EXPECT_EQ(highlight.nameLabel().get_text(), "Important");
  EXPECT_EQ(custom.nameLabel().get_text(), "");
  EXPECT_EQ(custom.indicator()->help(), "Disable ");
  // A callout without an entry gets one from its field.
  EXPECT_EQ(custom.prefixField()->get_text(), "");
  focus(*custom.prefixField());
  type(*custom.prefixField(), "|");
  EXPECT_EQ(stored_.calloutPrefix(u"x1"), kf::Text(u"|"));
  type(*custom.prefixField(), "+");
  EXPECT_TRUE(custom.prefixField()->isError());
  EXPECT_EQ(stored_.calloutPrefix(u"x1"), kf::Text(u"|"));
}

TEST_F(MarkupRowsTest, theEditorOnlyRowNamesARefusedCharacter) {
  int toggles = 0;
  auto& heading = add(std::make_unique<EditorOnlyRow>(
      ItemType::heading, false, binding(), [&] { ++toggles; }, themes::Theme::fallback()));
  show();
  EXPECT_EQ(heading.nameLabel().get_text(), "Heading");
  EXPECT_EQ(heading.indicator().help(), "Disable Heading");
  focus(heading.prefixField());
  // The backslash is the default escape character, so the heading may not take it.
  type(heading.prefixField(), "\\");
  EXPECT_EQ(heading.messageLabel().get_text(), "Duplicate or invalid");
  EXPECT_EQ(writes_, 0);
  type(heading.prefixField(), ";");
  EXPECT_EQ(heading.messageLabel().get_text(), "");
  EXPECT_EQ(stored_.prefixForType(ItemType::heading), u";");

  // The click calls the callback and no more; the row changes when setDisabled() is called. Its
  // prefix ";" stays stored while it is disabled.
  click(heading.indicator());
  EXPECT_EQ(toggles, 1);
  heading.setDisabled(true);
  EXPECT_EQ(heading.indicator().help(), "Enable Heading");
  EXPECT_FALSE(heading.prefixField().get_sensitive());
  EXPECT_NEAR(heading.nameLabel().get_opacity(), 0.35, 0.01);
  EXPECT_EQ(stored_.prefixForType(ItemType::heading), u";");
}

TEST_F(MarkupRowsTest, theEscapeRowSwitchesEscapingOffAndBackToTheBackslash) {
  auto& escape = add(std::make_unique<EscapeRow>(binding(), themes::Theme::fallback()));
  show();
  EXPECT_EQ(escape.nameLabel().get_text(), "Escape");
  EXPECT_EQ(escape.prefixField().get_text(), "\\");
  EXPECT_EQ(escape.indicator().help(), "Disable Escape");
  focus(escape.prefixField());
  type(escape.prefixField(), "+");
  EXPECT_EQ(escape.messageLabel().get_text(), "Invalid character");
  EXPECT_EQ(writes_, 0);
  type(escape.prefixField(), "?");
  EXPECT_EQ(escape.messageLabel().get_text(), "");
  EXPECT_EQ(stored_.escapeCharacter(), kf::Text(u"?"));
  blur(escape.prefixField());

  // Unlike the heading's, this click writes by itself: it removes the escape key from the mapping,
  // and the row turns off. The "?" is lost with the entry, so the next click stores the default
  // backslash, not "?".
  click(escape.indicator());
  EXPECT_FALSE(stored_.mapping().contains(kf::Text(markup::escapeKey)));
  EXPECT_TRUE(escape.isOff());
  EXPECT_EQ(escape.prefixField().get_text(), "\\");
  EXPECT_FALSE(escape.prefixField().get_sensitive());
  EXPECT_NEAR(escape.nameLabel().get_opacity(), 0.35, 0.01);
  EXPECT_EQ(escape.indicator().help(), "Enable Escape");

  click(escape.indicator());
  EXPECT_EQ(stored_.escapeCharacter(), kf::Text(u"\\"));
  EXPECT_FALSE(escape.isOff());
  EXPECT_TRUE(escape.prefixField().get_sensitive());
}

}  // namespace
}  // namespace kestrow::settings::ui
