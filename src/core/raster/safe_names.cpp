#include "core/raster/safe_names.h"

#include "core/util/text.h"

namespace zentile {

namespace {

bool ascii_alnum(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

template <typename Keep>
QString replace_others(const QString &name, Keep keep)
{
    // Works on whole code points, so a surrogate pair yields one underscore instead of two.
    std::u32string cps = code_points(name);
    for (char32_t &c : cps)
        if (!keep(c))
            c = U'_';
    return from_code_points(cps);
}

} // namespace

QString folder_safe_name(const QString &name)
{
    QString s = replace_others(name, [](char32_t c) {
        return is_alnum_cp(c) || c == U'-' || c == U'_' || c == U' ';
    });
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString project_folder_name(const QString &name)
{
    const QString s = folder_safe_name(name);
    return s.isEmpty() ? QStringLiteral("Untitled_Project") : s;
}

QString alnum_safe_name(const QString &name)
{
    return replace_others(name, [](char32_t c) { return is_alnum_cp(c); });
}

QString texture_safe_name(const QString &name)
{
    return replace_others(name, [](char32_t c) { return ascii_alnum(c) || c == U'_'; });
}

QString export_safe_name(const QString &name)
{
    // ASCII only after the replacement, so the cut counts code points too
    return replace_others(name, [](char32_t c) { return ascii_alnum(c) || c == U'_' || c == U'-'; })
        .left(kExportSafeNameMax);
}

QString unique_suffixed(const QString &base, const std::function<bool(const QString &)> &is_taken)
{
    QString name = base;
    // Ends only when is_taken returns false, so the callback must eventually accept a candidate.
    for (int n = 2; is_taken(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

QString normalised_group_name(const QString &name)
{
    // Lower-casing must come first, or capitals would fail the a-z test and turn into underscores.
    return replace_others(py_lower(py_strip(name)),
                          [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'); });
}

bool group_names_match(const QString &a, const QString &b)
{
    return normalised_group_name(a) == normalised_group_name(b);
}

} // namespace zentile
