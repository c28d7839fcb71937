// Keeps one client connected to the X display while ctest runs the gui tests.
//
// An X server started without -noreset (plain xvfb-run) resets whenever its last
// client leaves, and refuses the connections that arrive during the reset: a gui
// test process starting at that moment fails with "could not connect to display".
// With many short gui tests in parallel that happens now and then. This program
// connects, then leaves a background copy holding the connection and returns, so
// ctest can run it as a fixture setup. The copy ends when the server goes away or
// when the ctest that started it has ended.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

int main()
{
    const pid_t ctest = getppid();
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr, "display_keeper: cannot connect to display '%s'\n", display ? display : "");
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("display_keeper: fork");
        return 1;
    }
    if (child > 0) {
        std::printf("display_keeper: holding the display (pid %d)\n", static_cast<int>(child));
        std::fflush(stdout);
        _exit(0); // the child's copy of the socket keeps the connection
    }

    // Background copy: no terminal, no pipe ctest would wait on.
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (null_fd > 2)
            close(null_fd);
    }
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        if (kill(ctest, 0) != 0)
            break;
        const int ready = poll(&fd, 1, 1000);
        if (ready < 0)
            continue;
        if (ready > 0) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
                std::free(event);
            if (xcb_connection_has_error(connection))
                break;
        }
    }
    xcb_disconnect(connection);
    return 0;
}
