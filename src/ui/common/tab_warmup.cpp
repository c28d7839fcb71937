#include "ui/common/tab_warmup.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QRegion>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace zentile {

namespace {

constexpr int kWarmupSide = 64;
// a page is painted in bands of this height, one per turn
constexpr int kBandHeight = 240;
// nothing runs before the window's first paint: it is waited for this often, this
// many times
constexpr int kExposedWaitMs = 100;
constexpr int kExposedWaits = 50;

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

bool lay_out_hidden_page(QWidget &page, const QRect &geometry)
{
    if (page.isVisible() || geometry.isEmpty())
        return false;
    page.setGeometry(geometry);
    // rendering a pixel sends the pending resize events (the layouts run) and
    // polishes; the pixel is a corner of the page's own background
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    page.render(&pixel, QPoint(), QRegion(0, 0, 1, 1), QWidget::DrawWindowBackground);
    return true;
}

bool paint_hidden_page(QWidget &page, const QRect &band)
{
    if (page.isVisible())
        return false;
    // the views stay out: painting them would make their contexts here, at once
    QRegion region(band & page.rect());
    for (const QOpenGLWidget *v : page.findChildren<QOpenGLWidget *>())
        region -= QRect(v->mapTo(&page, QPoint(0, 0)), v->size());
    if (region.isEmpty())
        return true;
    const QRect box = region.boundingRect();
    const qreal ratio = page.devicePixelRatioF();
    QImage scratch(box.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    page.render(&scratch, -box.topLeft(), region);
    return true;
}

TabWarmup::TabWarmup(QTabWidget &tabs, QObject *parent) : QObject(parent), _tabs(tabs) {}

void TabWarmup::schedule(int delay_ms)
{
    _steps.clear();
    for (int i = 0; i < _tabs.count(); ++i) {
        QWidget *page = _tabs.widget(i);
        if (!page || page == _tabs.currentWidget())
            continue;
        if (std::find(_laid_out.begin(), _laid_out.end(), page) == _laid_out.end())
            _queue_page(page);
        else
            _queue_views(page);
    }
    if (!_steps.empty())
        _post(delay_ms);
}

void TabWarmup::_queue_page(QWidget *page)
{
    QPointer<QWidget> p(page);
    _steps.emplace_back([this, p] {
        const QWidget *current = _tabs.currentWidget();
        if (!p || !current || !lay_out_hidden_page(*p, current->geometry()))
            return;
        _laid_out.emplace_back(p);
        // the bands and the views follow, before the other pages
        std::deque<std::function<void()>> next;
        for (int y = 0; y < p->height(); y += kBandHeight)
            next.emplace_back([p, y] {
                if (p)
                    (void)paint_hidden_page(*p, QRect(0, y, p->width(), kBandHeight));
            });
        std::swap(next, _steps);
        _queue_views(p);
        for (auto &step : next)
            _steps.push_back(std::move(step));
    });
}

void TabWarmup::_queue_views(QWidget *page)
{
    for (QOpenGLWidget *v : page->findChildren<QOpenGLWidget *>())
        if (!v->isValid()) {
            QPointer<QOpenGLWidget> view(v);
            _steps.emplace_back([view] {
                if (view)
                    (void)warm_up_hidden_view(*view);
            });
        }
}

void TabWarmup::_post(int delay_ms)
{
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(delay_ms, this, [this] { _next(); });
}

void TabWarmup::_next()
{
    _posted = false;
    if (_steps.empty())
        return;
    // a window is painted as it is exposed
    const QWindow *window = _tabs.window()->windowHandle();
    if (!window || !window->isExposed()) {
        if (++_exposed_waits <= kExposedWaits)
            _post(kExposedWaitMs);
        else
            _steps.clear();
        return;
    }
    _exposed_waits = 0;
    std::function<void()> step = std::move(_steps.front());
    _steps.pop_front();
    step();
    if (!_steps.empty())
        _post(0);
}

} // namespace zentile
