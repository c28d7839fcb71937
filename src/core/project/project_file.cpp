#include "core/project/project_file.h"

#include "core/project/product_record.h"
#include "core/util/json_writer.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace zentile {

QString iso_timestamp(std::chrono::system_clock::time_point t, char sep)
{
    return qs(local_timestamp(t, sep));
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
