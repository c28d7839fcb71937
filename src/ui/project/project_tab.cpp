#include "ui/project/project_tab.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zentile {

ProjectTab::ProjectTab(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background: #161616;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    auto *title = new QLabel(QStringLiteral("⬡ New Zentile Project"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: white;"));
    layout->addWidget(title);
    auto *subtitle = new QLabel(
        QStringLiteral("Define project name, select your AI source file and optional 3D model."),
        this);
    subtitle->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addStretch(1);
}

} // namespace zentile
