/*
 * Checks that only a local file URI with a folder above it yields that folder: percent escapes
 * stay as written, a localhost host is dropped, and the root itself, another host and a web
 * address each give no value.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/settings/linux/GioExternalURLOpener.h"

namespace kestrow::platform {
namespace {

TEST(ContainingFolderURI, namesTheLocalFolderOfAFile) {
  const struct {
    const char* fileURI;
    std::optional<std::string> folder;
  } cases[] = {
      {"file:///home/a/b.png", "file:///home/a/"},
      {"file:///b.png", "file:///"},
      {"file://localhost/home/a/b.png", "file:///home/a/"},
      {"file:///home/My%20Notes/b.png", "file:///home/My%20Notes/"},
      {"file:///", std::nullopt},
      {"file://server/share/b.png", std::nullopt},
      {"https://example.com/b.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileURI);
    EXPECT_EQ(containingFolderURI(c.fileURI), c.folder);
  }
}

}  // namespace
}  // namespace kestrow::platform
