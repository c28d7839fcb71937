#include "ui/common/tab_warmup.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace zentile {

namespace {

constexpr int kWarmupSide = 64;

} // namespace

bool window_composes_with_opengl(const QWidget &window)
{
    const auto views = window.findChildren<QOpenGLWidget *>();
    return std::any_of(views.begin(), views.end(), [](const QOpenGLWidget *v) {
        return v->isVisible() && v->isValid() && v->context() && v->context()->shareContext();
    });
}

bool warm_up_hidden_view(QOpenGLWidget &view)
{
    if (view.isVisible() || view.isValid() || !window_composes_with_opengl(*view.window()))
        return false;
    // A view never laid out may have no width, and no frame buffer can be made for
    // it: a small one for now; the first showing gives it its size.
    const QSize size = view.size();
    if (size.isEmpty())
        view.resize(kWarmupSide, kWarmupSide);
    // makes the context (sharing with the window's), runs initializeGL and paintGL
    (void)view.grabFramebuffer();
    if (size.isEmpty())
        view.resize(size);
    return view.isValid();
}

bool warm_up_hidden_page(QWidget &page, const QRect &geometry)
{
    if (page.isVisible() || geometry.isEmpty())
        return false;
    const auto views = page.findChildren<QOpenGLWidget *>();
    const bool cold_views =
        std::any_of(views.begin(), views.end(), [](const QOpenGLWidget *v) { return !v->isValid(); });
    // painting the page would make its views' contexts
    if (cold_views && !window_composes_with_opengl(*page.window()))
        return false;
    page.setGeometry(geometry);
    const qreal ratio = page.devicePixelRatioF();
    QImage scratch(page.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    // sends the pending resize events (the layouts run) and paints every widget
    page.render(&scratch);
    for (QOpenGLWidget *v : views)
        (void)warm_up_hidden_view(*v);
    return true;
}

TabWarmup::TabWarmup(QTabWidget &tabs, QObject *parent) : QObject(parent), _tabs(tabs) {}

void TabWarmup::schedule(int delay_ms)
{
    _waiting.clear();
    for (int i = 0; i < _tabs.count(); ++i) {
        QWidget *page = _tabs.widget(i);
        if (page && page != _tabs.currentWidget() &&
            std::find(_done.begin(), _done.end(), page) == _done.end())
            _waiting.emplace_back(page);
    }
    if (_waiting.empty() || _posted)
        return;
    _posted = true;
    QTimer::singleShot(delay_ms, this, [this] { _next(); });
}

void TabWarmup::_next()
{
    _posted = false;
    const QWidget *current = _tabs.currentWidget();
    while (!_waiting.empty()) {
        QPointer<QWidget> page = _waiting.front();
        _waiting.erase(_waiting.begin());
        if (page && current && warm_up_hidden_page(*page, current->geometry())) {
            _done.emplace_back(page);
            break;
        }
    }
    if (_waiting.empty())
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] { _next(); });
}

} // namespace zentile
