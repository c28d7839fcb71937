# Zentile import into Solaris (Houdini 20, Karma / Redshift): for each product of a
# universal export, a Reference LOP of its scene.usda, a Reference LOP of its
# Label_Shader.mtlx (the MaterialX material), and an Assign Material LOP binding
# that material to the product's meshes; every product merged into one stream.
# Called by the shelf tool as import_zentile_solaris().

import os

import ZT_MtlxToRedshift as zt


def _material_prim(mtlx_path, prim_root):
    names = zt.mtlx_material_names(mtlx_path)
    name = names[0] if names else "ZT_Material"
    return prim_root + "/Materials/" + zt.node_name(name)


def import_zentile_solaris(batch_path=None):
    import hou

    assets = zt.chosen_batch_assets(hou, batch_path)
    if assets is None:
        return None

    stage = hou.node("/stage")
    merge = stage.createNode("merge", "ZT_import")
    count = 0
    for name, recipe_path, _obj_path in assets:
        folder = os.path.dirname(recipe_path)
        scene = os.path.join(folder, "scene.usda")
        if not os.path.isfile(scene):
            print("Zentile: %s has no scene.usda (%s)" % (name, scene))
            continue
        prim = "/ZT/" + zt.node_name(name)
        geo = stage.createNode("reference", zt.node_name(name) + "_scene")
        geo.parm("filepath1").set(scene)
        geo.parm("primpath1").set(prim)

        mtlx = os.path.join(folder, "Label_Shader.mtlx")
        last = geo
        if os.path.isfile(mtlx):
            mat = stage.createNode("reference", zt.node_name(name) + "_mtlx")
            mat.setInput(0, geo)
            mat.parm("filepath1").set(mtlx)
            mat.parm("primpath1").set(prim + "/MaterialX")
            assign = stage.createNode("assignmaterial", zt.node_name(name) + "_assign")
            assign.setInput(0, mat)
            assign.parm("primpattern1").set(prim + "/** & %type:Mesh")
            assign.parm("matspecpath1").set(_material_prim(mtlx, prim + "/MaterialX"))
            last = assign
        merge.setInput(count, last)
        count += 1

    merge.setDisplayFlag(True)
    stage.layoutChildren()
    print("Zentile: %d of %d products imported into /stage" % (count, len(assets)))
    return merge
