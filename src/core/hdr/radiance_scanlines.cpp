#include "core/hdr/radiance_scanlines.h"

#include "core/hdr/pool_jobs.h"
#include "core/hdr/rgbe_rows.h"
#include "core/util/error.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace zentile {

namespace {

using hdr_detail::pool_helpers;
using hdr_detail::run_pool_jobs;

constexpr std::size_t kNoPlanes = std::numeric_limits<std::size_t>::max();

struct Line
{
    std::size_t start = 0;          // of its first byte (run-length: of the 4-byte marker)
    std::size_t end = 0;            // the byte after it
    std::size_t planes = kNoPlanes; // of its decoded planes in the chain's buffer
    bool rle = false;
};

enum class StepEnd : std::uint8_t {
    Line,        // a scanline was read (for a hand-off: reading goes on at `p`)
    Stop,        // too few bytes left for one, or every row read: the rest stays black
    Mismatch,    // a run-length scanline announcing another width
    RunCut,      // a run whose value lies past the end (at `pos`)
    LiteralCut,  // a literal cut by the end (at `pos`)
};

struct Step
{
    StepEnd kind = StepEnd::Stop;
    Line line{};
    std::size_t pos = 0;
};

struct Data
{
    const unsigned char *bytes;
    std::size_t size;
    std::size_t width;
    std::size_t height;
};

// The scanline starting at p, as a reader going through the file in order finds it;
// run-length channels are decoded into `planes` when given.
Step read_step(const Data &d, std::size_t p, unsigned char *planes) noexcept
{
    if (d.size - p < 4)
        return {};
    const unsigned char *b = d.bytes;
    if (b[p] == 2 && b[p + 1] == 2 && d.width < 32768) {
        if (((std::size_t{b[p + 2]} << 8) | b[p + 3]) != d.width)
            return {StepEnd::Mismatch, {}, p};
        const rgbe::Walk walk = planes ? rgbe::decode_rle_channels(b, d.size, p + 4, d.width, planes)
                                       : rgbe::skip_rle_channels(b, d.size, p + 4, d.width);
        if (walk.end != rgbe::WalkEnd::Done)
            return {walk.end == rgbe::WalkEnd::RunCut ? StepEnd::RunCut : StepEnd::LiteralCut, {}, walk.pos};
        return {StepEnd::Line, {p, walk.pos, kNoPlanes, true}, 0};
    }
    // Flat data (old-style run-length scanlines read as flat data too).
    if (d.size - p < 4 * d.width)
        return {};
    return {StepEnd::Line, {p, p + 4 * d.width, kNoPlanes, false}, 0};
}

[[noreturn]] void throw_cut(StepEnd kind, std::size_t pos)
{
    throw Error(std::string(kind == StepEnd::RunCut ? "run-length data ends inside a run at byte "
                                                    : "run-length data ends inside a literal at byte ")
                + std::to_string(pos));
}

// The scanlines read on from a guessed start inside one chunk of the data until
// the chunk's end, decoded on the way. Reading is deterministic, so once the true
// sequence reaches a start listed here, the rest of the list and how it ended are
// true too.
struct Chain
{
    std::vector<Line> lines;
    std::vector<unsigned char, UninitAllocator<unsigned char>> planes;
    Step last;             // what ended it; kind Line: the chunk's end was passed
    std::size_t next = 0;  // where reading goes on after the last line
    bool usable = false;
};

// The first new-style marker announcing the image's width in [from, to), else `to`.
std::size_t find_marker(const Data &d, std::size_t from, std::size_t to)
{
    if (d.width >= 32768 || d.size < 4)
        return to;
    const unsigned char hi = static_cast<unsigned char>(d.width >> 8);
    const unsigned char lo = static_cast<unsigned char>(d.width & 0xff);
    const std::size_t last = std::min(to, d.size - 3);
    for (std::size_t p = from; p < last;) {
        const void *hit = std::memchr(d.bytes + p, 2, last - p);
        if (!hit)
            break;
        p = static_cast<std::size_t>(static_cast<const unsigned char *>(hit) - d.bytes);
        if (d.bytes[p + 1] == 2 && d.bytes[p + 2] == hi && d.bytes[p + 3] == lo)
            return p;
        ++p;
    }
    return to;
}

void follow_chain(const Data &d, std::size_t start, std::size_t chunk_end, Chain &chain)
{
    const std::size_t line_planes = 4 * rgbe::plane_stride(d.width);
    chain.planes.reserve(2 * (chunk_end - start) + line_planes);
    std::size_t p = start;
    for (;;) {
        if (p >= chunk_end) {
            chain.last = {StepEnd::Line, {}, 0};
            break;
        }
        const std::size_t at = chain.planes.size();
        chain.planes.resize(at + line_planes);
        Step step = read_step(d, p, chain.planes.data() + at);
        if (step.kind != StepEnd::Line) {
            chain.last = step;
            break;
        }
        if (step.line.rle)
            step.line.planes = at;
        else
            chain.planes.resize(at);
        chain.lines.push_back(step.line);
        p = step.line.end;
    }
    chain.next = p;
    chain.usable = true;
}

// Where reading stands when it reaches a chunk, or how it ended before.
struct Handoff
{
    std::atomic<int> ready{0};
    StepEnd kind = StepEnd::Line;
    std::size_t p = 0;    // the next scanline's start (kind Line)
    std::size_t y = 0;    // scanlines read so far
    std::size_t pos = 0;  // of a cut run or literal
};

void publish(Handoff &out, StepEnd kind, std::size_t p, std::size_t y, std::size_t pos)
{
    out.kind = kind;
    out.p = p;
    out.y = y;
    out.pos = pos;
    out.ready.store(1, std::memory_order_release);
    out.ready.notify_all();
}

// The chunk before hands its result on within microseconds once its own read-ahead
// is done, so a short spin beats sleeping; a long wait sleeps.
void wait_for(const Handoff &in)
{
    for (int spin = 0; spin < 4000; ++spin) {
        if (in.ready.load(std::memory_order_acquire))
            return;
#if defined(__x86_64__)
        __builtin_ia32_pause();
#endif
    }
    while (!in.ready.load(std::memory_order_acquire))
        in.ready.wait(0, std::memory_order_acquire);
}

float *row_of(const Data &d, float *rgb, std::size_t y)
{
    return rgb + (d.height - 1 - y) * d.width * 3;
}

// Reads `count` scanlines from p one after another into rows y, y + 1, ...
void read_in_order(const Data &d, std::size_t p, std::size_t y, std::size_t count, float *rgb)
{
    if (count == 0)
        return;
    std::vector<unsigned char> planes(4 * rgbe::plane_stride(d.width));
    for (std::size_t i = 0; i < count; ++i, ++y) {
        const Step step = read_step(d, p, planes.data());
        if (step.kind != StepEnd::Line)
            return;
        if (step.line.rle)
            rgbe::store_planar_row(planes.data(), d.width, row_of(d, rgb, y));
        else
            rgbe::store_flat_row(d.bytes + step.line.start, d.width, row_of(d, rgb, y));
        p = step.line.end;
    }
}

// One chunk [from, to): read ahead from its first marker, learn from the chunk
// before where the true sequence enters, join there (or read on in order where the
// guess was wrong), pass the result on, then convert the chunk's scanlines.
void read_chunk(const Data &d, std::size_t k, std::size_t from, std::size_t to, Handoff &in, Handoff &out,
                float *rgb)
{
    Chain chain;
    const std::size_t guess = k == 0 ? 0 : find_marker(d, from, to);
    if (guess < to) {
        try {
            follow_chain(d, guess, to, chain);
        } catch (...) {
            chain.usable = false;  // no memory for it: the scanlines are read in order below
        }
    }

    wait_for(in);
    if (in.kind != StepEnd::Line) {
        publish(out, in.kind, in.p, in.y, in.pos);
        return;
    }

    std::size_t p = in.p;
    std::size_t y = in.y;
    const std::size_t first_y = y;
    std::size_t in_order = 0;
    std::size_t joined_at = 0;
    std::size_t joined = 0;
    StepEnd kind = StepEnd::Line;
    std::size_t pos = 0;
    for (;;) {
        if (y == d.height) {
            kind = StepEnd::Stop;
            break;
        }
        if (p >= to)
            break;
        if (chain.usable) {
            const auto it = std::lower_bound(chain.lines.begin(), chain.lines.end(), p,
                                             [](const Line &l, std::size_t at) { return l.start < at; });
            if (it != chain.lines.end() && it->start == p) {
                joined_at = static_cast<std::size_t>(it - chain.lines.begin());
                const std::size_t left = chain.lines.size() - joined_at;
                joined = std::min(left, d.height - y);
                y += joined;
                if (y == d.height) {
                    kind = StepEnd::Stop;
                } else {
                    kind = chain.last.kind;
                    p = chain.next;
                    pos = chain.last.pos;
                }
                break;
            }
        }
        const Step step = read_step(d, p, nullptr);
        if (step.kind != StepEnd::Line) {
            kind = step.kind;
            pos = step.pos;
            break;
        }
        p = step.line.end;
        ++y;
        ++in_order;
    }
    publish(out, kind, p, y, pos);

    read_in_order(d, in.p, first_y, in_order, rgb);
    for (std::size_t i = 0; i < joined; ++i) {
        const Line &line = chain.lines[joined_at + i];
        float *row = row_of(d, rgb, first_y + in_order + i);
        if (line.rle)
            rgbe::store_planar_row(chain.planes.data() + line.planes, d.width, row);
        else
            rgbe::store_flat_row(d.bytes + line.start, d.width, row);
    }
}

// How a reader going through the data in order ends, without keeping anything.
StepEnd outcome_in_order(const Data &d, std::size_t &pos)
{
    std::size_t p = 0;
    for (std::size_t y = 0; y < d.height; ++y) {
        const Step step = read_step(d, p, nullptr);
        if (step.kind != StepEnd::Line) {
            pos = step.pos;
            return step.kind;
        }
        p = step.line.end;
    }
    return StepEnd::Stop;
}

// Chunks worth reading ahead in parallel: about 32 KB each, a few per thread.
std::size_t chunk_count(const Data &d)
{
    const std::size_t threads =
        static_cast<std::size_t>(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    return std::clamp<std::size_t>(d.size / (std::size_t{32} << 10), 1, 4 * threads);
}

} // namespace

std::optional<HdrPixels> decode_radiance_scanlines(std::string_view pixel_data, int width, int height)
{
    const Data d{reinterpret_cast<const unsigned char *>(pixel_data.data()), pixel_data.size(),
                 static_cast<std::size_t>(width), static_cast<std::size_t>(height)};

    HdrPixels img;
    img.width = width;
    img.height = height;
    try {
        img.rgb.resize(d.width * d.height * 3);
    } catch (...) {
        // Without memory for the pixels, a file that gives no result or fails on a
        // cut run says so as it would with memory.
        std::size_t pos = 0;
        const StepEnd end = outcome_in_order(d, pos);
        if (end == StepEnd::Mismatch)
            return std::nullopt;
        if (end == StepEnd::RunCut || end == StepEnd::LiteralCut)
            throw_cut(end, pos);
        throw;
    }

    const std::size_t chunks = chunk_count(d);
    const std::size_t chunk = std::max<std::size_t>(1, (d.size + chunks - 1) / chunks);
    std::vector<Handoff> handoffs(chunks + 1);
    handoffs[0].ready.store(1, std::memory_order_relaxed);
    std::mutex failure_lock;
    std::exception_ptr failure;
    run_pool_jobs(static_cast<int>(chunks), pool_helpers(static_cast<int>(chunks)), [&](int i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const std::size_t from = std::min(d.size, k * chunk);
        const std::size_t to = k + 1 == chunks ? d.size : std::min(d.size, from + chunk);
        try {
            read_chunk(d, k, from, to, handoffs[k], handoffs[k + 1], img.rgb.data());
        } catch (...) {
            // Only the conversion after the hand-off can fail (memory).
            const std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure)
                failure = std::current_exception();
        }
    });

    const Handoff &last = handoffs[chunks];
    std::size_t lines = last.y;
    StepEnd end = last.kind;
    std::size_t end_pos = last.pos;
    if (end == StepEnd::Line) {
        // Past the last chunk: whatever follows is read in order.
        std::size_t p = last.p;
        for (;;) {
            if (lines == d.height) {
                end = StepEnd::Stop;
                break;
            }
            const Step step = read_step(d, p, nullptr);
            if (step.kind != StepEnd::Line) {
                end = step.kind;
                end_pos = step.pos;
                break;
            }
            read_in_order(d, p, lines, 1, img.rgb.data());
            p = step.line.end;
            ++lines;
        }
    }
    if (end == StepEnd::Mismatch)
        return std::nullopt;
    if (end == StepEnd::RunCut || end == StepEnd::LiteralCut)
        throw_cut(end, end_pos);
    if (failure)
        std::rethrow_exception(failure);
    // Rows the data never reached (the picture's bottom) stay black.
    std::memset(img.rgb.data(), 0, (d.height - lines) * d.width * 3 * sizeof(float));
    return img;
}

} // namespace zentile
