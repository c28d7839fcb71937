# PyMuPDF's side of the analysis benchmark: the reading our page analysis does, with
# PyMuPDF 1.21's calls. Open the file and load page 0; the layer records (layer UI
# configs, else the optional-content groups); the drawings, each given its ink key and
# paint type; the page's images (get_images(full=True)) and their placements with pixel
# digests (get_image_info(hashes, xrefs)), again with the hidden layers switched on when
# any is off; images the placements missed, looked for in the page's form XObjects;
# the text spans of get_text("dict") with our flags, each given its ink key; every element in its
# colour's bucket. (1.21's get_drawings lists no clip paths and no layer names.)
#
# Prints "ready" after one untimed analysis; then each line read from stdin runs one
# and prints its seconds and element count, so that its runs go in turn with ours.
#   python3 pymupdf_analysis.py file
import sys, time, fitz


def components(values):
    return ",".join("%.2f" % v for v in values)


def analyse(path):
    doc = fitz.open(path)
    page = doc[0]
    _ = page.rect
    layers = []
    configs = doc.layer_ui_configs()
    ocgs = doc.get_ocgs()
    if configs:
        layers = [{"id": c["number"], "name": c["text"], "type": "Layer"} for c in configs]
    else:
        layers = [{"id": x, "name": g["name"], "type": "Layer"} for x, g in ocgs.items()]
    layer_names = {g["name"] for g in ocgs.values()}

    elements, buckets = [], {}

    def add(kind, key, paint):
        e = {"id": "elem_%d" % len(elements), "type": kind, "color_key": key, "paint_type": paint}
        elements.append(e)
        buckets.setdefault(key, []).append(e)
        return e

    for d in page.get_drawings():
        if d.get("fill") is not None:
            key, paint = "Fill (%s)" % components(d["fill"]), "fill"
        elif d.get("color") is not None:
            key, paint = "Stroke (%s)" % components(d["color"]), "stroke"
        else:
            key, paint = "Clipping Path / Invisible", "clip"
        add("path", key, paint)["draw_cmd"] = d

    page_images = page.get_images(full=True)
    listed = page.get_image_info(hashes=True, xrefs=True)
    placements = list(listed)
    if any(not c["on"] and c["type"] != "label" for c in configs):
        off = [c["number"] for c in configs if not c["on"] and c["type"] != "label"]
        for n in off:
            doc.set_layer_ui_config(n, 0)
        shown = doc[0]
        shown.get_images(full=True)
        revealed = shown.get_image_info(hashes=True, xrefs=True)
        for n in off:
            doc.set_layer_ui_config(n, 2)
        page = doc[0]
        if len(revealed) > len(listed):
            placements += revealed[len(listed):]
    seen, registered = set(), set()
    for p in placements:
        r = fitz.Rect(p["bbox"])
        if p["xref"] <= 0 or r.get_area() < 1:
            continue
        key = (p["xref"],) + tuple(round(v, 1) for v in r)
        if key in seen:
            continue
        seen.add(key)
        registered.add(p["xref"])
        add("image", "Image (xref=%d)" % p["xref"], "image")["bbox"] = r
    forms = None
    for img in page_images:
        xref, w, h = img[0], img[2], img[3]
        if xref in registered or w < 10 or h < 10:
            continue
        box = next((fitz.Rect(p["bbox"]) for p in listed if p["xref"] == xref), None)
        if box is None:
            if forms is None:
                forms = page.get_xobjects()
            for f in forms:
                if doc.xref_is_stream(f[0]) and str(xref) in doc.xref_object(f[0]):
                    box = fitz.Rect(f[3])
                    break
        if box is not None and box.get_area() > 100:
            registered.add(xref)
            add("image", "Image (xref=%d)" % xref, "image")["bbox"] = box

    # the flags our spans are read with (no image blocks)
    flags = fitz.TEXT_PRESERVE_LIGATURES | fitz.TEXT_PRESERVE_WHITESPACE | fitz.TEXT_MEDIABOX_CLIP
    for block in page.get_text("dict", flags=flags)["blocks"]:
        for line in block.get("lines", ()):
            for span in line["spans"]:
                c = span["color"]
                rgb = ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0
                add("text", "Text (%s)" % components(rgb), "text")["span"] = span
    doc.close()
    return len(elements), len(layers), len(buckets)


path = sys.argv[1]
analyse(path)
print("ready", flush=True)
for _ in sys.stdin:
    t = time.perf_counter()
    n, _, _ = analyse(path)
    print(time.perf_counter() - t, n, flush=True)
