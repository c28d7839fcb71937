#include "ui/viewport/usd_viewer_widget.h"

#include "core/engine/nodrix_engine.h"
#include "core/usd/file_groups.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/prepared_images.h"
#include "ui/viewport/mesh_fallback_drawing.h"

#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zentile {

namespace {

void debug(const std::string &text)
{
    log_line("DEBUG:", text);
}

void vertex(const std::array<double, 3> &p)
{
    glVertex3d(p[0], p[1], p[2]);
}

DragButton drag_button(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        return DragButton::Left;
    if (buttons & Qt::MiddleButton)
        return DragButton::Middle;
    if (buttons & Qt::RightButton)
        return DragButton::Right;
    return DragButton::None;
}

} // namespace

USDViewerWidget::USDViewerWidget(QWidget *parent, bool preview) : QOpenGLWidget(parent), _preview_only(preview)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

USDViewerWidget::~USDViewerWidget()
{
    if ((_texture_id || _warm_texture) && isValid()) {
        makeCurrent();
        delete_texture();
        if (_warm_texture) {
            const GLuint id = *_warm_texture;
            glDeleteTextures(1, &id);
        }
        doneCurrent();
    }
}

QStringList USDViewerWidget::get_3d_file_groups(const QString &file_path)
{
    QStringList out;
    for (const std::string &g : zentile::get_3d_file_groups(file_path))
        out << qs(g);
    return out;
}

void USDViewerWidget::load_usd(const QString &file_path, const QStringList &selected_groups,
                               const std::vector<RoiItem> &multi_roi_rects, int front_face_offset)
{
    _loaded_path = file_path;
    _loaded_groups = selected_groups;
    std::vector<std::string> groups;
    for (const QString &g : selected_groups)
        groups.push_back(u8(g));
    ViewportModel::load_usd(file_path, groups, multi_roi_rects, front_face_offset);
}

void USDViewerWidget::apply_projection(const Record &params)
{
    try {
        ViewportModel::apply_projection(params);
    } catch (const std::exception &e) {
        log_line("", std::string("Error applying projection: ") + e.what());
    }
}

void USDViewerWidget::request_repaint()
{
    update();
}

void USDViewerWidget::showEvent(QShowEvent *event)
{
    _shown = true;
    QOpenGLWidget::showEvent(event);
}


void USDViewerWidget::projection_reported(const Record &params)
{
    emit projectionChanged(params);
}

void USDViewerWidget::load_reported(const QString &status)
{
    emit loadReported(status);
}

void USDViewerWidget::initializeGL()
{
    debug("Viewer3D initializeGL");
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Set under the identity: the light keeps its direction relative to the camera.
    const GLfloat light[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    if (mesh.points.empty())
        create_default_cube();
}

void USDViewerWidget::resizeGL(int w, int h)
{
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, static_cast<GLsizei>(w * ratio), static_cast<GLsizei>(h * ratio));
    _aspect = h == 0 ? 1.0 : static_cast<double>(w) / h;
    _projection_matrix = perspective_matrix(45.0, _aspect, 0.1, far_plane());
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(_projection_matrix.data());
    glMatrixMode(GL_MODELVIEW);
}

double USDViewerWidget::far_plane() const
{
    // Framing puts a large model 1.5 extents away; the view must reach past it.
    return std::max(100.0, 4.0 * std::abs(zoom));
}

void USDViewerWidget::paintGL()
{
    if (!isValid())
        return;
    try {
        if (mesh.points.empty()) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            return;
        }
        if (!_texture_id && !_current_texture_path.isEmpty() && QFileInfo::exists(_current_texture_path) &&
            !_texture_retry_scheduled) {
            // The upload makes the context current itself, so it runs after the paint.
            _texture_retry_scheduled = true;
            QTimer::singleShot(0, this, [this] {
                _texture_retry_scheduled = false;
                if (!_texture_id && !_current_texture_path.isEmpty())
                    update_texture(_current_texture_path);
            });
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        _projection_matrix = perspective_matrix(45.0, _aspect, 0.1, far_plane());
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(_projection_matrix.data());
        const Mat4 camera = camera_matrix();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(camera.data());
        GLint vp[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, vp);
        modelview = camera;
        projection = _projection_matrix;
        viewport = std::array<int, 4>{vp[0], vp[1], vp[2], vp[3]};

        if (!_preview_only) {
            if (uv_source_mode == "Custom" && last_projection_params.is_object() &&
                !last_projection_params.empty())
                draw_gizmo();
            draw_axes();
        }
        const bool textured = _texture_id.has_value();
        if (!_shown && !isVisible()) {
            // a frame made ahead: both drawings the first showings need, untextured
            // (before the label's upload) and textured
            glBindTexture(GL_TEXTURE_2D, 0);
            glColor3f(0.7f, 0.7f, 0.7f);
            draw_model(false);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_LIGHTING);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, textured ? *_texture_id : warm_texture());
            glColor3f(1.0f, 1.0f, 1.0f);
            draw_model(true);
        } else if (textured) {
            glBindTexture(GL_TEXTURE_2D, *_texture_id);
            glColor3f(1.0f, 1.0f, 1.0f);
            draw_model(true);
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
            glColor3f(0.7f, 0.7f, 0.7f);
            draw_model(false);
        }
        if (!_preview_only)
            draw_grid();
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
    } catch (const std::exception &e) {
        log_line("", std::string("Error painting the viewport: ") + e.what());
    }
}

void USDViewerWidget::draw_model(bool textured)
{
    const MeshView arrays = mesh_view();
    const bool face_varying = !mesh.uvs.empty() && mesh.uvs.size() == mesh.face_vertex_indices.size();
    const bool debug_colours = !textured && !_preview_only;
    const nodrix_gl_functions gl = system_gl_functions();
    try {
        if (!_native_announced) {
            _native_announced = true;
            debug("Drawing meshes through the native engine (draw_mesh_opengl).");
        }
        engine::draw_mesh_opengl(arrays.points, arrays.face_vertex_indices, arrays.face_vertex_counts,
                                 arrays.uvs, arrays.uv_indices, face_varying ? 2 : 1, false, debug_colours, gl);
        if (!_preview_only)
            engine::draw_mesh_opengl(arrays.points, arrays.face_vertex_indices, arrays.face_vertex_counts,
                                     arrays.uvs, arrays.uv_indices, 0, true, false, gl);
        return;
    } catch (const std::exception &e) {
        if (!_fallback_announced) {
            _fallback_announced = true;
            debug(std::string("Native mesh drawing unavailable, using the viewport's own drawing: ") +
                  e.what());
        }
    }
    draw_mesh_fill_fallback(arrays, face_varying, debug_colours, gl);
    if (!_preview_only)
        draw_mesh_wire_fallback(arrays, gl);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
}

void USDViewerWidget::draw_gizmo()
{
    const std::optional<GizmoGeometry> g = update_gizmo();
    if (!g)
        return;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glColor3f(g->colour[0], g->colour[1], g->colour[2]);
    glBegin(GL_LINES);
    for (const GizmoSegment &s : g->lines) {
        vertex(s.a);
        vertex(s.b);
    }
    glEnd();
    draw_handles(g->corners);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

void USDViewerWidget::draw_handles(const std::vector<std::array<double, 3>> &corners)
{
    glPointSize(15.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_POINTS);
    for (const auto &c : corners)
        vertex(c);
    glEnd();
    glPointSize(1.0f);
}

void USDViewerWidget::draw_axes()
{
    if (width() == 0 || height() == 0)
        return;
    glViewport(0, 0, 150, 150);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixd(ortho_matrix(-1.5, 1.5, -1.5, 1.5, -10.0, 10.0).data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const Mat4 turn = multiply(rotation_matrix(rotation_x, 1, 0, 0), rotation_matrix(rotation_y, 0, 1, 0));
    glLoadMatrixd(turn.data());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glColor3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 1, 0);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, 1);
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    const std::array<int, 4> &vp = *viewport;
    glViewport(vp[0], vp[1], vp[2], vp[3]);
}

void USDViewerWidget::draw_grid()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.3f, 0.3f, 0.3f);
    glBegin(GL_LINES);
    for (int i = -10; i <= 10; ++i) {
        glVertex3f(static_cast<float>(i), -1.0f, -10.0f);
        glVertex3f(static_cast<float>(i), -1.0f, 10.0f);
        glVertex3f(-10.0f, -1.0f, static_cast<float>(i));
        glVertex3f(10.0f, -1.0f, static_cast<float>(i));
    }
    glEnd();
}

void prepare_label_texture(const QString &image_path)
{
    const FileStamp read = file_stamp(image_path);
    const QImage image(image_path);
    if (!image.isNull())
        keep_prepared_image(image_path, PreparedKind::Label, label_texture_pixels(image), read);
}

void USDViewerWidget::update_texture(const QString &image_path)
{
    if (image_path.isEmpty()) {
        clear_texture();
        return;
    }
    _current_texture_path = image_path;
    // Without a context (or one made ahead, never shown) the pixels read ahead stay
    // for the upload the first paint asks for.
    if (!isValid() || !_shown)
        return;
    QImage pixels = take_prepared_image(image_path, PreparedKind::Label);
    makeCurrent();
    try {
        if (pixels.isNull()) {
            const QImage image(image_path);
            if (image.isNull())
                throw std::runtime_error("cannot read the image " + u8(image_path));
            pixels = label_texture_pixels(image);
        }
        texture_img_size = std::array<int, 2>{pixels.width(), pixels.height()};
        delete_texture();
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.constBits());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamped as the studio viewer and the exported materials are.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        _texture_id = id;
        update();
    } catch (const std::exception &e) {
        log_line("", std::string("Texture load failed: ") + e.what());
    }
    doneCurrent();
}

unsigned int USDViewerWidget::warm_texture()
{
    if (!_warm_texture) {
        // the label's format and sampling, one white pixel
        const GLubyte white[4] = {255, 255, 255, 255};
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        _warm_texture = id;
    }
    return *_warm_texture;
}

void USDViewerWidget::clear_texture()
{
    if (!isValid() || !_shown)
        return;
    makeCurrent();
    delete_texture();
    _current_texture_path.clear();
    doneCurrent();
    update();
}

void USDViewerWidget::delete_texture()
{
    if (!_texture_id)
        return;
    const GLuint id = *_texture_id;
    glDeleteTextures(1, &id);
    _texture_id.reset();
}

void USDViewerWidget::mousePressEvent(QMouseEvent *event)
{
    _last_pos = event->position().toPoint();
    active_handle.reset();
    if (uv_source_mode == "Custom")
        active_handle = get_handle_at_pos(event->position().x(), event->position().y(), devicePixelRatioF());
}

void USDViewerWidget::mouseMoveEvent(QMouseEvent *event)
{
    try {
        const QPoint pos = event->position().toPoint();
        if (event->buttons() == Qt::NoButton) {
            std::optional<int> handle;
            if (uv_source_mode == "Custom")
                handle = get_handle_at_pos(event->position().x(), event->position().y(), devicePixelRatioF());
            setCursor(!handle ? Qt::ArrowCursor : *handle == 8 ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
            return;
        }
        const QPoint from = _last_pos.value_or(pos);
        const double dx = pos.x() - from.x();
        const double dy = pos.y() - from.y();
        if (active_handle && (event->buttons() & Qt::LeftButton))
            drag_active_handle(dx, dy);
        else
            drag(drag_button(event->buttons()), event->modifiers() & Qt::AltModifier, dx, dy);
        _last_pos = pos;
        update();
    } catch (const std::exception &e) {
        log_line("", std::string("Error in the viewport's mouse handling: ") + e.what());
    }
}

void USDViewerWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F) {
        frame_scene();
        update();
        return;
    }
    event->ignore();
}

void USDViewerWidget::wheelEvent(QWheelEvent *event)
{
    wheel(event->angleDelta().y());
    update();
}

} // namespace zentile
