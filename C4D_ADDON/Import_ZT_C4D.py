# Zentile import for Cinema 4D 2024 / 2026 (Script Manager: Extensions > User
# Scripts > Run Script...). Asks for a Zentile_Batch.json (or one Label_Recipe.json),
# imports each product's source.obj (and extras.obj when the recipe lists extra
# groups) under a null named after the product, and gives the label a node
# material (Standard node space) built from the recipe: base.png to base colour
# and alpha, each layer's mask blending its colour over the layers below. Without
# the node API a classic material with base.png and its alpha is made instead.

import json
import os

import c4d
from c4d import documents, storage

try:
    import maxon
except ImportError:  # older releases
    maxon = None

STANDARD_SPACE = "net.maxon.nodespace.standard"
NODE_IMAGE = "net.maxon.pattern.node.generator.image"
NODE_BLEND = "net.maxon.pattern.node.effect.blend"
NODE_COLOR = "net.maxon.node.type"  # a plain value node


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


def number(value, default):
    try:
        return float(value)
    except (TypeError, ValueError):
        return default


def colour(value, default=(0.8, 0.8, 0.8)):
    if isinstance(value, (list, tuple)) and len(value) >= 3:
        return c4d.Vector(number(value[0], default[0]), number(value[1], default[1]), number(value[2], default[2]))
    return c4d.Vector(*default)


def top_objects(doc):
    out = []
    op = doc.GetFirstObject()
    while op:
        out.append(op)
        op = op.GetNext()
    return out


def import_obj(doc, path):
    """Merges an OBJ file into doc; returns the new top-level objects."""
    before = set(id(o) for o in top_objects(doc))
    known = top_objects(doc)
    if not documents.MergeDocument(doc, path, c4d.SCENEFILTER_OBJECTS | c4d.SCENEFILTER_MATERIALS, None):
        return []
    return [o for o in top_objects(doc) if id(o) not in before and all(o is not k for k in known)]


def bitmap_shader(path):
    sh = c4d.BaseShader(c4d.Xbitmap)
    sh[c4d.BITMAPSHADER_FILENAME] = path
    return sh


def classic_material(name, base_path):
    mat = c4d.BaseMaterial(c4d.Mmaterial)
    mat.SetName("ZT_" + name)
    if base_path and os.path.isfile(base_path):
        colour_shader = bitmap_shader(base_path)
        mat[c4d.MATERIAL_COLOR_SHADER] = colour_shader
        mat.InsertShader(colour_shader)
        alpha_shader = bitmap_shader(base_path)
        mat[c4d.MATERIAL_USE_ALPHA] = True
        mat[c4d.MATERIAL_ALPHA_SHADER] = alpha_shader
        mat[c4d.MATERIAL_ALPHA_IMAGEALPHA] = True
        mat.InsertShader(alpha_shader)
    return mat


def node_material(name, recipe, recipe_dir):
    """A Standard node-space material from the recipe, or None without the node API."""
    if maxon is None or not hasattr(c4d, "NodeMaterial"):
        return None
    mat = c4d.NodeMaterial(c4d.BaseMaterial(c4d.Mmaterial))
    mat.SetName("ZT_" + name)
    space = maxon.Id(STANDARD_SPACE)
    graph = mat.CreateDefaultGraph(space)
    root = graph.GetViewRoot()
    end_nodes = graph.GetContentNodes() if hasattr(graph, "GetContentNodes") else []
    base = recipe.get("base_material") or {}
    base_path = resolve(recipe_dir, base.get("texture") or "./textures/base.png")
    with graph.BeginTransaction() as transaction:
        below = None
        if os.path.isfile(base_path):
            tex = graph.AddChild(maxon.Id(), maxon.Id(NODE_IMAGE))
            tex.GetInputs().FindChild("url").SetDefaultValue(maxon.Url(base_path))
            below = tex
        for layer in recipe.get("layers") or []:
            if not isinstance(layer, dict):
                continue
            mask_path = resolve(recipe_dir, layer.get("mask"))
            if not mask_path or not os.path.isfile(mask_path):
                continue
            mask = graph.AddChild(maxon.Id(), maxon.Id(NODE_IMAGE))
            mask.GetInputs().FindChild("url").SetDefaultValue(maxon.Url(mask_path))
            blend = graph.AddChild(maxon.Id(), maxon.Id(NODE_BLEND))
            inputs = blend.GetInputs()
            if below is not None:
                below.GetOutputs().FindChild("result").Connect(inputs.FindChild("background"))
            inputs.FindChild("foreground").SetDefaultValue(
                maxon.Color(*[number(v, 0.8) for v in (layer.get("color") or [0.8, 0.8, 0.8])[:3]]))
            mask.GetOutputs().FindChild("result").Connect(inputs.FindChild("blend"))
            inputs.FindChild("opacity").SetDefaultValue(number(layer.get("opacity"), 1.0))
            below = blend
        if below is not None and end_nodes:
            material_node = end_nodes[0]
            below.GetOutputs().FindChild("result").Connect(material_node.GetInputs().FindChild("color"))
        transaction.Commit()
    del root
    return mat


def import_asset(doc, name, recipe_path, obj_path):
    recipe = read_json(recipe_path) if os.path.isfile(recipe_path) else {}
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

    try:
        mat = node_material(name, recipe, recipe_dir)
    except Exception as e:  # node API differences between releases
        print("Zentile: node material failed (%s), using a classic material" % e)
        mat = None
    if mat is None:
        base = recipe.get("base_material") or {}
        mat = classic_material(name, resolve(recipe_dir, base.get("texture") or "./textures/base.png"))
    doc.InsertMaterial(mat)
    for o in objects:
        tag = o.MakeTag(c4d.Ttexture)
        tag[c4d.TEXTURETAG_MATERIAL] = mat
        tag[c4d.TEXTURETAG_PROJECTION] = c4d.TEXTURETAG_PROJECTION_UVW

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
