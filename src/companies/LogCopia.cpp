// Reading a backup folder's log needs only the configuration-file reader: restoring reads it
// first, from a folder the user picked.

#include "companies/CopiaSeguridad.h"

#include "store/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace CopiaSeguridad {

Datos leerLog(const QString &carpeta) {
    Datos d;
    const QString fichero = QDir(carpeta).filePath(kLog);
    if (!QFileInfo::exists(fichero))
        return d;
    const IniFile log(fichero);
    d.nombre = log.readString(kSeccionEmpresa, QStringLiteral("Nombre"), QString());
    d.id = log.readInteger(kSeccionEmpresa, QStringLiteral("ID"), 0);
    d.conId = log.keyExists(kSeccionEmpresa, QStringLiteral("ID"));
    d.ruta = log.readString(kSeccionEmpresa, QStringLiteral("Ruta"), QString());
    d.fecha = log.readDate(kSeccionCopia, QStringLiteral("Fecha"), QDate::currentDate());
    const QTime hora =
        QTime::fromString(log.readString(kSeccionCopia, QStringLiteral("Hora"), QString()),
                          QStringLiteral("HH:mm:ss"));
    d.hora = hora.isValid() ? hora : QTime::currentTime();
    d.usuario = log.readString(kSeccionCopia, QStringLiteral("Usuario"), QString());
    return d;
}

} // namespace CopiaSeguridad
