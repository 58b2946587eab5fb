/*
 * Tests the appearance adapter against a fake settings portal on the real session bus. Each fake
 * runs its own thread, main context and connection, and answers Read with a fixed colour scheme in
 * a chosen wrapping or with an error. One test checks what the adapter reads while it is being
 * constructed, another sends change signals and turns the main loop until they arrive, and the
 * last checks the decoding of the variant alone. A fake must exist before the adapter that is to
 * find it, and the tests need a reachable session bus.
 */
#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/themes/SystemColors.h"
#include "platform/base/MainLoop.h"
#include "platform/linux/PortalSystemAppearance.h"

namespace kestrow::platform {
namespace {

constexpr const char* settingsXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// How the fake portal answers Read of the colour scheme.
enum class Answer { doublyWrapped, singlyWrapped, notFound };

// A settings portal on the session bus, served from a thread of its own (the adapter's first
// read blocks the main thread), on a connection of its own.
class FakePortal {
 public:
  // Returns only after serve has registered the object and had its name request answered, so an
  // adapter built next can find the portal. serve also sets the context, loop and connection
  // before it fulfils the promise, which lets emit and the destructor use them from the test's
  // thread.
  FakePortal(uint32_t scheme, Answer answer) : scheme_(scheme), answer_(answer) {
    std::promise<void> ready;
    auto owned = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    owned.wait();
  }
  ~FakePortal() {
    // serve's thread owns context_ from the moment it pushes it as thread default, so this call
    // queues the quit there instead of running it here. A quit queued before the loop starts is
    // therefore still handled once it runs.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // serve uses the fields until it returns, so the thread has to end before they are destroyed.
    thread_.join();
  }

  // Emits SettingChanged from the portal's object.
  void emit(const char* settingNamespace, const char* key, uint32_t value) {
    // With no destination name the signal is broadcast to every subscriber whose match rule fits.
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "SettingChanged",
        g_variant_new("(ssv)", settingNamespace, key, g_variant_new_uint32(value)), nullptr);
    // Waits until the signal has been written out, so that successive emits leave in call order.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  void serve(std::promise<void>& ready) {
    context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is thread default when the object is
    // registered. Pushing this one first makes onMethodCall run on this thread, so Read can be
    // answered while the main thread blocks on it.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // g_bus_get_sync would return the connection shared by the whole process. One opened by
    // address belongs to the fake alone, so closing it below also gives up the bus name without
    // touching other users.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(settingsXml, nullptr);
    static const GDBusInterfaceVTable vtable{.method_call = &FakePortal::onMethodCall};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is requested after the object is registered, so a caller that can reach the name
    // also finds the object.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    // Calls that arrive between this point and the start of the loop wait in the context until it
    // runs.
    ready.set_value();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Read is the only method in the interface, so neither the method name nor the arguments are
  // looked at.
  static void onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    const auto& self = *static_cast<FakePortal*>(data);
    GVariant* value = g_variant_new_uint32(self.scheme_);
    switch (self.answer_) {
      case Answer::doublyWrapped:
        // The v in the format adds one variant layer and g_variant_new_variant another: scheme 1
        // goes out as a variant holding a variant holding the unsigned 1. The single form leaves
        // out the inner layer.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(v)", g_variant_new_variant(value)));
        break;
      case Answer::singlyWrapped:
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        break;
      case Answer::notFound:
        // The error reply does not consume the value, so its floating reference is sunk and
        // released here.
        g_variant_unref(g_variant_ref_sink(value));
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        break;
    }
  }

  uint32_t scheme_;
  Answer answer_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
};

TEST(PortalSystemAppearance, readsTheColourSchemeAtConstruction) {
  struct Case {
    const char* name;
    std::optional<uint32_t> scheme;  // none: no portal on the bus
    Answer answer = Answer::doublyWrapped;
    bool dark;
    bool hasPortal = true;
  };
  const Case cases[] = {
      {.name = "dark", .scheme = 1, .dark = true},
      {.name = "dark, one variant", .scheme = 1, .answer = Answer::singlyWrapped, .dark = true},
      {.name = "light", .scheme = 2, .dark = false},
      {.name = "no preference", .scheme = 0, .dark = false},
      {.name = "unknown value", .scheme = 7, .dark = false},
      {.name = "setting not found",
       .scheme = 1,
       .answer = Answer::notFound,
       .dark = false,
       .hasPortal = false},
      {.name = "no portal", .scheme = std::nullopt, .dark = false, .hasPortal = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FakePortal> portal;
    if (c.scheme) portal.emplace(*c.scheme, c.answer);
    themes::SystemColors colors;
    // Starting from the opposite side proves that the constructor itself wrote the colours: for a
    // light case they begin dark and must end light.
    colors.setDark(!c.dark);
    const PortalSystemAppearance appearance(&colors);
    EXPECT_EQ(appearance.isDark(), c.dark);
    EXPECT_EQ(appearance.hasPortal(), c.hasPortal);
    EXPECT_EQ(colors.isDark(), c.dark);
  }
}

TEST(PortalSystemAppearance, followsColourSchemeChanges) {
  // Scheme 2 reads as light, so the later change to 1 is a real switch.
  FakePortal portal(2, Answer::doublyWrapped);
  themes::SystemColors colors;
  PortalSystemAppearance appearance(&colors);
  ASSERT_FALSE(appearance.isDark());
  int changes = 0;
  bool colorsWereDarkAtNotice = false;
  appearance.changed().connect([&] {
    ++changes;
    // Records the colours during the notice, because a listener that reads them there must already
    // see the new side.
    colorsWereDarkAtNotice = colors.isDark();
  });

  // Another key or namespace, and the unchanged value, are not switches. A marker change of
  // the real key follows them, so waiting for it shows they were delivered and ignored.
  portal.emit("org.freedesktop.appearance", "accent-color", 1);
  portal.emit("org.gnome.desktop.interface", "color-scheme", 1);
  portal.emit("org.freedesktop.appearance", "color-scheme", 2);
  portal.emit("org.freedesktop.appearance", "color-scheme", 1);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return changes > 0; }, 5));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(appearance.isDark());
  EXPECT_TRUE(colorsWereDarkAtNotice);

  // No preference counts as light, so going from 1 to 0 is a switch as well.
  portal.emit("org.freedesktop.appearance", "color-scheme", 0);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return changes > 1; }, 5));
  EXPECT_FALSE(appearance.isDark());
  EXPECT_FALSE(colors.isDark());
}

// Layers of variant are looked through, but the innermost value must be an unsigned 1: a signed 1,
// a text or null means not dark.
TEST(ColorScheme, onlyAnUnsignedOneIsDark) {
  struct Case {
    const char* name;
    GVariant* value;
    bool dark;
  };
  const Case cases[] = {
      {"1", g_variant_new_uint32(1), true},
      {"1 in two variants", g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1))),
       true},
      {"2", g_variant_new_uint32(2), false},
      {"signed 1", g_variant_new_int32(1), false},
      {"text", g_variant_new_string("dark"), false},
      {"null", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New variants start with a floating reference; sinking it makes this loop the owner until the
    // unref below.
    if (c.value != nullptr) g_variant_ref_sink(c.value);
    EXPECT_EQ(colorSchemeIsDark(c.value), c.dark);
    if (c.value != nullptr) g_variant_unref(c.value);
  }
}

}  // namespace
}  // namespace kestrow::platform
