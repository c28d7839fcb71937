// The longest time the GUI event loop is held while a user works through the main
// window on a real window: document load, a group edit, an ROI drag on the canvas
// (mouse moves at 60 per second), a tab switch to staging, the studio preparation
// and a session open (with the first studio entry after it). A 1 ms timer on the GUI
// thread records the gaps between its ticks; a step's stall is its longest gap. Each
// step also reports how long it took until the window was idle again.
//
// Documents: a real fixture (../shared/fixtures/pdf/beer_brand_label.ai) and a built
// label of 1200 paths in 150 inks, both on the real bottle model. Needs a display:
// run under xvfb-run.
//
// Usage: event_loop_stall_bench [rounds]   (default 1)

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/group_preview.h"
#include "ui/groups/target_pane.h"
#include "ui/main_window/application.h"
#include "ui/main_window/frame_rules.h"
#include "ui/main_window/zentile_app.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/project/session_controller.h"

#include "../tests/support/pdf_builder.h"
#include "../tests/ui/support/scripted_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace zentile;

namespace {

// With ZENTILE_STALL_TRACE set: every stall of 30 ms or more, printed with the
// deliveries it was made of (those of 2 ms or more during which the meter did not
// tick, with their receiver's class and event type, nesting shown by indent), to
// find what holds the loop.
struct Delivery
{
    const char *cls;
    int type;
    int depth;
    double ms;
};

struct StallTrace
{
    bool on = qEnvironmentVariableIsSet("ZENTILE_STALL_TRACE");
    quint64 ticks = 0;
    std::vector<Delivery> since_tick;
    // per step: the window's repaints (count, time) and the paints of each class
    int window_repaints = 0;
    double window_repaint_ms = 0;
    std::map<std::string, std::pair<int, double>> paints;
};

StallTrace &stall_trace()
{
    static StallTrace t;
    return t;
}

class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        StallTrace &trace = stall_trace();
        if (!trace.on)
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const quint64 ticks_before = trace.ticks;
        const char *cls = receiver ? receiver->metaObject()->className() : "?";
        const int type = event->type();
        ++_depth;
        const bool r = QApplication::notify(receiver, event);
        --_depth;
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (type == QEvent::UpdateRequest && receiver && receiver->isWidgetType() &&
            static_cast<QWidget *>(receiver)->isWindow()) {
            ++trace.window_repaints;
            trace.window_repaint_ms += ms;
        } else if (type == QEvent::Paint) {
            auto &p = trace.paints[cls];
            ++p.first;
            p.second += ms;
        }
        if (ms >= 2 && trace.ticks == ticks_before)
            trace.since_tick.push_back({cls, type, _depth, ms});
        return r;
    }

private:
    int _depth = 0;
};

// Gaps between the ticks of a 1 ms timer on the GUI thread.
class StallMeter
{
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start(const char *step)
    {
        _step = step;
        _worst = 0;
        _since.start();
        StallTrace &trace = stall_trace();
        trace.since_tick.clear();
        trace.window_repaints = 0;
        trace.window_repaint_ms = 0;
        trace.paints.clear();
        _timer.start();
    }
    // The longest gap since start, the running one included.
    double stop()
    {
        tick();
        _timer.stop();
        const StallTrace &trace = stall_trace();
        if (trace.on) {
            std::fprintf(stderr, "%s: %d window repaints, %.1f ms;", _step, trace.window_repaints,
                         trace.window_repaint_ms);
            for (const auto &[cls, p] : trace.paints)
                if (p.second >= 5 || cls.find("OpenGL") != std::string::npos ||
                    cls.find("Viewer") != std::string::npos || cls == "QProgressBar")
                    std::fprintf(stderr, " %s %d (%.1f ms)", cls.c_str(), p.first, p.second);
            std::fprintf(stderr, "\n");
        }
        return _worst;
    }

private:
    void tick()
    {
        const double gap = static_cast<double>(_since.nsecsElapsed()) / 1e6;
        _worst = std::max(_worst, gap);
        _since.restart();
        StallTrace &trace = stall_trace();
        ++trace.ticks;
        if (trace.on && gap >= 30) {
            {
                timespec ts;
                clock_gettime(CLOCK_MONOTONIC, &ts);
                const double now = ts.tv_sec + ts.tv_nsec / 1e9;
                std::fprintf(stderr, "%s: stall %.1f ms [%.6f %.6f]\n", _step, gap, now - gap / 1000, now);
            }
            for (auto it = trace.since_tick.rbegin(); it != trace.since_tick.rend(); ++it)
                std::fprintf(stderr, "  %*s%.1f ms %s event %d\n", 2 * it->depth, "", it->ms, it->cls,
                             it->type);
        }
        trace.since_tick.clear();
    }
    QTimer _timer;
    QElapsedTimer _since;
    double _worst = 0;
    const char *_step = "";
};

// The application's own event loop until done() holds (checked every 5 ms) or the
// timeout; QTest's waits sleep between their rounds, which would hold the loop.
bool spin_until(const std::function<bool()> &done, int timeout_ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= timeout_ms)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
}

void spin_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Step
{
    double stall_ms = 0;
    double duration_ms = 0;
};

class Session
{
public:
    Session(const QString &document, const QString &model, const QString &dir)
        : _document(document), _model(model), _dir(dir), _window(_app)
    {
        auto dialogs = std::make_unique<test::ScriptedDialogs>();
        _dialogs = dialogs.get();
        _app.set_dialogs(std::move(dialogs));
        _window.resize(1600, 1000);
        _window.show();
        (void)QTest::qWaitForWindowExposed(&_window);
        // where the user loads, edits groups and drags the ROI (the window starts on
        // the setup tab without DCC paths)
        _window.main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
        _app.state().set_products(
            {make_product_record(QStringLiteral("Bottle"), QStringLiteral("Bottle"), _model, {})});
    }

    // Each step measured alone; returns false when the window did not get there.
    bool run(std::map<std::string, std::vector<Step>> &steps)
    {
        bool ok = true;
        // the window's first second on its tab: the hidden pages made ahead meanwhile
        ok = ok && measure("window start", steps["window start"], [&] {
                 spin_for(1500);
                 return true;
             });
        ok = ok && measure("document load", steps["document load"], [&] {
                 _app.loader()->load_pdf(_document);
                 return wait_idle(120000, 1500);
             });
        ok = ok && prepare_group();
        ok = ok && measure("group edit", steps["group edit"], [&] {
                 QApplication::setActiveWindow(&_window);
                 QTest::keyClick(&_window, Qt::Key_Return);
                 return wait_idle(120000, 800);
             });
        ok = ok && draw_roi();
        ok = ok && measure("ROI drag", steps["ROI drag"], [&] { return drag_roi(); });
        ok = ok && measure("tab switch", steps["tab switch"], [&] {
                 _window.main_tabs()->setCurrentIndex(TAB_STAGING);
                 return wait_idle(60000, 1500);
             });
        ok = ok && measure("studio preparation", steps["studio preparation"], [&] {
                 _window.main_tabs()->setCurrentIndex(TAB_STUDIO);
                 return wait_idle(120000, 800);
             });
        const QString session = QDir(_dir).filePath(QStringLiteral("bench.ztsession"));
        _dialogs->files.push_back(session);
        _window.save_session();
        _window.main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
        (void)wait_idle(60000, 300);
        ok = ok && measure("session open", steps["session open"], [&] {
                 _app.sessions()->_load_session_from_path(session);
                 return wait_idle(120000, 1500);
             });
        ok = ok && measure("studio after session", steps["studio after session"], [&] {
                 _window.main_tabs()->setCurrentIndex(TAB_STUDIO);
                 return wait_idle(120000, 800);
             });
        _window.main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
        (void)wait_idle(60000, 300);
        return ok;
    }

    // The longest of five synchronous repaints of the whole window (the floor a step
    // that changes what is shown cannot go below).
    double repaint_ms()
    {
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            _window.repaint();
            worst = std::max(worst, static_cast<double>(t.nsecsElapsed()) / 1e6);
            spin_for(20);
        }
        return worst;
    }

    [[nodiscard]] QString status() const
    {
        return _window.findChild<QLabel *>(QStringLiteral("StatusLine"))->text();
    }

private:
    bool measure(const char *step, std::vector<Step> &out, const std::function<bool()> &body)
    {
        QElapsedTimer t;
        t.start();
        _meter.start(step);
        const bool ok = body();
        Step s;
        s.stall_ms = _meter.stop();
        s.duration_ms = static_cast<double>(t.nsecsElapsed()) / 1e6 - _settled_ms;
        out.push_back(s);
        return ok;
    }

    // No load running, no preview rendering, no wait cursor; then settle_ms of the
    // event loop for the timers the steps start.
    bool wait_idle(int timeout_ms, int settle_ms)
    {
        QElapsedTimer t;
        t.start();
        const bool ok = spin_until(
            [&] {
                return !_app.loader()->load_worker() && !_app.group_preview()->rendering() &&
                       QApplication::overrideCursor() == nullptr;
            },
            timeout_ms);
        _settled_ms = 0;
        const double busy = static_cast<double>(t.nsecsElapsed()) / 1e6;
        spin_for(settle_ms);
        (void)spin_until([&] { return QApplication::overrideCursor() == nullptr; }, timeout_ms);
        // the duration ends when the window was idle, not after the settling
        _settled_ms = static_cast<double>(t.nsecsElapsed()) / 1e6 - busy;
        return ok;
    }

    // A group "Inks" of every ink: made and selected, the inks selected in the list;
    // the Return key then adds them (the measured edit).
    bool prepare_group()
    {
        MaskDesignerPage *page = _window.mask_designer();
        _dialogs->texts.push_back(QStringLiteral("Inks"));
        page->target_pane()->btn_new_group()->click();
        (void)wait_idle(60000, 200);
        QTreeWidget *tree = page->target_pane()->group_list();
        if (tree->topLevelItemCount() == 0)
            return false;
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
        QListWidget *inks = page->source_pane()->color_list();
        inks->selectAll();
        (void)wait_idle(60000, 200);
        return inks->count() > 0;
    }

    // A single ROI drawn in ROI mode: 0.2..0.6 of the page.
    bool draw_roi()
    {
        WorkspacePane *ws = _window.mask_designer()->workspace();
        if (!ws->btn_roi_mode()->isChecked())
            ws->btn_roi_mode()->click();
        ws->preview_label()->fit_zoom();
        press(at(0.2, 0.2), QEvent::MouseButtonPress);
        for (int i = 1; i <= 10; ++i) {
            move(at(0.2 + 0.04 * i, 0.2 + 0.04 * i));
            spin_for(16);
        }
        press(at(0.6, 0.6), QEvent::MouseButtonRelease);
        return wait_idle(60000, 1200);
    }

    // The ROI dragged by its middle with 40 moves 16 ms apart; ROI mode left after.
    bool drag_roi()
    {
        const QPointF from = at(0.4, 0.4);
        press(from, QEvent::MouseButtonPress);
        for (int i = 1; i <= 40; ++i) {
            move(from + QPointF(2.0 * i, 1.5 * i));
            spin_for(16);
        }
        press(from + QPointF(80, 60), QEvent::MouseButtonRelease);
        const bool ok = wait_idle(60000, 1200);
        WorkspacePane *ws = _window.mask_designer()->workspace();
        if (ws->btn_roi_mode()->isChecked())
            ws->btn_roi_mode()->click();
        return ok;
    }

    [[nodiscard]] InteractiveLabel *canvas() const
    {
        return _window.mask_designer()->workspace()->preview_label();
    }
    [[nodiscard]] QPointF at(double nx, double ny) const
    {
        const QRectF f = canvas()->_get_final_rect();
        return QPointF(f.x() + nx * f.width(), f.y() + ny * f.height());
    }
    void move(QPointF p) const
    {
        QMouseEvent e(QEvent::MouseMove, p, canvas()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas(), &e);
    }
    void press(QPointF p, QEvent::Type type) const
    {
        QMouseEvent e(type, p, canvas()->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(canvas(), &e);
    }

    QString _document, _model, _dir;
    Application _app; // made before the window, which it outlives
    ZentileApp _window;
    test::ScriptedDialogs *_dialogs = nullptr;
    StallMeter _meter;
    double _settled_ms = 0;
};

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    TracingApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const QString fixtures = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR);
    const QString model = fixtures + QStringLiteral("/obj/shop_bottle.obj");
    const QString real = fixtures + QStringLiteral("/pdf/beer_brand_label.ai");
    if (!QFileInfo::exists(model) || !QFileInfo::exists(real)) {
        std::fprintf(stderr, "no fixtures (../shared/fixtures absent)\n");
        return 1;
    }
    QTemporaryDir root;
    qputenv("ZENTILE_ROOT", QFile::encodeName(root.path()));
    const QString label = test::write_many_ink_label(root.filePath(QStringLiteral("label.pdf")));
    const std::vector<std::pair<QString, QString>> documents = {
        {QStringLiteral("beer_brand_label.ai"), real},
        {QStringLiteral("built label, 1200 paths, 150 inks"), label}};
    const char *order[] = {"window start", "document load",      "tab switch",   "group edit",
                           "ROI drag",     "studio preparation", "session open", "studio after session"};
    double worst = 0;
    for (const auto &[name, path] : documents) {
        std::map<std::string, std::vector<Step>> steps;
        QString status;
        bool ok = true;
        double repaint = 0;
        for (int r = 0; r < rounds && ok; ++r) {
            Session s(path, model, root.path());
            ok = s.run(steps);
            status = s.status();
            repaint = std::max(repaint, s.repaint_ms());
        }
        double load[3] = {0, 0, 0};
        (void)getloadavg(load, 3);
        std::printf("%s (%d round%s, load %.1f)%s\n", qPrintable(name), rounds, rounds > 1 ? "s" : "", load[0],
                    ok ? "" : "  -- a step did not finish");
        for (const char *key : order) {
            const auto it = steps.find(key);
            if (it == steps.end())
                continue;
            double stall = 0, duration = 0;
            for (const Step &st : it->second) {
                stall = std::max(stall, st.stall_ms);
                duration = std::max(duration, st.duration_ms);
            }
            worst = std::max(worst, stall);
            std::printf("  %-22s longest stall %8.1f ms   until idle %9.1f ms\n", key, stall, duration);
        }
        std::printf("  one repaint of the whole window (after the steps): %.1f ms\n", repaint);
        std::printf("  last status: %s\n", qPrintable(status));
    }
    std::printf("longest event-loop stall over every step: %.1f ms (goal <= 50 ms)\n", worst);
    return 0;
}
