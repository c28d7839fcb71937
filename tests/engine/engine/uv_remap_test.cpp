// The box unwrap through the engine and through the application's own path: golden
// outputs, per-face UV boxes over a table of layouts, parse errors and real models.

#include "nodrix_test_module.h"

#include "core/geometry/box_unwrap_remapper.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include "../../support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentile;
using namespace zentile::test;

namespace {

// Status and wrote are kept apart because NODRIX_OK with wrote false is a valid outcome: the
// early-return and failed-write tests expect exactly that pair.
struct EngineResult
{
    int32_t status = -1;
    std::string message;
    bool wrote = false;
};

EngineResult engine_remap(const QString &in, const QString &out, const std::vector<NormRect> &rois, int offset)
{
    std::vector<float> flat;
    for (const NormRect &r : rois)
        for (double v : {r.x, r.y, r.w, r.h})
            flat.push_back(static_cast<float>(v));
    const nodrix_array a = f32_rows(flat, 4);
    int32_t wrote = 0;
    char msg[512];
    EngineResult r;
    const std::string i = u8(in), o = u8(out);
    r.status = nodrix_for_tests()->apply_smart_uv_remapping(i.c_str(), o.c_str(), &a, offset, &wrote, msg,
                                                            sizeof msg);
    r.message = msg;
    r.wrote = wrote != 0;
    return r;
}

// Keeps the order of the ROIs, so an index into the NormRect list names the same ROI in the engine
// and in the application.
std::vector<RoiItem> items(const std::vector<NormRect> &rois)
{
    return {rois.begin(), rois.end()};
}

// Per face, the box of its resolved texture coordinates (u0, v0, u1, v1), and the
// first corner's (u, v).
struct FaceUv
{
    std::array<double, 4> box;
    std::array<double, 2> first;
};

std::vector<FaceUv> face_uvs(const QString &obj)
{
    std::vector<std::array<double, 2>> vts;
    std::vector<FaceUv> faces;
    std::istringstream in(read_file(obj).toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "vt") {
            std::string u, v;
            ls >> u >> v;
            vts.push_back({*parse_double(u), *parse_double(v)});
        } else if (tag == "f") {
            FaceUv f{{1e9, 1e9, -1e9, -1e9}, {-1, -1}};
            std::string tok;
            bool first = true;
            while (ls >> tok) {
                const size_t s = tok.find('/');
                EXPECT_NE(s, std::string::npos) << "corner without a texture number: " << tok;
                if (s == std::string::npos)
                    continue;
                const size_t e = tok.find('/', s + 1);
                const int t = static_cast<int>(
                    *parse_int(tok.substr(s + 1, e == std::string::npos ? e : e - s - 1)));
                const auto &uv = vts.at(static_cast<size_t>(t - 1));
                f.box = {std::min(f.box[0], uv[0]), std::min(f.box[1], uv[1]), std::max(f.box[2], uv[0]),
                         std::max(f.box[3], uv[1])};
                if (first)
                    f.first = uv;
                first = false;
            }
            faces.push_back(f);
        }
    }
    return faces;
}

QString fixture(const char *name)
{
    return QStringLiteral(ZENTILE_FIXTURES_DIR "/uv_remap/") + QString::fromUtf8(name);
}

// Four ROIs side by side: wide (ratio 2 = W/H of the box), narrow (4/3, nearer D/H = 1), ...
const std::vector<NormRect> four_side_by_side = {{0.0, 0.4, 0.3, 0.15},
                                                 {0.3, 0.4, 0.2, 0.15},
                                                 {0.5, 0.4, 0.3, 0.15},
                                                 {0.8, 0.4, 0.2, 0.15}};

// Compares byte for byte, so number formatting and line endings count too. The check for an empty
// expected file keeps an empty output from passing against it.
void expect_golden(const QString &actual, const QString &expected)
{
    const QByteArray got = read_file(actual);
    const QByteArray want = read_file(expected);
    EXPECT_FALSE(want.isEmpty()) << "expected file missing: " << expected.toStdString();
    EXPECT_EQ(got.toStdString(), want.toStdString()) << "actual output kept at " << actual.toStdString();
}

} // namespace

TEST(UvRemapEngine, GoldenBoxWithFourSideBySideRois)
{
    const QString out = test_output_dir() + QStringLiteral("/box_engine.obj");
    const EngineResult r = engine_remap(fixture("box.obj"), out, four_side_by_side, 0);
    ASSERT_EQ(r.status, NODRIX_OK) << r.message;
    EXPECT_TRUE(r.wrote);
    expect_golden(out, fixture("box_engine_expected.obj"));
}

// Has its own expected file, separate from the engine's, so the two paths are not required to
// write identical text. On success the application's function returns the output path.
TEST(UvRemapApplication, GoldenBoxWithFourSideBySideRois)
{
    const QString out = test_output_dir() + QStringLiteral("/box_application.obj");
    set_log_sink([](const std::string &) {});
    EXPECT_EQ(remap_box_uvs_in_application(fixture("box.obj"), out, items(four_side_by_side), 0), out);
    set_log_sink({});
    expect_golden(out, fixture("box_application_expected.obj"));
}

namespace {

// A W x H x D box of six quads in the order front, back, right, left, top, bottom.
QString box_obj(const QString &dir, double w, double h, double d)
{
    const auto n = [](double v) { return repr_double(v); };
    std::string s;
    const double xs[2] = {0, w}, ys[2] = {0, h}, zs[2] = {0, d};
    // Points 1..8: (x, y, z) for z in {d, 0}, then around.
    const int order[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                             {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto &o : order)
        s += "v " + n(xs[o[0]]) + " " + n(ys[o[1]]) + " " + n(zs[o[2]]) + "\n";
    s += "f 1 2 3 4\nf 6 5 8 7\nf 2 6 7 3\nf 5 1 4 8\nf 4 3 7 8\nf 5 6 2 1\n";
    return write_file(dir + QStringLiteral("/box.obj"), QByteArray::fromStdString(s));
}

// A single 2 x 1 quad in the plane z = 0, so the model has no depth at all.
QString flat_obj(const QString &dir)
{
    return write_file(dir + QStringLiteral("/flat.obj"), "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nf 1 2 3 4\n");
}

std::array<double, 4> roi_box(const std::vector<NormRect> &rois, int i)
{
    if (i < 0)
        return {0.5, 1.0 - (0.5 + 0.001), 0.501, 0.5}; // the default ROI
    const NormRect &r = rois[static_cast<size_t>(i)];
    return {r.x, 1.0 - (r.y + r.h), r.x + r.w, 1.0 - r.y};
}

void expect_faces(const std::vector<FaceUv> &faces, const std::vector<NormRect> &rois,
                  const std::vector<int> &expected)
{
    // A fatal assertion here leaves only this helper, not the calling test. It also guards the
    // indexing of expected in the loop.
    ASSERT_EQ(faces.size(), expected.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const auto want = roi_box(rois, expected[f]);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(faces[f].box[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 2e-6)
                << "face " << f << " expected ROI " << expected[f];
    }
}

} // namespace

TEST(UvRemapTwins, SidesGetTheirRoisInBothPaths)
{
    const std::vector<NormRect> cube_rois = {{0.0, 0.4, 0.2, 0.2},
                                             {0.25, 0.4, 0.2, 0.2},
                                             {0.5, 0.4, 0.2, 0.2},
                                             {0.75, 0.4, 0.2, 0.2}};
    const std::vector<NormRect> two_wide = {{0.0, 0.4, 0.4, 0.2}, {0.5, 0.4, 0.4, 0.2}};
    const std::vector<NormRect> cross = {{0.0, 0.45, 0.2, 0.1}, {0.2, 0.45, 0.1, 0.1}, {0.3, 0.45, 0.2, 0.1},
                                         {0.5, 0.45, 0.1, 0.1}, {0.0, 0.25, 0.2, 0.2}, {0.0, 0.6, 0.2, 0.2}};
    const std::vector<NormRect> stacked = {{0.1, 0.0, 0.3, 0.15},
                                           {0.1, 0.2, 0.15, 0.15},
                                           {0.1, 0.4, 0.3, 0.15},
                                           {0.1, 0.6, 0.15, 0.15},
                                           {0.1, 0.8, 0.3, 0.15}};
    struct Case
    {
        const char *name;
        std::array<double, 3> box; // W, H, D; D < 0: the flat model
        std::vector<NormRect> rois;
        int offset;
        // ROI per face (front, back, right, left, top, bottom); -1 the default ROI.
        std::vector<int> engine;
        std::vector<int> application;
    };
    const Case cases[] = {
        {"offset 0", {2, 1, 1}, four_side_by_side, 0, {0, 2, 1, 3, -1, -1}, {0, 2, 1, 3, -1, -1}},
        {"offset 1", {2, 1, 1}, four_side_by_side, 1, {1, 3, 2, 0, -1, -1}, {1, 3, 2, 0, -1, -1}},
        {"offset 2", {2, 1, 1}, four_side_by_side, 2, {2, 0, 3, 1, -1, -1}, {2, 0, 3, 1, -1, -1}},
        {"offset 3", {2, 1, 1}, four_side_by_side, 3, {3, 1, 0, 2, -1, -1}, {3, 1, 0, 2, -1, -1}},
        // The engine does not rotate for a negative offset; the application takes it modulo 4.
        {"offset -1", {2, 1, 1}, four_side_by_side, -1, {0, 2, 1, 3, -1, -1}, {3, 1, 0, 2, -1, -1}},
        {"cube: all wide, front and back",
         {1, 1, 1},
         cube_rois,
         0,
         {0, 1, -1, -1, -1, -1},
         {0, 1, -1, -1, -1, -1}},
        {"two wide ROIs", {2, 1, 1}, two_wide, 0, {0, 1, -1, -1, -1, -1}, {0, 1, -1, -1, -1, -1}},
        {"six in a cross", {2, 1, 1}, cross, 0, {0, 2, 1, 3, 4, 5}, {0, 2, 1, 3, 4, 5}},
        {"five stacked: split by ratio", {2, 1, 1}, stacked, 0, {1, -1, 3, -1, 0, 2}, {1, -1, 3, -1, 0, 2}},
        {"flat model lands on back", {2, 1, -1}, four_side_by_side, 0, {1}, {1}},
    };
    set_log_sink([](const std::string &) {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test_output_dir();
        const QString in = c.box[2] < 0 ? flat_obj(dir) : box_obj(dir, c.box[0], c.box[1], c.box[2]);
        const QString engine_out = dir + QStringLiteral("/engine.obj");
        const QString app_out = dir + QStringLiteral("/application.obj");
        const EngineResult r = engine_remap(in, engine_out, c.rois, c.offset);
        ASSERT_EQ(r.status, NODRIX_OK) << r.message;
        ASSERT_TRUE(r.wrote);
        ASSERT_EQ(remap_box_uvs_in_application(in, app_out, items(c.rois), c.offset), app_out);
        const auto engine_faces = face_uvs(engine_out);
        const auto app_faces = face_uvs(app_out);
        {
            SCOPED_TRACE("engine");
            expect_faces(engine_faces, c.rois, c.engine);
        }
        {
            SCOPED_TRACE("application");
            expect_faces(app_faces, c.rois, c.application);
        }
        if (c.engine == c.application) {
            for (size_t f = 0; f < engine_faces.size(); ++f) {
                for (int k = 0; k < 2; ++k) {
                    EXPECT_NEAR(engine_faces[f].first[static_cast<size_t>(k)],
                                app_faces[f].first[static_cast<size_t>(k)], 2e-6);
                }
            }
        }
        if (c.box[2] < 0) {
            // Back runs from max x: the first corner (x = 0) lands on the ROI's right edge.
            EXPECT_NEAR(engine_faces[0].first[0], 0.5, 1e-6);
            EXPECT_NEAR(engine_faces[0].first[1], 0.45, 1e-6);
        }
    }
    set_log_sink({});
}

TEST(UvRemapEngine, ParseAndIndexErrorsWriteNothing)
{
    const std::vector<NormRect> rois = {{0, 0, 1, 1}};
    struct Case
    {
        const char *name;
        const char *obj;
        int32_t status;
        const char *message; // exact, or a part for index errors
        bool exact;
    };
    const Case cases[] = {
        {"texture field not a number", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/x/1 2 3\n", NODRIX_E_VALUE,
         "invalid stoi argument", true},
        {"vertex field not a number", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf a 2 3\n", NODRIX_E_VALUE,
         "invalid stoi argument", true},
        {"empty vertex field", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf /1 2 3\n", NODRIX_E_VALUE, "invalid stoi argument",
         true},
        {"out of the 32-bit range", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 99999999999 2 3\n", NODRIX_E_INDEX,
         "stoi argument out of range", true},
        {"normal out of range", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//-2147483649 2 3\n", NODRIX_E_INDEX,
         "stoi argument out of range", true},
        {"vertex past the points", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", NODRIX_E_INDEX,
         "face vertex 9 outside the 3 points", false},
        {"vertex 0", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", NODRIX_E_INDEX, "face vertex 0 outside", false},
        {"relative vertex before the first point", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 -2 -1\n", NODRIX_E_INDEX,
         "outside the 3 points", false},
        {"faces without points", "f 1 2 3\n", NODRIX_E_INDEX, "outside the 0 points", false},
        {"coordinate past the float range", "v 0 1e39 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", NODRIX_E_VALUE,
         "apply_smart_uv_remapping: coordinate \"1e39\" is not a finite number", true},
        {"negative coordinate past the float range", "v 0 0 -3.5e38\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         NODRIX_E_VALUE, "apply_smart_uv_remapping: coordinate \"-3.5e38\" is not a finite number", true},
        {"coordinate past the double range", "v 1e400 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", NODRIX_E_VALUE,
         "apply_smart_uv_remapping: coordinate \"1e400\" is not a finite number", true},
        {"NaN", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", NODRIX_E_VALUE,
         "apply_smart_uv_remapping: coordinate \"nan\" is not a finite number", true},
        {"infinity", "v 0 0 0\nv 1 0 0\nv 0 -inf 0\nf 1 2 3\n", NODRIX_E_VALUE,
         "apply_smart_uv_remapping: coordinate \"-inf\" is not a finite number", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test_output_dir();
        const QString in = write_file(dir + QStringLiteral("/in.obj"), c.obj);
        const QString out = dir + QStringLiteral("/out.obj");
        const EngineResult r = engine_remap(in, out, rois, 0);
        EXPECT_EQ(r.status, c.status);
        if (c.exact)
            EXPECT_EQ(r.message, c.message);
        else
            EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(UvRemapEngine, EarlyReturnsLeaveTheModelAsItIs)
{
    const QString dir = test_output_dir();
    const QString box = fixture("box.obj");
    const QString no_faces = write_file(dir + QStringLiteral("/nofaces.obj"), "v 0 0 0\nvt 0 0\n# f 1 1 1\n");
    struct Case
    {
        const char *name;
        QString in;
        QString out;
        std::vector<NormRect> rois;
    };
    const Case cases[] = {
        {"no ROIs", dir + QStringLiteral("/missing.obj"), dir + QStringLiteral("/a.obj"), {}},
        {"unreadable input", dir + QStringLiteral("/missing.obj"), dir + QStringLiteral("/b.obj"),
         four_side_by_side},
        {"no face line", no_faces, dir + QStringLiteral("/c.obj"), four_side_by_side},
        {"unwritable output", box, dir + QStringLiteral("/no/such/folder/d.obj"), four_side_by_side},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EngineResult r = engine_remap(c.in, c.out, c.rois, 0);
        EXPECT_EQ(r.status, NODRIX_OK) << r.message;
        EXPECT_FALSE(r.wrote);
        EXPECT_FALSE(QFileInfo::exists(c.out));
    }
}

// Works on a copy in the output folder, so the shared fixture stays intact even if the refusal
// fails.
TEST(UvRemapEngine, RefusesToOverwriteItsInput)
{
    const QString dir = test_output_dir();
    const QByteArray text = read_file(fixture("box.obj"));
    const QString in = write_file(dir + QStringLiteral("/box.obj"), text);
    // The extra "/./" spells the same file differently, so comparing the two path strings would
    // not be enough to notice the clash.
    const EngineResult r = engine_remap(in, dir + QStringLiteral("/./box.obj"), four_side_by_side, 0);
    EXPECT_EQ(r.status, NODRIX_E_VALUE);
    EXPECT_FALSE(r.wrote);
    // The error code alone would not show whether the file had already been truncated, so the
    // content is compared as well.
    EXPECT_EQ(read_file(in), text);
    set_log_sink([](const std::string &) {});
    EXPECT_THROW((void)remap_box_uvs_in_application(in, in, items(four_side_by_side), 0), Error);
    set_log_sink({});
    EXPECT_EQ(read_file(in), text);
}

TEST(UvRemapEngine, LineEndingsNumberFormsAndEmptyFaces)
{
    const QString dir = test_output_dir();
    const QString in =
        write_file(dir + QStringLiteral("/in.obj"),
                   "v 1.0 0.000001 1500000\r\nv 0 0 0\r\nv +2 abc 3\r\ng body\r\nf 1 2 3\r\nf \r\n");
    const QString out = dir + QStringLiteral("/out.obj");
    const EngineResult r = engine_remap(in, out, {{0, 0, 1, 1}}, 0);
    ASSERT_EQ(r.status, NODRIX_OK) << r.message;
    ASSERT_TRUE(r.wrote);
    const QString text = QString::fromUtf8(read_file(out));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    // A word that is no number counts as 0; "+2" reads as 2.
    EXPECT_TRUE(text.contains(QStringLiteral("\nv 1 1e-06 1.5e+06\nv 0 0 0\nv 2 0 3\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\ng body\nf 1/1 2/2 3/3\nf\n"))) << text.toStdString();
    // The face without corners lands on "left" and gets nothing; the application fails on it.
    set_log_sink([](const std::string &) {});
    EXPECT_THROW((void)remap_box_uvs_in_application(in, dir + QStringLiteral("/app.obj"),
                                                    {NormRect{0, 0, 1, 1}}, 0),
                 Error);
    set_log_sink({});
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/app.obj")));
}

TEST(UvRemapApplication, OwnReadingRules)
{
    struct Case
    {
        const char *name;
        const char *obj;
        bool fails;
        const char *face = "f 1/1 2/2 3/3"; // written when it does not fail
    };
    const Case cases[] = {
        {"texture part not a number is ignored", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/x/1 2/ 3/\n", false,
         "f 1/1/1 2/2 3/3"},
        {"missing coordinate", "v 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
        {"coordinate not a number", "v 0 0 a\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
        {"vertex part not an integer", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1x 2 3\n", true},
        {"normal part not an integer", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//n 2 3\n", true},
        {"vertex past the points", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", true},
        {"relative vertex before the first point", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n", true},
        {"coordinate past the float range", "v 0 1e39 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
        {"NaN coordinate", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", true},
        {"infinite coordinate", "v 0 0 0\nv 1 0 0\nv 0 inf 0\nf 1 2 3\n", true},
        {"tiny and large finite coordinates", "v 1e-50 3.4e38 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false},
    };
    set_log_sink([](const std::string &) {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test_output_dir();
        const QString in = write_file(dir + QStringLiteral("/in.obj"), c.obj);
        const QString out = dir + QStringLiteral("/out.obj");
        if (c.fails) {
            EXPECT_THROW((void)remap_box_uvs_in_application(in, out, {NormRect{0, 0, 1, 1}}, 0), Error);
            EXPECT_FALSE(QFileInfo::exists(out));
        } else {
            EXPECT_EQ(remap_box_uvs_in_application(in, out, {NormRect{0, 0, 1, 1}}, 0), out);
            EXPECT_TRUE(read_file(out).contains(c.face));
        }
    }
    set_log_sink({});
}

TEST(UvRemapTwins, RealModels)
{
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    ZT_SHARED_FIXTURE(cornell, "obj/tinyobj_cornell_box.obj");
    const QString dir = test_output_dir();
    const std::vector<NormRect> rois = {{0.0, 0.1, 0.25, 0.8},
                                        {0.25, 0.1, 0.25, 0.8},
                                        {0.5, 0.1, 0.25, 0.8},
                                        {0.75, 0.1, 0.25, 0.8}};
    struct Model
    {
        QString path;
        const char *stem;
        size_t faces;
    };
    // The cornell box mixes relative (negative) vertex numbers with absolute ones.
    const Model models[] = {{carton, "carton", 278}, {cornell, "cornell", 18}};
    std::vector<std::pair<QString, size_t>> outputs;
    set_log_sink([](const std::string &) {});
    for (const Model &m : models) {
        SCOPED_TRACE(m.stem);
        const QString engine_out = dir + QLatin1Char('/') + QLatin1String(m.stem) +
                                   QStringLiteral("_engine.obj");
        const EngineResult r = engine_remap(m.path, engine_out, rois, 0);
        ASSERT_EQ(r.status, NODRIX_OK) << r.message;
        ASSERT_TRUE(r.wrote);
        const QString app_out = dir + QLatin1Char('/') + QLatin1String(m.stem) +
                                QStringLiteral("_application.obj");
        ASSERT_EQ(remap_box_uvs_in_application(m.path, app_out, items(rois), 0), app_out);
        outputs.emplace_back(engine_out, m.faces);
        outputs.emplace_back(app_out, m.faces);
    }
    set_log_sink({});

    for (const auto &[out, face_count] : outputs) {
        SCOPED_TRACE(out.toStdString());
        const auto faces = face_uvs(out);
        EXPECT_EQ(faces.size(), face_count);
        for (const FaceUv &f : faces)
            for (double v : f.box) {
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, 1.0);
            }
        // Every corner names a point of the output by its absolute number.
        EXPECT_FALSE(read_file(out).contains("f -")) << "relative numbers left in the output";
    }

    const QString blender = find_program(QStringLiteral("blender"));
    if (blender.isEmpty())
        GTEST_SKIP() << "blender not found, import check skipped";
    for (const auto &[out, face_count] : outputs) {
        SCOPED_TRACE(out.toStdString());
        const QString script = QStringLiteral(
                                   "import bpy\n"
                                   "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
                                   "bpy.ops.wm.obj_import(filepath=%1)\n"
                                   "meshes = [o for o in bpy.data.objects if o.type == 'MESH']\n"
                                   "print('ZT_FACES', sum(len(o.data.polygons) for o in meshes))\n"
                                   "print('ZT_UVS', all(len(o.data.uv_layers) > 0 for o in meshes))\n")
                                   .arg(QStringLiteral("r'") + out + QStringLiteral("'"));
        const ProcessResult p = run_process(blender, {QStringLiteral("-b"), QStringLiteral("--factory-startup"),
                                                      QStringLiteral("--python-expr"), script});
        ASSERT_TRUE(p.started);
        EXPECT_TRUE(p.out.contains(QStringLiteral("ZT_FACES %1").arg(face_count)))
            << p.out.toStdString() << p.err.toStdString();
        EXPECT_TRUE(p.out.contains(QStringLiteral("ZT_UVS True"))) << p.out.toStdString();
    }
}

// Relative vertex and normal numbers read as the absolute ones they stand for: a
// model written both ways remaps to the same file, in both paths; one counting back
// past the first point fails cleanly.
TEST(UvRemapTwins, RelativeNumbersMatchAbsoluteOnes)
{
    const QString dir = test_output_dir();
    const QByteArray points = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\n"
                              "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nvn 0 0 -1\n";
    const QString absolute = write_file(dir + QStringLiteral("/absolute.obj"),
                                        points + "g box\nf 1//1 2//1 3//1 4//1\nf 8//2 7//2 6//2 5//2\n");
    const QString relative = write_file(dir + QStringLiteral("/relative.obj"),
                                        points +
                                            "g box\nf 1//1 2//1 3//1 4//1\nf -1//-1 -2//-1 -3//-1 -4//-1\n");
    const QString past_start = write_file(dir + QStringLiteral("/past_start.obj"), points + "f -9 -2 -3\n");
    const std::vector<NormRect> rois = {{0.0, 0.0, 0.5, 1.0}, {0.5, 0.0, 0.5, 1.0}};
    set_log_sink([](const std::string &) {});
    const EngineResult ea = engine_remap(absolute, dir + QStringLiteral("/ea.obj"), rois, 0);
    const EngineResult er = engine_remap(relative, dir + QStringLiteral("/er.obj"), rois, 0);
    ASSERT_EQ(ea.status, NODRIX_OK) << ea.message;
    ASSERT_EQ(er.status, NODRIX_OK) << er.message;
    EXPECT_EQ(read_file(dir + QStringLiteral("/er.obj")), read_file(dir + QStringLiteral("/ea.obj")));

    (void)remap_box_uvs_in_application(absolute, dir + QStringLiteral("/aa.obj"), items(rois), 0);
    (void)remap_box_uvs_in_application(relative, dir + QStringLiteral("/ar.obj"), items(rois), 0);
    EXPECT_EQ(read_file(dir + QStringLiteral("/ar.obj")), read_file(dir + QStringLiteral("/aa.obj")));

    const EngineResult bad = engine_remap(past_start, dir + QStringLiteral("/bad.obj"), rois, 0);
    EXPECT_EQ(bad.status, NODRIX_E_INDEX);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/bad.obj")));
    EXPECT_THROW((void)remap_box_uvs_in_application(past_start, dir + QStringLiteral("/bad2.obj"), items(rois),
                                                    0),
                 Error);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/bad2.obj")));
    set_log_sink({});
}

// A write that fails part-way (the file-size limit of a child process) leaves no
// partial file, in both paths.
TEST(UvRemapTwins, FailedWriteLeavesNoPartialFile)
{
    const QString dir = test_output_dir();
    const QString in = write_file(dir + QStringLiteral("/box.obj"), read_file(fixture("box.obj")));
    const QString engine_out = dir + QStringLiteral("/engine.obj");
    const QString app_out = dir + QStringLiteral("/application.obj");
    ASSERT_NE(nodrix_for_tests(), nullptr);
    set_log_sink([](const std::string &) {});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        const EngineResult r = engine_remap(in, engine_out, four_side_by_side, 0);
        int code = (r.status == NODRIX_OK && !r.wrote) ? 0 : 1;
        try {
            (void)remap_box_uvs_in_application(in, app_out, items(four_side_by_side), 0);
            code |= 2;
        } catch (const Error &) {
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    set_log_sink({});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the engine did not report the failed write, 2: the application did not";
    EXPECT_FALSE(QFileInfo::exists(engine_out));
    EXPECT_FALSE(QFileInfo::exists(app_out));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("box.obj")});
}
