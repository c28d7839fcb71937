#pragma once
// The window's Return/Enter shortcut yields to the widget that has the focus when
// that widget uses Return itself: text fields, spin boxes, combo boxes and their
// pop-ups, dialogs and menus.

#include <QObject>

class QWidget;

namespace zentile {

// True when Return belongs to the focused widget (or an open pop-up or modal dialog)
// rather than to a window shortcut of `window`.
[[nodiscard]] bool return_key_belongs_to_focus(const QWidget *window);

// Installed on the application by the window: a Return or Enter shortcut override
// is accepted for the focused widget while return_key_belongs_to_focus holds, so the
// key reaches that widget as a plain key press. Removed with the window.
class ReturnKeyGuard : public QObject
{
    Q_OBJECT
public:
    explicit ReturnKeyGuard(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_window;
};

} // namespace zentile
