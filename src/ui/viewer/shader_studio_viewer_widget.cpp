#include "ui/viewer/shader_studio_viewer_widget.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "ui/viewer/pbr_shaders.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace zentile {

namespace {

constexpr const char *kTag = "[ShaderViewer]";

std::string info_log(QOpenGLFunctions &gl, GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports includes the terminating null and is 0 when there is no log. The
    // buffer gets at least one byte, and the resize below cuts it to the characters written,
    // without the null.
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (program)
        gl.glGetProgramInfoLog(object, length, &written, text.data());
    else
        gl.glGetShaderInfoLog(object, length, &written, text.data());
    text.resize(static_cast<size_t>(std::max(written, 0)));
    return text;
}

// Runs a toolkit callback's body; a failure is printed and goes no further.
template <class Fn>
void guarded_gl(const char *what, Fn &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        log_line(kTag, std::string(what) + " failed: " + e.what());
    }
}

} // namespace

ShaderStudioViewerWidget::ShaderStudioViewerWidget(QWidget *parent) : QOpenGLWidget(parent)
{
    rotation_x = 20.0;
    rotation_y = -30.0;
    zoom = -5.0;
    // Makes Qt send move events with no button held too, so _last_pos keeps up with the pointer
    // between drags.
    setMouseTracking(true);
}

ShaderStudioViewerWidget::~ShaderStudioViewerWidget()
{
    // GL objects can only be deleted with their context current. A widget that was never shown has
    // no context and nothing to delete.
    if (_gl_ready && isValid()) {
        makeCurrent();
        _delete_gl_objects();
        doneCurrent();
    }
}

void ShaderStudioViewerWidget::_delete_gl_objects()
{
    for (GLuint &t : _textures)
        _delete_texture(t);
    if (_mesh_vbo)
        glDeleteBuffers(1, &_mesh_vbo);
    if (_grid_vbo)
        glDeleteBuffers(1, &_grid_vbo);
    if (_pbr_program)
        glDeleteProgram(_pbr_program);
    if (_flat_program)
        glDeleteProgram(_flat_program);
    _mesh_vbo = _grid_vbo = _pbr_program = _flat_program = 0;
}

void ShaderStudioViewerWidget::initializeGL()
{
    guarded_gl("initialisation", [this] { _initialize(); });
}

void ShaderStudioViewerWidget::_initialize()
{
    initializeOpenGLFunctions();
    _gl_ready = true;
    const auto *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    log_line(kTag, std::string("GL: ") + (version ? version : ""));
    glClearColor(0.07f, 0.07f, 0.07f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    _has_buffers = openGLFeatures().testFlag(QOpenGLFunctions::Buffers);

    _pbr_program = _compile(kPbrVertexShader, kPbrFragmentShader);
    _flat_program = _compile(kFlatVertexShader, kFlatFragmentShader);
    if (!_pbr_program || !_flat_program) {
        log_line(kTag, "Shader compile failed!");
        return;
    }
    _programs_built = true;
    _loc_pos = glGetAttribLocation(_pbr_program, "aPos");
    _loc_nrm = glGetAttribLocation(_pbr_program, "aNrm");
    _loc_uv = glGetAttribLocation(_pbr_program, "aUV");
    _flat_loc_pos = glGetAttribLocation(_flat_program, "aPos");

    const std::array<std::array<GLubyte, 4>, MapCount> defaults{{
        {200, 200, 200, 255},
        {0, 0, 0, 255},
        {128, 128, 128, 255},
        {128, 128, 128, 255},
        {0, 0, 0, 255},
        {0, 0, 0, 255},
        {220, 220, 220, 255},
    }};
    for (int m = 0; m < MapCount; ++m) {
        GLuint &t = _textures[static_cast<size_t>(m)];
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     defaults[static_cast<size_t>(m)].data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    try {
        _build_grid();
    } catch (const std::exception &e) {
        log_line(kTag, std::string("Grid VBO setup failed (non-fatal): ") + e.what());
    }
    if (_mesh.points.empty()) {
        try {
            MeshArrays cube = default_cube();
            _mesh = std::move(cube);
            _mesh_bounds = MeshBounds{{-1, -1, -1}, {1, 1, 1}};
        } catch (const std::exception &e) {
            log_line(kTag, std::string("Default cube load failed (non-fatal): ") + e.what());
        }
    }
    try {
        _rebuild_mesh_vbo();
    } catch (const std::exception &e) {
        log_line(kTag, std::string("Mesh VBO rebuild failed (non-fatal): ") + e.what());
    }
    log_line(kTag, "GLSL 1.30 ready");
}

// Gives a linked program that the caller must delete, or 0 after logging why a stage or the link
// failed.
GLuint ShaderStudioViewerWidget::_compile(const char *vertex_source, const char *fragment_source)
{
    GLuint vs = 0;
    GLuint fs = 0;
    GLuint program = 0;
    try {
        const auto stage = [&](GLenum type, const char *source, const char *label) -> GLuint {
            const GLuint shader = glCreateShader(type);
            if (!shader)
                throw Error("glCreateShader failed");
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            GLint ok = GL_FALSE;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                log_line(label, info_log(*this, shader, false));
                glDeleteShader(shader);
                return 0;
            }
            return shader;
        };
        vs = stage(GL_VERTEX_SHADER, vertex_source, "[Vert]");
        if (!vs)
            return 0;
        fs = stage(GL_FRAGMENT_SHADER, fragment_source, "[Frag]");
        if (!fs) {
            glDeleteShader(vs);
            return 0;
        }
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // Deleting an attached shader only marks it: GL frees it when the program goes, so this
        // can be done before looking at the link result.
        glDeleteShader(vs);
        glDeleteShader(fs);
        if (!ok) {
            log_line("[Link]", info_log(*this, program, true));
            glDeleteProgram(program);
            return 0;
        }
        return program;
    } catch (const std::exception &e) {
        log_line("[Compile]", e.what());
        return 0;
    }
}

void ShaderStudioViewerWidget::_build_grid()
{
    if (!_has_buffers)
        throw Error("no buffer objects");
    std::vector<float> points;
    // Each i gives one line along z and one along x on the plane y = -1. From -10 to 10 that is 21
    // steps of 4 points: 84 vertices in 252 floats.
    for (int i = -10; i <= 10; ++i) {
        const auto f = static_cast<float>(i);
        points.insert(points.end(), {f, -1, -10, f, -1, 10, -10, -1, f, 10, -1, f});
    }
    glGenBuffers(1, &_grid_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, _grid_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(float)), points.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _grid_vertex_count = static_cast<int>(points.size() / 3);
}

void ShaderStudioViewerWidget::_rebuild_mesh_vbo()
{
    if (!_has_buffers) {
        _mesh_vertex_count = 0;
        return;
    }
    const std::vector<float> records = _build_triangles(_mesh.view(), _smooth_normals);
    const int count = static_cast<int>(records.size() / kRecordFloats);
    if (count == 0) {
        _mesh_vertex_count = 0; // an existing buffer stays but is not drawn
        return;
    }
    if (!_mesh_vbo)
        glGenBuffers(1, &_mesh_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, _mesh_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.size() * sizeof(float)), records.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _mesh_vertex_count = count;
}

void ShaderStudioViewerWidget::showEvent(QShowEvent *event)
{
    _shown = true;
    QOpenGLWidget::showEvent(event);
}

void ShaderStudioViewerWidget::resizeGL(int w, int h)
{
    // Qt gives the size in logical pixels while GL counts physical ones: a width of 640 at a ratio
    // of 1.5 becomes 960.
    const qreal dpr = devicePixelRatioF();
    glViewport(0, 0, static_cast<int>(w * dpr), static_cast<int>(h * dpr));
}

void ShaderStudioViewerWidget::paintGL()
{
    guarded_gl("paint", [this] {
        // a paint before the queued uploads ran shows every map already asked for
        upload_pending_maps();
        _paint();
    });
}

void ShaderStudioViewerWidget::_paint()
{
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glClearColor(0.07f, 0.07f, 0.07f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!_programs_built)
        return;

    const int w = std::max(1, width());
    const int h = std::max(1, height());
    const qreal dpr = devicePixelRatioF();
    const auto rx = static_cast<float>(rotation_x);
    const auto ry = static_cast<float>(rotation_y);
    const Mat4f view = multiply(multiply(multiply(_t(0, 0, static_cast<float>(zoom)), _rx(rx)), _ry(ry)),
                                _t(static_cast<float>(-model_center[0]), static_cast<float>(-model_center[1]),
                                   static_cast<float>(-model_center[2])));
    const Mat4f proj = _perspective(45.0f, static_cast<float>(w) / static_cast<float>(h), 0.01f, 1000.0f);
    const Mat4f mvp = multiply(proj, view);
    const std::optional<Mat4f> inverse = inverse_matrix(view);
    const std::array<float, 3> cam = inverse
                                         ? std::array<float, 3>{(*inverse)[12], (*inverse)[13], (*inverse)[14]}
                                         : std::array<float, 3>{0, 0, 5};

    if (_mesh_vertex_count > 0 && _mesh_vbo) {
        glUseProgram(_pbr_program);
        const Mat4f identity = identity_matrix<float>();
        glUniformMatrix4fv(glGetUniformLocation(_pbr_program, "uMVP"), 1, GL_FALSE, mvp.data());
        glUniformMatrix4fv(glGetUniformLocation(_pbr_program, "uM"), 1, GL_FALSE, identity.data());
        glUniform3f(glGetUniformLocation(_pbr_program, "uCam"), cam[0], cam[1], cam[2]);
        glUniform1f(glGetUniformLocation(_pbr_program, "uHDRIIntensity"), static_cast<float>(_hdri_intensity));
        glUniform1f(glGetUniformLocation(_pbr_program, "uHDRIRotation"), static_cast<float>(_hdri_rotation));
        glUniform1i(glGetUniformLocation(_pbr_program, "uHasHDRI"), _has_hdri ? 1 : 0);
        glUniform1f(glGetUniformLocation(_pbr_program, "uReflectIntensity"),
                    static_cast<float>(_reflect_intensity));
        static constexpr const char *kSamplers[MapCount] = {"uAlbedo",     "uMetallic", "uRoughness",
                                                            "uReflection", "uCoating",  "uEmission",
                                                            "uHDRI"};
        for (int unit = 0; unit < MapCount; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, _textures[static_cast<size_t>(unit)]);
            glUniform1i(glGetUniformLocation(_pbr_program, kSamplers[unit]), unit);
        }
        glActiveTexture(GL_TEXTURE0);

        glBindBuffer(GL_ARRAY_BUFFER, _mesh_vbo);
        const GLsizei stride = kRecordFloats * sizeof(float);
        const std::array<std::pair<GLint, int>, 3> attributes{{{_loc_pos, 0}, {_loc_nrm, 12}, {_loc_uv, 24}}};
        for (size_t a = 0; a < attributes.size(); ++a) {
            const auto [location, offset] = attributes[a];
            if (location < 0)
                continue;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), a == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void *>(static_cast<quintptr>(offset)));
        }
        glDrawArrays(GL_TRIANGLES, 0, _mesh_vertex_count);
        for (const auto &[location, offset] : attributes) {
            if (location >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(location));
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    glUseProgram(_flat_program);
    glUniformMatrix4fv(glGetUniformLocation(_flat_program, "uMVP"), 1, GL_FALSE, mvp.data());
    glUniform4f(glGetUniformLocation(_flat_program, "uColor"), 0.2f, 0.2f, 0.2f, 1.0f);
    if (_grid_vbo && _grid_vertex_count > 0 && _flat_loc_pos >= 0) {
        glBindBuffer(GL_ARRAY_BUFFER, _grid_vbo);
        glEnableVertexAttribArray(static_cast<GLuint>(_flat_loc_pos));
        glVertexAttribPointer(static_cast<GLuint>(_flat_loc_pos), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_LINES, 0, _grid_vertex_count);
        glDisableVertexAttribArray(static_cast<GLuint>(_flat_loc_pos));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    if (_has_buffers) {
        const int s = static_cast<int>(80 * dpr);
        glViewport(0, 0, s, s);
        _draw_axes(multiply(multiply(multiply(_perspective(45.0f, 1.0f, 0.1f, 100.0f), _t(0, 0, -3)), _rx(rx)),
                            _ry(ry)));
    }
    glViewport(0, 0, static_cast<int>(w * dpr), static_cast<int>(h * dpr));
    glUseProgram(0);
}

void ShaderStudioViewerWidget::_draw_axes(const Mat4f &mvp)
{
    if (_flat_loc_pos < 0)
        return;
    glUseProgram(_flat_program);
    glUniformMatrix4fv(glGetUniformLocation(_flat_program, "uMVP"), 1, GL_FALSE, mvp.data());
    const GLint color = glGetUniformLocation(_flat_program, "uColor");
    struct Axis
    {
        std::array<float, 6> line;
        std::array<float, 4> rgba;
    };
    const Axis axes[] = {{{0, 0, 0, 1, 0, 0}, {1.0f, 0.2f, 0.2f, 1}},
                         {{0, 0, 0, 0, 1, 0}, {0.2f, 1.0f, 0.2f, 1}},
                         {{0, 0, 0, 0, 0, 1}, {0.2f, 0.4f, 1.0f, 1}}};
    const auto loc = static_cast<GLuint>(_flat_loc_pos);
    for (const Axis &axis : axes) {
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(axis.line), axis.line.data(), GL_STREAM_DRAW);
        glUniform4f(color, axis.rgba[0], axis.rgba[1], axis.rgba[2], axis.rgba[3]);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_LINES, 0, 2);
        glDisableVertexAttribArray(loc);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
    }
}

// Both values are uniforms sent at each paint, so a repaint is enough and no buffer is rebuilt.
void ShaderStudioViewerWidget::set_hdri_params(double intensity, double rotation_norm)
{
    _hdri_intensity = intensity;
    _hdri_rotation = rotation_norm;
    update();
}

void ShaderStudioViewerWidget::set_reflect_intensity(double value)
{
    _reflect_intensity = value;
    update();
}

void ShaderStudioViewerWidget::set_smooth_normals(bool smooth)
{
    _smooth_normals = smooth;
    // Normals are part of the vertex records, so the whole buffer has to be rebuilt and not just
    // redrawn.
    on_mesh_updated();
}

void ShaderStudioViewerWidget::on_mesh_updated()
{
    // Before initialisation there is nothing to upload into; the data waits in the members until
    // _initialize() picks it up. Afterwards the context must be made current, because this runs
    // outside Qt's paint calls.
    if (_programs_built && isValid()) {
        makeCurrent();
        try {
            _rebuild_mesh_vbo();
        } catch (const std::exception &e) {
            log_line(kTag, std::string("Mesh VBO rebuild failed (non-fatal): ") + e.what());
        }
        doneCurrent();
    }
    update();
}

void ShaderStudioViewerWidget::frame_scene()
{
    if (!_mesh_bounds)
        return;
    const MeshBounds &b = *_mesh_bounds;
    double extent = 0;
    for (int i = 0; i < 3; ++i) {
        const auto a = static_cast<size_t>(i);
        model_center[a] = (b.min[a] + b.max[a]) / 2.0;
        extent = std::max(extent, b.max[a] - b.min[a]);
    }
    zoom = -std::max(extent * 1.4, 0.5);
    update();
}

void ShaderStudioViewerWidget::mousePressEvent(QMouseEvent *event)
{
    _last_pos = event->position();
}

void ShaderStudioViewerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!_last_pos)
        return;
    const QPointF pos = event->position();
    const double dx = pos.x() - _last_pos->x();
    const double dy = pos.y() - _last_pos->y();
    const Qt::MouseButtons buttons = event->buttons();
    // With several buttons held, left wins over middle and middle over right.
    const DragButton button = (buttons & Qt::LeftButton)     ? DragButton::Left
                              : (buttons & Qt::MiddleButton) ? DragButton::Middle
                              : (buttons & Qt::RightButton)  ? DragButton::Right
                                                             : DragButton::None;
    if (drag(button, event->modifiers().testFlag(Qt::AltModifier), dx, dy))
        update();
    // Stored whether or not a button is down, so each delta covers just the step since the
    // previous event.
    _last_pos = pos;
}

void ShaderStudioViewerWidget::wheelEvent(QWheelEvent *event)
{
    wheel(event->angleDelta().y());
    update();
}

} // namespace zentile
