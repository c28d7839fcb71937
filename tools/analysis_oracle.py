#!/usr/bin/python3
"""Prints what PyMuPDF reports for page 0 of PDF files: layer UI list, optional-content
groups, text spans, image placements (also with every layer switched on) and form
XObjects. Used by hand to check expectations of the analysis tests, which are committed
as numbers so the tests never need Python.

Run with Debian's python3-fitz: /usr/bin/python3 tools/analysis_oracle.py FILE...
(the tests save their built documents under build/tests/output/<Suite.Test>/)."""

import sys

import fitz


def report(path):
    doc = fitz.open(path)
    page = doc[0]
    print(f"== {path}")
    print(f"rect {tuple(page.rect)} rotation {page.rotation}")
    # label entries: MuPDF 1.21 reads their "on" state out of bounds, ignore it
    for c in doc.layer_ui_configs():
        on = c["on"] if c["type"] != "label" else "-"
        print(f"ui #{c['number']} {c['text']!r} depth={c['depth']} {c['type']}"
              f" on={on} locked={c['locked']}")
    for xref, g in doc.get_ocgs().items():
        print(f"ocg {xref} {g['name']!r} on={g['on']}")
    for b in page.get_text("dict")["blocks"]:
        for line in b.get("lines", []):
            for s in line["spans"]:
                print(f"span {s['text']!r} bbox={s['bbox']} origin={s['origin']}"
                      f" size={s['size']} color={s['color']:06x} font={s['font']}"
                      f" flags={s['flags']}")
    for info in page.get_image_info(xrefs=True):
        print(f"image xref={info['xref']} bbox={info['bbox']} {info['width']}x{info['height']}")
    copy = fitz.open("pdf", doc.tobytes())  # fresh: PyMuPDF caches layer states
    configs = copy.layer_ui_configs()
    if any(not c["on"] for c in configs if c["type"] != "label"):
        for c in configs:
            if c["type"] != "label":
                copy.set_layer_ui_config(c["number"], 0)
        for info in copy[0].get_image_info(xrefs=True):
            print(f"revealed image xref={info['xref']} bbox={info['bbox']}")
    for img in page.get_images():
        print(f"page image xref={img[0]} {img[2]}x{img[3]} name={img[7]}")
    for xo in page.get_xobjects():
        print(f"xobject {xo}")


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        report(arg)
