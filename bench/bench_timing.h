#pragma once
// Timing shared by the benchmarks.

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace zentile::bench {

// The fastest of runs calls of fn, in milliseconds.
template <class Fn>
double best_ms(int runs, Fn &&fn)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// The fastest run of one side of a benchmark whose sides run in turn, one run of each
// per round, so that a change of machine load hits every side alike.
struct Fastest
{
    double ms = 1e300;

    // Times one call of fn; its time in milliseconds.
    template <class Fn>
    double run(Fn &&fn)
    {
        const double t = best_ms(1, fn);
        ms = std::min(ms, t);
        return t;
    }
};

// Takes flag out of argv (argc shrinks); true when it was given.
inline bool take_flag(int &argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) != 0)
            continue;
        for (int k = i; k < argc; ++k) // argv[argc] is null
            argv[k] = argv[k + 1];
        --argc;
        return true;
    }
    return false;
}

} // namespace zentile::bench
