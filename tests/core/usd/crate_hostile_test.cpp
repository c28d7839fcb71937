// The crate reader on damaged and lying files: a clear UsdError, never a crash or a
// huge allocation; and on meshes written by the tests' writer, read alike by tinyusdz.

#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "support/crate_writer.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace zentile {
namespace {

using test::CrateWriter;
using Rep = CrateWriter::Rep;

std::string read_all(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// A mesh with compressed indices and an indexed face-varying st; with_hidden adds a
// second one under an over (not traversed).
std::string mesh_layer(bool with_hidden)
{
    CrateWriter w;
    w.spec("/", 7,
           {{"primChildren", w.token_vector(with_hidden ? std::vector<std::string>{"World", "Hidden"}
                                                        : std::vector<std::string>{"World"})},
            {"upAxis", w.token_value("Y")}});
    w.spec("/World", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Xform")},
            {"primChildren", w.token_vector({"Grid"})}});
    std::vector<float> points;
    std::vector<std::int32_t> counts, indices, st_indices;
    std::vector<float> st;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            points.insert(points.end(), {float(x), float(y), 0.0f});
            st.insert(st.end(), {float(x) / 3.0f, float(y) / 3.0f});
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            counts.push_back(4);
            const int a = y * 4 + x;
            for (int k : {a, a + 1, a + 5, a + 4}) {
                indices.push_back(k);
                st_indices.push_back(k);
            }
        }
    const std::vector<std::string> props{"points", "faceVertexCounts", "faceVertexIndices", "primvars:st",
                                         "primvars:st:indices"};
    auto mesh = [&](const std::string &path) {
        w.spec(path, 6,
               {{"specifier", w.specifier(0)},
                {"typeName", w.token_value("Mesh")},
                {"properties", w.token_vector(props)}});
        w.spec(path + ".points", 1,
               {{"typeName", w.token_value("point3f[]")}, {"default", w.float_array(24, points)}});
        w.spec(path + ".faceVertexCounts", 1,
               {{"typeName", w.token_value("int[]")}, {"default", w.int_array(counts, false)}});
        w.spec(path + ".faceVertexIndices", 1,
               {{"typeName", w.token_value("int[]")}, {"default", w.int_array(indices, true)}});
        w.spec(path + ".primvars:st", 1,
               {{"typeName", w.token_value("texCoord2f[]")},
                {"interpolation", w.token_value("faceVarying")},
                {"default", w.float_array(20, st)}});
        w.spec(path + ".primvars:st:indices", 1,
               {{"typeName", w.token_value("int[]")}, {"default", w.int_array(st_indices, true)}});
    };
    mesh("/World/Grid");
    if (!with_hidden)
        return w.finish();
    w.spec("/Hidden", 6, {{"specifier", w.specifier(1)}, {"primChildren", w.token_vector({"Grid"})}});
    mesh("/Hidden/Grid");
    return w.finish();
}

TEST(CrateHostile, WrittenMeshesReadAsTinyusdzReadsThem)
{
    const std::string hidden = mesh_layer(true);
    const auto both = test::mesh_summaries(*UsdStage::open_from_text(hidden, "hidden.usdc"));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].traversed);
    EXPECT_FALSE(both[1].traversed);
    EXPECT_EQ(both[1].indices, both[0].indices);

    // tinyusdz's layer reader takes every crate specifier for def, so it gets the
    // drawn mesh only
    const std::string bytes = mesh_layer(false);
    const QString path = test::test_output_dir() + QStringLiteral("/grid.usdc");
    test::write_file(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const auto ours = test::mesh_summaries(*UsdStage::open(path));
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].indices.size(), 36u);
    ASSERT_TRUE(ours[0].st_indices.has_value());
    EXPECT_EQ(ours[0].st_indices->size(), 36u);
    std::string why;
    const auto theirs = test::tinyusdz_meshes(path, &why);
    if (!theirs)
        GTEST_SKIP() << why;
    test::expect_same_meshes(ours, *theirs);
}

void expect_crate_error(const std::string &bytes, const char *part)
{
    try {
        (void)UsdStage::open_from_text(bytes, "bad.usdc");
        ADD_FAILURE() << "no error";
    } catch (const UsdError &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("bad.usdc: binary USD (crate, .usdc)"), std::string::npos) << what;
        EXPECT_NE(what.find(part), std::string::npos) << what;
    }
}

void patch_u64(std::string &s, std::uint64_t at, std::uint64_t v)
{
    std::memcpy(s.data() + at, &v, 8);
}

TEST(CrateHostile, LyingFilesGiveClearErrors)
{
    struct Case
    {
        const char *name;
        std::function<std::string()> make;
        const char *message_part;
    };
    auto with_attr = [](const std::function<Rep(CrateWriter &, std::uint64_t &)> &value,
                        const std::function<void(std::string &, std::uint64_t)> &patch) {
        CrateWriter w;
        std::uint64_t at = 0;
        const Rep rep = value(w, at);
        w.spec("/", 7, {{"primChildren", w.token_vector({"P"})}});
        w.spec("/P", 6, {{"specifier", w.specifier(0)}, {"properties", w.token_vector({"a"})}});
        w.spec("/P.a", 1, {{"typeName", w.token_value("int[]")}, {"default", rep}});
        std::string s = w.finish();
        patch(s, at);
        return s;
    };
    const Case cases[] = {
        {"array count of 2^40",
         [&] {
             return with_attr(
                 [](CrateWriter &w, std::uint64_t &at) {
                     at = w.next_offset();
                     return w.int_array({1, 2, 3}, false);
                 },
                 [](std::string &s, std::uint64_t at) { patch_u64(s, at, std::uint64_t(1) << 40); });
         },
         "larger than allowed"},
        {"array count past the end",
         [&] {
             return with_attr(
                 [](CrateWriter &w, std::uint64_t &at) {
                     at = w.next_offset();
                     return w.int_array({1, 2, 3}, false);
                 },
                 [](std::string &s, std::uint64_t at) { patch_u64(s, at, 1000000); });
         },
         "runs past the end"},
        {"compressed array claiming many values",
         [&] {
             return with_attr(
                 [](CrateWriter &w, std::uint64_t &at) {
                     at = w.next_offset();
                     return w.int_array(std::vector<std::int32_t>(20, 7), true);
                 },
                 [](std::string &s, std::uint64_t at) { patch_u64(s, at, 50000000); });
         },
         "more values than its size allows"},
        {"dictionary holding itself",
         [&] {
             return with_attr(
                 [](CrateWriter &w, std::uint64_t &) {
                     const Rep self = (Rep(31) << 48) | w.next_offset();
                     return w.dictionary({{"self", self}});
                 },
                 [](std::string &, std::uint64_t) {});
         },
         "nested deeper"},
        {"descending time samples",
         [&] {
             return with_attr(
                 [](CrateWriter &w, std::uint64_t &) {
                     return w.time_samples({2, 1}, {w.int_value(1), w.int_value(2)});
                 },
                 [](std::string &, std::uint64_t) {});
         },
         "ascending"},
        {"unsupported version",
         [&] {
             return with_attr([](CrateWriter &w, std::uint64_t &) { return w.int_value(1); },
                              [](std::string &s, std::uint64_t) { s[9] = 12; });
         },
         "version 0.12.0"},
        {"table of contents past the end",
         [&] {
             return with_attr([](CrateWriter &w, std::uint64_t &) { return w.int_value(1); },
                              [](std::string &s, std::uint64_t) { patch_u64(s, 16, s.size()); });
         },
         "table of contents"},
        {"header only", [] { return std::string("PXR-USDC\0\x08\0\0\0\0\0\0", 16); },
         "shorter than its header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_crate_error(c.make(), c.message_part);
    }
}

TEST(CrateHostile, EveryTruncationAndByteFlipOfTheCubeFailsCleanly)
{
    ZT_SHARED_FIXTURE(path, "usd/blender5_cube.usdc");
    const std::string cube = read_all(path);
    ASSERT_GT(cube.size(), 88u);
    for (std::size_t n = 0; n < cube.size(); n += 7)
        EXPECT_THROW((void)UsdStage::open_from_text(cube.substr(0, n), "cut.usdc"), UsdError) << n;
    std::size_t opened = 0;
    for (std::size_t i = 8; i < cube.size(); ++i) {
        for (unsigned char flip : {0xffu, 0x80u}) {
            std::string bad = cube;
            bad[i] = static_cast<char>(static_cast<unsigned char>(bad[i]) ^ flip);
            try {
                (void)UsdStage::open_from_text(bad, "flip.usdc");
                ++opened;
            } catch (const UsdError &) {
            }
        }
    }
    // most flips land in values and still read; the point is that none crashed
    EXPECT_GT(opened, 0u);
}

// A zip archive storing the files uncompressed (CRCs left 0: the reader does not check them).
std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string out, cd;
    auto u16 = [](std::string &s, unsigned v) {
        s += char(v & 0xff);
        s += char((v >> 8) & 0xff);
    };
    auto u32 = [&](std::string &s, std::size_t v) {
        u16(s, unsigned(v & 0xffff));
        u16(s, unsigned(v >> 16));
    };
    for (const auto &[name, data] : files) {
        const std::size_t local = out.size();
        out += "PK\x03\x04";
        u16(out, 20);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u32(out, 0);
        u32(out, data.size());
        u32(out, data.size());
        u16(out, unsigned(name.size()));
        u16(out, 0);
        out += name + data;
        cd += "PK\x01\x02";
        u16(cd, 20);
        u16(cd, 20);
        u16(cd, 0);
        u16(cd, 0);
        u16(cd, 0);
        u16(cd, 0);
        u32(cd, 0);
        u32(cd, data.size());
        u32(cd, data.size());
        u16(cd, unsigned(name.size()));
        u16(cd, 0);
        u16(cd, 0);
        u16(cd, 0);
        u16(cd, 0);
        u32(cd, 0);
        u32(cd, local);
        cd += name;
    }
    const std::size_t cd_at = out.size();
    out += cd + "PK\x05\x06";
    u16(out, 0);
    u16(out, 0);
    u16(out, unsigned(files.size()));
    u16(out, unsigned(files.size()));
    u32(out, cd.size());
    u32(out, cd_at);
    u16(out, 0);
    return out;
}

TEST(CrateHostile, UsdzPackagesOpenByTheirFirstLayer)
{
    const QString dir = test::test_output_dir();
    struct Case
    {
        const char *name;
        std::string bytes;
        std::vector<std::string> meshes; // empty: an error naming error_part
        const char *error_part;
    };
    const Case cases[] = {
        {"crate root layer",
         stored_zip({{"root.usdc", mesh_layer(false)}, {"tex/a.png", "png"}}),
         {"/World/Grid:16:st+indices"},
         ""},
        {"text root layer",
         stored_zip({{"model.usda", "#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(0, 0, 0)] }\n"}}),
         {"/M:1"},
         ""},
        {"first file not a layer",
         stored_zip({{"a.png", "png"}, {"root.usdc", mesh_layer(false)}}),
         {},
         "is not a USD layer"},
        {"truncated package",
         stored_zip({{"root.usdc", mesh_layer(false)}}).substr(0, 200),
         {},
         "USDZ package cannot be read"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/p%1.usdz").arg(i++);
        test::write_file(path, QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
        try {
            const UsdStagePtr stage = UsdStage::open(path);
            EXPECT_EQ(test::traversed_meshes(*stage), c.meshes);
        } catch (const UsdError &e) {
            EXPECT_TRUE(c.meshes.empty()) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace zentile
