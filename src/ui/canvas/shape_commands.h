#pragma once
// The window's handlers between the shape toolbar and the workspace canvas: tool
// changes, fading of the selected shapes and the toolbar following the selection.

#include <QObject>
#include <QString>

namespace zentile {

class InteractiveLabel;
class Services;
class ShapeToolbar;

class ShapeCommands : public QObject
{
    Q_OBJECT
public:
    // Connects the toolbar's signals and the canvas's shape_selection_changed.
    ShapeCommands(ShapeToolbar &toolbar, InteractiveLabel &canvas, Services &services,
                  QObject *parent = nullptr);

    void _on_shape_tool_changed(const QString &tool);
    void _on_shape_fading_changed(double fading);
    void _on_shape_selection_changed();

private:
    ShapeToolbar &_toolbar;
    InteractiveLabel &_canvas;
    Services &_services;
};

} // namespace zentile
