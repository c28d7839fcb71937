#include "core/usd/file_groups.h"

#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QByteArray>
#include <QFile>

#include <exception>
#include <unordered_set>

namespace zentile {

namespace {

// The second word of the line (UTF-8, undecodable bytes replaced), or an empty string.
std::string second_token(const QByteArray &line)
{
    const std::string text = u8(QString::fromUtf8(line));
    const std::vector<std::string_view> words = split_words(text);
    return words.size() >= 2 ? std::string(words[1]) : std::string();
}

struct ObjGroups
{
    std::vector<std::string> &names;
    std::unordered_set<std::string> seen;

    void add_line(const QByteArray &line)
    {
        if (line.size() < 2 || (line[0] != 'o' && line[0] != 'g') || line[1] != ' ')
            return;
        std::string name = second_token(line);
        if (!name.empty() && seen.insert(name).second)
            names.push_back(std::move(name));
    }
};

// Lines split at "\n", "\r\n" and "\r", read in chunks so large files stay cheap.
void read_obj_groups(const QString &file_path, std::vector<std::string> &groups)
{
    QFile f(file_path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error("cannot open " + file_path.toStdString() + ": " + f.errorString().toStdString());
    ObjGroups out{groups, {}};
    QByteArray line;
    bool after_cr = false;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty()) {
            if (f.error() != QFileDevice::NoError)
                throw Error("cannot read " + file_path.toStdString() + ": " + f.errorString().toStdString());
            break;
        }
        for (const char c : chunk) {
            if (c == '\n' && after_cr) {
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (c == '\n' || c == '\r') {
                out.add_line(line);
                line.clear();
            } else if (line.size() < (1 << 16)) {
                line.append(c); // group names are short; a longer line is cut
            }
        }
    }
    out.add_line(line);
}

} // namespace

std::vector<std::string> get_3d_file_groups(const QString &file_path)
{
    std::vector<std::string> groups;
    try {
        if (file_path.toLower().endsWith(QStringLiteral(".obj"))) {
            read_obj_groups(file_path, groups);
        } else {
            const UsdStagePtr stage = UsdStage::open(file_path);
            for (UsdPrim *prim : stage->traverse())
                if (UsdGeomMesh::is_mesh(*prim))
                    groups.push_back(prim->name());
        }
    } catch (const std::exception &e) {
        log_line("", std::string("Error reading 3D groups: ") + e.what());
    }
    if (groups.empty())
        groups.emplace_back("Default");
    return groups;
}

} // namespace zentile
