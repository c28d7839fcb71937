#pragma once
// The product selectors of the tabs: one "📦 <name>" item per product record.

#include "core/util/records.h"

#include <QString>

class QComboBox;

namespace zentile {

class ProjectState;
class Services;

// Refills combo with one "📦 <name>" item per product, its signals blocked. Without
// products and with a non-empty empty_text, that text is the only item. GUI thread.
void fill_product_combo(QComboBox &combo, const RecordList &products, const QString &empty_text = {});

// Makes index combo's current one, its signals blocked, unless it already is. GUI thread.
void select_quietly(QComboBox &combo, int index);

// Makes combo a view of the state's product list and active index: refilled ("📦 "
// entries, else empty_text) when the list is replaced, "🎯 <name>" appended for an added
// product and set for a renamed one, the active index selected quietly; a choice by
// the user goes to the state (choose_product), which runs the switch. GUI thread.
void follow_products(QComboBox &combo, ProjectState &state, Services &services, const QString &empty_text = {});

} // namespace zentile
