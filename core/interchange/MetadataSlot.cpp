/*
 * Translates task field keys to and from their names and hashes metadata slots. The name table,
 * the key list and the enum share one order, and lookups in both directions go through that table,
 * so they cannot disagree on a spelling.
 */
#include "core/interchange/MetadataSlot.h"

#include <type_traits>

namespace kestrow::interchange {

namespace {

// Indexed by the enumerator's value, so a new key needs its name at the same position: `alarms` is
// 7 and reads the eighth entry.
constexpr std::array<kf::TextView, 12> taskFieldNames{
    u"due",      u"deadline", u"when",       u"priority", u"tags",        u"url",
    u"location", u"alarms",   u"recurrence", u"notes",    u"description", u"archived"};

}  // namespace

const std::array<TaskFieldKey, 12>& allTaskFieldKeys() {
  static constexpr std::array<TaskFieldKey, 12> keys{
      TaskFieldKey::due,      TaskFieldKey::deadline,    TaskFieldKey::when,
      TaskFieldKey::priority, TaskFieldKey::tags,        TaskFieldKey::url,
      TaskFieldKey::location, TaskFieldKey::alarms,      TaskFieldKey::recurrence,
      TaskFieldKey::notes,    TaskFieldKey::description, TaskFieldKey::archived};
  // The array is static, so the returned reference stays valid after the call.
  return keys;
}

kf::TextView rawValue(TaskFieldKey key) { return taskFieldNames[size_t(key)]; }

std::optional<TaskFieldKey> taskFieldKeyFromRawValue(kf::TextView raw) {
  for (const TaskFieldKey key : allTaskFieldKeys()) {
    if (rawValue(key) == raw) return key;
  }
  return std::nullopt;
}

std::optional<kf::TextView> MetadataSlot::frontmatterKeyName() const {
  if (const auto* slot = std::get_if<FrontmatterKey>(&value)) return slot->key;
  return std::nullopt;
}

}  // namespace kestrow::interchange

std::size_t std::hash<kestrow::interchange::MetadataSlot>::operator()(
    const kestrow::interchange::MetadataSlot& slot) const noexcept {
  using namespace kestrow::interchange;
  // The case index keeps equal payloads in different cases apart: with payload hash p,
  // `frontmatterKey` (index 0) gives 31p and `urlParam` (index 2) with the same text gives 31p +
  // 2.
  const std::size_t kind = slot.value.index();
  const std::size_t payload = std::visit(
      [](const auto& value) -> std::size_t {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, MetadataSlot::FrontmatterKey>) {
          return std::hash<kf::Text>{}(value.key);
        } else if constexpr (std::is_same_v<Case, MetadataSlot::UrlParam>) {
          return std::hash<kf::Text>{}(value.name);
        } else if constexpr (std::is_same_v<Case, MetadataSlot::TaskField>) {
          return std::hash<int>{}(int(value.key));
        } else {
          // Cases without data are told apart by their index alone, so `dropped` hashes to 6.
          return 0;
        }
      },
      slot.value);
  return payload * 31 + kind;
}
