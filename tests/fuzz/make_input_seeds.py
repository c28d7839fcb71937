#!/usr/bin/env python3
"""Hand-made seeds for the document and JSON file fuzz targets: nesting just past
and far past the readers' limits, shapes that cost memory out of proportion, and
valid small files, which libFuzzer's own small mutations never reach.

Usage: make_input_seeds.py OUT_DIR  (writes OUT_DIR/<target>/<seed>)"""

import json
import os
import sys


def pdf(objects, root_extra=""):
    """A small PDF: objects 1.. in order (1 is the catalog, 2 the pages, 3 the page)."""
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def page_doc(content, ocprops="", resources="", extra=()):
    objs = [
        "<< /Type /Catalog /Pages 2 0 R %s >>" % ocprops,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << %s >> >>" % resources,
        "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    objs += list(extra)
    return pdf(objs)


def order_chain(levels, first):
    """Objects first.. first+levels-1: each array holds the next; the last the group 5."""
    extra = []
    for i in range(levels):
        n = first + i
        extra.append("[ %d 0 R ]" % (n + 1) if i < levels - 1 else "[ 5 0 R ]")
    return extra


def write(base, target, name, data):
    d = os.path.join(base, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def deep(levels, inner="0"):
    return "[" * levels + inner + "]" * levels


def main():
    base = sys.argv[1]
    group = "<< /Type /OCG /Name (Gold) >>"
    oc = "/OCProperties << /OCGs [5 0 R] /D << /Order 6 0 R >> >>"
    layered = "/OC /L1 BDC 0 0 1 rg 10 10 50 50 re f EMC"
    props = "/Properties << /L1 5 0 R >>"
    write(base, "pdf_analysis_fuzz", "layer_chain_65.pdf",
          page_doc(layered, oc, props, [group] + order_chain(65, 6)))
    write(base, "pdf_analysis_fuzz", "layer_chain_20.pdf",
          page_doc(layered, oc, props, [group] + order_chain(20, 6)))
    doubling = [group]
    for i in range(30):
        n = 6 + i
        doubling.append("[ %d 0 R %d 0 R ]" % (n + 1, n + 1) if i < 29 else "[ 5 0 R ]")
    write(base, "pdf_analysis_fuzz", "layer_doubling.pdf", page_doc(layered, oc, props, doubling))
    paths = "".join("%d %d m %d %d l S\n" % (i % 200, i % 97, (i * 7) % 200, (i * 3) % 100) for i in range(20000))
    write(base, "pdf_analysis_fuzz", "many_paths.pdf", page_doc(paths))
    write(base, "pdf_analysis_fuzz", "huge_image_no_data.pdf",
          page_doc("q 100 0 0 50 0 0 cm /Im1 Do Q", resources="/XObject << /Im1 5 0 R >>",
                   extra=["<< /Type /XObject /Subtype /Image /Width 30000 /Height 30000 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Length 4 >>\nstream\nabcd\nendstream"]))
    write(base, "pdf_analysis_fuzz", "nested_forms.pdf",
          page_doc("/F6 Do", resources="/XObject << /F6 6 0 R >>",
                   extra=[group] + ["<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F%d %d 0 R >> >> /Length 6 >>\nstream\n/F%d Do\nendstream" % (n + 1, n + 1, n + 1) for n in range(6, 200)]))

    session = {"version": "1.0", "project_name": "P", "pdf_path": "", "resolution": 2048,
               "active_asset_index": 0, "global_roi": [0.1, 0.1, 0.5, 0.5],
               "assets": [{"id": "A", "name": "A", "obj_path": "/m/a.obj", "all_groups": ["Label"],
                           "selected_groups": ["Label"], "roi": [0.2, 0.2, 0.3, 0.3],
                           "shader_groups": [{"name": "Gold", "type": "Group", "layers": [
                               {"id": "elem_1", "type": "Shape", "name": "s",
                                "shape_data": {"type": "polygon", "points": [[0.1, 0.1], [0.5, 0.2]]}}]}],
                           "mesh_data": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "face_vertex_counts": [3],
                                         "face_vertex_indices": [0, 1, 2], "uvs": [[0, 0], [1, 0], [0, 1]],
                                         "uv_indices": None},
                           "shader_materials": {"Gold": {"enabled": True, "diffuse": [212, 175, 55]}}}]}
    write(base, "session_file_fuzz", "valid.ztsession", json.dumps(session, indent=2))
    write(base, "session_file_fuzz", "deep_256.ztsession",
          '{"assets": [{"id": "A", "x": %s}]}' % deep(253))
    write(base, "session_file_fuzz", "deep_257.ztsession",
          '{"assets": [{"id": "A", "x": %s}]}' % deep(254))
    write(base, "session_file_fuzz", "deep_100000.ztsession", '{"assets": [{"id": "A", "x": %s}]}' % deep(100000))
    write(base, "session_file_fuzz", "dense.ztsession",
          '{"assets": [{"id": "A", "x": [' + ",".join(["0"] * 200000) + "]}]}")
    write(base, "session_file_fuzz", "bad_roi.ztsession", '{"global_roi": [0.5, 0.5, 100, 100]}')

    write(base, "recent_sessions_fuzz", "list.json", json.dumps(["/tmp/a.ztsession", "/nowhere.ztsession"], indent=2))
    write(base, "recent_sessions_fuzz", "deep.json", deep(300, '"x"'))
    write(base, "recent_sessions_fuzz", "empty.json", "[]")

    write(base, "dcc_paths_fuzz", "paths.json",
          json.dumps({"blender": "/usr/bin/blender", "c4d": "", "houdini": "", "maya": "/opt/\u00e9"}, indent=4))
    write(base, "dcc_paths_fuzz", "deep.json", '{"blender": %s}' % deep(300, '""'))

    node = {"type": "group", "clipped": True, "bounds": [0, 100, 50, 50],
            "children": [{"type": "path", "is_clip_mask": True, "bounds": [10, 90, 40, 60]},
                         {"type": "raster", "bounds": [0, 100, 60, 40]}]}
    manifest = {"layer_count": 1, "artboard": {"x": 0, "y": 100, "width": 200, "height": 100},
                "tree": [{"type": "layer", "children": [node]}]}
    write(base, "manifest_fuzz", "manifest.json", json.dumps(manifest, indent=2))
    nested = '{"type": "raster"}'
    for _ in range(120):
        nested = '{"type": "group", "clipped": true, "bounds": [0, 100, 50, 50], "children": [%s]}' % nested
    write(base, "manifest_fuzz", "groups_120.json", '{"tree": [{"type": "layer", "children": [%s]}]}' % nested)
    write(base, "manifest_fuzz", "deep_100000.json", '{"tree": %s}' % deep(100000, ""))


if __name__ == "__main__":
    main()
