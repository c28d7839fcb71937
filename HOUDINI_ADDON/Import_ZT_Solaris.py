# Zentile import into Solaris (Houdini 20, Karma): for each product of a universal
# export, a Reference LOP of its scene.usda, a Material Library LOP that turns the
# label material (MaterialX VOPs built from the recipe in /mat, the look the studio
# shows) into a USD material, and an Assign Material LOP binding it to the product's
# meshes; every product merged into one stream. Called by the shelf tool as
# import_zentile_solaris().

import os

import ZT_MtlxToRedshift as zt


def import_zentile_solaris(batch_path=None):
    import hou

    assets = zt.chosen_batch_assets(hou, batch_path)
    if assets is None:
        return None

    stage = hou.node("/stage")
    mat_context = hou.node("/mat")
    merge = stage.createNode("merge", "ZT_import")
    count = 0
    for name, recipe_path, _obj_path in assets:
        folder = os.path.dirname(recipe_path)
        scene = os.path.join(folder, "scene.usda")
        if not os.path.isfile(scene):
            print("Zentile: %s has no scene.usda (%s)" % (name, scene))
            continue
        safe = zt.node_name(name)
        prim = "/ZT/" + safe
        geo = stage.createNode("reference", safe + "_scene")
        geo.parm("filepath1").set(scene)
        geo.parm("primpath1").set(prim)

        recipe, recipe_dir = zt.load_recipe(recipe_path)
        material = zt.build_mtlx_material(mat_context, name, recipe, recipe_dir)
        material_prim = prim + "/materials/" + material.name()
        library = stage.createNode("materiallibrary", safe + "_material")
        library.setInput(0, geo)
        library.parm("matnet").set(mat_context.path())
        library.parm("materials").set(1)
        library.parm("matnode1").set(material.name())
        library.parm("matpath1").set(material_prim)

        assign = stage.createNode("assignmaterial", safe + "_assign")
        assign.setInput(0, library)
        assign.parm("primpattern1").set(prim + "/** & %type:Mesh")
        assign.parm("matspecpath1").set(material_prim)
        merge.setInput(count, assign)
        count += 1

    merge.setDisplayFlag(True)
    stage.layoutChildren()
    print("Zentile: %d of %d products imported into /stage" % (count, len(assets)))
    return merge
