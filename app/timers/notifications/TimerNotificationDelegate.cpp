#include "app/timers/notifications/TimerNotificationDelegate.h"

#include <cmath>
#include <limits>

namespace kestrow::timers {

TimerPresentationOptions timerPresentationOptions(
    const std::optional<std::string>& kind, const std::optional<std::string>& vaultPath,
    const std::optional<std::string>& openNoteVaultPath) {
  if (kind != timerCategoryIdentifier) return bannerListAndSound;
  if (!vaultPath || !openNoteVaultPath) return bannerListAndSound;
  return *vaultPath == *openNoteVaultPath ? soundOnly : bannerListAndSound;
}

std::optional<shell::TimerNotificationResponseData> timerNotificationResponseDataFrom(
    const NotificationUserInfo& userInfo, std::string_view actionIdentifier) {
  const auto text = [&](const char* key) -> const std::string* {
    const auto found = userInfo.find(key);
    return found == userInfo.end() ? nullptr : std::get_if<std::string>(&found->second);
  };
  const std::string* vaultPath = text("vaultPath");
  const std::string* content = text("content");
  const std::string* kind = text("kind");
  if (vaultPath == nullptr || content == nullptr || kind == nullptr) return std::nullopt;
  if (*kind != timerCategoryIdentifier && *kind != alarmCategoryIdentifier) return std::nullopt;
  const auto line = userInfo.find("line");
  if (line == userInfo.end()) return std::nullopt;
  int64_t lineNumber = 0;
  if (const auto* integer = std::get_if<int64_t>(&line->second)) {
    lineNumber = *integer;
  } else if (const auto* number = std::get_if<double>(&line->second)) {
    // A float outside the integers' range has no line.
    if (!std::isfinite(*number) || *number < -9.2e18 || *number > 9.2e18) return std::nullopt;
    lineNumber = static_cast<int64_t>(*number);
  } else {
    return std::nullopt;
  }
  return shell::TimerNotificationResponseData{.actionIdentifier = std::string(actionIdentifier),
                                              .vaultPath = kf::toUtf16(*vaultPath),
                                              .lineNumber = lineNumber,
                                              .content = *content,
                                              .kind = *kind};
}

GVariant* timerResponseActionTarget(const NotificationUserInfo& userInfo,
                                    std::string_view actionIdentifier) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  const std::string action(actionIdentifier);
  g_variant_builder_add(&builder, "{sv}", "action", g_variant_new_string(action.c_str()));
  for (const auto& [key, value] : userInfo) {
    GVariant* item = nullptr;
    if (const auto* text = std::get_if<std::string>(&value)) {
      item = g_variant_new_string(text->c_str());
    } else if (const auto* integer = std::get_if<int64_t>(&value)) {
      item = g_variant_new_int64(*integer);
    } else {
      item = g_variant_new_double(std::get<double>(value));
    }
    g_variant_builder_add(&builder, "{sv}", key.c_str(), item);
  }
  return g_variant_builder_end(&builder);
}

std::optional<shell::TimerNotificationResponseData> timerResponseFromActionTarget(
    GVariant* target) {
  if (target == nullptr || !g_variant_is_of_type(target, G_VARIANT_TYPE_VARDICT)) {
    return std::nullopt;
  }
  NotificationUserInfo userInfo;
  std::optional<std::string> action;
  GVariantIter iter;
  g_variant_iter_init(&iter, target);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    const std::string name(key);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      std::string text = g_variant_get_string(value, nullptr);
      if (name == "action") {
        action = text;
      } else {
        userInfo.insert_or_assign(name, std::move(text));
      }
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) {
      userInfo.insert_or_assign(name, static_cast<int64_t>(g_variant_get_int64(value)));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      userInfo.insert_or_assign(name, g_variant_get_double(value));
    } else {
      // A mistyped entry is dropped: the reading below then finds it missing.
      userInfo.erase(name);
      if (name == "action") action.reset();
    }
    g_variant_unref(value);
  }
  if (!action) return std::nullopt;
  // The line must be a whole number here: the targets this program sends carry an int64.
  if (const auto line = userInfo.find("line");
      line == userInfo.end() || !std::holds_alternative<int64_t>(line->second)) {
    return std::nullopt;
  }
  return timerNotificationResponseDataFrom(userInfo, *action);
}

}  // namespace kestrow::timers
