#include "core/project/load_steps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace zentile {

QString load_progress_text(int val, const QString &msg)
{
    if (val > 0 && val < 100)
        return QStringLiteral("[%1%] %2").arg(QString::number(val), msg);
    return msg;
}

QString ink_row_text(const QString &key, long long count)
{
    return QStringLiteral("%1 (%2 items)").arg(key, QString::number(count));
}

QString companion_manifest_path(const QString &source)
{
    const QFileInfo info(source);
    return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral("_Zentile/manifest.json"));
}

std::optional<QRectF> snap_rect_from_item(const SnapItem &item, double page_w, double page_h)
{
    if (page_w <= 0 || page_h <= 0)
        return std::nullopt;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto box_of = [&](std::size_t n) {
        if (item.points.size() < n)
            return false;
        x0 = x1 = item.points[0].x();
        y0 = y1 = item.points[0].y();
        for (std::size_t i = 1; i < n; ++i) {
            x0 = std::min(x0, item.points[i].x());
            x1 = std::max(x1, item.points[i].x());
            y0 = std::min(y0, item.points[i].y());
            y1 = std::max(y1, item.points[i].y());
        }
        return true;
    };
    if (item.kind == "l") {
        if (!box_of(2))
            return std::nullopt;
    } else if (item.kind == "c") {
        if (!box_of(4))
            return std::nullopt;
    } else if (item.kind == "re") {
        const QRectF r = item.rect.normalized();
        x0 = r.left();
        y0 = r.top();
        x1 = r.right();
        y1 = r.bottom();
    } else {
        return std::nullopt;
    }
    return QRectF(x0 / page_w, y0 / page_h, (x1 - x0) / page_w, (y1 - y0) / page_h);
}

} // namespace zentile
