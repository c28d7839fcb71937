#include "ui/setup/setup_tab.h"

#include "core/util/paths.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zentile {

SetupTab::SetupTab(QWidget *parent) : QWidget(parent)
{
    dcc_path_file = config_dir() + QStringLiteral("/dcc_paths.json");
    dcc_paths = Record::object();
    dcc_paths["blender"] = "";
    dcc_paths["c4d"] = "";
    dcc_paths["houdini"] = "";

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);
    auto *title = new QLabel(QStringLiteral("⚙️ PLUGINS & PATHS ZORVANS"), this);
    title->setStyleSheet(
        QStringLiteral("font-size: 24px; font-weight: bold; color: #00A3FF;"));
    layout->addWidget(title);
    layout->addStretch(1);
}

} // namespace zentile
