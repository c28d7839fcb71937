// Reading a crate (binary USD) mesh of about 1M points and 1M quads: the crate reader
// against the USDA reader on the same mesh, and against a bare memcpy of the
// decompressed arrays (the floor), into arrays kept from run to run and into new ones
// (as a reader hands on). Both readers run on bytes in memory. Every side runs in turn
// in each round, under the application's allocator setting (--default-allocator:
// the C library's own).
// Usage: crate_read_bench [side] [runs] [--default-allocator] [--crate-only]

#include "core/usd/crate_reader.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/usd/usda_reader.h"
#include "core/util/huge_pages.h"
#include "core/util/memory.h"

#include "bench_timing.h"
#include "support/crate_writer.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace zentile;

namespace {

void put_num(std::string &s, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

template <typename T>
void put_tuples(std::string &s, const std::vector<T> &v, int width)
{
    s += '[';
    for (std::size_t i = 0; i < v.size(); i += std::size_t(width)) {
        if (i)
            s += ", ";
        if (width > 1)
            s += '(';
        for (int k = 0; k < width; ++k) {
            if (k)
                s += ", ";
            if constexpr (std::is_integral_v<T>) {
                char buf[16];
                const auto r = std::to_chars(buf, buf + sizeof buf, v[i + std::size_t(k)]);
                s.append(buf, r.ptr);
            } else {
                put_num(s, double(v[i + std::size_t(k)]));
            }
        }
        if (width > 1)
            s += ')';
    }
    s += ']';
}

double load_average()
{
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

} // namespace

int main(int argc, char **argv)
{
    const bool default_allocator = bench::take_flag(argc, argv, "--default-allocator");
    if (!default_allocator)
        return_large_buffers_on_free(); // as the application does
    // the crate read alone, for a profiler
    const bool crate_only = bench::take_flag(argc, argv, "--crate-only");
    const std::size_t side = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1001;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<float> points, st;
    std::vector<std::int32_t> counts, indices;
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            points.insert(points.end(),
                          {float(x) * 0.013f, float(y) * 0.017f, float((x * 7 + y * 3) % 11) * 0.1f});
            st.insert(st.end(), {float(x) / float(side), float(y) / float(side)});
        }
    for (std::size_t y = 0; y + 1 < side; ++y)
        for (std::size_t x = 0; x + 1 < side; ++x) {
            const auto a = std::int32_t(y * side + x);
            counts.push_back(4);
            indices.insert(indices.end(), {a, a + 1, a + std::int32_t(side) + 1, a + std::int32_t(side)});
        }

    test::CrateWriter w;
    w.spec("/", 7, {{"primChildren", w.token_vector({"Grid"})}});
    w.spec("/Grid", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Mesh")},
            {"properties",
             w.token_vector({"points", "faceVertexCounts", "faceVertexIndices", "primvars:st"})}});
    w.spec("/Grid.points", 1,
           {{"typeName", w.token_value("point3f[]")}, {"default", w.float_array(24, points)}});
    w.spec("/Grid.faceVertexCounts", 1,
           {{"typeName", w.token_value("int[]")}, {"default", w.int_array(counts, true)}});
    w.spec("/Grid.faceVertexIndices", 1,
           {{"typeName", w.token_value("int[]")}, {"default", w.int_array(indices, true)}});
    w.spec("/Grid.primvars:st", 1,
           {{"typeName", w.token_value("texCoord2f[]")},
            {"interpolation", w.token_value("vertex")},
            {"default", w.float_array(20, st)}});
    const std::string crate = w.finish();

    std::string usda = "#usda 1.0\ndef Mesh \"Grid\"\n{\n    point3f[] points = ";
    put_tuples(usda, points, 3);
    usda += "\n    int[] faceVertexCounts = ";
    put_tuples(usda, counts, 1);
    usda += "\n    int[] faceVertexIndices = ";
    put_tuples(usda, indices, 1);
    usda += "\n    texCoord2f[] primvars:st = ";
    put_tuples(usda, st, 2);
    usda += " (\n        interpolation = \"vertex\"\n    )\n}\n";

    std::size_t checked = 0;
    auto read = [&](const std::string &bytes) {
        const UsdStagePtr stage = UsdStage::open_from_text(bytes, "bench");
        UsdGeomMesh mesh(*stage->get_prim_at_path("/Grid"));
        checked += mesh.get_face_vertex_indices()->size();
    };
    std::vector<char> dst(points.size() * 4 + st.size() * 4 + counts.size() * 4 + indices.size() * 4);
    const auto copy_into = [&](char *p) {
        std::memcpy(p, points.data(), points.size() * 4);
        p += points.size() * 4;
        std::memcpy(p, st.data(), st.size() * 4);
        p += st.size() * 4;
        std::memcpy(p, counts.data(), counts.size() * 4);
        p += counts.size() * 4;
        std::memcpy(p, indices.data(), indices.size() * 4);
    };
    // the arrays a reader hands on: new ones each time, allocated as the reader does
    const auto copy_new = [&] {
        const auto fresh = [](const auto &from) {
            std::decay_t<decltype(from)> to;
            reserve_large(to, from.size());
            to.assign(from.begin(), from.end());
            return to;
        };
        const auto p = fresh(points), s = fresh(st);
        const auto c = fresh(counts), i = fresh(indices);
        volatile std::size_t sink = p.size() + s.size() + c.size() + i.size();
        (void)sink;
    };
    bench::Fastest crate_ms, usda_ms, copy_ms, copy_new_ms;
    std::size_t reads = 0;
    for (int r = 0; r < runs; ++r) {
        crate_ms.run([&] { read(crate); });
        ++reads;
        if (crate_only)
            continue;
        usda_ms.run([&] { read(usda); });
        copy_ms.run([&] { copy_into(dst.data()); });
        copy_new_ms.run(copy_new);
        ++reads;
    }
    if (checked != reads * indices.size()) {
        std::fprintf(stderr, "readers disagree on the index count\n");
        return 1;
    }
    std::printf("mesh: %zu points, %zu quads; crate %.1f MB, USDA %.1f MB, arrays %.1f MB\n", points.size() / 3,
                counts.size(), double(crate.size()) / 1e6, double(usda.size()) / 1e6, double(dst.size()) / 1e6);
    std::printf("%s allocator, best of %d in turn, load average %.1f\n",
                default_allocator ? "C library's default" : "application's", runs, load_average());
    std::printf("crate read  %8.1f ms\n", crate_ms.ms);
    if (crate_only)
        return 0;
    std::printf("USDA read   %8.1f ms  (crate is %.1fx faster)\n"
                "memcpy      %8.1f ms  (crate takes %.1fx the floor)\n"
                "memcpy, new arrays %5.1f ms  (crate takes %.1fx this floor)\n",
                usda_ms.ms, usda_ms.ms / crate_ms.ms, copy_ms.ms, crate_ms.ms / copy_ms.ms, copy_new_ms.ms,
                crate_ms.ms / copy_new_ms.ms);
    return 0;
}
