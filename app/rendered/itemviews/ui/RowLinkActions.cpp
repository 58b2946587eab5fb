/*
 * Exposes the links of a text row as GIO actions through a small GObject type that implements
 * GActionGroup. The object holds a finder instead of a row, so listing, querying and activating
 * each look the row up again and count or locate its links afresh. Activation ends in
 * followRowLink, which turns a link index into a click on the row. makeRowLinkActions hands the
 * finder to the new object, and finalize frees it.
 */
#include "app/rendered/itemviews/ui/RowLinkActions.h"

#include <optional>
#include <string>

#include "app/rendered/itemviews/RowLinks.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"

namespace kestrow::rendered::ui {

namespace {

struct LinkActions {
  GObject parent;
  LinkRowFinder* row;  // made with the object, freed as it is finalized
};

GObjectClass* linkActionsParentClass = nullptr;

// Null when the finder is not set yet (GObject zeroes a new instance), holds no callable, or names
// no row.
RichTextRowWidget* shownRow(GActionGroup* group) {
  const LinkRowFinder* row = reinterpret_cast<LinkActions*>(group)->row;
  return row != nullptr && *row ? (*row)() : nullptr;
}

size_t linkCount(GActionGroup* group) {
  const RichTextRowWidget* row = shownRow(group);
  return row != nullptr ? rowLinkRanges(row->model().shownText()).size() : 0;
}

gchar** listActions(GActionGroup* group) {
  const size_t count = linkCount(group);
  // g_new0 zeroes the one extra slot, which ends the array; without links the result is an empty
  // terminated list. The caller owns the array and its strings.
  gchar** names = g_new0(gchar*, count + 1);
  for (size_t index = 0; index < count; ++index) {
    names[index] = g_strdup(rowLinkActionName(index).c_str());
  }
  return names;
}

gboolean queryAction(GActionGroup* group, const gchar* name, gboolean* enabled,
                     const GVariantType** parameterType, const GVariantType** stateType,
                     GVariant** stateHint, GVariant** state) {
  const std::optional<size_t> index = rowLinkIndexOfAction(name);
  // A name listed earlier can outlast its link: index 1 is refused once the row shows a single
  // link.
  if (!index || *index >= linkCount(group)) return FALSE;
  if (enabled != nullptr) *enabled = TRUE;
  if (parameterType != nullptr) *parameterType = nullptr;
  if (stateType != nullptr) *stateType = nullptr;
  if (stateHint != nullptr) *stateHint = nullptr;
  if (state != nullptr) *state = nullptr;
  return TRUE;
}

void activateAction(GActionGroup* group, const gchar* name, GVariant*) {
  const std::optional<size_t> index = rowLinkIndexOfAction(name);
  RichTextRowWidget* row = shownRow(group);
  if (index && row != nullptr) followRowLink(*row, *index);
}

// The actions keep no state.
void changeActionState(GActionGroup*, const gchar*, GVariant*) {}

void initActionGroup(gpointer iface, gpointer) {
  auto* group = static_cast<GActionGroupInterface*>(iface);
  group->list_actions = listActions;
  group->query_action = queryAction;
  group->activate_action = activateAction;
  group->change_action_state = changeActionState;
}

void finalize(GObject* object) {
  // The temporary deletes the finder at the end of this statement, before the parent class
  // finalizes the object.
  std::unique_ptr<LinkRowFinder>(reinterpret_cast<LinkActions*>(object)->row);
  linkActionsParentClass->finalize(object);
}

GType linkActionsType() {
  static const GType type = [] {
    const GType made = g_type_register_static_simple(
        G_TYPE_OBJECT, "KestrowRowLinkActions", sizeof(GObjectClass),
        [](gpointer klass, gpointer) {
          linkActionsParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
          G_OBJECT_CLASS(klass)->finalize = finalize;
        },
        sizeof(LinkActions), nullptr, GTypeFlags{});
    const GInterfaceInfo actionGroup{initActionGroup, nullptr, nullptr};
    g_type_add_interface_static(made, G_TYPE_ACTION_GROUP, &actionGroup);
    return made;
  }();
  return type;
}

}  // namespace

bool followRowLink(RichTextRowWidget& row, size_t index) {
  const std::vector<kf::Range> links = rowLinkRanges(row.model().shownText());
  if (index >= links.size()) return false;
  // The click lands on the centre of the link's first character: a box at x 10, 8 wide, is hit at
  // 14. An absent box answers false.
  const std::optional<Rect> box = row.characterBox(links[index].location);
  return box &&
         row.handleClick(box->x + box->width / 2, box->y + box->height / 2, Gdk::ModifierType{});
}

OwnedActionGroup makeRowLinkActions(LinkRowFinder row) {
  auto* made = static_cast<LinkActions*>(g_object_new(linkActionsType(), nullptr));
  made->row = std::make_unique<LinkRowFinder>(std::move(row)).release();
  return OwnedActionGroup(G_ACTION_GROUP(made));
}

}  // namespace kestrow::rendered::ui
