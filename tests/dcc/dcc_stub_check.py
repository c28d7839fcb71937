# Runs the DCC scripts under plain python3 against strict stand-ins of Houdini's
# `hou`, Cinema 4D's `c4d` and `maxon`, and Blender's `bpy`.
#   python3 dcc_stub_check.py <check> <args.json>
# checks: houdini, c4d, shelf, bootstrap. Prints "ZTSTUB ok" when every check held;
# a failed check raises (exit code 1).
#
# The stand-ins model only the documented calls the scripts use, with the node
# types, parameter names, input and port names those interfaces give. Anything else
# fails: an unknown attribute raises AttributeError, an unknown node type, parameter,
# input or port raises the stand-in's error, and a value of the wrong kind is refused.
# The checks then read the built networks against Label_Recipe.json: the base shader
# on the whole model, every layer's artwork through its own mask with its own values.

import copy
import importlib
import importlib.machinery
import json
import os
import shutil
import sys
import tempfile
import types

CALLS = []


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def close(a, b):
    return abs(float(a) - float(b)) < 1e-6


def close3(a, b):
    return len(a) == 3 and all(close(x, y) for x, y in zip(a, b))


class StandInError(Exception):
    pass


def strict_module(name, **members):
    """A module whose unknown attributes raise AttributeError naming the module."""
    mod = types.ModuleType(name)
    for k, v in members.items():
        setattr(mod, k, v)
    return mod


class Strict:
    """Attribute access beyond what a stand-in class defines raises."""

    def __getattr__(self, name):
        raise AttributeError("%s has no attribute %r (not in the documented interface)" % (type(self).__name__, name))


def namespace(label, **members):
    cls = type(label, (Strict,), {})
    obj = cls()
    obj.__dict__.update(members)
    return obj


# ---------------------------------------------------------------- hou

F, S, I, C3 = "float", "string", "int", "color3"

# Node types by context: parameters (name: kind), inputs (names, or a count), outputs.
HOU_TYPES = {
    ("obj", "geo"): {"parms": {}, "inputs": 1, "children": "sop"},
    ("sop", "file"): {"parms": {"file": S}, "inputs": 0},
    ("sop", "material"): {"parms": {"shop_materialpath1": S}, "inputs": 1},
    ("sop", "merge"): {"parms": {}, "inputs": 9999},
    ("lop", "reference"): {"parms": {"filepath1": S, "primpath1": S}, "inputs": 1},
    ("lop", "materiallibrary"): {"parms": {"matnet": S, "materials": I, "matnode1": S, "matpath1": S},
                                 "inputs": 1},
    ("lop", "assignmaterial"): {"parms": {"primpattern1": S, "matspecpath1": S}, "inputs": 1},
    ("lop", "merge"): {"parms": {}, "inputs": 9999},
    ("vop", "mtlximage"): {"parms": {"signature": S, "file": S, "filecolorspace": S, "uaddressmode": S,
                                     "vaddressmode": S},
                           "inputs": ["texcoord"], "outputs": ["out"]},
    ("vop", "mtlxstandard_surface"): {
        "parms": {"base_color": C3, "metalness": F, "specular_roughness": F, "specular": F, "coat": F,
                  "coat_roughness": F, "emission": F, "emission_color": C3, "opacity": C3},
        "inputs": ["base_color", "metalness", "specular_roughness", "specular", "coat", "coat_roughness",
                   "emission", "emission_color", "opacity"],
        "outputs": ["out"]},
    ("vop", "mtlxmix"): {"parms": {"signature": S}, "inputs": ["fg", "bg", "mix"], "outputs": ["out"]},
    ("vop", "mtlxmultiply"): {"parms": {"in2": F}, "inputs": ["in1", "in2"], "outputs": ["out"]},
    ("vop", "mtlxsurfacematerial"): {"parms": {}, "inputs": ["surfaceshader", "displacementshader"],
                                     "outputs": ["out"]},
    ("vop", "redshift_vopnet"): {"parms": {}, "inputs": 0, "children": "vop"},
    ("vop", "redshift_material"): {"parms": {}, "inputs": 4},
    ("vop", "redshift::StandardMaterial"): {
        "parms": {"base_color": C3, "metalness": F, "refl_roughness": F, "refl_weight": F, "coat_weight": F,
                  "coat_roughness": F, "emission_color": C3, "emission_weight": F, "opacity_color": C3},
        "inputs": ["base_color", "metalness", "refl_roughness", "refl_weight", "coat_weight", "emission_color",
                   "opacity_color"],
        "outputs": ["outColor"]},
    ("vop", "redshift::TextureSampler"): {"parms": {"tex0": S, "tex0_colorSpace": S, "wrapU": I, "wrapV": I,
                                                    "color_multiplier": C3},
                                          "inputs": [], "outputs": ["outColor"]},
    ("vop", "redshift::MaterialBlender"): {
        "parms": {},
        "inputs": ["baseColor"] + ["%s%d" % (k, i) for i in range(1, 7) for k in ("layerColor", "blendColor")],
        "outputs": ["outColor"]},
}
FLAG_CONTEXTS = ("sop", "lop")


class OperationFailed(Exception):
    pass


class Parm(Strict):
    def __init__(self, node, name, kind):
        self._node, self._name, self._kind = node, name, kind

    def set(self, value):
        if self._kind == C3:
            ok = isinstance(value, (tuple, list)) and len(value) == 3 and all(isinstance(v, (int, float)) for v in value)
        elif self._kind == F:
            ok = isinstance(value, (int, float)) and not isinstance(value, bool)
        elif self._kind == I:
            ok = isinstance(value, int) and not isinstance(value, bool)
        else:
            ok = isinstance(value, str)
        if not ok:
            raise TypeError("%s/%s is a %s parameter, not %r" % (self._node.path(), self._name, self._kind, value))
        self._node.parms[self._name] = tuple(value) if self._kind == C3 else value
        CALLS.append(("set", self._node.path(), self._name, value))


class HouNode(Strict):
    def __init__(self, parent, context, kind, name):
        self._parent, self._context, self.kind, self._name = parent, context, kind, name
        self._spec = HOU_TYPES.get((context, kind), {"parms": {}, "inputs": 0})
        self.parms, self.inputs, self.children, self.flags = {}, {}, [], set()

    def path(self):
        return (self._parent.path().rstrip("/") if self._parent else "") + "/" + self._name

    def name(self):
        return self._name

    def createNode(self, node_type_name, node_name=None):
        child_context = self._spec.get("children")
        if child_context is None or (child_context, node_type_name) not in HOU_TYPES:
            raise OperationFailed("Invalid node type name %r in %s" % (node_type_name, self.path()))
        base = node_name or node_type_name + "1"
        name, n = base, 1
        while self.node(name) is not None:  # Houdini makes the name unique
            n += 1
            name = "%s%d" % (base, n)
        child = HouNode(self, child_context, node_type_name, name)
        self.children.append(child)
        CALLS.append(("createNode", self.path(), node_type_name, name))
        return child

    def node(self, node_path):
        return next((c for c in self.children if c._name == node_path), None)

    def parm(self, parm_path):
        kind = self._spec["parms"].get(parm_path)
        return Parm(self, parm_path, kind) if kind in (F, S, I) else None

    def parmTuple(self, name):
        kind = self._spec["parms"].get(name)
        return Parm(self, name, kind) if kind == C3 else None

    def _output(self, source, output):
        outs = source._spec.get("outputs")
        if isinstance(output, str):
            if not outs or output not in outs:
                raise OperationFailed("%s has no output %r" % (source.path(), output))
        elif not isinstance(output, int) or (outs is not None and output >= len(outs)):
            raise OperationFailed("%s has no output %r" % (source.path(), output))

    def setInput(self, input_index, item_to_become_input, output_index=0):
        count = self._spec["inputs"]
        count = len(count) if isinstance(count, list) else count
        if not isinstance(input_index, int) or input_index >= count:
            raise OperationFailed("%s has no input %r" % (self.path(), input_index))
        self._output(item_to_become_input, output_index)
        self.inputs[input_index] = (item_to_become_input, output_index)
        CALLS.append(("setInput", self.path(), input_index, item_to_become_input.path()))

    def setNamedInput(self, input_name, item_to_become_input, output_name_or_index):
        names = self._spec["inputs"]
        if not isinstance(names, list) or input_name not in names:
            raise OperationFailed("%s has no input named %r" % (self.path(), input_name))
        self._output(item_to_become_input, output_name_or_index)
        self.inputs[input_name] = (item_to_become_input, output_name_or_index)
        CALLS.append(("setNamedInput", self.path(), input_name, item_to_become_input.path()))

    def setDisplayFlag(self, on):
        if self._context not in FLAG_CONTEXTS:
            raise AttributeError("%s has no display flag" % self.path())
        self.flags.add("display")

    def setRenderFlag(self, on):
        if self._context != "sop":
            raise AttributeError("%s has no render flag" % self.path())
        self.flags.add("render")

    def layoutChildren(self, items=(), horizontal_spacing=-1.0, vertical_spacing=-1.0):
        pass

    def setGenericFlag(self, flag, value):
        if self._context != "vop" or flag != "material":
            raise OperationFailed("%s has no %r flag" % (self.path(), flag))
        if value:
            self.flags.add(flag)

    def input_node(self, name):
        return self.inputs[name][0] if name in self.inputs else None


def make_hou(chosen_file="", choices=(), redshift=False):
    root = HouNode(None, "root", "root", "")
    contexts = {}
    for path, context in (("/obj", "obj"), ("/stage", "lop"), ("/mat", "vop")):
        node = HouNode(root, "manager", path.strip("/"), path.strip("/"))
        node._spec = {"parms": {}, "inputs": 0, "children": context}
        root.children.append(node)
        contexts[path] = node
    CALLS.clear()
    answers = list(choices)

    def select_file(start_directory=None, title=None, collapse_sequences=False, file_type=None, pattern=None,
                    default_value=None, multiple_select=False, image_chooser=None, chooser_mode=None,
                    width=0, height=0):
        CALLS.append(("selectFile", pattern))
        return chosen_file

    def select_from_list(choices, default_choices=(), exclusive=False, message=None, title=None, **kw):
        CALLS.append(("selectFromList", tuple(choices), exclusive, message))
        return answers.pop(0) if answers else ()

    def display_message(text, buttons=("OK",), severity=None, **kw):
        CALLS.append(("displayMessage", text, severity))
        return 0

    vop_category = namespace("VopNodeTypeCategory")

    def node_type(category, internal_name):
        if category is not vop_category:
            raise TypeError("nodeType takes a NodeTypeCategory")
        if internal_name.startswith("redshift") and not redshift:
            return None
        return namespace("NodeType", name=internal_name) if ("vop", internal_name) in HOU_TYPES else None

    hou = strict_module(
        "hou",
        node=lambda path: contexts.get(path),
        nodeType=node_type,
        vopNodeTypeCategory=lambda: vop_category,
        expandString=lambda s: s,
        OperationFailed=OperationFailed,
        nodeFlag=namespace("nodeFlag", Material="material", Display="display", Render="render"),
        fileType=namespace("fileType", Any="any", Image="image", Geometry="geometry"),
        severityType=namespace("severityType", Message="message", Warning="warning", Error="error"),
        ui=namespace("ui", selectFile=select_file, displayMessage=display_message, selectFromList=select_from_list))
    sys.modules["hou"] = hou
    return hou, contexts


# ---------------------------------------------------------------- recipes

def product_recipe(a, p):
    folder = os.path.join(a["batch_dir"], p["folder"])
    with open(os.path.join(folder, "Label_Recipe.json"), encoding="utf-8") as f:
        return folder, json.load(f)


def expect_layers(recipe, folder):
    """(mask path, metallic, roughness, opacity) of each recipe layer, in order."""
    out = []
    for layer in recipe["layers"]:
        if layer.get("enabled") is False:
            continue
        mask = os.path.normpath(os.path.join(folder, *layer["mask"][2:].split("/")))
        if os.path.isfile(mask):
            out.append((mask, layer["metallic"], layer["roughness"], layer.get("opacity", 1.0)))
    return out


def check_mtlx_network(material, recipe, folder, what):
    """The MaterialX material the studio shows: a surfaceshader mix per layer over a
    base surface of the recipe's base values."""
    check(material.kind == "mtlxsurfacematerial", "%s: the material is a %s" % (what, material.kind))
    check("material" in material.flags, "%s: the material flag is off" % what)
    base_png = os.path.join(folder, "textures", "base.png")
    layers = expect_layers(recipe, folder)
    node = material.input_node("surfaceshader")
    for mask, metallic, roughness, opacity in reversed(layers):
        check(node is not None and node.kind == "mtlxmix" and node.parms.get("signature") == "surfaceshader",
              "%s: layer %s is not a surfaceshader mix" % (what, mask))
        shader = node.input_node("fg")
        check(shader.kind == "mtlxstandard_surface", "%s: fg is a %s" % (what, shader.kind))
        art = shader.input_node("base_color")
        check(art is not None and art.kind == "mtlximage" and art.parms["file"] == base_png,
              "%s: the layer's colour is not the artwork" % what)
        check(art.parms["signature"] == "color3", "%s: the artwork is read as %r" % (what, art.parms["signature"]))
        check(close(shader.parms["metalness"], metallic) and close(shader.parms["specular_roughness"], roughness),
              "%s: layer values %r" % (what, shader.parms))
        check("opacity" not in shader.inputs, "%s: a layer's opacity is cut by a texture" % what)
        weight = node.input_node("mix")
        if opacity < 1.0:
            check(weight.kind == "mtlxmultiply" and close(weight.parms["in2"], opacity), "%s: opacity" % what)
            weight = weight.input_node("in1")
        check(weight.kind == "mtlximage" and weight.parms["file"] == mask and weight.parms["signature"] == "float",
              "%s: the mix is not the layer's mask %s" % (what, mask))
        for img in (art, weight):
            check(img.parms["uaddressmode"] == "clamp" and img.parms["vaddressmode"] == "clamp",
                  "%s: textures are not clamped as the studio's" % what)
        node = node.input_node("bg")
    base = recipe["base_material"]
    check(node is not None and node.kind == "mtlxstandard_surface", "%s: no base surface under the layers" % what)
    check("base_color" not in node.inputs and close3(node.parms["base_color"], base["color"]),
          "%s: the base colour is not the base material's %r" % (what, node.parms.get("base_color")))
    check(close(node.parms["metalness"], base["metallic"]) and close(node.parms["specular_roughness"], base["roughness"]),
          "%s: base values %r" % (what, node.parms))
    check(not node.inputs, "%s: the base surface reads a texture (base.png's alpha cuts the model?)" % what)


def check_redshift_network(builder, recipe, folder, what):
    """A StandardMaterial per layer with the artwork as its colour, layered by Material
    Blenders over the base StandardMaterial."""
    check(builder.kind == "redshift_vopnet", "%s: not a Redshift builder" % what)
    output = builder.node("redshift_material1")
    node = output.inputs[0][0]
    base_png = os.path.join(folder, "textures", "base.png")
    layers = expect_layers(recipe, folder)
    chunks = [layers[i:i + 6] for i in range(0, len(layers), 6)]
    for chunk in reversed(chunks):
        check(node.kind == "redshift::MaterialBlender", "%s: %s instead of a Material Blender" % (what, node.kind))
        for slot, (mask, metallic, roughness, opacity) in enumerate(chunk, 1):
            std = node.input_node("layerColor%d" % slot)
            check(std.kind == "redshift::StandardMaterial", "%s: layer %d is a %s" % (what, slot, std.kind))
            check(std.input_node("base_color").parms["tex0"] == base_png, "%s: layer colour not the artwork" % what)
            check(close(std.parms["metalness"], metallic) and close(std.parms["refl_roughness"], roughness),
                  "%s: layer %d values %r" % (what, slot, std.parms))
            tex = node.input_node("blendColor%d" % slot)
            check(tex.parms["tex0"] == mask and tex.parms.get("tex0_colorSpace") == "Raw", "%s: blend %r" % (what, tex.parms))
            check(close3(tex.parms.get("color_multiplier", (1.0, 1.0, 1.0)), (opacity,) * 3), "%s: opacity" % what)
            art = std.input_node("base_color")
            for sampler in (art, tex):
                check(sampler.parms.get("wrapU") == 0 and sampler.parms.get("wrapV") == 0,
                      "%s: textures repeat, the studio's do not" % what)
        check("layerColor%d" % (len(chunk) + 1) not in node.inputs, "%s: extra blender layers" % what)
        node = node.input_node("baseColor")
    base = recipe["base_material"]
    check(node.kind == "redshift::StandardMaterial" and "base_color" not in node.inputs, "%s: base shader" % what)
    check(close3(node.parms["base_color"], base["color"]) and close(node.parms["metalness"], base["metallic"])
          and close(node.parms["refl_roughness"], base["roughness"]), "%s: base values %r" % (what, node.parms))
    check(not node.inputs, "%s: the base reads a texture" % what)


def synthetic_recipe(a, tmp):
    """A product folder with eight layers (one disabled, one at half opacity, one with a
    missing mask) over the first product's textures: seven shown, two blenders."""
    folder, recipe = product_recipe(a, a["products"][0])
    target = os.path.join(tmp, "Synthetic")
    shutil.copytree(os.path.join(folder, "textures"), os.path.join(target, "textures"))
    masks = sorted(f for f in os.listdir(os.path.join(target, "textures")) if f.startswith("mask_"))
    recipe = copy.deepcopy(recipe)
    layers = []
    for i in range(8):
        layers.append({"name": "Layer %d" % i, "mask": "./textures/" + masks[i % len(masks)],
                       "metallic": i / 10.0, "roughness": 0.05 + i / 20.0, "opacity": 0.5 if i == 3 else 1.0,
                       "color": [1.0, 0.0, 0.0]})
    layers[5]["enabled"] = False
    layers.append({"name": "Gone", "mask": "./textures/mask_gone.png", "metallic": 0.0, "roughness": 0.0})
    recipe["layers"] = layers
    with open(os.path.join(target, "Label_Recipe.json"), "w", encoding="utf-8") as f:
        json.dump(recipe, f)
    return target, recipe


def check_houdini(a):
    sys.path.insert(0, a["houdini_dir"])
    for m in ("ZT_MtlxToRedshift", "Import_ZT_Solaris", "Import_ZT_Obj"):
        sys.modules.pop(m, None)

    # Solaris: Reference, Material Library, Assign Material per product.
    hou, ctx = make_hou(chosen_file=a["batch"])
    solaris = importlib.import_module("Import_ZT_Solaris")
    merge = solaris.import_zentile_solaris()
    check(CALLS[0] == ("selectFile", "*.json"), "Solaris does not ask for the batch: %r" % CALLS[:1])
    stage, mat = ctx["/stage"], ctx["/mat"]
    refs = [c for c in stage.children if c.kind == "reference"]
    want = [os.path.join(a["batch_dir"], p["folder"], "scene.usda") for p in a["products"]]
    check([r.parms.get("filepath1") for r in refs] == want, "references: %r" % [r.parms.get("filepath1") for r in refs])
    libraries = [c for c in stage.children if c.kind == "materiallibrary"]
    assigns = [c for c in stage.children if c.kind == "assignmaterial"]
    check(len(libraries) == len(assigns) == len(a["products"]), "%d libraries, %d assignments" % (len(libraries), len(assigns)))
    for ref, lib, asg, p in zip(refs, libraries, assigns, a["products"]):
        prim = "/ZT/" + p["folder"]
        check(ref.parms["primpath1"] == prim, "reference prim %r" % ref.parms)
        check(lib.inputs[0][0] is ref and asg.inputs[0][0] is lib, "%s: LOP chain" % p["folder"])
        check(lib.parms["matnet"] == "/mat" and lib.parms["materials"] == 1, "library %r" % lib.parms)
        material = mat.node(lib.parms["matnode1"])
        check(material is not None, "the library names no node of /mat: %r" % lib.parms["matnode1"])
        check(asg.parms["matspecpath1"] == lib.parms["matpath1"] and lib.parms["matpath1"].startswith(prim + "/"),
              "material path %r / %r" % (asg.parms["matspecpath1"], lib.parms["matpath1"]))
        check(asg.parms["primpattern1"].startswith(prim + "/**"), "pattern %r" % asg.parms["primpattern1"])
        folder, recipe = product_recipe(a, p)
        check_mtlx_network(material, recipe, folder, "Solaris " + p["folder"])
    check([merge.inputs[i][0] for i in range(len(assigns))] == assigns, "the merge does not take every product in order")
    check("display" in merge.flags, "the merge is not displayed")

    hou, ctx = make_hou(chosen_file="")
    check(importlib.reload(solaris).import_zentile_solaris() is None, "a cancelled file dialog still imported")
    check(not [c for c in CALLS if c[0] == "createNode"], "nodes were made after cancel")

    # /obj, with and without Redshift.
    for redshift in (False, True):
        hou, ctx = make_hou(redshift=redshift)
        objmod = importlib.reload(importlib.import_module("Import_ZT_Obj"))
        geos = objmod.import_zentile_obj(a["batch"])
        check(len(geos) == len(a["products"]), "%d geometry objects" % len(geos))
        mat = ctx["/mat"]
        for geo, p in zip(geos, a["products"]):
            folder, recipe = product_recipe(a, p)
            files = [c for c in geo.children if c.kind == "file"]
            check(files[0].parms["file"] == os.path.join(folder, "source.obj"), "File SOP %r" % files[0].parms)
            check((len(files) == 2) == p["extras"], "%s extras File SOP: %d files" % (p["folder"], len(files)))
            material_sop = [c for c in geo.children if c.kind == "material"][0]
            check(material_sop.inputs[0][0] is files[0], "the Material SOP does not take the File SOP")
            path = material_sop.parms["shop_materialpath1"]
            material = next((c for c in mat.children if c.path() == path), None)
            check(material is not None, "material path %r names no node" % path)
            what = "/obj %s (%s)" % (p["folder"], "Redshift" if redshift else "Karma")
            if redshift:
                check_redshift_network(material, recipe, folder, what)
            else:
                check_mtlx_network(material, recipe, folder, what)
            check({"display", "render"} <= geo.children[-1].flags, "the last SOP is not displayed and rendered")

    # Many layers: a disabled one left out, half opacity, seven layers over two blenders.
    with tempfile.TemporaryDirectory() as tmp:
        folder, recipe = synthetic_recipe(a, tmp)
        zt = sys.modules["ZT_MtlxToRedshift"]
        for redshift in (False, True):
            hou, ctx = make_hou(redshift=redshift)
            loaded, recipe_dir = zt.load_recipe(os.path.join(folder, "Label_Recipe.json"))
            if redshift:
                built = zt.build_redshift_material(ctx["/mat"], "Synthetic", loaded, recipe_dir)
                check_redshift_network(built, recipe, folder, "synthetic Redshift")
            else:
                built = zt.build_mtlx_material(ctx["/mat"], "Synthetic", loaded, recipe_dir)
                check_mtlx_network(built, recipe, folder, "synthetic MaterialX")
        check(len(expect_layers(recipe, folder)) == 7, "the synthetic recipe should show seven layers")


# ---------------------------------------------------------------- c4d and maxon

C4D_IDS = {
    "material": ["MATERIAL_COLOR_COLOR", "MATERIAL_COLOR_SHADER", "MATERIAL_USE_ALPHA", "MATERIAL_ALPHA_SHADER",
                 "MATERIAL_ALPHA_IMAGEALPHA", "MATERIAL_USE_LUMINANCE", "MATERIAL_LUMINANCE_COLOR"],
    "shader": ["BITMAPSHADER_FILENAME"],
    "fusion": ["SLA_FUSION_MODE", "SLA_FUSION_BLEND", "SLA_FUSION_BLEND_CHANNEL"],
    "tag": ["TEXTURETAG_MATERIAL", "TEXTURETAG_PROJECTION", "TEXTURETAG_TILE"],
}
C4D_CONSTANTS = ["Onull", "Mmaterial", "Xbitmap", "Xfusion", "SLA_FUSION_MODE_NORMAL", "Ttexture", "SCENEFILTER_OBJECTS", "SCENEFILTER_MATERIALS",
                 "FILESELECTTYPE_ANYTHING", "FILESELECT_LOAD", "TEXTURETAG_PROJECTION_UVW",
                 "REFLECTION_LAYER_MAIN_VALUE_ROUGHNESS"]
REFLECTION_DATA_ID = 100000  # first reflection layer's data id in the stand-in


class C4dError(Exception):
    pass


class C4dAtom(Strict):
    def __init__(self, c4d, kind, ids):
        self._c4d, self.kind, self._ids = c4d, kind, ids
        self.data, self.name, self.parent, self.children, self.tags, self.shaders = {}, "", None, [], [], []

    def __setitem__(self, key, value):
        if key not in self._ids:
            raise C4dError("parameter %r is not a parameter of a %s" % (key, self.kind))
        self.data[key] = value

    def __getitem__(self, key):
        if key not in self._ids:
            raise C4dError("parameter %r is not a parameter of a %s" % (key, self.kind))
        return self.data.get(key)

    def SetName(self, name):
        self.name = name

    def GetName(self):
        return self.name

    def Remove(self):
        if self.parent is not None:
            self.parent.children.remove(self)
            self.parent = None

    def GetNext(self):
        sib = self.parent.children
        i = sib.index(self)
        return sib[i + 1] if i + 1 < len(sib) else None


class C4dObject(C4dAtom):
    def InsertUnderLast(self, parent):
        self.parent = parent
        parent.children.append(self)

    def MakeTag(self, x, pred=None):
        if x != self._c4d.Ttexture:
            raise C4dError("unexpected tag type %r" % x)
        tag = C4dAtom(self._c4d, "tag", self._c4d._ids["tag"])
        index = 0 if pred is None else self.tags.index(pred) + 1
        self.tags.insert(index, tag)
        return tag


class C4dShader(C4dAtom):
    def InsertShader(self, shader, pred=None):
        self.shaders.append(shader)


class ReflectionLayer(Strict):
    def GetDataID(self):
        return REFLECTION_DATA_ID


class C4dMaterial(C4dAtom):
    def InsertShader(self, shader, pred=None):
        self.shaders.append(shader)

    def GetReflectionLayerIndex(self, index):
        return ReflectionLayer() if index == 0 else None

    def GetNodeMaterialReference(self):
        if self._c4d._maxon is None:
            raise AttributeError("no node materials in this release")
        self.node_material = self._c4d._node_material(self)
        return self.node_material

    def Remove(self):
        if self in self._c4d._doc.materials:
            self._c4d._doc.materials.remove(self)


class C4dDoc(C4dAtom):
    def __init__(self, c4d):
        super().__init__(c4d, "doc", [])
        self.materials = []

    def GetFirstObject(self):
        return self.children[0] if self.children else None

    def InsertObject(self, op, parent=None, pred=None):
        C4dObject.InsertUnderLast(op, self)

    def InsertMaterial(self, mat, pred=None, checknames=False):
        self.materials.append(mat)

    def StartUndo(self):
        pass

    def EndUndo(self):
        pass


# Redshift node templates (node space com.redshift3d.redshift4c4d.class.nodespace):
# inputs (id: kind) and outputs, as the documentation lists them.
RS = "com.redshift3d.redshift4c4d.nodes.core."
RS_SPACE = "com.redshift3d.redshift4c4d.class.nodespace"
RS_OUTPUT = "com.redshift3d.redshift4c4d.node.output"
RS_TEMPLATES = {
    RS + "standardmaterial": {
        "inputs": {RS + "standardmaterial." + k: v for k, v in {
            "base_color": "color", "metalness": "float", "refl_roughness": "float", "refl_weight": "float",
            "coat_weight": "float", "coat_roughness": "float", "emission_color": "color",
            "emission_weight": "float", "opacity_color": "color"}.items()},
        "outputs": [RS + "standardmaterial.outcolor"]},
    RS + "texturesampler": {
        "inputs": {RS + "texturesampler.tex0": {"path": "url", "colorspace": "string"},
                   RS + "texturesampler.wrapu": "bool", RS + "texturesampler.wrapv": "bool",
                   RS + "texturesampler.color_multiplier": "color"},
        "outputs": [RS + "texturesampler.outcolor"]},
    RS + "materialblender": {
        "inputs": dict([(RS + "materialblender.basecolor", "color")] +
                       [(RS + "materialblender.%s%d" % (k, i), t) for i in range(1, 7)
                        for k, t in (("layercolor", "color"), ("blendcolor", "color"), ("additivemode", "bool"))]),
        "outputs": [RS + "materialblender.out"]},
    RS_OUTPUT: {"inputs": {RS_OUTPUT + ".surface": "color", RS_OUTPUT + ".displacement": "color"}, "outputs": []},
}


def make_maxon(rs_space):
    class Id(Strict):
        def __init__(self, text=""):
            self.text = text

        def __eq__(self, other):
            return isinstance(other, Id) and other.text == self.text

        def __hash__(self):
            return hash(self.text)

    class Url(Strict):
        def __init__(self, text):
            if not isinstance(text, str) or not text:
                raise TypeError("Url takes a path text")
            self.path = text

    class Color(Strict):
        def __init__(self, r=0.0, g=0.0, b=0.0):
            self.rgb = (float(r), float(g), float(b))

    wire_mode = namespace("WIRE_MODE", NORMAL="normal")

    class Graph(Strict):
        def __init__(self, null):
            self.null, self.nodes, self.open, self.commits = null, [], False, 0

        def IsNullValue(self):
            return self.null

        def BeginTransaction(self):
            return Transaction(self)

        def _need_transaction(self):
            if not self.open:
                raise StandInError("graph changed outside a transaction")

        def AddChild(self, child_id, node_id, args=None):
            self._need_transaction()
            return self._add(node_id)

        def _add(self, node_id):
            if not isinstance(node_id, Id) or node_id.text not in RS_TEMPLATES:
                raise StandInError("unknown node asset %r" % getattr(node_id, "text", node_id))
            node = GraphNode(self, node_id.text)
            self.nodes.append(node)
            return node

    class Transaction(Strict):
        def __init__(self, graph):
            self.graph = graph

        def __enter__(self):
            self.graph.open = True
            return self

        def __exit__(self, *exc):
            self.graph.open = False
            return False

        def Commit(self):
            self.graph.commits += 1

    class Port(Strict):
        def __init__(self, node, pid, kind, direction):
            self.node, self.id, self.kind, self.direction = node, pid, kind, direction
            self.value, self.source, self.children = None, None, {}
            if isinstance(kind, dict):
                self.children = {k: Port(node, pid + "/" + k, v, direction) for k, v in kind.items()}

        def IsNullValue(self):
            return False

        def FindChild(self, child_id):
            return self.children.get(child_id, NULL_PORT)

        def SetDefaultValue(self, value):
            self.node.graph._need_transaction()
            want = {"color": Color, "url": Url, "string": str, "bool": bool, "float": (int, float)}[self.kind]
            if not isinstance(value, want) or (self.kind == "float" and isinstance(value, bool)):
                raise TypeError("%s takes a %s, not %r" % (self.id, self.kind, value))
            self.value = value

        def Connect(self, target, modes=None, reverse=False):
            self.node.graph._need_transaction()
            if self.direction != "out" or not isinstance(target, Port) or target.direction != "in":
                raise StandInError("a wire goes from an output port to an input port")
            target.source = self

    class NullPort(Strict):
        def IsNullValue(self):
            return True

        def FindChild(self, child_id):
            return self

    NULL_PORT = NullPort()

    class PortList(Strict):
        def __init__(self, ports):
            self.ports = ports

        def FindChild(self, port_id):
            return self.ports.get(str(port_id.text if isinstance(port_id, Id) else port_id), NULL_PORT)

    class GraphNode(Strict):
        def __init__(self, graph, asset):
            self.graph, self.asset = graph, asset
            spec = RS_TEMPLATES[asset]
            self.ins = {k: Port(self, k, v, "in") for k, v in spec["inputs"].items()}
            self.outs = {k: Port(self, k, "color", "out") for k in spec["outputs"]}

        def GetInputs(self):
            return PortList(self.ins)

        def GetOutputs(self):
            return PortList(self.outs)

        def input(self, short):
            """Stand-in helper for the checks: (port, source node or None)."""
            port = self.ins[(RS + short) if not short.startswith("com.") else short]
            return port, (port.source.node if port.source else None)

    def find_nodes(graph, asset_id, exactly, result):
        if not isinstance(result, list) or not isinstance(asset_id, Id):
            raise TypeError("FindNodesByAssetId(graph, Id, bool, list)")
        result.extend(n for n in graph.nodes if n.asset == asset_id.text)

    maxon = strict_module("maxon", Id=Id, Url=Url, Color=Color, WIRE_MODE=wire_mode,
                          GraphModelHelper=namespace("GraphModelHelper", FindNodesByAssetId=find_nodes))

    class NodeMaterial(Strict):
        def __init__(self, mat):
            self.mat, self.graph = mat, None

        def CreateDefaultGraph(self, space):
            if not isinstance(space, Id):
                raise TypeError("CreateDefaultGraph takes a node space Id")
            if space.text != RS_SPACE or not rs_space:
                self.graph = Graph(True)
                return self.graph
            graph = Graph(False)
            std, out = graph._add(Id(RS + "standardmaterial")), graph._add(Id(RS_OUTPUT))
            out.ins[RS_OUTPUT + ".surface"].source = std.outs[RS + "standardmaterial.outcolor"]
            self.graph = graph
            return graph

    return maxon, NodeMaterial


def make_c4d(load_path, mode):
    """mode: "redshift" (node materials in the Redshift space), "no-space" (node API
    without that space) or "no-maxon" (no node API)."""
    CALLS.clear()
    c4d = strict_module("c4d")
    for i, k in enumerate(C4D_CONSTANTS):
        setattr(c4d, k, 1000 + i)
    ids = {}
    for group, names in C4D_IDS.items():
        for i, k in enumerate(names):
            setattr(c4d, k, 2000 + 100 * len(ids) + i)
        ids[group] = [getattr(c4d, k) for k in names]
    ids["material"].append(REFLECTION_DATA_ID + c4d.REFLECTION_LAYER_MAIN_VALUE_ROUGHNESS)
    c4d._ids = ids
    if mode == "no-maxon":
        c4d._maxon = None
        sys.modules["maxon"] = None  # import maxon raises ImportError
    else:
        maxon, node_material = make_maxon(mode == "redshift")
        c4d._maxon = maxon
        sys.modules["maxon"] = maxon
        c4d._node_material = node_material
    doc = C4dDoc(c4d)
    c4d._doc = doc

    def base_object(kind):
        if kind != c4d.Onull:
            raise C4dError("unexpected object type %r" % kind)
        return C4dObject(c4d, kind, [])

    def base_material(kind):
        if kind != c4d.Mmaterial:
            raise C4dError("unexpected material type %r" % kind)
        return C4dMaterial(c4d, kind, ids["material"])

    def base_shader(kind):
        if kind not in (c4d.Xbitmap, c4d.Xfusion):
            raise C4dError("unexpected shader type %r" % kind)
        return C4dShader(c4d, kind, ids["shader" if kind == c4d.Xbitmap else "fusion"])

    def vector(x=0.0, y=0.0, z=0.0):
        return (float(x), float(y), float(z))

    def merge(d, name, loadflags, thread=None):
        CALLS.append(("MergeDocument", name))
        o = C4dObject(c4d, "mesh", [])
        o.SetName(os.path.basename(name))
        o.InsertUnderLast(d)
        return True

    c4d.BaseObject, c4d.BaseMaterial, c4d.BaseShader, c4d.Vector = base_object, base_material, base_shader, vector
    c4d.EventAdd = lambda flags=0: CALLS.append(("EventAdd",))
    c4d.documents = strict_module("c4d.documents", MergeDocument=merge, GetActiveDocument=lambda: doc)
    c4d.storage = strict_module("c4d.storage", LoadDialog=lambda type=None, title="", flags=None, def_path="", def_file="":
                                (CALLS.append(("LoadDialog", title)), load_path)[1])
    c4d.gui = strict_module("c4d.gui", MessageDialog=lambda text, type=0: CALLS.append(("MessageDialog", text)))
    sys.modules.update({"c4d": c4d, "c4d.documents": c4d.documents, "c4d.storage": c4d.storage, "c4d.gui": c4d.gui})
    return c4d, doc


def check_c4d_node_material(mat, recipe, folder, what):
    graph = mat.node_material.graph
    check(graph.commits == 1, "%s: the graph transaction was committed %d times" % (what, graph.commits))
    output = [n for n in graph.nodes if n.asset == RS_OUTPUT][0]
    port, node = output.input(RS_OUTPUT + ".surface")
    base_png = os.path.join(folder, "textures", "base.png")
    layers = expect_layers(recipe, folder)
    chunks = [layers[i:i + 6] for i in range(0, len(layers), 6)]
    for chunk in reversed(chunks):
        check(node.asset == RS + "materialblender", "%s: %s instead of a Material Blender" % (what, node.asset))
        for slot, (mask, metallic, roughness, opacity) in enumerate(chunk, 1):
            _, std = node.input("materialblender.layercolor%d" % slot)
            _, art = std.input("standardmaterial.base_color")
            check(art.ins[RS + "texturesampler.tex0"].children["path"].value.path == base_png,
                  "%s: the layer's colour is not the artwork" % what)
            check(close(std.input("standardmaterial.metalness")[0].value, metallic)
                  and close(std.input("standardmaterial.refl_roughness")[0].value, roughness),
                  "%s: layer %d values" % (what, slot))
            check(std.input("standardmaterial.opacity_color")[1] is None, "%s: opacity cut by a texture" % what)
            _, tex = node.input("materialblender.blendcolor%d" % slot)
            tex0 = tex.ins[RS + "texturesampler.tex0"].children
            check(tex0["path"].value.path == mask and tex0["colorspace"].value == "RS_INPUT_COLORSPACE_RAW",
                  "%s: blend colour is not the mask %s" % (what, mask))
            mult = tex.input("texturesampler.color_multiplier")[0].value
            check(close3(mult.rgb if mult else (1.0, 1.0, 1.0), (opacity,) * 3), "%s: opacity" % what)
            for sampler in (art, tex):
                check(sampler.input("texturesampler.wrapu")[0].value is False
                      and sampler.input("texturesampler.wrapv")[0].value is False,
                      "%s: textures repeat, the studio's do not" % what)
        check(node.input("materialblender.layercolor%d" % (len(chunk) + 1))[1] is None if len(chunk) < 6 else True,
              "%s: extra blender layers" % what)
        port, node = node.input("materialblender.basecolor")
    base = recipe["base_material"]
    check(node.asset == RS + "standardmaterial", "%s: no base Standard Material" % what)
    check(node.input("standardmaterial.base_color")[1] is None
          and close3(node.input("standardmaterial.base_color")[0].value.rgb, base["color"]),
          "%s: the base colour is not the base material's" % what)
    check(close(node.input("standardmaterial.metalness")[0].value, base["metallic"])
          and close(node.input("standardmaterial.refl_roughness")[0].value, base["roughness"]),
          "%s: base values" % what)
    check(all(p.source is None for p in node.ins.values()), "%s: the base reads a texture" % what)


def check_c4d_classic(c4d, mats, recipe, folder, what):
    base_png = os.path.join(folder, "textures", "base.png")
    layers = expect_layers(recipe, folder)
    check(len(mats) == 1 + len(layers), "%s: %d materials for %d layers" % (what, len(mats), len(layers)))
    base = mats[0]
    check(close3(base[c4d.MATERIAL_COLOR_COLOR], recipe["base_material"]["color"]), "%s: base colour" % what)
    check(not base[c4d.MATERIAL_USE_ALPHA] and base[c4d.MATERIAL_COLOR_SHADER] is None,
          "%s: the base material is cut by an alpha or shows a texture" % what)
    for mat, (mask, metallic, roughness, opacity) in zip(mats[1:], layers):
        check(mat[c4d.MATERIAL_COLOR_SHADER][c4d.BITMAPSHADER_FILENAME] == base_png, "%s: layer colour" % what)
        alpha = mat[c4d.MATERIAL_ALPHA_SHADER]
        check(mat[c4d.MATERIAL_USE_ALPHA] is True and mat[c4d.MATERIAL_ALPHA_IMAGEALPHA] is False,
              "%s: the layer's alpha is not its mask's brightness" % what)
        if opacity < 1.0:
            check(alpha.kind == c4d.Xfusion and close(alpha[c4d.SLA_FUSION_BLEND], opacity)
                  and alpha[c4d.SLA_FUSION_MODE] == c4d.SLA_FUSION_MODE_NORMAL
                  and alpha[c4d.SLA_FUSION_BLEND_CHANNEL] in alpha.shaders, "%s: opacity" % what)
            alpha = alpha[c4d.SLA_FUSION_BLEND_CHANNEL]
        check(alpha[c4d.BITMAPSHADER_FILENAME] == mask, "%s: layer alpha is not %s" % (what, mask))
        check(close(mat[REFLECTION_DATA_ID + c4d.REFLECTION_LAYER_MAIN_VALUE_ROUGHNESS], roughness),
              "%s: layer roughness" % what)
        check(all(s in mat.shaders for s in (mat[c4d.MATERIAL_COLOR_SHADER], mat[c4d.MATERIAL_ALPHA_SHADER])),
              "%s: shaders not inserted into the material" % what)


def check_c4d(a):
    sys.path.insert(0, a["c4d_dir"])
    script = None
    for mode in ("redshift", "no-space", "no-maxon"):
        c4d, doc = make_c4d(a["batch"], mode)
        sys.modules.pop("Import_ZT_C4D", None)
        script = importlib.import_module("Import_ZT_C4D")
        script.main()
        check(CALLS[0][0] == "LoadDialog", "no load dialog first")
        merges = [c[1] for c in CALLS if c[0] == "MergeDocument"]
        want = []
        for p in a["products"]:
            folder = os.path.join(a["batch_dir"], p["folder"])
            want.append(os.path.join(folder, "source.obj"))
            if p["extras"]:
                want.append(os.path.join(folder, "extras.obj"))
        check(merges == want, "OBJ imports %r" % merges)
        nulls = [o for o in doc.children if o.kind == c4d.Onull]
        check([n.name for n in nulls] == [p["folder"] for p in a["products"]], "nulls %r" % [n.name for n in nulls])
        check(len(doc.children) == len(nulls), "imported objects left at the top level")
        used = []
        for n, p in zip(nulls, a["products"]):
            folder, recipe = product_recipe(a, p)
            label = n.children[0]
            mats = [t[c4d.TEXTURETAG_MATERIAL] for t in label.tags]
            check(all(t[c4d.TEXTURETAG_PROJECTION] == c4d.TEXTURETAG_PROJECTION_UVW and t[c4d.TEXTURETAG_TILE] is False
                      for t in label.tags), "%s: tags not UVW, or tiled where the studio is not" % p["folder"])
            check(all(m in doc.materials for m in mats), "%s: a tag's material is not in the document" % p["folder"])
            what = "C4D %s (%s)" % (p["folder"], mode)
            if mode == "redshift":
                check(len(mats) == 1, "%s: %d tags for one node material" % (what, len(mats)))
                check_c4d_node_material(mats[0], recipe, folder, what)
            else:
                check_c4d_classic(c4d, mats, recipe, folder, what)
            used += mats
            check([c.name for c in n.children[1:]] == ([p["folder"] + "_extras"] if p["extras"] else []), "extras")
        check(len(doc.materials) == len(used), "%s: %d materials left unused" % (mode, len(doc.materials) - len(used)))
        check(CALLS[-1] == ("EventAdd",), "no EventAdd at the end")

    # Many layers through the node material: seven layers over two blenders.
    with tempfile.TemporaryDirectory() as tmp:
        folder, recipe = synthetic_recipe(a, tmp)
        c4d, doc = make_c4d("", "redshift")
        script = importlib.reload(script)
        base, artwork, layers = script.label_look(script.load_recipe(os.path.join(folder, "Label_Recipe.json")), folder)
        mat = script.node_material(doc, "Synthetic", base, artwork, layers)
        check_c4d_node_material(mat, recipe, folder, "C4D synthetic")

        c4d, doc = make_c4d("", "no-space")
        script = importlib.reload(script)
        base, artwork, layers = script.label_look(script.load_recipe(os.path.join(folder, "Label_Recipe.json")), folder)
        check_c4d_classic(c4d, script.classic_materials("Synthetic", base, artwork, layers), recipe, folder,
                          "C4D synthetic standard materials")

    make_c4d("", "redshift")
    importlib.reload(script).main()
    check([c[0] for c in CALLS] == ["LoadDialog"], "a cancelled dialog still imported: %r" % CALLS)


# ---------------------------------------------------------------- shelf tool

def check_shelf(a):
    sys.path.insert(0, a["houdini_dir"])
    with open(a["shelf"], encoding="utf-8") as f:
        shelf = f.read()
    for answer, want in (((0,), "import_zentile_solaris"), ((1,), "import_zentile_obj"), ((), None)):
        for m in ("ZT_MtlxToRedshift", "Import_ZT_Solaris", "Import_ZT_Obj"):
            sys.modules.pop(m, None)
        make_hou(choices=[answer])
        called = []
        # Stand-ins of the installed modules that record their entry points.
        for mod, fn in (("Import_ZT_Solaris", "import_zentile_solaris"), ("Import_ZT_Obj", "import_zentile_obj")):
            stub = types.ModuleType(mod)
            setattr(stub, fn, (lambda f: lambda *x: called.append(f))(fn))
            stub.__spec__ = importlib.machinery.ModuleSpec(mod, None)
            sys.modules[mod] = stub
        real_reload = importlib.reload
        importlib.reload = lambda m: (called.append("reload " + m.__name__), m)[1]
        try:
            exec(compile(shelf, "shelf", "exec"), {"__name__": "__main__"})
        finally:
            importlib.reload = real_reload
        sel = [c for c in CALLS if c[0] == "selectFromList"]
        check(len(sel) == 1 and sel[0][1] == ("🟠 Solaris (Karma/Redshift MtlX)", "🟢 Native /obj (Karma/Redshift)")
              and sel[0][2] is True and sel[0][3] == "Choose Zentile Import Target", "selectFromList %r" % sel)
        if want is None:
            check(called == [], "cancel called %r" % called)
        else:
            module = "Import_ZT_Solaris" if want.endswith("solaris") else "Import_ZT_Obj"
            check(called == ["reload " + module, want], "choice %r called %r" % (answer, called))


# ---------------------------------------------------------------- bootstrap

def check_bootstrap(a):
    for script, path in zip(a["scripts"], a["paths"]):
        recorded, imported = [], []
        ops_ns = types.SimpleNamespace()
        bpy = strict_module("bpy", ops=namespace("ops", import_scene=ops_ns),
                            app=namespace("app", timers=namespace(
                                "timers", register=lambda fn, first_interval=0.0, persistent=False:
                                recorded.append((fn, first_interval)))))
        sys.modules["bpy"] = bpy
        with open(script, encoding="utf-8") as f:
            source = f.read()
        exec(compile(source, script, "exec"), {"__name__": "__main__"})
        check(len(recorded) == 1 and recorded[0][1] == 1.0, "timer registration %r" % recorded)
        fn = recorded[0][0]
        check(fn() == 1.0 and fn() == 1.0, "the timer does not wait for the operator")
        ops_ns.zentile = lambda filepath: imported.append(filepath)
        check(fn() is None, "the timer does not stop after the import")
        check(imported == [path], "the operator got %r, not %r" % (imported, path))


if __name__ == "__main__":
    with open(sys.argv[2], encoding="utf-8") as f:
        args = json.load(f)
    {"houdini": check_houdini, "c4d": check_c4d, "shelf": check_shelf, "bootstrap": check_bootstrap}[sys.argv[1]](args)
    print("ZTSTUB ok")
