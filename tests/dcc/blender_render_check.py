# Runs inside Blender (background, factory start-up):
#   blender -b --factory-startup --python-exit-code 1 --python blender_render_check.py -- <job.json>
# job.json: {"addon": path, "batch": path, "out_dir": path, "environment": L, "samples": n,
#            "products": [{"name": ..., "layer": name or null,
#                          "camera": {"center": [x, y, z], "distance": d, "fov_y": degrees,
#                                     "width": w, "height": h}}]}
# Installs the add-on, imports the batch with bpy.ops.import_scene.zentile and renders
# each product with Cycles on the CPU from the studio viewer's front camera (given in
# the model's own axes), lit by a uniform world of value L like the studio's constant
# environment, which casts no shadows (the label object is kept out of its own
# secondary rays for the comparison renders). Per product it writes raw linear RGBA floats (rows top first):
#   <name>_beauty.f32     the imported material, the product's label object alone
#   <name>_footprint.f32  the layer's mask node of the imported material as emission
#   <name>_shape.f32      every object of the product with a plain override material
#   <name>_whole.f32      every object of the product with the imported materials
# and <out_dir>/render.json with the sizes. Prints "ZTRENDER ok" at the end.

import array
import json
import math
import os
import sys

import addon_utils
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
with open(args[0], encoding="utf-8") as f:
    job = json.load(f)


def check(cond, what):
    if not cond:
        raise AssertionError(what)


for o in list(bpy.data.objects):
    bpy.data.objects.remove(o, do_unlink=True)

bpy.ops.preferences.addon_install(filepath=job["addon"])
addon_utils.enable("Import_ZT", default_set=True)
check(bpy.ops.import_scene.zentile(filepath=job["batch"]) == {"FINISHED"}, "the import failed")

scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = int(job.get("samples", 32))
scene.cycles.use_denoising = False
scene.cycles.seed = 1
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "OPEN_EXR"
scene.render.image_settings.color_depth = "32"
scene.render.film_transparent = True

world = bpy.data.worlds.new("ZT_Neutral")
world.use_nodes = True
background = world.node_tree.nodes["Background"]
level = float(job.get("environment", 1.0))
scene.world = world

camera = bpy.data.objects.new("ZT_Camera", bpy.data.cameras.new("ZT_Camera"))
scene.collection.objects.link(camera)
scene.camera = camera

plain = bpy.data.materials.new("ZT_Plain")
plain.use_nodes = True

out_dir = job["out_dir"]
os.makedirs(out_dir, exist_ok=True)
sizes = {}


def place_camera(cam):
    # The studio looks down the model's -Z from center + (0, 0, distance), up +Y.
    # The OBJ import turns the model's (x, y, z) into Blender's (x, -z, y).
    cx, cy, cz = cam["center"]
    d = cam["distance"]
    camera.location = (cx, -(cz + d), cy)
    camera.rotation_euler = (math.pi / 2.0, 0.0, 0.0)
    camera.data.sensor_fit = "VERTICAL"
    camera.data.angle_y = math.radians(cam["fov_y"])
    camera.data.clip_start = 0.01
    camera.data.clip_end = 1000.0
    scene.render.resolution_x = int(cam["width"])
    scene.render.resolution_y = int(cam["height"])


def show_only(objects):
    for o in scene.objects:
        if o.type == "MESH":
            o.hide_render = o not in objects


def render(name):
    path = os.path.join(out_dir, name + ".exr")
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)
    img = bpy.data.images.load(path)
    w, h = img.size[0], img.size[1]
    pixels = array.array("f", img.pixels[:])
    bpy.data.images.remove(img)
    # Blender's rows run bottom first.
    rows = [pixels[y * w * 4:(y + 1) * w * 4] for y in range(h)]
    with open(os.path.join(out_dir, name + ".f32"), "wb") as f:
        for row in reversed(rows):
            row.tofile(f)
    sizes[name] = [w, h]


for p in job["products"]:
    name = p["name"]
    label = bpy.data.objects.get(name)
    check(label is not None, "no object %r" % name)
    collection = bpy.data.collections.get("ZT_" + name)
    members = [o for o in collection.objects if o.type == "MESH"] if collection else [label]
    place_camera(p["camera"])
    background.inputs["Color"].default_value = (level, level, level, 1.0)
    background.inputs["Strength"].default_value = 1.0

    # The studio shows the label part of the model only, lit by its environment
    # without shadows or bounces: the object hides from its own secondary rays.
    show_only([label])
    for attr in ("visible_diffuse", "visible_glossy", "visible_transmission", "visible_shadow"):
        setattr(label, attr, False)
    render(name + "_beauty")

    layer = p.get("layer")
    if layer:
        tree = label.active_material.node_tree
        mask = tree.nodes.get("Mask " + layer)
        check(mask is not None, "%s: no mask node for %r" % (name, layer))
        output = [n for n in tree.nodes if n.bl_idname == "ShaderNodeOutputMaterial"][0]
        bsdf = output.inputs["Surface"].links[0].from_socket
        emission = tree.nodes.new("ShaderNodeEmission")
        tree.links.new(mask.outputs["Color"], emission.inputs["Color"])
        emission.inputs["Strength"].default_value = 1.0
        tree.links.new(emission.outputs["Emission"], output.inputs["Surface"])
        background.inputs["Strength"].default_value = 0.0
        render(name + "_footprint")
        tree.links.new(bsdf, output.inputs["Surface"])
        tree.nodes.remove(emission)
        background.inputs["Strength"].default_value = 1.0

    for attr in ("visible_diffuse", "visible_glossy", "visible_transmission", "visible_shadow"):
        setattr(label, attr, True)

    # The whole product: its silhouette with a plain material, then as imported.
    show_only(members)
    bpy.context.view_layer.material_override = plain
    render(name + "_shape")
    bpy.context.view_layer.material_override = None
    render(name + "_whole")

with open(os.path.join(out_dir, "render.json"), "w", encoding="utf-8") as f:
    json.dump(sizes, f)
print("ZTRENDER ok")
