// The C boundary of the built library: one exported symbol, the version check, the
// module table and the argument checks with their status codes and messages.

#include "nodrix_test_module.h"

#include "../../support/test_support.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>

using namespace zentile::test;

namespace {

struct Call
{
    int32_t status;
    std::string message;
};

Call find_best(const nodrix_array *a, const nodrix_array *b, int32_t *out, int64_t len)
{
    char msg[1024];
    const int32_t s = nodrix_for_tests()->find_best_clipping_paths(a, b, out, len, msg, sizeof msg);
    return {s, msg};
}

} // namespace

TEST(NodrixBoundary, ExportsExactlyOneSymbol)
{
    const QString nm = find_program(QStringLiteral("nm"));
    if (nm.isEmpty())
        GTEST_SKIP() << "nm not found, skipped";
    const ProcessResult r = run_process(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                             QStringLiteral(NODRIX_LIBRARY_PATH)});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    QStringList names;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
    EXPECT_EQ(names, QStringList{QStringLiteral("nodrix_module_init")});
}

TEST(NodrixBoundary, VersionCheckTakesMajorMinorPrefixOnly)
{
    struct Case
    {
        const char *host;
        bool accepted;
    };
    // Built for "1.0".
    const Case cases[] = {
        {"1.0", true},   {"1.0.7", true}, {"1.0rc1", true}, {"1.0 (zentile)", true},
        {"1.00", false}, {"1.01", false}, {"1.1", false},   {"0.9", false},
        {"2.0", false},  {"1", false},    {"", false},      {"11.0", false},
    };
    const nodrix_module_init_fn init = nodrix_init_for_tests();
    ASSERT_NE(init, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        const nodrix_module *m = reinterpret_cast<const nodrix_module *>(1);
        char msg[256];
        const int32_t s = init(c.host, &m, msg, sizeof msg);
        if (c.accepted) {
            EXPECT_EQ(s, NODRIX_OK);
            EXPECT_NE(m, nullptr);
        } else {
            EXPECT_EQ(s, NODRIX_E_IMPORT);
            EXPECT_EQ(m, nullptr);
            EXPECT_NE(std::strstr(msg, "1.0"), nullptr) << msg;
            EXPECT_NE(std::strstr(msg, (std::string("version is ") + c.host).c_str()), nullptr) << msg;
        }
    }
}

TEST(NodrixBoundary, ModuleTableListsTheOperationsInOrder)
{
    const nodrix_module *m = nodrix_for_tests();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "nodrix");
    EXPECT_NE(std::strstr(m->doc, "Zentile"), nullptr);
    EXPECT_EQ(std::strchr(m->doc, '\n'), nullptr);
    struct Op
    {
        const char *name;
        const char *doc;
        std::vector<std::string> args;
        const char *defaults;
    };
    const Op expected[] = {
        {"apply_smart_uv_remapping",
         "High performance UV mapping algorithm",
         {"filepath", "outpath", "multi_roi_rects", "front_face_offset"},
         "front_face_offset=0"},
        {"draw_mesh_opengl",
         "Fast OpenGL renderer for dense meshes",
         {"points", "indices", "counts", "uvs", "uv_indices", "uv_mode", "wireframe", "draw_debug_colors"},
         ""},
        {"find_best_clipping_paths", "Fast rect intersection", {"img_boxes", "clip_boxes"}, ""},
        {"match_manifest_clips_to_images",
         "Fast rect intersection for manifest",
         {"manifest_clips", "img_boxes"},
         ""},
    };
    ASSERT_EQ(m->operation_count, 4);
    for (int i = 0; i < 4; ++i) {
        const nodrix_operation &op = m->operations[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(op.name, expected[i].name);
        EXPECT_STREQ(op.doc, expected[i].doc);
        EXPECT_STREQ(op.defaults, expected[i].defaults);
        ASSERT_EQ(op.arg_count, static_cast<int32_t>(expected[i].args.size()));
        for (int a = 0; a < op.arg_count; ++a)
            EXPECT_EQ(op.arg_names[a], expected[i].args[static_cast<size_t>(a)]);
    }
    EXPECT_NE(m->apply_smart_uv_remapping, nullptr);
    EXPECT_NE(m->draw_mesh_opengl, nullptr);
    EXPECT_NE(m->find_best_clipping_paths, nullptr);
    EXPECT_NE(m->match_manifest_clips_to_images, nullptr);
}

TEST(NodrixBoundary, ArgumentChecksGiveKindAndMessage)
{
    const std::vector<float> four = {0, 0, 10, 10};
    const std::vector<float> three = {0, 0, 10};
    const nodrix_array good = f32_rows(four, 4);
    nodrix_array one_dim = good;
    one_dim.ndim = 1;
    one_dim.shape[0] = 0;
    nodrix_array three_dim = good;
    three_dim.ndim = 3;
    nodrix_array doubles = good;
    doubles.dtype = NODRIX_FLOAT64;
    const nodrix_array narrow = f32_rows(three, 3);
    struct Case
    {
        const char *name;
        const nodrix_array *a;
        const nodrix_array *b;
        int64_t result_length;
        int32_t status;
        const char *message_part;
    };
    const Case cases[] = {
        {"first 1-D", &one_dim, &good, 0, NODRIX_E_VALUE,
         "array has incorrect number of dimensions: 1; expected 2"},
        {"second 3-D", &good, &three_dim, 1, NODRIX_E_VALUE,
         "array has incorrect number of dimensions: 3; expected 2"},
        {"first checked first", &one_dim, &three_dim, 0, NODRIX_E_VALUE,
         "array has incorrect number of dimensions: 1; expected 2"},
        {"float64 refused", &doubles, &good, 1, NODRIX_E_TYPE,
         "find_best_clipping_paths(): incompatible function arguments"},
        {"type before dimensions", &one_dim, &doubles, 0, NODRIX_E_TYPE, "clip_boxes: float64"},
        {"missing array", &good, nullptr, 1, NODRIX_E_TYPE, "clip_boxes: None"},
        {"rows too short", &narrow, &good, 1, NODRIX_E_VALUE, "img_boxes: rows of 3 values"},
        {"result too short", &good, &good, 0, NODRIX_E_VALUE, "result holds 0 entries; expected 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t out[4] = {7, 7, 7, 7};
        const Call r = find_best(c.a, c.b, out, c.result_length);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.message.find(c.message_part), std::string::npos) << r.message;
    }
}

TEST(NodrixBoundary, EmptyRowsAreAccepted)
{
    const std::vector<float> none;
    const std::vector<float> one = {0, 0, 10, 10};
    const nodrix_array empty = f32_rows(none, 4);
    const nodrix_array single = f32_rows(one, 4);
    int32_t out[1] = {7};
    EXPECT_EQ(find_best(&empty, &single, out, 0).status, NODRIX_OK);
    EXPECT_EQ(find_best(&single, &empty, out, 1).status, NODRIX_OK);
    EXPECT_EQ(out[0], -1);
}

TEST(NodrixBoundary, MessageIsCutAtACodePointAndTerminated)
{
    const nodrix_module_init_fn init = nodrix_init_for_tests();
    ASSERT_NE(init, nullptr);
    const nodrix_module *m = nullptr;
    // "…version is é": the cut must not split the two bytes of "é".
    const std::string host = "9.9 \xC3\xA9\xC3\xA9";
    std::string full(512, '\0');
    ASSERT_EQ(init(host.c_str(), &m, full.data(), full.size()), NODRIX_E_IMPORT);
    const size_t len = std::strlen(full.c_str());
    for (size_t cap = 1; cap <= len + 1; ++cap) {
        std::string buf(cap + 4, 'X');
        init(host.c_str(), &m, buf.data(), cap);
        const size_t got = std::strlen(buf.c_str());
        ASSERT_LT(got, cap);
        EXPECT_EQ(full.compare(0, got, buf, 0, got), 0);
        if (got > 0) {
            EXPECT_NE(static_cast<unsigned char>(buf[got - 1]), 0xC3u) << cap;
        }
    }
}
