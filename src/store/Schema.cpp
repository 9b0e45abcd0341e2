/*
 * Turns table declarations into name lookups and SQLite statements: fields and indexes found by
 * name ignoring letter case, and the CREATE TABLE, ALTER TABLE and CREATE INDEX text built from a
 * TableDef. Every table, column and index name passes through quoteIdent before it reaches SQL.
 * The pointers returned here point into the TableDef or list they were found in.
 */
#include "store/Schema.h"

bool FieldDef::isNumeric() const {
    switch (type) {
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

// A linear scan where the first match wins, so two names differing only in letter case resolve to
// the earlier field.
int TableDef::fieldIndex(const QString &name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const FieldDef *TableDef::field(const QString &name) const {
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &fields[i];
}

const IndexDef *TableDef::index(const QString &name) const {
    for (const IndexDef &idx : indexes)
        if (idx.name.compare(name, Qt::CaseInsensitive) == 0)
            return &idx;
    return nullptr;
}

const FieldDef *TableDef::autoIncField() const {
    for (const FieldDef &f : fields)
        if (f.type == FieldType::AutoInc)
            return &f;
    return nullptr;
}

// Maps a field type to its SQLite column type. The return after the switch covers a value outside
// the enum.
static QString sqlType(const FieldDef &f) {
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Date:
        return QStringLiteral("TEXT");
    case FieldType::Number:
    case FieldType::Money:
        return QStringLiteral("REAL");
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Logical:
        return QStringLiteral("INTEGER");
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    return QStringLiteral("TEXT");
}

QString TableDef::createSql() const {
    QStringList cols;
    for (const FieldDef &f : fields) {
        QString col = Schema::quoteIdent(f.name) + ' ' + sqlType(f);
        // AutoInc is already the INTEGER PRIMARY KEY, so NOT NULL is skipped there. For example,
        // portes' required "Numero" gives "\"Numero\" TEXT NOT NULL".
        if (f.required && f.type != FieldType::AutoInc)
            col += QStringLiteral(" NOT NULL");
        cols << col;
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(Schema::quoteIdent(sqlName), cols.join(QStringLiteral(", ")));
}

// No NOT NULL is added, so rows that existed before the column can hold null in it.
QString TableDef::addColumnSql(const FieldDef &f) const {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
        .arg(Schema::quoteIdent(sqlName), Schema::quoteIdent(f.name), sqlType(f));
}

QString TableDef::sqlIndexName(const IndexDef &idx) const {
    // Index names are global in one database, and two tables use "MatriculaV".
    return sqlName + '_' + idx.name;
}

QStringList TableDef::createIndexSql() const {
    QStringList out;
    for (const IndexDef &idx : indexes) {
        QStringList cols;
        for (const QString &f : idx.fields)
            cols << Schema::quoteIdent(f);
        // For example, camiones' "MatriculaV" gives CREATE INDEX IF NOT EXISTS
        // "camiones_MatriculaV" ON "camiones" ("Matricula").
        out << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                   .arg(idx.unique ? QStringLiteral("UNIQUE ") : QString(),
                        Schema::quoteIdent(sqlIndexName(idx)), Schema::quoteIdent(sqlName),
                        cols.join(QStringLiteral(", ")));
    }
    return out;
}

namespace Schema {

static QString baseName(const QString &name) {
    const int dot = name.lastIndexOf('.');
    // Only the last extension goes: "a.b.DB" gives "a.b".
    return dot < 0 ? name : name.left(dot);
}

// Company tables are searched first, then the registry, then TT. The invoice-register tables are
// not searched.
const TableDef *find(const QString &name) {
    const QString wanted = baseName(name.trimmed());
    auto match = [&](const TableDef &t) {
        return t.fileName.compare(name.trimmed(), Qt::CaseInsensitive) == 0 ||
               t.sqlName.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    for (const TableDef &t : companyTables())
        if (match(t))
            return &t;
    if (match(registry()))
        return &registry();
    if (match(workTableTT()))
        return &workTableTT();
    return nullptr;
}

QString quoteIdent(const QString &name) {
    QString n = name;
    // Embedded quotes are doubled, so ab"c becomes "ab""c".
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

} // namespace Schema
