"""Expired link previews are pruned when the program starts: the expired record leaves
"link-preview-cache.json" with its thumbnail and icon files, a valid record stays, and a file
the store names that is not one of its own images is never deleted."""

import json
import time

EPOCH_2001 = 978307200


def test_expired_previews_and_their_files_go_at_start(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n* one step\n"}, wait=False)
    support = app.data / "Kestrow"
    thumbnails = support / "link-thumbnails"
    thumbnails.mkdir(parents=True)
    now = time.time() - EPOCH_2001
    expired_thumb, expired_icon = "00000000000000aa-thumb.bin", "00000000000000aa-icon.bin"
    valid_thumb = "00000000000000bb-thumb.bin"
    for name in (expired_thumb, expired_icon, valid_thumb, "notes.txt"):
        (thumbnails / name).write_bytes(b"\x89PNG\r\n\x1a\n0000")
    records = [
        {"url": "https://old.example/a", "title": "Old", "thumbnailFilename": expired_thumb,
         "iconFilename": expired_icon, "isVideo": False, "fetchedAt": now - 900000,
         "expiresAt": now - 300000, "failureCount": 0},
        {"url": "https://odd.example/b", "thumbnailFilename": "notes.txt", "isVideo": False,
         "fetchedAt": now - 900000, "expiresAt": now - 300000, "failureCount": 2},
        {"url": "https://new.example/c", "title": "New", "thumbnailFilename": valid_thumb,
         "isVideo": False, "fetchedAt": now - 3600, "expiresAt": now + 600000,
         "failureCount": 0},
    ]
    store = support / "link-preview-cache.json"
    store.write_text(json.dumps({"schemaVersion": 1, "entries": records}))
    app.launch()
    app.wait_for(name="Rendered note")

    def urls():
        try:
            return sorted(entry["url"] for entry in json.loads(store.read_text())["entries"])
        except (OSError, ValueError, KeyError):
            return None
    app.wait_until(lambda: urls() == ["https://new.example/c"], timeout=30,
                   message="the expired records removed from the store file")
    assert not (thumbnails / expired_thumb).exists()
    assert not (thumbnails / expired_icon).exists()
    assert (thumbnails / valid_thumb).exists()
    assert (thumbnails / "notes.txt").exists()
