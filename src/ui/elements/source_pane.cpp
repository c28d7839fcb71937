#include "ui/elements/source_pane.h"

#include "core/project/project_state.h"
#include "ui/common/guarded.h"
#include "ui/elements/element_tree_widget.h"

#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zentile {

SourcePane::SourcePane(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _advanced_box = new QGroupBox(QStringLiteral("▸ ADVANCED"), this);
    _advanced_box->setCheckable(true);
    _advanced_box->setChecked(false);
    _advanced_box->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid #444; border-radius: 4px; background: #1A1A1A;"
                       " color: #888; margin-top: 14px; padding-top: 6px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: #888; }"
                       "QGroupBox::indicator { width: 0px; height: 0px; }"));
    auto *box_layout = new QVBoxLayout(_advanced_box);
    _source_tabs = new QTabWidget(_advanced_box);
    _source_tabs->setMinimumWidth(300);
    _element_tree = new ElementTreeWidget(_source_tabs);
    _color_list = new QListWidget(_source_tabs);
    _color_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _source_tabs->addTab(_element_tree, QStringLiteral("ELEMENTS"));
    _source_tabs->addTab(_color_list, QStringLiteral("INKS / COLORS"));
    _source_tabs->hide();
    box_layout->addWidget(_source_tabs);
    layout->addWidget(_advanced_box);
    layout->addStretch(1);
    connect(_advanced_box, &QGroupBox::toggled, this, [this](bool on) {
        guarded(_services, "_on_advanced_toggled", [this, on] { _on_advanced_toggled(on); });
    });
}

void SourcePane::_on_advanced_toggled(bool checked)
{
    _source_tabs->setVisible(checked);
    _advanced_box->setTitle(checked ? QStringLiteral("▾ ADVANCED  (ELEMENTS / INKS)")
                                    : QStringLiteral("▸ ADVANCED"));
    // the open box takes the pane's height; the closed one stays a title row
    if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
        box->setStretchFactor(_advanced_box, checked ? 1 : 0);
        // the trailing stretch gives way while the box is open
        box->setStretch(box->count() - 1, checked ? 0 : 1);
    }
}

void SourcePane::populate_element_tree()
{
    if (_state.colors())
        _element_tree->populate_from_extractor(*_state.colors());
    else
        _element_tree->clear();
}

} // namespace zentile
