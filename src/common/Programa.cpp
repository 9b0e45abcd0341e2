/*
 * Works out the program folder and the files in it. A folder set by fijarCarpeta wins, then the
 * one named by an environment variable, then the executable's folder. Every path is derived from
 * carpeta() on each call, so a later fijarCarpeta moves all of them. prepararCarpeta creates what
 * a first start needs.
 */
#include "common/Programa.h"

#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Empty means unset, so fijarCarpeta with empty text returns to the default lookup.
QString g_carpeta;
QString g_nombre;
} // namespace

namespace Programa {

QString titulo() {
    return QStringLiteral("Dudovuv oz aruduradore");
}
QString version() {
    return QStringLiteral("3.5.3.1553 (02-12-2002)");
}

QString carpeta() {
    if (!g_carpeta.isEmpty())
        return g_carpeta;
    const QString home = qEnvironmentVariable("VELMORA_HOME");
    // A relative value is made absolute against the current working folder.
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

void fijarCarpeta(const QString &folder) {
    g_carpeta = folder;
}

void fijarNombreEjecutable(const QString &baseName) {
    g_nombre = baseName;
}

// Uses the set base name, else the executable's name up to its last dot, else a fixed name.
QString ficheroIni() {
    QString nombre = g_nombre;
    if (nombre.isEmpty())
        nombre = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (nombre.isEmpty())
        nombre = QStringLiteral("Velmora");
    return QDir(carpeta()).filePath(nombre + QStringLiteral(".INI"));
}

QString carpetaTablas() {
    return QDir(carpeta()).filePath(QStringLiteral("Tablas"));
}
QString carpetaTemp() {
    return QDir(carpeta()).filePath(QStringLiteral("TEMP"));
}
QString carpetaAyuda() {
    return QDir(carpeta()).filePath(QStringLiteral("ayuda"));
}
QString ficheroAyuda() {
    return QDir(carpetaAyuda()).filePath(QStringLiteral("ayuda.html"));
}

// mkpath also makes parent folders and succeeds when the folder exists. The first failure throws
// before the template and the registry are touched.
void prepararCarpeta() {
    for (const QString &c : {carpetaTablas(), carpetaTemp()})
        if (!QDir().mkpath(c))
            throw StoreError(StoreError::Database,
                             QStringLiteral("No se ha podido crear la carpeta %1.")
                                 .arg(QDir::toNativeSeparators(c)));
    StoreFiles::ensureTemplate(carpeta());
    StoreFiles::ensureRegistry(carpeta());
}

QString ficheroBloqueo() {
    return QDir(carpeta()).filePath(QString::fromLatin1(Connection::kLockFile));
}

} // namespace Programa
