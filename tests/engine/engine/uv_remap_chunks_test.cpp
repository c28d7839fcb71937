// The box unwrap read in chunks side by side writes the same bytes as a reading in
// one piece on one thread, in the engine and in the application's own path: on a
// generated model full of chunk-boundary traps, on real models, and for failures.

#include "nodrix_internal.h"
#include "nodrix_remap.h"
#include "nodrix_test_module.h"

#include "core/geometry/box_unwrap_remapper.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include "../../support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <random>

using namespace zentile;
using namespace zentile::test;

namespace {

constexpr size_t whole = std::numeric_limits<size_t>::max();

struct Split
{
    size_t chunk_bytes;
    unsigned threads;
};

// One piece on one thread first: the reference the others are compared with. Small
// chunks put boundaries everywhere (every line its own chunk at 1 byte) but cost a
// hand-over per chunk, so they run on small models only.
const std::vector<Split> all_splits = {{whole, 1},          {1, 3}, {7, 8}, {64, 2}, {333, 8}, {4096, 5},
                                       {size_t(1) << 16, 8}};
const std::vector<Split> large_splits = {{whole, 1}, {4096, 3}, {50000, 8}, {size_t(1) << 20, 8}};

std::string number(std::mt19937 &rng)
{
    const double v = std::uniform_real_distribution<double>(-5.0, 5.0)(rng);
    char buf[64];
    char *e = buf;
    switch (rng() % 5) {
    case 0:
        e = std::to_chars(buf, buf + sizeof buf, v).ptr;
        break;
    case 1:
        e = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr;
        break;
    case 2:
        e = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 3).ptr;
        break;
    case 3:
        *e++ = '+';
        e = std::to_chars(e, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 2).ptr;
        break;
    default:
        e = std::to_chars(buf, buf + sizeof buf, static_cast<int>(v)).ptr;
        break;
    }
    return std::string(buf, e);
}

// A model both paths accept: comments, groups, materials, objects and smoothing
// lines of every length, CRLF and LF lines, tabs and runs of spaces between words,
// texture lines, corners "v", "v/t", "v//n", "v/t/n" with relative (negative)
// vertex and normal numbers, faces naming points that come later, and a last line
// without a line feed.
QByteArray trap_model(int faces)
{
    std::mt19937 rng(20261226);
    std::string s;
    int points = 0, normals = 0;
    const int planned_points = faces / 2 + 8;
    const auto end_line = [&] { s += rng() % 4 == 0 ? "\r\n" : "\n"; };
    const auto sep = [&] { s += rng() % 5 == 0 ? "\t" : rng() % 7 == 0 ? "   " : " "; };
    const auto point = [&] {
        s += "v ";
        for (int k = 0; k < 3; ++k) {
            if (k)
                sep();
            s += number(rng);
        }
        end_line();
        ++points;
    };
    for (int i = 0; i < 8; ++i)
        point();
    for (int f = 0; f < faces; ++f) {
        switch (rng() % 23) {
        case 0:
            s += "# " + std::string(rng() % 400, 'c') + " g usemtl f 1 2 3";
            end_line();
            break;
        case 1:
            s += "g group_" + std::to_string(f) + " part";
            end_line();
            break;
        case 2:
            s += "usemtl material." + std::to_string(rng() % 9);
            end_line();
            break;
        case 3:
            s += "o object " + std::string(rng() % 200, 'o');
            end_line();
            break;
        case 4:
            s += rng() % 2 ? "s 1" : "s off";
            end_line();
            break;
        case 5:
            s += "vt " + number(rng) + " " + number(rng);
            end_line();
            break;
        case 6:
            s += "vn " + number(rng) + " " + number(rng) + " " + number(rng);
            end_line();
            ++normals;
            break;
        case 7:
            s += "\n";
            break;
        default:
            break;
        }
        while (points < planned_points && rng() % 2 == 0)
            point();
        s += "f";
        const int corners = 3 + static_cast<int>(rng() % 3);
        const int form = static_cast<int>(rng() % 4);
        for (int c = 0; c < corners; ++c) {
            sep();
            const int r = static_cast<int>(rng() % 10);
            // Relative numbers count back from the points read so far; absolute ones
            // may name a point that comes later in the file.
            if (r < 3)
                s += std::to_string(-1 - static_cast<int>(rng() % static_cast<unsigned>(points)));
            else
                s += std::to_string(1 + rng() % static_cast<unsigned>(r < 5 ? planned_points : points));
            if (form == 1 || form == 3)
                s += "/" + std::to_string(1 + rng() % 50);
            else if (form == 2)
                s += "/";
            if ((form == 2 || form == 3) && normals > 0)
                s += "/" + std::to_string(rng() % 3 == 0
                                              ? -1 - static_cast<int>(rng() % static_cast<unsigned>(normals))
                                              : 1 + static_cast<int>(rng() % static_cast<unsigned>(normals)));
        }
        end_line();
    }
    while (points < planned_points)
        point();
    // The last line: a face without a line feed.
    s += "f 1 2 3";
    return QByteArray::fromStdString(s);
}

const std::vector<float> rois_flat = {0.0f, 0.4f,  0.3f, 0.15f, 0.3f, 0.4f,  0.2f, 0.15f,
                                      0.5f, 0.4f,  0.3f, 0.15f, 0.8f, 0.4f,  0.2f, 0.15f,
                                      0.1f, 0.05f, 0.3f, 0.2f,  0.1f, 0.75f, 0.3f, 0.2f};

std::vector<RoiItem> roi_items()
{
    std::vector<RoiItem> items;
    for (size_t i = 0; i < rois_flat.size(); i += 4)
        items.emplace_back(NormRect{rois_flat[i], rois_flat[i + 1], rois_flat[i + 2], rois_flat[i + 3]});
    return items;
}

// The engine's file or failure for one split.
std::string engine_result(const QString &in, const QString &out, const Split &split, int offset = 1)
{
    const nodrix_array rects = f32_rows(rois_flat, 4);
    try {
        const int32_t wrote = nodrix::remap(u8(in).c_str(), u8(out).c_str(), rects, offset,
                                            nodrix::RemapOptions{split.chunk_bytes, split.threads});
        return wrote ? read_text(out) : std::string("not written");
    } catch (const nodrix::Failure &f) {
        return "failure " + std::to_string(f.status) + ": " + f.message;
    } catch (const std::exception &e) {
        return std::string("exception: ") + e.what();
    }
}

std::string application_result(const QString &in, const QString &out, const Split &split, int offset = 1)
{
    try {
        const QString written = remap_box_uvs_in_application(in, out, roi_items(), offset,
                                                             UnwrapChunking{split.chunk_bytes, split.threads});
        return written == out ? read_text(out) : std::string("not written");
    } catch (const Error &e) {
        return std::string("failure: ") + e.what();
    }
}

// Every split of both paths against the first one.
void expect_same_for_every_split(const QString &in, const QString &dir, const std::vector<Split> &splits)
{
    const std::string engine_reference = engine_result(in, dir + QStringLiteral("/engine_ref.obj"), splits[0]);
    const std::string app_reference = application_result(in, dir + QStringLiteral("/app_ref.obj"), splits[0]);
    EXPECT_TRUE(engine_reference.starts_with("# Zentile Smart UV Remapper (nodrix native engine)"))
        << engine_reference.substr(0, 200);
    EXPECT_TRUE(app_reference.starts_with("# Zentile Smart UV Remapper")) << app_reference.substr(0, 200);
    for (const Split &split : splits) {
        SCOPED_TRACE("chunk bytes " + std::to_string(split.chunk_bytes) + ", threads " +
                     std::to_string(split.threads));
        // Compared as booleans first: a failing comparison of 100 MB texts prints little.
        const std::string e = engine_result(in, dir + QStringLiteral("/engine.obj"), split);
        EXPECT_TRUE(e == engine_reference) << e.substr(0, 300);
        const std::string a = application_result(in, dir + QStringLiteral("/app.obj"), split);
        EXPECT_TRUE(a == app_reference) << a.substr(0, 300);
    }
}

} // namespace

TEST(UvRemapChunks, GeneratedModelGivesTheSameBytesForEverySplit)
{
    set_log_sink([](const std::string &) {});
    const QString dir = test_output_dir();
    expect_same_for_every_split(write_file(dir + QStringLiteral("/small.obj"), trap_model(1500)), dir,
                                all_splits);
    const QByteArray model = trap_model(40000);
    ASSERT_GT(model.size(), 2 << 20) << "the model should span several default chunks";
    const QString in = write_file(dir + QStringLiteral("/traps.obj"), model);
    expect_same_for_every_split(in, dir, large_splits);

    // The engine's own entry (default split) and the application's default agree too.
    const std::string reference = engine_result(in, dir + QStringLiteral("/engine_ref.obj"), large_splits[0]);
    const nodrix_array rects = f32_rows(rois_flat, 4);
    int32_t wrote = 0;
    char msg[256] = {};
    const QString out = dir + QStringLiteral("/entry.obj");
    ASSERT_EQ(nodrix_for_tests()->apply_smart_uv_remapping(u8(in).c_str(), u8(out).c_str(), &rects, 1, &wrote,
                                                           msg, sizeof msg),
              NODRIX_OK)
        << msg;
    EXPECT_TRUE(read_text(out) == reference);
    const QString app_out = dir + QStringLiteral("/app_default.obj");
    (void)remap_box_uvs_in_application(in, app_out, roi_items(), 1);
    EXPECT_TRUE(read_text(app_out) == read_text(dir + QStringLiteral("/app_ref.obj")));
    set_log_sink({});
}

TEST(UvRemapChunks, RealModelsGiveTheSameBytesForEverySplit)
{
    set_log_sink([](const std::string &) {});
    const QString dir = test_output_dir();
    QStringList models = {QStringLiteral(ZENTILE_FIXTURES_DIR "/uv_remap/box.obj")};
    if (const auto shared = shared_fixture(QStringLiteral("obj"))) {
        const QDir obj_dir(*shared);
        for (const QString &name : obj_dir.entryList({QStringLiteral("*.obj")}, QDir::Files, QDir::Name))
            models << obj_dir.filePath(name);
    }
    for (const QString &m : models) {
        SCOPED_TRACE(m.toStdString());
        expect_same_for_every_split(m, dir, QFileInfo(m).size() < 100000 ? all_splits : large_splits);
    }
    set_log_sink({});
    if (models.size() == 1)
        GTEST_SKIP()
            << "shared fixtures absent (../shared/fixtures/obj): only the repository's box was compared";
}

// Failures do not depend on the split: a number that is no integer anywhere wins
// over a vertex outside the points, and of two, the first in the file wins.
TEST(UvRemapChunks, FailuresAreTheSameForEverySplit)
{
    struct Case
    {
        const char *name;
        const char *obj;
    };
    const std::string points = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n";
    const Case cases[] = {
        {"vertex outside, then a word that is no integer", "f 1 2 9\n# padding padding padding\nf 1 2 x\n"},
        {"two words that are no integer", "f 1 2 3\nf 1 y 3\n# padding padding padding\nf 1 2 x\n"},
        {"out of range, then no integer", "f 1 2 99999999999\n# padding padding\nf 1 2 z\n"},
        {"two vertices outside", "f 1 2 3\nf 1 2 7\n# padding padding padding\nf 1 2 8\n"},
        {"relative before the start, later", "f 1 2 3\n# padding padding padding\nf -1 -2 -4\n"},
        {"a face without corners", "f 1 2 3\n# padding\nf \r\nf 3 2 1"},
        {"a missing coordinate at the end", "f 1 2 3\n# padding padding padding\nv 1 2"},
    };
    set_log_sink([](const std::string &) {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test_output_dir();
        const QString in = write_file(dir + QStringLiteral("/in.obj"),
                                      QByteArray::fromStdString(points + c.obj));
        const std::string engine_reference = engine_result(in, dir + QStringLiteral("/e.obj"), all_splits[0]);
        const std::string app_reference = application_result(in, dir + QStringLiteral("/a.obj"), all_splits[0]);
        for (const Split &split : all_splits) {
            SCOPED_TRACE("chunk bytes " + std::to_string(split.chunk_bytes));
            EXPECT_EQ(engine_result(in, dir + QStringLiteral("/e.obj"), split), engine_reference);
            EXPECT_EQ(application_result(in, dir + QStringLiteral("/a.obj"), split), app_reference);
        }
    }
    set_log_sink({});
}
