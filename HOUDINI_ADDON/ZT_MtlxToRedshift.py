# Zentile helpers shared by Import_ZT_Solaris and Import_ZT_Obj (Houdini 20, Python 3):
# reading the universal export's batch file and recipes, reading Label_Shader.mtlx,
# and translating a recipe into MaterialX (Karma) or Redshift shading networks.

import json
import os
import re
import xml.etree.ElementTree as ET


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
    """The recipe as a dict (empty when missing), and its folder."""
    recipe = read_json(recipe_path) if recipe_path and os.path.isfile(recipe_path) else {}
    return (recipe if isinstance(recipe, dict) else {}), os.path.dirname(recipe_path)


def node_name(text):
    """A Houdini node or USD prim name: letters, digits and '_', not starting with a digit."""
    name = re.sub(r"[^A-Za-z0-9_]", "_", str(text)) or "ZT"
    return "_" + name if name[0].isdigit() else name


def number(value, default):
    try:
        return float(value)
    except (TypeError, ValueError):
        return default


def colour(value, default=(0.8, 0.8, 0.8)):
    if isinstance(value, (list, tuple)) and len(value) >= 3:
        return tuple(number(value[i], default[i]) for i in range(3))
    return tuple(default)


def recipe_layers(recipe, recipe_dir):
    """The layers whose mask exists: (name, mask path, colour, metallic, roughness, opacity)."""
    out = []
    for layer in recipe.get("layers") or []:
        if not isinstance(layer, dict):
            continue
        mask = resolve(recipe_dir, layer.get("mask"))
        if mask and os.path.isfile(mask):
            out.append((str(layer.get("name") or "Layer"), mask, colour(layer.get("color")),
                        number(layer.get("metallic"), 0.0), number(layer.get("roughness"), 0.5),
                        number(layer.get("opacity"), 1.0)))
    return out


def base_texture(recipe, recipe_dir):
    base = recipe.get("base_material") or {}
    return resolve(recipe_dir, base.get("texture") or "./textures/base.png")


def mtlx_material_names(mtlx_path):
    """The surfacematerial names of a MaterialX document, in order."""
    try:
        root = ET.parse(mtlx_path).getroot()
    except (OSError, ET.ParseError):
        return []
    return [e.get("name") for e in root.iter("surfacematerial") if e.get("name")]


# ---------------------------------------------------------------- translation

# MaterialX standard_surface inputs and the Redshift StandardMaterial parameters
# that carry the same meaning.
MTLX_TO_REDSHIFT = {
    "base_color": "base_color",
    "base": "base_color_weight",
    "metalness": "metalness",
    "specular_roughness": "refl_roughness",
    "specular": "refl_weight",
    "coat": "coat_weight",
    "coat_roughness": "coat_roughness",
    "emission_color": "emission_color",
    "opacity": "opacity_color",
}


def redshift_parameter(mtlx_input):
    return MTLX_TO_REDSHIFT.get(mtlx_input)


def set_first(node, names, value):
    """Sets the first parameter (or parameter tuple) of `names` that the node has."""
    for n in names:
        if isinstance(value, (tuple, list)):
            pt = node.parmTuple(n)
            if pt is not None:
                pt.set(tuple(value))
                return n
        else:
            p = node.parm(n)
            if p is not None:
                p.set(value)
                return n
    return None


def has_redshift(hou):
    try:
        return hou.nodeType(hou.vopNodeTypeCategory(), "redshift::StandardMaterial") is not None
    except Exception:
        return False


def build_mtlx_material(parent, name, recipe, recipe_dir):
    """A MaterialX standard_surface network in `parent` (a /mat network or a Material
    Library LOP): base.png to base colour and opacity, each layer's mask mixing its
    colour, metalness and roughness over the layers below. Returns the surface node."""
    prefix = node_name(name)
    surface = parent.createNode("mtlxstandard_surface", prefix + "_surface")
    colour_below = None
    base_path = base_texture(recipe, recipe_dir)
    base = recipe.get("base_material") or {}
    metal_below = number(base.get("metallic"), 0.0)
    rough_below = number(base.get("roughness"), 0.5)
    if os.path.isfile(base_path):
        tex = parent.createNode("mtlximage", prefix + "_base")
        set_first(tex, ["signature"], "color4")
        set_first(tex, ["file"], base_path)
        colour_below = (tex, 0)
        alpha = parent.createNode("mtlxextract", prefix + "_alpha")
        alpha.setInput(0, tex, 0)
        set_first(alpha, ["index"], 3)
        surface.setNamedInput("opacity", alpha, 0)
    else:
        set_first(surface, ["base_color", "base_colorr"], colour(base.get("color")))

    for lname, mask_path, rgb, metallic, roughness, opacity in recipe_layers(recipe, recipe_dir):
        lp = prefix + "_" + node_name(lname)
        mask = parent.createNode("mtlximage", lp + "_mask")
        set_first(mask, ["signature"], "float")
        set_first(mask, ["file"], mask_path)
        set_first(mask, ["filecolorspace"], "raw")
        fac = (mask, 0)
        if opacity < 1.0:
            scale = parent.createNode("mtlxmultiply", lp + "_opacity")
            scale.setInput(0, mask, 0)
            set_first(scale, ["in2"], opacity)
            fac = (scale, 0)
        mix = parent.createNode("mtlxmix", lp + "_colour")
        set_first(mix, ["signature"], "color3")
        set_first(mix, ["fg_color3", "fg"], rgb)
        if colour_below is not None:
            mix.setNamedInput("bg", colour_below[0], colour_below[1])
        mix.setNamedInput("mix", fac[0], fac[1])
        colour_below = (mix, 0)
        for label, value, below in (("metal", metallic, metal_below), ("rough", roughness, rough_below)):
            m = parent.createNode("mtlxmix", lp + "_" + label)
            set_first(m, ["signature"], "float")
            set_first(m, ["fg"], value)
            if isinstance(below, tuple):
                m.setNamedInput("bg", below[0], below[1])
            else:
                set_first(m, ["bg"], below)
            m.setNamedInput("mix", fac[0], fac[1])
            if label == "metal":
                metal_below = (m, 0)
            else:
                rough_below = (m, 0)

    if colour_below is not None:
        surface.setNamedInput("base_color", colour_below[0], colour_below[1])
    for inp, value in (("metalness", metal_below), ("specular_roughness", rough_below)):
        if isinstance(value, tuple):
            surface.setNamedInput(inp, value[0], value[1])
        else:
            set_first(surface, [inp], value)
    parent.layoutChildren()
    return surface


def build_redshift_material(mat_context, name, recipe, recipe_dir):
    """The same network for Redshift: a Redshift material builder holding a
    StandardMaterial, TextureSamplers and RSMath mixes. Returns the builder."""
    prefix = node_name(name)
    builder = mat_context.createNode("redshift_vopnet", prefix + "_RS")
    output = builder.node("redshift_material1") or builder.createNode("redshift_material", "redshift_material1")
    std = builder.createNode("redshift::StandardMaterial", prefix + "_std")
    output.setInput(0, std, 0)
    base_path = base_texture(recipe, recipe_dir)
    below = None
    if os.path.isfile(base_path):
        tex = builder.createNode("redshift::TextureSampler", prefix + "_base")
        set_first(tex, ["tex0"], base_path)
        below = tex
        std.setNamedInput(redshift_parameter("opacity"), tex, 1)
    for lname, mask_path, rgb, metallic, roughness, opacity in recipe_layers(recipe, recipe_dir):
        lp = prefix + "_" + node_name(lname)
        mask = builder.createNode("redshift::TextureSampler", lp + "_mask")
        set_first(mask, ["tex0"], mask_path)
        set_first(mask, ["tex0_colorSpace"], "Raw")
        mix = builder.createNode("redshift::RSColorMix", lp + "_colour")
        if below is not None:
            mix.setNamedInput("input1", below, 0)
        set_first(mix, ["input2"], rgb)
        mix.setNamedInput("mixAmount", mask, 0)
        set_first(mix, ["mixAmount_scale"], opacity)
        below = mix
        set_first(std, [redshift_parameter("metalness")], metallic)
        set_first(std, [redshift_parameter("specular_roughness")], roughness)
    if below is not None:
        std.setNamedInput(redshift_parameter("base_color"), below, 0)
    builder.layoutChildren()
    return builder


def choose_batch_file(hou):
    """Asks for the batch (or a recipe); "" when cancelled."""
    path = hou.ui.selectFile(title="Select Zentile_Batch.json (or a Label_Recipe.json)",
                             pattern="*.json", file_type=hou.fileType.Any)
    if not path:
        return ""
    expand = getattr(getattr(hou, "text", None), "expandString", None) or getattr(hou, "expandString")
    return expand(path)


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
