#include "ui/main_window/frame_progress_bar.h"

#include <QEvent>

namespace zentile {

bool FrameProgressBar::event(QEvent *event)
{
    if (event->type() == QEvent::StyleAnimationUpdate) {
        // the animation's frames follow the clock: a skipped one only waits for the next
        if (_last_frame.isValid() && _last_frame.elapsed() < kBusyFrameMs) {
            event->accept(); // an update not accepted would stop the animation
            return true;
        }
        _last_frame.start();
    }
    return QProgressBar::event(event);
}

} // namespace zentile
