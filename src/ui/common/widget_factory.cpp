#include "ui/common/widget_factory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zentile {

QLabel *make_title(const QString &text, const char *color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: bold; color: %1;").arg(QLatin1String(color)));
    return l;
}

QString roi_toggle_style(const QString &checked_color)
{
    return QStringLiteral("QPushButton { background-color: #3B3B3B; color: #CCC; border: 1px solid #555;"
                          " padding: 4px 8px; border-radius: 4px; font-weight: normal; }"
                          "QPushButton:hover, QPushButton:checked { background-color: %1; color: white; }"
                          "QPushButton:checked { font-weight: bold; }")
        .arg(checked_color);
}

QString roi_push_style(const char *bg, const char *fg, const char *border, const char *hover_bg,
                       const char *hover_border)
{
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                          " padding: 4px 8px; border-radius: 4px; font-weight: normal; }"
                          "QPushButton:hover { background-color: %4; color: white;"
                          " border: 1px solid %5; }")
        .arg(QLatin1String(bg), QLatin1String(fg), QLatin1String(border), QLatin1String(hover_bg),
             QLatin1String(hover_border));
}

QPushButton *make_roi_button(const QString &text, const QString &tooltip, bool checkable, const QString &style,
                             QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCheckable(checkable);
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    return b;
}

QHBoxLayout *make_swatches(const std::function<void(const QString &)> &on_pick, int size, QWidget *parent)
{
    struct Swatch
    {
        const char *color;
        const char *tip;
    };
    static const Swatch swatches[] = {
        {"#000", "Black Background"},
        {"#333", "Dark Gray Background"},
        {"#CCC", "Light Background (Checks)"},
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    for (const auto &s : swatches) {
        const QString color = QLatin1String(s.color);
        auto *b = new QPushButton(parent);
        b->setFixedSize(size, size);
        b->setToolTip(QLatin1String(s.tip));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid "
                                        "#666; border-radius: %2px; padding: 0px; }")
                             .arg(color)
                             .arg(size / 2));
        QObject::connect(b, &QPushButton::clicked, b, [on_pick, color] { on_pick(color); });
        row->addWidget(b);
    }
    return row;
}

} // namespace zentile
