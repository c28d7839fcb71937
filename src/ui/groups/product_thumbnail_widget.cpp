#include "ui/groups/product_thumbnail_widget.h"

#include "core/project/product_record.h"
#include "ui/common/opengl_probe.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QWheelEvent>

#include <cmath>

namespace zentile {

QWidget *ProductThumbnailWidget::create(QWidget *parent)
{
    if (opengl_probe().available)
        return new _ThumbnailGL(parent);
    return new ThumbnailFallbackLabel(parent);
}

_ThumbnailGL::_ThumbnailGL(QWidget *parent) : QOpenGLWidget(parent)
{
    setFixedSize(ProductThumbnailWidget::kWidth, ProductThumbnailWidget::kHeight);
}

void _ThumbnailGL::load_obj(const QString &path, const std::optional<QStringList> &selected_groups)
{
    _mesh = read_thumbnail_obj(path, selected_groups);
    _bbox = thumbnail_bounds(_mesh);
    update();
}

void _ThumbnailGL::clear()
{
    _mesh = {};
    _bbox.reset();
    update();
}

void _ThumbnailGL::initializeGL()
{
    auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (!gl)
        return;
    gl->glClearColor(0.06f, 0.06f, 0.06f, 1.0f);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glEnable(GL_LIGHTING);
    gl->glEnable(GL_LIGHT0);
    gl->glEnable(GL_COLOR_MATERIAL);
    const GLfloat position[4] = {0.5f, 1.0f, 1.0f, 0.0f};
    gl->glLightfv(GL_LIGHT0, GL_POSITION, position);
}

void _ThumbnailGL::resizeGL(int, int)
{
    // The toolkit sets the viewport to the whole widget, in device pixels.
}

void _ThumbnailGL::paintGL()
{
    auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (!gl)
        return;
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (_mesh.points.empty() || !_bbox)
        return;
    const std::array<double, 4> &b = *_bbox;
    const ThumbnailFrame f = thumbnail_frame(b, size());
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    gl->glOrtho(f.left, f.right, f.bottom, f.top, -200.0, 200.0);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    // The light is given in eye space, which the identity model-view makes world space.
    const GLfloat position[4] = {0.5f, 1.0f, 1.0f, 0.0f};
    gl->glLightfv(GL_LIGHT0, GL_POSITION, position);

    gl->glEnable(GL_DEPTH_TEST);
    gl->glEnable(GL_LIGHTING);
    gl->glColor3f(0.85f, 0.85f, 0.85f);
    const int n = int(_mesh.points.size());
    gl->glBegin(GL_TRIANGLES);
    for (std::size_t k = 0; k + 2 < _mesh.face_vertex_indices.size(); k += 3) {
        const int *t = &_mesh.face_vertex_indices[k];
        if (t[0] < 0 || t[0] >= n || t[1] < 0 || t[1] >= n || t[2] < 0 || t[2] >= n)
            continue;
        const auto &a = _mesh.points[std::size_t(t[0])];
        const auto &p1 = _mesh.points[std::size_t(t[1])];
        const auto &p2 = _mesh.points[std::size_t(t[2])];
        const double ux = p1[0] - a[0], uy = p1[1] - a[1], uz = p1[2] - a[2];
        const double vx = p2[0] - a[0], vy = p2[1] - a[1], vz = p2[2] - a[2];
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0)
            gl->glNormal3d(nx / len, ny / len, nz / len);
        gl->glVertex3d(a[0], a[1], a[2]);
        gl->glVertex3d(p1[0], p1[1], p1[2]);
        gl->glVertex3d(p2[0], p2[1], p2[2]);
    }
    gl->glEnd();

    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_BLEND);
    gl->glLineWidth(1.0f);
    gl->glColor4f(0.0f, 0.85f, 0.3f, 0.55f);
    gl->glBegin(GL_LINES);
    gl->glVertex3d(b[0], b[1], 100.0);
    gl->glVertex3d(b[2], b[1], 100.0);
    gl->glVertex3d(b[0], b[3], 100.0);
    gl->glVertex3d(b[2], b[3], 100.0);
    gl->glVertex3d(b[0], b[1], 100.0);
    gl->glVertex3d(b[0], b[3], 100.0);
    gl->glVertex3d(b[2], b[1], 100.0);
    gl->glVertex3d(b[2], b[3], 100.0);
    gl->glEnd();
    gl->glEnable(GL_DEPTH_TEST);
    gl->glEnable(GL_LIGHTING);
}

void _ThumbnailGL::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void _ThumbnailGL::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
}

void _ThumbnailGL::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

void _ThumbnailGL::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

ThumbnailFallbackLabel::ThumbnailFallbackLabel(QWidget *parent) : QLabel(QStringLiteral("No preview"), parent)
{
    setAlignment(Qt::AlignCenter);
    setFixedSize(ProductThumbnailWidget::kWidth, ProductThumbnailWidget::kHeight);
}

void refresh_product_thumbnail(QWidget *thumbnail, const RecordPtr &product)
{
    auto *view = dynamic_cast<ProductThumbnailView *>(thumbnail);
    if (!view)
        return;
    const QString obj = product ? record_text(*product, "obj_path") : QString();
    if (obj.isEmpty() || !QFileInfo(obj).isFile()) {
        view->clear();
        return;
    }
    const QStringList groups = record_text_list(*product, "selected_groups");
    view->load_obj(obj, groups.isEmpty() ? std::optional<QStringList>() : std::optional<QStringList>(groups));
}

} // namespace zentile
