#pragma once
// A main window driven as a user would: dialogs answered from queues, a private
// home and application root, test-built documents and models.

#include "../../support/pdf_builder.h"
#include "../support/frame_widgets.h"
#include "../../support/test_support.h"
#include "../support/scripted_dialogs.h"
#include "ui/main_window/zentile_app.h"
#include "ui/support/test_window.h"
#include "core/project/project_state.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/construction_pane.h"
#include "ui/groups/target_pane.h"
#include "ui/common/pane_links.h"
#include "ui/groups/group_preview.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/mask_designer/product_selectors.h"
#include "ui/project/project_requests.h"
#include "ui/project/project_tab.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
static inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace zentile::test {

// Records the status line before every queued call reaches the window, so that each
// text a load step writes is seen even though the label has no change signal.
class StatusRecorder : public QObject
{
public:
    // The load's queued calls reach the document loader, the rest the window.
    StatusRecorder(TestWindow *w) : _w(w)
    {
        w->installEventFilter(this);
        w->app().loader()->installEventFilter(this);
    }
    ~StatusRecorder() override
    {
        _w->removeEventFilter(this);
        _w->app().loader()->removeEventFilter(this);
    }
    void note()
    {
        const QString t = status_line(*_w)->text();
        if (texts.isEmpty() || texts.back() != t)
            texts << t;
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall)
            note();
        return false;
    }
    QStringList texts;

private:
    TestWindow *_w;
};

// Waits until the loader runs no load and the wait cursor is gone.
inline bool wait_for_load_end(const DocumentLoader &loader, int ms)
{
    return QTest::qWaitFor(
        [&] { return loader.load_worker() == nullptr && QApplication::overrideCursor() == nullptr; }, ms);
}

// A private home, application root and temporary folder per test, test-built
// documents and models, and the project tab driven as a user would.
class ProjectTabDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test_output_dir();
        _old_home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(dir + QStringLiteral("/home")));
        qputenv("ZENTILE_ROOT", QFile::encodeName(dir + QStringLiteral("/root")));
        // a temporary folder per test: parallel tests never wipe each other's previews
        _old_tmp = qgetenv("TMPDIR");
        QDir().mkpath(dir + QStringLiteral("/tmp"));
        qputenv("TMPDIR", QFile::encodeName(dir + QStringLiteral("/tmp")));
    }
    void TearDown() override
    {
        qputenv("HOME", _old_home);
        if (_old_tmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _old_tmp);
        qunsetenv("ZENTILE_ROOT");
    }

    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

    // A one-page document: a red filled rectangle and a line on the cut-line layer.
    QString make_pdf(const QString &name)
    {
        PdfBuilder b;
        const int cut = b.add_layer("ZT_CUT");
        PdfPageSpec page;
        page.content = "1 0 0 rg 20 20 60 30 re f\n"
                       "/OC /L1 BDC 0 0 0 RG 10 50 m 190 50 l S EMC\n";
        page.properties = {{"L1", cut}};
        b.add_page(page);
        return b.save(dir + QLatin1Char('/') + name);
    }
    QString make_obj(const QString &name)
    {
        return write_file(dir + QLatin1Char('/') + name,
                          "o Body\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng Label\nf 1 2 3\n");
    }

    // Names the project, picks the folder and source, adds one product.
    void set_up_project(const QString &project, const QString &pdf, const QString &obj, const QString &product)
    {
        tab->proj_name_edit()->setText(project);
        dialogs->folders.push_back(dir + QStringLiteral("/projects"));
        click(tab->btn_change_base());
        dialogs->files.push_back(pdf);
        click(tab->btn_pick_pdf());
        add_product(obj, product);
    }
    void add_product(const QString &obj, const QString &product)
    {
        dialogs->files.push_back(obj);
        dialogs->texts.push_back(product);
        click(tab->btn_add_asset());
    }

    QString dir;
    ScriptedDialogs *dialogs = nullptr;
    ProjectTab *tab = nullptr;

private:
    QByteArray _old_home;
    QByteArray _old_tmp;
};

// The project tab built alone over a project state and a services double.
class ProjectTabAlone : public ProjectTabDriver
{
protected:
    void SetUp() override
    {
        ProjectTabDriver::SetUp();
        dialogs = &services.scripted;
        pane = std::make_unique<ProjectTab>(state, services);
        tab = pane.get();
        tab->resize(1200, 800);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab));
    }
    void TearDown() override
    {
        pane.reset();
        ProjectTabDriver::TearDown();
    }

    ProjectState state;
    FakeServices services;
    std::unique_ptr<ProjectTab> pane;
};

// The mask designer page and its document loader built alone over a project state
// and a services double.
class MaskDesignerAlone : public ProjectTabDriver
{
protected:
    void SetUp() override
    {
        ProjectTabDriver::SetUp();
        dialogs = &services.scripted;
        page = std::make_unique<MaskDesignerPage>(state, services);
        loader = new DocumentLoader(state, services, *page, page.get());
        page->resize(1400, 800);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override
    {
        delete loader;
        page.reset();
        ProjectTabDriver::TearDown();
    }
    // Waits until no load runs and the wait cursor is gone.
    bool wait_load_end(int ms = 20000) { return wait_for_load_end(*loader, ms); }

    ProjectState state;
    FakeServices services;
    std::unique_ptr<MaskDesignerPage> page;
    DocumentLoader *loader = nullptr;
};

// The mask designer with the controllers that work inside it, built as the program
// builds them: the product switch (the studio's preparations counted, not run) and
// the combined preview of FINAL MASK CONSTRUCTION.
class MaskDesignerControllers : public MaskDesignerAlone
{
protected:
    void SetUp() override
    {
        MaskDesignerAlone::SetUp();
        selectors = std::make_unique<ProductSelectors>(state, services, *page->target_pane(),
                                                       *page->workspace(), *page->groups(), *loader, studio);
        preview = std::make_unique<GroupPreview>(state, services, page->target_pane()->group_list(), nullptr,
                                                 page.get(), nullptr, page->groups(),
                                                 page->workspace()->roi_bar());
    }
    void TearDown() override
    {
        preview.reset();
        selectors.reset();
        MaskDesignerAlone::TearDown();
    }

    struct CountedStudio : StudioPreparation
    {
        void prepare_studio() override { ++preparations; }
        int preparations = 0;
    };
    CountedStudio studio;
    std::unique_ptr<ProductSelectors> selectors;
    std::unique_ptr<GroupPreview> preview;
};

// The project tab and the mask designer as a project start drives them, built as the
// program builds them: the document loader, the product switch and the start's
// requests, the two tabs at their places in a tab widget standing for the frame's.
// The staging tab and the studio are the models they are sent; the studio's
// preparations are counted, not run.
class ProjectStart : public ProjectTabDriver
{
protected:
    struct Frame : FrameLink
    {
        QTabWidget tabs;
        QTabWidget &tab_widget() override { return tabs; }
        void set_window_title(const QString &title) override { tabs.setWindowTitle(title); }
    };
    struct Models : ModelView
    {
        void show_model(const QString &obj, const QStringList &) override { shown << obj; }
        QStringList shown;
    };
    struct CountedStudio : StudioPreparation
    {
        void prepare_studio() override { ++preparations; }
        int preparations = 0;
    };

    void SetUp() override
    {
        ProjectTabDriver::SetUp();
        dialogs = &services.scripted;
        frame = std::make_unique<Frame>();
        tab = new ProjectTab(state, services);
        page = new MaskDesignerPage(state, services);
        frame->tabs.insertTab(TAB_PROJECT, tab, QStringLiteral("PROJECT"));
        frame->tabs.insertTab(TAB_MASK_DESIGNER, page, QStringLiteral("MASK DESIGNER"));
        for (int i = TAB_STAGING; i <= TAB_SETUP; ++i)
            frame->tabs.insertTab(i, new QWidget, QString::number(i));
        loader = std::make_unique<DocumentLoader>(state, services, *page);
        selectors = std::make_unique<ProductSelectors>(state, services, *page->target_pane(),
                                                       *page->workspace(), *page->groups(), *loader, studio);
        requests = std::make_unique<ProjectRequests>(services, *tab, *loader, staging_models, studio_models,
                                                     *frame);
        frame->tabs.resize(1400, 850);
        frame->tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame->tabs));
    }
    void TearDown() override
    {
        requests.reset();
        selectors.reset();
        loader.reset();
        frame.reset();
        ProjectTabDriver::TearDown();
    }
    // Waits until no load runs and the wait cursor is gone.
    bool wait_load_end(int ms = 20000) { return wait_for_load_end(*loader, ms); }

    ProjectState state;
    FakeServices services;
    Models staging_models;
    Models studio_models;
    CountedStudio studio;
    std::unique_ptr<Frame> frame;
    MaskDesignerPage *page = nullptr;
    std::unique_ptr<DocumentLoader> loader;
    std::unique_ptr<ProductSelectors> selectors;
    std::unique_ptr<ProjectRequests> requests;
};

// The whole main window.
class ProjectWindowTest : public ProjectTabDriver
{
protected:
    void SetUp() override
    {
        ProjectTabDriver::SetUp();
        open_window();
        window->main_tabs()->setCurrentWidget(tab);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // A new main window with scripted dialogs, shown.
    void open_window()
    {
        window = std::make_unique<TestWindow>();
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        window->app().set_dialogs(std::move(d));
        tab = window->project_tab();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        ProjectTabDriver::TearDown();
    }

    // Waits until no load runs and the wait cursor is gone.
    bool wait_load_end(int ms = 20000) { return wait_for_load_end(*window->app().loader(), ms); }

    std::unique_ptr<TestWindow> window;
};

} // namespace zentile::test
