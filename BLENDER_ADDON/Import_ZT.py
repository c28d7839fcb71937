# Zentile importer for Blender 3.4 to 4.x.
#
# Reads a Zentile_Batch.json written by Zentile's universal export (or a single
# Label_Recipe.json), imports each product's source.obj (and extras.obj when the
# recipe lists extra groups) and builds a Principled BSDF material from the recipe:
# base.png feeds Base Color and Alpha, and every layer's mask mixes that layer's
# colour, metallic and roughness over the layers below, scaled by its opacity.

bl_info = {
    "name": "Zentile Importer",
    "author": "Zentile",
    "version": (1, 6, 2),
    "blender": (3, 4, 0),
    "location": "File > Import > Zentile Batch (.json)",
    "description": "Imports Zentile universal exports with their layered PBR materials",
    "category": "Import-Export",
}

import json
import os

import bpy
from bpy.props import StringProperty
from bpy_extras.io_utils import ImportHelper


# ---------------------------------------------------------------- reading files

def read_json(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def resolve(base_dir, relative):
    """A path of the export (./name/file, forward slashes) made absolute."""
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
        if not isinstance(entry, dict):
            continue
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
        return (number(value[0], default[0]), number(value[1], default[1]), number(value[2], default[2]), 1.0)
    return (default[0], default[1], default[2], 1.0)


# ---------------------------------------------------------------- geometry

def import_obj(filepath):
    """Imports an OBJ file as one object; returns it (None when nothing came in)."""
    before = set(bpy.data.objects)
    if "obj_import" in dir(bpy.ops.wm):
        try:
            bpy.ops.wm.obj_import(filepath=filepath, use_split_objects=False, use_split_groups=False)
        except TypeError:
            bpy.ops.wm.obj_import(filepath=filepath)
    else:
        bpy.ops.import_scene.obj(filepath=filepath, use_split_objects=False, use_split_groups=False)
    new_objects = [o for o in bpy.data.objects if o not in before and o.type == "MESH"]
    if not new_objects:
        return None
    if len(new_objects) > 1:
        join_objects(new_objects)
    return new_objects[0]


def join_objects(objects):
    """Joins objects into the first one."""
    target = objects[0]
    view_layer = bpy.context.view_layer
    for o in view_layer.objects:
        o.select_set(False)
    for o in objects:
        o.select_set(True)
    view_layer.objects.active = target
    if hasattr(bpy.context, "temp_override"):
        with bpy.context.temp_override(active_object=target, selected_editable_objects=objects):
            bpy.ops.object.join()
    else:
        bpy.ops.object.join()


def move_to_collection(obj, collection):
    for c in list(obj.users_collection):
        c.objects.unlink(obj)
    collection.objects.link(obj)


# ---------------------------------------------------------------- material

def find_socket(sockets, identifier, fallback_name):
    for s in sockets:
        if s.identifier == identifier:
            return s
    return sockets[fallback_name]


def load_image(path, non_colour):
    img = bpy.data.images.load(path, check_existing=True)
    if non_colour:
        try:
            img.colorspace_settings.name = "Non-Color"
        except TypeError:
            img.colorspace_settings.is_data = True
    return img


class MaterialBuilder:
    """Node helpers that work on the node API of Blender 3.4 to 4.x."""

    def __init__(self, material):
        self.nodes = material.node_tree.nodes
        self.links = material.node_tree.links
        self.has_mix = hasattr(bpy.types, "ShaderNodeMix")
        self.x = -1200

    def node(self, kind, label=None):
        n = self.nodes.new(kind)
        if label:
            n.label = label
            n.name = label
        return n

    def link(self, out_socket, in_socket):
        self.links.new(out_socket, in_socket)

    def image(self, path, label, non_colour, vector):
        n = self.node("ShaderNodeTexImage", label)
        n.image = load_image(path, non_colour)
        n.extension = "CLIP"
        if vector is not None:
            self.link(vector, n.inputs["Vector"])
        return n

    def multiply(self, value_socket, factor):
        n = self.node("ShaderNodeMath")
        n.operation = "MULTIPLY"
        self.link(value_socket, n.inputs[0])
        n.inputs[1].default_value = factor
        return n.outputs[0]

    def mix_colour(self, fac, below, above, label):
        """below/above: a socket or an RGBA value; returns the result socket."""
        if self.has_mix:
            n = self.node("ShaderNodeMix", label)
            n.data_type = "RGBA"
            n.blend_type = "MIX"
            fac_in = find_socket(n.inputs, "Factor_Float", "Factor")
            a_in = find_socket(n.inputs, "A_Color", "A")
            b_in = find_socket(n.inputs, "B_Color", "B")
            out = find_socket(n.outputs, "Result_Color", "Result")
        else:
            n = self.node("ShaderNodeMixRGB", label)
            fac_in, a_in, b_in, out = n.inputs["Fac"], n.inputs["Color1"], n.inputs["Color2"], n.outputs["Color"]
        self.link(fac, fac_in)
        self._set(a_in, below)
        self._set(b_in, above)
        return out

    def mix_value(self, fac, below, above, label):
        if self.has_mix:
            n = self.node("ShaderNodeMix", label)
            n.data_type = "FLOAT"
            fac_in = find_socket(n.inputs, "Factor_Float", "Factor")
            a_in = find_socket(n.inputs, "A_Float", "A")
            b_in = find_socket(n.inputs, "B_Float", "B")
            out = find_socket(n.outputs, "Result_Float", "Result")
        else:
            # below + (above - below) * fac
            n = self.node("ShaderNodeMapRange", label)
            fac_in, a_in, b_in, out = n.inputs["Value"], n.inputs["To Min"], n.inputs["To Max"], n.outputs["Result"]
            n.clamp = True
        self.link(fac, fac_in)
        self._set(a_in, below)
        self._set(b_in, above)
        return out

    def _set(self, socket, value):
        if isinstance(value, bpy.types.NodeSocket):
            self.link(value, socket)
        else:
            socket.default_value = value


def build_material(name, recipe, recipe_dir):
    mat = bpy.data.materials.new(name="ZT_" + name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    for n in list(nodes):
        nodes.remove(n)
    b = MaterialBuilder(mat)
    out = b.node("ShaderNodeOutputMaterial", "Output")
    bsdf = b.node("ShaderNodeBsdfPrincipled", "Principled BSDF")
    b.link(bsdf.outputs["BSDF"], out.inputs["Surface"])

    vector = None
    correction = recipe.get("uv_correction") or {}
    loc = correction.get("location") or [0.0, 0.0, 0.0]
    scale = correction.get("scale") or [1.0, 1.0, 1.0]
    if [number(v, 0.0) for v in loc] != [0.0, 0.0, 0.0] or [number(v, 1.0) for v in scale] != [1.0, 1.0, 1.0]:
        coords = b.node("ShaderNodeTexCoord", "UV")
        mapping = b.node("ShaderNodeMapping", "UV Correction")
        b.link(coords.outputs["UV"], mapping.inputs["Vector"])
        mapping.inputs["Location"].default_value = [number(v, 0.0) for v in (list(loc) + [0, 0, 0])[:3]]
        mapping.inputs["Scale"].default_value = [number(v, 1.0) for v in (list(scale) + [1, 1, 1])[:3]]
        vector = mapping.outputs["Vector"]

    base = recipe.get("base_material") or {}
    colour_below = colour(base.get("color"), (0.8, 0.8, 0.8))
    metallic_below = number(base.get("metallic"), 0.0)
    roughness_below = number(base.get("roughness"), 0.5)
    base_path = resolve(recipe_dir, base.get("texture") or "./textures/base.png")
    if os.path.isfile(base_path):
        base_tex = b.image(base_path, "Base Texture", False, vector)
        colour_below = base_tex.outputs["Color"]
        b.link(base_tex.outputs["Alpha"], bsdf.inputs["Alpha"])
        if hasattr(mat, "blend_method"):
            mat.blend_method = "HASHED"
        if hasattr(mat, "surface_render_method"):
            mat.surface_render_method = "DITHERED"

    for layer in recipe.get("layers") or []:
        if not isinstance(layer, dict):
            continue
        mask_path = resolve(recipe_dir, layer.get("mask"))
        if not mask_path or not os.path.isfile(mask_path):
            continue
        lname = str(layer.get("name") or "Layer")
        mask = b.image(mask_path, "Mask " + lname, True, vector)
        fac = mask.outputs["Color"]
        opacity = number(layer.get("opacity"), 1.0)
        if opacity < 1.0:
            fac = b.multiply(fac, opacity)
        colour_below = b.mix_colour(fac, colour_below, colour(layer.get("color")), "Colour " + lname)
        metallic_below = b.mix_value(fac, metallic_below, number(layer.get("metallic"), 0.0), "Metallic " + lname)
        roughness_below = b.mix_value(fac, roughness_below, number(layer.get("roughness"), 0.5), "Roughness " + lname)

    b._set(bsdf.inputs["Base Color"], colour_below)
    b._set(bsdf.inputs["Metallic"], metallic_below)
    b._set(bsdf.inputs["Roughness"], roughness_below)
    return mat


# ---------------------------------------------------------------- import

def import_asset(name, recipe_path, obj_path):
    """One product: its collection, label object with the material, extras object."""
    recipe = read_json(recipe_path) if os.path.isfile(recipe_path) else {}
    recipe_dir = os.path.dirname(recipe_path) if recipe_path else os.path.dirname(obj_path)
    collection = bpy.data.collections.new("ZT_" + name)
    bpy.context.scene.collection.children.link(collection)

    obj = import_obj(obj_path) if os.path.isfile(obj_path) else None
    if obj is not None:
        obj.name = name
        move_to_collection(obj, collection)
        mat = build_material(name, recipe, recipe_dir)
        obj.data.materials.clear()
        obj.data.materials.append(mat)

    extras_path = os.path.join(os.path.dirname(obj_path), "extras.obj")
    if recipe.get("extra_groups") and os.path.isfile(extras_path):
        extras = import_obj(extras_path)
        if extras is not None:
            extras.name = name + "_extras"
            move_to_collection(extras, collection)
    return obj


def import_zentile(filepath, report=print):
    assets = batch_assets(filepath)
    imported = 0
    for name, recipe_path, obj_path in assets:
        if not os.path.isfile(obj_path):
            report("Zentile: %s has no source.obj (%s)" % (name, obj_path))
            continue
        if import_asset(name, recipe_path, obj_path) is not None:
            imported += 1
    return imported, len(assets)


class IMPORT_SCENE_OT_zentile(bpy.types.Operator, ImportHelper):
    """Import a Zentile universal export (Zentile_Batch.json or Label_Recipe.json)"""

    bl_idname = "import_scene.zentile"
    bl_label = "Import Zentile Batch"
    bl_options = {"REGISTER", "UNDO"}

    filename_ext = ".json"
    filter_glob: StringProperty(default="*.json", options={"HIDDEN"})
    filepath: StringProperty(name="File Path", subtype="FILE_PATH")

    def execute(self, context):
        path = bpy.path.abspath(self.filepath)
        if not os.path.isfile(path):
            self.report({"ERROR"}, "Zentile: file not found: %s" % path)
            return {"CANCELLED"}
        try:
            imported, total = import_zentile(path, lambda m: self.report({"WARNING"}, m))
        except (OSError, ValueError) as e:
            self.report({"ERROR"}, "Zentile: cannot read %s: %s" % (path, e))
            return {"CANCELLED"}
        self.report({"INFO"}, "Zentile: imported %d of %d products" % (imported, total))
        return {"FINISHED"}


def menu_func_import(self, context):
    self.layout.operator(IMPORT_SCENE_OT_zentile.bl_idname, text="Zentile Batch (.json)")


def register():
    bpy.utils.register_class(IMPORT_SCENE_OT_zentile)
    bpy.types.TOPBAR_MT_file_import.append(menu_func_import)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_func_import)
    bpy.utils.unregister_class(IMPORT_SCENE_OT_zentile)


if __name__ == "__main__":
    register()
