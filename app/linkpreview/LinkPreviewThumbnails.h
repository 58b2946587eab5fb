#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder of link preview images: each preview's page image and site icon as a small file
// named after its address, kept within a size budget by deleting the least recently modified
// files. Main thread (the cache's result handling).
namespace kestrow::linkpreview {

inline constexpr int64_t maxLinkPreviewImageBytes = 10485760;
inline constexpr int64_t linkPreviewFolderBudget = 209715200;

// 64-bit FNV-1a of the UTF-8 bytes as sixteen lowercase hexadecimal digits.
[[nodiscard]] std::string linkPreviewFileHash(std::string_view text);

// Whether `name` is a file name this store makes: sixteen lowercase hexadecimal digits, "-",
// "thumb" or "icon", ".bin". Names read back from the store file are used as paths only then.
[[nodiscard]] bool isLinkPreviewFileName(std::string_view name);

// "link-thumbnails" in the application support folder, created with its parents; none (logged
// as "Failed to resolve thumbnail directory: …") when it cannot be made.
[[nodiscard]] std::optional<std::filesystem::path> defaultLinkPreviewThumbnailDirectory();

// Stores `bytes` as the `kind` ("thumb" or "icon") image of `url` in `folder`, written
// atomically over an older one, then holds the folder to its budget. Returns the file name;
// none (nothing written) without bytes or a folder, beyond `maxLinkPreviewImageBytes`, for
// bytes `isAllowlistedPreviewImage` refuses, or when the write fails (logged).
[[nodiscard]] std::optional<std::string> writeLinkPreviewImage(
    const std::optional<std::filesystem::path>& folder, std::string_view url, std::string_view kind,
    const std::optional<std::string>& bytes);

// Deletes the least recently modified regular files of `folder` (hidden entries and folders
// neither counted nor touched) until the rest hold at most `budget` bytes.
void enforceLinkPreviewFolderBudget(const std::filesystem::path& folder,
                                    int64_t budget = linkPreviewFolderBudget);

// Removes the named files from `folder`; names that are not `isLinkPreviewFileName` are left
// alone, and failures (a file already gone) are ignored. Returns how many went.
int64_t deleteLinkPreviewFiles(const std::optional<std::filesystem::path>& folder,
                               const std::vector<std::string>& names);

}  // namespace kestrow::linkpreview
