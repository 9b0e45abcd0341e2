#pragma once

#include "store/PgBackend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTextStream;

// Moves a company's data between the two stores: a company folder with its "datos.db", and a
// database of a server. The source is only read, in one consistent snapshot; the destination is
// written in one transaction and is either the whole company or nothing.
namespace CopiaAlmacen {

// Where a company's data lives.
struct Almacen {
    QString carpeta;       // a company folder, or
    ServerParams servidor; // a database of a server
    bool enServidor() const { return servidor.isSet(); }
    // In words for the user: the folder, or the database and its server.
    QString descripcion() const;
};

// A company folder, or a server address "postgresql://usuario@servidor:puerto/basedatos"
// ("postgresql:///basedatos?host=/carpeta/del/socket" for a Unix socket). The password is never
// taken from the address: libpq reads ~/.pgpass or PGPASSWORD. Empty, with the reason in
// `error`, when the text is not one of them.
std::optional<Almacen> leer(const QString &texto, QString *error = nullptr);

struct CuentaTabla {
    QString tabla; // the table's SQL name
    qint64 origen = 0;
    qint64 destino = 0;
};

struct Resultado {
    QList<CuentaTabla> tablas;
    qint64 registros() const;
};

// Told the table being copied, the records of it copied so far and its total; throwing from it
// stops the copy, which then leaves nothing.
using Progreso = std::function<void(const QString &tabla, qint64 hechos, qint64 total)>;

// Why `destino` cannot receive a new copy of `origen`, in words for the user; empty when it can:
// the same store on both sides, a source without a company, a destination that already holds
// one (a "datos.db" in the folder, the company's tables in the database). Throws StoreError
// when a side cannot be reached.
QString motivoRechazo(const Almacen &origen, const Almacen &destino);

// Copies every table of the company from `origen` into `destino` (motivoRechazo must be empty):
// the records in their stored order with their keys, and each auto-increment counter where the
// source left it, so that the next record added gets the number it would have got there. The
// records of each table are counted on both sides before the destination is committed, and
// a difference fails the copy. A folder gets its "datos.db" only once it is complete; a server
// database made by the copy is dropped, and tables made in an existing one are dropped, when it
// fails. The folders of both sides are held (Connection::holdFolder) while it runs. Throws
// StoreError.
Resultado copiar(const Almacen &origen, const Almacen &destino, const Progreso &progreso = {});

// Replaces every record of the company on the server `destino` by those of the company in the
// folder `origen`, in one transaction of the server: the tables the folder lacks are left
// empty. Throws StoreError, leaving the server's company as it was.
Resultado reemplazar(const QString &origen, const ServerParams &destino,
                     const Progreso &progreso = {});

// The counts of a copy, a line per table and the total, for the user.
QString resumen(const Resultado &resultado);

// The command-line form: `--copiar-empresa <origen> <destino>`, each side a company folder or a
// server address (leer). Refused while a program is open on the program folder
// `carpetaPrograma` or on either company folder. Progress and the summary go to `salida`, the
// reasons of a refusal or a failure to `errores`. Returns the process exit status.
int lineaDeOrdenes(const QString &carpetaPrograma, const QStringList &argumentos,
                   QTextStream &salida, QTextStream &errores);

} // namespace CopiaAlmacen
