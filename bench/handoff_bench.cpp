// Hand-off to the shader studio for a product with 6 groups on a real fixture: the
// first preparation (masks and maps) against a second one when nothing changed (the
// skip test: model path and mesh only). Needs a display: run under xvfb-run.
//
// Usage: handoff_bench [file]   (default: ../shared/fixtures/pdf/beer_brand_label.ai)

#include "core/analysis/color_extractor.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "ui/common/services.h"
#include "core/util/memory.h"
#include "ui/main_window/application.h"
#include "ui/main_window/zentile_app.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/tab_handoff.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    zentile::return_large_buffers_on_free(); // as the application does
    QApplication app(argc, argv);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf/beer_brand_label.ai");
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "no fixture (../shared/fixtures absent); pass a file\n");
        return 1;
    }
    QTemporaryDir root;
    qputenv("ZENTILE_ROOT", QFile::encodeName(root.path()));
    zentile::Application application;
    zentile::ZentileApp window(application);
    window.show();
    zentile::ProjectState &state = application.state();
    const QString model = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/obj/shop_bottle.obj");
    state.set_products({zentile::make_product_record(QStringLiteral("P"), QStringLiteral("P"), model, {})});
    application.loader()->load_pdf(file);
    QElapsedTimer wait;
    wait.start();
    while ((application.loader()->load_worker() || !state.colors()) && wait.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!state.colors()) {
        std::fprintf(stderr, "the document did not load: %s\n",
                     application.services().status().toUtf8().constData());
        return 1;
    }

    // Six groups of one ink each.
    zentile::Json groups = zentile::Json::array();
    int n = 0;
    for (const auto &[key, bucket] : state.colors()->get_colors()) {
        if (n == 6)
            break;
        groups.push_back({{"name", "G" + std::to_string(n++)},
                          {"layers", zentile::Json::array({{{"id", key}, {"name", key}, {"type", "Color"}}})}});
    }
    state.set_shader_groups(groups);

    zentile::TabHandoff &handoff = *application.handoff();
    handoff.force_reload();
    QElapsedTimer t;
    t.start();
    handoff._load_shader_studio_deferred();
    const double first = t.nsecsElapsed() / 1e6;
    t.restart();
    handoff._load_shader_studio_deferred();
    const double second = t.nsecsElapsed() / 1e6;
    std::printf("studio hand-off, %d groups: first %.1f ms, unchanged %.1f ms, ratio %.3f\n", n, first, second,
                second / first);
    return 0;
}
