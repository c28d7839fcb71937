# Runs inside Blender (background, factory start-up):
#   blender -b --factory-startup --python-exit-code 1 --python blender_addon_check.py -- <expect.json>
# expect.json: {"addon": path, "batch": path, "bootstrap": path,
#               "products": [{"name": ..., "faces": n, "masks": [file names]}]}
# Installs the add-on through Blender's add-on install path, imports the batch with
# bpy.ops.import_scene.zentile and checks the scene; then runs the start-up script
# with a recorded bpy.app.timers.register (timers do not fire in background mode).
# Prints "ZTCHECK ok" at the end; any failed check raises.

import json
import os
import sys

import addon_utils
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
with open(args[0], encoding="utf-8") as f:
    expect = json.load(f)


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def clear_scene():
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o, do_unlink=True)
    for c in list(bpy.data.collections):
        bpy.data.collections.remove(c)
    for m in list(bpy.data.materials):
        bpy.data.materials.remove(m)
    for i in list(bpy.data.images):
        bpy.data.images.remove(i)


def upstream(socket):
    """Every node that feeds a socket, through any number of links."""
    seen = []
    todo = [l.from_node for l in socket.links]
    while todo:
        n = todo.pop()
        if n in seen:
            continue
        seen.append(n)
        for s in n.inputs:
            todo.extend(l.from_node for l in s.links)
    return seen


def image_files(nodes):
    return sorted(os.path.basename(n.image.filepath) for n in nodes
                  if n.bl_idname == "ShaderNodeTexImage" and n.image is not None)


def check_scene(label):
    for p in expect["products"]:
        name = p["name"]
        obj = bpy.data.objects.get(name)
        check(obj is not None, "%s: no object %r among %r" % (label, name, [o.name for o in bpy.data.objects]))
        check(obj.type == "MESH", "%s: %s is not a mesh" % (label, name))
        check(len(obj.data.polygons) == p["faces"],
              "%s: %s has %d faces, source.obj %d" % (label, name, len(obj.data.polygons), p["faces"]))
        # Normals that point into the model (milk_carton.obj's) are not kept.
        me = obj.data
        if hasattr(me, "corner_normals"):
            normals = [c.vector for c in me.corner_normals]
        else:
            me.calc_normals_split()
            normals = [l.normal for l in me.loops]
        against = sum(1 for poly in me.polygons for i in poly.loop_indices if normals[i].dot(poly.normal) < 0)
        check(against * 2 <= len(normals), "%s: %s has %d of %d normals against their faces"
              % (label, name, against, len(normals)))
        mats = [m for m in obj.data.materials if m is not None]
        check(len(mats) == 1, "%s: %s has %d materials" % (label, name, len(mats)))
        tree = mats[0].node_tree
        bsdfs = [n for n in tree.nodes if n.bl_idname == "ShaderNodeBsdfPrincipled"]
        check(len(bsdfs) == 1, "%s: %s has %d Principled BSDFs" % (label, name, len(bsdfs)))
        bsdf = bsdfs[0]
        out = [n for n in tree.nodes if n.bl_idname == "ShaderNodeOutputMaterial"][0]
        check(out.inputs["Surface"].links and out.inputs["Surface"].links[0].from_node == bsdf,
              "%s: the BSDF does not feed the output" % label)
        base_feed = upstream(bsdf.inputs["Base Color"])
        feeding = image_files(base_feed)
        if p["masks"]:
            check("base.png" in feeding, "%s: Base Color is not fed by base.png (%r)" % (label, feeding))
        else:
            check(not feeding, "%s: Base Color of a product without layers is fed by %r" % (label, feeding))
        for n in tree.nodes:
            if n.bl_idname == "ShaderNodeTexImage":
                check(n.extension == "EXTEND", "%s: %s is sampled with %s, not clamped" % (label, n.name, n.extension))
        # Each layer's colour mix takes the artwork, never a flat colour.
        mixes = [n for n in base_feed if n.name.startswith("Colour ")]
        check(len(mixes) == len(p["masks"]), "%s: %d colour mixes for %d masks" % (label, len(mixes), len(p["masks"])))
        for m in mixes:
            above = [s for s in m.inputs if s.identifier in ("B_Color", "Color2")]
            check(above and above[0].links and image_files(upstream(above[0])) == ["base.png"],
                  "%s: %s paints a flat colour over the artwork" % (label, m.name))
        for mask in p["masks"]:
            check(mask in feeding, "%s: %s does not feed the layer mixes (%r)" % (label, mask, feeding))
            mask_nodes = [n for n in base_feed if n.bl_idname == "ShaderNodeTexImage" and n.image is not None
                          and os.path.basename(n.image.filepath) == mask]
            check(mask_nodes[0].image.colorspace_settings.name == "Non-Color", "%s: %s is not non-colour" % (label, mask))
            for socket in ("Metallic", "Roughness"):
                check(mask in image_files(upstream(bsdf.inputs[socket])),
                      "%s: %s does not feed %s" % (label, mask, socket))
        check(len(feeding) == (1 if p["masks"] else 0) + len(p["masks"]),
              "%s: %s images feed Base Color: %r" % (label, name, feeding))
        # base.png's alpha never cuts the model away.
        check(not bsdf.inputs["Alpha"].links and bsdf.inputs["Alpha"].default_value == 1.0,
              "%s: the BSDF's Alpha is linked or below 1" % label)
        check(getattr(mats[0], "blend_method", "OPAQUE") == "OPAQUE", "%s: the material blends" % label)
        extras = bpy.data.objects.get(name + "_extras")
        check((extras is not None) == p["extras"], "%s: %s extras object present: %r" % (label, name, extras))
    meshes = [o for o in bpy.data.objects if o.type == "MESH"]
    want = len(expect["products"]) + sum(1 for p in expect["products"] if p["extras"])
    check(len(meshes) == want, "%s: %d mesh objects, expected %d" % (label, len(meshes), want))


# 1. The start-up script before the add-on exists: it keeps waiting.
recorded = []
bpy.app.timers.register = lambda fn, first_interval=0.0, persistent=False: recorded.append((fn, first_interval))
with open(expect["bootstrap"], encoding="utf-8") as f:
    exec(compile(f.read(), expect["bootstrap"], "exec"), {"__name__": "__main__"})
check(len(recorded) == 1, "the start-up script registered %d timers" % len(recorded))
timer, first = recorded[0]
check(first == 1.0, "first interval %r" % first)
for _ in range(3):
    check(timer() == 1.0, "the timer does not wait for the add-on")
check(not [o for o in bpy.data.objects if o.type == "MESH" and o.name in [p["name"] for p in expect["products"]]],
      "something was imported without the add-on")

# 2. The add-on through Blender's install path.
bpy.ops.preferences.addon_install(filepath=expect["addon"])
addon_utils.enable("Import_ZT", default_set=True)
check("zentile" in dir(bpy.ops.import_scene), "the operator is not registered")

# 3. The operator on the batch.
clear_scene()
result = bpy.ops.import_scene.zentile(filepath=expect["batch"])
check(result == {"FINISHED"}, "operator returned %r" % (result,))
check_scene("operator")

# 4. The start-up script's timer once the add-on is there: imports once, stops.
clear_scene()
check(timer() is None, "the timer keeps running after the import")
check_scene("start-up script")

# 5. A missing batch file is refused.
try:
    refused = bpy.ops.import_scene.zentile(filepath=expect["batch"] + ".missing") == {"CANCELLED"}
except RuntimeError:
    refused = True
check(refused, "a missing batch file was accepted")
print("ZTCHECK ok")
