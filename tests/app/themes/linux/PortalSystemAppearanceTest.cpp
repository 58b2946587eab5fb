/*
 * Tests how the dark preference is read from the desktop's settings portal and followed as it
 * changes. A fake portal on the session bus answers Read in one of several shapes and sends
 * SettingChanged signals. The first test compares what the appearance reports once built, the
 * second sends signals and turns the main loop until they arrive, and the third checks the
 * decoding of a value without any bus.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "FakeBusService.h"
#include "app/themes/linux/PortalSystemAppearance.h"
#include "platform/base/MainLoop.h"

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

// The desktop's settings portal, answering Read of any key with `scheme` as `answer` says.
class FakePortal {
 public:
  // The handler captures copies of both arguments, because it runs on the service's thread after
  // this constructor has returned.
  FakePortal(uint32_t scheme, Answer answer)
      : service_("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", settingsXml,
                 [scheme, answer](const char*, GVariant*, GDBusMethodInvocation* invocation) {
                   respond(scheme, answer, invocation);
                 }) {}

  void emit(const char* settingNamespace, const char* key, uint32_t value) {
    // The "v" in the format wraps the number in one variant, and emit() takes over the floating
    // tuple.
    service_.emit("SettingChanged",
                  g_variant_new("(ssv)", settingNamespace, key, g_variant_new_uint32(value)));
  }

 private:
  static void respond(uint32_t scheme, Answer answer, GDBusMethodInvocation* invocation) {
    switch (answer) {
      case Answer::doublyWrapped:
        // The "v" format adds a variant of its own, so with the explicit one the number is wrapped
        // twice. The next case leaves the explicit one out and sends it wrapped once.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
        return;
      case Answer::singlyWrapped:
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(v)", g_variant_new_uint32(scheme)));
        return;
      case Answer::notFound:
        // An error reply must count as having no portal, even though something did answer on the
        // bus.
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return;
    }
  }

  FakeBusService service_;
};

TEST(PortalSystemAppearance, readsTheColourSchemeAtConstruction) {
  struct Case {
    const char* name;
    std::optional<uint32_t> scheme;  // none: no portal on the bus
    Answer answer = Answer::doublyWrapped;
    bool dark;
    bool hasPortal = true;
  };
  // Only 1 means dark; 0, 2 and the unknown 7 all give light. The row for a missing setting still
  // holds scheme 1, so a dark result there would mean that the error had been overlooked.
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
    // Declared before the appearance, so the name is owned by the time the appearance reads the
    // setting. It is destroyed at the end of each round, which closes its connection and frees the
    // name for the next row.
    std::optional<FakePortal> portal;
    if (c.scheme) portal.emplace(*c.scheme, c.answer);
    const PortalSystemAppearance appearance;
    EXPECT_EQ(appearance.isDark(), c.dark);
    EXPECT_EQ(appearance.hasPortal(), c.hasPortal);
  }
}

TEST(PortalSystemAppearance, followsColourSchemeChanges) {
  FakePortal portal(2, Answer::doublyWrapped);
  PortalSystemAppearance appearance;
  ASSERT_FALSE(appearance.isDark());
  int changes = 0;
  bool darkAtNotice = false;
  appearance.changed().connect([&] {
    ++changes;
    // Read inside the callback to show that the new state is already in place when the notice goes
    // out.
    darkAtNotice = appearance.isDark();
  });

  // Another key or namespace, and the unchanged value, are not switches. A marker change of
  // the real key follows them, so waiting for it shows they were delivered and ignored.
  portal.emit("org.freedesktop.appearance", "accent-color", 1);
  portal.emit("org.gnome.desktop.interface", "color-scheme", 1);
  portal.emit("org.freedesktop.appearance", "color-scheme", 2);
  portal.emit("org.freedesktop.appearance", "color-scheme", 1);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return changes > 0; }, 5));
  // The signals leave in order on one connection, so by the time the last one has arrived, a count
  // of 1 means that the three before it raised no notice.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(appearance.isDark());
  EXPECT_TRUE(darkAtNotice);

  // Going from 1 to 0 is a switch from dark to light, so no preference must undo the dark state.
  portal.emit("org.freedesktop.appearance", "color-scheme", 0);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return changes > 1; }, 5));
  EXPECT_FALSE(appearance.isDark());
}

// The type matters as well as the number: a signed 1 is not dark, while an unsigned 1 is, even
// inside two variants.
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
    // New variants start with a floating reference. Sinking it makes this loop the owner, so the
    // value outlives the call and is released once below. The null row has nothing to own and
    // skips both steps.
    if (c.value != nullptr) g_variant_ref_sink(c.value);
    EXPECT_EQ(colorSchemeIsDark(c.value), c.dark);
    if (c.value != nullptr) g_variant_unref(c.value);
  }
}

}  // namespace
}  // namespace kestrow::platform
