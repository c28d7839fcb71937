#include "ui/common/dark_style.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

namespace zentile {

namespace {

QPalette dark_palette()
{
    QPalette p;
    const auto both = [&p](QPalette::ColorRole role, const char *active, const char *disabled) {
        p.setColor(QPalette::Active, role, QColor(active));
        p.setColor(QPalette::Inactive, role, QColor(active));
        p.setColor(QPalette::Disabled, role, QColor(disabled));
    };
    both(QPalette::Window, "#1E1E1E", "#1E1E1E");
    both(QPalette::WindowText, "#E0E0E0", "#666666");
    both(QPalette::Base, "#252525", "#202020");
    both(QPalette::AlternateBase, "#2A2A2A", "#232323");
    both(QPalette::Text, "#E0E0E0", "#666666");
    both(QPalette::PlaceholderText, "#888888", "#555555");
    both(QPalette::Button, "#333333", "#2A2A2A");
    both(QPalette::ButtonText, "#FFFFFF", "#666666");
    both(QPalette::BrightText, "#FFFFFF", "#666666");
    both(QPalette::Light, "#4A4A4A", "#3A3A3A");
    both(QPalette::Midlight, "#3A3A3A", "#303030");
    both(QPalette::Mid, "#2A2A2A", "#262626");
    both(QPalette::Dark, "#151515", "#151515");
    both(QPalette::Shadow, "#000000", "#000000");
    both(QPalette::Highlight, "#2D2D2D", "#262626");
    both(QPalette::HighlightedText, "#00A3FF", "#666666");
    both(QPalette::Link, "#00A3FF", "#3A6A88");
    both(QPalette::LinkVisited, "#4DA6FF", "#3A6A88");
    both(QPalette::ToolTipBase, "#222222", "#222222");
    both(QPalette::ToolTipText, "#E0E0E0", "#666666");
    return p;
}

} // namespace

void apply_dark_style(QApplication &app)
{
    static const char *const applied = "zentileDarkStyle";
    if (app.property(applied).toBool())
        return;
    app.setProperty(applied, true);
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(dark_palette());
    app.setStyleSheet(QString::fromUtf8(DARK_STYLE));
}

} // namespace zentile
