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

    [[nodiscard]] QComboBox *active_asset_combo() const { return _active_asset_combo; }
    [[nodiscard]] QPushButton *btn_duplicate_variant() const { return _btn_duplicate_variant; }
    [[nodiscard]] QPushButton *btn_rename_variant() const { return _btn_rename_variant; }
    [[nodiscard]] QPushButton *btn_delete_variant() const { return _btn_delete_variant; }
    [[nodiscard]] QWidget *product_thumbnail() const
    {
        return _product_thumbnail;
    } // the product thumbnail's container (180 x 120)
    [[nodiscard]] QWidget *product_thumbnail_view() const
    {
        return _product_thumbnail_view;
    } // the thumbnail in it: GL view or fallback label
    [[nodiscard]] QTreeWidget *group_list() const { return _group_list; }
    [[nodiscard]] QPushButton *btn_add_to_group() const { return _btn_add_to_group; }
    [[nodiscard]] QPushButton *btn_new_group() const { return _btn_new_group; }
    [[nodiscard]] QPushButton *btn_rename_group() const { return _btn_rename_group; }
    [[nodiscard]] QPushButton *btn_delete_group() const { return _btn_delete_group; }

private:
    void _follow_products();

    ProjectState &_state;
    Services &_services;
    QComboBox *_active_asset_combo = nullptr;
    QPushButton *_btn_duplicate_variant = nullptr;
    QPushButton *_btn_rename_variant = nullptr;
    QPushButton *_btn_delete_variant = nullptr;
    QWidget *_product_thumbnail = nullptr;
    QWidget *_product_thumbnail_view = nullptr;
    QTreeWidget *_group_list = nullptr;
    QPushButton *_btn_add_to_group = nullptr;
    QPushButton *_btn_new_group = nullptr;
    QPushButton *_btn_rename_group = nullptr;
    QPushButton *_btn_delete_group = nullptr;
};

} // namespace zentile
