#pragma once
// The start-up check for OpenGL: the product thumbnail draws with the fixed-function
// pipeline and falls back to a label when the display cannot offer it.

#include <QString>

#include <optional>

class QSurfaceFormat;

namespace zentile {

struct OpenGlProbe
{
    bool available = false;
    QString error; // why not, when unavailable
};

// Creates one OpenGL context on an off-screen surface, once per process (GUI thread,
// after the application object exists). On failure prints
// "[Zentile] ProductThumbnailWidget: OpenGL unavailable (<error>), using label fallback".
const OpenGlProbe &opengl_probe();

// Why a context cannot serve the thumbnail, or no value when it can: it must have been
// created and made current, and offer the fixed-function pipeline and GLSL 1.20
// (OpenGL 2.1 or later, and not a core profile of 3.2 or later).
[[nodiscard]] std::optional<QString> opengl_unavailable_reason(bool created, bool made_current,
                                                               const QSurfaceFormat &format);

} // namespace zentile
