# Zentile import into the /obj context (Houdini 20, Karma / Redshift): for each
# product of a universal export, a Geometry object with a File SOP of source.obj
# (and of extras.obj when the recipe lists extra groups) and a Material SOP using the
# label material built from the recipe in /mat, the look the studio shows: Redshift
# when it is installed, else MaterialX for Karma. Called by the shelf tool as
# import_zentile_obj().

import os

import ZT_MtlxToRedshift as zt


def import_zentile_obj(batch_path=None):
    import hou

    assets = zt.chosen_batch_assets(hou, batch_path)
    if assets is None:
        return None

    obj = hou.node("/obj")
    mat_context = hou.node("/mat")
    redshift = zt.has_redshift(hou)
    created = []
    for name, recipe_path, obj_path in assets:
        if not os.path.isfile(obj_path):
            print("Zentile: %s has no source.obj (%s)" % (name, obj_path))
            continue
        recipe, recipe_dir = zt.load_recipe(recipe_path)
        geo = obj.createNode("geo", "ZT_" + zt.node_name(name))
        source = geo.createNode("file", "source_obj")
        source.parm("file").set(obj_path)

        if redshift:
            material = zt.build_redshift_material(mat_context, name, recipe, recipe_dir)
        else:
            material = zt.build_mtlx_material(mat_context, name, recipe, recipe_dir)
        assign = geo.createNode("material", "label_material")
        assign.setInput(0, source)
        assign.parm("shop_materialpath1").set(material.path())
        last = assign

        extras_path = os.path.join(os.path.dirname(obj_path), "extras.obj")
        if recipe.get("extra_groups") and os.path.isfile(extras_path):
            extras = geo.createNode("file", "extras_obj")
            extras.parm("file").set(extras_path)
            merge = geo.createNode("merge", "label_and_extras")
            merge.setInput(0, assign)
            merge.setInput(1, extras)
            last = merge

        last.setDisplayFlag(True)
        last.setRenderFlag(True)
        geo.layoutChildren()
        created.append(geo)

    obj.layoutChildren()
    print("Zentile: %d of %d products imported into /obj" % (len(created), len(assets)))
    return created
