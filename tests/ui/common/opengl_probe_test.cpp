#include "ui/common/opengl_probe.h"

#include <QSurfaceFormat>

#include <gtest/gtest.h>

namespace zentile {
namespace {

QSurfaceFormat gl_format(int major, int minor, QSurfaceFormat::OpenGLContextProfile profile,
                         QSurfaceFormat::RenderableType type = QSurfaceFormat::OpenGL)
{
    QSurfaceFormat f;
    f.setVersion(major, minor);
    f.setProfile(profile);
    f.setRenderableType(type);
    return f;
}

TEST(OpenGlProbe, ContextMustOfferFixedFunctionAndGlsl120)
{
    using P = QSurfaceFormat;
    struct Case
    {
        const char *name;
        bool created;
        bool current;
        QSurfaceFormat format;
        bool usable;
    };
    const Case cases[] = {
        {"compatibility 4.5", true, true, gl_format(4, 5, P::CompatibilityProfile), true},
        {"plain 2.1", true, true, gl_format(2, 1, P::NoProfile), true},
        {"core 3.1 still has it", true, true, gl_format(3, 1, P::CoreProfile), true},
        {"core 3.2", true, true, gl_format(3, 2, P::CoreProfile), false},
        {"core 4.6", true, true, gl_format(4, 6, P::CoreProfile), false},
        {"2.0: no GLSL 1.20", true, true, gl_format(2, 0, P::NoProfile), false},
        {"OpenGL ES", true, true, gl_format(3, 2, P::NoProfile, QSurfaceFormat::OpenGLES), false},
        {"not created", false, false, gl_format(4, 5, P::CompatibilityProfile), false},
        {"not current", true, false, gl_format(4, 5, P::CompatibilityProfile), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reason = opengl_unavailable_reason(c.created, c.current, c.format);
        EXPECT_EQ(!reason.has_value(), c.usable);
        if (reason) {
            EXPECT_FALSE(reason->isEmpty());
        }
    }
}

TEST(OpenGlProbe, XvfbWithMesaOffersFixedFunction)
{
    const OpenGlProbe &probe = opengl_probe();
    EXPECT_TRUE(probe.available) << probe.error.toStdString();
    EXPECT_EQ(&opengl_probe(), &probe); // probed once
}

} // namespace
} // namespace zentile
