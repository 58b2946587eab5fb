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

// The call's arguments, checked: every text within the limit.
class Arguments {
 public:
  explicit Arguments(GVariant* parameters) : parameters_(parameters) {}

  // The text at `index`; none (and the call refused) when it is too long.
  std::optional<kf::Text> text(size_t index) {
    gsize length = 0;
    GVariant* child = g_variant_get_child_value(parameters_, index);
    const char* value = g_variant_get_string(child, &length);
    std::optional<kf::Text> text;
    if (length <= AutomationIntentsBus::textLimit) {
      text = kf::toUtf16(std::string_view(value, length));
    } else {
      refusal_ = "A text argument is longer than Kestrow takes";
    }
    g_variant_unref(child);
    return text;
  }
  // The text, an empty one counting as unset.
  std::optional<kf::Text> optionalText(size_t index) {
    auto value = text(index);
    if (value && value->empty()) return std::nullopt;
    return value;
  }
  // A 1-based line, 0 counting as unset; a negative line is refused.
  std::optional<int64_t> line(size_t index) {
    gint64 value = 0;
    g_variant_get_child(parameters_, index, "x", &value);
    if (value < 0) refusal_ = "A line number is 1 or more, or 0 for every line";
    if (value <= 0) return std::nullopt;
    return value;
  }
  std::vector<kf::Text> identifiers(size_t index) {
    std::vector<kf::Text> values;
    GVariant* array = g_variant_get_child_value(parameters_, index);
    if (g_variant_n_children(array) > AutomationIntentsBus::identifierLimit) {
      refusal_ = "Too many identifiers in one call";
    } else {
      GVariantIter iter;
      g_variant_iter_init(&iter, array);
      const char* value = nullptr;
      while (g_variant_iter_next(&iter, "&s", &value)) {
        const std::string_view identifier(value);
        if (identifier.size() > AutomationIntentsBus::textLimit) {
          refusal_ = "An identifier is longer than Kestrow takes";
          break;
        }
        values.push_back(kf::toUtf16(identifier));
      }
    }
    g_variant_unref(array);
    return values;
  }
  void refuse(std::string why) { refusal_ = std::move(why); }
  // Answers the invocation with the refusal, if there was one.
  bool refused(GDBusMethodInvocation* invocation) const {
    if (!refusal_) return false;
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS, refusal_->c_str());
    return true;
  }

 private:
  GVariant* parameters_;
  std::optional<std::string> refusal_;
};

GVariant* entityVariant(const NoteEntity& entity) {
  return g_variant_new("(ssss)", kf::toUtf8(entity.id).c_str(), kf::toUtf8(entity.title).c_str(),
                       kf::formatIso8601(entity.createdAt).c_str(),
                       kf::formatIso8601(entity.updatedAt).c_str());
}

GVariant* entitiesVariant(const std::vector<NoteEntity>& entities) {
  GVariantBuilder builder;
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
  g_dbus_method_invocation_return_value(invocation, make(*result));
}

void answerVoid(GDBusMethodInvocation* invocation, const kf::Expected<void, IntentFailure>& result) {
  if (!result) {
    returnFailure(invocation, result.error());
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* tupleOf(GVariant* value) { return g_variant_new_tuple(&value, 1); }

kf::Task<void> createNote(NoteIntents* intents, GDBusMethodInvocation* invocation,
                          std::optional<kf::Text> title, std::optional<kf::Text> text,
                          std::optional<kf::Text> type) {
  auto creating = intents->createNote(std::move(title), std::move(text), std::move(type));
  const auto created = co_await std::move(creating);
  answer(invocation, created, [](const NoteEntity& entity) { return tupleOf(entityVariant(entity)); });
}

kf::Task<void> appendText(NoteIntents* intents, GDBusMethodInvocation* invocation,
                          kf::Text note, kf::Text text, std::optional<kf::Text> type) {
  auto appending = intents->appendText(std::move(note), std::move(text), std::move(type));
  const auto appended = co_await std::move(appending);
  answerVoid(invocation, appended);
}

}  // namespace

AutomationIntentsBus::AutomationIntentsBus(std::function<NoteIntents*()> intents,
                                           std::function<void()> bringForward)
    : intents_(std::move(intents)), bringForward_(std::move(bringForward)) {}

AutomationIntentsBus::~AutomationIntentsBus() {
  if (connection_ != nullptr) {
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
  }
}

const char* AutomationIntentsBus::introspection() { return intentsIntrospectionXML; }

bool AutomationIntentsBus::exportOn(GDBusConnection* connection) {
  if (connection == nullptr || registration_ != 0) return false;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(intentsIntrospectionXML, &error);
  if (node == nullptr) {
    busLog().error("automation interface: {}", error->message);
    g_error_free(error);
    return false;
  }
  static const GDBusInterfaceVTable vtable = {
      .method_call =
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            static_cast<AutomationIntentsBus*>(self)->handle(method, parameters, invocation);
          },
      .get_property = nullptr,
      .set_property = nullptr,
      .padding = {}};
  registration_ = g_dbus_connection_register_object(connection, objectPath, node->interfaces[0],
                                                    &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (registration_ == 0) {
    busLog().error("automation interface not exported: {}", error->message);
    g_error_free(error);
    return false;
  }
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  return true;
}

void AutomationIntentsBus::handle(const std::string& method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation) {
  // The bus has checked the argument types against the interface; the values are checked here.
  busLog().info("intent {}", kf::pub(method));
  Arguments arguments(parameters);
  NoteIntents* const running = intents_ ? intents_() : nullptr;
  if (running == nullptr) {
    returnFailure(invocation, IntentFailure{.errorCase = "Unavailable",
                                            .message = "Kestrow has not opened its notes yet"});
    return;
  }
  NoteIntents& intents = *running;
  const auto entity = [](const NoteEntity& value) { return tupleOf(entityVariant(value)); };
  const auto entities = [](const std::vector<NoteEntity>& value) {
    return tupleOf(entitiesVariant(value));
  };
  const auto text = [](const kf::Text& value) {
    return g_variant_new("(s)", kf::toUtf8(value).c_str());
  };
  const auto count = [](int64_t value) { return g_variant_new("(x)", static_cast<gint64>(value)); };

  if (method == "CreateNote") {
    auto title = arguments.optionalText(0);
    auto body = arguments.optionalText(1);
    auto type = arguments.optionalText(2);
    if (arguments.refused(invocation)) return;
    kf::spawnMain(createNote(running, invocation, std::move(title), std::move(body),
                             std::move(type)));
  } else if (method == "AppendText") {
    auto note = arguments.text(0);
    auto body = arguments.text(1);
    auto type = arguments.optionalText(2);
    if (arguments.refused(invocation)) return;
    kf::spawnMain(appendText(running, invocation, std::move(*note), std::move(*body),
                             std::move(type)));
  } else if (method == "OpenNote") {
    const auto note = arguments.text(0);
    if (arguments.refused(invocation)) return;
    if (bringForward_) bringForward_();
    answerVoid(invocation, intents.openNote(*note));
  } else if (method == "OpenDailyNote") {
    if (bringForward_) bringForward_();
    answer(invocation, intents.openDailyNote(), entity);
  } else if (method == "GetNoteContent") {
    const auto note = arguments.text(0);
    const auto formatName = arguments.text(1);
    std::optional<ContentFormat> format = ContentFormat::raw;
    if (formatName && !formatName->empty()) format = contentFormatOption(kf::toUtf8(*formatName));
    if (!format) arguments.refuse("The format is \"raw\", \"markdown\" or \"html\"");
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.getNoteContent(*note, *format), text);
  } else if (method == "ListNotes") {
    const auto query = arguments.optionalText(0);
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.listNotes(query), entities);
  } else if (method == "SearchNotes") {
    const auto query = arguments.optionalText(0);
    if (arguments.refused(invocation)) return;
    if (bringForward_) bringForward_();
    answerVoid(invocation, intents.searchNotes(query));
  } else if (method == "ExportNoteAsHTML") {
    const auto note = arguments.text(0);
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.exportNoteAsHTML(*note), text);
  } else if (method == "CopyNoteForAppleNotes") {
    const auto note = arguments.text(0);
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.copyNoteForAppleNotes(*note), text);
  } else if (method == "DeleteNote") {
    const auto note = arguments.text(0);
    if (arguments.refused(invocation)) return;
    answerVoid(invocation, intents.deleteNote(*note));
  } else if (method == "UpdateNote") {
    const auto note = arguments.text(0);
    const auto title = arguments.optionalText(1);
    const auto body = arguments.optionalText(2);
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.updateNote(*note, title, body), entity);
  } else if (method == "MoveNote") {
    const auto note = arguments.text(0);
    const auto folder = arguments.optionalText(1);
    if (arguments.refused(invocation)) return;
    answerVoid(invocation, intents.moveNote(*note, folder));
  } else if (method == "StartTimers" || method == "PauseTimers" || method == "RestartTimers") {
    const auto note = arguments.text(0);
    const auto line = arguments.line(1);
    if (arguments.refused(invocation)) return;
    const TimerControl action = method == "StartTimers"   ? TimerControl::start
                                : method == "PauseTimers" ? TimerControl::pause
                                                          : TimerControl::restart;
    answer(invocation, intents.applyTimers(*note, line, action), count);
  } else if (method == "EntitiesForIdentifiers") {
    const auto identifiers = arguments.identifiers(0);
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.entityQuery(), [&](const NoteEntityQuery& query) {
      return tupleOf(entitiesVariant(query.entitiesFor(identifiers)));
    });
  } else if (method == "SuggestedEntities") {
    answer(invocation, intents.entityQuery(), [](const NoteEntityQuery& query) {
      return tupleOf(entitiesVariant(query.suggestedEntities()));
    });
  } else if (method == "EntitiesMatching") {
    const auto matching = arguments.text(0);
    if (arguments.refused(invocation)) return;
    answer(invocation, intents.entityQuery(), [&](const NoteEntityQuery& query) {
      return tupleOf(entitiesVariant(query.entitiesMatching(*matching)));
    });
  } else if (method == "DefaultEntity") {
    answer(invocation, intents.entityQuery(), [](const NoteEntityQuery& query) {
      std::vector<NoteEntity> found;
      if (auto first = query.defaultResult()) found.push_back(std::move(*first));
      return tupleOf(entitiesVariant(found));
    });
  } else if (method == "TypeOptions") {
    answer(invocation, intents.typeOptions(),
           [](const std::vector<kf::Text>& options) { return tupleOf(textsVariant(options)); });
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", method.c_str());
  }
}

}  // namespace kestrow::automation
