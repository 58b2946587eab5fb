#!/usr/bin/env python3
# Writes the keyed-archive fixtures of the Notes clipboard reader tests. Run from this folder.
import plistlib
from plistlib import UID


class Archive:
    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return UID(len(self.objects) - 1)

    def cls(self, name):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": [name, "NSObject"]})
        return self.classes[name]

    def obj(self, name, fields):
        value = {"$class": self.cls(name)}
        value.update(fields)
        return self.add(value)

    def write(self, path, root):
        top = {"$archiver": "NSKeyedArchiver", "$version": 100000,
               "$top": {"root": root} if root is not None else {}, "$objects": self.objects}
        with open(path, "wb") as out:
            plistlib.dump(top, out, fmt=plistlib.FMT_BINARY, sort_keys=False)


def document(text, runs=b""):
    encoded = text.encode()
    return b"\x12" + bytes([len(encoded)]) + encoded + runs


def dictionary(archive, entries):
    keys = [archive.add(key) for key, _ in entries]
    values = [archive.add(value) for _, value in entries]
    return archive.obj("NSMutableDictionary", {"NS.keys": keys, "NS.objects": values})


def payload(path, proto, persisted=None, root_class="ICNotePasteboardData",
            persister_class="ICDataPersister", bare_data=False):
    a = Archive()
    fields = {}
    if proto is not None:
        fields["attributedStringData"] = a.add(proto) if bare_data else a.obj(
            "NSMutableData", {"NS.data": proto})
    if persisted is not None:
        fields["dataPersister"] = a.obj(persister_class, {
            "accumulatedDataSize": 0,
            "objectIdentifier": a.add("00000000-0000-0000-0000-000000000000"),
            "allURLs": a.obj("NSMutableArray", {"NS.objects": []}),
            "identifierToDataDictionary": dictionary(a, persisted)})
    a.write(path, a.obj(root_class, fields))


# One run of length 2 with the heading style.
RUN = b"\x2a\x06\x08\x02\x12\x02\x08\x01"
payload("payload.bplist", document("Hi", RUN), [
    ("IMG_media", b"\x89PNG image"), ("IMG_previewImage_0", b"\x89PNG image"),
    ("T1_mergeableData", b"\x1f\x8b table"), ("X_media_media", b"nested suffix"),
    ("loose", b"ignored"), ("N_media", 7)])
payload("bare-document.bplist", document("Plain"), bare_data=True)
payload("no-document.bplist", None, [])
payload("other-root.bplist", document("x"), root_class="NSMutableArray")
payload("forbidden-class.bplist", document("x"), [], persister_class="NSSet")
payload("bad-document.bplist", b"\x08", [])

# An image paragraph: one object replacement character whose run names the image "I1".
INFO = b"\x0a\x02I1\x12\x0apublic.png"
IMAGE_RUN = b"\x08\x01\x62" + bytes([len(INFO)]) + INFO
payload("image-note.bplist", document("\ufffc", b"\x2a" + bytes([len(IMAGE_RUN)]) + IMAGE_RUN),
        [("I1_media", b"png bytes")])
