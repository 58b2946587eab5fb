"""Settings ▸ Export, the setup of destinations that reach a web service: a Notion destination
takes its integration secret into the desktop's keyring (never the settings file) and says
"Saved.", and stores its page link; a Craft destination switches to "With images" and keeps
its endpoint and key in the keyring, and back to "Text only" reads the space of a deeplink; a
Craft (API) card turns ready as soon as its endpoint and key are typed; a
Todoist destination offers its sign-in, shows why a sign-in could not start, and its project
picker asks to sign in first."""

import json
import uuid

import pyatspi

from kestrow_e2e import wait_until
from test_export_settings import _click_in_view, _open_export_tab, _stored_destinations

NOTE = "# Plan\n* buy paper\n"


def _destination(preset, name, transport):
    return {"uuid": str(uuid.uuid4()).upper(), "id": preset, "displayName": name,
            "transport": transport, "format": "markdown", "fileExtension": "md"}


def _sensitive(obj):
    return obj.getState().contains(pyatspi.STATE_SENSITIVE)


def _open_setup(app, settings, title):
    button = app.wait_for(root=settings, role="push button", name="Continue Setup…", timeout=10)
    _click_in_view(app, settings, button)
    app.wait_for(root=settings, role="label", name=title, timeout=10)


def _type_into(app, settings, field, text):
    _click_in_view(app, settings, field)
    app.type_text(text)


def _settings_text(app):
    return app.settings_path.read_text(encoding="utf-8")


def test_a_notion_secret_goes_to_the_keyring_and_the_page_link_to_the_destination(kestrow,
                                                                                keyring):
    notion = _destination("notion", "Notion", "api")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([notion])})
    settings = _open_export_tab(app)
    _open_setup(app, settings, "Set Up Notion")
    app.wait_for(root=settings, name="Step 1: Create an integration for Kestrow", timeout=10)
    app.wait_for(root=settings, name="Open Notion Settings")
    check = app.wait_for(root=settings, role="push button", name="Check Connection")
    assert not _sensitive(check)
    assert app.find(root=settings, role="label", name="Saved.") is None

    secret = app.wait_for(root=settings, role="password text", timeout=10)
    _type_into(app, settings, secret, "ntn_e2e_secret")
    app.wait_for(root=settings, role="label", name="Saved.", timeout=10)
    app.wait_for(root=settings, name="Step 2: Paste your secret key, done", timeout=10)
    wait_until(lambda: _sensitive(check), timeout=10, message="Check Connection enabled")

    step = app.wait_for(root=settings, name="Step 4: Choose where notes land")
    link = app.wait_for(root=step, role="text", timeout=10)
    _type_into(app, settings, link, "https://www.notion.so/Inbox-0123456789abcdef0123456789abcdef")
    app.wait_for(root=settings, name="Step 4: Choose where notes land, done", timeout=10)
    app.screenshot(settings, name="export-setup-notion")
    app.stop()

    stored = _stored_destinations(app)[0]
    assert stored["folder"] == "https://www.notion.so/Inbox-0123456789abcdef0123456789abcdef"
    assert "ntn_e2e_secret" not in _settings_text(app)
    assert keyring.lookup("notion-api-token-" + notion["uuid"]) == "ntn_e2e_secret"


def test_craft_switches_to_images_with_keyring_credentials_and_back_to_a_deeplink(kestrow,
                                                                                keyring):
    craft = _destination("craft", "Craft", "urlScheme")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([craft])})
    settings = _open_export_tab(app)
    _open_setup(app, settings, "Set Up Craft")
    app.wait_for(root=settings, name="Step 1: Paste a deeplink from Craft", timeout=10)
    _click_in_view(app, settings, app.wait_for(root=settings, name="With images"))

    endpoint_step = app.wait_for(root=settings, name="Step 1: Paste the API endpoint URL",
                                 timeout=10)
    _type_into(app, settings, app.wait_for(root=endpoint_step, role="text"),
               "https://connect.craft.do/links/E2E/api/v1")
    key_step = app.wait_for(root=settings, name="Step 2: Paste your API key")
    _type_into(app, settings, app.wait_for(root=key_step, role="password text"), "craft_e2e_key")
    app.wait_for(root=settings, name="Step 2: Paste your API key, done", timeout=10)
    app.wait_for(root=settings, name="Step 1: Paste the API endpoint URL, done", timeout=10)
    app.screenshot(settings, name="export-setup-craft-api")

    _click_in_view(app, settings, app.wait_for(root=settings, name="Text only"))
    deeplink_step = app.wait_for(root=settings, name="Step 1: Paste a deeplink from Craft",
                                 timeout=10)
    _type_into(app, settings, app.wait_for(root=deeplink_step, role="text"),
               "craftdocs://open?spaceId=SPACE1&blockId=BLOCK2")
    app.wait_for(root=settings, role="label", name="SPACE1", timeout=10)
    app.wait_for(root=settings, role="label", name="BLOCK2")
    app.wait_for(root=settings, name="Step 1: Paste a deeplink from Craft, done", timeout=10)
    app.wait_for(root=settings, role="push button", name="Clear Craft deeplink")
    app.stop()

    stored = _stored_destinations(app)[0]
    assert stored["id"] == "craft", stored
    assert stored["vault"] == "craftdocs://open?spaceId=SPACE1&blockId=BLOCK2", stored
    text = _settings_text(app)
    assert "craft_e2e_key" not in text and "connect.craft.do/links/E2E" not in text
    assert keyring.lookup("craftAPIEndpoint-" + craft["uuid"]) == "https://connect.craft.do/links/E2E/api/v1"
    assert keyring.lookup("craftAPIKey-" + craft["uuid"]) == "craft_e2e_key"


def test_a_craft_card_is_ready_once_its_endpoint_and_key_are_typed(kestrow, keyring):
    craft = _destination("craftAPI", "Craft (API)", "api")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([craft])})
    settings = _open_export_tab(app)
    app.wait_for(root=settings, name="Status: Finish setup", timeout=10)
    _open_setup(app, settings, "Set Up Craft")
    endpoint_step = app.wait_for(root=settings, name="Step 1: Paste the API endpoint URL",
                                 timeout=10)
    _type_into(app, settings, app.wait_for(root=endpoint_step, role="text"),
               "https://connect.craft.do/links/E2E/api/v1")
    key_step = app.wait_for(root=settings, name="Step 2: Paste your API key")
    _type_into(app, settings, app.wait_for(root=key_step, role="password text"), "craft_e2e_key")
    app.wait_for(root=settings, name="Step 2: Paste your API key, done", timeout=10)
    done = app.wait_for(root=settings, role="push button", name="Done")
    wait_until(lambda: _sensitive(done), timeout=10, message="Done waits for the steps")
    _click_in_view(app, settings, done)

    # Only the keyring changed, yet the card reads it: ready, with its test send.
    app.wait_for(root=settings, name="Status: Ready", timeout=10)
    app.wait_for(root=settings, role="push button", name="Test", timeout=10)
    app.screenshot(settings, name="export-craft-card-ready")
    app.stop()
    assert _stored_destinations(app)[0]["id"] == "craftAPI"
    assert keyring.lookup("craftAPIKey-" + craft["uuid"]) == "craft_e2e_key"


def test_todoist_offers_its_sign_in_and_its_project_picker_asks_for_it(kestrow, keyring):
    todoist = dict(_destination("todoist", "Todoist", "api"), folder="Work")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([todoist])})
    settings = _open_export_tab(app)
    _open_setup(app, settings, "Set Up Todoist")
    app.wait_for(root=settings, name="Step 1: Sign in to Todoist", timeout=10)
    app.wait_for(root=settings, role="label", name="Project Name")
    app.wait_for(root=settings, role="label",
                 name="Sign in to Todoist above to choose a project.", timeout=20)
    app.screenshot(settings, name="export-setup-todoist")
    sign_in = app.wait_for(root=settings, role="push button", name="Sign in to Todoist")
    _click_in_view(app, settings, sign_in)
    # Without a client registered in this build the sign-in cannot start, and says why.
    error = app.wait_for(root=settings, role="label", contains="authorization browser",
                         timeout=20)
    assert error is not None
    wait_until(lambda: _sensitive(sign_in), timeout=10, message="sign-in enabled again")
    app.stop()
    assert _stored_destinations(app)[0]["folder"] == "Work"
    assert keyring.lookup("oauth-todoist-" + todoist["uuid"]) is None


def test_a_reminders_destination_picks_its_list_from_the_desktops_task_lists(kestrow):
    reminders = dict(_destination("reminders", "Reminders", "api"), folder="Errands")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([reminders])})
    settings = _open_export_tab(app)
    button = wait_until(lambda: app.find(root=settings, role="push button", name="Edit…")
                        or app.find(root=settings, role="push button", name="Continue Setup…"),
                        timeout=10, message="the card's setup button")
    _click_in_view(app, settings, button)
    app.wait_for(root=settings, role="label", name="Set Up Reminders", timeout=10)
    app.wait_for(root=settings, role="label", name="List Name")
    # The desktop's lists are loaded; the stored one is not among them and stays chosen.
    app.wait_for(root=settings, role="label", contains=" loaded", timeout=30)
    app.wait_for(root=settings, role="label", name="Errands (not found)", timeout=10)
    app.wait_for(root=settings, role="label",
                 name='"Errands" not found. Falling back to default list.')
    app.screenshot(settings, name="export-setup-reminders")
    menu = app.wait_for(root=settings, role="push button", name="List Name")
    _click_in_view(app, settings, menu)
    inbox = app.wait_for(role="push button", name="Inbox / Default", timeout=10)
    app.activate(inbox)
    wait_until(lambda: app.find(root=settings, role="label",
                                name='"Errands" not found. Falling back to default list.') is None,
               timeout=10, message="the warning gone")
    app.stop()
    assert not _stored_destinations(app)[0].get("folder"), _stored_destinations(app)[0]
