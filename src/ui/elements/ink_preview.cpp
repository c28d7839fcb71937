#include "ui/elements/ink_preview.h"

#include "core/analysis/color_extractor.h"
#include "core/masks/member_masks.h"
#include "core/project/load_steps.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/text.h"
#include "ui/common/services.h"
#include "ui/elements/selection_canvas.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QSignalBlocker>

#include <exception>

namespace zentile {

void populate_color_list(QListWidget &list, const ColorExtractor &colors)
{
    const QSignalBlocker block(&list);
    list.setUpdatesEnabled(false);
    list.clear();
    for (const auto &[key, bucket] : colors.get_colors()) {
        auto *row = new QListWidgetItem(ink_row_text(qs(key), bucket.count), &list);
        row->setData(Qt::UserRole, qs(key));
    }
    list.setUpdatesEnabled(true);
}

InkPreview::InkPreview(Services &services, SelectionCanvas &canvas,
                       std::function<const ColorExtractor *()> colors)
    : _services(services), _canvas(canvas), _colors(std::move(colors))
{
    _render = [this](const std::string &key, const QString &file) {
        const ColorExtractor *c = _colors ? _colors() : nullptr;
        return c && export_color_mask(*c, key, file, 150);
    };
}

QString InkPreview::preview_file(const QString &key)
{
    return preview_dir() + QStringLiteral("/color_") + md5_hex(key) + QStringLiteral(".png");
}

void InkPreview::on_color_selected(const QListWidgetItem *row)
{
    if (!row)
        return;
    const QString key = row->data(Qt::UserRole).toString();
    _services.set_status(QStringLiteral("Rendering ") + key + QStringLiteral("..."));
    try {
        const QString file = preview_file(key);
        if (!QFileInfo::exists(file)) {
            struct WaitCursor
            {
                WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
                ~WaitCursor() { QApplication::restoreOverrideCursor(); }
            } wait;
            // a renderer that writes nothing reports it here, not by staying "Rendering"
            if (!_render || !_render(u8(key), file))
                throw Error("no mask was rendered for " + u8(key));
        }
        if (!QFileInfo::exists(file))
            return;
        QImage image(file);
        if (image.isNull())
            throw Error("cannot read " + u8(file));
        const QSize base = _canvas.image_size();
        if (!base.isEmpty() && image.size() != base)
            image = image.scaled(base, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        _canvas.show_image(image);
        _services.set_status(QStringLiteral("Showing ") + key);
    } catch (const std::exception &e) {
        _services.set_status(QStringLiteral("Error rendering color: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zentile
