#!/usr/bin/env python3
"""Writes the hand-made seeds of the geometry, USD-from-files and environment fuzz
targets into OUT/<target>/ (the target's name, as tools/fuzz.sh looks for them): deep,
large and out-of-range cases that libFuzzer's small inputs never reach, plus the real
files of ../shared/fixtures when present.
Usage: tests/fuzz/make_seeds.py OUT"""

import io
import os
import struct
import sys
import zipfile
import zlib

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
fixtures = os.path.join(os.path.dirname(root), "shared", "fixtures")
out = sys.argv[1] if len(sys.argv) > 1 else "fuzz-seeds"


# The seed sets and the targets that take each.
targets = {
    "obj": ["obj_readers_fuzz", "engine_obj_fuzz"],
    "usd_files": ["usd_files_fuzz"],
    "usdz": ["usdz_package_fuzz"],
    "exr": ["exr_reader_fuzz"],
    "hdr": ["radiance_hdr_fuzz"],
}


def put(kind, name, data):
    for target in targets[kind]:
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())


def fixtures_of(sub, exts):
    d = os.path.join(fixtures, sub)
    if not os.path.isdir(d):
        return []
    return [os.path.join(d, n) for n in sorted(os.listdir(d)) if n.lower().endswith(exts)]


# OBJ: both OBJ targets take the same seeds.
tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
obj = {
    "long_line.obj": tri + "f" + " 1/1 2/2 3/3" * 30000 + "\n",
    "many_faces.obj": tri + "".join("f 1/1 2/2 3/3\n" for _ in range(20000)),
    "overflow_coordinate.obj": "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
    "nan_inf.obj": "v nan 0 0\nv inf 0 0\nv -inf 1 0\nvt nan 1\nf 1/1 2/1 3/1\n",
    "huge_index.obj": tri + "f 2147483648 2147483647 -2147483648\nf 1 2 3\n",
    "relative.obj": tri + "f -3/-3 -2/-2 -1/-1\ng label\nf 1//1 2//1 3//1\no cap\nf 1 2 3 4\n",
    "line_ends.obj": tri.replace("\n", "\r") + "f 1 2 3\r\n\rf 3 2 1\r",
    "groups.obj": "g Label Front\n" + tri + "f 1 2 3\ng cap\nf 3 2 1\nvn 0 0 1\nf 1//1 2//1 3//1\n",
    "utf8.obj": "g \u00e9tiquette\u3000x\n" + tri + "f 1 2 3\n# \xff\n",
}
for name, text in obj.items():
    put("obj", name, text.encode("utf-8", "surrogateescape"))
put("obj", "bad_utf8.obj", tri.encode() + b"g \xff\xfe\nf 1 2 3\n")
for f in fixtures_of("obj", (".obj",)):
    with open(f, "rb") as h:
        data = h.read()
    put("obj", os.path.basename(f), data[:200000])


# USD files: parts split at "\n%%%% name" lines; the first is root.usda.
def files(*parts):
    return "\n".join(parts)


chain = ["#usda 1.0\n(\n    subLayers = [@s0.usda@]\n)\n"]
for i in range(40):
    chain.append("%%%% s{}.usda\n#usda 1.0\n(\n    subLayers = [@s{}.usda@]\n)\ndef \"P{}\" {{}}\n".format(i, i + 1, i))
bomb = ["#usda 1.0\n(\n    defaultPrim = \"L0\"\n)\n"]
for i in range(26):
    for p in "LM":
        bomb.append("def Xform \"{}{}\" (\n    prepend references = [</L{}>, </M{}>]\n)\n{{\n    double size = {}\n}}\n"
                    .format(p, i, i + 1, i + 1, i))
bomb.append("def Mesh \"L26\" { point3f[] points = [(0,0,0)] }\ndef Mesh \"M26\" { point3f[] points = [(0,0,0)] }\n")
filebomb = ["#usda 1.0\ndef \"R\" (\n    references = [@f0.usda@, @f0.usda@</X>]\n)\n{\n}\n"]
for i in range(20):
    filebomb.append("%%%% f{}.usda\n#usda 1.0\n(\n    defaultPrim = \"X\"\n)\ndef \"X\" (\n"
                    "    references = [@f{}.usda@, @f{}.usda@</Y>]\n)\n{{\n}}\ndef \"Y\" (\n    payload = @f{}.usda@\n)\n{{\n}}\n"
                    .format(i, i + 1, i + 1, i + 1))
usd_files = {
    "sublayer_chain": files(*chain),
    "reference_bomb": files(*bomb),
    "file_reference_bomb": files(*filebomb),
    "cycle": "#usda 1.0\ndef \"A\" (\n    references = @root.usda@</B>\n)\n{\n}\ndef \"B\" (\n    references = @root.usda@</A>\n)\n{\n}\n",
    "missing": "#usda 1.0\n(\n    subLayers = [@gone.usda@, @root.usda@]\n)\ndef \"A\" (\n    references = @nothere.usda@\n    payload = @x.usdc@</P>\n)\n{\n}\n",
    "variants": files(
        "#usda 1.0\ndef \"A\" (\n    variants = { string look = \"b\" }\n    prepend variantSets = \"look\"\n)\n{\n"
        "    variantSet \"look\" = {\n        \"a\" { def Mesh \"M\" { point3f[] points = [(0,0,0)] } }\n"
        "        \"b\" ( references = @part.usda@ ) { }\n    }\n}\n",
        "%%%% part.usda\n#usda 1.0\n(\n    defaultPrim = \"P\"\n)\ndef Mesh \"P\" (\n    inherits = </C>\n)\n{\n"
        "    point3f[] points = [(0,0,0),(1,0,0),(0,1,0)]\n    int[] faceVertexCounts = [3]\n"
        "    int[] faceVertexIndices = [0,1,2]\n    texCoord2f[] primvars:st = [(0,0),(1,0),(0,1)] (\n"
        "        interpolation = \"vertex\"\n    )\n    rel material:binding = </C>\n}\nclass \"C\" { }\n"),
    "deep_namespace": "#usda 1.0\n" + "".join("def \"N{}\" {{\n".format(i) for i in range(200)) + "}\n" * 200,
}
for name, text in usd_files.items():
    put("usd_files", name, text)
for f in fixtures_of("usd", (".usda",)):
    with open(f, "rb") as h:
        data = h.read()
    put("usd_files", os.path.basename(f), data)
    put("usd_files", "ref_" + os.path.basename(f),
        b"#usda 1.0\ndef \"R\" (\n    references = @model.usda@\n)\n{\n}\n\n%%%% model.usda\n" + data)


# .usdz: stored packages of the fixtures and of small layers, and broken headers.
def zipped(files, method=zipfile.ZIP_STORED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in files:
            z.writestr(name, data, compress_type=method)
    return buf.getvalue()


layer = b"#usda 1.0\ndef Mesh \"M\" {\n    point3f[] points = [(0,0,0),(1,0,0),(0,1,0)]\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0,1,2]\n}\n"
good = zipped([("model.usda", layer)])
put("usdz", "mesh.usdz", good)
put("usdz", "deflated.usdz", zipped([("model.usda", layer)], zipfile.ZIP_DEFLATED))
put("usdz", "texture_first.usdz", zipped([("tex.png", b"\x89PNG"), ("model.usda", layer)]))
for f in fixtures_of("usd", (".usda", ".usdc")):
    with open(f, "rb") as h:
        put("usdz", os.path.basename(f) + ".usdz", zipped([(os.path.basename(f), h.read())]))
big = bytearray(good)
cd = big.rfind(b"PK\x01\x02")
big[cd + 20:cd + 24] = struct.pack("<I", 0xFFFFFFF0)  # declared size past the end
put("usdz", "declared_size.usdz", bytes(big))


# EXR: scanline files of half, float and uint channels, uncompressed and zip, with
# out-of-range values and declared sizes past the data.
def attr(name, typ, data):
    return name.encode() + b"\0" + typ.encode() + b"\0" + struct.pack("<i", len(data)) + data


def exr(w, h, pixel, compression=0, channels="BGR", override_window=None, half=False):
    ptype = 1 if half else 2
    ch = b"".join(c.encode() + b"\0" + struct.pack("<iBBBBii", ptype, 0, 0, 0, 0, 1, 1) for c in channels) + b"\0"
    win = override_window or (0, 0, w - 1, h - 1)
    header = b"\x76\x2f\x31\x01" + struct.pack("<I", 2)
    header += attr("channels", "chlist", ch)
    header += attr("compression", "compression", bytes([compression]))
    header += attr("dataWindow", "box2i", struct.pack("<iiii", *win))
    header += attr("displayWindow", "box2i", struct.pack("<iiii", *win))
    header += attr("lineOrder", "lineOrder", b"\0")
    header += attr("pixelAspectRatio", "float", struct.pack("<f", 1.0))
    header += attr("screenWindowCenter", "v2f", struct.pack("<ff", 0, 0))
    header += attr("screenWindowWidth", "float", struct.pack("<f", 1.0))
    header += b"\0"
    size = 2 if half else 4
    fmt = "<e" if half else "<f"
    lines_per_block = 16 if compression == 3 else 1
    blocks = []
    for y0 in range(0, h, lines_per_block):
        raw = b""
        for y in range(y0, min(h, y0 + lines_per_block)):
            for c in range(len(channels)):
                raw += b"".join(struct.pack(fmt, pixel(x, y, c)) for x in range(w))
        if compression == 3:
            # the format's zip: bytes split into even and odd halves, then a delta predictor
            half_len = (len(raw) + 1) // 2
            p = bytearray(len(raw))
            p[:half_len] = raw[0::2]
            p[half_len:] = raw[1::2]
            for i in range(len(p) - 1, 0, -1):
                p[i] = (p[i] - p[i - 1] + 128 + 256) & 0xFF
            data = zlib.compress(bytes(p))
        else:
            data = raw
        blocks.append(struct.pack("<iI", y0, len(data)) + data)
    table_at = len(header)
    offsets = []
    pos = table_at + 8 * len(blocks)
    for b in blocks:
        offsets.append(pos)
        pos += len(b)
    return header + b"".join(struct.pack("<Q", o) for o in offsets) + b"".join(blocks)


grad = lambda x, y, c: (x + y + c) / 10.0
put("exr", "float_gradient.exr", exr(8, 6, grad))
put("exr", "half_gradient.exr", exr(8, 6, grad, half=True))
put("exr", "zip_gradient.exr", exr(8, 20, grad, compression=3))
put("exr", "over_range.exr", exr(4, 4, lambda x, y, c: [1e6, float("inf"), float("nan"), -5.0][x]))
put("exr", "declared_huge.exr", exr(2, 2, grad, override_window=(0, 0, 65535, 65535)))
put("exr", "rgba.exr", exr(3, 3, grad, channels="ABGR"))
put("exr", "luminance.exr", exr(3, 3, grad, channels="Y"))

# HDR: a header that declares far more than the data holds.
put("hdr", "declared_huge.hdr", b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 16384\n" + b"\x02\x02\x40\x00" * 2)
put("hdr", "flat_small.hdr", b"#?RADIANCE\n\n-Y 2 +X 3\n" + bytes([128, 64, 32, 129, 255, 255, 255, 250]) * 3)
for f in fixtures_of("hdr", (".hdr",)):
    with open(f, "rb") as h:
        put("hdr", os.path.basename(f), h.read()[:20000])
