// Page analysis speed: AIExtractor + ColorExtractor on a document, against the
// same file's get_drawings, get_text("dict") and get_image_info in PyMuPDF.
//
// analysis_bench [file] [runs]      default: the largest file of ../shared/fixtures/pdf
// analysis_bench --dump file        prints layers, spans and images as JSON lines
// analysis_bench --count file runs  only analyses, runs times (for instruction counts)

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/util/json_writer.h"
#include "core/util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

    std::vector<double> ours;
    std::size_t elements = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        AIExtractor ai(path);
        ColorExtractor ce(ai.doc);
        const auto t1 = std::chrono::steady_clock::now();
        elements = ce.elements.size();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    const double ours_s = median(ours);
    std::printf("file: %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(QFileInfo(path).size()));
    std::printf("zentile analysis (open + layers + ColorExtractor): %.2f ms median of %d, %zu elements\n",
                ours_s * 1000, runs, elements);

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(ZENTILE_BENCH_DIR "/pymupdf_analysis.py"), path, QString::number(runs)});
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        std::printf("PyMuPDF reference unavailable: %s\n", py.readAllStandardError().constData());
        return 0;
    }
    const double py_s = py.readAllStandardOutput().trimmed().toDouble();
    std::printf("PyMuPDF 1.21 (open + get_drawings + get_text(\"dict\") + get_image_info): %.2f ms "
                "median of %d\n",
                py_s * 1000, runs);
    if (py_s > 0)
        std::printf("ratio zentile / PyMuPDF: %.2f\n", ours_s / py_s);
    return 0;
}
