#pragma once
// The studio's material widgets: the colour button with its swatch and the panel
// that edits the selected layer's diffuse colour and five 0..1 values. GUI thread.

#include "ui/studio/studio_layer_model.h"

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace zentile {

// A size x size swatch of the colour outlined by a 1 px #555 square.
[[nodiscard]] QPixmap color_swatch(const QColor &c, int size = 22);

class ColorButton : public QPushButton
{
    Q_OBJECT
public:
    // Asks the user for a colour starting at the given one; an invalid colour when
    // cancelled. Tests replace it.
    using Chooser = std::function<QColor(QWidget *parent, const QColor &initial)>;

    explicit ColorButton(const QColor &initial = QColor(200, 200, 200), QWidget *parent = nullptr);

    [[nodiscard]] QColor color() const { return _color; }
    // Stores the colour and redraws the swatch; emits nothing.
    void set_color(const QColor &c);
    void set_chooser(Chooser chooser) { _chooser = std::move(chooser); }

    // The toolkit's dialog "Couleur Diffuse", styled dark.
    static QColor choose_with_dialog(QWidget *parent, const QColor &initial);

signals:
    // Emitted when the user accepted a colour in the dialog (also an unchanged one).
    void colorChanged(const QColor &color);

private:
    void _on_clicked();

    QColor _color;
    Chooser _chooser = &ColorButton::choose_with_dialog;
};

class StandardMaterialPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StandardMaterialPanel(QWidget *parent = nullptr);

    // Shows the layer's values (defaults for absent keys) without emitting or
    // touching the store, and enables the panel.
    void load_layer(const QString &name, const Json &layer);
    // Records the values read now under the current layer (none: nothing).
    void save_current();
    [[nodiscard]] LayerValues get_values() const;
    // A copy of the store: layer key -> the last values read for it.
    [[nodiscard]] std::map<QString, LayerValues> get_all_data() const { return _data_store; }
    // The layer shown, empty when none.
    [[nodiscard]] const QString &current_layer() const { return _current_name; }
    // Forgets what the store holds for a layer that went away (and the layer, when it
    // is the one shown), so a new layer of that name starts from its own values.
    void forget(const QString &name);
    // Forgets the layer shown and the store (the studio entered another product):
    // title back to "— Select a layer —", panel disabled.
    void reset();

    [[nodiscard]] QLabel *title() const { return _title; }
    [[nodiscard]] ColorButton *color_btn() const { return _color_btn; }
    [[nodiscard]] QSlider *metallic() const { return _metallic; }
    [[nodiscard]] QSlider *roughness() const { return _roughness; }
    [[nodiscard]] QSlider *reflection() const { return _reflection; }
    [[nodiscard]] QSlider *coating() const { return _coating; }
    [[nodiscard]] QSlider *opacity() const { return _opacity; }

signals:
    // Emitted after every user edit (slider move or accepted colour).
    void changed();

private:
    QSlider *_add_slider_row(QVBoxLayout *layout, const QString &label, double start);
    void _on_edit();
    void _set_slider(QSlider *s, QLabel *value_label, double v);

    QString _current_name;
    std::map<QString, LayerValues> _data_store;
    std::map<QSlider *, QLabel *> _value_labels;
    QLabel *_title = nullptr;
    ColorButton *_color_btn = nullptr;
    QSlider *_metallic = nullptr;
    QSlider *_roughness = nullptr;
    QSlider *_reflection = nullptr;
    QSlider *_coating = nullptr;
    QSlider *_opacity = nullptr;
};

} // namespace zentile
