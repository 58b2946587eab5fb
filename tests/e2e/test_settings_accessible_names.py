"""What a screen reader hears in Settings: every picker reads its row's title, with the value
it shows as its description (the button that takes the focus, not only the widget around it);
the font families and sizes of the editor and the rendered pane say which is which; the
"Follow System Appearance" switch and the vault card's dismiss button read their words; no
control reads a toolkit type name."""

from kestrow_e2e import dump_tree, wait_until

NOTE = "# Plan\n+ buy stamps\n"

TYPE_NAMES = ("'GtkToggleButton'", "'gtkmm__GtkSwitch'", "'GtkImage'", "'GtkButton'",
              "'GtkMenuButton'", "'GtkDropDown'")


def _type_names(root):
    return [line.strip() for line in dump_tree(root).splitlines()
            if any(name in line for name in TYPE_NAMES)]


def _acts(node) -> bool:
    try:
        return node.queryAction().nActions > 0
    except NotImplementedError:
        return False


def _control(app, settings, name):
    """The control named `name` that a key or a click works (the button inside a menu button
    or a drop-down, which takes the focus), not the label of its row."""
    return app.wait_for(root=settings, name=name, showing=False, timeout=10,
                        where=lambda node: node.getRoleName() != "label" and _acts(node))


def _open_tab(app, tab, shown):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name=tab))
    app.wait_for(root=settings, name=shown, showing=False, timeout=10)
    return settings


def _described(control, description):
    wait_until(lambda: control.description == description, timeout=10,
               message=f"{control.name!r} described {description!r}, not "
                       f"{control.description!r}")


def test_appearance_controls_read_their_titles_and_their_values(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    settings = _open_tab(app, "Appearance", "Follow System Appearance")
    for name, value in [("Editor font family", "System Monospaced"), ("Paper style", "None"),
                        ("Cursor following", "Slight"), ("Rendered font family", "System Font"),
                        ("Section style", "Flat")]:
        _described(_control(app, settings, name), value)
    for name in ("Editor font size", "Rendered font size", "Reading width", "Window opacity"):
        app.wait_for(root=settings, role="slider", name=name, showing=False, timeout=10)
    assert app.find_all(root=settings, role="slider", name="Size", showing=False) == []
    switch = _control(app, settings, "Follow System Appearance")
    assert switch.getRoleName() != "label"
    assert _type_names(settings) == []


def test_markup_and_data_pickers_read_their_titles_not_their_type(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    settings = _open_tab(app, "Markup", "CALLOUTS")
    for name in ("Default table format", "Decimal separator", "Math input",
                 "Thousands separator", "Quote style", "Date format", "Time format"):
        picker = _control(app, settings, name)
        # The value it shows is its description.
        wait_until(lambda: picker.description != "", timeout=10,
                   message=f"{name} described by its value")
    assert _type_names(settings) == []

    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    _control(app, settings, "Dismiss")
    for name in ("Format", "Tables", "Images", "Code"):
        picker = _control(app, settings, name)
        wait_until(lambda: picker.description != "", timeout=10,
                   message=f"{name} described by its value")
    assert _type_names(settings) == []
