#include "store/StoreFiles.h"

#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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
    if (!QFileInfo::exists(file)) {
        createWhole(file, {&Schema::registry()});
        return;
    }
    // A registry written before a field existed gets it, its records kept.
    Connection c(QStringLiteral("REGISTRO_ACTUALIZAR"));
    c.setDatabaseFile(file);
    c.open();
    const TableDef &def = Schema::registry();
    QSet<QString> hay;
    {
        Statement st(c,
                     QStringLiteral("PRAGMA table_info(%1)").arg(Schema::quoteIdent(def.sqlName)));
        while (st.step())
            hay.insert(st.column(1).toString().toLower());
    }
    if (hay.isEmpty())
        return; // not a registry at all: its opening says so
    for (const FieldDef &f : def.fields)
        if (!hay.contains(f.name.toLower()))
            c.exec(def.addColumnSql(f));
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
