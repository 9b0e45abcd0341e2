// The record filters the windows build and users type: any text must either give SQL whose only
// values are bound ones, or the parser's own error.

#include "Comprobar.h"

#include "store/FilterParser.h"
#include "store/StoreError.h"

#include <QString>
#include <cstdint>

namespace {

// Any name is a field; its type follows from its name, so an input reaches every type.
std::optional<FilterField> campo(const QString &nombre) {
    static const FieldType tipos[] = {FieldType::Text,   FieldType::Memo,    FieldType::Date,
                                      FieldType::Number, FieldType::Money,   FieldType::Short,
                                      FieldType::Long,   FieldType::Logical, FieldType::AutoInc};
    if (nombre.isEmpty() || nombre.startsWith(QLatin1Char('X')))
        return std::nullopt;
    const int i = int(nombre.size() % (sizeof tipos / sizeof tipos[0]));
    return FilterField{QStringLiteral("c%1").arg(i), tipos[i]};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo) {
    const QString texto =
        QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(largo));
    try {
        const SqlCondition c = Filter::toSql(texto, campo);
        // Nothing typed reaches the SQL text: each value is one bound '?'.
        COMPROBAR(c.sql.count(QLatin1Char('?')) == c.binds.size());
    } catch (const StoreError &e) {
        COMPROBAR(!e.message().isEmpty());
    }

    // Any text quoted for a text field reads back as itself.
    if (!texto.isEmpty()) {
        const SqlCondition c =
            Filter::toSql(QStringLiteral("[T] = ") + Filter::quote(texto), campo);
        COMPROBAR(c.binds.size() == 1 && c.binds.first().toString() == texto);
    }
    return 0;
}
