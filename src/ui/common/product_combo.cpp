#include "ui/common/product_combo.h"

#include "core/project/product_record.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace zentile {

void fill_product_combo(QComboBox &combo, const RecordList &products, const QString &empty_text)
{
    const QSignalBlocker block(&combo);
    combo.clear();
    if (products.empty() && !empty_text.isEmpty())
        combo.addItem(empty_text);
    for (const RecordPtr &r : products)
        combo.addItem(QStringLiteral("📦 ") + record_text(*r, "name"));
}

void select_quietly(QComboBox &combo, int index)
{
    if (combo.currentIndex() == index)
        return;
    const QSignalBlocker block(&combo);
    combo.setCurrentIndex(index);
}

} // namespace zentile
