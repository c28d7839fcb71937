#pragma once
// Timing shared by the benchmarks.

#include <QElapsedTimer>

#include <algorithm>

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

} // namespace zentile::bench
