/*
 * Calls the exported search provider from a separate gdbus process and compares the printed
 * replies. The provider answers from a SqliteSearchIndex and hands activations to two handlers
 * that record what they got. The test process is the server as well, so it must keep turning its
 * main loop while the client runs; call does that and returns the client's output.
 */
#include <filesystem>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/automation/linux/GnomeShellSearchProvider.h"
#include "platform/base/MainThread.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

// The provider exported on the session bus (a private one: the test runs under
// dbus-run-session), called with gdbus as the desktop's shell would call it.
class GnomeShellSearchProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::markMainThread();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-provider-XXXXXX");
    folder = ::mkdtemp(pattern.data());
    index = std::make_shared<SqliteSearchIndex>(folder / "search-index.sqlite");
    server = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // TearDown runs even after this assertion fails, which is why it tests the connection for
    // null.
    ASSERT_NE(server, nullptr);
    // The handlers write into the fixture's vectors through its this pointer, so the provider must
    // not outlive the fixture.
    provider = std::make_unique<GnomeShellSearchProvider>(
        index, GnomeShellSearchProvider::Handlers{
                   .openNote = [this](const kf::Text& path) { opened.push_back(path); },
                   .launchSearch = [this](const kf::Text& query) { launched.push_back(query); }});
    ASSERT_TRUE(provider->exportOn(server));
  }
  void TearDown() override {
    // The provider goes before the connection it is exported on and before the index it reads.
    provider.reset();
    if (server != nullptr) g_object_unref(server);
    index.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Runs `gdbus call` of `method` with `arguments` (GVariant text) on the provider, turning the
  // main loop while it waits; its standard output, trimmed, or none when it failed.
  std::optional<std::string> call(const char* method, std::vector<std::string> arguments) {
    const std::string name = std::string("org.gnome.Shell.SearchProvider2.") + method;
    // The client is given this connection's unique name, so the provider is reached without owning
    // a well-known bus name.
    std::vector<const char*> argv{"gdbus",
                                  "call",
                                  "--session",
                                  "--dest",
                                  g_dbus_connection_get_unique_name(server),
                                  "--object-path",
                                  GnomeShellSearchProvider::objectPath,
                                  "--method",
                                  name.c_str()};
    // argv holds bare pointers into the strings, so neither the list of arguments nor the method
    // name may change before the process is started.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // g_subprocess_newv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
    if (process == nullptr) return std::nullopt;
    // Filled in by the callback below, which gets its address as plain user data because a lambda
    // with captures does not convert to a C callback.
    struct Outcome {
      bool done = false;
      bool ok = false;
      std::string output;
    } outcome;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* into = static_cast<Outcome*>(data);
          char* out = nullptr;
          if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr,
                                                   nullptr)) {
            // Reading the output can succeed although gdbus reported an error, so the exit status
            // decides whether the call counts as answered.
            into->ok = g_subprocess_get_successful(G_SUBPROCESS(source));
            into->output = out != nullptr ? out : "";
          }
          g_free(out);
          into->done = true;
        },
        &outcome);
    // The provider replies from this very thread; a blocking wait would leave the client without
    // an answer.
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return outcome.done; }, 30.0));
    g_object_unref(process);
    if (!outcome.ok) return std::nullopt;
    while (!outcome.output.empty() && outcome.output.back() == '\n') outcome.output.pop_back();
    return outcome.output;
  }

  std::filesystem::path folder;
  std::shared_ptr<SqliteSearchIndex> index;
  GDBusConnection* server = nullptr;
  std::unique_ptr<GnomeShellSearchProvider> provider;
  std::vector<kf::Text> opened;
  std::vector<kf::Text> launched;
};

TEST_F(GnomeShellSearchProviderTest, answersResultSetsAndMetasFromTheIndex) {
  ASSERT_TRUE(testing::runToEnd(index->indexSearchableItems(
      {makeSpotlightItem(u"Plan", testing::itemsOf(u"# Weekly plan\nbuy milk"))})));
  // Replies are compared as GVariant text. An empty array is printed with its type, as "@as []",
  // since its elements cannot tell it.
  EXPECT_EQ(call("GetInitialResultSet", {"['plan']"}), "(['note:Plan'],)");
  // The note was in the earlier result set but has no word starting with "zzz", so narrowing the
  // search drops it.
  EXPECT_EQ(call("GetSubsearchResultSet", {"['note:Plan']", "['plan', 'zzz']"}), "(@as [],)");
  // An identifier the index does not know is left out of the reply; the call does not fail for it.
  EXPECT_EQ(call("GetResultMetas", {"['note:Plan', 'note:Gone']"}),
            "([{'id': <'note:Plan'>, 'name': <'Weekly plan'>, 'description': <'buy milk'>}],)");
  EXPECT_EQ(call("GetInitialResultSet", {"['\"']"}), "(@as [],)");
}

TEST_F(GnomeShellSearchProviderTest, opensTheChosenNoteAndLaunchesTheBrowser) {
  // The "note:" prefix is taken off the identifier, and the rest, folder included, reaches the
  // handler as the vault path.
  EXPECT_EQ(call("ActivateResult", {"note:Work/Plan", "['plan']", "0"}), "()");
  // An identifier without that prefix opens nothing, yet the call still gets its empty reply.
  EXPECT_EQ(call("ActivateResult", {"other:X", "['plan']", "0"}), "()");
  EXPECT_EQ(opened, std::vector<kf::Text>{u"Work/Plan"});
  EXPECT_EQ(call("LaunchSearch", {"['plan', 'week']", "0"}), "()");
  // The terms are joined with a space into one query.
  EXPECT_EQ(launched, std::vector<kf::Text>{u"plan week"});
}

}  // namespace
}  // namespace kestrow::automation
