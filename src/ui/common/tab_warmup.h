#pragma once
// The first showing of a tab's page polishes and lays out its widgets, paints them
// once for their caches, and gives its OpenGL views their context, programs and the
// driver's compiled drawing: done ahead, while the page is hidden, one page per turn
// of the event loop, so that a tab change only draws.

#include <QObject>
#include <QPointer>

#include <vector>

class QOpenGLWidget;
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

// Lays out a hidden page at `geometry` and paints it once off screen, its views
// warmed up as above; false when it is shown, or holds views its window cannot
// take yet.
bool warm_up_hidden_page(QWidget &page, const QRect &geometry);

class TabWarmup : public QObject
{
public:
    // The hidden pages of `tabs` (found when schedule runs) are warmed up, in turn.
    explicit TabWarmup(QTabWidget &tabs, QObject *parent = nullptr);

    // Warms up the hidden pages not warmed yet, one per turn from `delay_ms` on; a
    // page its window cannot take yet waits for the next schedule.
    void schedule(int delay_ms);

private:
    void _next();

    QTabWidget &_tabs;
    std::vector<QPointer<QWidget>> _waiting;
    std::vector<QPointer<QWidget>> _done;
    bool _posted = false;
};

} // namespace zentile
