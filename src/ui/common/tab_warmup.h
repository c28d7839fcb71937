#pragma once
// The first showing of a tab's page lays out and polishes its widgets, paints them
// once (their caches filled), and gives its OpenGL views their context, programs and
// the driver's compiled drawing: done ahead, while the page is hidden, in small
// turns of the event loop, so that a tab change only draws.

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <vector>

class QOpenGLWidget;
class QRect;
class QTabWidget;
class QWidget;

namespace zentile {

// Whether a hidden view can be given its context now: the window shows a view whose
// context shares with the window's composition (a context made before that could
// render, but its frames would never reach the screen).
[[nodiscard]] bool window_composes_with_opengl(const QWidget &window);

// Gives a hidden view its context and one frame, off screen; false when it had one
// already, is shown, or its window does not compose with OpenGL yet.
bool warm_up_hidden_view(QOpenGLWidget &view);

// Lays out a hidden page at `geometry` (its widgets polished and resized, nothing
// painted); false when it is shown.
bool lay_out_hidden_page(QWidget &page, const QRect &geometry);

// Paints the part `band` of a hidden page off screen, its OpenGL views left out;
// false when it is shown.
bool paint_hidden_page(QWidget &page, const QRect &band);

class TabWarmup : public QObject
{
public:
    explicit TabWarmup(QTabWidget &tabs, QObject *parent = nullptr);

    // From `delay_ms` on (and after the window's first paint), one step per turn:
    // each hidden page not laid out yet is laid out at the current page's geometry
    // and painted band by band, and each hidden view without a context gets one (a
    // view its window cannot take yet waits for the next schedule).
    void schedule(int delay_ms);

private:
    void _next();
    void _post(int delay_ms);
    void _queue_page(QWidget *page);
    void _queue_views(QWidget *page);

    QTabWidget &_tabs;
    std::deque<std::function<void()>> _steps;
    std::vector<QPointer<QWidget>> _laid_out;
    bool _posted = false;
    int _exposed_waits = 0;
};

} // namespace zentile
