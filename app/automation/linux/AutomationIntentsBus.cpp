/*
 * Serves note requests from other programs over D-Bus by turning calls on one exported interface
 * into calls on NoteIntents. A call enters at handle, which lets readCall unpack and check the
 * arguments, asks for the current NoteIntents, chooses a branch by method name and sends back the
 * result or a named failure. The introspection XML, the argument positions handle reads and the
 * reply shapes the variant helpers build have to agree with one another. Every invocation is
 * answered once: CreateNote and AppendText reply from a coroutine after their work is done, the
 * other methods before handle returns.
 */
#include "app/automation/linux/AutomationIntentsBus.h"

#include <optional>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/base/Iso8601.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"

namespace kestrow::automation {

namespace {

// The contract callers see. A method added here needs a branch in handle under the same name, and
// its "in" arguments must be of type s, x or as, the only ones readCall accepts. In (ssss) the
// fields are the note's id, title, creation time and update time, in the order entityVariant
// writes them.
constexpr const char* intentsIntrospectionXML =
    "<node>"
    "  <interface name='com.norv.Kestrow.Automation1'>"
    "    <method name='CreateNote'>"
    "      <arg type='s' name='title' direction='in'/>"
    "      <arg type='s' name='text' direction='in'/>"
    "      <arg type='s' name='type' direction='in'/>"
    "      <arg type='(ssss)' name='note' direction='out'/>"
    "    </method>"
    "    <method name='OpenNote'>"
    "      <arg type='s' name='note' direction='in'/>"
    "    </method>"
    "    <method name='OpenDailyNote'>"
    "      <arg type='(ssss)' name='note' direction='out'/>"
    "    </method>"
    "    <method name='AppendText'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='s' name='text' direction='in'/>"
    "      <arg type='s' name='type' direction='in'/>"
    "    </method>"
    "    <method name='GetNoteContent'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='s' name='format' direction='in'/>"
    "      <arg type='s' name='content' direction='out'/>"
    "    </method>"
    "    <method name='ListNotes'>"
    "      <arg type='s' name='query' direction='in'/>"
    "      <arg type='a(ssss)' name='notes' direction='out'/>"
    "    </method>"
    "    <method name='SearchNotes'>"
    "      <arg type='s' name='query' direction='in'/>"
    "    </method>"
    "    <method name='ExportNoteAsHTML'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='s' name='html' direction='out'/>"
    "    </method>"
    "    <method name='CopyNoteForAppleNotes'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='s' name='title' direction='out'/>"
    "    </method>"
    "    <method name='DeleteNote'>"
    "      <arg type='s' name='note' direction='in'/>"
    "    </method>"
    "    <method name='UpdateNote'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='s' name='newTitle' direction='in'/>"
    "      <arg type='s' name='newText' direction='in'/>"
    "      <arg type='(ssss)' name='updated' direction='out'/>"
    "    </method>"
    "    <method name='MoveNote'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='s' name='folder' direction='in'/>"
    "    </method>"
    "    <method name='StartTimers'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='x' name='line' direction='in'/>"
    "      <arg type='x' name='changed' direction='out'/>"
    "    </method>"
    "    <method name='PauseTimers'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='x' name='line' direction='in'/>"
    "      <arg type='x' name='changed' direction='out'/>"
    "    </method>"
    "    <method name='RestartTimers'>"
    "      <arg type='s' name='note' direction='in'/>"
    "      <arg type='x' name='line' direction='in'/>"
    "      <arg type='x' name='changed' direction='out'/>"
    "    </method>"
    "    <method name='EntitiesForIdentifiers'>"
    "      <arg type='as' name='identifiers' direction='in'/>"
    "      <arg type='a(ssss)' name='notes' direction='out'/>"
    "    </method>"
    "    <method name='SuggestedEntities'>"
    "      <arg type='a(ssss)' name='notes' direction='out'/>"
    "    </method>"
    "    <method name='EntitiesMatching'>"
    "      <arg type='s' name='text' direction='in'/>"
    "      <arg type='a(ssss)' name='notes' direction='out'/>"
    "    </method>"
    "    <method name='DefaultEntity'>"
    "      <arg type='a(ssss)' name='notes' direction='out'/>"
    "    </method>"
    "    <method name='TypeOptions'>"
    "      <arg type='as' name='options' direction='out'/>"
    "    </method>"
    "  </interface>"
    "</node>";

const kf::Logger& busLog() {
  static const kf::Logger logger("AutomationIntents");
  return logger;
}

// An empty text is an unset one.
std::optional<kf::Text> optionalText(const std::vector<kf::Text>& texts, size_t index) {
  // D-Bus has no optional arguments, so a caller leaves one out by sending "". An index past the
  // end counts as unset too.
  if (index >= texts.size() || texts[index].empty()) return std::nullopt;
  return texts[index];
}

// For arguments where empty is passed on as empty: the callee gets the text as it came and decides
// what it means.
kf::Text textAt(const std::vector<kf::Text>& texts, size_t index) {
  return index < texts.size() ? texts[index] : kf::Text();
}

// The "s" format copies each string, so the temporary UTF-8 texts need to live only until the call
// ends. The result is a floating reference, which the container or reply it is put into takes
// over; callers must not unref it.
GVariant* entityVariant(const NoteEntity& entity) {
  return g_variant_new("(ssss)", kf::toUtf8(entity.id).c_str(), kf::toUtf8(entity.title).c_str(),
                       kf::formatIso8601(entity.createdAt).c_str(),
                       kf::formatIso8601(entity.updatedAt).c_str());
}

GVariant* entitiesVariant(const std::vector<NoteEntity>& entities) {
  GVariantBuilder builder;
  // The element type is given up front, so an empty list still ends as a valid empty array of the
  // declared type.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ssss)"));
  for (const NoteEntity& entity : entities) g_variant_builder_add_value(&builder, entityVariant(entity));
  return g_variant_builder_end(&builder);
}

GVariant* textsVariant(const std::vector<kf::Text>& texts) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const kf::Text& text : texts) g_variant_builder_add(&builder, "s", kf::toUtf8(text).c_str());
  return g_variant_builder_end(&builder);
}

// Builds the D-Bus error name from the interface name and the case, for instance one ending in
// ".Error.Unavailable", so that callers can tell failures apart without reading the message. The
// error case therefore has to be usable as a part of a D-Bus name. Replying uses up the
// invocation, which must not be touched afterwards.
void returnFailure(GDBusMethodInvocation* invocation, const IntentFailure& failure) {
  const std::string name = std::string(AutomationIntentsBus::interfaceName) + ".Error." +
                           failure.errorCase;
  busLog().info("intent refused: {}", kf::pub(failure.errorCase));
  g_dbus_method_invocation_return_dbus_error(invocation, name.c_str(), failure.message.c_str());
}

// Answers with `value` (a tuple, or none for no out arguments) or the failure.
template <class T, class Make>
void answer(GDBusMethodInvocation* invocation, const kf::Expected<T, IntentFailure>& result,
            Make make) {
  if (!result) {
    returnFailure(invocation, result.error());
    return;
  }
  // The result is converted only on success, and at once, so a lambda passed as make may capture
  // the caller's locals by reference.
  g_dbus_method_invocation_return_value(invocation, make(*result));
}

void answerVoid(GDBusMethodInvocation* invocation, const kf::Expected<void, IntentFailure>& result) {
  if (!result) {
    returnFailure(invocation, result.error());
    return;
  }
  // A null value is sent as the empty tuple, which fits methods with no "out" argument.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// A reply body must be a tuple of the "out" arguments, so a single (ssss) has to travel as
// ((ssss)). The address of the parameter serves as an array of one child.
GVariant* tupleOf(GVariant* value) { return g_variant_new_tuple(&value, 1); }

// The texts are taken by value because the coroutine can outlast handle and the Call they came
// from. The intents pointer is used only before the co_await; after it, just the invocation and
// the result are needed.
kf::Task<void> createNote(NoteIntents* intents, GDBusMethodInvocation* invocation,
                          std::optional<kf::Text> title, std::optional<kf::Text> text,
                          std::optional<kf::Text> type) {
  auto creating = intents->createNote(std::move(title), std::move(text), std::move(type));
  const auto created = co_await std::move(creating);
  answer(invocation, created, [](const NoteEntity& entity) { return tupleOf(entityVariant(entity)); });
}

// Follows the same pattern as createNote: start the work with the intents pointer, wait, then send
// the one reply.
kf::Task<void> appendText(NoteIntents* intents, GDBusMethodInvocation* invocation,
                          kf::Text note, kf::Text text, std::optional<kf::Text> type) {
  auto appending = intents->appendText(std::move(note), std::move(text), std::move(type));
  const auto appended = co_await std::move(appending);
  answerVoid(invocation, appended);
}

}  // namespace

// Both callbacks may be empty. handle then reports the notes as unavailable, or leaves out
// bringing the window forward.
AutomationIntentsBus::AutomationIntentsBus(std::function<NoteIntents*()> intents,
                                           std::function<void()> bringForward)
    : intents_(std::move(intents)), bringForward_(std::move(bringForward)) {}

AutomationIntentsBus::~AutomationIntentsBus() = default;

const char* AutomationIntentsBus::introspection() { return intentsIntrospectionXML; }

bool AutomationIntentsBus::exportOn(GDBusConnection* connection) {
  static const GDBusInterfaceVTable vtable = {
      .method_call =
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            // GDBus calls a plain C function, so the lambda captures nothing and gets the object
            // back from the user data pointer. That pointer is the "this" passed to exportOn
            // below, so the object has to stay alive as long as the export does.
            static_cast<AutomationIntentsBus*>(self)->handle(method, parameters, invocation);
          },
      .get_property = nullptr,
      .set_property = nullptr,
      .padding = {}};
  return export_.exportOn(connection, intentsIntrospectionXML, objectPath, vtable, this, busLog(),
                          "automation interface");
}

// Sorts the arguments by type, not by position: texts go to call.texts in order, a number to
// call.line and an array to call.identifiers. The text indexes in handle thus count texts only.
// Stops at the first refusal, whose message goes back to the caller.
kf::Expected<AutomationIntentsBus::Call, std::string> AutomationIntentsBus::readCall(
    const std::string& method, GVariant* parameters) {
  Call call;
  const size_t count = parameters != nullptr ? g_variant_n_children(parameters) : 0;
  for (size_t index = 0; index < count; ++index) {
    // Returns a new reference, released at the end of each pass, before a refusal can leave the
    // function.
    GVariant* child = g_variant_get_child_value(parameters, index);
    std::optional<std::string> refusal;
    if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING)) {
      gsize length = 0;
      const char* value = g_variant_get_string(child, &length);
      // The length is in UTF-8 bytes, before conversion to UTF-16, and a text of exactly textLimit
      // bytes is still accepted.
      if (length > textLimit) {
        refusal = "A text argument is longer than Kestrow takes";
      } else {
        call.texts.push_back(kf::toUtf16(std::string_view(value, length)));
      }
    } else if (g_variant_is_of_type(child, G_VARIANT_TYPE_INT64)) {
      const gint64 line = g_variant_get_int64(child);
      if (line < 0) refusal = "A line number is 1 or more, or 0 for every line";
      if (line > 0) call.line = line;
    } else if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING_ARRAY)) {
      // The count is checked before the loop, so an oversized array is turned away without
      // converting any of it.
      if (g_variant_n_children(child) > identifierLimit) {
        refusal = "Too many identifiers in one call";
      } else {
        GVariantIter iter;
        g_variant_iter_init(&iter, child);
        const char* value = nullptr;
        // The "&s" format lends a pointer into child instead of copying, so each identifier is
        // converted before child is released.
        while (g_variant_iter_next(&iter, "&s", &value)) {
          const std::string_view identifier(value);
          if (identifier.size() > textLimit) {
            refusal = "An identifier is longer than Kestrow takes";
            // Leaves only the inner loop; the refusal is returned further down, after child has
            // been released.
            break;
          }
          call.identifiers.push_back(kf::toUtf16(identifier));
        }
      }
    } else {
      refusal = "An argument of a type the interface does not have";
    }
    g_variant_unref(child);
    if (refusal) return kf::unexpected(std::move(*refusal));
  }
  if (method == "GetNoteContent") {
    // The format is the second text, after the note. Empty means raw, but an unknown word such as
    // "pdf" is refused here, whereas the URL route falls back to raw.
    const kf::Text name = textAt(call.texts, 1);
    call.format = name.empty() ? std::optional<ContentFormat>(ContentFormat::raw)
                               : contentFormatOption(kf::toUtf8(name));
    if (!call.format) return kf::unexpected(std::string("The format is raw, markdown or html"));
  }
  return call;
}

void AutomationIntentsBus::handle(const std::string& method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation) {
  // The bus has checked the argument types against the interface; the values are checked here.
  busLog().info("intent {}", kf::pub(method));
  auto read = readCall(method, parameters);
  // Bad arguments are reported before the notes are asked for, so a caller gets INVALID_ARGS even
  // while the notes are not open yet.
  if (!read) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS, read.error().c_str());
    return;
  }
  const Call& call = *read;
  // Asked for anew on every call and not stored, because the interface can be exported before the
  // notes exist and the answer can change between calls.
  NoteIntents* const running = intents_ ? intents_() : nullptr;
  if (running == nullptr) {
    returnFailure(invocation, IntentFailure{.errorCase = "Unavailable",
                                            .message = "Kestrow has not opened its notes yet"});
    return;
  }
  NoteIntents& intents = *running;
  // These lambdas turn each kind of result into the reply tuple its method declares; text and
  // count build theirs directly, without tupleOf.
  const auto entity = [](const NoteEntity& value) { return tupleOf(entityVariant(value)); };
  const auto entities = [](const std::vector<NoteEntity>& value) {
    return tupleOf(entitiesVariant(value));
  };
  const auto text = [](const kf::Text& value) {
    return g_variant_new("(s)", kf::toUtf8(value).c_str());
  };
  const auto count = [](int64_t value) { return g_variant_new("(x)", static_cast<gint64>(value)); };
  const kf::Text note = textAt(call.texts, 0);

  if (method == "CreateNote") {
    // The coroutine now owns the duty to reply, so this branch must not answer the invocation
    // itself.
    kf::spawnMain(createNote(running, invocation, optionalText(call.texts, 0),
                             optionalText(call.texts, 1), optionalText(call.texts, 2)));
  } else if (method == "AppendText") {
    kf::spawnMain(
        appendText(running, invocation, note, textAt(call.texts, 1), optionalText(call.texts, 2)));
  } else if (method == "OpenNote") {
    // The refusal is checked first so that a caller who may not read doesn't bring the window
    // forward. openNote still runs and supplies the failure to send back.
    if (bringForward_ && !intents.readRefusal()) bringForward_();
    answerVoid(invocation, intents.openNote(note));
  } else if (method == "OpenDailyNote") {
    // Gated by the write refusal, unlike OpenNote and SearchNotes, which look at the read refusal.
    if (bringForward_ && !intents.writeRefusal()) bringForward_();
    answer(invocation, intents.openDailyNote(), entity);
  } else if (method == "GetNoteContent") {
    answer(invocation, intents.getNoteContent(note, call.format.value_or(ContentFormat::raw)),
           text);
  } else if (method == "ListNotes") {
    answer(invocation, intents.listNotes(optionalText(call.texts, 0)), entities);
  } else if (method == "SearchNotes") {
    if (bringForward_ && !intents.readRefusal()) bringForward_();
    answerVoid(invocation, intents.searchNotes(optionalText(call.texts, 0)));
  } else if (method == "ExportNoteAsHTML") {
    answer(invocation, intents.exportNoteAsHTML(note), text);
  } else if (method == "CopyNoteForAppleNotes") {
    answer(invocation, intents.copyNoteForAppleNotes(note), text);
  } else if (method == "DeleteNote") {
    answerVoid(invocation, intents.deleteNote(note));
  } else if (method == "UpdateNote") {
    // An empty title or text arrives as unset, so a caller of UpdateNote can't ask for an empty
    // one this way.
    answer(invocation,
           intents.updateNote(note, optionalText(call.texts, 1), optionalText(call.texts, 2)),
           entity);
  } else if (method == "MoveNote") {
    answerVoid(invocation, intents.moveNote(note, optionalText(call.texts, 1)));
  } else if (method == "StartTimers" || method == "PauseTimers" || method == "RestartTimers") {
    // The last case needs no test of its own, because the branch admits just these three names.
    const TimerControl action = method == "StartTimers"   ? TimerControl::start
                                : method == "PauseTimers" ? TimerControl::pause
                                                          : TimerControl::restart;
    answer(invocation, intents.applyTimers(note, call.line, action), count);
  } else if (method == "EntitiesForIdentifiers") {
    // entityQuery can itself fail, and then the lookup in the lambda never runs and the failure is
    // sent instead.
    answer(invocation, intents.entityQuery(), [&](const NoteEntityQuery& query) {
      return tupleOf(entitiesVariant(query.entitiesFor(call.identifiers)));
    });
  } else if (method == "SuggestedEntities") {
    answer(invocation, intents.entityQuery(), [](const NoteEntityQuery& query) {
      return tupleOf(entitiesVariant(query.suggestedEntities()));
    });
  } else if (method == "EntitiesMatching") {
    answer(invocation, intents.entityQuery(), [&](const NoteEntityQuery& query) {
      return tupleOf(entitiesVariant(query.entitiesMatching(note)));
    });
  } else if (method == "DefaultEntity") {
    answer(invocation, intents.entityQuery(), [](const NoteEntityQuery& query) {
      // The reply is declared as an array so that having no default can be told as an empty list;
      // otherwise it holds one entity.
      std::vector<NoteEntity> found;
      if (auto first = query.defaultResult()) found.push_back(std::move(*first));
      return tupleOf(entitiesVariant(found));
    });
  } else if (method == "TypeOptions") {
    answer(invocation, intents.typeOptions(),
           [](const std::vector<kf::Text>& options) { return tupleOf(textsVariant(options)); });
  } else {
    // Answers a name that has no branch above, so that even then the caller gets a reply instead
    // of waiting for its timeout.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", method.c_str());
  }
}

}  // namespace kestrow::automation
