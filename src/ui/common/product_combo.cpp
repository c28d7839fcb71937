#include "ui/common/product_combo.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "ui/common/guarded.h"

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

namespace {

// The combo row that shows the state's active product; the empty text's row when
// there are no products.
int shown_row(const QComboBox &combo, const ProjectState &state)
{
    if (state.products().empty())
        return combo.count() > 0 ? 0 : -1;
    return state.active_index();
}

} // namespace

void follow_products(QComboBox &combo, ProjectState &state, Services &services, const QString &empty_text)
{
    QComboBox *c = &combo;
    ProjectState *s = &state;
    Services *sv = &services;
    const auto refill = [c, s, empty_text] {
        fill_product_combo(*c, s->products(), empty_text);
        select_quietly(*c, shown_row(*c, *s));
    };
    refill();
    QObject::connect(s, &ProjectState::products_replaced, c, refill);
    QObject::connect(s, &ProjectState::product_added, c, [c, s, refill](int index) {
        if (s->products().size() == 1) {
            refill();
            return;
        }
        const QSignalBlocker block(c);
        c->insertItem(index,
                      QStringLiteral("🎯 ") + record_text(*s->products()[static_cast<size_t>(index)], "name"));
        // a first entry would become current by itself: the view keeps the state's
        c->setCurrentIndex(s->active_index());
    });
    QObject::connect(s, &ProjectState::product_renamed, c, [c, s](int index) {
        if (index >= c->count())
            return;
        const QSignalBlocker block(c);
        c->setItemText(index,
                       QStringLiteral("🎯 ") + record_text(*s->products()[static_cast<size_t>(index)], "name"));
    });
    QObject::connect(s, &ProjectState::active_product_changed, c,
                     [c, s](int) { select_quietly(*c, shown_row(*c, *s)); });
    QObject::connect(c, &QComboBox::currentIndexChanged, s, [s, sv](int index) {
        guarded(*sv, "choose_product", [s, index] {
            if (index >= 0 && index < static_cast<int>(s->products().size()))
                s->choose_product(index);
        });
    });
}

} // namespace zentile
