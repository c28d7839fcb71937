# Runs the DCC scripts under plain python3 against small stand-ins of Houdini's
# `hou`, Cinema 4D's `c4d` and Blender's `bpy` that record every call.
#   python3 dcc_stub_check.py <check> <args.json>
# checks: houdini, c4d, shelf, bootstrap. Prints "ZTSTUB ok" when every check held;
# a failed check raises (exit code 1).

import importlib
import importlib.machinery
import json
import os
import sys
import types

CALLS = []


def check(cond, what):
    if not cond:
        raise AssertionError(what)


# ---------------------------------------------------------------- hou

class Parm:
    def __init__(self, node, name):
        self.node, self.name = node, name

    def set(self, value):
        self.node.parms[self.name] = value
        CALLS.append(("set", self.node.path(), self.name, value))


class HouNode:
    def __init__(self, parent, kind, name):
        self.parent, self.kind, self.name_ = parent, kind, name
        self.parms, self.inputs, self.children = {}, {}, []
        self.flags = set()

    def path(self):
        return (self.parent.path() if self.parent else "") + "/" + self.name_

    def createNode(self, kind, name=None):
        n = HouNode(self, kind, name or kind + str(len(self.children) + 1))
        self.children.append(n)
        CALLS.append(("createNode", self.path(), kind, n.name_))
        return n

    def node(self, name):
        return next((c for c in self.children if c.name_ == name), None)

    def parm(self, name):
        return Parm(self, name)

    def parmTuple(self, name):
        return Parm(self, name)

    def setInput(self, index, node, output=0):
        self.inputs[index] = (node, output)
        CALLS.append(("setInput", self.path(), index, node.path()))

    def setNamedInput(self, name, node, output=0):
        self.inputs[name] = (node, output)
        CALLS.append(("setNamedInput", self.path(), name, node.path()))

    def setDisplayFlag(self, on):
        self.flags.add("display")

    def setRenderFlag(self, on):
        self.flags.add("render")

    def layoutChildren(self):
        pass


def make_hou(select_file="", choices=()):
    hou = types.ModuleType("hou")
    root = HouNode(None, "root", "")
    contexts = {p: root.createNode(p.strip("/"), p.strip("/")) for p in ("/obj", "/stage", "/mat")}
    CALLS.clear()
    hou.node = lambda p: contexts.get(p)
    hou.fileType = types.SimpleNamespace(Any="any")
    hou.severityType = types.SimpleNamespace(Error="error")
    answers = list(choices)

    def select_from_list(entries, exclusive=False, message="", **kw):
        CALLS.append(("selectFromList", tuple(entries), exclusive, message))
        return answers.pop(0) if answers else ()

    hou.ui = types.SimpleNamespace(
        selectFile=lambda **kw: (CALLS.append(("selectFile", kw.get("pattern"))), select_file)[1],
        displayMessage=lambda *a, **kw: CALLS.append(("displayMessage", a)),
        selectFromList=select_from_list)
    hou.text = types.SimpleNamespace(expandString=lambda s: s)
    hou.vopNodeTypeCategory = lambda: "vop"
    hou.nodeType = lambda cat, name: None
    sys.modules["hou"] = hou
    return hou, contexts


def check_houdini(a):
    sys.path.insert(0, a["houdini_dir"])
    for m in ("ZT_MtlxToRedshift", "Import_ZT_Solaris", "Import_ZT_Obj"):
        sys.modules.pop(m, None)
    hou, ctx = make_hou(select_file=a["batch"])
    solaris = importlib.import_module("Import_ZT_Solaris")
    merge = solaris.import_zentile_solaris()
    check(CALLS[0] == ("selectFile", "*.json"), "Solaris does not ask for the batch: %r" % CALLS[:1])
    stage = ctx["/stage"]
    refs = [c for c in stage.children if c.kind == "reference"]
    want = []
    for p in a["products"]:
        folder = os.path.join(a["batch_dir"], p["folder"])
        want += [os.path.join(folder, "scene.usda"), os.path.join(folder, "Label_Shader.mtlx")]
    check([r.parms.get("filepath1") for r in refs] == want, "references: %r" % [r.parms.get("filepath1") for r in refs])
    assigns = [c for c in stage.children if c.kind == "assignmaterial"]
    check(len(assigns) == len(a["products"]), "%d material assignments" % len(assigns))
    for asg, p in zip(assigns, a["products"]):
        prim = "/ZT/" + p["folder"]
        check(asg.parms["primpattern1"].startswith(prim + "/**"), "pattern %r" % asg.parms["primpattern1"])
        check(asg.parms["matspecpath1"].startswith(prim + "/MaterialX/Materials/"), "material %r" % asg.parms["matspecpath1"])
    check([merge.inputs[i][0] for i in range(len(assigns))] == assigns, "the merge does not take every product in order")
    order = [c[2] for c in CALLS if c[0] == "createNode"]
    check(order[:4] == ["merge", "reference", "reference", "assignmaterial"], "Solaris node order %r" % order[:4])

    hou, ctx = make_hou(select_file="")
    check(importlib.reload(solaris).import_zentile_solaris() is None, "a cancelled file dialog still imported")
    check(not [c for c in CALLS if c[0] == "createNode"], "nodes were made after cancel")

    hou, ctx = make_hou()
    objmod = importlib.import_module("Import_ZT_Obj")
    geos = objmod.import_zentile_obj(a["batch"])
    check(len(geos) == len(a["products"]), "%d geometry objects" % len(geos))
    mat = ctx["/mat"]
    surfaces = [c for c in mat.children if c.kind == "mtlxstandard_surface"]
    check(len(surfaces) == len(a["products"]), "%d MaterialX surfaces in /mat" % len(surfaces))
    for geo, surf, p in zip(geos, surfaces, a["products"]):
        folder = os.path.join(a["batch_dir"], p["folder"])
        files = [c for c in geo.children if c.kind == "file"]
        check(files[0].parms["file"] == os.path.join(folder, "source.obj"), "File SOP %r" % files[0].parms)
        check((len(files) == 2) == p["extras"], "%s extras File SOP: %d files" % (p["folder"], len(files)))
        material = [c for c in geo.children if c.kind == "material"][0]
        check(material.inputs[0][0] is files[0], "the Material SOP does not take the File SOP")
        check(material.parms["shop_materialpath1"] == surf.path(), "material path %r" % material.parms)
        images = [c.parms.get("file") for c in mat.children
                  if c.kind == "mtlximage" and c.parms.get("file", "").startswith(folder + os.sep)]
        want_images = [os.path.join(folder, "textures", "base.png")] + [os.path.join(folder, "textures", m) for m in p["masks"]]
        check(images == want_images, "%s images %r" % (p["folder"], images))
        check(surf.inputs["base_color"][0].kind == ("mtlxmix" if p["masks"] else "mtlximage"), "base_color input")
        check(surf.inputs["opacity"][0].kind == "mtlxextract", "opacity is not base.png's alpha")
        check("metalness" in surf.inputs and "specular_roughness" in surf.inputs, "metal/roughness not mixed")
        check("display" in geo.children[-1].flags, "the last SOP is not displayed")


# ---------------------------------------------------------------- c4d

class C4dBase:
    def __init__(self, kind):
        self.kind, self.name, self.data, self.children, self.tags, self.parent = kind, "", {}, [], [], None
        self.shaders = []

    def SetName(self, n):
        self.name = n

    def GetName(self):
        return self.name

    def __setitem__(self, k, v):
        self.data[k] = v

    def __getitem__(self, k):
        return self.data.get(k)

    def InsertShader(self, s):
        self.shaders.append(s)

    def Remove(self):
        if self.parent is not None:
            self.parent.children.remove(self)
            self.parent = None

    def InsertUnderLast(self, parent):
        self.parent = parent
        parent.children.append(self)

    def MakeTag(self, kind):
        t = C4dBase(kind)
        self.tags.append(t)
        return t

    def GetNext(self):
        sib = self.parent.children
        i = sib.index(self)
        return sib[i + 1] if i + 1 < len(sib) else None


class C4dDoc(C4dBase):
    def __init__(self):
        super().__init__("doc")
        self.materials = []

    def GetFirstObject(self):
        return self.children[0] if self.children else None

    def InsertObject(self, o):
        o.InsertUnderLast(self)
        CALLS.append(("InsertObject", o.name))

    def InsertMaterial(self, m):
        self.materials.append(m)
        CALLS.append(("InsertMaterial", m.name))

    def StartUndo(self):
        pass

    def EndUndo(self):
        pass


def make_c4d(load_path):
    CALLS.clear()
    doc = C4dDoc()
    c4d = types.ModuleType("c4d")
    for i, k in enumerate(["Onull", "Mmaterial", "Xbitmap", "Ttexture", "SCENEFILTER_OBJECTS", "SCENEFILTER_MATERIALS",
                           "FILESELECTTYPE_ANYTHING", "FILESELECT_LOAD", "BITMAPSHADER_FILENAME",
                           "MATERIAL_COLOR_SHADER", "MATERIAL_USE_ALPHA", "MATERIAL_ALPHA_SHADER",
                           "MATERIAL_ALPHA_IMAGEALPHA", "TEXTURETAG_MATERIAL", "TEXTURETAG_PROJECTION",
                           "TEXTURETAG_PROJECTION_UVW"]):
        setattr(c4d, k, 1 << i)
    c4d.BaseObject = C4dBase
    c4d.BaseMaterial = C4dBase
    c4d.BaseShader = C4dBase
    c4d.Vector = lambda *v: tuple(v)
    c4d.EventAdd = lambda: CALLS.append(("EventAdd",))

    def merge(d, path, flags, thread):
        CALLS.append(("MergeDocument", path))
        o = C4dBase("mesh")
        o.SetName(os.path.basename(path))
        o.InsertUnderLast(d)
        return True

    documents = types.ModuleType("c4d.documents")
    documents.MergeDocument = merge
    documents.GetActiveDocument = lambda: doc
    storage = types.ModuleType("c4d.storage")
    storage.LoadDialog = lambda **kw: (CALLS.append(("LoadDialog", kw.get("title"))), load_path)[1]
    gui = types.ModuleType("c4d.gui")
    gui.MessageDialog = lambda text: CALLS.append(("MessageDialog", text))
    c4d.documents, c4d.storage, c4d.gui = documents, storage, gui
    sys.modules.update({"c4d": c4d, "c4d.documents": documents, "c4d.storage": storage, "c4d.gui": gui})
    sys.modules.pop("maxon", None)
    return doc


def check_c4d(a):
    sys.path.insert(0, a["c4d_dir"])
    doc = make_c4d(a["batch"])
    sys.modules.pop("Import_ZT_C4D", None)
    script = importlib.import_module("Import_ZT_C4D")
    script.main()
    check(CALLS[0][0] == "LoadDialog", "no load dialog first")
    merges = [c[1] for c in CALLS if c[0] == "MergeDocument"]
    want = []
    for p in a["products"]:
        folder = os.path.join(a["batch_dir"], p["folder"])
        want.append(os.path.join(folder, "source.obj"))
        if p["extras"]:
            want.append(os.path.join(folder, "extras.obj"))
    check(merges == want, "OBJ imports %r" % merges)
    nulls = [o for o in doc.children if o.kind == sys.modules["c4d"].Onull]
    check([n.name for n in nulls] == [p["folder"] for p in a["products"]], "nulls %r" % [n.name for n in nulls])
    check(len(doc.children) == len(nulls), "imported objects left at the top level")
    for n, p, m in zip(nulls, a["products"], doc.materials):
        label = n.children[0]
        check(label.tags and label.tags[0][script.c4d.TEXTURETAG_MATERIAL] is m, "the label has no material tag")
        base = os.path.join(a["batch_dir"], p["folder"], "textures", "base.png")
        check(m[script.c4d.MATERIAL_COLOR_SHADER][script.c4d.BITMAPSHADER_FILENAME] == base, "colour shader")
        check(m[script.c4d.MATERIAL_USE_ALPHA] is True, "no alpha")
        check([c.name for c in n.children[1:]] == ([p["folder"] + "_extras"] if p["extras"] else []), "extras")
    check(CALLS[-1] == ("EventAdd",), "no EventAdd at the end")

    make_c4d("")
    importlib.reload(script).main()
    check([c[0] for c in CALLS] == ["LoadDialog"], "a cancelled dialog still imported: %r" % CALLS)


# ---------------------------------------------------------------- shelf tool

def check_shelf(a):
    sys.path.insert(0, a["houdini_dir"])
    with open(a["shelf"], encoding="utf-8") as f:
        shelf = f.read()
    for answer, want in (((0,), "import_zentile_solaris"), ((1,), "import_zentile_obj"), ((), None)):
        for m in ("ZT_MtlxToRedshift", "Import_ZT_Solaris", "Import_ZT_Obj"):
            sys.modules.pop(m, None)
        make_hou(choices=[answer])
        called = []
        # Stand-ins of the installed modules that record their entry points.
        for mod, fn in (("Import_ZT_Solaris", "import_zentile_solaris"), ("Import_ZT_Obj", "import_zentile_obj")):
            stub = types.ModuleType(mod)
            setattr(stub, fn, (lambda f: lambda *x: called.append(f))(fn))
            stub.__spec__ = importlib.machinery.ModuleSpec(mod, None)
            sys.modules[mod] = stub
        real_reload = importlib.reload
        importlib.reload = lambda m: (called.append("reload " + m.__name__), m)[1]
        try:
            exec(compile(shelf, "shelf", "exec"), {"__name__": "__main__"})
        finally:
            importlib.reload = real_reload
        sel = [c for c in CALLS if c[0] == "selectFromList"]
        check(len(sel) == 1 and sel[0][1] == ("🟠 Solaris (Karma/Redshift MtlX)", "🟢 Native /obj (Karma/Redshift)")
              and sel[0][2] is True and sel[0][3] == "Choose Zentile Import Target", "selectFromList %r" % sel)
        if want is None:
            check(called == [], "cancel called %r" % called)
        else:
            module = "Import_ZT_Solaris" if want.endswith("solaris") else "Import_ZT_Obj"
            check(called == ["reload " + module, want], "choice %r called %r" % (answer, called))


# ---------------------------------------------------------------- bootstrap

def check_bootstrap(a):
    for script, path in zip(a["scripts"], a["paths"]):
        bpy = types.ModuleType("bpy")
        recorded, imported = [], []
        ops_ns = types.SimpleNamespace()
        bpy.ops = types.SimpleNamespace(import_scene=ops_ns)
        bpy.app = types.SimpleNamespace(timers=types.SimpleNamespace(
            register=lambda fn, first_interval=0.0: recorded.append((fn, first_interval))))
        sys.modules["bpy"] = bpy
        with open(script, encoding="utf-8") as f:
            source = f.read()
        exec(compile(source, script, "exec"), {"__name__": "__main__"})
        check(len(recorded) == 1 and recorded[0][1] == 1.0, "timer registration %r" % recorded)
        fn = recorded[0][0]
        check(fn() == 1.0 and fn() == 1.0, "the timer does not wait for the operator")
        ops_ns.zentile = lambda filepath: imported.append(filepath)
        check(fn() is None, "the timer does not stop after the import")
        check(imported == [path], "the operator got %r, not %r" % (imported, path))


if __name__ == "__main__":
    with open(sys.argv[2], encoding="utf-8") as f:
        args = json.load(f)
    {"houdini": check_houdini, "c4d": check_c4d, "shelf": check_shelf, "bootstrap": check_bootstrap}[sys.argv[1]](args)
    print("ZTSTUB ok")
