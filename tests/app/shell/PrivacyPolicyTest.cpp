/*
 * Tests two privacy policies built on one pattern: a master switch saves the single switches as a
 * snapshot in the settings store, turns them off, and puts them back when it is released. The
 * network policy also reaches the update checks through a pair of functions and starts or stops
 * crash reporting through the gate, whose client here just counts. The automation policy decides
 * whether other apps may read or write. Tests look at the stored values themselves, so a missing
 * key and a stored false stay distinct.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/AutomationPolicy.h"
#include "app/shell/BackgroundNetworkPolicy.h"
#include "app/shell/DiagnosticsCoordinator.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"

namespace kestrow::shell {
namespace {

// Counts what the gate does to the client.
class CountingClient final : public CrashReportClient {
 public:
  // Kept apart from the client and shared with the fixture, because the gate takes ownership of
  // the client and the test could not reach it afterwards.
  struct Counts {
    int starts = 0;
    int closes = 0;
    std::vector<std::string> users;
  };
  explicit CountingClient(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}
  void start(CrashReportOptions) override { ++counts_->starts; }
  void close() override { ++counts_->closes; }
  void setUser(const std::string& id) override { counts_->users.push_back(id); }
  void setTag(const std::string&, const std::string&) override {}
  void captureError(const DiagnosticsError&, const std::optional<kf::PlistDictionary>&) override {}
  void addBreadcrumb(Breadcrumb) override {}

 private:
  std::shared_ptr<Counts> counts_;
};

class NetworkPolicyTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, not of this list: store_ and counts_ must
  // stand before gate_, which uses both, and gate_ before policy_.
  NetworkPolicyTest()
      : store_("network-policy-test", "/nonexistent-kestrow-settings"),
        gate_(store_, BundleInfo{.crashReportEndpoint = "https://reports.example/1"},
              std::make_unique<CountingClient>(counts_), DiagnosticsScrubbing::Paths{}),
        policy_(&store_, gate_) {}

  // The update checks are not in the store, so the policy is given one function to read them and
  // one to write them; autoChecks_ plays their part.
  void setMaster(bool disabled) {
    policy_.setBackgroundNetworkDisabled(
        disabled, [this] { return autoChecks_; }, [this](bool value) { autoChecks_ = value; });
  }
  // Gives no value for a key that was never written, where an ordinary read could fall back to a
  // default.
  std::optional<bool> stored(std::string_view key) const { return store_.storedBool(key); }
  std::optional<NetworkPrivacySnapshot> snapshot() const {
    // An empty result means that there is no snapshot or that it cannot be decoded.
    auto data = store_.dataForKey(BackgroundNetworkPolicy::snapshotKey);
    if (!data) return std::nullopt;
    return NetworkPrivacySnapshot::decode(data->view());
  }

  kf::Defaults store_;
  std::shared_ptr<CountingClient::Counts> counts_ = std::make_shared<CountingClient::Counts>();
  DiagnosticsCoordinator gate_;
  BackgroundNetworkPolicy policy_;
  bool autoChecks_ = true;
};

TEST_F(NetworkPolicyTest, onThenOffRestoresTheFourSwitchesAndRestartsReportingAfresh) {
  // The values are mixed on purpose: restoring defaults, or turning everything on, would give a
  // different set from the one saved here.
  store_.set("allowRemoteMedia", false);
  store_.set("allowLinkPreviews", true);
  store_.set("sendCrashReports", true);
  store_.set("diagnosticsInstallId", "OLD-ID");
  autoChecks_ = false;

  setMaster(true);
  EXPECT_EQ(snapshot(), (NetworkPrivacySnapshot{.allowRemoteMedia = false,
                                                .allowLinkPreviews = true,
                                                .sendCrashReports = true,
                                                .autoUpdateChecks = false}));
  EXPECT_EQ(stored("allowRemoteMedia"), false);
  EXPECT_EQ(stored("allowLinkPreviews"), false);
  EXPECT_EQ(stored("sendCrashReports"), false);
  EXPECT_FALSE(autoChecks_);
  EXPECT_EQ(stored("disableBackgroundNetwork"), true);
  // The stored true alone starts nothing; reporting begins once the master switch is released
  // below.
  EXPECT_EQ(counts_->starts, 0);

  autoChecks_ = true;  // flipped by hand meanwhile: the snapshot still wins
  setMaster(false);
  EXPECT_EQ(stored("allowRemoteMedia"), false);
  EXPECT_EQ(stored("allowLinkPreviews"), true);
  EXPECT_EQ(stored("sendCrashReports"), true);
  EXPECT_FALSE(autoChecks_);
  EXPECT_EQ(stored("disableBackgroundNetwork"), false);
  // Used up by the restore, so a later release cannot bring back old values.
  EXPECT_FALSE(store_.object(BackgroundNetworkPolicy::snapshotKey));
  ASSERT_EQ(counts_->starts, 1);
  ASSERT_EQ(counts_->users.size(), 1u);
  // Restarting makes a new install id: the old one is neither sent nor kept, and the client and
  // the store must agree on the new one.
  EXPECT_NE(counts_->users[0], "OLD-ID");
  EXPECT_EQ(store_.stringForKey("diagnosticsInstallId"), counts_->users[0]);

  setMaster(true);  // crash reports go off again: the running client stops
  EXPECT_EQ(counts_->closes, 1);
  EXPECT_FALSE(gate_.isStarted());
}

TEST_F(NetworkPolicyTest, offWithoutAUsableSnapshotRestoresTheDefaults) {
  // No snapshot, one without autoUpdateChecks, and one where that member is the number 0 and not a
  // boolean. A damaged snapshot is refused whole: its sendCrashReports of true is not taken over,
  // and its two false values give way to the defaults.
  for (const char* saved : {"",
                            R"({"allowRemoteMedia":false,"allowLinkPreviews":false,)"
                            R"("sendCrashReports":true})",
                            R"({"allowRemoteMedia":false,"allowLinkPreviews":false,)"
                            R"("sendCrashReports":true,"autoUpdateChecks":0})"}) {
    SCOPED_TRACE(saved);
    store_.set("disableBackgroundNetwork", true);
    store_.set("allowRemoteMedia", false);
    store_.set("allowLinkPreviews", false);
    store_.set("sendCrashReports", false);
    if (*saved) {
      store_.set("networkPrivacySnapshot", kf::Data{saved});
    } else {
      store_.remove("networkPrivacySnapshot");
    }
    autoChecks_ = false;
    setMaster(false);
    EXPECT_EQ(stored("allowRemoteMedia"), true);
    EXPECT_EQ(stored("allowLinkPreviews"), true);
    // The one default that is off, so a lost snapshot cannot turn crash reporting on.
    EXPECT_EQ(stored("sendCrashReports"), false);
    EXPECT_TRUE(autoChecks_);
    // The unusable snapshot is removed as well, not left for the next release.
    EXPECT_FALSE(store_.object("networkPrivacySnapshot"));
  }
  EXPECT_EQ(counts_->starts, 0);
}

TEST_F(NetworkPolicyTest, absentSwitchesAreSavedAsTheirDefaults) {
  setMaster(true);
  EXPECT_EQ(snapshot(), NetworkPrivacySnapshot{});
}

TEST_F(NetworkPolicyTest, settingTheCurrentValueChangesNothing) {
  store_.set("sendCrashReports", true);
  // Reporting runs before the call, so the counts below would show a needless restart or stop.
  gate_.startSDK();
  int writes = 0;
  auto connection = store_.changed.connect([&](const std::string&) { ++writes; });
  int updateCalls = 0;
  // Reading counts as well as writing: when the switch already has the value, the update checks
  // are not even looked at.
  policy_.setBackgroundNetworkDisabled(
      false, [&] { return ++updateCalls > 0; }, [&](bool) { ++updateCalls; });
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(updateCalls, 0);
  EXPECT_EQ(counts_->starts, 1);
  EXPECT_EQ(counts_->closes, 0);
  connection.disconnect();
}

TEST(NetworkPrivacySnapshot, encodesFourBooleansAndRoundTrips) {
  const NetworkPrivacySnapshot value{.allowRemoteMedia = false, .autoUpdateChecks = false};
  ASSERT_TRUE(value.encode());
  EXPECT_EQ(NetworkPrivacySnapshot::decode(*value.encode()), value);
  // Valid JSON of the wrong kind and text that is no JSON both decode to nothing.
  EXPECT_EQ(NetworkPrivacySnapshot::decode("[]"), std::nullopt);
  EXPECT_EQ(NetworkPrivacySnapshot::decode("not json"), std::nullopt);
}

class AutomationPolicyTest : public ::testing::Test {
 protected:
  AutomationPolicyTest() : store_("automation-policy-test", "/nonexistent-kestrow-settings") {}

  // Turns a result into one string, so that the table can name a refusal by its exact message and
  // a permission by "allowed".
  static std::string refusal(const kf::Expected<void, AutomationDisabledError>& result) {
    return result ? std::string("allowed") : result.error().message();
  }

  kf::Defaults store_;
  AutomationPolicy policy_{&store_};
};

TEST_F(AutomationPolicyTest, checksFollowThePermissionsAndTheMasterSwitch) {
  const std::string readsOff =
      "Read actions from other apps are disabled in Kestrow privacy settings.";
  const std::string writesOff =
      "Write actions from other apps are disabled in Kestrow privacy settings.";
  const std::string allOff = "Automation is currently disabled in Kestrow privacy settings.";
  struct Case {
    const char* name;
    std::optional<bool> reads, writes, master;
    std::string readResult, writeResult;
  };
  // An unset field removes the key. The fresh store shows that missing permissions count as
  // refused, and the third row that a missing master switch counts as off. In the last row the
  // master switch outweighs two granted permissions and gives its own message.
  const std::vector<Case> cases = {
      {.name = "fresh store", .readResult = readsOff, .writeResult = writesOff},
      {.name = "reads only",
       .reads = true,
       .master = false,
       .readResult = "allowed",
       .writeResult = writesOff},
      {.name = "both allowed",
       .reads = true,
       .writes = true,
       .readResult = "allowed",
       .writeResult = "allowed"},
      {.name = "master switch on",
       .reads = true,
       .writes = true,
       .master = true,
       .readResult = allOff,
       .writeResult = allOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes or removes each of the three keys, so that nothing of the previous row remains in the
    // shared store.
    for (auto [key, value] : {std::pair{"allowInboundAutomationReads", c.reads},
                              std::pair{"allowInboundAutomationWrites", c.writes},
                              std::pair{"disableAllAutomation", c.master}}) {
      if (value) {
        store_.set(key, *value);
      } else {
        store_.remove(key);
      }
    }
    EXPECT_EQ(refusal(policy_.checkReadAllowed()), c.readResult);
    EXPECT_EQ(refusal(policy_.checkWriteAllowed()), c.writeResult);
  }
  store_.set("disableAllAutomation", false);
  store_.set("allowInboundAutomationWrites", false);
  // The error carries what was asked and whether the master switch caused the refusal, which is
  // what separates the two messages above.
  EXPECT_EQ(policy_.checkWriteAllowed().error(),
            (AutomationDisabledError{.kind = AutomationDisabledError::Kind::writes,
                                     .masterSwitchOn = false}));
}

TEST_F(AutomationPolicyTest, theMasterSwitchSavesAndRestoresBothPermissions) {
  store_.set("allowInboundAutomationReads", true);
  policy_.setAllAutomationDisabled(true);
  EXPECT_EQ(store_.storedBool("allowInboundAutomationReads"), false);
  // The permission was never stored, yet the master switch writes an explicit false for it.
  EXPECT_EQ(store_.storedBool("allowInboundAutomationWrites"), false);
  EXPECT_EQ(store_.storedBool("disableAllAutomation"), true);

  policy_.setAllAutomationDisabled(false);
  EXPECT_EQ(store_.storedBool("allowInboundAutomationReads"), true);
  EXPECT_EQ(store_.storedBool("allowInboundAutomationWrites"), false);
  EXPECT_EQ(store_.storedBool("disableAllAutomation"), false);
  EXPECT_FALSE(store_.object("automationSnapshot"));
  EXPECT_TRUE(policy_.checkReadAllowed());

  // Without a usable snapshot both permissions come back refused.
  store_.set("disableAllAutomation", true);
  // Lacks the member for writes, so the snapshot is refused as a whole and its granted reads are
  // not restored either.
  store_.set("automationSnapshot", kf::Data{R"({"allowsReads":true})"});
  policy_.setAllAutomationDisabled(false);
  EXPECT_EQ(store_.storedBool("allowInboundAutomationReads"), false);
  EXPECT_FALSE(store_.object("automationSnapshot"));

  // The current value changes nothing.
  int writes = 0;
  // The switch is off at this point, so turning it off again must not write to the store, not even
  // the same values.
  auto connection = store_.changed.connect([&](const std::string&) { ++writes; });
  policy_.setAllAutomationDisabled(false);
  EXPECT_EQ(writes, 0);
  connection.disconnect();
}

}  // namespace
}  // namespace kestrow::shell
