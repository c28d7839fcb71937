#pragma once
// Process-wide memory behaviour.

namespace zentile {

// Large buffers (page renders, canvases, member masks) are mapped on their own and
// given back to the system when freed. Without it the C library keeps a freed large
// buffer in the freeing thread's heap, and with masks rendered on many threads the
// peak grows with the number of threads. Call once at start, before any thread.
void return_large_buffers_on_free();

} // namespace zentile
