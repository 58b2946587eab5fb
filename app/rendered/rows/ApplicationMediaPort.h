#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <sigc++/connection.h>

#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/rows/RowServices.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::rendered {

// The media service of the application's rows, blocks, metadata chips and estimates: references
// are classified by `MediaKind::classify` and resolved by the media folders' search; local
// pictures come from the shared media image cache, web pictures and video poster frames from
// the shared inline media cache (whose finished loads emit `changed`). A
// managed-media change evicts the file it names and tells the rows to build again, so they show
// the new content. Main thread.
class ApplicationMediaPort final : public InlineMediaPort, public InlineMediaPictures {
 public:
  ApplicationMediaPort();
  ~ApplicationMediaPort() override;
  ApplicationMediaPort(const ApplicationMediaPort&) = delete;
  ApplicationMediaPort& operator=(const ApplicationMediaPort&) = delete;

  [[nodiscard]] MediaKind classify(
      std::string_view reference, const std::optional<std::filesystem::path>& vault) const override;
  // The existing local file or folder a reference names ("~" expanded); none for web addresses
  // and for a name found nowhere.
  [[nodiscard]] std::optional<std::filesystem::path> resolveMediaPath(
      std::string_view reference, const std::optional<std::filesystem::path>& vault) const override;
  [[nodiscard]] std::shared_ptr<const MediaPicture> imageForMediaReference(
      std::string_view reference, const std::optional<std::filesystem::path>& vault,
      bool allowRemoteMedia) override;

  [[nodiscard]] static ApplicationMediaPort& shared();

  // Runs with the path of every changed media file right after its picture left the media
  // image cache, before the views hear of the change (the table thumbnails forget it there).
  std::function<void(const std::string& path)> afterImageEviction;

 private:
  kf::ObserverToken mediaChanges_;
  sigc::connection inlineLoads_;
};

// Opens what a media reference names through `openClickedURL`: a web address as it is, a present
// local file or folder in its application when it lies inside the vault or a media folder (else
// the file manager shows it); nothing for a file that is not there. Main thread.
void openMediaReference(std::string_view reference,
                        const std::optional<std::filesystem::path>& vault);

}  // namespace kestrow::rendered
