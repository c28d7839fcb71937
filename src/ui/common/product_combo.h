#pragma once
// The product selectors of the tabs: one "📦 <name>" item per product record.

#include "core/util/records.h"

#include <QString>

class QComboBox;

namespace zentile {

// Refills combo with one "📦 <name>" item per product, its signals blocked. Without
// products and with a non-empty empty_text, that text is the only item. GUI thread.
void fill_product_combo(QComboBox &combo, const RecordList &products, const QString &empty_text = {});

// Makes index combo's current one, its signals blocked, unless it already is. GUI thread.
void select_quietly(QComboBox &combo, int index);

} // namespace zentile
