#pragma once

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// The user's data folder, and with it the Trash, in a temporary folder of the test process's
// own. GLib reads XDG_DATA_HOME once per process, so every test of one process shares the folder
// (made by the first TrashHome, removed when the process ends); each TrashHome empties its Trash
// first, so a test finds there only what it trashed itself.
namespace kestrow::shell::testing {

class TrashHome {
 public:
  TrashHome() : root_(processRoot().path) {
    std::error_code ignored;
    std::filesystem::remove_all(root_ / "Trash", ignored);
  }
  TrashHome(const TrashHome&) = delete;
  TrashHome& operator=(const TrashHome&) = delete;

  // False when the process read its data folder before the first TrashHome set it.
  [[nodiscard]] bool isInForce() const {
    return std::filesystem::path(g_get_user_data_dir()) == root_;
  }
  // The Trash folder itself (a test may put a file in its way).
  [[nodiscard]] std::filesystem::path folder() const { return root_ / "Trash"; }
  [[nodiscard]] std::filesystem::path trashed(const std::string& name) const {
    return folder() / "files" / name;
  }

 private:
  struct Root {
    Root() {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "kestrow-trash-XXXXXX").string();
      path = ::mkdtemp(pattern.data());
      ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~Root() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  };
  static const Root& processRoot() {
    static const Root root;
    return root;
  }

  std::filesystem::path root_;
};

}  // namespace kestrow::shell::testing
