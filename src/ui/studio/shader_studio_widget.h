#pragma once
// The "SHADER STUDIO" tab: layered materials per product with a lit preview.
// For now: its product selector and the mask-only generation button.

#include <QWidget>

class QComboBox;
class QPushButton;

namespace zentile {

class ShaderStudioWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShaderStudioWidget(QWidget *parent = nullptr);

    QComboBox *active_asset_combo = nullptr;
    // "Generate Textures mask only": the main window connects it and sets its state.
    QPushButton *btn_generate_masks = nullptr;

signals:
    // Emitted after a product selection with its index.
    void asset_changed_signal(int index);
};

} // namespace zentile
