#include "core/usd/file_groups.h"

#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/util/log.h"

#include <QByteArray>
#include <QFile>

#include <exception>
#include <unordered_set>

namespace zentile {

namespace {

// Python's str.isspace().
bool is_py_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000;
}

// The second token of str.split() on one line, or an empty string.
std::string second_token(const QByteArray &line)
{
    const QList<uint> cps = QString::fromUtf8(line).toUcs4();
    int token = 0;
    qsizetype i = 0;
    const qsizetype n = cps.size();
    while (i < n) {
        while (i < n && is_py_space(cps[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype b = i;
        while (i < n && !is_py_space(cps[i]))
            ++i;
        if (++token == 2) {
            const QString s = QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData() + b),
                                                i - b);
            return s.toStdString();
        }
    }
    return {};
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
        throw std::runtime_error("cannot open " + file_path.toStdString() + ": " +
                                 f.errorString().toStdString());
    ObjGroups out{groups, {}};
    QByteArray line;
    bool after_cr = false;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty()) {
            if (f.error() != QFileDevice::NoError)
                throw std::runtime_error("cannot read " + file_path.toStdString() + ": " +
                                         f.errorString().toStdString());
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
