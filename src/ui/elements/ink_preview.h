#pragma once
// The "INKS / COLORS" source list: its fill from the analysis and the ink preview
// a click on one of its rows shows on the workspace canvas.

#include <QString>

#include <functional>
#include <string>
#include <utility>

class QListWidget;
class QListWidgetItem;

namespace zentile {

class ColorExtractor;
class SelectionCanvas;
class Services;

// Clears the list and adds one row per ink in get_colors order: "<key> (<count>
// items)", row data the key. Repainting and the list's signals are off meanwhile.
void populate_color_list(QListWidget &list, const ColorExtractor &colors);

class InkPreview
{
public:
    // Writes the ink's mask to a PNG file; false (or a throw) when it did not.
    using Renderer = std::function<bool(const std::string &key, const QString &file)>;

    // colors gives the loaded analysis (null: none). The default renderer is the
    // ink mask at 150 dpi.
    InkPreview(Services &services, SelectionCanvas &canvas, std::function<const ColorExtractor *()> colors);

    // The click on an ink row: renders color_<md5 of the key>.png into the preview
    // folder unless it exists, then shows it on the canvas at the size of the image
    // the canvas shows. Failures go to the status line; the canvas stays as it was.
    void on_color_selected(const QListWidgetItem *row);

    // The preview file of an ink key.
    [[nodiscard]] static QString preview_file(const QString &key);

    // Replaces the renderer (tests count and fail renders with it).
    void set_renderer(Renderer render) { _render = std::move(render); }

private:
    Services &_services;
    SelectionCanvas &_canvas;
    std::function<const ColorExtractor *()> _colors;
    Renderer _render;
};

} // namespace zentile
