// The application's remapper entry: engine first, its own path only when the engine
// cannot be loaded, the output in the private temporary folder, ROI forms and the
// console lines of its own path.

#include "core/geometry/box_unwrap_remapper.h"

#include "core/engine/engine_loader.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/paths.h"

#include "../../support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zentile;

namespace {

class LogCapture
{
public:
    LogCapture()
    {
        set_log_sink([this](const std::string &l) { lines.push_back(l); });
    }
    ~LogCapture() { set_log_sink({}); }
    std::vector<std::string> lines;
};

QString box_fixture()
{
    return QStringLiteral(ZENTILE_FIXTURES_DIR "/uv_remap/box.obj");
}

const std::vector<NormRect> four = {{0.0, 0.4, 0.3, 0.15},
                                    {0.3, 0.4, 0.2, 0.15},
                                    {0.5, 0.4, 0.3, 0.15},
                                    {0.8, 0.4, 0.2, 0.15}};

template <class T>
concept RemapTakesOffset = requires(T t)
{
    apply_smart_uv_remapping(QString(), std::vector<RoiItem>(), t);
};
static_assert(RemapTakesOffset<int> && !RemapTakesOffset<double> && !RemapTakesOffset<float>);

} // namespace

TEST(BoxUnwrapRemapper, EngineFirstElseTheApplicationsPath)
{
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/box.obj"), test::read_file(box_fixture()));
    LogCapture log;
    const QString out = apply_smart_uv_remapping(in, {four.begin(), four.end()}, 0);
    EXPECT_EQ(out, QDir(private_temp_dir()).filePath(QStringLiteral("zt_remapped_box_box.obj")));
    const QByteArray text = test::read_file(out);
    if (engine_available()) {
        EXPECT_TRUE(text.startsWith("# Zentile Smart UV Remapper (nodrix native engine)\n"));
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0].rfind("UV_MAPPER: \xF0\x9F\x9A\x80 USING ULTRA-FAST", 0), 0u);
        EXPECT_EQ(log.lines.size(), 1u);
    } else {
        EXPECT_TRUE(text.startsWith("# Zentile Smart UV Remapper\n"));
        EXPECT_EQ(text, test::read_file(
                            QStringLiteral(ZENTILE_FIXTURES_DIR "/uv_remap/box_application_expected.obj")));
        EXPECT_EQ(log.lines.front(), "UV_MAPPER: Box dims W=2.000 H=1.000 D=1.000 | front_face_offset=0");
    }
}

TEST(BoxUnwrapRemapper, EmptyRoiListReturnsTheInput)
{
    EXPECT_EQ(apply_smart_uv_remapping(QStringLiteral("/no/such/model.obj"), {}, 2),
              QStringLiteral("/no/such/model.obj"));
}

TEST(BoxUnwrapRemapper, OutputNameUsesTheBaseName)
{
    // A path with another folder style still names the output by its file name.
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/models/carton.v2.obj"),
                                        test::read_file(box_fixture()));
    LogCapture log;
    EXPECT_EQ(QFileInfo(apply_smart_uv_remapping(in, {NormRect{0, 0, 1, 1}})).fileName(),
              QStringLiteral("zt_remapped_box_carton.v2.obj"));
}

TEST(BoxUnwrapRemapper, RoiFormsGiveTheSameResult)
{
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/box.obj"), test::read_file(box_fixture()));
    std::vector<RoiItem> rects, members, maps;
    for (const NormRect &r : four) {
        rects.emplace_back(QRectF(r.x, r.y, r.w, r.h));
        members.emplace_back(r);
        maps.emplace_back(Json{{"h", r.h}, {"w", r.w}, {"y", r.y}, {"x", r.x}, {"name", "panel"}});
    }
    LogCapture log;
    QByteArray first;
    for (const auto *list : {&rects, &members, &maps}) {
        const QByteArray text = test::read_file(apply_smart_uv_remapping(in, *list, 1));
        if (first.isEmpty())
            first = text;
        EXPECT_EQ(text, first);
    }
    EXPECT_FALSE(first.isEmpty());
}

TEST(BoxUnwrapRemapper, BadRoiMapsFail)
{
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/box.obj"), test::read_file(box_fixture()));
    LogCapture log;
    try {
        (void)apply_smart_uv_remapping(in, {Json{{"x", 0.0}, {"y", 0.0}, {"w", 1.0}}});
        ADD_FAILURE() << "remapped";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("'h'"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)apply_smart_uv_remapping(in, {Json{{"x", "0"}, {"y", 0.0}, {"w", 1.0}, {"h", 1.0}}}),
                 Error);
    EXPECT_THROW((void)apply_smart_uv_remapping(in, {Json::array({0, 0, 1, 1})}), Error);
}

TEST(BoxUnwrapRemapper, EngineFailuresReachTheCaller)
{
    if (!engine_available())
        GTEST_SKIP() << "engine hidden or absent: the application's path runs instead";
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/bad.obj"),
                                        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/x 2 3\n");
    LogCapture log;
    try {
        (void)apply_smart_uv_remapping(in, {NormRect{0, 0, 1, 1}});
        ADD_FAILURE() << "remapped";
    } catch (const EngineCallError &e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
}

TEST(BoxUnwrapRemapper, ApplicationPathConsoleLines)
{
    const QString dir = test::test_output_dir();
    LogCapture log;
    (void)remap_box_uvs_in_application(box_fixture(), dir + QStringLiteral("/out.obj"),
                                       {four.begin(), four.end()}, 0);
    const std::vector<std::string> expected = {
        "UV_MAPPER: Box dims W=2.000 H=1.000 D=1.000 | front_face_offset=0",
        "UV_MAPPER: 4 ROIs: ['x=0.000 y=0.400 w=0.300 h=0.150 ratio=2.000', 'x=0.300 y=0.400 w=0.200 "
        "h=0.150 ratio=1.333', 'x=0.500 y=0.400 w=0.300 h=0.150 ratio=2.000', 'x=0.800 y=0.400 w=0.200 "
        "h=0.150 ratio=1.333']",
        "UV_MAPPER: Horizontal band: 4 ROIs, Top: 0, Bottom: 0",
        "UV_MAPPER: Side 'left': 1 faces",
        "UV_MAPPER: Side 'front': 1 faces",
        "UV_MAPPER: Side 'right': 1 faces",
        "UV_MAPPER: Side 'back': 1 faces",
        "UV_MAPPER: Side 'top': 1 faces",
        "UV_MAPPER: Side 'bottom': 1 faces",
        "UV_MAPPER: Wide ROIs (front/back): 2, Narrow ROIs (left/right): 2",
        "UV_MAPPER: Matched 'left' (3D: 1.000x1.000) -> ROI x=0.800 y=0.400 w=0.200 h=0.150 ratio=1.333",
        "UV_MAPPER: Matched 'front' (3D: 2.000x1.000) -> ROI x=0.000 y=0.400 w=0.300 h=0.150 ratio=2.000",
        "UV_MAPPER: Matched 'right' (3D: 1.000x1.000) -> ROI x=0.300 y=0.400 w=0.200 h=0.150 ratio=1.333",
        "UV_MAPPER: Matched 'back' (3D: 2.000x1.000) -> ROI x=0.500 y=0.400 w=0.300 h=0.150 ratio=2.000",
        "UV_MAPPER: Generated 24 UV coordinates",
        "UV_MAPPER: DIAGNOSTIC 'left' (1 faces): U=[0.8000, 1.0000] V=[0.4500, 0.6000] | ROI x=0.800 w=0.200",
        "UV_MAPPER: DIAGNOSTIC 'front' (1 faces): U=[0.0000, 0.3000] V=[0.4500, 0.6000] | ROI x=0.000 w=0.300",
        "UV_MAPPER: DIAGNOSTIC 'right' (1 faces): U=[0.3000, 0.5000] V=[0.4500, 0.6000] | ROI x=0.300 w=0.200",
        "UV_MAPPER: DIAGNOSTIC 'back' (1 faces): U=[0.5000, 0.8000] V=[0.4500, 0.6000] | ROI x=0.500 w=0.300",
        "UV_MAPPER: DIAGNOSTIC 'top' (1 faces): U=[0.5000, 0.5010] V=[0.4990, 0.5000] | NO ROI",
        "UV_MAPPER: DIAGNOSTIC 'bottom' (1 faces): U=[0.5000, 0.5010] V=[0.4990, 0.5000] | NO ROI",
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(BoxUnwrapRemapper, TopAndBottomLinesAndEmptySides)
{
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/tri.obj"),
                                        "v 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::vector<RoiItem> cross = {NormRect{0.0, 0.45, 0.2, 0.1}, NormRect{0.2, 0.45, 0.1, 0.1},
                                        NormRect{0.3, 0.45, 0.2, 0.1}, NormRect{0.5, 0.45, 0.1, 0.1},
                                        NormRect{0.0, 0.25, 0.2, 0.2}, NormRect{0.0, 0.6, 0.2, 0.2}};
    LogCapture log;
    (void)remap_box_uvs_in_application(in, dir + QStringLiteral("/out.obj"), cross, 0);
    const auto has = [&](const std::string &l) {
        return std::find(log.lines.begin(), log.lines.end(), l) != log.lines.end();
    };
    EXPECT_TRUE(has("UV_MAPPER: Horizontal band: 4 ROIs, Top: 1, Bottom: 1"));
    EXPECT_TRUE(has("UV_MAPPER: Matched 'top' -> ROI x=0.000 y=0.250 w=0.200 h=0.200"));
    EXPECT_TRUE(has("UV_MAPPER: Matched 'bottom' -> ROI x=0.000 y=0.600 w=0.200 h=0.200"));
    EXPECT_TRUE(has("UV_MAPPER: DIAGNOSTIC 'top': no faces"));
}
