// Page analysis speed: AIExtractor + ColorExtractor on a document, against the same
// reading through PyMuPDF (bench/pymupdf_analysis.py: layers, drawings, images and
// their placements, text spans, colour buckets) in a child process whose runs go in
// turn with ours, round by round, under the application's allocator setting.
//
// analysis_bench [file] [runs]      default: the largest file of ../shared/fixtures/pdf
// analysis_bench --dump file        prints layers, spans and images as JSON lines
// analysis_bench --count file runs  only analyses, runs times (for instruction counts)

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/util/json_writer.h"
#include "core/util/log.h"
#include "core/util/memory.h"

#include "bench_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace zentile;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString largest_fixture()
{
    const QDir dir(QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf"));
    QString best;
    qint64 size = -1;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files)) {
        if (info.size() > size) {
            size = info.size();
            best = info.absoluteFilePath();
        }
    }
    return best;
}

Json rect_json(const Rect &r)
{
    return Json::array({r.x0, r.y0, r.x1, r.y1});
}

int dump(const QString &path)
{
    AIExtractor ai(path);
    ColorExtractor ce(ai.doc);
    Json out = Json::object();
    out["layers"] = ai.metadata["layers"];
    out["spans"] = Json::array();
    out["images"] = Json::array();
    out["paths"] = Json::array();
    for (const ElementPtr &e : ce.elements) {
        if (e->span) {
            Json s = Json::object();
            s["text"] = e->span->text;
            s["origin"] = Json::array({e->span->origin.x, e->span->origin.y});
            s["size"] = e->span->size;
            s["bbox"] = rect_json(e->span->bbox);
            s["color"] = e->span->color;
            s["font"] = e->span->font;
            s["flags"] = e->span->flags;
            out["spans"].push_back(s);
        } else if (e->bbox) {
            out["images"].push_back(Json::array({e->xref, rect_json(*e->bbox)}));
        } else if (e->draw_cmd) {
            Json p = Json::object();
            p["type"] = e->draw_cmd->type;
            p["rect"] = rect_json(e->draw_cmd->rect);
            p["key"] = e->color_key;
            p["layer"] = e->draw_cmd->layer;
            std::string items;
            for (const PathItem &item : e->draw_cmd->items)
                items += item.kind_name();
            p["items"] = items;
            out["paths"].push_back(p);
        }
    }
    std::printf("%s\n", json_dumps(out, JsonFormat{-1, false}).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--dump"))
        return dump(args[2]);
    if (args.size() >= 4 && args[1] == QStringLiteral("--count")) {
        set_log_sink([](const std::string &) {});
        for (int i = 0; i < args[3].toInt(); ++i) {
            AIExtractor ai(args[2]);
            ColorExtractor ce(ai.doc);
        }
        return 0;
    }
    const QString path = args.size() >= 2 ? args[1] : largest_fixture();
    const int runs = args.size() >= 3 ? args[2].toInt() : 15;
    if (path.isEmpty() || runs < 1) {
        std::fprintf(stderr, "usage: analysis_bench [file] [runs]\n");
        return 2;
    }
    set_log_sink([](const std::string &) {});

    bench::Peer py(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(ZENTILE_BENCH_DIR "/pymupdf_analysis.py"), path});
    if (!py.ok())
        std::printf("PyMuPDF reference unavailable: %s\n", py.errors().constData());
    std::size_t elements = 0, py_elements = 0;
    const auto analyse = [&] {
        AIExtractor ai(path);
        ColorExtractor ce(ai.doc);
        elements = ce.elements.size();
    };
    analyse(); // as the peer, one run before the timed ones
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        analyse();
        const auto t1 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        if (!py.ok())
            continue;
        const QList<QByteArray> answer = py.run().split(' ');
        if (answer.size() == 2) {
            theirs.push_back(answer[0].toDouble());
            py_elements = std::size_t(answer[1].toULongLong());
        }
    }
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    const double ours_s = median(ours);
    std::printf("file: %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(QFileInfo(path).size()));
    std::printf("application's allocator, medians of %d in turn, load average %.1f\n", runs, load);
    std::printf("zentile analysis (open + layers + ColorExtractor): %.2f ms, %zu elements\n", ours_s * 1000,
                elements);
    if (theirs.empty())
        return 0;
    const double py_s = median(theirs);
    std::printf("PyMuPDF 1.21 (open + layers + drawings + images, placements and digests + missed images + "
                "text spans + buckets): %.2f ms, %zu elements\n",
                py_s * 1000, py_elements);
    if (py_s > 0)
        std::printf("ratio zentile / PyMuPDF: %.2f\n", ours_s / py_s);
    return 0;
}
