/*
 * Lets the user pick a folder through the installed picker and pairs it with a bookmark that can
 * later be turned back into a path. The picker is the only state held here, shared by the whole
 * program, and one must be installed before the overload without a picker can show anything.
 */
#include "app/export/folder/BookmarkManager.h"

#include <utility>

#include "platform/base/Bookmark.h"
#include "platform/base/MainThread.h"

namespace kestrow::exporting {

namespace {

// Returns a reference so that installing can assign through it. The pointer is null until then.
std::shared_ptr<FolderPicker>& installedFolderPicker() {
  static std::shared_ptr<FolderPicker> picker;
  return picker;
}

}  // namespace

void BookmarkManager::installFolderPicker(std::shared_ptr<FolderPicker> picker) {
  kf::assertMain();
  installedFolderPicker() = std::move(picker);
}

std::shared_ptr<FolderPicker> BookmarkManager::folderPicker() { return installedFolderPicker(); }

kf::Task<std::optional<ChosenFolder>> BookmarkManager::chooseFolder(
    std::optional<kf::Text> message, std::optional<kf::Text> prompt) {
  // Held for the whole wait: a picker replaced meanwhile stays alive until it answers.
  const std::shared_ptr<FolderPicker> picker = installedFolderPicker();
  if (!picker) co_return std::nullopt;
  co_return co_await chooseFolder(*picker, std::move(message), std::move(prompt));
}

// The picker is held by reference across the wait, so the caller must keep it alive until the task
// finishes.
kf::Task<std::optional<ChosenFolder>> BookmarkManager::chooseFolder(
    FolderPicker& picker, std::optional<kf::Text> message, std::optional<kf::Text> prompt) {
  // An empty prompt counts as none, so the confirm button never goes without a label.
  kf::Text acceptLabel = prompt && !prompt->empty() ? std::move(*prompt) : kf::Text(u"Choose");
  const auto folder = co_await picker.pickFolder(std::move(message), std::move(acceptLabel));
  if (!folder) co_return std::nullopt;
  auto bookmark = kf::createBookmark(*folder);
  if (!bookmark) co_return std::nullopt;
  co_return ChosenFolder{.url = *folder, .bookmark = std::move(*bookmark)};
}

std::optional<std::filesystem::path> BookmarkManager::resolveBookmark(const kf::Data& data) {
  const auto resolution = kf::resolveBookmark(data);
  // Failure and staleness give the same empty result, so callers cannot tell them apart.
  if (!resolution || resolution->isStale) return std::nullopt;
  return resolution->path;
}

}  // namespace kestrow::exporting
