/*
 * Runs the appearance popover and the toolbar that hosts it as real GTK widgets over a defaults
 * store. The popover tests seed the store or leave it empty, open a panel, and compare its
 * sliders, labels and picker titles with what is stored. Opening must leave stored sizes and
 * widths alone, even those a slider cannot reach, whereas moving a control writes its key at once.
 * The last test puts the toolbar in a window and checks who opens and closes the panel.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "app/rendered/toolbar/ui/AppearanceControlsPopover.h"
#include "app/rendered/toolbar/ui/VaultRenderedPaneToolbar.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::rendered::ui {
namespace {

using test::settle;

// After a panel opens on an empty store each of these must still be absent, not merely equal to
// its default.
const char* const appearanceKeys[] = {
    "renderedFontSize",        "renderedFontFamily",   "useContentSpecificFonts",
    "renderedContentMaxWidth", "renderedSurfaceStyle", "editorFontSize",
    "editorFontFamily",        "editorPaperStyle",     "showLineNumbers"};

class AppearanceControlsPopoverTest : public ::testing::Test {
 protected:
  // No Gtk::Application runs here, so GTK and gtkmm's wrapper types are set up by hand, once,
  // before a test makes its first widget. gtk_init ends the process when there is no display to
  // open.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The panel goes on writing to store_ while it lives. Tests keep it in a local, which is gone
  // before the fixture's members are.
  std::unique_ptr<AppearanceControlsPopover> open() {
    return std::make_unique<AppearanceControlsPopover>(store_, fonts_, themes::Theme::fallback());
  }

  // The process id keeps test processes that run side by side from sharing one store.
  kf::Defaults store_{"test", std::filesystem::temp_directory_path() /
                                  ("kestrow-appearance-" + std::to_string(::getpid()))};
  // A fixed pair of families, one monospaced and one serif, so the pickers do not depend on the
  // fonts of the machine.
  settings::FontCatalog fonts_{[] { return std::set<std::string>{"Fira Code", "Literata"}; }};
};

TEST_F(AppearanceControlsPopoverTest, opensOnTheDefaultsAndWritesNothing) {
  int writes = 0;
  store_.changed.connect([&](const std::string&) { ++writes; });
  const auto panel = open();
  EXPECT_EQ(panel->renderedSizeText().get_text(), "15 pt");
  EXPECT_EQ(panel->editorSizeText().get_text(), "16 pt");
  EXPECT_EQ(panel->widthValueText().get_text(), "Full");
  // With no width stored the slider rests at its upper end, 1200, which the label words as Full.
  EXPECT_EQ(panel->widthSlider().get_value(), 1200);
  EXPECT_EQ(panel->pickerTitles(),
            (std::vector<std::string>{"System Font", "Flat", "System Monospaced", "None"}));
  // There is no sans-serif group: neither of the fixture's two families belongs to it, and a group
  // without fonts is left out.
  EXPECT_EQ(panel->renderedFontItems().size(), 3u);  // system, monospaced, serif
  EXPECT_EQ(panel->renderedFontItems()[2].heading, "Serif");
  EXPECT_EQ(writes, 0);
  for (const char* key : appearanceKeys) EXPECT_EQ(store_.object(key), std::nullopt) << key;
}

TEST_F(AppearanceControlsPopoverTest, oddStoredValuesShowAsStoredAndOnlyAGoneFontIsReset) {
  store_.set("renderedContentMaxWidth", kf::PlistValue(300.0));
  store_.set("renderedFontSize", kf::PlistValue(15.5));
  store_.set("editorFontSize", kf::PlistValue(99.0));
  store_.set("renderedFontFamily", kf::PlistValue("Gone Sans"));
  store_.set("editorFontFamily", kf::PlistValue("Fira Code"));
  const auto panel = open();
  // The stored 300 lies below the slider's lower end of 480, so the slider stops there while the
  // label still tells 300.
  EXPECT_EQ(panel->widthSlider().get_value(), 480);
  EXPECT_EQ(panel->widthValueText().get_text(), "300 pt");
  // The label shows whole points: 15.5 reads as 15 pt, yet the half must survive in the store, as
  // checked further down.
  EXPECT_EQ(panel->renderedSizeText().get_text(), "15 pt");
  // Beyond the slider's end: the slider stops there, the text tells the stored size.
  EXPECT_EQ(panel->editorSizeText().get_text(), "99 pt");
  EXPECT_EQ(panel->editorSizeSlider().get_value(), 32);
  // The catalogue does not offer "Gone Sans": it goes back to the system font.
  EXPECT_EQ(panel->pickerTitles()[0], "System Font");
  // Only the system font is left in the first group; the missing family is not added as an extra
  // choice.
  EXPECT_EQ(panel->renderedFontItems().front().items.size(), 1u);
  EXPECT_EQ(panel->pickerTitles()[2], "Fira Code");
  // Runs pending main loop work first, so the store checks below see the font's reset and would
  // also catch a late write to the other keys.
  settle();
  EXPECT_EQ(store_.stringForKey("renderedFontFamily"), "");
  EXPECT_EQ(store_.stringForKey("editorFontFamily"), "Fira Code");
  EXPECT_EQ(store_.storedDouble("renderedContentMaxWidth"), 300.0);
  EXPECT_EQ(store_.storedDouble("renderedFontSize"), 15.5);
  EXPECT_EQ(store_.storedDouble("editorFontSize"), 99.0);
}

// As in the settings: a slider stops at its end, its label tells what is stored.
TEST_F(AppearanceControlsPopoverTest, valuesBeyondTheSlidersShowAsStoredWithTheSliderAtItsEnd) {
  struct Case {
    const char* key;
    double stored;
    // Pointers to the panel's accessors let a row name the slider and the label that belong to its
    // key.
    Gtk::Scale& (AppearanceControlsPopover::*slider)();
    Gtk::Label& (AppearanceControlsPopover::*text)();
    double sliderValue;
    const char* label;
  };
  // Sizes stop at 8 or 32. The negative width is the odd one: it puts the slider at the full end,
  // 1200, not at the lower end as a small positive width does.
  const Case cases[] = {
      {"renderedFontSize", 2, &AppearanceControlsPopover::renderedSizeSlider,
       &AppearanceControlsPopover::renderedSizeText, 8, "2 pt"},
      {"renderedFontSize", 64, &AppearanceControlsPopover::renderedSizeSlider,
       &AppearanceControlsPopover::renderedSizeText, 32, "64 pt"},
      {"editorFontSize", 3, &AppearanceControlsPopover::editorSizeSlider,
       &AppearanceControlsPopover::editorSizeText, 8, "3 pt"},
      {"renderedContentMaxWidth", -50, &AppearanceControlsPopover::widthSlider,
       &AppearanceControlsPopover::widthValueText, 1200, "-50 pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
    store_.set(c.key, kf::PlistValue(c.stored));
    const auto panel = open();
    EXPECT_EQ(((*panel).*c.slider)().get_value(), c.sliderValue);
    EXPECT_EQ(((*panel).*c.text)().get_text(), c.label);
    EXPECT_EQ(store_.storedDouble(c.key), c.stored) << "opening writes nothing";
    // Leaves the store empty again, so the next row opens with its own value alone.
    store_.remove(c.key);
  }
}

TEST_F(AppearanceControlsPopoverTest, everyControlWritesItsKeyAtOnce) {
  const auto panel = open();
  panel->renderedSizeSlider().set_value(20);
  EXPECT_EQ(store_.storedDouble("renderedFontSize"), 20.0);
  EXPECT_EQ(panel->renderedSizeText().get_text(), "20 pt");
  // 1197 is close enough to the end to snap to 1200, and full width is stored as 0, not as 1200.
  panel->widthSlider().set_value(1200 - 3);
  EXPECT_EQ(store_.storedDouble("renderedContentMaxWidth"), 0.0);
  EXPECT_EQ(panel->widthValueText().get_text(), "Full");
  // 651 snaps to 660, and the store, the label and the slider itself must all agree on the snapped
  // value.
  panel->widthSlider().set_value(651);
  EXPECT_EQ(store_.storedDouble("renderedContentMaxWidth"), 660.0);
  EXPECT_EQ(panel->widthValueText().get_text(), "660 pt");
  EXPECT_EQ(panel->widthSlider().get_value(), 660);

  panel->choose("renderedFontFamily", "Literata");
  panel->choose("editorPaperStyle", "graph");
  panel->choose("renderedSurfaceStyle", "spine");
  // A family the catalogue does not offer is refused: the key is not written and stays absent.
  panel->choose("editorFontFamily", "Not Offered");
  EXPECT_EQ(store_.stringForKey("renderedFontFamily"), "Literata");
  EXPECT_EQ(store_.stringForKey("editorPaperStyle"), "graph");
  EXPECT_EQ(store_.stringForKey("renderedSurfaceStyle"), "spine");
  EXPECT_EQ(store_.object("editorFontFamily"), std::nullopt);
  EXPECT_EQ(panel->pickerTitles()[0], "Literata");
  EXPECT_EQ(panel->pickerTitles()[3], "Graph");
}

TEST_F(AppearanceControlsPopoverTest, theToolbarOpensAFreshPanelAndHidesWhatHasNoNote) {
  NoteRenderHost host(4);
  int toggles = 0;
  // Most services are left empty, which the model has to accept; without a source of destination
  // names the export control stays hidden.
  RenderedPaneToolbarModel model(ToolbarServices{
      .host = &host,
      .isTextPaneShown = [] { return true; },
      .toggleTextPane = {},
      .isAppearanceOpen = {},
      .toggleAppearance = [&] { ++toggles; },
      .restartTimers = {},
      .copyRendered = {},
      .copySource = {},
      .exportDestinationNames = {},
      .exportNote = {},
  });
  int dismissed = 0;
  Gtk::Window window;
  auto toolbar = std::make_unique<VaultRenderedPaneToolbar>(
      VaultRenderedPaneToolbar::Services{.model = &model,
                                         .store = &store_,
                                         .fonts = &fonts_,
                                         .theme = themes::Theme::fallback(),
                                         .appearanceDismissed = [&] { ++dismissed; }});
  window.set_child(*toolbar);
  window.present();
  settle();
  EXPECT_TRUE(toolbar->button(ToolbarControl::textPane).get_visible());
  EXPECT_EQ(toolbar->button(ToolbarControl::textPane).get_tooltip_text(), "Hide Text Pane");
  EXPECT_FALSE(toolbar->button(ToolbarControl::collapse).get_visible());
  EXPECT_FALSE(toolbar->button(ToolbarControl::restartTimers).get_visible());
  EXPECT_FALSE(toolbar->button(ToolbarControl::exportNote).get_visible());

  // The click only asks for a toggle through the model. The panel does not open by itself; whoever
  // owns the toolbar answers with setAppearanceOpen, as the next step does.
  g_signal_emit_by_name(toolbar->button(ToolbarControl::appearance).gobj(), "clicked");
  EXPECT_EQ(toggles, 1);
  toolbar->setAppearanceOpen(true);
  settle();
  ASSERT_NE(toolbar->appearanceControls(), nullptr);
  EXPECT_TRUE(toolbar->isAppearanceOpen());
  // Closed by the window: it is not reported back as a dismissal.
  toolbar->setAppearanceOpen(false);
  settle();
  // Closing drops the panel instead of hiding it, so the next opening has to build a new one from
  // the store.
  EXPECT_EQ(toolbar->appearanceControls(), nullptr);
  EXPECT_EQ(dismissed, 0);
  // The toolbar is declared after the window and so destroyed before it; it is taken out of the
  // window first.
  window.unset_child();
}

}  // namespace
}  // namespace kestrow::rendered::ui
