#include "ui/groups/target_pane.h"

#include "core/project/project_state.h"
#include "ui/common/guarded.h"
#include "ui/common/widget_factory.h"
#include "ui/groups/product_thumbnail_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zentile {

TargetPane::TargetPane(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(make_title(QStringLiteral("🎯 TARGET 3D PRODUCT / VARIANT:"), "#00A3FF", this));
    _active_asset_combo = new QComboBox(this);
    _active_asset_combo->setStyleSheet(
        QStringLiteral("QComboBox { color: white; font-weight: bold; background-color: #1E3A5F;"
                       " border: 1px solid #55B5FF; }"));
    layout->addWidget(_active_asset_combo);

    auto *variants = new QHBoxLayout;
    _btn_duplicate_variant = new QPushButton(QStringLiteral("+ Duplicate Default"), this);
    _btn_rename_variant = new QPushButton(QStringLiteral("Rename"), this);
    _btn_delete_variant = new QPushButton(QStringLiteral("- Delete"), this);
    _btn_delete_variant->setStyleSheet(QStringLiteral("QPushButton { background-color: #500; }"));
    for (QPushButton *b : {_btn_duplicate_variant, _btn_rename_variant, _btn_delete_variant})
        variants->addWidget(b);
    layout->addLayout(variants);

    auto *thumb_box = new QWidget(this);
    thumb_box->setFixedHeight(148);
    auto *thumb_layout = new QVBoxLayout(thumb_box);
    thumb_layout->setContentsMargins(0, 0, 0, 0);
    _product_thumbnail = new QWidget(thumb_box);
    _product_thumbnail->setFixedSize(180, 120);
    thumb_layout->addWidget(_product_thumbnail, 0, Qt::AlignHCenter);
    auto *thumb_view_layout = new QVBoxLayout(_product_thumbnail);
    thumb_view_layout->setContentsMargins(0, 0, 0, 0);
    _product_thumbnail_view = ProductThumbnailWidget::create(_product_thumbnail);
    thumb_view_layout->addWidget(_product_thumbnail_view);
    auto *thumb_hint = new QLabel(QStringLiteral("📐 ROI should look like this"), thumb_box);
    thumb_hint->setStyleSheet(QStringLiteral("color: #00CC44; font-size: 9px; font-weight: bold;"));
    thumb_layout->addWidget(thumb_hint, 0, Qt::AlignHCenter);
    layout->addWidget(thumb_box);

    layout->addWidget(make_title(QStringLiteral("SHADER GROUPS (TEXTURE SETS)"), "#666", this));
    _group_list = new QTreeWidget(this);
    _group_list->setHeaderHidden(true);
    _group_list->setMinimumWidth(200);
    _group_list->setContextMenuPolicy(Qt::CustomContextMenu);
    _group_list->setStyleSheet(
        QStringLiteral("QTreeWidget::item:selected { background-color: #00A3FF; color: white; }"));
    layout->addWidget(_group_list, 1);

    _btn_add_to_group = new QPushButton(QStringLiteral("➕ Add Selected to Group →"), this);
    _btn_add_to_group->setStyleSheet(QStringLiteral(
        "QPushButton { color: #AED6F1; background-color: #1A5276; border: 1px solid #2E86C1; }"));
    layout->addWidget(_btn_add_to_group);

    auto *groups = new QHBoxLayout;
    _btn_new_group = new QPushButton(QStringLiteral("+ New"), this);
    _btn_new_group->setObjectName(QStringLiteral("SecondaryBtn"));
    _btn_rename_group = new QPushButton(QStringLiteral("Rename"), this);
    _btn_delete_group = new QPushButton(QStringLiteral("Delete"), this);
    _btn_delete_group->setStyleSheet(
        QStringLiteral("QPushButton { color: #FFB0B0; background-color: #8B2020; }"));
    for (QPushButton *b : {_btn_new_group, _btn_rename_group, _btn_delete_group})
        groups->addWidget(b);
    layout->addLayout(groups);

    auto *studio_hint = new QLabel(QStringLiteral("💡 Manage materials in the\nSHADER STUDIO tab"), this);
    studio_hint->setAlignment(Qt::AlignCenter);
    studio_hint->setStyleSheet(QStringLiteral("color: #555; font-size: 10px;"));
    layout->addWidget(studio_hint);
    _follow_products();
}

void TargetPane::_follow_products()
{
    // the project tab changed a product's model groups
    connect(&_state, &ProjectState::product_groups_changed, this,
            [this] { guarded(_services, "refresh_3d_product_preview", [this] { refresh_thumbnail(); }); });
}

void TargetPane::refresh_thumbnail()
{
    refresh_product_thumbnail(_product_thumbnail_view, _state.active_product());
}

} // namespace zentile
