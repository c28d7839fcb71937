# Zentile helpers shared by Import_ZT_Solaris and Import_ZT_Obj (Houdini 20, Python 3):
# reading the universal export's batch file and recipes, and building the label
# material the studio shows, for Karma (MaterialX) or Redshift.
#
# The look, as in the studio and Label_Shader.mtlx: a base shader with the base
# material's colour, metallic, roughness, reflection, coating and emission covers the
# whole model; each layer is a shader of its own whose colour is the artwork
# (base.png), mixed over the shaders below through its mask times its opacity.
# base.png's alpha is not used, and a layer's flat colour is not shown. Textures
# are not repeated, as the studio viewer and Label_Shader.mtlx sample them: the
# label shows once (MaterialX clamps to the edge; Redshift, which has no clamp,
# gives a mask 0 outside the texture, so the layers below show there).

import json
import os
import re


# ---------------------------------------------------------------- files

def read_json(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def resolve(base_dir, relative):
    """An export path (./name/file, forward slashes) made absolute."""
    if not relative:
        return ""
    rel = str(relative).replace("\\", "/")
    if rel.startswith("./"):
        rel = rel[2:]
    return os.path.normpath(os.path.join(base_dir, *rel.split("/")))


def batch_assets(path):
    """[(name, recipe path, obj path)] of Zentile_Batch.json, or of one Label_Recipe.json."""
    data = read_json(path)
    if not isinstance(data, dict):
        raise ValueError("not a Zentile batch or recipe file: %s" % path)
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
    """The recipe as a dict (empty when missing or unreadable), and its folder."""
    recipe = {}
    if recipe_path and os.path.isfile(recipe_path):
        try:
            recipe = read_json(recipe_path)
        except (OSError, ValueError) as e:
            print("Zentile: cannot read %s (%s); using the default material" % (recipe_path, e))
    return (recipe if isinstance(recipe, dict) else {}), os.path.dirname(recipe_path)


def node_name(text):
    """A Houdini node or USD prim name: letters, digits and '_', not starting with a digit."""
    name = re.sub(r"[^A-Za-z0-9_]", "_", str(text)) or "ZT"
    return "_" + name if name[0].isdigit() else name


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

# What the studio uses when the recipe does not carry a value.
BASE_DEFAULTS = {"metallic": 0.0, "roughness": 0.9, "reflection": 0.5, "coating": 0.0}
LAYER_DEFAULTS = {"metallic": 0.0, "roughness": 0.2, "reflection": 0.5, "coating": 0.0}
BLACK = (0.0, 0.0, 0.0)


def _shading(entry, defaults, colour_default):
    look = {k: number(entry.get(k), v) for k, v in defaults.items()}
    look["color"] = colour(entry.get("color"), colour_default)
    look["emission"] = colour(entry.get("emission"), BLACK)
    return look


def base_look(recipe):
    """The base material: colour (linear), metallic, roughness, reflection, coating, emission."""
    base = recipe.get("base_material")
    return _shading(base if isinstance(base, dict) else {}, BASE_DEFAULTS, (0.578, 0.578, 0.578))


def base_texture(recipe, recipe_dir):
    base = recipe.get("base_material")
    texture = base.get("texture") if isinstance(base, dict) else None
    return resolve(recipe_dir, texture or "./textures/base.png")


def recipe_layers(recipe, recipe_dir):
    """The enabled layers whose mask exists, in recipe order (each over the ones before):
    dicts with name, mask, opacity and the shading values of base_look."""
    out = []
    for layer in recipe.get("layers") or []:
        if not isinstance(layer, dict) or layer.get("enabled") is False:
            continue
        mask = resolve(recipe_dir, layer.get("mask"))
        if not mask or not os.path.isfile(mask):
            continue
        look = _shading(layer, LAYER_DEFAULTS, (0.578, 0.578, 0.578))
        look["name"] = str(layer.get("name") or "Layer")
        look["mask"] = mask
        look["opacity"] = min(1.0, max(0.0, number(layer.get("opacity"), 1.0)))
        out.append(look)
    return out


def specular_weight(reflection):
    """The studio's reflection weight w gives F0 = 0.08 w; a specular weight of 1 at
    IOR 1.5 gives 0.04."""
    return 2.0 * reflection


# ---------------------------------------------------------------- MaterialX (Karma)

def hou_module():
    import hou
    return hou


WRAP = "clamp"  # U and V, as the studio viewer


def _mtlx_image(parent, name, path, signature, colorspace):
    img = parent.createNode("mtlximage", name)
    img.parm("signature").set(signature)
    img.parm("file").set(path)
    img.parm("filecolorspace").set(colorspace)
    img.parm("uaddressmode").set(WRAP)
    img.parm("vaddressmode").set(WRAP)
    return img


def _mtlx_surface(parent, name, look, artwork):
    """A standard_surface with the look's values; its colour is the artwork when given."""
    s = parent.createNode("mtlxstandard_surface", name)
    if artwork is not None:
        s.setNamedInput("base_color", artwork, 0)
    else:
        s.parmTuple("base_color").set(look["color"])
    s.parm("metalness").set(look["metallic"])
    s.parm("specular_roughness").set(look["roughness"])
    s.parm("specular").set(specular_weight(look["reflection"]))
    s.parm("coat").set(look["coating"])
    s.parm("coat_roughness").set(0.0)
    if any(look["emission"]):
        s.parm("emission").set(1.0)
        s.parmTuple("emission_color").set(look["emission"])
    else:
        s.parm("emission").set(0.0)
    return s


def build_mtlx_material(parent, name, recipe, recipe_dir):
    """The label material as MaterialX VOPs in `parent` (a /mat network): the base
    surface, one surface per layer and a surfaceshader mix per layer, ending in a
    MtlX Surface Material. Returns that material node."""
    prefix = node_name(name)
    below = _mtlx_surface(parent, prefix + "_base", base_look(recipe), None)
    layers = recipe_layers(recipe, recipe_dir)
    base_path = base_texture(recipe, recipe_dir)
    if layers and os.path.isfile(base_path):
        artwork = _mtlx_image(parent, prefix + "_artwork", base_path, "color3", "srgb_texture")
        for i, layer in enumerate(layers):
            lp = "%s_L%d_%s" % (prefix, i + 1, node_name(layer["name"]))
            mask = _mtlx_image(parent, lp + "_mask", layer["mask"], "float", "raw")
            weight = mask
            if layer["opacity"] < 1.0:
                weight = parent.createNode("mtlxmultiply", lp + "_opacity")
                weight.setNamedInput("in1", mask, 0)
                weight.parm("in2").set(layer["opacity"])
            shader = _mtlx_surface(parent, lp + "_surface", layer, artwork)
            mix = parent.createNode("mtlxmix", lp + "_mix")
            mix.parm("signature").set("surfaceshader")
            mix.setNamedInput("fg", shader, 0)
            mix.setNamedInput("bg", below, 0)
            mix.setNamedInput("mix", weight, 0)
            below = mix
    elif layers:
        print("Zentile: %s has no base.png (%s); only the base material is built" % (name, base_path))
    material = parent.createNode("mtlxsurfacematerial", prefix + "_material")
    material.setNamedInput("surfaceshader", below, 0)
    material.setGenericFlag(hou_module().nodeFlag.Material, True)
    parent.layoutChildren()
    return material


# ---------------------------------------------------------------- Redshift

REDSHIFT_BLENDER_LAYERS = 6  # layers one Material Blender takes
REDSHIFT_WRAP = 0  # no repeat in U and V: the label shows once


def has_redshift(hou):
    return hou.nodeType(hou.vopNodeTypeCategory(), "redshift::StandardMaterial") is not None


def _rs_texture(builder, name, path, raw):
    tex = builder.createNode("redshift::TextureSampler", name)
    tex.parm("tex0").set(path)
    if raw:
        tex.parm("tex0_colorSpace").set("Raw")
    tex.parm("wrapU").set(REDSHIFT_WRAP)
    tex.parm("wrapV").set(REDSHIFT_WRAP)
    return tex


def _rs_surface(builder, name, look, artwork):
    std = builder.createNode("redshift::StandardMaterial", name)
    if artwork is not None:
        std.setNamedInput("base_color", artwork, "outColor")
    else:
        std.parmTuple("base_color").set(look["color"])
    std.parm("metalness").set(look["metallic"])
    std.parm("refl_roughness").set(look["roughness"])
    std.parm("refl_weight").set(min(1.0, specular_weight(look["reflection"])))
    std.parm("coat_weight").set(look["coating"])
    std.parm("coat_roughness").set(0.0)
    if any(look["emission"]):
        std.parmTuple("emission_color").set(look["emission"])
        std.parm("emission_weight").set(1.0)
    return std


def build_redshift_material(mat_context, name, recipe, recipe_dir):
    """The label material as a Redshift material builder: a StandardMaterial for the
    base, one per layer with the artwork as its colour, layered by Material Blenders
    (six layers each, chained) whose blend colours are the masks times the opacity.
    Returns the builder."""
    prefix = node_name(name)
    builder = mat_context.createNode("redshift_vopnet", prefix + "_RS")
    output = builder.node("redshift_material1")
    if output is None:
        output = builder.createNode("redshift_material", "redshift_material1")
    below = _rs_surface(builder, prefix + "_base", base_look(recipe), None)
    layers = recipe_layers(recipe, recipe_dir)
    base_path = base_texture(recipe, recipe_dir)
    if layers and os.path.isfile(base_path):
        artwork = _rs_texture(builder, prefix + "_artwork", base_path, False)
        blender, slot = None, REDSHIFT_BLENDER_LAYERS
        for i, layer in enumerate(layers):
            lp = "%s_L%d_%s" % (prefix, i + 1, node_name(layer["name"]))
            if slot == REDSHIFT_BLENDER_LAYERS:
                blender = builder.createNode("redshift::MaterialBlender", lp + "_blend")
                blender.setNamedInput("baseColor", below, "outColor")
                below, slot = blender, 0
            slot += 1
            mask = _rs_texture(builder, lp + "_mask", layer["mask"], True)
            if layer["opacity"] < 1.0:
                mask.parmTuple("color_multiplier").set((layer["opacity"],) * 3)
            shader = _rs_surface(builder, lp + "_surface", layer, artwork)
            blender.setNamedInput("layerColor%d" % slot, shader, "outColor")
            blender.setNamedInput("blendColor%d" % slot, mask, "outColor")
    elif layers:
        print("Zentile: %s has no base.png (%s); only the base material is built" % (name, base_path))
    output.setInput(0, below, 0)
    builder.layoutChildren()
    return builder


# ---------------------------------------------------------------- batch choice

def choose_batch_file(hou):
    """Asks for the batch (or a recipe); "" when cancelled."""
    path = hou.ui.selectFile(title="Select Zentile_Batch.json (or a Label_Recipe.json)",
                             pattern="*.json", file_type=hou.fileType.Any)
    if not path:
        return ""
    return hou.expandString(path)


def chosen_batch_assets(hou, batch_path=None):
    """The products of the given batch, or of one the user picks: a list of
    (name, recipe path, source.obj path); None when cancelled or unreadable (the
    user is told why)."""
    path = batch_path or choose_batch_file(hou)
    if not path:
        return None
    try:
        return batch_assets(path)
    except (OSError, ValueError) as e:
        hou.ui.displayMessage("Zentile: cannot read %s\n%s" % (path, e), severity=hou.severityType.Error)
        return None
