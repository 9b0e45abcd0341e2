#include "common/TextoCampo.h"

#include "common/Formato.h"
#include "store/Dates.h"

#include <QDate>
#include <QLocale>

QString textoCampo(const QVariant &valor, FieldType tipo, const QString &formato) {
    if (!valor.isValid() || valor.isNull())
        return QString();
    switch (tipo) {
    case FieldType::Date:
        return Dates::shortText(valor.toDate());
    case FieldType::Logical:
        return valor.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        if (!formato.isEmpty())
            return Formato::formatFloat(formato, valor.toDouble());
        if (tipo == FieldType::Number || tipo == FieldType::Money) {
            // The text goes back through the number reader when the box is stored, and that
            // reader takes no exponent: very large or small values are written out in full.
            const double d = valor.toDouble();
            QString t = QString::number(d, 'g', 15);
            if (t.contains(QLatin1Char('e')))
                t = QString::number(d, 'f', QLocale::FloatingPointShortest);
            return t.replace(QLatin1Char('.'), QLatin1Char(','));
        }
        return valor.toString();
    default:
        return valor.toString();
    }
}
