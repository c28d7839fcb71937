#pragma once
// Canvas picking: clicks and marquees on the workspace select rows of the element
// tree or the ink list (by the current source tab), and the canvas outlines what
// is selected. Keeps no state of its own: selections live in the two lists.

#include "core/raster/raster_rules.h"
#include "ui/elements/picking_rules.h"

#include <QObject>

#include <functional>
#include <string>
#include <utility>

class QListWidget;
class QTabWidget;

namespace zentile {

class ColorExtractor;
class ElementTreeWidget;
class ProjectState;
class SelectionCanvas;
class Services;

class PickingController : public QObject
{
    Q_OBJECT
public:
    // What picking reads of the loaded document; no colors: nothing is loaded.
    struct Document
    {
        const ColorExtractor *colors = nullptr;
        PageSize page;
    };

    // Connects the lists' selection and row changes to the highlights. GUI thread.
    PickingController(ProjectState &state, Services &services, ElementTreeWidget &element_tree,
                      QListWidget &color_list, QTabWidget &source_tabs, SelectionCanvas &canvas,
                      QObject *parent = nullptr);

    // Element mode while "ELEMENTS" is the current source tab, ink mode on "INKS / COLORS".
    [[nodiscard]] PickMode mode() const;

    // A short click at the normalised point with the Ctrl (or Meta) and Shift state.
    void on_preview_clicked(double nx, double ny, bool ctrl, bool shift);
    // A marquee with ordered normalised corners (not clamped).
    void on_marquee_select(double nx1, double ny1, double nx2, double ny2, bool ctrl, bool shift);
    // Ink highlights: the own boxes of the selected inks, capped (ink mode only).
    void sync_preview_highlights();
    // Element highlights: the effective boxes of the chosen elements (element mode only).
    void sync_element_highlights();
    // Selects every element row of the ink `key`, clearing the tree's selection first
    // when clear_first; expands the ink row; then the element highlights run.
    void select_color_group_elements(const std::string &key, bool clear_first = true);

    // The document picking reads; the state's analysis and page by default.
    void set_document(std::function<Document()> document) { _document = std::move(document); }

private:
    [[nodiscard]] Document _loaded() const;
    void _click_elements(const Document &doc, double x, double y, bool ctrl, bool shift);
    void _click_inks(const Document &doc, double x, double y, bool ctrl, bool shift);

    Services &_services;
    ElementTreeWidget &_tree;
    QListWidget &_color_list;
    QTabWidget &_source_tabs;
    SelectionCanvas &_canvas;
    std::function<Document()> _document;
};

} // namespace zentile
