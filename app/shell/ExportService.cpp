/*
 * Asks for a destination, converts the note to UTF-8 and writes it, reporting cancellation and
 * failure alike as no file.
 */
#include "app/shell/ExportService.h"

#include <string>

#include "platform/base/Fs.h"

namespace kestrow::shell {

// Both texts are taken by value: the coroutine suspends at the panel, and `text` is needed
// afterwards.
kf::Task<std::optional<std::filesystem::path>> ExportService::saveToFile(kf::Text text,
                                                                         kf::Text name) {
  const std::optional<std::filesystem::path> file = co_await panels_.chooseSaveFile(name + u".md");
  if (!file) co_return std::nullopt;
  const std::string bytes = kf::toUtf8(text);
  if (auto written = kf::writeFileAtomically(*file, bytes); !written) {
    logger_.error("Save to file failed: {}", written.error().message);
    co_return std::nullopt;
  }
  co_return file;
}

}  // namespace kestrow::shell
