/*
 * Asks the desktop's settings portal over the session bus whether dark is preferred, and keeps the
 * answer current. The constructor subscribes to the portal's change signal and then reads the
 * value once; later signals pass through onSettingChanged to update, which stores the value and
 * tells listeners only when it differs. Both routes decode with colorSchemeIsDark, so they agree
 * on what dark means. With no bus or no answer the object stays usable and starts as light.
 */
#include "app/themes/linux/PortalSystemAppearance.h"

#include <string_view>

#include "platform/base/Log.h"

namespace kestrow::platform {
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view appearanceNamespace = "org.freedesktop.appearance";
constexpr std::string_view colorSchemeKey = "color-scheme";
constexpr uint32_t preferDark = 1;

const kf::Logger& logger() {
  static const kf::Logger log("SystemAppearance");
  return log;
}

// The first answer of Read, or none when no portal answered.
std::optional<bool> readColorScheme(GDBusConnection* bus, int timeoutMs) {
  GError* error = nullptr;
  // Blocks the calling thread for up to timeoutMs. A reply that is not a tuple of one variant
  // comes back as an error, so child 0 below exists.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, portalName, portalPath, settingsInterface, "Read",
      g_variant_new("(ss)", appearanceNamespace.data(), colorSchemeKey.data()),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
  if (reply == nullptr) {
    logger().info("no settings portal answered ({}); the desktop counts as light", error->message);
    g_error_free(error);
    return std::nullopt;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  const bool dark = colorSchemeIsDark(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return dark;
}

}  // namespace

bool colorSchemeIsDark(GVariant* value) {
  if (value == nullptr) return false;
  // Takes a reference of its own, because each round of the loop drops the outer value once it
  // holds the inner one. A uint32 1 inside two variants takes two rounds and is dark; a signed 1
  // fails the type test and is light.
  g_variant_ref(value);
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  const bool dark = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) &&
                    g_variant_get_uint32(value) == preferDark;
  g_variant_unref(value);
  return dark;
}

PortalSystemAppearance::PortalSystemAppearance(int readTimeoutMs) {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    logger().info("no session bus ({}); the desktop counts as light", error->message);
    g_error_free(error);
  } else {
    // Subscribed before the read, so a switch between the two is not lost.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, portalName, settingsInterface, "SettingChanged", portalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &PortalSystemAppearance::onSettingChanged, this, nullptr);
    const auto dark = readColorScheme(bus_, readTimeoutMs);
    // A failed read leaves the subscription in place, so a later signal can still turn dark_ on;
    // this flag speaks of the first read alone.
    hasPortal_ = dark.has_value();
    dark_ = dark.value_or(false);
  }
}

PortalSystemAppearance::~PortalSystemAppearance() {
  if (bus_ == nullptr) return;
  // The subscription carries a bare pointer to this object, so it ends before the object and its
  // bus reference go.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

void PortalSystemAppearance::onSettingChanged(GDBusConnection*, const char*, const char*,
                                              const char*, const char*, GVariant* parameters,
                                              gpointer self) {
  // g_variant_get demands a matching type, so a signal of another shape is dropped first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* settingNamespace = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The two strings point into parameters and are not freed; value is a new reference and is
  // released below.
  g_variant_get(parameters, "(&s&sv)", &settingNamespace, &key, &value);
  const bool isColorScheme = settingNamespace == appearanceNamespace && key == colorSchemeKey;
  const bool dark = colorSchemeIsDark(value);
  g_variant_unref(value);
  if (isColorScheme) static_cast<PortalSystemAppearance*>(self)->update(dark);
}

void PortalSystemAppearance::update(bool dark) {
  if (dark == dark_) return;
  // Stored before the signal goes out, so a listener that calls isDark sees the new value.
  dark_ = dark;
  changed_.emit();
}

}  // namespace kestrow::platform
