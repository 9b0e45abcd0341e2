/*
 * Reads typed number text as a double: leer drops blanks and a sign, refuses any other character,
 * asks agrupado whether a "." groups thousands or marks decimals, and gives the rebuilt ASCII
 * digits to std::from_chars.
 */
#include "store/Numeros.h"

#include <QList>
#include <charconv>
#include <string>
#include <system_error>

namespace Numeros {

namespace {

bool esDigito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "1.234.567": a first group of one to three digits with no leading zero, then groups of three.
bool agrupado(QStringView cifras) {
    // "0.125" splits into "0" and "125"; the leading zero rules out grouping, so its "." marks
    // decimals.
    const QList<QStringView> grupos = cifras.split(QLatin1Char('.'));
    const QStringView primero = grupos.first();
    if (primero.isEmpty() || primero.size() > 3 || primero.startsWith(QLatin1Char('0')))
        return false;
    for (qsizetype i = 1; i < grupos.size(); ++i)
        if (grupos[i].size() != 3)
            return false;
    return true;
}

} // namespace

std::optional<double> leer(const QString &texto) {
    QStringView t = QStringView(texto).trimmed();
    bool negativo = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negativo = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    for (const QChar c : t)
        if (!esDigito(c) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return std::nullopt;
    if (t.count(QLatin1Char(',')) > 1)
        return std::nullopt;

    QStringView entero = t;
    QStringView decimales;
    const qsizetype coma = t.indexOf(QLatin1Char(','));
    if (coma >= 0) {
        entero = t.left(coma);
        decimales = t.mid(coma + 1);
        if (decimales.contains(QLatin1Char('.')))
            return std::nullopt;
    } else if (t.count(QLatin1Char('.')) == 1 && !agrupado(t)) {
        // Only without a ",": one "." that is not grouping splits the decimals, as in "1234.567";
        // two or more dots stay in entero for the check below.
        const qsizetype punto = t.indexOf(QLatin1Char('.'));
        entero = t.left(punto);
        decimales = t.mid(punto + 1);
    }
    if (entero.contains(QLatin1Char('.')) && !agrupado(entero))
        return std::nullopt;
    // An empty text, or a sign or separators alone, leaves both parts empty.
    if (entero.isEmpty() && decimales.isEmpty())
        return std::nullopt;

    // Only ASCII digits are left; from_chars rounds the decimal text to the nearest double, so
    // the shortest text of a value reads back as that value.
    std::string plano = negativo ? "-0" : "0";
    // Grouping dots are skipped: "-1.234" gives "-01234.0", and the zeros around the point let
    // "12," read as "012.0".
    for (const QChar c : entero)
        if (c != QLatin1Char('.'))
            plano += char(c.unicode());
    plano += '.';
    for (const QChar c : decimales)
        plano += char(c.unicode());
    plano += '0';
    double valor = 0.0;
    const auto r = std::from_chars(plano.data(), plano.data() + plano.size(), valor);
    // Out-of-range values fail here.
    if (r.ec != std::errc() || r.ptr != plano.data() + plano.size())
        return std::nullopt;
    // -0.0 from "-0" equals 0.0, so plain 0 comes back.
    return valor == 0.0 ? 0.0 : valor;
}

} // namespace Numeros
