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

#include <cstdio>
#include <exception>
#include <string>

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
    const QImage file_image = read_image_file(path);
    if (!file_image.isNull())
        keep_prepared_image(path, single_channel ? PreparedKind::Grey : PreparedKind::Rgba,
                            texture_pixels(file_image, single_channel));
}

void ShaderStudioViewerWidget::_delete_texture(GLuint &texture)
{
    if (texture) {
        glDeleteTextures(1, &texture);
        texture = 0;
    }
}

GLuint ShaderStudioViewerWidget::_load_image_tex(const QString &path, bool single_channel)
{
    QImage img = take_prepared_image(path, single_channel ? PreparedKind::Grey : PreparedKind::Rgba);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !isValid() || !_gl_ready)
        return 0;
    makeCurrent();
    GLuint texture = 0;
    try {
        if (img.isNull()) {
            const QImage file_image = read_image_file(path);
            if (file_image.isNull())
                throw Error("cannot read the image " + u8(path));
            img = texture_pixels(file_image, single_channel);
        }
        check_texture_size(*this, img.width(), img.height());

        clear_gl_errors(*this);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const GLint internal = single_channel ? GL_R8 : GL_RGBA;
        const GLenum format = single_channel ? GL_RED : GL_RGBA;
        // QImage rows may be padded; the row length in pixels tells OpenGL their stride.
        const int channels = single_channel ? 1 : 4;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(img.bytesPerLine() / channels));
        glTexImage2D(GL_TEXTURE_2D, 0, internal, img.width(), img.height(), 0, format, GL_UNSIGNED_BYTE,
                     img.constBits());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glGenerateMipmap(GL_TEXTURE_2D);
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
    doneCurrent();
    return texture;
}

bool ShaderStudioViewerWidget::_replace_map(Map map, GLuint texture)
{
    if (!texture)
        return false;
    if (isValid()) {
        makeCurrent();
        _delete_texture(_textures[static_cast<size_t>(map)]);
        doneCurrent();
    }
    _textures[static_cast<size_t>(map)] = texture;
    return true;
}

void ShaderStudioViewerWidget::update_texture(const QString &path)
{
    if (_replace_map(Albedo, _load_image_tex(path, false)))
        update();
}

void ShaderStudioViewerWidget::set_metallic_texture(const QString &path)
{
    if (_replace_map(Metallic, _load_image_tex(path, true)))
        update();
}

void ShaderStudioViewerWidget::set_roughness_texture(const QString &path)
{
    if (_replace_map(Roughness, _load_image_tex(path, true)))
        update();
}

void ShaderStudioViewerWidget::set_advanced_textures(const QString &refl_path, const QString &coat_path,
                                                     const QString &em_path)
{
    _replace_map(Reflection, _load_image_tex(refl_path, true));
    _replace_map(Coating, _load_image_tex(coat_path, true));
    _replace_map(Emission, _load_image_tex(em_path, false));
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
