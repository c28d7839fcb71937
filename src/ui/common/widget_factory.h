#pragma once
// Small builders of the window's recurring widgets: pane titles, the ROI bar's
// buttons and the round background swatches beside a canvas.

#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace zentile {

// A bold 11 px title in `color`.
[[nodiscard]] QLabel *make_title(const QString &text, const char *color, QWidget *parent);

// Style of a checkable ROI-bar button whose hover and checked colour is checked_color.
[[nodiscard]] QString roi_toggle_style(const QString &checked_color);
// Style of a plain ROI-bar button.
[[nodiscard]] QString roi_push_style(const char *bg, const char *fg, const char *border, const char *hover_bg,
                                     const char *hover_border);
[[nodiscard]] QPushButton *make_roi_button(const QString &text, const QString &tooltip, bool checkable,
                                           const QString &style, QWidget *parent);

// The three round background buttons ("#000", "#333", "#CCC") of `size` px; a click
// hands its colour to on_pick.
[[nodiscard]] QHBoxLayout *make_swatches(const std::function<void(const QString &)> &on_pick, int size,
                                         QWidget *parent);

} // namespace zentile
