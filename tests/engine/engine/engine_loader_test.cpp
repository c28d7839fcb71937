// The application's loader and typed facade: absolute path beside the executable,
// first success kept, retry after failure, version refusal as a load failure, call
// failures as their own type.

#include "core/engine/engine_loader.h"
#include "core/engine/nodrix_engine.h"

#include "../../support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zentile;

// The second CI run hides the library; tests that need it loaded say so and skip.
#define SKIP_WHEN_HIDDEN()              \
    if (engine_hidden_by_environment()) \
    GTEST_SKIP() << "engine hidden by ZENTILE_ENGINE_HIDDEN, skipped"

namespace {

class EngineLoader : public ::testing::Test
{
protected:
    void SetUp() override { forget_engine_for_tests(); }
    void TearDown() override
    {
        set_engine_folder_for_tests({});
        set_engine_host_version_for_tests(NODRIX_ABI_VERSION);
        forget_engine_for_tests();
    }
};


const std::vector<engine::BoxRow> one_image = {{0, 0, 10, 10}};
const std::vector<engine::BoxRow> one_clip = {{1, 1, 9, 9}};

// A floating-point front-face offset is refused when the call is written.
template <class T>
concept RemapTakesOffset = requires(T t)
{
    engine::apply_smart_uv_remapping(std::string(), std::string(), std::span<const engine::RoiRow>(), t);
};
static_assert(RemapTakesOffset<int> && !RemapTakesOffset<double>);

} // namespace

TEST_F(EngineLoader, LooksBesideTheExecutable)
{
    EXPECT_EQ(engine_library_path(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(ZENTILE_ENGINE_FILE)));
    EXPECT_TRUE(QDir::isAbsolutePath(engine_library_path()));
}

TEST_F(EngineLoader, LoadsTheBuiltLibrary)
{
    SKIP_WHEN_HIDDEN();
    const nodrix_module &m = acquire_engine();
    EXPECT_STREQ(m.name, "nodrix");
    EXPECT_EQ(&acquire_engine(), &m);
    EXPECT_EQ(engine::find_best_clipping_paths(one_image, one_clip), (std::vector<int>{0}));
    EXPECT_EQ(engine::match_manifest_clips_to_images(one_clip, one_image), (std::vector<int>{0}));
}

TEST_F(EngineLoader, MissingLibraryFailsAndALaterRequestSucceeds)
{
    SKIP_WHEN_HIDDEN();
    const QString dir = test::test_output_dir();
    set_engine_folder_for_tests(dir);
    EXPECT_THROW((void)acquire_engine(), EngineLoadError);
    EXPECT_THROW((void)engine::find_best_clipping_paths(one_image, one_clip), EngineLoadError);
    EXPECT_FALSE(engine_available());

    const QString target = QDir(dir).filePath(QStringLiteral(ZENTILE_ENGINE_FILE));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NODRIX_LIBRARY_PATH), target));
    EXPECT_EQ(engine::find_best_clipping_paths(one_image, one_clip), (std::vector<int>{0}));

    // Kept: removing the file changes nothing for this process.
    ASSERT_TRUE(QFile::remove(target));
    EXPECT_NO_THROW((void)acquire_engine());
    EXPECT_EQ(engine::match_manifest_clips_to_images(one_clip, one_image), (std::vector<int>{0}));
}

TEST_F(EngineLoader, MismatchedVersionIsALoadFailure)
{
    SKIP_WHEN_HIDDEN();
    for (const char *host : {"1.00", "1.1", "0.9", "2.0"}) {
        SCOPED_TRACE(host);
        forget_engine_for_tests();
        set_engine_host_version_for_tests(host);
        try {
            (void)acquire_engine();
            ADD_FAILURE() << "loaded";
        } catch (const EngineLoadError &e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("built for version " NODRIX_ABI_VERSION), std::string::npos) << what;
            EXPECT_NE(what.find(std::string("version is ") + host), std::string::npos) << what;
        }
    }
    // Not kept: the next request with a matching version loads.
    set_engine_host_version_for_tests(NODRIX_ABI_VERSION ".3");
    EXPECT_NO_THROW((void)acquire_engine());
}

TEST_F(EngineLoader, RelativeFolderIsRefused)
{
    set_engine_folder_for_tests(QStringLiteral("bin"));
    EXPECT_THROW((void)acquire_engine(), EngineLoadError);
}

TEST_F(EngineLoader, HiddenByEnvironmentActsAsMissing)
{
    const QByteArray old = qgetenv("ZENTILE_ENGINE_HIDDEN");
    qputenv("ZENTILE_ENGINE_HIDDEN", "1");
    EXPECT_THROW((void)acquire_engine(), EngineLoadError);
    EXPECT_FALSE(engine_available());
    qputenv("ZENTILE_ENGINE_HIDDEN", old);
    if (!engine_hidden_by_environment()) {
        EXPECT_TRUE(engine_available());
    }
}

TEST_F(EngineLoader, CallFailuresAreCallErrors)
{
    SKIP_WHEN_HIDDEN();
    const std::vector<std::array<float, 3>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<int32_t> indices = {0, 1, 3};
    const std::vector<int32_t> counts = {3};
    const nodrix_gl_functions none{};
    try {
        engine::draw_mesh_opengl(points, indices, counts, {}, {}, 0, false, false, none);
        ADD_FAILURE() << "drew";
    } catch (const EngineCallError &e) {
        EXPECT_EQ(e.kind(), NODRIX_E_TYPE);
        EXPECT_NE(std::string(e.what()).find("GL entry point table"), std::string::npos);
    }
}

TEST_F(EngineLoader, FacadeRoundsBoxesToFloat32)
{
    SKIP_WHEN_HIDDEN();
    // 5 - 1e-10 rounds to 5.0f: the clip then lies exactly half on the image,
    // which the manifest rule does not accept.
    const std::vector<engine::BoxRow> clip = {{0, 0, 10, 10}};
    const std::vector<engine::BoxRow> image = {{5 - 1e-10, 0, 15, 10}};
    EXPECT_EQ(engine::match_manifest_clips_to_images(clip, image), (std::vector<int>{-1}));
    EXPECT_EQ(engine::find_best_clipping_paths(image, clip), (std::vector<int>{0}));
}
