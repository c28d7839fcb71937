#pragma once
// Paints the canvas's layers onto any QPainter device, so it renders into a QImage
// as well as into the widget.

#include <Qt>

class QPainter;
class QPixmap;

namespace zentile {

class CanvasModel;

// Background, image, highlights, marquee, guides, rulers, ROIs and shapes, in that
// order, over the model's widget size; `mods` is the keyboard state at this repaint.
void paint_canvas(QPainter &painter, const CanvasModel &model, const QPixmap &image,
                  Qt::KeyboardModifiers mods);

} // namespace zentile
