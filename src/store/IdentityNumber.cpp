/*
 * Normalizes identity numbers for comparison, both in C++ and as SQL text that calls IDENTITY_KEY.
 */
#include "store/IdentityNumber.h"

namespace IdentityNumber {

QString key(const QString &number) {
    QString out;
    out.reserve(number.size());
    for (const QChar c : number)
        if (c.isLetterOrNumber())
            out += c.toUpper();
    return out;
}

QString sqlKey(const QString &expression) {
    return QStringLiteral("IDENTITY_KEY(%1)").arg(expression);
}

// Keys both sides, so the bound value needs no normalizing first.
QString sqlEquals(const QString &column) {
    return sqlKey(column) + QStringLiteral(" = ") + sqlKey(QStringLiteral("?"));
}

} // namespace IdentityNumber
