/*
 * Reads the user's disabled line prefixes from a settings store and keeps the process-wide math
 * convention and formula clock. The prefixes are decoded anew on each call, while the convention
 * and clock live in one shared context whose mutex every getter and setter takes.
 */
#include "app/editor/assist/SharedEditorState.h"

#include <mutex>
#include <utility>

#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::editor::assist {

markup::ItemTypeSet loadDisabledPrefixes(const kf::Defaults& store) {
  const std::optional<std::string> stored = store.stringForKey("disabledPrefixes");
  if (!stored) return {};
  return decodeDisabledPrefixes(*stored);
}

markup::ItemTypeSet decodeDisabledPrefixes(std::string_view stored) {
  // Each check that fails gives the empty set, so a damaged setting disables no prefix.
  if (!kf::isValidUtf8(stored)) return {};
  const auto parsed = kf::parseJson(stored);
  if (!parsed) return {};
  const kf::JsonArray* names = parsed->ifArray();
  if (names == nullptr) return {};
  markup::ItemTypeSet types;
  // All elements are checked before any is used, so one number among valid names yields the empty
  // set, not a partial one.
  for (const kf::Json& name : *names) {
    // An array holding anything but strings does not decode at all.
    if (!name.isString()) return {};
  }
  for (const kf::Json& name : *names) {
    // Unknown names are skipped one by one, unlike non-string elements, which reject the whole
    // array.
    if (const auto type = markup::itemTypeFromRawValue(kf::toUtf16(*name.ifString()))) {
      types.insert(*type);
    }
  }
  return types;
}

markup::ItemTypeSet loadDisabledPrefixes() {
  return loadDisabledPrefixes(shortcuts::appUserDefaults());
}

const markup::PrefixMapping& PrefixMappingKey::defaultValue() {
  return markup::PrefixMapping::defaultMapping();
}

namespace {

// The lock guards both fields. The clock is never null: it starts with a default one and the
// setter ignores null.
struct SharedFormulaContext {
  std::mutex lock;
  math::MathInputConvention convention = math::MathInputConvention::canonical;
  // An empty provider pair reads the system clock and the current zone on every call.
  std::shared_ptr<const math::FormulaClock> clock = std::make_shared<math::FormulaClock>();
};

SharedFormulaContext& sharedContext() {
  // Made once on first use (thread-safe static initialisation) and kept for the process.
  static auto* context = new SharedFormulaContext();
  return *context;
}

}  // namespace

math::MathInputConvention sharedMathInputConvention() {
  auto& context = sharedContext();
  const std::scoped_lock guard(context.lock);
  return context.convention;
}

void setSharedMathInputConvention(math::MathInputConvention convention) {
  auto& context = sharedContext();
  const std::scoped_lock guard(context.lock);
  context.convention = convention;
}

std::shared_ptr<const math::FormulaClock> sharedFormulaClock() {
  auto& context = sharedContext();
  const std::scoped_lock guard(context.lock);
  // The reference is copied under the lock, so a setter cannot release the clock in between.
  return context.clock;
}

void setSharedFormulaClock(std::shared_ptr<const math::FormulaClock> clock) {
  if (!clock) return;
  // Declared outside the locked block so that it outlives the guard. If this is the last
  // reference, the clock's destruction runs unlocked and cannot block other readers.
  std::shared_ptr<const math::FormulaClock> old;
  {
    auto& context = sharedContext();
    const std::scoped_lock guard(context.lock);
    old = std::exchange(context.clock, std::move(clock));
  }
  // `old` is released here, outside the lock.
}

}  // namespace kestrow::editor::assist
