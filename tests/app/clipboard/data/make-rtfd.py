#!/usr/bin/env python3
"""Writes the flattened RTFD fixtures of this folder.

The flattened form: "rtfd", a 32-bit version (0), then a folder wrapper: kind 3, the entry
count, each name (length, bytes), each content length, then each content, itself a wrapper
(kind 1, length, bytes for a file). Numbers are 32-bit little-endian.
"""
import os
import struct


def number(value):
    return struct.pack("<I", value)


def file_wrapper(contents):
    return number(1) + number(len(contents)) + contents


def flattened(entries):
    out = b"rtfd" + number(0) + number(3) + number(len(entries))
    for name, _ in entries:
        out += number(len(name)) + name
    for _, wrapper in entries:
        out += number(len(wrapper))
    for _, wrapper in entries:
        out += wrapper
    return out


TWO_IMAGES = (
    rb"{\rtf1\ansi\ansicpg1252"
    rb"{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fswiss\fcharset0 Helvetica-Bold;}"
    b"\n"
    rb"{\colortbl;\red255\green255\blue255;}"
    b"\n"
    rb"\pard\tx560\pardirnatural\partightenfactor0"
    b"\n"
    rb"\f0\fs24 \cf0 Trip\
"
    rb"{{\NeXTGraphic a.png \width400 \height300 \appleattachmentpadding0 \appleembedtype0 \appleaqc"
    b"\n"
    b"}\xac}"
    rb"{{\NeXTGraphic b.jpeg \width400 \height300 \appleattachmentpadding0 \appleembedtype0 \appleaqc"
    b"\n"
    b"}\xac}"
    rb"\f1\b Two"
    rb"\f0\b0  views\
"
    rb"missing:{{\NeXTGraphic gone.png \width10 \height10}\xac}}"
)

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "two-images.rtfd"), "wb") as out:
    out.write(
        flattened(
            [
                (b"__@PreferredName@__", file_wrapper(b"Trip.rtfd")),
                (b"TXT.rtf", file_wrapper(TWO_IMAGES)),
                (b"a.png", file_wrapper(b"PNGDATA")),
                (b"b.jpeg", file_wrapper(b"JPEGDATA")),
            ]
        )
    )
