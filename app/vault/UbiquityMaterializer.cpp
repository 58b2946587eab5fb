/*
 * Answers local for every path without looking at the file system.
 */
#include "app/vault/UbiquityMaterializer.h"

namespace kestrow::vault {

UbiquityMaterializer::DownloadStatus UbiquityMaterializer::downloadStatus(
    const std::filesystem::path& /*url*/) const {
  return DownloadStatus::local;
}

}  // namespace kestrow::vault
