#pragma once
// Keeps the arrow keys with the focused list, tree, slider, spin box or text field:
// the window's arrow shortcuts (nudging shapes) would otherwise take them.

#include <QObject>

namespace zentile {

class ArrowKeysToFocusedInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Install on the application.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zentile
