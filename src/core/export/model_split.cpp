#include "core/export/model_split.h"

#include "core/geometry/obj_reader.h"
#include "core/raster/safe_names.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <set>
#include <string>
#include <string_view>

namespace zentile {

namespace {


// The space is part of the test: a bare "g" is no group line and leaves the current group as it
// was.
bool is_group_line(std::string_view line)
{
    return line.starts_with("o ") || line.starts_with("g ");
}

// A "mtllib" statement: its file lies beside the model, not beside the export.
bool is_material_library_line(std::string_view line)
{
    const auto words = split_words(line);
    return !words.empty() && words[0] == "mtllib";
}

// The second word of a group line, or no value.
bool second_word(std::string_view line, std::string &word)
{
    const auto words = split_words(line);
    if (words.size() < 2)
        return false;
    word.assign(words[1]);
    return true;
}

} // namespace

void write_filtered_obj(const QString &model, const QString &out_obj, const QStringList &selected)
{
    std::set<std::string> keep;
    for (const QString &g : selected)
        keep.insert(u8(g));
    ObjLineReader reader(model);
    AtomicTextWriter out(out_obj);
    std::string line, group = "Default";
    while (reader.next(line)) {
        if (is_group_line(line)) {
            if (!second_word(line, group))
                group = "Default";
        } else if ((line.starts_with("f ") && !keep.count(group)) || is_material_library_line(line)) {
            continue;
        }
        out.write_line(line);
    }
    out.commit();
}

QStringList model_group_names(const QString &model)
{
    QStringList names;
    ObjLineReader reader(model);
    std::string line, word;
    while (reader.next(line)) {
        if (!is_group_line(line) || !second_word(line, word))
            continue;
        const QString name = qs(word);
        if (py_lower(name) != QStringLiteral("default") && !names.contains(name))
            names << name;
    }
    return names;
}

QStringList extra_group_names(const QStringList &groups, const QStringList &selected)
{
    QStringList extras;
    // With nothing selected the export copies the whole model to source.obj, so no group is left
    // over.
    if (selected.isEmpty())
        return extras;
    std::set<QString> chosen;
    for (const QString &s : selected)
        chosen.insert(normalised_group_name(s));
    for (const QString &g : groups)
        if (!chosen.count(normalised_group_name(g)))
            extras << g;
    return extras;
}

void write_extras_obj(const QString &model, const QString &out_obj, const QStringList &extra_groups)
{
    std::set<QString> wanted;
    for (const QString &g : extra_groups)
        wanted.insert(normalised_group_name(g));
    ObjLineReader reader(model);
    AtomicTextWriter out(out_obj);
    std::string line, word;
    bool active = false;
    while (reader.next(line)) {
        if (is_group_line(line))
            active = second_word(line, word) && wanted.count(normalised_group_name(qs(word)));
        if (is_material_library_line(line))
            continue;
        if (active || line.starts_with("v ") || line.starts_with("vt ") || line.starts_with("vn ") ||
            line.starts_with("usemtl "))
            out.write_line(line);
    }
    out.commit();
}

bool drop_material_libraries(const QString &obj)
{
    bool found = false;
    {
        ObjLineReader reader(obj);
        std::string line;
        while (!found && reader.next(line))
            found = is_material_library_line(line);
    }
    if (!found)
        return false;
    AtomicTextWriter out(obj);
    {
        ObjLineReader reader(obj); // closed before the new file is renamed over it
        std::string line;
        while (reader.next(line))
            if (!is_material_library_line(line))
                out.write_line(line);
    }
    out.commit();
    return true;
}

} // namespace zentile
