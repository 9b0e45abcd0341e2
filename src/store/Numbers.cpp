/*
 * Turns typed number text into a double: read strips blanks and sign, rejects other characters,
 * uses isGrouped to tell whether a "." groups thousands or marks decimals, and hands the rebuilt
 * ASCII digits to std::from_chars.
 */
#include "store/Numbers.h"

#include <QList>
#include <charconv>
#include <string>
#include <system_error>

namespace Numbers {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "1.234.567": a first group of one to three digits with no leading zero, then groups of three.
bool isGrouped(QStringView digits) {
    // Splitting "12.5" gives "12" and "5", and that short group makes it not grouping.
    const QList<QStringView> groups = digits.split(QLatin1Char('.'));
    const QStringView first = groups.first();
    if (first.isEmpty() || first.size() > 3 || first.startsWith(QLatin1Char('0')))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3)
            return false;
    return true;
}

} // namespace

std::optional<double> read(const QString &text) {
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    for (const QChar c : t)
        if (!isDigit(c) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return std::nullopt;
    if (t.count(QLatin1Char(',')) > 1)
        return std::nullopt;

    QStringView integer = t;
    QStringView decimals;
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        integer = t.left(comma);
        decimals = t.mid(comma + 1);
        if (decimals.contains(QLatin1Char('.')))
            return std::nullopt;
    } else if (t.count(QLatin1Char('.')) == 1 && !isGrouped(t)) {
        // Without a ",", a single "." failing isGrouped splits off the decimals, as in "12.5";
        // "1.234.567" stays whole in integer and is checked below.
        const qsizetype point = t.indexOf(QLatin1Char('.'));
        integer = t.left(point);
        decimals = t.mid(point + 1);
    }
    if (integer.contains(QLatin1Char('.')) && !isGrouped(integer))
        return std::nullopt;
    // A sign or separators alone, such as "-" or ".", leave both parts empty.
    if (integer.isEmpty() && decimals.isEmpty())
        return std::nullopt;

    // Only ASCII digits are left; from_chars rounds the decimal text to the nearest double, so
    // the shortest text of a value reads back as that value.
    std::string plain = negative ? "-0" : "0";
    // Grouping dots are dropped: "1.234,5" becomes "01234.50"; the zeros around keep digits on
    // both sides of the point, so ",5" becomes "0.50".
    for (const QChar c : integer)
        if (c != QLatin1Char('.'))
            plain += char(c.unicode());
    plain += '.';
    for (const QChar c : decimals)
        plain += char(c.unicode());
    plain += '0';
    double value = 0.0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value beyond a double's range fails here.
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size())
        return std::nullopt;
    // "-0" yields -0.0, which compares equal to 0.0 and comes back as plain 0.
    return value == 0.0 ? 0.0 : value;
}

} // namespace Numbers
