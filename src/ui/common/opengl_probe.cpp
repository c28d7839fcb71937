#include "ui/common/opengl_probe.h"

#include "core/util/log.h"
#include "core/util/text.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <exception>
#include <stdexcept>

namespace zentile {

namespace {

// Platforms that cannot show a QOpenGLWidget even when a context can be made
// (showing one there crashes in the backing store's flush).
bool platform_without_gl_widgets()
{
    const QString name = QGuiApplication::platformName();
    for (const char *p : {"offscreen", "minimal", "vnc", "linuxfb"})
        if (name == QLatin1String(p))
            return true;
    return false;
}

OpenGlProbe run_probe()
{
    OpenGlProbe probe;
    try {
        if (platform_without_gl_widgets())
            throw std::runtime_error("the " + u8(QGuiApplication::platformName()) +
                                     " platform cannot show OpenGL widgets");
        // The compatibility profile is asked for here only; the default format stays.
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        QOffscreenSurface surface;
        surface.setFormat(format);
        surface.create();
        QOpenGLContext context;
        context.setFormat(format);
        const bool created = surface.isValid() && context.create();
        const bool current = created && context.makeCurrent(&surface);
        const auto reason = opengl_unavailable_reason(created, current, context.format());
        if (current)
            context.doneCurrent();
        probe.available = !reason;
        probe.error = reason.value_or(QString());
    } catch (const std::exception &e) {
        probe.available = false;
        probe.error = QString::fromUtf8(e.what());
    }
    if (!probe.available)
        log_line("[Zentile]",
                 "ProductThumbnailWidget: OpenGL unavailable (" + u8(probe.error) + "), using label fallback");
    return probe;
}

} // namespace

const OpenGlProbe &opengl_probe()
{
    static const OpenGlProbe probe = run_probe();
    return probe;
}

std::optional<QString> opengl_unavailable_reason(bool created, bool made_current, const QSurfaceFormat &format)
{
    if (!created)
        return QStringLiteral("no OpenGL context could be created");
    if (!made_current)
        return QStringLiteral("the OpenGL context could not be made current");
    if (format.renderableType() == QSurfaceFormat::OpenGLES)
        return QStringLiteral("OpenGL ES has no fixed-function pipeline");
    const auto version = format.version();
    if (version < qMakePair(2, 1))
        return QStringLiteral("OpenGL %1.%2 has no GLSL 1.20").arg(version.first).arg(version.second);
    if (format.profile() == QSurfaceFormat::CoreProfile && version >= qMakePair(3, 2))
        return QStringLiteral("OpenGL %1.%2 core profile has no fixed-function pipeline")
            .arg(version.first)
            .arg(version.second);
    return std::nullopt;
}

} // namespace zentile
