// The settings readers over outside text; the first byte picks one:
// - a prefix mapping's raw value: what decodes writes out as a raw value that decodes to the
//   same mapping, and that raw value is a fixed point;
// - the callouts' raw value: the same round trip;
// - a whole settings suite file ("<suite>.json" as the user may have edited it), opened as the
//   application opens its own and read by the readers of the disabled prefixes and of the
//   export settings; a suite that loads without error saves, and its saved bytes are a fixed
//   point from the second save on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

namespace fs = std::filesystem;
using kestrow::fuzz::check;
using kestrow::fuzz::scratchFolder;

std::string fileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Loads the suite and saves it again (a store nobody changed is not dirty: a write and its
// removal make it so); the bytes saved.
std::string resaved(const fs::path& folder) {
  kf::Defaults store("suite", folder);
  check(!store.loadError(), "a saved suite that does not load");
  store.set("kestrow-fuzz-marker", kf::PlistValue(true));
  store.remove("kestrow-fuzz-marker");
  check(store.synchronize().has_value(), "a readable suite that does not save");
  return fileBytes(store.filePath());
}

void readSuite(std::string_view bytes) {
  const fs::path& folder = scratchFolder();
  {
    std::ofstream file(folder / "suite.json", std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  {
    kf::Defaults store("suite", folder);
    (void)kestrow::editor::assist::loadDisabledPrefixes(store);
    (void)kestrow::rendered::ExportSettings::read(store, {}, {});
    // An unparseable file is copied aside: one copy per input would pile up.
    if (store.setAsidePath()) fs::remove(*store.setAsidePath());
    if (store.loadError()) return;
  }
  // The first save may normalise (-0 is read back as 0); from the second on the bytes stay.
  (void)resaved(folder);
  const std::string second = resaved(folder);
  check(resaved(folder) == second, "a saved suite that changes on every save");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  const std::string_view rest = input.remainingBytes();
  switch (choice % 3) {
    case 0: {
      const auto mapping = kestrow::markup::PrefixMapping::fromRawValue(kf::toUtf16(rest));
      if (!mapping) return 0;
      const kf::Text raw = mapping->rawValue();
      const auto again = kestrow::markup::PrefixMapping::fromRawValue(raw);
      check(again && *again == *mapping, "a prefix mapping that does not read back");
      check(again->rawValue() == raw, "a prefix mapping's raw value that moves");
      break;
    }
    case 1: {
      const auto store = kestrow::markup::CalloutStore::fromRawValue(kf::toUtf16(rest));
      if (!store) return 0;
      const kf::Text raw = store->rawValue();
      const auto again = kestrow::markup::CalloutStore::fromRawValue(raw);
      check(again && again->rawValue() == raw, "callouts that do not read back");
      break;
    }
    default:
      readSuite(rest);
      break;
  }
  return 0;
}
