// The studio viewer's maps and environment: image files and environment images
// to OpenGL textures. A failed upload never replaces the texture in use.

#include "ui/viewer/shader_studio_viewer_widget.h"

#include "core/hdr/hdr_loader.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/prepared_images.h"

#include <QFileInfo>
#include <QImage>
#include <QOpenGLContext>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RGB16F
#define GL_RGB16F 0x881B
#endif

namespace zentile {

namespace {

constexpr const char *kTag = "[ShaderViewer]";

// The texture's pixels: the image's bottom row becomes v = 0.
QImage texture_pixels(const QImage &file_image, bool single_channel)
{
    const QImage flipped = flip_vertical(file_image);
    return single_channel ? to_grey(flipped) : to_rgba(flipped);
}

// The next mipmap level: half the size (at least 1), each pixel the rounded mean
// of the 2 x 2 pixels it covers (the last row or column repeated on odd sizes).
QImage half_level(const QImage &src)
{
    const int w = src.width(), h = src.height();
    const int dw = std::max(1, w / 2), dh = std::max(1, h / 2);
    const int channels = src.depth() / 8;
    QImage dst(dw, dh, src.format());
    for (int y = 0; y < dh; ++y) {
        const uchar *r0 = src.constScanLine(std::min(2 * y, h - 1));
        const uchar *r1 = src.constScanLine(std::min(2 * y + 1, h - 1));
        uchar *out = dst.scanLine(y);
        for (int x = 0; x < dw; ++x) {
            const int x0 = std::min(2 * x, w - 1) * channels;
            const int x1 = std::min(2 * x + 1, w - 1) * channels;
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = static_cast<uchar>(
                    (r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
        }
    }
    return dst;
}

// Every level of the texture, down to 1 x 1, made on the CPU: no mipmap
// generation (a blit program to build) on the GUI thread.
std::vector<QImage> texture_levels(QImage level0)
{
    std::vector<QImage> levels;
    levels.push_back(std::move(level0));
    while (levels.back().width() > 1 || levels.back().height() > 1)
        levels.push_back(half_level(levels.back()));
    return levels;
}


// Forgets errors left by earlier calls, so that check_gl sees only its own.
void clear_gl_errors(QOpenGLFunctions &gl)
{
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

// OpenGL reports failures only through glGetError.
void check_gl(QOpenGLFunctions &gl, const std::string &what)
{
    const GLenum error = gl.glGetError();
    if (error != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
        throw Error(std::string("OpenGL error ") + code + " while " + what);
    }
}

void check_texture_size(QOpenGLFunctions &gl, int width, int height)
{
    GLint max_size = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width > max_size || height > max_size)
        throw Error("image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " exceeds the largest texture of " + std::to_string(max_size));
}

} // namespace

void prepare_texture_image(const QString &path, bool single_channel)
{
    const FileStamp read = file_stamp(path);
    const QImage file_image = read_image_file(path);
    if (!file_image.isNull())
        keep_prepared_levels(path, single_channel ? PreparedKind::Grey : PreparedKind::Rgba,
                             texture_levels(texture_pixels(file_image, single_channel)), read);
}

void ShaderStudioViewerWidget::_delete_texture(GLuint &texture)
{
    if (texture) {
        glDeleteTextures(1, &texture);
        texture = 0;
    }
}

// Makes the context current unless it already is (inside a paint), and releases it
// only then.
class ShaderStudioViewerWidget::CurrentContext
{
public:
    explicit CurrentContext(ShaderStudioViewerWidget &w)
        : _w(w), _was_current(QOpenGLContext::currentContext() == w.context())
    {
        if (!_was_current)
            _w.makeCurrent();
    }
    ~CurrentContext()
    {
        if (!_was_current)
            _w.doneCurrent();
    }
    CurrentContext(const CurrentContext &) = delete;
    CurrentContext &operator=(const CurrentContext &) = delete;

private:
    ShaderStudioViewerWidget &_w;
    bool _was_current;
};

GLuint ShaderStudioViewerWidget::_load_image_tex(const QString &path, bool single_channel)
{
    std::vector<QImage> levels = take_prepared_levels(path,
                                                      single_channel ? PreparedKind::Grey : PreparedKind::Rgba);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !isValid() || !_gl_ready)
        return 0;
    const CurrentContext current(*this);
    GLuint texture = 0;
    try {
        if (levels.empty()) {
            const QImage file_image = read_image_file(path);
            if (file_image.isNull())
                throw Error("cannot read the image " + u8(path));
            levels = texture_levels(texture_pixels(file_image, single_channel));
        }
        check_texture_size(*this, levels.front().width(), levels.front().height());

        clear_gl_errors(*this);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const GLint internal = single_channel ? GL_R8 : GL_RGBA;
        const GLenum format = single_channel ? GL_RED : GL_RGBA;
        // QImage rows may be padded; the row length in pixels tells OpenGL their stride.
        const int channels = single_channel ? 1 : 4;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (size_t level = 0; level < levels.size(); ++level) {
            const QImage &img = levels[level];
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(img.bytesPerLine() / channels));
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), internal, img.width(), img.height(), 0,
                         format, GL_UNSIGNED_BYTE, img.constBits());
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamped as the exported materials are: the label shows once, its edge beyond.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        check_gl(*this, "uploading " + u8(path));
    } catch (const std::exception &e) {
        log_line(kTag, std::string("tex: ") + e.what());
        _delete_texture(texture);
    }
    return texture;
}

bool ShaderStudioViewerWidget::_replace_map(Map map, GLuint texture)
{
    if (!texture)
        return false;
    if (isValid()) {
        const CurrentContext current(*this);
        _delete_texture(_textures[static_cast<size_t>(map)]);
    }
    _textures[static_cast<size_t>(map)] = texture;
    return true;
}

void ShaderStudioViewerWidget::_queue_map(Map map, const QString &path)
{
    // Without a context, or before the first showing (a context made ahead), nothing
    // is kept (as a failed upload keeps the map in use).
    if (path.isEmpty() || !isValid() || !_gl_ready || !_shown)
        return;
    _pending_maps[static_cast<size_t>(map)] = path;
    if (_upload_posted)
        return;
    _upload_posted = true;
    QTimer::singleShot(0, this, [this] { _upload_next_map(); });
}

bool ShaderStudioViewerWidget::_upload_one_pending()
{
    for (size_t m = 0; m < _pending_maps.size(); ++m) {
        if (_pending_maps[m].isEmpty())
            continue;
        const QString path = std::exchange(_pending_maps[m], QString());
        const auto map = static_cast<Map>(m);
        const bool single = map != Albedo && map != Emission;
        _replace_map(map, _load_image_tex(path, single));
        return true;
    }
    return false;
}

void ShaderStudioViewerWidget::_upload_next_map()
{
    _upload_posted = false;
    if (!_upload_one_pending())
        return;
    const bool more = std::any_of(_pending_maps.begin(), _pending_maps.end(),
                                  [](const QString &p) { return !p.isEmpty(); });
    if (more) {
        // one upload per turn of the event loop
        _upload_posted = true;
        QTimer::singleShot(0, this, [this] { _upload_next_map(); });
    } else {
        // the view shows the maps once all are in
        update();
    }
}

void ShaderStudioViewerWidget::upload_pending_maps()
{
    while (_upload_one_pending()) {
    }
}

void ShaderStudioViewerWidget::update_texture(const QString &path)
{
    _queue_map(Albedo, path);
}

void ShaderStudioViewerWidget::set_metallic_texture(const QString &path)
{
    _queue_map(Metallic, path);
}

void ShaderStudioViewerWidget::set_roughness_texture(const QString &path)
{
    _queue_map(Roughness, path);
}

void ShaderStudioViewerWidget::set_advanced_textures(const QString &refl_path, const QString &coat_path,
                                                     const QString &em_path)
{
    _queue_map(Reflection, refl_path);
    _queue_map(Coating, coat_path);
    _queue_map(Emission, em_path);
    if (!_upload_posted)
        update();
}

std::pair<bool, std::optional<QString>> ShaderStudioViewerWidget::load_hdri(const QString &path)
{
    HdrLoadResult loaded = _load_hdr(path);
    if (!loaded.pixels)
        return {false, loaded.error.value_or(QStringLiteral("Load failed"))};
    if (!isValid() || !_gl_ready)
        return {false, QStringLiteral("The 3D view is not ready yet")};

    makeCurrent();
    GLuint texture = 0;
    std::pair<bool, std::optional<QString>> result{true, std::nullopt};
    try {
        // Always three float channels, rows bottom-up as the loader gives them.
        const HdrPixels &img = *loaded.pixels;
        check_texture_size(*this, img.width, img.height);
        clear_gl_errors(*this);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, img.width, img.height, 0, GL_RGB, GL_FLOAT, img.rgb.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        check_gl(*this, "uploading the environment");

        _delete_texture(_textures[Environment]);
        _textures[Environment] = texture;
        _has_hdri = true;
        update();
    } catch (const std::exception &e) {
        _delete_texture(texture);
        result = {false, QString::fromUtf8(e.what())};
    }
    doneCurrent();
    return result;
}

} // namespace zentile
