#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "app/export/settings/ExportServiceSetupModel.h"
#include "app/export/settings/ui/ExportDestinationSetupView.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportServiceSteps.h"
#include "app/export/settings/ui/ExportSettingsCss.h"
#include "app/export/settings/ui/ExportSetupStepBox.h"
#include "app/export/settings/ui/ExportTaskFolderPicker.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::exporting::ui {
namespace {

using interchange::ExportPreset;
using rendered::test::pumpUntil;
using rendered::test::settle;

// Emitting the signal runs the handlers before this returns, and does so even on an insensitive
// button, so the tests check get_sensitive separately.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// Walks depth first, a parent before its children, and goes on below a match. Hidden widgets are
// found too.
template <class W>
void collect(Gtk::Widget& root, std::vector<W*>& found) {
  if (auto* widget = dynamic_cast<W*>(&root)) found.push_back(widget);
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    collect(*child, found);
  }
}
// W appears in no parameter, so the caller must name it. The root itself can be in the result.
template <class W>
std::vector<W*> all(Gtk::Widget& root) {
  std::vector<W*> found;
  collect(root, found);
  return found;
}

// The shown label of that text, if any.
Gtk::Label* labelWith(Gtk::Widget& root, const std::string& text) {
  for (Gtk::Label* label : all<Gtk::Label>(root)) {
    // A label under a hidden parent is still visible by its own flag but not mapped, so only
    // get_mapped tells what is on screen.
    if (label->get_text().raw() == text && label->get_mapped()) return label;
  }
  return nullptr;
}

// The button holding a label of that text.
Gtk::Button* buttonWith(Gtk::Widget& root, const std::string& text) {
  // Unlike labelWith, this also finds unmapped buttons, which lets a test fetch a hidden
  // "Disconnect" and check that it is hidden.
  for (Gtk::Button* button : all<Gtk::Button>(root)) {
    for (Gtk::Label* label : all<Gtk::Label>(*button)) {
      if (label->get_text().raw() == text) return button;
    }
  }
  return nullptr;
}

class ExportServiceStepsViewTest : public ::testing::Test {
 protected:
  // The second call registers gtkmm's wrapper classes, which the dynamic_cast in collect needs for
  // widgets that GTK made itself.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  void TearDown() override {
    // The models' lambdas capture this fixture. Members are destroyed in reverse order, so without
    // this line the view would outlive keys_, signedIn_ and asked_.
    window_.unset_child();
    installExportServiceProbes({});
  }

  // Nothing is cached: each get reloads the list and each set writes it whole, so both models and
  // the tests work on one record.
  ExportDestinationStoreBinding binding() {
    return {.get = [this] { return ExportDestinationStore::load(defaults_); },
            .set = [this](const ExportDestinationStore& list) { list.save(defaults_); }};
  }
  // The window owns the returned view, which lives until TearDown. The record is saved first
  // because the setup model is given only its uuid.
  ExportDestinationSetupView* open(const ExportDestination& destination) {
    ExportDestinationStore({destination}).save(defaults_);
    auto setup = ExportDestinationSetupModel::create(
        destination.uuid, std::nullopt,
        {.store = binding(),
         .readCredential =
             [this](const std::string& account) -> CredentialRead {
               const auto found = keys_.find(account);
               // An unknown account gives a default CredentialRead, which differs from a present
               // one with empty text.
               if (found == keys_.end()) return {};
               return {.status = CredentialRead::Status::present, .text = found->second};
             },
         .saveCredential = [this](const std::string& account,
                                  const std::string& text) { keys_[account] = text; },
         .deleteCredential = [this](const std::string& account) { keys_.erase(account); },
         .todoistConnected = [this](const kf::Uuid& uuid) { return signedIn_.contains(uuid); }});
    auto services = ExportServiceSetupModel::create(
        setup, {.store = binding(),
                .notionUserName = [this](std::string token)
                    -> kf::Task<kf::Expected<std::string, std::string>> {
                  asked_.push_back(token);
                  co_return kf::unexpected(std::string("API token is invalid."));
                },
                .authorizeTodoist = [](kf::Uuid) -> kf::Task<kf::Expected<void, OAuthError>> {
                  co_return kf::unexpected(OAuthError{.kind = OAuthErrorKind::stateMismatch});
                },
                .disconnectTodoist = [this](const kf::Uuid& uuid) { signedIn_.erase(uuid); }});
    auto* view = Gtk::make_managed<ExportDestinationSetupView>(setup, nullptr, nullptr, services);
    // In a vertical scroller, as the settings window holds it.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*view);
    window_.set_default_size(700, 900);
    window_.set_child(*scroller);
    window_.present();
    // EXPECT, not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(pumpUntil([&] { return view->get_width() > 0; }, 20));
    settle();
    return view;
  }
  static std::vector<SetupStepID> stepIDs(ExportDestinationSetupView& view) {
    std::vector<SetupStepID> ids;
    for (ExportSetupStepBox* box : view.stepBoxes()) ids.push_back(box->id());
    return ids;
  }

  Gtk::Window window_;
  kf::Defaults defaults_{"export-service-views",
                         std::filesystem::temp_directory_path() / "kestrow-none"};
  std::map<std::string, std::string> keys_;
  std::set<kf::Uuid> signedIn_;
  std::vector<std::string> asked_;
};

TEST_F(ExportServiceStepsViewTest, notionChecksOnlyATypedSecretAndShowsTheErrorInRed) {
  ExportDestinationSetupView* view = open(newDestination(ExportPreset::notion, kf::Uuid::random()));
  EXPECT_EQ(stepIDs(*view), (std::vector<SetupStepID>{SetupStepID::integration,
                                                      SetupStepID::credentials,
                                                      SetupStepID::connection,
                                                      SetupStepID::location}));
  Gtk::Button* check = buttonWith(*view, "Check Connection");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->get_sensitive());
  EXPECT_EQ(labelWith(*view, "Saved."), nullptr);

  std::vector<Gtk::PasswordEntry*> secrets = all<Gtk::PasswordEntry>(*view);
  ASSERT_EQ(secrets.size(), 1u);
  // Three blanks are enough to wake the button, yet they count as no secret: nothing is saved and
  // the check below is asked with "".
  secrets[0]->set_text("   ");
  settle();
  EXPECT_TRUE(check->get_sensitive());
  // A stored secret shows "Saved." (blanks store nothing).
  EXPECT_EQ(labelWith(*view, "Saved."), nullptr);
  click(*check);
  ASSERT_TRUE(pumpUntil([&] { return labelWith(*view, "API token is invalid.") != nullptr; }, 20));
  // Exactly one entry also shows that typing alone started no check.
  EXPECT_EQ(asked_, std::vector<std::string>{""});
  EXPECT_TRUE(labelWith(*view, "API token is invalid.")->has_css_class("kestrow-export-failure"));
  EXPECT_TRUE(check->get_sensitive());

  secrets[0]->set_text("ntn_1");
  settle();
  EXPECT_NE(labelWith(*view, "Saved."), nullptr);
}

TEST_F(ExportServiceStepsViewTest, craftCardsSwapTheStepsAndTheDeeplinkShowsWhatItNames) {
  ExportDestinationSetupView* view = open(newDestination(ExportPreset::craft, kf::Uuid::random()));
  EXPECT_EQ(stepIDs(*view), std::vector<SetupStepID>{SetupStepID::location});
  std::vector<ExportCraftModeChooser*> choosers = all<ExportCraftModeChooser>(*view);
  ASSERT_EQ(choosers.size(), 1u);
  EXPECT_TRUE(choosers[0]->textOnly().isSelected());

  std::vector<ExportCraftDeeplinkSection*> sections = all<ExportCraftDeeplinkSection>(*view);
  ASSERT_EQ(sections.size(), 1u);
  ExportCraftDeeplinkSection& deeplink = *sections[0];
  struct Case {
    const char* text;
    bool details;
    const char* folder;
  };
  // An empty folderId hides the folder row even though blockId=B2 follows, while a missing
  // folderId lets B2 through. Without a space id no details show at all.
  for (const Case& c : std::vector<Case>{
           {"craftdocs://open?spaceId=S1&blockId=B2", true, "B2"},
           {"craftdocs://open?spaceId=S1&folderId=&blockId=B2", true, nullptr},
           {"craftdocs://open?spaceId=&blockId=B2", false, nullptr},
           {"not a url", false, nullptr},
       }) {
    SCOPED_TRACE(c.text);
    deeplink.field().entry().set_text(c.text);
    settle();
    EXPECT_EQ(deeplink.details().get_visible(), c.details);
    EXPECT_EQ(deeplink.clearButton().get_visible(), c.details);
    if (!c.details) continue;
    EXPECT_EQ(deeplink.spaceId().get_text(), "S1");
    EXPECT_EQ(deeplink.folderRow().get_visible(), c.folder != nullptr);
    if (c.folder) {
      EXPECT_EQ(deeplink.folderId().get_text(), c.folder);
    }
  }
  // The last case left the clear button hidden, so a valid link is entered again before clearing.
  deeplink.field().entry().set_text("craftdocs://open?spaceId=S1");
  settle();
  click(deeplink.clearButton());
  settle();
  EXPECT_EQ(deeplink.field().entry().get_text(), "");
  EXPECT_FALSE(deeplink.clearButton().get_visible());

  // The same chooser is used after both switches, so swapping the steps must leave that widget
  // alive.
  click(choosers[0]->withImages());
  settle();
  EXPECT_EQ(ExportDestinationStore::load(defaults_).destinations().at(0).presetId, u"craftAPI");
  EXPECT_EQ(stepIDs(*view),
            (std::vector<SetupStepID>{SetupStepID::endpoint, SetupStepID::credentials}));
  EXPECT_TRUE(choosers[0]->withImages().isSelected());
  click(choosers[0]->textOnly());
  settle();
  EXPECT_EQ(stepIDs(*view), std::vector<SetupStepID>{SetupStepID::location});
}

TEST_F(ExportServiceStepsViewTest, todoistShowsTheSignInErrorOrDisconnectAndItsProjects) {
  const kf::ScopedCurrentLocale english("en_US");
  // Installed before open builds the picker. The probe looks at signedIn_ on each call, so its
  // answer changes once the uuid is added.
  installExportServiceProbes(
      {.todoistProjects = [this](kf::Uuid uuid) -> kf::Task<ExportServiceProbes::ListResult> {
        if (!signedIn_.contains(uuid)) {
          co_return kf::unexpected(ExportServiceProbes::ListFailure::notSignedIn);
        }
        co_return std::vector<kf::Text>{u"Work", u"alpha"};
      }});
  // A failure colour no other rule uses, to see the sign-in error drawn in it.
  themes::Theme theme = themes::Theme::fallback();
  theme.completionFailure = kf::Rgba{.red = 0.2, .green = 0.4, .blue = 0.6, .alpha = 1.0};
  useExportSettingsCss(theme);
  ExportDestination todoist = newDestination(ExportPreset::todoist, kf::Uuid::random());
  // Lower case on purpose: the probe lists "Work", and the saved folder must end up with the
  // listed spelling.
  todoist.folder = u"work";
  ExportDestinationSetupView* view = open(todoist);
  ExportTaskFolderPicker* picker = view->taskFolderPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(pumpUntil(
      [&] {
        return picker->footerText().get_text() == "Sign in to Todoist above to choose a project.";
      },
      20));
  EXPECT_FALSE(picker->menu().get_sensitive());

  Gtk::Button* signIn = buttonWith(*view, "Sign in to Todoist");
  ASSERT_NE(signIn, nullptr);
  click(*signIn);
  const std::string refused = OAuthError{.kind = OAuthErrorKind::stateMismatch}.description();
  ASSERT_TRUE(pumpUntil([&] { return labelWith(*view, refused) != nullptr; }, 20));
  const Gdk::RGBA drawn = labelWith(*view, refused)->get_style_context()->get_color();
  EXPECT_NEAR(drawn.get_red(), 0.2, 0.01);
  EXPECT_NEAR(drawn.get_green(), 0.4, 0.01);
  EXPECT_NEAR(drawn.get_blue(), 0.6, 0.01);
  EXPECT_TRUE(signIn->get_sensitive());
  EXPECT_EQ(buttonWith(*view, "Disconnect")->get_mapped(), false);

  // Signed in elsewhere: the screen renews and the picker lists the projects.
  signedIn_.insert(todoist.uuid);
  // Adding to the set notifies nobody, so the screen has to be told to look again.
  view->model().renewConnection();
  ASSERT_TRUE(pumpUntil([&] { return picker->count().get_text() == "2 loaded"; }, 20));
  settle();
  EXPECT_TRUE(picker->menu().get_sensitive());
  EXPECT_FALSE(picker->footerText().get_mapped());
  EXPECT_EQ(ExportDestinationStore::load(defaults_).destinations().at(0).folder, u"Work");
  EXPECT_TRUE(buttonWith(*view, "Disconnect")->get_mapped());

  // This runs disconnectTodoist, which erases the uuid, so the first step is open again and the
  // sign-in button returns.
  click(*buttonWith(*view, "Disconnect"));
  settle();
  EXPECT_TRUE(signIn->get_mapped());
  EXPECT_FALSE(view->model().stepRows().at(0).done);
}

}  // namespace
}  // namespace kestrow::exporting::ui
