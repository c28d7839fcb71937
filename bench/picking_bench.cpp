// Canvas picking and the element tree on a large page: a click pick, a full-page
// marquee and the tree fill, each against a linear scan over the element boxes (the
// least any pick must do).
//
// Also: the marquee's elements added to a shader group.
//
// picking_bench [file] [runs]   default: the largest file of ../shared/fixtures/pdf
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include "bench_timing.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/memory.h"
#include "ui/common/dialogs.h"
#include "ui/common/services.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/ink_preview.h"
#include "ui/elements/picking_controller.h"
#include "ui/elements/selection_canvas.h"
#include "ui/groups/shader_groups_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace zentile;

namespace {

class QuietServices : public Services
{
public:
    void set_status(const QString &text) override { _status = text; }
    QString status() const override { return _status; }
    void set_progress(std::optional<int>) override {}
    Dialogs &dialogs() override { return _dialogs; }
    void log_debug(const QString &) override {}
    bool open_folder(const QString &) override { return false; }
    bool start_process(const QString &, const QStringList &, const QString &) override { return false; }

private:
    QString _status;
    QtDialogs _dialogs;
};

class CountingCanvas : public SelectionCanvas
{
public:
    void set_highlights(const std::vector<NormBox> &b) override { boxes = b.size(); }
    void clear_highlight() override { boxes = 0; }
    void show_image(const QImage &) override {}
    QSize image_size() const override { return {}; }
    bool has_shapes() const override { return false; }
    std::vector<Json> take_shapes() override { return {}; }
    std::size_t boxes = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 5000 filled squares in a 100 x 50 grid over an A4 page, in 10 inks.
std::shared_ptr<ColorExtractor> built_page(PageSize page)
{
    std::vector<ElementPtr> records;
    for (int i = 0; i < 5000; ++i) {
        auto e = std::make_shared<ElementRecord>();
        e->type = "path";
        e->id = "elem_" + std::to_string(i);
        e->color_key = "Fill (0." + std::to_string(i % 10) + "0,0.00,0.00)";
        e->paint_type = "fill";
        PageDrawing d;
        d.type = "f";
        const double w = page.width / 100, h = page.height / 50;
        const double x = (i % 100) * w, y = (i / 100) * h;
        d.rect = {x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5};
        e->draw_cmd = d;
        records.push_back(e);
    }
    return std::make_shared<ColorExtractor>(records);
}

QString largest_fixture()
{
    const QDir dir(QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf"));
    QString best;
    qint64 size = -1;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files))
        if (info.size() > size) {
            size = info.size();
            best = info.absoluteFilePath();
        }
    return best;
}

void run(const char *name, const std::shared_ptr<ColorExtractor> &shared, PageSize page, int runs)
{
    const ColorExtractor &colors = *shared;
    ProjectState state;
    state.set_products({make_product_record(QStringLiteral("P"), QStringLiteral("P"), {}, {})});
    state.set_document(nullptr, shared, QString());
    QuietServices services;
    CountingCanvas canvas;
    QTabWidget tabs;
    auto *tree = new ElementTreeWidget;
    auto *list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tabs.addTab(tree, QStringLiteral("ELEMENTS"));
    tabs.addTab(list, QStringLiteral("INKS / COLORS"));
    tabs.resize(400, 800);
    tabs.show();
    PickingController picker(state, services, *tree, *list, tabs, canvas);
    picker.set_document([&] { return PickingController::Document{&colors, page}; });
    populate_color_list(*list, colors);

    // the floor: every element's visible box looked at once
    std::vector<Rect> boxes;
    for (const ElementPtr &e : colors.elements)
        if (const auto r = colors.get_effective_rect(*e))
            boxes.push_back(*r);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    volatile std::size_t sink = 0;
    const auto scan_point = [&](double x, double y) {
        std::size_t n = 0;
        for (const Rect &r : boxes)
            n += r.contains(x, y);
        sink = sink + n;
    };
    const auto scan_box = [&] {
        std::size_t n = 0;
        for (const Rect &r : boxes)
            n += r.x1 > 0 && r.y1 > 0 && r.x0 < page.width && r.y0 < page.height;
        sink = sink + n;
    };

    std::vector<double> fill, fill_floor, pick, pick_floor, marquee, marquee_floor;
    for (int i = 0; i < runs; ++i) {
        fill.push_back(bench::best_ms(1, [&] {
            tree->populate_from_extractor(colors);
            QApplication::processEvents();
        }));
        fill_floor.push_back(bench::best_ms(1, scan_box));
        for (int k = 0; k < 20; ++k) {
            const double nx = unit(rng), ny = unit(rng);
            pick.push_back(bench::best_ms(1, [&] {
                picker.on_preview_clicked(nx, ny, false, false);
                QApplication::processEvents();
            }));
            pick_floor.push_back(bench::best_ms(1, [&] { scan_point(nx * page.width, ny * page.height); }));
        }
        marquee.push_back(bench::best_ms(1, [&] {
            picker.on_marquee_select(0, 0, 1, 1, false, false);
            QApplication::processEvents();
        }));
        marquee_floor.push_back(bench::best_ms(1, scan_box));
    }
    const auto line = [&](const char *what, const std::vector<double> &t, const std::vector<double> &floor) {
        const double m = median(t), f = std::max(median(floor), 1e-6);
        std::printf("  %-22s median %9.3f ms   scan %8.4f ms   ratio %8.1f\n", what, m, f, m / f);
    };
    std::printf("%s: %zu elements, %zu inks, %zu boxes, %d runs\n", name, colors.elements.size(),
                colors.colors.size(), boxes.size(), runs);
    line("tree fill", fill, fill_floor);
    line("click pick", pick, pick_floor);
    line("full-page marquee", marquee, marquee_floor);
    // where a click's time goes: the pick alone, the chosen-id walk, the element query
    std::vector<double> bare, walk, hit;
    for (int i = 0; i < 20; ++i) {
        const double nx = unit(rng), ny = unit(rng);
        bare.push_back(bench::best_ms(1, [&] { picker.on_preview_clicked(nx, ny, false, false); }));
        QApplication::processEvents();
        walk.push_back(bench::best_ms(1, [&] { sink = sink + tree->get_selected_element_ids().size(); }));
        hit.push_back(bench::best_ms(1, [&] {
            sink = sink + colors.get_color_at(nx * page.width, ny * page.height).has_value();
        }));
    }
    std::printf("  (click without repaint %.3f ms, chosen-id walk %.3f ms, element query %.3f ms)\n",
                median(bare), median(walk), median(hit));
    picker.on_marquee_select(0, 0, 1, 1, false, false);
    std::printf("  (a full-page marquee selects %zu rows, %zu outlines)\n",
                tree->get_selected_element_ids().size(), canvas.boxes);

    // the marquee's elements into a new group, stored into the product
    QTreeWidget group_list;
    ShaderGroupsController groups(state, services, group_list, *tree, *list, canvas);
    group_list.show();
    std::vector<double> add;
    for (int i = 0; i < runs; ++i) {
        group_list.clear();
        auto *row = new QTreeWidgetItem(&group_list, {QStringLiteral("G")});
        row->setData(0, Qt::UserRole, QVariant::fromValue(Json{{"name", "G"}, {"layers", Json::array()}}));
        group_list.setCurrentItem(row);
        add.push_back(bench::best_ms(1, [&] {
            groups.add_selection_to_group();
            QApplication::processEvents();
        }));
    }
    std::printf("  %-22s median %9.3f ms   (%zu entries stored)\n", "add selection to group", median(add),
                state.active_product()->at("shader_groups")[0]["layers"].size());
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    QApplication app(argc, argv);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : largest_fixture();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    const PageSize a4{595.0, 842.0};
    const auto built = built_page(a4);
    run("built page of 5000 paths", built, a4, runs);

    if (file.isEmpty()) {
        std::printf("no fixture found\n");
        return 0;
    }
    AIExtractor extractor(file);
    const auto colors = std::make_shared<ColorExtractor>(extractor.doc);
    const PageBox box = extractor.doc->page_rect(0);
    run(QFileInfo(file).fileName().toUtf8().constData(), colors, {box.width(), box.height()}, runs);
    return 0;
}
