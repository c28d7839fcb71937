# Zentile importer for Blender 3.4 to 4.x.
#
# Reads a Zentile_Batch.json written by Zentile's universal export (or a single
# Label_Recipe.json), imports each product's source.obj (and extras.obj when the
# recipe lists extra groups) and builds the material that Label_Shader.mtlx describes
# on one Principled BSDF: the base material over the whole model, and every layer's
# mask (scaled by its opacity) mixing base.png's artwork with the layer's metallic
# and roughness over the layers below. The model is never cut away by base.png's alpha.

bl_info = {
    "name": "Zentile Importer",
    "author": "Zentile",
    "version": (1, 7, 0),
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


def corner_normals(mesh):
    """The mesh's normal per face corner (Blender 4.1 and later, else the split normals)."""
    if hasattr(mesh, "corner_normals"):
        return [c.vector for c in mesh.corner_normals]
    mesh.calc_normals_split()
    return [loop.normal for loop in mesh.loops]


def drop_inward_normals(obj, report=print):
    """Custom normals that point against most faces light the model from inside and
    render it dark; the studio shades by the faces, so they are dropped for those."""
    mesh = obj.data
    if not getattr(mesh, "has_custom_normals", False):
        return False
    normals = corner_normals(mesh)
    against = 0
    for poly in mesh.polygons:
        for i in poly.loop_indices:
            if normals[i].dot(poly.normal) < 0.0:
                against += 1
    if against * 2 <= len(normals):
        return False
    per_corner = [None] * len(mesh.loops)
    for poly in mesh.polygons:
        for i in poly.loop_indices:
            per_corner[i] = tuple(poly.normal)
    if hasattr(mesh, "use_auto_smooth"):
        mesh.use_auto_smooth = True  # custom normals apply only with it before 4.1
    mesh.normals_split_custom_set(per_corner)
    report("Zentile: %s's normals point into the model; the face normals are used" % obj.name)
    return True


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


def first_input(node, names):
    """The first of the named inputs that the node has (the names changed in 4.0)."""
    for name in names:
        socket = node.inputs.get(name)
        if socket is not None:
            return socket
    return None


def load_image(path, non_colour):
    img = bpy.data.images.load(path, check_existing=True)
    if non_colour:
        try:
            img.colorspace_settings.name = "Non-Color"
        except TypeError:
            img.colorspace_settings.is_data = True
    else:
        # base.png's alpha is the union of the masks, not a cut-out: the colour
        # channels are read as they are, never premultiplied by it.
        img.alpha_mode = "CHANNEL_PACKED"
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
        # Clamped to the edge, as the studio viewer samples and Label_Shader.mtlx
        # asks ("clamp"): a cylinder's widened label shows once.
        n.extension = "EXTEND"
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


def set_input(node, names, value):
    socket = first_input(node, names)
    if socket is not None:
        socket.default_value = value


def build_material(name, recipe, recipe_dir):
    """The layered material of Label_Shader.mtlx on one Principled BSDF.

    The base material (flat colour, metallic, roughness) covers the whole model.
    Each layer, in recipe order, shows base.png's artwork through its mask (times
    its opacity) with its own metallic and roughness over the layers before it.
    base.png's alpha is not used: the model stays opaque everywhere.
    """
    mat = bpy.data.materials.new(name="ZT_" + name)
    mat.use_nodes = True
    if hasattr(mat, "blend_method"):
        mat.blend_method = "OPAQUE"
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
    artwork = None

    for layer in recipe.get("layers") or []:
        if not isinstance(layer, dict):
            continue
        mask_path = resolve(recipe_dir, layer.get("mask"))
        if not mask_path or not os.path.isfile(mask_path):
            continue
        if artwork is None:
            if not os.path.isfile(base_path):
                break
            artwork = b.image(base_path, "Base Texture", False, vector).outputs["Color"]
        lname = str(layer.get("name") or "Layer")
        mask = b.image(mask_path, "Mask " + lname, True, vector)
        fac = mask.outputs["Color"]
        opacity = min(max(number(layer.get("opacity"), 1.0), 0.0), 1.0)
        if opacity < 1.0:
            fac = b.multiply(fac, opacity)
        # The artwork shows through the mask; the layer's own colour is not painted.
        colour_below = b.mix_colour(fac, colour_below, artwork, "Colour " + lname)
        metallic_below = b.mix_value(fac, metallic_below, number(layer.get("metallic"), 0.0), "Metallic " + lname)
        roughness_below = b.mix_value(fac, roughness_below, number(layer.get("roughness"), 0.2), "Roughness " + lname)

    b._set(bsdf.inputs["Base Color"], colour_below)
    b._set(bsdf.inputs["Metallic"], metallic_below)
    b._set(bsdf.inputs["Roughness"], roughness_below)
    # The export carries no reflection, coating or emission: the studio's defaults
    # (reflection 0.5, that is F0 0.04; no coat; no emission).
    set_input(bsdf, ("Specular", "Specular IOR Level"), 0.5)
    set_input(bsdf, ("Clearcoat", "Coat Weight"), 0.0)
    set_input(bsdf, ("Emission Strength",), 0.0)
    set_input(bsdf, ("Alpha",), 1.0)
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
        drop_inward_normals(obj)
        obj.name = name
        move_to_collection(obj, collection)
        mat = build_material(name, recipe, recipe_dir)
        obj.data.materials.clear()
        obj.data.materials.append(mat)

    extras_path = os.path.join(os.path.dirname(obj_path), "extras.obj")
    if recipe.get("extra_groups") and os.path.isfile(extras_path):
        extras = import_obj(extras_path)
        if extras is not None:
            drop_inward_normals(extras)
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
