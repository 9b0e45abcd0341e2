#include "store/StoreFiles.h"

#include "store/Connection.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace StoreFiles {
namespace {
// Made beside its place and renamed into it, so that a stop half-way never leaves a file
// without its tables where the program looks for it.
void createWhole(const QString &file, const QList<const TableDef *> &tables) {
    const QString part = file + QStringLiteral(".nuevo");
    QFile::remove(part);
    Connection::createDatabase(part, tables);
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        if (!QFileInfo::exists(file))
            throw StoreError(
                StoreError::Database,
                QStringLiteral("No se puede crear %1.").arg(QDir::toNativeSeparators(file)));
    }
}
} // namespace

QString templateFile(const QString &programFolder) {
    return QDir(programFolder)
        .filePath(QStringLiteral("Tablas/") + QString::fromLatin1(Connection::kCompanyFile));
}

void ensureTemplate(const QString &programFolder) {
    const QString file = templateFile(programFolder);
    if (!QFileInfo::exists(file))
        createWhole(file, Connection::companySchema());
}

QString registryFile(const QString &programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("empresas.db"));
}

void ensureRegistry(const QString &programFolder) {
    const QString file = registryFile(programFolder);
    if (!QFileInfo::exists(file))
        createWhole(file, {&Schema::registry()});
}

QString workTableFile(const QString &programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("TEMP/tt.db"));
}

void ensureWorkTable(const QString &programFolder) {
    const QString file = workTableFile(programFolder);
    if (!QFileInfo::exists(file))
        Connection::createDatabase(file, {&Schema::workTableTT()});
}

} // namespace StoreFiles
