/*
 * Builds the export settings screens as widgets and checks them against the record reloaded from
 * the defaults: form controls, chooser, welcome screen, destination cards, the panel that moves
 * between them, and the setup screen with its options. The fixture holds the defaults, a secrets
 * map and a dismiss stack, and the screens reach them through ports whose lambdas capture the
 * fixture. Tests that depend on an allocated size or a mapped state show their widget in the
 * window and wait for it; others build it off screen and read its properties. Those that put a
 * panel or setup screen in the window unset it before they end, while the ports' data still
 * exists.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/image.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/folder/DestinationSummary.h"
#include "app/export/settings/ExportChooserPresentation.h"
#include "app/export/settings/ui/AdaptiveColumns.h"
#include "app/export/settings/ui/ExportDestinationCard.h"
#include "app/export/settings/ui/ExportDestinationChooserView.h"
#include "app/export/settings/ui/ExportDestinationListView.h"
#include "app/export/settings/ui/ExportDestinationSetupView.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportOptionSections.h"
#include "app/export/settings/ui/ExportSettingsCss.h"
#include "app/export/settings/ui/ExportSettingsPanel.h"
#include "app/export/settings/ui/ExportSetupOptionsView.h"
#include "app/export/settings/ui/ExportSetupStepBox.h"
#include "app/export/settings/ui/ExportWelcomeView.h"
#include "app/export/ui/ExportAppTile.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/shell/DismissStack.h"
#include "platform/base/Defaults.h"
#include "platform/base/Stream.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::exporting::ui {
namespace {

using interchange::ExportPreset;
using rendered::test::pumpUntil;
using rendered::test::settle;

// The handlers have run by the time this returns, so a test can read what a click opened, such as
// panel->chooser(), on the next line.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

class ExportSettingsViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Replaces the window's child and waits until the widget has a width, since sizes and mapped
  // states mean nothing before that. The fatal assertion leaves only this function, so a calling
  // test goes on after a failure here.
  void show(Gtk::Widget& widget, int width) {
    window_.set_default_size(width, 700);
    window_.set_child(widget);
    window_.present();
    ASSERT_TRUE(pumpUntil([&] { return widget.get_width() > 0; }, 20));
    settle();
  }

  // Reloads on every call, so the result shows what was really saved and not what a model still
  // holds. It is a copy: changing it changes nothing in the store.
  std::vector<ExportDestination> stored() {
    return ExportDestinationStore::load(defaults_).destinations();
  }

  // Each call gives new ports, but they all point at this fixture's fields, so anything built from
  // them must go before the fixture does. Some tests take only the cardPorts part and fill in what
  // they need, such as sendTestNote.
  ExportSettingsPanel::Inputs panelInputs() {
    return {
        .defaults = &defaults_,
        .feedback = &feedback_,
        .dismissStack = &dismissStack_,
        .listPorts = {.removeStoredCredentials =
                          [this](const kf::Uuid& uuid) { removedCredentials_.push_back(uuid); },
                      .chooseFolder = nullptr},
        .cardPorts = {
            .feedback = &feedback_,
            .todoistConnected = [](const kf::Uuid&) { return false; },
            .keychainToken = [this](const std::string& account) -> std::optional<std::string> {
              // The card and the setup look in the same map but report a missing account
              // differently: nullopt here, a default CredentialRead there.
              const auto found = secrets_.find(account);
              if (found == secrets_.end()) return std::nullopt;
              return found->second;
            },
            .sendTestNote = nullptr,
            .resolveBookmark = nullptr},
        .shortcut = u"Ctrl+E",
        .setupPorts = [this](ExportDestinationStoreBinding store) {
          // The panel hands in its own store binding, so the setup writes where the panel reads.
          return ExportSetupPorts{
              .store = std::move(store),
              .readCredential =
                  [this](const std::string& account) {
                    const auto found = secrets_.find(account);
                    if (found == secrets_.end()) return CredentialRead{};
                    return CredentialRead{.status = CredentialRead::Status::present,
                                          .text = found->second};
                  },
              .saveCredential = [this](const std::string& account,
                                       const std::string& text) { secrets_[account] = text; },
              .deleteCredential = [this](const std::string& account) { secrets_.erase(account); },
              .todoistConnected = nullptr,
              .flag = nullptr,
              .exportError = nullptr,
              .chooseFolder = [this]() -> kf::Task<std::optional<ChosenFolder>> {
                // Read when the picker runs, not when the ports are made, so a test sets
                // chosenFolder_ just before the click. Left unset, it answers with no folder.
                co_return chosenFolder_;
              },
              .resolveBookmark = nullptr,
          };
        }};
  }

  Gtk::Window window_;
  kf::Defaults defaults_{"export-views", std::filesystem::temp_directory_path() / "kestrow-none"};
  ActionFeedback feedback_;
  shell::DismissStack dismissStack_;
  // The uuids whose credentials the list asked to delete, in the order of the requests. Nothing is
  // erased from secrets_ by that port.
  std::vector<kf::Uuid> removedCredentials_;
  std::optional<ChosenFolder> chosenFolder_;
  // The keyring both the cards and the setup read.
  std::map<std::string, std::string> secrets_;
};

// Every symbol these screens draw has an icon the toolkit finds, the tiles' glyphs included.
TEST_F(ExportSettingsViewsTest, everySymbolOfTheScreensResolves) {
  // Symbols the screens name themselves. Those of the tiles are added from the presets below, so a
  // new preset is covered without a change here.
  std::set<std::string> used{"chevron.left",
                             "xmark",
                             "info.circle.fill",
                             "checkmark.circle.fill",
                             "exclamationmark.triangle.fill",
                             "square.and.arrow.up"};
  for (const ExportPreset preset : interchange::allExportPresets()) {
    const TileGlyph glyph = tileGlyph(preset);
    // A glyph that is not a system symbol has no icon to look up, so it is left out.
    if (glyph.isSystemSymbol) used.insert(kf::toUtf8(glyph.glyph));
  }
  const std::vector<std::string_view> known = rendered::ui::knownSymbolNames();
  const std::set<std::string_view> knownSet(known.begin(), known.end());
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  // Two checks for each name, because a symbol can be in the application's table while the icon it
  // maps to is absent from the icon theme. Every failure is reported, not just the first.
  for (const std::string& name : used) {
    EXPECT_TRUE(knownSet.contains(name)) << name;
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, rendered::ui::symbolIconName(name).c_str())) << name;
  }
}

TEST_F(ExportSettingsViewsTest, theTileDrawsTheShareSymbolWithoutAPreset) {
  ExportAppTile tile(std::nullopt, 40);
  EXPECT_EQ(tile.glyph(), (TileGlyph{u"square.and.arrow.up", true}));
  EXPECT_EQ(tile.color(), (TileColor{142, 142, 147}));
  // The same tile is given a preset afterwards, so the look must be worked out again and not kept
  // from construction.
  tile.setPreset(ExportPreset::appleNotesShortcut);
  EXPECT_EQ(tile.look().glyphColor, opaqueColor(122, 91, 0));
}

TEST_F(ExportSettingsViewsTest, theFormControlsShowAndWriteThroughTheirBindings) {
  // Declared before the field, whose binding holds a reference to it, so it is destroyed after the
  // field.
  kf::Text stored = u"space";
  ExportStyledTextField field(
      u"Craft Deeplink", u"Paste a deeplink from Craft",
      {.get = [&] { return stored; }, .set = [&](const kf::Text& text) { stored = text; }});
  EXPECT_EQ(std::string(field.entry().get_text()), "space");
  EXPECT_EQ(std::string(field.entry().get_placeholder_text()), "Paste a deeplink from Craft");
  // Setting the text writes through the binding at once: no focus change, Enter or turn of the
  // main loop comes between this and the check.
  field.entry().set_text("craftdocs://open?spaceId=1");
  EXPECT_EQ(stored, u"craftdocs://open?spaceId=1");
  // A change behind the field's back shows only after refresh. The refresh must then leave the
  // bound value as it was, which the last check of this group covers.
  stored = u"changed elsewhere";
  field.refresh();
  EXPECT_EQ(std::string(field.entry().get_text()), "changed elsewhere");
  EXPECT_EQ(stored, u"changed elsewhere");

  kf::Text secret;
  ExportStyledSecureField key(
      u"API Key", u"Paste your API key",
      {.get = [&] { return secret; }, .set = [&](const kf::Text& text) { secret = text; }});
  key.entry().set_text("s3cret");
  EXPECT_EQ(secret, u"s3cret");

  int picks = 0;
  // The row starts without a path and only reports the click; the path it shows is given to it
  // through setResolvedPath.
  ExportFolderPickerRow row(std::nullopt, [&] { ++picks; });
  EXPECT_EQ(std::string(row.path().get_text()), "No folder selected");
  EXPECT_TRUE(row.path().has_css_class("kestrow-export-tertiary"));
  EXPECT_EQ(std::string(row.chooseButton().get_label()), "Choose…");
  click(row.chooseButton());
  EXPECT_EQ(picks, 1);
  row.setResolvedPath(u"/home/me/Documents/Exports");
  EXPECT_EQ(std::string(row.path().get_text()), "/home/me/Documents/Exports");
  EXPECT_TRUE(row.path().has_css_class("kestrow-export-secondary"));
  // Cutting in the middle keeps both the start of a long path and its last folder readable.
  EXPECT_EQ(row.path().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);

  Gtk::Button ghost("Edit…");
  applyExportGhostButtonStyle(ghost, GhostButtonLook::subtle);
  EXPECT_TRUE(ghost.has_css_class("kestrow-export-subtle"));
  // Styling the same button again has to take the earlier look's class away, or both looks would
  // apply.
  applyExportGhostButtonStyle(ghost, GhostButtonLook::outlined);
  EXPECT_FALSE(ghost.has_css_class("kestrow-export-subtle"));

  ReadinessPill pill(DestinationReadiness::Kind::exportFailed);
  EXPECT_EQ(std::string(pill.text().get_text()), "Last export failed");
  EXPECT_TRUE(pill.has_css_class("kestrow-export-tone-pill-red"));
  // The pill is reused for another state, so the red class must go when the green one comes.
  pill.setState(DestinationReadiness::Kind::ready);
  EXPECT_FALSE(pill.has_css_class("kestrow-export-tone-pill-red"));
  EXPECT_TRUE(pill.has_css_class("kestrow-export-tone-green"));
}

// GTK checks at map that a widget's height for "any width" is not below its height for a very
// wide one (and warns of overlapping widgets when it is): the rows of a symbol beside a
// wrapping caption must give the same minimum either way.
TEST_F(ExportSettingsViewsTest, symbolCaptionRowsNeedNoMoreHeightForAWidthThanForAnyWidth) {
  // Fonts and padding from the style sheet enter into the heights, so it is loaded before anything
  // is measured.
  useExportSettingsCss(themes::Theme::fallback());
  const kf::Text text = u"Choose your Obsidian vault root so Kestrow can copy images there.";
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  auto* info = Gtk::make_managed<ExportInfoRow>(text);
  auto* warning = Gtk::make_managed<ExportWarningRow>(text);
  auto* card = Gtk::make_managed<ExportDestinationCard>(
      ExportDestinationCardModel::create(newDestination(ExportPreset::bear, kf::Uuid::random()),
                                         panelInputs().cardPorts),
      ExportDestinationCard::Actions{});
  column->append(*info);
  column->append(*warning);
  column->append(*card);
  window_.set_child(*column);
  // Turned on by hand, so that both rows are measured in their shown state whatever the card's
  // model says.
  card->droppedMetadataRow().set_visible(true);
  card->droppedMediaRow().set_visible(true);
  for (auto [name, row] : {std::pair<const char*, Gtk::Widget*>{"info", info},
                           {"warning", warning},
                           {"dropped metadata", &card->droppedMetadataRow()},
                           {"dropped media", &card->droppedMediaRow()}}) {
    int anyWidth = 0, wide = 0, natural = 0, baseline = 0, naturalBaseline = 0;
    // A width of -1 asks for the height without naming a width. The next call names 1 << 20, or
    // 1048576 pixels, where the caption fits on one line.
    row->measure(Gtk::Orientation::VERTICAL, -1, anyWidth, natural, baseline, naturalBaseline);
    row->measure(Gtk::Orientation::VERTICAL, 1 << 20, wide, natural, baseline, naturalBaseline);
    // Guards the comparison below, which two zero heights would also pass.
    EXPECT_GT(wide, 0) << name;
    EXPECT_EQ(anyWidth, wide) << name;
  }
  window_.unset_child();
}

TEST_F(ExportSettingsViewsTest, theChooserListsTheCatalogInColumnsAndReportsTheChoice) {
  std::vector<ExportPreset> chosen;
  int backs = 0;
  auto* chooser = Gtk::make_managed<ExportDestinationChooserView>(
      [&] { ++backs; }, [&](ExportPreset preset) { chosen.push_back(preset); }, u"Ctrl+E");
  // Eleven cards in all, the eight of the note grid plus the three of the task grid.
  ASSERT_EQ(chooser->cardButtons().size(), 11U);
  EXPECT_EQ(chooser->noteGrid().cells().size(), 8U);
  EXPECT_EQ(chooser->taskGrid().cells().size(), 3U);

  // Columns are 170 wide at least, and never narrower than the widest card.
  const auto columnMinimum = [&] {
    double minimum = chooserColumnMinimum;
    for (Gtk::Widget* cell : chooser->noteGrid().cells()) {
      int cellMinimum = 0;
      int natural = 0;
      int ignored = -1;
      cell->measure(Gtk::Orientation::HORIZONTAL, -1, cellMinimum, natural, ignored, ignored);
      // The natural width counts, because a cell's minimum may be one at which its text is wrapped
      // or shortened.
      minimum = std::max<double>(minimum, natural);
    }
    return minimum;
  };
  chooser->noteGrid().layoutForWidth(347);
  EXPECT_EQ(chooser->noteGrid().columns(), 1);
  // Two columns need twice the minimum and one gap. With a minimum of 200 and a gap of 10 that is
  // 410, so 409 must still give one column and 410 gives two.
  const int twoColumns = static_cast<int>(2 * columnMinimum() + chooserColumnSpacing);
  chooser->noteGrid().layoutForWidth(twoColumns - 1);
  EXPECT_EQ(chooser->noteGrid().columns(), 1);
  chooser->noteGrid().layoutForWidth(twoColumns);
  EXPECT_EQ(chooser->noteGrid().columns(), 2);

  click(*chooser->cardButtons()[1]);
  click(*chooser->cardButtons()[7]);
  click(*chooser->cardButtons()[10]);
  EXPECT_EQ(chosen, (std::vector<ExportPreset>{ExportPreset::appleNotesShortcut,
                                               ExportPreset::customFolder, ExportPreset::todoist}));
  click(chooser->backButton());
  EXPECT_EQ(backs, 1);

  // Shown, the grid takes the columns its width allows, applied after the allocation.
  show(*chooser, 600);
  // Kept only for the failure message. The wait reads the width afresh each time, since the grid
  // may still be resized while it runs.
  const int width = chooser->noteGrid().get_width();
  ASSERT_TRUE(pumpUntil(
      [&] {
        return chooser->noteGrid().columns() == adaptiveColumnCount(chooser->noteGrid().get_width(),
                                                                    columnMinimum(),
                                                                    chooserColumnSpacing);
      },
      10))
      << width;
  EXPECT_GE(chooser->noteGrid().columns(), 2);
}

// The labels of a chooser card's pill row: its content column's last child.
std::vector<Gtk::Label*> pillLabels(Gtk::Button& card) {
  std::vector<Gtk::Label*> labels;
  // Depends on the card's structure: a widget added after the pill row would be taken for it, and
  // only labels directly inside the row are found.
  Gtk::Widget* pills = card.get_child()->get_last_child();
  for (Gtk::Widget* child = pills->get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) labels.push_back(label);
  }
  return labels;
}

TEST_F(ExportSettingsViewsTest, theChooserCardsShowTheirPillsWholeAtEveryWidth) {
  auto* chooser = Gtk::make_managed<ExportDestinationChooserView>(nullptr, nullptr, u"Ctrl+E");
  show(*chooser, 380);
  for (const int width : {380, 560, 760}) {
    window_.set_default_size(width, 700);
    // When the window grows, this already holds at the old width, so the settling below is what
    // brings in the new one.
    ASSERT_TRUE(pumpUntil([&] { return chooser->get_width() <= width; }, 20)) << width;
    // The columns are applied after an allocation and then need a layout of their own, so one
    // round would not be enough.
    settle();
    settle();
    for (Gtk::Button* card : chooser->cardButtons()) {
      EXPECT_GE(card->get_width(), chooserColumnMinimum) << width;
      const std::vector<Gtk::Label*> pills = pillLabels(*card);
      ASSERT_EQ(pills.size(), 2U);
      for (Gtk::Label* pill : pills) {
        int textWidth = 0;
        int textHeight = 0;
        // The label's own text and font, laid out without a width to fit.
        const Glib::RefPtr<Pango::Layout> whole = pill->get_layout()->copy();
        // Done on a copy, so the label's own layout stays as it was drawn for the last check.
        whole->set_width(-1);
        whole->set_ellipsize(Pango::EllipsizeMode::NONE);
        whole->get_pixel_size(textWidth, textHeight);
        // The width shows that the pill has room for its full text, and the check after it that
        // Pango did not shorten the text as laid out.
        EXPECT_GE(pill->get_width(), textWidth) << width << " " << pill->get_text();
        EXPECT_FALSE(pill->get_layout()->is_ellipsized()) << width << " " << pill->get_text();
      }
    }
  }
}

TEST_F(ExportSettingsViewsTest, theWelcomeScreenAddsOnceAndItsGridsFollowTheWidth) {
  int adds = 0;
  auto* welcome = Gtk::make_managed<ExportWelcomeView>([&] { ++adds; }, u"Ctrl+E");
  click(welcome->addButton());
  EXPECT_EQ(adds, 1);
  // The expected count comes from adaptiveColumnCount with the grid's own constants, so this
  // checks that the grid follows that rule. The pairs 75 and 76, and 167 and 168, test
  // neighbouring widths.
  for (const int width : {75, 76, 160, 167, 168, 488}) {
    welcome->worksWithGrid().layoutForWidth(width);
    EXPECT_EQ(welcome->worksWithGrid().columns(),
              adaptiveColumnCount(width, worksWithColumnMinimum, worksWithColumnSpacing))
        << width;
  }
  EXPECT_EQ(welcome->worksWithGrid().cells().size(), 11U);
  welcome->stepCards().layoutForWidth(300);
  EXPECT_EQ(welcome->stepCards().columns(), 1);
  // However wide the screen gets, the step cards stop at three columns.
  welcome->stepCards().layoutForWidth(20000);
  EXPECT_EQ(welcome->stepCards().columns(), 3);
}

TEST_F(ExportSettingsViewsTest, aReadyCardSendsATestNoteAndShowsTheResult) {
  // The stream lets the test decide when the send finishes, so the state during the send can be
  // checked first.
  auto [answers, answer] = kf::makeStream<ExportResult>();
  DestinationCardPorts ports = panelInputs().cardPorts;
  ports.sendTestNote = [&answers](ExportDestination) -> kf::Task<ExportResult> {
    // Suspends until the test sends an answer. If the stream ends without one, the send counts as
    // failed.
    const std::optional<ExportResult> result = co_await answers.next();
    co_return result.value_or(ExportResult{ExportFailure{}});
  };
  ExportDestination bear = newDestination(ExportPreset::bear, kf::Uuid::random());
  // A local rather than a managed widget, so the window must let go of it before the test returns
  // and destroys it.
  ExportDestinationCard card(ExportDestinationCardModel::create(bear, ports), {});
  show(card, 560);
  EXPECT_EQ(card.pill().state(), DestinationReadiness::Kind::ready);
  EXPECT_EQ(card.pill().text().get_text(), "Ready");
  EXPECT_TRUE(card.testButton().get_visible());
  EXPECT_FALSE(card.testResult().get_visible());
  EXPECT_FALSE(card.readinessCallout().get_visible());
  // No setup screen: editing rests.
  EXPECT_FALSE(card.editButton().get_sensitive());

  click(card.testButton());
  // The button rests as soon as it is clicked, which keeps a second send from starting while the
  // first is under way.
  EXPECT_FALSE(card.testButton().get_sensitive());
  // Gives the task a chance to reach its wait on the stream before the answer is sent.
  settle();
  answer.send(ExportSuccess{});
  ASSERT_TRUE(pumpUntil([&] { return card.testResult().get_visible(); }, 10));
  EXPECT_EQ(card.testResult().get_text(), "Sent. Check Bear.");
  EXPECT_TRUE(card.testResult().has_css_class("kestrow-export-tone-green"));
  // The button works again once the result is in, so the test can be repeated.
  EXPECT_TRUE(card.testButton().get_sensitive());
  window_.unset_child();
}

TEST_F(ExportSettingsViewsTest, thePanelAddsAFolderDestinationAndRemovesItAgain) {
  auto* panel = Gtk::make_managed<ExportSettingsPanel>(panelInputs());
  show(*panel, 560);
  ExportDestinationListView& list = panel->listView();
  // With nothing stored, the list shows the welcome screen in place of cards; the two swap again
  // at the end of this test.
  ASSERT_NE(list.welcome(), nullptr);
  EXPECT_TRUE(list.cards().empty());

  click(list.welcome()->addButton());
  ASSERT_NE(panel->chooser(), nullptr);
  // A drilled-in screen registers exactly one entry, which the test uses to act as the Escape key.
  // Leaving the screen must take the entry away again.
  EXPECT_EQ(dismissStack_.entries().size(), 1U);
  EXPECT_EQ(dismissStack_.entries()[0].label, "ExportDrillIn");
  // Escape leaves the chooser.
  EXPECT_TRUE(dismissStack_.dismissTopmost());
  EXPECT_TRUE(panel->model().nav().isList());
  EXPECT_TRUE(dismissStack_.isEmpty());

  click(list.welcome()->addButton());
  ASSERT_NE(panel->chooser(), nullptr);
  // Choosing a preset saves the destination at once, before any of its steps is done, and goes
  // straight to its setup.
  click(*panel->chooser()->cardButtons()[7]);
  // The new destination's setup opens; back leads to the list.
  ASSERT_NE(panel->setup(), nullptr);
  ASSERT_EQ(stored().size(), 1U);
  EXPECT_EQ(stored()[0].presetId, u"customFolder");
  settle();
  EXPECT_EQ(panel->setup()->title().get_text(), "Set Up Custom Folder");
  EXPECT_FALSE(panel->setup()->banner().get_visible());
  ASSERT_EQ(panel->setup()->stepBoxes().size(), 1U);
  EXPECT_EQ(panel->setup()->stepBoxes()[0]->state(), ExportSetupStepVisualState::current);
  // One dismissal goes from the setup to the list, without passing the chooser again.
  EXPECT_TRUE(dismissStack_.dismissTopmost());
  EXPECT_TRUE(panel->model().nav().isList());
  settle();
  EXPECT_EQ(list.welcome(), nullptr);
  ASSERT_EQ(list.cards().size(), 1U);
  ExportDestinationCard& card = *list.cards()[0];
  EXPECT_EQ(card.title().get_text(), "Custom Folder");
  EXPECT_EQ(card.pill().text().get_text(), "Finish setup");
  // An unfinished destination cannot send, so its card offers the callout's button where a ready
  // one has the test button.
  EXPECT_FALSE(card.testButton().get_visible());
  EXPECT_TRUE(card.readinessCallout().get_visible());
  EXPECT_EQ(card.readinessButton().get_label(), "Continue Setup…");
  ASSERT_TRUE(card.readinessButton().get_sensitive());

  // "Continue Setup…" opens the folder step, where a chosen folder completes it.
  click(card.readinessButton());
  ASSERT_NE(panel->setup(), nullptr);
  settle();
  EXPECT_EQ(panel->setup()->model().highlightedStep(), SetupStepID::location);
  ASSERT_NE(panel->setup()->folderRow(), nullptr);
  // Set before the click, because the folder port returns whatever this field holds when it runs.
  chosenFolder_ = ChosenFolder{.url = "/tmp/kestrow-chosen", .bookmark = kf::Data{"grant"}};
  click(panel->setup()->folderRow()->chooseButton());
  // The port is a coroutine, so the record may be written some turns of the main loop after the
  // click. The saved bookmark is the sign that it is done.
  ASSERT_TRUE(pumpUntil([&] { return stored()[0].folderBookmark.has_value(); }, 20));
  settle();
  // The bookmark's content is just "grant", so the path shown can only be the one the picker
  // returned.
  EXPECT_EQ(panel->setup()->folderRow()->path().get_text(), "/tmp/kestrow-chosen");
  EXPECT_EQ(panel->setup()->stepBoxes()[0]->state(), ExportSetupStepVisualState::done);
  // The state is spoken as well as drawn: a done step adds ", done" to its label.
  EXPECT_EQ(panel->setup()->stepBoxes()[0]->accessibleLabel(), u"Step 1: Choose a folder, done");
  EXPECT_TRUE(panel->setup()->banner().get_visible());
  EXPECT_EQ(panel->setup()->bannerHeadline().get_text(), "Ready to use");
  panel->model().showList();
  settle();
  ASSERT_EQ(list.cards().size(), 1U);

  // Fetched again after the return, so the test does not count on the list keeping the card it had
  // before.
  ExportDestinationCard& shown = *list.cards()[0];
  // A preset whose setup is still to come keeps its setup buttons resting.
  click(shown.removeButton());
  EXPECT_TRUE(shown.isConfirmingRemove());
  EXPECT_EQ(shown.removeQuestion().get_text(),
            "Remove Custom Folder? Its settings and keys will be deleted.");
  click(shown.keepButton());
  EXPECT_FALSE(shown.isConfirmingRemove());
  EXPECT_EQ(stored().size(), 1U);
  // Read before the removal, since afterwards no record is left to take it from.
  const kf::Uuid uuid = stored()[0].uuid;
  click(shown.removeButton());
  click(shown.confirmRemoveButton());
  // Record and credentials go together: the list drops the one from the store and asks for the
  // other through removeStoredCredentials with the same uuid.
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(removedCredentials_, std::vector<kf::Uuid>{uuid});
  EXPECT_NE(list.welcome(), nullptr);
  settle();
  window_.unset_child();
}

// The chooser opens at its top, wherever the welcome screen was scrolled to when its button
// was pressed.
TEST_F(ExportSettingsViewsTest, theChooserOpensAtTheTopOfTheScrollingView) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  auto* panel = Gtk::make_managed<ExportSettingsPanel>(panelInputs());
  scroller->set_child(*panel);
  // Only 200 high, so that the welcome screen is taller than the view and can be scrolled.
  window_.set_default_size(560, 200);
  window_.set_child(*scroller);
  window_.present();
  EXPECT_TRUE(pumpUntil([&] { return panel->get_width() > 0; }, 20));
  settle();
  const Glib::RefPtr<Gtk::Adjustment> adjustment = scroller->get_vadjustment();
  // Without room to scroll, the view would be at its top anyway and the check at the end would
  // prove nothing.
  EXPECT_GT(adjustment->get_upper() - adjustment->get_page_size(), 40);
  // The furthest position is the upper bound less one page: with content of 500 in a view of 200,
  // it is 300.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  EXPECT_NE(panel->listView().welcome(), nullptr);

  // Tested with an if and not a fatal assertion, so that a failure still reaches the clean-up at
  // the end of the test.
  if (panel->listView().welcome()) click(panel->listView().welcome()->addButton());
  EXPECT_NE(panel->chooser(), nullptr);
  settle();
  EXPECT_EQ(adjustment->get_value(), adjustment->get_lower());
  // The window lets go of the chooser's focused button before the panel goes.
  window_.unset_focus();
  window_.unset_child();
}

TEST_F(ExportSettingsViewsTest, cardsFollowTheCredentialsTheSetupWritesAndThoseFoundOnReturn) {
  const ExportDestination craft = newDestination(ExportPreset::craftAPI, kf::Uuid::random());
  // Saved before the panel is built, so the list starts with a card and not the welcome screen.
  ExportDestinationStore({craft}).save(defaults_);
  auto* panel = Gtk::make_managed<ExportSettingsPanel>(panelInputs());
  show(*panel, 560);
  ExportDestinationListView& list = panel->listView();
  ASSERT_EQ(list.cards().size(), 1U);
  ExportDestinationCard& card = *list.cards()[0];
  EXPECT_EQ(card.pill().text().get_text(), "Finish setup");
  EXPECT_FALSE(card.testButton().get_visible());

  // Both Craft credentials typed on the setup: the card behind it is ready, the stored record
  // untouched.
  panel->model().showSetup(craft.uuid, std::nullopt);
  ASSERT_NE(panel->setup(), nullptr);
  settle();
  // Both values go to the credential store and neither to the record, so a card that watched only
  // the record would miss them.
  panel->setup()->model().setApiEndpoint(u"https://connect.example/links/x/api/v1");
  panel->setup()->model().setCraftAPIKey(u"key");
  EXPECT_EQ(stored(), std::vector<ExportDestination>{craft});
  // Read without settling: the card behind the setup must have followed by the time the setter
  // returns.
  EXPECT_EQ(card.pill().text().get_text(), "Ready");
  EXPECT_TRUE(card.testButton().get_visible());
  EXPECT_FALSE(card.readinessCallout().get_visible());
  // An emptied key counts as a missing one, so the card falls back although the endpoint is still
  // there.
  panel->setup()->model().setCraftAPIKey(u"");
  EXPECT_EQ(card.pill().text().get_text(), "Finish setup");
  EXPECT_TRUE(card.readinessCallout().get_visible());

  // A key stored while the list was hidden shows as soon as the list is back (read before the
  // slide back is laid out).
  secrets_[craftKeyAccount(craft.uuid)] = "key";
  // The key was put into the map directly, past the ports, so no notice reached the list. It has
  // to read the credentials again on return; the endpoint was kept, so the key alone completes the
  // pair.
  panel->model().showList();
  ASSERT_EQ(list.cards().size(), 1U);
  EXPECT_EQ(list.cards()[0]->pill().text().get_text(), "Ready");
  EXPECT_TRUE(list.cards()[0]->testButton().get_visible());
  window_.unset_child();
}

TEST_F(ExportSettingsViewsTest, theSetupScrollsItsFocusedStepToTheMiddle) {
  ExportDestination folder = newDestination(ExportPreset::customFolder, kf::Uuid::random());
  ExportDestinationStore({folder}).save(defaults_);
  // Only the store is given. The ports left out keep their defaults, which is enough for a setup
  // that is only looked at and scrolled.
  ExportSetupPorts ports{
      .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }}};
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  auto* view = Gtk::make_managed<ExportDestinationSetupView>(
      ExportDestinationSetupModel::create(folder.uuid, SetupFocus::firstIncomplete(),
                                          std::move(ports)),
      nullptr);
  // Room below the step, so that centring it has somewhere to go.
  view->append(*Gtk::make_managed<Gtk::Box>());
  view->get_last_child()->set_size_request(-1, 600);
  scroller->set_child(*view);
  // Low enough that the step cannot be centred without scrolling.
  window_.set_default_size(400, 160);
  window_.set_child(*scroller);
  window_.present();
  ASSERT_TRUE(pumpUntil([&] { return view->get_width() > 0; }, 20));
  EXPECT_EQ(view->model().highlightedStep(), SetupStepID::location);
  // Any offset above zero shows that scrolling has begun; where it ends is checked below.
  ASSERT_TRUE(pumpUntil([&] { return scroller->get_vadjustment()->get_value() > 0; }, 20));
  ExportSetupStepBox& box = *view->stepBoxes()[0];
  settle();
  // Waits for the final position, because the offset may still be changing when it first leaves
  // zero.
  ASSERT_TRUE(pumpUntil(
      [&] {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t at;
        // Gives the box's top in the scroller's coordinates, so the scroll offset is already in
        // it. In a scroller 160 high, a box of 60 must come to rest at about 50, with less than 2
        // to spare either way. A failed conversion just means trying again.
        if (!gtk_widget_compute_point(GTK_WIDGET(box.gobj()), GTK_WIDGET(scroller->gobj()), &origin,
                                      &at)) {
          return false;
        }
        const double middle = at.y + box.get_height() / 2.0;
        return std::abs(middle - scroller->get_height() / 2.0) < 2;
      },
      20));
  window_.unset_child();
}

TEST_F(ExportSettingsViewsTest, theObsidianBlockShowsTheFieldOfItsModeAndSavesTheChoice) {
  ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  // A daily note in "/Vault/" with the format "Journal" must read as Vault/Journal.md in the
  // preview: outer slashes dropped, extension added.
  obsidian.appendToDailyNote = true;
  obsidian.dailyNoteFormat = u"Journal";
  obsidian.folder = u"/Vault/";
  ExportDestinationStore({obsidian}).save(defaults_);
  ExportSetupPorts ports{
      .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }}};
  auto* view = Gtk::make_managed<ExportDestinationSetupView>(
      ExportDestinationSetupModel::create(obsidian.uuid, std::nullopt, std::move(ports)), nullptr);
  show(*view, 700);
  ASSERT_EQ(view->obsidianCards().size(), 3u);
  // Reads all three cards each time, so the comparisons also show that the earlier choice was
  // given up.
  auto selected = [&] {
    std::vector<bool> shown;
    for (const auto& [mode, card] : view->obsidianCards()) shown.push_back(card->isSelected());
    return shown;
  };
  EXPECT_EQ(selected(), (std::vector<bool>{true, false, false}));
  ASSERT_NE(view->dailyNotePreview(), nullptr);
  EXPECT_TRUE(view->dailyNotePreview()->get_mapped());
  EXPECT_EQ(view->dailyNotePreview()->get_text(),
            "Today this writes to Vault/Journal.md. This should match the Daily Notes setting in "
            "Obsidian.");

  click(*view->obsidianCards()[1].second);
  settle();
  EXPECT_EQ(selected(), (std::vector<bool>{false, true, false}));
  // The preview is hidden when the mode changes, not removed, so the pointer can still be asked.
  EXPECT_FALSE(view->dailyNotePreview()->get_mapped());
  EXPECT_FALSE(stored().at(0).appendToDailyNote);

  click(*view->obsidianCards()[2].second);
  settle();
  EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
  // The third mode is saved as the text of dailyNoteMode, while the second shows in the record as
  // appendToDailyNote turned off.
  EXPECT_EQ(stored().at(0).dailyNoteMode, u"advancedURI");
  window_.unset_child();
}

// The granted-access symbol of the media section is drawn in the theme's success colour.
TEST_F(ExportSettingsViewsTest, aGrantedMediaFolderShowsItsSymbolInTheThemesSuccessColour) {
  themes::Theme theme = themes::Theme::fallback();
  // A colour no other rule uses.
  theme.completionSuccess = kf::Rgba{.red = 0.6, .green = 0.2, .blue = 0.4, .alpha = 1.0};
  // Applied before the view is shown, so the symbol takes its colour from this theme.
  useExportSettingsCss(theme);
  ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  obsidian.includeMedia = true;
  obsidian.mediaFolderBookmark = kf::Data{"/tmp/vault"};
  ExportDestinationStore({obsidian}).save(defaults_);
  ExportSetupPorts ports{
      .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }}};
  auto* view = Gtk::make_managed<ExportDestinationSetupView>(
      ExportDestinationSetupModel::create(obsidian.uuid, std::nullopt, std::move(ports)), nullptr);
  show(*view, 700);

  std::vector<Gtk::Image*> shields;
  // A std::function because the lambda calls itself, which it could not do by name if declared
  // with auto.
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
    auto* image = dynamic_cast<Gtk::Image*>(&widget);
    // Unmapped images are passed over, so a symbol kept hidden elsewhere on the screen does not
    // count.
    if (image && image->get_mapped() && image->get_icon_name() == "channel-secure-symbolic") {
      shields.push_back(image);
    }
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
      walk(*child);
    }
  };
  walk(*view);
  ASSERT_EQ(shields.size(), 1u);
  const Gdk::RGBA drawn = shields.front()->get_style_context()->get_color();
  // The tolerance of 0.01 is wider than one step of an 8-bit colour channel, about 0.004.
  EXPECT_NEAR(drawn.get_red(), 0.6, 0.01);
  EXPECT_NEAR(drawn.get_green(), 0.2, 0.01);
  EXPECT_NEAR(drawn.get_blue(), 0.4, 0.01);
  window_.unset_child();
}

TEST_F(ExportSettingsViewsTest, theOptionsCardOpensOntoThePresetsCardsAndDoneGoesBack) {
  // The uuid gives each run a folder of its own, so leftovers or a run at the same time cannot
  // affect which subfolders exist.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kestrow-library-" + kf::Uuid::random().string());
  std::filesystem::create_directories(root / "Docs");
  struct Case {
    // No preset stands for a record whose presetId the program does not know.
    std::optional<ExportPreset> preset;
    kf::Text folder;
    // Media options appear on the options card or on the setup itself, and in no row of the table
    // on both.
    bool cardMedia;
    bool setupMedia;
    bool warning;
  };
  // The root holds only Docs. So "x" brings the warning, "Docs" does not, and three blanks count
  // as no subfolder and bring none either.
  for (const Case& c : std::vector<Case>{
           {ExportPreset::craftAPI, {}, true, false, false},
           {ExportPreset::craft, {}, false, false, false},
           {std::nullopt, {}, false, false, false},
           {ExportPreset::iaWriter, u"x", false, true, true},
           {ExportPreset::iaWriter, u"   ", false, true, false},
           {ExportPreset::iaWriter, u"Docs", false, true, false},
       }) {
    ExportDestination destination =
        newDestination(c.preset.value_or(ExportPreset::bear), kf::Uuid::random());
    // newDestination needs a known preset, so the unknown id is written over a Bear record.
    if (!c.preset) destination.presetId = u"someday";
    destination.includeMedia = true;
    destination.folder = c.folder;
    // The bookmark is simply the path's bytes, which the resolveBookmark port below turns back
    // into a path.
    destination.mediaFolderBookmark = kf::Data{root.string()};
    ExportDestinationStore({destination}).save(defaults_);
    ExportSetupPorts ports{
        .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                  .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }},
        .resolveBookmark = [](const kf::Data& bookmark) -> std::optional<std::filesystem::path> {
          return std::filesystem::path(bookmark.bytes);
        }};
    auto setup = ExportDestinationSetupModel::create(destination.uuid, std::nullopt, ports);
    int backs = 0;
    // Built and loaded off screen: only what the screen holds is checked here.
    ExportDestinationSetupView view(
        setup, [&] { ++backs; },
        ExportSetupOptionsModel::create(setup, ExportSetupOptionsPorts{.settings = &defaults_}));
    // The view is never put in a window here, so the model's first appearance is started by hand.
    setup->handleFirstAppear();
    // Labels the failures. The folder is part of it because three rows share the iaWriter preset.
    const std::string name =
        c.preset ? std::string(kf::toUtf8(kf::Text(interchange::rawValue(*c.preset)))) +
                       kf::toUtf8(c.folder)
                 : "unknown";
    ASSERT_NE(view.moreOptions(), nullptr);
    ExportMoreOptionsCard& card = *view.moreOptions();
    EXPECT_FALSE(card.contents().get_reveal_child()) << name;
    click(card.header());
    settle();
    EXPECT_TRUE(card.contents().get_reveal_child()) << name;
    EXPECT_EQ(card.media() != nullptr, c.cardMedia) << name;
    // Every known preset has the metadata options, and the unknown one has none.
    EXPECT_EQ(card.metadata() != nullptr, c.preset.has_value()) << name;
    EXPECT_EQ(view.mediaSection() != nullptr, c.setupMedia) << name;
    if (view.mediaSection()) {
      EXPECT_EQ(view.mediaSection()->pathWarning() != nullptr, c.warning) << name;
      EXPECT_TRUE(view.mediaRootStep()->get_visible()) << name;
    }
    ASSERT_NE(view.footer(), nullptr);
    // Craft's steps are still open; the others have none to wait for.
    const bool open = c.preset == ExportPreset::craft || c.preset == ExportPreset::craftAPI;
    EXPECT_EQ(view.footer()->done().get_sensitive(), !open) << name;
    if (!open) {
      // Done leads out by the same callback that the view was given for going back.
      click(view.footer()->done());
      EXPECT_EQ(backs, 1) << name;
    }
  }
  std::filesystem::remove_all(root);
}

TEST_F(ExportSettingsViewsTest, switchingCraftModeRebuildsTheOptionsCardsForTheNewMode) {
  ExportDestination craft = newDestination(ExportPreset::craft, kf::Uuid::random());
  ExportDestinationStore({craft}).save(defaults_);
  ExportSetupPorts ports{
      .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }}};
  auto setup = ExportDestinationSetupModel::create(craft.uuid, std::nullopt, ports);
  ExportDestinationSetupView view(
      setup, [] {},
      ExportSetupOptionsModel::create(setup, ExportSetupOptionsPorts{.settings = &defaults_}));
  setup->handleFirstAppear();
  ASSERT_NE(view.moreOptions(), nullptr);
  // Kept across all the switches below, so the card itself must survive and only what it holds may
  // be rebuilt.
  ExportMoreOptionsCard& card = *view.moreOptions();
  click(card.header());
  settle();
  struct Case {
    ExportPreset mode;
    const char* summary;
    bool media;
  };
  // Starts from Craft, so every row is a real change. The last goes back to the first mode, which
  // shows that the media options return after having been taken away.
  for (const Case& c : std::vector<Case>{{ExportPreset::craftAPI, "Images, metadata", true},
                                         {ExportPreset::craft, "Metadata", false},
                                         {ExportPreset::craftAPI, "Images, metadata", true}}) {
    view.services().selectCraftMode(c.mode);
    settle();
    const std::string name(kf::toUtf8(kf::Text(interchange::rawValue(c.mode))));
    EXPECT_EQ(card.summary().get_text(), c.summary) << name;
    EXPECT_EQ(card.media() != nullptr, c.media) << name;
    ASSERT_NE(card.metadata(), nullptr) << name;
    // The card stays open on the new mode's cards.
    EXPECT_TRUE(card.contents().get_reveal_child()) << name;
    // The revealer can be open over a hidden child, which would look like an empty card, so both
    // are checked.
    EXPECT_TRUE(card.contents().get_child()->get_visible()) << name;
  }
}

TEST_F(ExportSettingsViewsTest, theShortcutSetupAsksForTheAppleNotesFolderAfterItsStep) {
  const ExportDestination shortcut =
      newDestination(ExportPreset::appleNotesShortcut, kf::Uuid::random());
  ExportDestinationStore({shortcut}).save(defaults_);
  ExportSetupPorts ports{
      .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }}};
  auto setup = ExportDestinationSetupModel::create(shortcut.uuid, std::nullopt, ports);
  // Built without an options model, since only the step and the field after it matter here.
  ExportDestinationSetupView view(setup, [] {});
  setup->handleFirstAppear();
  ASSERT_EQ(view.stepBoxes().size(), 1U);
  ASSERT_EQ(view.plainFields().size(), 1U);
  ExportStyledTextField& folder = *view.plainFields()[0];
  EXPECT_EQ(folder.entry().get_placeholder_text(), "Default: Notes");
  // Saved as it is typed: the record is read back on the next lines without settling.
  folder.entry().set_text("Work");
  ASSERT_EQ(stored().size(), 1U);
  EXPECT_EQ(stored()[0].folder, u"Work");
  EXPECT_EQ(summary(stored()[0], std::nullopt, kf::Date::fromUnix(0)),
            u"Sends notes to the \"Work\" folder in Apple Notes");
  // An emptied field clears the folder altogether and does not save an empty name, so the default
  // applies again.
  folder.entry().set_text("");
  EXPECT_EQ(stored()[0].folder, std::nullopt);
}

TEST_F(ExportSettingsViewsTest, stepBoxesFollowTheirStateAndRadioCardsReportEveryClick) {
  ExportSetupStepBox box(SetupStepID::location, 1, u"Choose a folder",
                         ExportSetupStepVisualState::todo, true);
  EXPECT_EQ(box.get_name(), "setup-step-location");
  // A highlighted todo box stays faded.
  EXPECT_NEAR(box.get_opacity(), 0.55, 0.01);
  EXPECT_TRUE(box.has_css_class("kestrow-export-step-highlighted"));
  EXPECT_FALSE(box.doneTag().get_visible());
  EXPECT_EQ(box.accessibleLabel(), u"Step 1: Choose a folder");
  // The same box changes state: the done tag takes the number's place and the fading ends.
  box.setState(ExportSetupStepVisualState::done, false);
  EXPECT_NEAR(box.get_opacity(), 1.0, 0.01);
  EXPECT_TRUE(box.doneTag().get_visible());
  EXPECT_FALSE(box.numberLabel().get_visible());
  EXPECT_EQ(box.accessibleLabel(), u"Step 1: Choose a folder, done");
  // Going from done to neutral has to undo the swap, so the tag goes and the number comes back.
  box.setState(ExportSetupStepVisualState::neutral, false);
  EXPECT_FALSE(box.doneTag().get_visible());
  EXPECT_TRUE(box.numberLabel().get_visible());

  int selections = 0;
  auto* card = Gtk::make_managed<ExportRadioCard>(
      u"Text only", u"Works with the Craft app directly. Just paste a deeplink.", true,
      [&] { ++selections; });
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  column->append(*card);
  show(*column, 400);
  // A click in the card's padding, near its corner, selects it once, selected or not.
  Gtk::Widget* target = column->pick(4, 4);
  ASSERT_NE(target, nullptr);
  bool inCard = false;
  // pick returns the innermost widget at that point, which may be something inside the card, so
  // the parents are searched up to the root.
  for (Gtk::Widget* up = target; up; up = up->get_parent()) inCard = inCard || up == card;
  EXPECT_TRUE(inCard);
  click(*card);
  EXPECT_EQ(selections, 1);
  // The selected state is set from outside. The click reports in both states, which brings the
  // count to two.
  card->setSelected(false);
  click(*card);
  EXPECT_EQ(selections, 2);
  window_.unset_child();
}

}  // namespace
}  // namespace kestrow::exporting::ui
