#pragma once
// The main window over an application of its own, as the program builds them: the
// application is made first and outlives the window.

#include "ui/main_window/application.h"
#include "ui/main_window/zentile_app.h"

namespace zentile::test {

struct OwnedApplication
{
    Application application;
};

class TestWindow : private OwnedApplication, public ZentileApp
{
public:
    TestWindow() : ZentileApp(application) {}
    // The state, services, dialogs and controllers the window's panes work with.
    [[nodiscard]] Application &app() { return application; }
};

} // namespace zentile::test
