// The DCC import scripts on a real universal export: Blender's add-on installed and
// run inside Blender 3.4 (background), the start-up script with a recorded timer,
// the Houdini and Cinema 4D scripts under python3 against strict stand-ins of their
// interfaces, and the exported OBJ files read by Blender's own importer.

#include "ui/export/dcc_handoff.h"

#include "core/export/extractor_export_document.h"
#include "core/export/universal_export.h"
#include "core/util/text.h"

#include "export_fixture.h"
#include "support/test_support.h"
#include "support/validators.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

QString source_dir()
{
    return QStringLiteral(ZENTILE_SOURCE_DIR);
}
QString dcc_dir()
{
    return source_dir() + QStringLiteral("/tests/dcc");
}

int face_lines(const QString &obj)
{
    int n = 0;
    const std::string text = read_text(obj);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (text.compare(pos, 2, "f ") == 0)
            ++n;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return n;
}

struct Product
{
    const char *folder;
    std::vector<const char *> masks;
    bool extras;
};
const Product kProducts[] = {{"Bottle_A", {"mask_Gold_Foil.png", "mask_Ink.png"}, true},
                             {"Bottle_A_2", {"mask_Gold_Foil.png", "mask_Ink.png"}, false},
                             {"Carton", {"mask_Gold_Foil.png"}, false}};

Json products_json(const QString &batch_dir, bool with_faces)
{
    Json out = Json::array();
    for (const Product &p : kProducts) {
        Json e{{"folder", p.folder}, {"name", p.folder}, {"extras", p.extras}, {"masks", Json::array()}};
        for (const char *m : p.masks)
            e["masks"].push_back(m);
        if (with_faces)
            e["faces"] = face_lines(batch_dir + QLatin1Char('/') + QString::fromLatin1(p.folder) +
                                    QStringLiteral("/source.obj"));
        out.push_back(e);
    }
    return out;
}

// Runs a check of dcc_stub_check.py; the output is returned for messages.
ProcessResult stub_check(const QString &python, const QString &check, const Json &args, const QString &dir)
{
    const QString file = write_file(dir + QStringLiteral("/stub_") + check + QStringLiteral(".json"),
                                    QByteArray::fromStdString(args.dump()));
    return run_process(python, {dcc_dir() + QStringLiteral("/dcc_stub_check.py"), check, file}, 120000);
}

} // namespace

TEST(DccScripts, ImportARealUniversalExport)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    const QString python = find_program(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the DCC script checks are skipped";

    ProjectState state;
    FakeStudioHost host;
    load_three_products(state, host, pdf, bottle, carton);
    const QString dir = test_output_dir();
    // A project folder with both quotes and a non-ASCII letter reaches every script.
    const QString batch = dir + QStringLiteral("/Zentile's \"Q\" é/USD/Universal_20240301_120000");
    StudioExportContext ctx;
    ctx.resolution = 128;
    ctx.current_index = host.current;
    ctx.live_layers = host.layers;
    ExtractorExportDocument document(*state.extractor(), *state.colors());
    const BatchRunResult run = run_export_batch(document, build_product_exports(state.products(), ctx, batch),
                                                batch, {}, {});
    ASSERT_TRUE(run.batch_error.isEmpty());
    const QString batch_file = batch + QStringLiteral("/Zentile_Batch.json");

    for (const QString &script :
         {QStringLiteral("BLENDER_ADDON/Import_ZT.py"), QStringLiteral("HOUDINI_ADDON/Import_ZT_Solaris.py"),
          QStringLiteral("HOUDINI_ADDON/Import_ZT_Obj.py"),
          QStringLiteral("HOUDINI_ADDON/ZT_MtlxToRedshift.py"), QStringLiteral("C4D_ADDON/Import_ZT_C4D.py")}) {
        SCOPED_TRACE(u8(script));
        const ProcessResult r =
            run_process(python,
                        {QStringLiteral("-c"),
                         QStringLiteral("import py_compile, sys; py_compile.compile(sys.argv[1], "
                                        "cfile=sys.argv[2], doraise=True)"),
                         source_dir() + QLatin1Char('/') + script, dir + QStringLiteral("/compiled.pyc")});
        EXPECT_EQ(r.exit_code, 0) << u8(r.err);
    }

    Json stub_args{{"houdini_dir", u8(source_dir() + QStringLiteral("/HOUDINI_ADDON"))},
                   {"c4d_dir", u8(source_dir() + QStringLiteral("/C4D_ADDON"))},
                   {"batch", u8(batch_file)},
                   {"batch_dir", u8(batch)},
                   {"products", products_json(batch, false)}};
    for (const QString &check : {QStringLiteral("houdini"), QStringLiteral("c4d")}) {
        SCOPED_TRACE(u8(check));
        const ProcessResult r = stub_check(python, check, stub_args, dir);
        EXPECT_EQ(r.exit_code, 0) << u8(r.out) << u8(r.err);
        EXPECT_TRUE(r.out.contains(QStringLiteral("ZTSTUB ok")));
    }

    // Start-up scripts for awkward batch paths: each stays one literal.
    const QStringList paths = {batch_file,
                               QStringLiteral("C:\\Users\\it's \"q\"\nline\r\tend\\é📦\\Zentile_Batch.json"),
                               QStringLiteral("/tmp/''' \"\"\" \\x00 \\u'/Zentile_Batch.json")};
    Json boot{{"scripts", Json::array()}, {"paths", Json::array()}};
    for (int i = 0; i < paths.size(); ++i) {
        const QString file = write_file(dir + QStringLiteral("/boot") + QString::number(i) +
                                            QStringLiteral(".py"),
                                        blender_bootstrap_script(paths[i]).toUtf8());
        boot["scripts"].push_back(u8(file));
        boot["paths"].push_back(u8(QString(paths[i]).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    }
    {
        const ProcessResult r = stub_check(python, QStringLiteral("bootstrap"), boot, dir);
        EXPECT_EQ(r.exit_code, 0) << u8(r.out) << u8(r.err);
    }

    // The carton's model names milk_carton.mtl, which the export does not write.
    QStringList objs;
    for (const Product &p : kProducts)
        for (const char *file : {"/source.obj", "/extras.obj"}) {
            const QString obj = batch + QLatin1Char('/') + QString::fromLatin1(p.folder) +
                                QString::fromLatin1(file);
            if (QFileInfo::exists(obj)) {
                EXPECT_EQ(read_text(obj).find("mtllib"), std::string::npos) << u8(obj);
                objs << obj;
            }
        }
    EXPECT_NE(read_text(carton).find("mtllib"), std::string::npos)
        << "the fixture should name a material library";

    if (!blender_missing().isEmpty()) {
        std::printf("Blender check skipped: %s\n", u8(blender_missing()).c_str());
        return;
    }
    // Blender's own OBJ importer reads every exported OBJ without a material-library warning.
    {
        QStringList args = {QStringLiteral("-b"),
                            QStringLiteral("--factory-startup"),
                            QStringLiteral("--python-exit-code"),
                            QStringLiteral("1"),
                            QStringLiteral("--python-expr"),
                            QStringLiteral("import bpy, sys\n"
                                           "for path in sys.argv[sys.argv.index('--') + 1:]:\n"
                                           "    bpy.ops.wm.read_factory_settings(use_empty=True)\n"
                                           "    bpy.ops.wm.obj_import(filepath=path)\n"
                                           "    assert bpy.data.objects, path\n"
                                           "print('ZTOBJ ok')\n"),
                            QStringLiteral("--")};
        args << objs;
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/home")));
        const ProcessResult r = run_process(find_program(QStringLiteral("blender")), args, 300000, {},
                                            {QStringLiteral("HOME=") + dir + QStringLiteral("/home")});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exit_code, 0) << u8(r.out.right(3000)) << u8(r.err.right(3000));
        EXPECT_TRUE(r.out.contains(QStringLiteral("ZTOBJ ok"))) << u8(r.out.right(2000));
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("MTL"), Qt::CaseInsensitive)) << u8(r.out + r.err);
    }
    // Blender: the add-on through its install path, then the operator and the
    // start-up script that the hand-off writes.
    const QString bootstrap = batch + QLatin1Char('/') + QString::fromLatin1(kBootstrapFileName);
    write_file(bootstrap, blender_bootstrap_script(batch_file).toUtf8());
    const Json expect{{"addon", u8(source_dir() + QStringLiteral("/BLENDER_ADDON/Import_ZT.py"))},
                      {"batch", u8(batch_file)},
                      {"bootstrap", u8(bootstrap)},
                      {"products", products_json(batch, true)}};
    const QString expect_file = write_file(dir + QStringLiteral("/expect.json"),
                                           QByteArray::fromStdString(expect.dump()));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/home")));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/user_scripts")));
    const ProcessResult r =
        run_process(find_program(QStringLiteral("blender")),
                    {QStringLiteral("-b"), QStringLiteral("--factory-startup"),
                     QStringLiteral("--python-exit-code"), QStringLiteral("1"), QStringLiteral("--python"),
                     dcc_dir() + QStringLiteral("/blender_addon_check.py"), QStringLiteral("--"), expect_file},
                    300000, {},
                    {QStringLiteral("HOME=") + dir + QStringLiteral("/home"),
                     QStringLiteral("BLENDER_USER_SCRIPTS=") + dir + QStringLiteral("/user_scripts")});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0) << u8(r.out.right(3000)) << u8(r.err.right(3000));
    EXPECT_TRUE(r.out.contains(QStringLiteral("ZTCHECK ok"))) << u8(r.out.right(2000));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/user_scripts/addons/Import_ZT.py")).isFile())
        << "installed into the temporary user scripts folder";
}
