#pragma once
// A slider that takes the wheel only while it has the focus. Without it the turn
// goes to the nearest scroll area around it that can scroll, so that scrolling a
// panel past a slider does not move the slider. GUI thread.

#include <QSlider>

namespace zentile {

class FocusWheelSlider : public QSlider
{
    Q_OBJECT
public:
    // Strong focus: a click or Tab gives the focus, the wheel does not.
    explicit FocusWheelSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace zentile
