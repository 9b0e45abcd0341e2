// The configuration file and every file of [sections] and key=value lines: whatever the file
// holds, reads return its values or the defaults, and a write changes its own key only.

#include "Comprobar.h"
#include "Fichero.h"

#include "store/IniFile.h"

#include <QHash>
#include <QStringList>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo) {
    IniFile ini(ficheroConEntrada("Velmora.INI", datos, largo));

    // The sections the file names, and the program's own.
    QStringList secciones = {QStringLiteral("Empresa"), QStringLiteral("Aplicacion"),
                             QStringLiteral("Copia")};
    for (const QByteArray &linea :
         QByteArray::fromRawData(reinterpret_cast<const char *>(datos), qsizetype(largo))
             .split('\n')) {
        const QString t = QString::fromUtf8(linea).trimmed();
        if (t.size() > 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            secciones << t.mid(1, t.size() - 2).trimmed();
        if (secciones.size() > 8)
            break;
    }

    QHash<QPair<QString, QString>, QString> antes;
    for (const QString &s : secciones) {
        const bool existe = ini.sectionExists(s);
        const QStringList claves = ini.readSection(s);
        COMPROBAR(existe || claves.isEmpty());
        // Every read opens the file again: a few keys of each section are enough.
        for (const QString &k : claves.mid(0, 8)) {
            COMPROBAR(ini.keyExists(s, k));
            antes.insert({s.toLower(), k.toLower()}, ini.readString(s, k, QStringLiteral("\x01")));
            ini.readInteger(s, k, 0);
            ini.readBool(s, k, false);
            ini.readFloat(s, k, 0);
            ini.readDate(s, k, QDate());
        }
    }

    // A value written reads back as written (on one line, blanks around dropped), and every
    // other value stays as it was.
    const QString valor = QString::fromUtf8(reinterpret_cast<const char *>(datos),
                                            qsizetype(qMin<size_t>(largo, 40)));
    COMPROBAR(ini.writeString(QStringLiteral("Fuzz"), QStringLiteral("Clave"), valor));
    QString esperado = valor;
    esperado.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    COMPROBAR(ini.readString(QStringLiteral("Fuzz"), QStringLiteral("Clave"), QString()) ==
              esperado.trimmed());
    for (auto it = antes.cbegin(); it != antes.cend(); ++it) {
        if (it.key().first == QLatin1String("fuzz") && it.key().second == QLatin1String("clave"))
            continue;
        COMPROBAR(ini.readString(it.key().first, it.key().second, QStringLiteral("\x02")) ==
                  it.value());
    }

    double leido = 0;
    if (IniFile::parseFloat(valor, &leido))
        COMPROBAR(IniFile::parseFloat(IniFile::floatText(leido), &leido));
    return 0;
}
