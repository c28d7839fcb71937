# Zentile import for Cinema 4D 2024 / 2026 (Script Manager: Extensions > User
# Scripts > Run Script...). Asks for a Zentile_Batch.json (or one Label_Recipe.json),
# imports each product's source.obj (and extras.obj when the recipe lists extra
# groups) under a null named after the product, and gives the label the look the
# studio shows: the base material over the whole model, and each layer's artwork
# (base.png) through its mask, with the layer's own metallic, roughness,
# reflection, coating and emission, over the layers before it. base.png's alpha is
# not used and a layer's flat colour is not shown; textures are not repeated, as
# the studio viewer samples them (the label shows once).
#
# With Redshift (the node space of Cinema 4D 2024) this is one node material:
# a Standard Material per layer, layered by Material Blenders whose blend colours
# are the masks. Without it, one standard material per layer is stacked on the
# object with texture tags, each layer's mask as its alpha.

import json
import os

import c4d
from c4d import documents, storage

try:
    import maxon
except ImportError:  # releases without the node API
    maxon = None

RS_SPACE = "com.redshift3d.redshift4c4d.class.nodespace"
RS_OUTPUT = "com.redshift3d.redshift4c4d.node.output"
RS = "com.redshift3d.redshift4c4d.nodes.core."
BLENDER_LAYERS = 6  # layers one Material Blender takes
REPEAT = False  # textures in U and V, as the studio viewer

# What the studio uses when the recipe does not carry a value.
BASE_DEFAULTS = {"metallic": 0.0, "roughness": 0.9, "reflection": 0.5, "coating": 0.0}
LAYER_DEFAULTS = {"metallic": 0.0, "roughness": 0.2, "reflection": 0.5, "coating": 0.0}
GREY = (0.578, 0.578, 0.578)
BLACK = (0.0, 0.0, 0.0)


# ---------------------------------------------------------------- files

def read_json(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def resolve(base_dir, relative):
    if not relative:
        return ""
    rel = str(relative).replace("\\", "/")
    if rel.startswith("./"):
        rel = rel[2:]
    return os.path.normpath(os.path.join(base_dir, *rel.split("/")))


def batch_assets(path):
    """[(name, recipe path, obj path)] of a batch file, or of a single recipe."""
    data = read_json(path)
    if not isinstance(data, dict):
        raise ValueError("not a Zentile batch or recipe file")
    base_dir = os.path.dirname(os.path.abspath(path))
    if not data.get("zentile_batch") and "layers" in data:
        name = str(data.get("name") or os.path.basename(base_dir))
        return [(name, os.path.abspath(path), os.path.join(base_dir, "source.obj"))]
    assets = []
    for entry in data.get("assets") or []:
        if isinstance(entry, dict):
            name = str(entry.get("name") or "Asset_%d" % len(assets))
            assets.append((name, resolve(base_dir, entry.get("recipe_path")), resolve(base_dir, entry.get("obj_path"))))
    return assets


def load_recipe(recipe_path):
    recipe = {}
    if os.path.isfile(recipe_path):
        try:
            recipe = read_json(recipe_path)
        except (OSError, ValueError) as e:
            print("Zentile: cannot read %s (%s); using the default material" % (recipe_path, e))
    return recipe if isinstance(recipe, dict) else {}


def number(value, default):
    try:
        v = float(value)
    except (TypeError, ValueError):
        return default
    return v if v == v else default


def colour(value, default):
    if isinstance(value, (list, tuple)) and len(value) >= 3:
        return tuple(number(value[i], default[i]) for i in range(3))
    return tuple(default)


# ---------------------------------------------------------------- the look

def _shading(entry, defaults):
    look = {k: number(entry.get(k), v) for k, v in defaults.items()}
    look["color"] = colour(entry.get("color"), GREY)
    look["emission"] = colour(entry.get("emission"), BLACK)
    return look


def label_look(recipe, recipe_dir):
    """(base look, artwork path, layers): the layers are the enabled ones whose mask
    exists, in recipe order, each with name, mask and opacity."""
    base = recipe.get("base_material")
    base = base if isinstance(base, dict) else {}
    artwork = resolve(recipe_dir, base.get("texture") or "./textures/base.png")
    layers = []
    for layer in recipe.get("layers") or []:
        if not isinstance(layer, dict) or layer.get("enabled") is False:
            continue
        mask = resolve(recipe_dir, layer.get("mask"))
        if not mask or not os.path.isfile(mask):
            continue
        look = _shading(layer, LAYER_DEFAULTS)
        look["name"] = str(layer.get("name") or "Layer")
        look["mask"] = mask
        look["opacity"] = min(1.0, max(0.0, number(layer.get("opacity"), 1.0)))
        layers.append(look)
    if layers and not os.path.isfile(artwork):
        print("Zentile: no base.png (%s); only the base material is built" % artwork)
        layers = []
    return _shading(base, BASE_DEFAULTS), artwork, layers


def specular_weight(reflection):
    """The studio's reflection weight w gives F0 = 0.08 w; weight 1 at IOR 1.5 gives 0.04."""
    return min(1.0, 2.0 * reflection)


# ---------------------------------------------------------------- Redshift node material

def _port(ports, name):
    port = ports.FindChild(RS + name)
    if port.IsNullValue():
        raise RuntimeError("no port " + name)
    return port


def _set(node, name, value):
    _port(node.GetInputs(), name).SetDefaultValue(value)


def _wire(source, output, target, inp):
    _port(source.GetOutputs(), output).Connect(_port(target.GetInputs(), inp),
                                               modes=maxon.WIRE_MODE.NORMAL, reverse=False)


def _rs_shading(std, look):
    _set(std, "standardmaterial.metalness", look["metallic"])
    _set(std, "standardmaterial.refl_roughness", look["roughness"])
    _set(std, "standardmaterial.refl_weight", specular_weight(look["reflection"]))
    _set(std, "standardmaterial.coat_weight", look["coating"])
    _set(std, "standardmaterial.coat_roughness", 0.0)
    if any(look["emission"]):
        _set(std, "standardmaterial.emission_color", maxon.Color(*look["emission"]))
        _set(std, "standardmaterial.emission_weight", 1.0)


def _rs_texture(graph, path, raw):
    tex = graph.AddChild(maxon.Id(), maxon.Id(RS + "texturesampler"))
    file_port = _port(tex.GetInputs(), "texturesampler.tex0")
    file_port.FindChild("path").SetDefaultValue(maxon.Url(path))
    file_port.FindChild("colorspace").SetDefaultValue("RS_INPUT_COLORSPACE_RAW" if raw else "RS_INPUT_COLORSPACE_SRGB")
    _set(tex, "texturesampler.wrapu", REPEAT)
    _set(tex, "texturesampler.wrapv", REPEAT)
    return tex


def _find(graph, asset):
    found = []
    maxon.GraphModelHelper.FindNodesByAssetId(graph, maxon.Id(asset), True, found)
    return found[0] if found else None


def node_material(doc, name, base, artwork, layers):
    """The label as one Redshift node material inserted into doc, or None when the
    node API or the Redshift node space is not there."""
    if maxon is None:
        return None
    mat = c4d.BaseMaterial(c4d.Mmaterial)
    mat.SetName("ZT_" + name)
    doc.InsertMaterial(mat)
    graph = mat.GetNodeMaterialReference().CreateDefaultGraph(maxon.Id(RS_SPACE))
    output = None if graph.IsNullValue() else _find(graph, RS_OUTPUT)
    base_std = None if graph.IsNullValue() else _find(graph, RS + "standardmaterial")
    if output is None or base_std is None:
        mat.Remove()
        return None
    try:
        _build_graph(graph, output, base_std, base, artwork, layers)
    except Exception:
        mat.Remove()
        raise
    return mat


def _build_graph(graph, output, base_std, base, artwork, layers):
    with graph.BeginTransaction() as transaction:
        _set(base_std, "standardmaterial.base_color", maxon.Color(*base["color"]))
        _rs_shading(base_std, base)
        below, below_port = base_std, "standardmaterial.outcolor"
        if layers:
            art = _rs_texture(graph, artwork, False)
            blender, slot = None, BLENDER_LAYERS
            for layer in layers:
                if slot == BLENDER_LAYERS:
                    blender = graph.AddChild(maxon.Id(), maxon.Id(RS + "materialblender"))
                    _wire(below, below_port, blender, "materialblender.basecolor")
                    below, below_port, slot = blender, "materialblender.out", 0
                slot += 1
                std = graph.AddChild(maxon.Id(), maxon.Id(RS + "standardmaterial"))
                _wire(art, "texturesampler.outcolor", std, "standardmaterial.base_color")
                _rs_shading(std, layer)
                mask = _rs_texture(graph, layer["mask"], True)
                if layer["opacity"] < 1.0:
                    _set(mask, "texturesampler.color_multiplier", maxon.Color(*(layer["opacity"],) * 3))
                _wire(std, "standardmaterial.outcolor", blender, "materialblender.layercolor%d" % slot)
                _wire(mask, "texturesampler.outcolor", blender, "materialblender.blendcolor%d" % slot)
        _port(below.GetOutputs(), below_port).Connect(
            output.GetInputs().FindChild(RS_OUTPUT + ".surface"), modes=maxon.WIRE_MODE.NORMAL, reverse=False)
        transaction.Commit()


# ---------------------------------------------------------------- standard materials

def bitmap_shader(owner, path):
    sh = c4d.BaseShader(c4d.Xbitmap)
    sh[c4d.BITMAPSHADER_FILENAME] = path
    owner.InsertShader(sh)
    return sh


def mask_shader(mat, path, opacity):
    """The mask, times the opacity through a Fusion shader (the mask blended over
    black) when that is below 1."""
    if opacity >= 1.0:
        return bitmap_shader(mat, path)
    fusion = c4d.BaseShader(c4d.Xfusion)
    fusion[c4d.SLA_FUSION_MODE] = c4d.SLA_FUSION_MODE_NORMAL
    fusion[c4d.SLA_FUSION_BLEND] = opacity
    fusion[c4d.SLA_FUSION_BLEND_CHANNEL] = bitmap_shader(fusion, path)
    mat.InsertShader(fusion)
    return fusion


def _classic(name, look):
    mat = c4d.BaseMaterial(c4d.Mmaterial)
    mat.SetName(name)
    layer = mat.GetReflectionLayerIndex(0)
    if layer is not None:
        mat[layer.GetDataID() + c4d.REFLECTION_LAYER_MAIN_VALUE_ROUGHNESS] = look["roughness"]
    if any(look["emission"]):
        mat[c4d.MATERIAL_USE_LUMINANCE] = True
        mat[c4d.MATERIAL_LUMINANCE_COLOR] = c4d.Vector(*look["emission"])
    return mat


def classic_materials(name, base, artwork, layers):
    """The base material, then one material per layer: the artwork as its colour and
    the layer's mask (brightness) times its opacity as its alpha, so the ones below
    show elsewhere; each with its roughness and emission."""
    mats = [_classic("ZT_" + name, base)]
    mats[0][c4d.MATERIAL_COLOR_COLOR] = c4d.Vector(*base["color"])
    for i, layer in enumerate(layers):
        mat = _classic("ZT_%s_%d_%s" % (name, i + 1, layer["name"]), layer)
        mat[c4d.MATERIAL_COLOR_SHADER] = bitmap_shader(mat, artwork)
        mat[c4d.MATERIAL_USE_ALPHA] = True
        mat[c4d.MATERIAL_ALPHA_SHADER] = mask_shader(mat, layer["mask"], layer["opacity"])
        mat[c4d.MATERIAL_ALPHA_IMAGEALPHA] = False
        mats.append(mat)
    return mats


# ---------------------------------------------------------------- import

def top_objects(doc):
    out = []
    op = doc.GetFirstObject()
    while op:
        out.append(op)
        op = op.GetNext()
    return out


def import_obj(doc, path):
    """Merges an OBJ file into doc; returns the new top-level objects."""
    before = top_objects(doc)
    if not documents.MergeDocument(doc, path, c4d.SCENEFILTER_OBJECTS | c4d.SCENEFILTER_MATERIALS, None):
        return []
    return [o for o in top_objects(doc) if all(o is not k for k in before)]


def assign(objects, materials):
    """Texture tags in material order, each after the one before, so a later
    material lies over the earlier ones; UVW projection, not tiled."""
    for o in objects:
        previous = None
        for m in materials:
            tag = o.MakeTag(c4d.Ttexture, previous)
            tag[c4d.TEXTURETAG_MATERIAL] = m
            tag[c4d.TEXTURETAG_PROJECTION] = c4d.TEXTURETAG_PROJECTION_UVW
            tag[c4d.TEXTURETAG_TILE] = REPEAT
            previous = tag


def import_asset(doc, name, recipe_path, obj_path):
    recipe = load_recipe(recipe_path)
    recipe_dir = os.path.dirname(recipe_path)
    objects = import_obj(doc, obj_path)
    if not objects:
        return None
    group = c4d.BaseObject(c4d.Onull)
    group.SetName(name)
    doc.InsertObject(group)
    for o in objects:
        o.Remove()
        o.InsertUnderLast(group)

    base, artwork, layers = label_look(recipe, recipe_dir)
    try:
        mat = node_material(doc, name, base, artwork, layers)
    except Exception as e:  # a node space that differs from the one this was written for
        print("Zentile: the Redshift node material for %s failed (%s)" % (name, e))
        mat = None
    if mat is not None:
        materials = [mat]
    else:
        print("Zentile: no Redshift node material for %s, using standard materials" % name)
        materials = classic_materials(name, base, artwork, layers)
        for m in materials:
            doc.InsertMaterial(m)
    assign(objects, materials)

    extras_path = os.path.join(os.path.dirname(obj_path), "extras.obj")
    if recipe.get("extra_groups") and os.path.isfile(extras_path):
        for o in import_obj(doc, extras_path):
            o.Remove()
            o.SetName(name + "_extras")
            o.InsertUnderLast(group)
    return group


def main():
    path = storage.LoadDialog(type=c4d.FILESELECTTYPE_ANYTHING,
                              title="Select Zentile_Batch.json (or a Label_Recipe.json)",
                              flags=c4d.FILESELECT_LOAD)
    if not path:
        return
    doc = documents.GetActiveDocument()
    try:
        assets = batch_assets(path)
    except (OSError, ValueError) as e:
        c4d.gui.MessageDialog("Zentile: cannot read %s\n%s" % (path, e))
        return
    doc.StartUndo()
    imported = 0
    for name, recipe_path, obj_path in assets:
        if not os.path.isfile(obj_path):
            print("Zentile: %s has no source.obj (%s)" % (name, obj_path))
            continue
        if import_asset(doc, name, recipe_path, obj_path) is not None:
            imported += 1
    doc.EndUndo()
    c4d.EventAdd()
    print("Zentile: %d of %d products imported" % (imported, len(assets)))


if __name__ == "__main__":
    main()
