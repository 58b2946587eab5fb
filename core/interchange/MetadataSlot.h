#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

#include "platform/base/Text.h"

namespace kestrow::interchange {

// The native fields of a task destination. Never reorder: `allTaskFieldKeys` lists them in
// this order.
enum class TaskFieldKey {
  due,
  deadline,
  when,
  priority,
  tags,
  url,
  location,
  alarms,
  recurrence,
  notes,
  description,
  archived,
};

const std::array<TaskFieldKey, 12>& allTaskFieldKeys();
// The case name: "due", "alarms".
kf::TextView rawValue(TaskFieldKey key);
// Exact, case-sensitive: "Due" is no key.
std::optional<TaskFieldKey> taskFieldKeyFromRawValue(kf::TextView raw);

// Where one reserved metadata meaning goes on a destination.
struct MetadataSlot {
  // Into the front matter under `key`.
  struct FrontmatterKey {
    kf::Text key;
    bool operator==(const FrontmatterKey&) const = default;
  };
  // Into the inline tags of the exported text.
  struct InlineTag {
    bool operator==(const InlineTag&) const = default;
  };
  // Into the URL query parameter `name`.
  struct UrlParam {
    kf::Text name;
    bool operator==(const UrlParam&) const = default;
  };
  // Into a native field of a task destination.
  struct TaskField {
    TaskFieldKey key = TaskFieldKey::due;
    bool operator==(const TaskField&) const = default;
  };
  // Into a property (a database column) of the destination's web API.
  struct ApiProperty {
    bool operator==(const ApiProperty&) const = default;
  };
  // Into a block of text added to the exported document.
  struct FallbackBlock {
    bool operator==(const FallbackBlock&) const = default;
  };
  // Nowhere: the destination does not carry it.
  struct Dropped {
    bool operator==(const Dropped&) const = default;
  };

  std::variant<FrontmatterKey, InlineTag, UrlParam, TaskField, ApiProperty, FallbackBlock, Dropped>
      value;

  bool operator==(const MetadataSlot&) const = default;

  static MetadataSlot frontmatterKey(kf::Text key) { return {FrontmatterKey{std::move(key)}}; }
  static MetadataSlot inlineTag() { return {InlineTag{}}; }
  static MetadataSlot urlParam(kf::Text name) { return {UrlParam{std::move(name)}}; }
  static MetadataSlot taskField(TaskFieldKey key) { return {TaskField{key}}; }
  static MetadataSlot apiProperty() { return {ApiProperty{}}; }
  static MetadataSlot fallbackBlock() { return {FallbackBlock{}}; }
  static MetadataSlot dropped() { return {Dropped{}}; }

  [[nodiscard]] bool isDropped() const { return std::holds_alternative<Dropped>(value); }
  // The front matter key, for a `frontmatterKey` slot.
  [[nodiscard]] std::optional<kf::TextView> frontmatterKeyName() const;
};

}  // namespace kestrow::interchange

// By case and payload, like equality.
template <>
struct std::hash<kestrow::interchange::MetadataSlot> {
  std::size_t operator()(const kestrow::interchange::MetadataSlot& slot) const noexcept;
};
