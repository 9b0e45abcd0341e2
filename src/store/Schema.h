#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Field types of the company tables. Dates are stored as ISO text, money and numbers as REAL,
// logical as 0/1, auto-increment as INTEGER PRIMARY KEY AUTOINCREMENT.
enum class FieldType { Text, Memo, Date, Number, Money, Short, Long, Logical, AutoInc };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // characters, for Text; inline part for Memo
    bool required = false;
    // An identity number (NIF, CIF): compared by its key, without separators or letter case.
    bool identity = false;

    bool isNumeric() const;
    bool isText() const { return type == FieldType::Text || type == FieldType::Memo; }
};

struct IndexDef {
    QString name; // the name windows use ("GasCombuNumViaje", "MatriculaV", ...)
    QStringList fields;
    bool unique = false;
};

struct TableDef {
    QString fileName; // the name windows use: "portes.DB", "Lugar.db", ...
    QString sqlName;  // the table in the database: "portes", "Lugar", ...
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    QStringList primaryOrder; // default order; empty means the order records were added
    // CREATE TRIGGER statements made together with the table.
    QStringList triggers;

    int fieldIndex(const QString &name) const; // ignores letter case; -1 when missing
    const FieldDef *field(const QString &name) const;
    const IndexDef *index(const QString &name) const;
    const FieldDef *autoIncField() const;

    QString createSql() const;
    // Adds a field to a table made before the field existed (it reads as null there).
    QString addColumnSql(const FieldDef &f) const;
    QStringList createIndexSql() const;
    QString sqlIndexName(const IndexDef &idx) const;
};

namespace Schema {

// Every table of a company folder, in declaration order.
const QList<TableDef> &companyTables();
// The company registry "empresas.db" of the program folder.
const TableDef &registry();
// The work table "TT.DB" of the "TEMP" folder.
const TableDef &workTableTT();
// The invoice register of a company that keeps one, with its settings and the corrective
// invoices waiting to be issued. Made in the company database when the register is switched
// on; a company without it has none of these tables.
const TableDef &invoiceRegister();
const TableDef &invoiceRegisterSettings();
const TableDef &correctiveInvoices();

// Finds a table by its file name ("portes.DB"), by its SQL name ("portes") or by the file name
// without extension, ignoring letter case. nullptr when unknown.
const TableDef *find(const QString &name);

QString quoteIdent(const QString &name);

} // namespace Schema
