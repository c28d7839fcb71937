#pragma once
// The frame's own widgets, found by their object names.

#include "ui/main_window/zentile_app.h"
#include "ui/support/test_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zentile::test {

inline QLabel *status_line(const ZentileApp &w)
{
    return w.findChild<QLabel *>(QStringLiteral("StatusLine"));
}
inline QProgressBar *progress_line(const ZentileApp &w)
{
    return w.findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
}
inline QLabel *file_path_label(const ZentileApp &w)
{
    return w.findChild<QLabel *>(QStringLiteral("FilePathLabel"));
}
inline QPushButton *prev_tab_button(const ZentileApp &w)
{
    return w.findChild<QPushButton *>(QStringLiteral("PrevTabButton"));
}
inline QPushButton *next_tab_button(const ZentileApp &w)
{
    return w.findChild<QPushButton *>(QStringLiteral("NextTabButton"));
}
inline QPushButton *setup_corner_button(const ZentileApp &w)
{
    return w.findChild<QPushButton *>(QStringLiteral("SetupCornerButton"));
}

} // namespace zentile::test
