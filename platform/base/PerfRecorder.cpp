/*
 * Collects timings in two forms: a locked list of named phases, which converts to and from JSON,
 * and an unlocked running tally.
 */
#include "platform/base/PerfRecorder.h"

#include "platform/base/Json.h"
#include "platform/base/PerfRecorderJson.h"

namespace kf {

void PerfRecorder::record(std::string name, double ms) {
  const std::lock_guard guard(lock_);
  phases_.push_back(Phase{.name = std::move(name), .ms = ms});
}

std::vector<PerfRecorder::Phase> PerfRecorder::phases() const {
  const std::lock_guard guard(lock_);
  return phases_;
}

// Subtracts as integers before converting, so large clock readings cost the difference no
// precision; 2'500'000 ns gives 2.5.
double elapsedMilliseconds(int64_t startNs, int64_t endNs) {
  return static_cast<double>(endNs - startNs) / 1'000'000.0;
}

Json toJson(const PerfRecorder::Phase& phase) {
  return JsonObject{{"name", phase.name}, {"ms", phase.ms}};
}

void PerfTally::record(int64_t startNs) { record(startNs, uptimeNanoseconds()); }

void PerfTally::record(int64_t startNs, int64_t endNs) {
  // Unsigned subtraction wraps where signed overflow would be undefined. Readings of 100 and 350
  // add 250 to the sum.
  const uint64_t elapsed = static_cast<uint64_t>(endNs) - static_cast<uint64_t>(startNs);
  ++count;
  totalNs += elapsed;
  maxNs = std::max(maxNs, elapsed);
}

}  // namespace kf

kf::JsonResult<kf::PerfRecorder::Phase> kf::JsonDecode<kf::PerfRecorder::Phase>::decode(
    const Json& value, const std::string& path) {
  return JsonReader::object(value, path)
      .and_then([](const JsonReader& reader) -> JsonResult<PerfRecorder::Phase> {
        auto name = reader.req<std::string>("name");
        // Decoding stops at the first failing member, so a bad "name" is reported before "ms" is
        // read.
        if (!name) return tl::unexpected(name.error());
        auto ms = reader.req<double>("ms");
        if (!ms) return tl::unexpected(ms.error());
        return PerfRecorder::Phase{.name = std::move(*name), .ms = *ms};
      });
}
