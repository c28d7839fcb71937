#include "core/project/project_file.h"

#include "core/project/product_record.h"
#include "core/util/json_writer.h"
#include "core/util/text.h"

#include <cstdio>
#include <ctime>

namespace zentile
{

QString iso_timestamp(std::chrono::system_clock::time_point t, char sep)
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    long frac = static_cast<long>(us % 1000000);
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, sep, tm.tm_hour, tm.tm_min, tm.tm_sec);
    QString out = QString::fromLatin1(buf);
    if (frac != 0) {
        std::snprintf(buf, sizeof buf, ".%06ld", frac);
        out += QString::fromLatin1(buf);
    }
    return out;
}

QString iso_timestamp_now(char sep)
{
    return iso_timestamp(std::chrono::system_clock::now(), sep);
}

Json project_json(const QString &name, const QString &pdf_path, const RecordList &assets,
                  const QString &created_at)
{
    Json j = Json::object();
    j["name"] = u8(name);
    j["pdf_path"] = u8(pdf_path);
    j["assets"] = stored_form(assets);
    j["created_at"] = u8(created_at);
    return j;
}

bool write_project_json(const QString &folder, const Json &project, QString *error)
{
    JsonFormat fmt;
    fmt.indent = 4;
    fmt.ensure_ascii = true;
    return write_json_file(folder + QStringLiteral("/project.json"), project, fmt, false, error);
}

} // namespace zentile
