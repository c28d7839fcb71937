#pragma once
// The mask designer's right pane: the target product selector with its variant
// buttons and thumbnail, and the shader-group tree with its buttons.

#include <QWidget>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace zentile {

class ProjectState;
class Services;

class TargetPane : public QWidget
{
    Q_OBJECT
public:
    TargetPane(ProjectState &state, Services &services, QWidget *parent = nullptr);

    // The thumbnail shows the active product's model.
    void refresh_thumbnail();

    QComboBox *active_asset_combo = nullptr;
    QPushButton *btn_duplicate_variant = nullptr;
    QPushButton *btn_rename_variant = nullptr;
    QPushButton *btn_delete_variant = nullptr;
    QWidget *product_thumbnail = nullptr;      // the product thumbnail's container (180 x 120)
    QWidget *product_thumbnail_view = nullptr; // the thumbnail in it: GL view or fallback label
    QTreeWidget *group_list = nullptr;
    QPushButton *btn_add_to_group = nullptr;
    QPushButton *btn_new_group = nullptr;
    QPushButton *btn_rename_group = nullptr;
    QPushButton *btn_delete_group = nullptr;

private:
    void _follow_products();

    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
