#include "core/hdr/radiance_scanlines.h"

#include "core/hdr/rgbe_rows.h"
#include "core/util/error.h"
#include "core/util/huge_pages.h"
#include "core/util/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zentile {

namespace {

constexpr std::size_t kNoPlanes = std::numeric_limits<std::size_t>::max();

struct Line
{
    std::size_t start = 0;          // of its first byte (run-length: of the 4-byte marker)
    std::size_t end = 0;            // the byte after it
    std::size_t planes = kNoPlanes; // of its decoded planes in the chain's buffer
    bool rle = false;
};

enum class StepEnd : std::uint8_t {
    Line,       // a scanline was read (for a hand-off: reading goes on at `p`)
    Stop,       // too few bytes left for one, or every row read: the rest stays black
    Mismatch,   // a run-length scanline announcing another width
    RunCut,     // a run whose value lies past the end (at `pos`)
    LiteralCut, // a literal cut by the end (at `pos`)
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
                                                    : "run-length data ends inside a literal at byte ") +
                std::to_string(pos));
}

// The scanlines read on from a guessed start inside one chunk of the data until
// the chunk's end, decoded on the way. Reading is deterministic, so once the true
// sequence reaches a start listed here, the rest of the list and how it ended are
// true too.
using Planes = std::vector<unsigned char, UninitAllocator<unsigned char>>;

struct Chain
{
    std::vector<Line> lines;
    Planes planes;
    Step last;            // what ended it; kind Line: the chunk's end was passed
    std::size_t next = 0; // where reading goes on after the last line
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

// Where the true sequence of scanlines stands while the chunks are joined in order.
struct Reading
{
    StepEnd kind = StepEnd::Line; // Line: it goes on at `p`; else how it ended
    std::size_t p = 0;
    std::size_t y = 0;   // scanlines read so far
    std::size_t pos = 0; // of a cut run or literal
};

// A chunk's share of the true sequence: `in_order` scanlines read one by one from
// `from_p`, then `joined` of its chain's lines from index `joined_at`.
struct Plan
{
    std::size_t first_y = 0;
    std::size_t from_p = 0;
    std::size_t in_order = 0;
    std::size_t joined_at = 0;
    std::size_t joined = 0;
};

// Takes the true sequence through chunk [.., to): joined to the chunk's chain where
// it meets one of its lines, read in order up to there (or throughout, when the
// read-ahead guessed wrong).
Plan join_chunk(const Data &d, const Chain &chain, std::size_t to, Reading &r) noexcept
{
    Plan plan;
    plan.first_y = r.y;
    plan.from_p = r.p;
    if (r.kind != StepEnd::Line)
        return plan;
    for (;;) {
        if (r.y == d.height) {
            r.kind = StepEnd::Stop;
            return plan;
        }
        if (r.p >= to)
            return plan;
        if (chain.usable) {
            const auto it = std::lower_bound(chain.lines.begin(), chain.lines.end(), r.p,
                                             [](const Line &l, std::size_t at) { return l.start < at; });
            if (it != chain.lines.end() && it->start == r.p) {
                plan.joined_at = static_cast<std::size_t>(it - chain.lines.begin());
                plan.joined = std::min(chain.lines.size() - plan.joined_at, d.height - r.y);
                r.y += plan.joined;
                if (r.y == d.height) {
                    r.kind = StepEnd::Stop;
                } else {
                    r.kind = chain.last.kind;
                    r.p = chain.next;
                    r.pos = chain.last.pos;
                }
                return plan;
            }
        }
        const Step step = read_step(d, r.p, nullptr);
        if (step.kind != StepEnd::Line) {
            r.kind = step.kind;
            r.pos = step.pos;
            return plan;
        }
        r.p = step.line.end;
        ++r.y;
        ++plan.in_order;
    }
}

void convert_chunk(const Data &d, const Chain &chain, const Plan &plan, float *rgb)
{
    read_in_order(d, plan.from_p, plan.first_y, plan.in_order, rgb);
    for (std::size_t i = 0; i < plan.joined; ++i) {
        const Line &line = chain.lines[plan.joined_at + i];
        float *row = row_of(d, rgb, plan.first_y + plan.in_order + i);
        if (line.rle)
            rgbe::store_planar_row(chain.planes.data() + line.planes, d.width, row);
        else
            rgbe::store_flat_row(d.bytes + line.start, d.width, row);
    }
}

// The work of one read shared by every thread that joins it: read-ahead of chunks
// (any order), joining (in order, by whichever thread finds the next chunk ready)
// and converting the joined chunks. Nobody waits for another thread except for the
// last chunks.
class ChunkedRead
{
public:
    ChunkedRead(const Data &d, std::size_t chunks, float *rgb)
        : _d(d), _chunks(chunks), _chunk(std::max<std::size_t>(1, (d.size + chunks - 1) / chunks)),
          _chains(chunks), _plans(chunks), _ahead_done(chunks), _rgb(rgb)
    {}

    void work() noexcept
    {
        for (;;) {
            std::size_t c = _convert_next.load(std::memory_order_relaxed);
            if (c >= _chunks)
                return;
            if (c < _joined.load(std::memory_order_acquire)) {
                if (_convert_next.compare_exchange_weak(c, c + 1, std::memory_order_relaxed))
                    convert(c);
                continue;
            }
            if (_ahead_next.load(std::memory_order_relaxed) < _chunks) {
                const std::size_t k = _ahead_next.fetch_add(1, std::memory_order_relaxed);
                if (k < _chunks) {
                    read_ahead(k);
                    _ahead_done[k].store(1, std::memory_order_release);
                    advance_join();
                }
                continue;
            }
            // The next chunk to join is still being read ahead by another thread.
            std::this_thread::yield();
        }
    }

    [[nodiscard]] const Reading &reading() const { return _reading; }
    [[nodiscard]] std::exception_ptr failure() const { return _failure; }

private:
    std::size_t from(std::size_t k) const { return std::min(_d.size, k * _chunk); }
    std::size_t to(std::size_t k) const
    {
        return k + 1 == _chunks ? _d.size : std::min(_d.size, (k + 1) * _chunk);
    }

    void read_ahead(std::size_t k) noexcept
    {
        const std::size_t guess = k == 0 ? 0 : find_marker(_d, from(k), to(k));
        if (guess >= to(k) && k != 0)
            return;
        {
            // the planes of a chunk converted already: their pages are in use
            const std::lock_guard<std::mutex> hold(_spare_lock);
            if (!_spare.empty()) {
                _chains[k].planes = std::move(_spare.back());
                _spare.pop_back();
            }
        }
        try {
            follow_chain(_d, guess, to(k), _chains[k]);
        } catch (...) {
            _chains[k].usable = false; // no memory for it: the join reads the chunk in order
        }
    }

    void advance_join() noexcept
    {
        const std::lock_guard<std::mutex> hold(_join_lock);
        std::size_t f = _joined.load(std::memory_order_relaxed);
        while (f < _chunks && _ahead_done[f].load(std::memory_order_acquire)) {
            _plans[f] = join_chunk(_d, _chains[f], to(f), _reading);
            _joined.store(++f, std::memory_order_release);
        }
    }

    void convert(std::size_t k) noexcept
    {
        try {
            convert_chunk(_d, _chains[k], _plans[k], _rgb);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(_failure_lock);
            if (!_failure)
                _failure = std::current_exception();
        }
        Planes planes = std::move(_chains[k].planes);
        _chains[k] = Chain{};
        planes.clear();
        try {
            const std::lock_guard<std::mutex> hold(_spare_lock);
            _spare.push_back(std::move(planes));
        } catch (...) {
            // no memory to keep it: it goes
        }
    }

    const Data &_d;
    const std::size_t _chunks;
    const std::size_t _chunk;
    std::vector<Chain> _chains;
    std::vector<Plan> _plans;
    std::vector<std::atomic<int>> _ahead_done;
    float *_rgb;
    std::atomic<std::size_t> _ahead_next{0};
    std::atomic<std::size_t> _joined{0};
    std::atomic<std::size_t> _convert_next{0};
    std::mutex _join_lock;
    Reading _reading; // under _join_lock until every chunk is joined
    std::mutex _failure_lock;
    std::exception_ptr _failure;
    std::mutex _spare_lock;
    std::vector<Planes> _spare; // planes buffers of converted chunks, for the next
};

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

// Chunks of about 32 KB: small enough that a chunk's decoded planes stay in the
// cache of the thread converting them, however many threads there are.
std::size_t chunk_count(const Data &d)
{
    return std::clamp<std::size_t>(d.size / (std::size_t{32} << 10), 1, std::size_t{1} << 16);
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
        img.rgb.resize(d.width * d.height * 3); // not written yet: no pages taken
        prefer_huge_pages(img.rgb.data(), img.rgb.size() * sizeof(float));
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
    ChunkedRead read(d, chunks, img.rgb.data());
    // Each participant takes the next chunk until none is left.
    const unsigned participants = unsigned(std::min<std::size_t>(chunks, hardware_threads()));
    parallel_for(participants, participants, [&](std::size_t) { read.work(); });
    const std::exception_ptr failure = read.failure();

    const Reading &last = read.reading();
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
