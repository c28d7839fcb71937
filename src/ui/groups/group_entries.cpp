#include "ui/groups/group_entries.h"

#include "core/raster/temp_names.h"
#include "core/util/text.h"
#include "ui/elements/element_labels.h"

#include <QUuid>

namespace zentile {

namespace {

Json entry(const QString &id, const QString &name, const char *type)
{
    Json e = Json::object();
    e["id"] = u8(id);
    e["name"] = u8(name);
    e["type"] = type;
    return e;
}

} // namespace

Json new_group_record(const QString &name)
{
    Json g = Json::object();
    g["name"] = u8(name);
    g["layers"] = Json::array();
    return g;
}

Json color_entry(const QString &ink_key)
{
    return entry(ink_key, ink_key, "Color");
}

Json element_entry(const ElementRecord &element)
{
    QString key = qs(element.color_key);
    if (code_point_count(key) > 20)
        key = left_code_points(key, 20) + QStringLiteral("...");
    const QString id = qs(element.id);
    return entry(id, element_type_label(element.type) + QLatin1Char(' ') + id + QStringLiteral(" - ") + key,
                 "Element");
}

Json shape_entry(const Json &shape_record)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QString type = QStringLiteral("shape");
    if (shape_record.is_object()) {
        const auto t = shape_record.find("type");
        if (t != shape_record.end() && t->is_string())
            type = qs(t->get<std::string>());
    }
    Json e = entry(QStringLiteral("shape_") + uuid.left(8),
                   QStringLiteral("Custom Shape (") + type + QLatin1Char(')'), "Shape");
    e["shape_data"] = shape_record;
    return e;
}

QString entry_name(const Json &e)
{
    if (!e.is_object())
        return {};
    const auto n = e.find("name");
    if (n == e.end())
        return {};
    return n->is_string() ? qs(n->get<std::string>()) : qs(n->dump());
}

QString entry_row_label(const Json &e)
{
    return QStringLiteral("• ") + entry_name(e);
}

bool group_has_entry(const Json &group, const Json &e)
{
    if (!group.is_object() || !e.is_object() || !e.contains("id"))
        return false;
    const auto layers = group.find("layers");
    if (layers == group.end() || !layers->is_array())
        return false;
    const QString id = member_key(e["id"]);
    for (const Json &existing : *layers)
        if (existing.is_object() && existing.contains("id") && member_key(existing["id"]) == id)
            return true;
    return false;
}

} // namespace zentile
