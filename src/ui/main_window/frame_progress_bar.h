#pragma once
// The frame's progress bar. Each repaint of a window with OpenGL views composes the
// whole window, so the busy indicator's animation asks for a frame at most every
// kBusyFrameMs (the style's own rate would keep the GUI thread composing).

#include <QElapsedTimer>
#include <QProgressBar>

namespace zentile {

class FrameProgressBar : public QProgressBar
{
public:
    static constexpr int kBusyFrameMs = 200;

    using QProgressBar::QProgressBar;

protected:
    bool event(QEvent *event) override;

private:
    QElapsedTimer _last_frame;
};

} // namespace zentile
