#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/rows/RowServices.h"

namespace kestrow::rendered::ui {

// The local file a media reference names: an absolute path or a "file://" address as it is, a
// relative one in the vault's media folder, else in the vault itself; none for web addresses,
// a reference without a vault and a file that is not there.
[[nodiscard]] std::optional<std::filesystem::path> localMediaFile(
    std::string_view reference, const std::optional<std::filesystem::path>& vault);

// The pictures of local images for the rendered rows: a picture is decoded off the main thread
// the first time a row asks for it, and `changed` tells the rows to ask again once it is there.
// Remote pictures are not fetched (none is ever given for a web address). A file that does not
// decode is remembered and not read again. Main thread.
class LocalMediaCache final : public InlineMediaCache, public InlineMediaPort {
 public:
  LocalMediaCache();
  ~LocalMediaCache() override;
  LocalMediaCache(const LocalMediaCache&) = delete;
  LocalMediaCache& operator=(const LocalMediaCache&) = delete;

  [[nodiscard]] std::shared_ptr<const MediaPicture> imageForMediaReference(
      std::string_view reference, const std::optional<std::filesystem::path>& vault,
      bool allowRemoteMedia) override;

  // The port: local images are images (with their picture once decoded), local videos videos;
  // everything else, web addresses included, is missing here.
  [[nodiscard]] MediaKind classify(
      std::string_view reference, const std::optional<std::filesystem::path>& vault) const override;
  [[nodiscard]] std::optional<std::filesystem::path> resolveMediaPath(
      std::string_view reference, const std::optional<std::filesystem::path>& vault) const override;

  // The application's cache (the item views' and the rich blocks' media service).
  [[nodiscard]] static LocalMediaCache& shared();

 private:
  void load(const std::filesystem::path& file);

  std::map<std::filesystem::path, std::shared_ptr<const MediaPicture>> pictures_;
  std::set<std::filesystem::path> loading_;
  std::set<std::filesystem::path> failed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered::ui
