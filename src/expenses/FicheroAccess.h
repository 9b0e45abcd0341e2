#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// An Access (Jet 4) database another program keeps: its tables read whole through libmdb, and
// the one change this program makes in it, the mark of a row as loaded.
namespace FicheroAccess {

// One row: the value of each column by its name in lower case, so that names match whatever
// their letter case. Numbers come as qint64 or double, dates as QDateTime, yes/no as bool,
// texts as QString; an empty value (an empty text too) as a null QVariant.
class Fila {
public:
    QVariant valor(const QString &campo) const { return m_valores.value(campo.toLower()); }
    bool vacio(const QString &campo) const { return valor(campo).isNull(); }
    double numero(const QString &campo) const { return valor(campo).toDouble(); }
    QString texto(const QString &campo) const { return valor(campo).toString(); }
    QDate fecha(const QString &campo) const { return valor(campo).toDateTime().date(); }
    bool marcado(const QString &campo) const { return valor(campo).toBool(); }
    void poner(const QString &campo, const QVariant &v) { m_valores.insert(campo.toLower(), v); }

private:
    QHash<QString, QVariant> m_valores;
};

// True while another program holds the file open: Access keeps a lock file beside it
// ("<name>.ldb", or ".laccdb") for as long as it has the file open.
bool enUso(const QString &ruta);
QString ficheroBloqueo(const QString &ruta); // the lock file found, or empty

// Every row of the table named `tabla` (letter case ignored). Throws StoreError (NotFound for a
// missing file or table, Database for a file libmdb cannot read).
QList<Fila> leerTabla(const QString &ruta, const QString &tabla);

// Marks the row of `tabla` whose `campoId` is `id`: its yes/no column `campoMarca` becomes true
// and its date column `campoFecha` holds `fecha`, written straight into the row's bytes (the
// flag lives in the row's null mask, the date in its fixed part) and read back to confirm.
// Refuses, leaving the file as it was, while another program has the file open, when the row is
// not there, when it is an overflow row, when either column has no bytes in the row (a row
// written before the column existed), or when either column is indexed (its index would go
// stale). Throws StoreError with the reason in Spanish.
void marcarFila(const QString &ruta, const QString &tabla, const QString &campoId, qint64 id,
                const QString &campoMarca, const QString &campoFecha, QDate fecha);

} // namespace FicheroAccess
