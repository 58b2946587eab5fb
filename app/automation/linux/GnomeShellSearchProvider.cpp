/*
 * Answers the desktop shell's search calls over D-Bus. GIO calls a C callback, which packs the
 * call into a Call and passes it to the provider's handle, where the method name picks the branch.
 * Result sets and metas are fetched from the search index in a coroutine and answered when it
 * resumes, while activating a result or launching a search runs a handler and replies at once.
 * Every branch must answer its invocation exactly once.
 */
#include "app/automation/linux/GnomeShellSearchProvider.h"

#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/base/Log.h"
#include "platform/base/Task.h"

namespace kestrow::automation {

namespace {

// GIO checks incoming arguments and replies against these signatures, so they must agree with the
// child indexes read in handle and the variants built below. For example, the terms are child 0 of
// GetInitialResultSet but child 1 of GetSubsearchResultSet.
constexpr const char* introspectionXML =
    "<node>"
    "  <interface name='org.gnome.Shell.SearchProvider2'>"
    "    <method name='GetInitialResultSet'>"
    "      <arg type='as' name='terms' direction='in'/>"
    "      <arg type='as' name='results' direction='out'/>"
    "    </method>"
    "    <method name='GetSubsearchResultSet'>"
    "      <arg type='as' name='previous_results' direction='in'/>"
    "      <arg type='as' name='terms' direction='in'/>"
    "      <arg type='as' name='results' direction='out'/>"
    "    </method>"
    "    <method name='GetResultMetas'>"
    "      <arg type='as' name='identifiers' direction='in'/>"
    "      <arg type='aa{sv}' name='metas' direction='out'/>"
    "    </method>"
    "    <method name='ActivateResult'>"
    "      <arg type='s' name='identifier' direction='in'/>"
    "      <arg type='as' name='terms' direction='in'/>"
    "      <arg type='u' name='timestamp' direction='in'/>"
    "    </method>"
    "    <method name='LaunchSearch'>"
    "      <arg type='as' name='terms' direction='in'/>"
    "      <arg type='u' name='timestamp' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

const kf::Logger& providerLog() {
  static const kf::Logger logger("SearchProvider");
  return logger;
}

// Copies the strings out: "&s" only lends pointers into the variant's data, and the copies have to
// outlive it in the coroutines below.
std::vector<std::string> stringArray(GVariant* array) {
  std::vector<std::string> values;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* value = nullptr;
  while (g_variant_iter_next(&iter, "&s", &value)) values.emplace_back(value);
  return values;
}

// Returns a floating reference, which the tuple built around it in answerResultSet takes over.
GVariant* stringArrayVariant(const std::vector<std::string>& values) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& value : values) {
    // The bus only carries UTF-8; an identifier that is not is left out.
    if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
      // The check above is given the length, so it also refuses a value with a zero byte inside;
      // c_str therefore passes the whole identifier here.
      g_variant_builder_add(&builder, "s", value.c_str());
    }
  }
  return g_variant_builder_end(&builder);
}

// Builds the whole reply tuple, one dictionary per result. A note titled "Plan" without a
// description gives a dictionary with just "id" and "name".
GVariant* metasVariant(const std::vector<SqliteSearchIndex::ResultMeta>& metas) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("(aa{sv})"));
  g_variant_builder_open(&builder, G_VARIANT_TYPE("aa{sv}"));
  for (const SqliteSearchIndex::ResultMeta& meta : metas) {
    // Skipping before the dictionary is opened keeps the builder's open and close calls paired.
    if (!g_utf8_validate(meta.identifier.c_str(), -1, nullptr)) continue;
    g_variant_builder_open(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_string(meta.identifier.c_str()));
    g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(meta.title.c_str()));
    if (meta.description) {
      g_variant_builder_add(&builder, "{sv}", "description",
                            g_variant_new_string(meta.description->c_str()));
    }
    g_variant_builder_close(&builder);
  }
  // This closes the array; the call after it ends the tuple, which a D-Bus reply must be even with
  // a single value.
  g_variant_builder_close(&builder);
  return g_variant_builder_end(&builder);
}

// Empty terms add no extra space: "tax", "" and "2024" give "tax 2024", and no terms give "".
std::string joinedTerms(const std::vector<std::string>& terms) {
  std::string joined;
  for (const std::string& term : terms) {
    if (term.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += term;
  }
  return joined;
}

// The message goes through "%s" so that a percent sign in it is not read as a format.
void returnError(GDBusMethodInvocation* invocation, const std::string& message) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s",
                                        message.c_str());
}

// The invocation may be kept as a plain pointer across the co_await: GIO gives the handler a
// reference to it, and the return functions consume that reference. The coroutine holds the index
// itself and uses nothing of the provider.
void answerResultSet(std::shared_ptr<SqliteSearchIndex> index, std::vector<std::string> terms,
                     GDBusMethodInvocation* invocation) {
  kf::spawnMain([index = std::move(index), terms = std::move(terms),
                 invocation]() mutable -> kf::Task<void> {
    auto found = co_await index->search(std::move(terms), GnomeShellSearchProvider::resultLimit);
    if (!found) {
      providerLog().error("search failed: {}", found.error());
      returnError(invocation, found.error());
      // Leaving here matters, since the error reply has already used up the invocation.
      co_return;
    }
    // "@as" puts the ready-made array into the tuple as it is.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@as)", stringArrayVariant(*found)));
  });
}

// Works as answerResultSet does. An identifier the index no longer has yields no meta, so the
// reply can be shorter than the request.
void answerMetas(std::shared_ptr<SqliteSearchIndex> index, std::vector<std::string> identifiers,
                 GDBusMethodInvocation* invocation) {
  kf::spawnMain([index = std::move(index), identifiers = std::move(identifiers),
                 invocation]() mutable -> kf::Task<void> {
    auto metas = co_await index->resultMetas(std::move(identifiers));
    if (!metas) {
      providerLog().error("result metas failed: {}", metas.error());
      returnError(invocation, metas.error());
      co_return;
    }
    g_dbus_method_invocation_return_value(invocation, metasVariant(*metas));
  });
}

}  // namespace

// One bus call on its way to handle. The variant is borrowed from GIO, so what a coroutine needs
// from it is copied before handle returns.
struct GnomeShellSearchProvider::Call {
  std::string method;
  GVariant* parameters = nullptr;
  GDBusMethodInvocation* invocation = nullptr;
};

GnomeShellSearchProvider::GnomeShellSearchProvider(std::shared_ptr<SqliteSearchIndex> index,
                                                   Handlers handlers)
    : index_(std::move(index)), handlers_(std::move(handlers)) {}

// Members are destroyed in reverse order, so export_ withdraws the object before the handlers and
// the index that its callback uses are gone.
GnomeShellSearchProvider::~GnomeShellSearchProvider() = default;

bool GnomeShellSearchProvider::exportOn(GDBusConnection* connection) {
  // One static table serves every provider, because the instance travels as the user data. The
  // lambda captures nothing, as it must to become a C function pointer.
  static const GDBusInterfaceVTable vtable = {
      .method_call =
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            Call call{.method = method, .parameters = parameters, .invocation = invocation};
            static_cast<GnomeShellSearchProvider*>(self)->handle(call);
          },
      .get_property = nullptr,
      .set_property = nullptr,
      .padding = {}};
  return export_.exportOn(connection, introspectionXML, objectPath, vtable, this, providerLog(),
                          "search provider interface");
}

// Reads children by index without checking types, relying on GIO's check of the arguments against
// the XML.
void GnomeShellSearchProvider::handle(Call& call) {
  if (call.method == "GetInitialResultSet") {
    GVariant* terms = g_variant_get_child_value(call.parameters, 0);
    answerResultSet(index_, stringArray(terms), call.invocation);
    // The child is a new reference that has to be given back. It can go while the search is still
    // running, as the strings were copied.
    g_variant_unref(terms);
  } else if (call.method == "GetSubsearchResultSet") {
    // The terms only grew: a fresh search finds the same notes and the new ones ranked anew.
    GVariant* terms = g_variant_get_child_value(call.parameters, 1);
    answerResultSet(index_, stringArray(terms), call.invocation);
    g_variant_unref(terms);
  } else if (call.method == "GetResultMetas") {
    GVariant* identifiers = g_variant_get_child_value(call.parameters, 0);
    answerMetas(index_, stringArray(identifiers), call.invocation);
    g_variant_unref(identifiers);
  } else if (call.method == "ActivateResult") {
    const char* identifier = nullptr;
    g_variant_get_child(call.parameters, 0, "&s", &identifier);
    const std::string_view id(identifier != nullptr ? identifier : "");
    // The index's identifiers carry a prefix before the vault path, which is cut off here. An
    // identifier without it opens nothing, yet the call is still answered below.
    if (id.starts_with(spotlightNoteIdentifierPrefix) && handlers_.openNote) {
      handlers_.openNote(kf::toUtf16(id.substr(spotlightNoteIdentifierPrefix.size())));
    }
    // A null value sends an empty reply, which fits a method without out arguments; without any
    // reply the caller would wait until its timeout.
    g_dbus_method_invocation_return_value(call.invocation, nullptr);
  } else if (call.method == "LaunchSearch") {
    GVariant* terms = g_variant_get_child_value(call.parameters, 0);
    const std::string query = joinedTerms(stringArray(terms));
    g_variant_unref(terms);
    if (handlers_.launchSearch) handlers_.launchSearch(kf::toUtf16(query));
    g_dbus_method_invocation_return_value(call.invocation, nullptr);
  } else {
    // GIO passes on only methods named in the XML, so this answers one that is declared there but
    // has no branch here.
    g_dbus_method_invocation_return_error(call.invocation, G_DBUS_ERROR,
                                          G_DBUS_ERROR_UNKNOWN_METHOD, "No method %s",
                                          call.method.c_str());
  }
}

}  // namespace kestrow::automation
