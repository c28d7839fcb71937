#include "ui/studio/shader_studio_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentile {

ShaderStudioWidget::ShaderStudioWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *target = new QLabel(QStringLiteral("🎯 TARGET 3D PRODUCT:"), this);
    target->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: bold; color: #00A3FF;"));
    layout->addWidget(target);
    active_asset_combo = new QComboBox(this);
    active_asset_combo->setStyleSheet(
        QStringLiteral("background: #1E3A5F; border: 1px solid #55B5FF;"));
    layout->addWidget(active_asset_combo);
    layout->addStretch(1);
    btn_generate_masks = new QPushButton(QStringLiteral("Generate Textures mask only"), this);
    btn_generate_masks->setFixedHeight(32);
    layout->addWidget(btn_generate_masks);
}

} // namespace zentile
