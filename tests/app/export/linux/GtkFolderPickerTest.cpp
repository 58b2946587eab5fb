#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <stdlib.h>

#include "app/export/linux/GtkFolderPicker.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::platform {
namespace {

// The chooser GTK shows for the picker: the one toplevel file chooser.
GtkWidget* shownChooser() {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWidget* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_mapped(window)) found = window;
    g_object_unref(window);
  }
  return found;
}

// Whether the toolkit still lists a file chooser among its windows, shown or hidden.
bool listsAFileChooser() {
  GListModel* toplevels = gtk_window_get_toplevels();
  bool found = false;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    found = GTK_IS_FILE_CHOOSER(window);
    g_object_unref(window);
  }
  return found;
}

bool holdsButtonLabelled(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != nullptr && label == text) return true;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (holdsButtonLabelled(child, label)) return true;
  }
  return false;
}

class GtkFolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrow-picker-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Shows the picker, lets `answer` act on the chooser GTK shows, and gives the picker's answer.
  std::optional<std::filesystem::path> pick(std::optional<kf::Text> title, kf::Text acceptLabel,
                                            const std::function<void(GtkWidget*)>& answer) {
    std::optional<std::optional<std::filesystem::path>> result;
    GtkFolderPicker picker;
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await picker.pickFolder(std::move(title), std::move(acceptLabel));
    });
    GtkWidget* chooser = nullptr;
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return (chooser = shownChooser()) != nullptr; }, 30));
    if (chooser == nullptr) return std::nullopt;
    answer(chooser);
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 30));
    EXPECT_TRUE(kf::turnMainLoopUntil([] { return shownChooser() == nullptr; }, 10));
    return result ? *result : std::nullopt;
  }

  std::filesystem::path folder_;
};

TEST_F(GtkFolderPickerTest, showsTheTitleAndAcceptLabelAndGivesTheChosenFolder) {
  std::string title;
  std::string mode;
  bool labelled = false;
  const auto chosen = pick(u"Kestrow needs your vault folder", u"Grant Access", [&](GtkWidget* w) {
    title = gtk_window_get_title(GTK_WINDOW(w)) ? gtk_window_get_title(GTK_WINDOW(w)) : "";
    labelled = holdsButtonLabelled(w, "Grant Access");
    mode = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
               ? "select-folder"
               : "other";
    GFile* file = g_file_new_for_path(folder_.c_str());
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(w), file, nullptr);
    g_object_unref(file);
    // The chooser selects the folder once it has listed the folder above it.
    (void)kf::turnMainLoopUntil(
        [&] {
          GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(w));
          const bool done = selected != nullptr && folder_ == g_file_peek_path(selected);
          if (selected != nullptr) g_object_unref(selected);
          return done;
        },
        10);
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(title, "Kestrow needs your vault folder");
  EXPECT_TRUE(labelled);
  EXPECT_EQ(mode, "select-folder");
  EXPECT_EQ(chosen, folder_);
}

TEST_F(GtkFolderPickerTest, givesNothingWhenCancelled) {
  const auto chosen = pick(std::nullopt, u"Choose", [](GtkWidget* w) {
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
  });
  EXPECT_EQ(chosen, std::nullopt);
}

// Kept hidden until the picker's task goes on, the chooser would be the toolkit's last window,
// which it names (with no object to name) to an accessibility question about a window beyond
// the shown ones: it is gone in the turn it was answered in.
TEST_F(GtkFolderPickerTest, theAnsweredChooserLeavesTheToolkitsWindowsInTheSameTurn) {
  bool listedAfterTheAnswer = true;
  const auto chosen = pick(std::nullopt, u"Choose", [&](GtkWidget* w) {
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    listedAfterTheAnswer = listsAFileChooser();
  });
  EXPECT_FALSE(listedAfterTheAnswer);
  EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace kestrow::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  Gtk::init_gtkmm_internals();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
