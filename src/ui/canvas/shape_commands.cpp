#include "ui/canvas/shape_commands.h"

#include "ui/canvas/interactive_label.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"
#include "ui/mask_shapes/shape_toolbar.h"

#include <exception>

namespace zentile {


ShapeCommands::ShapeCommands(ShapeToolbar &toolbar, InteractiveLabel &canvas, Services &services,
                             QObject *parent)
    : QObject(parent), _toolbar(toolbar), _canvas(canvas), _services(services)
{
    connect(&_toolbar, &ShapeToolbar::tool_changed, this, [this](const QString &tool) {
        guarded(_services, "_on_shape_tool_changed", [&] { _on_shape_tool_changed(tool); });
    });
    connect(&_toolbar, &ShapeToolbar::fading_changed, this, [this](double f) {
        guarded(_services, "_on_shape_fading_changed", [&] { _on_shape_fading_changed(f); });
    });
    connect(&_toolbar, &ShapeToolbar::delete_selected, this, [this] {
        guarded(_services, "delete_selected_shapes", [&] { _canvas.delete_selected_shapes(); });
    });
    connect(&_toolbar, &ShapeToolbar::clear_shapes, this,
            [this] { guarded(_services, "clear_all_shapes", [&] { _canvas.clear_all_shapes(); }); });
    connect(&_canvas, &InteractiveLabel::shape_selection_changed, this, [this] {
        guarded(_services, "_on_shape_selection_changed", [&] { _on_shape_selection_changed(); });
    });
}

void ShapeCommands::_on_shape_tool_changed(const QString &tool)
{
    _canvas.set_shape_tool(tool);
    if (tool == QLatin1String("select"))
        _services.set_status(QStringLiteral("Shape tool: Select / Move"));
    else if (tool == QLatin1String("rect"))
        _services.set_status(QStringLiteral("Shape tool: Draw a rectangle mask"));
    else if (tool == QLatin1String("ellipse"))
        _services.set_status(QStringLiteral("Shape tool: Draw an ellipse mask"));
    else if (tool == QLatin1String("polygon"))
        _services.set_status(
            QStringLiteral("Shape tool: Click to add points, click near first point to close"));
}

void ShapeCommands::_on_shape_fading_changed(double fading)
{
    for (const auto &shape : _canvas.shapes)
        if (shape->selected)
            shape->fading = fading;
    _canvas.update();
}

void ShapeCommands::_on_shape_selection_changed()
{
    const MaskShape *only = nullptr;
    int count = 0;
    for (const auto &shape : _canvas.shapes)
        if (shape->selected) {
            ++count;
            only = shape.get();
        }
    if (count == 1) {
        _toolbar.set_fading_enabled(true);
        _toolbar.set_fading(only->fading);
    } else {
        _toolbar.set_fading_enabled(false);
        _toolbar.set_fading(0.0);
    }
}

} // namespace zentile
