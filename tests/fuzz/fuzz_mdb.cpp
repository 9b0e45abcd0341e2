// The Access file of the external expense load, another program's file: whatever it holds, its
// tables are read or refused with a reason, and marking a row either works or leaves the file
// as it was.

#include "Comprobar.h"
#include "Fichero.h"

#include "expenses/FicheroAccess.h"
#include "store/StoreError.h"

#include <QFile>
#include <cstdint>
#include <cstring>

namespace {

// For each table, the names of its amount, load mark and load date fields. GastosImpuestos uses
// the ITV fields instead.
struct Tabla {
    const char *nombre;
    const char *importe;
    const char *marca;
    const char *fecha;
};
const Tabla kTablas[] = {
    {"GastosVarios", "Importe", "Cargado", "FechaCarga"},
    {"GastosTelefono", "Importe", "Cargado", "FechaCarga"},
    {"GastosTaller", "Importe", "Cargado", "FechaCarga"},
    {"GastosSeguridadSocial", "Importe", "Cargado", "FechaCarga"},
    {"GastosImpuestos", "ImporteITV", "CargadoITV", "FechaCargaITV"},
};

// Reads the whole file, and aborts through COMPROBAR if the file cannot be opened.
QByteArray contenido(const QString &ruta) {
    QFile f(ruta);
    COMPROBAR(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo) {
    const QString ruta = ficheroConEntrada("Gastos camiones.mdb", datos, largo);
    for (const Tabla &t : kTablas) {
        QList<FicheroAccess::Fila> filas;
        try {
            // A table that cannot be read must give a reason. The loop then moves on to the next
            // table.
            filas = FicheroAccess::leerTabla(ruta, QString::fromLatin1(t.nombre));
        } catch (const StoreError &e) {
            COMPROBAR(!e.message().isEmpty());
            continue;
        }
        for (const FicheroAccess::Fila &f : filas) {
            // These values are read only to exercise the row accessors on any content, and the
            // results are discarded.
            f.numero(QString::fromLatin1(t.importe));
            f.fecha(QStringLiteral("Fecha"));
            f.texto(QStringLiteral("Matricula"));
        }
        if (filas.isEmpty())
            continue;
        // A byte copy of the file, taken before marking, to compare against if the mark fails.
        const QByteArray antes = contenido(ruta);
        try {
            // Marks the first row, found by its ID field, with a fixed load date.
            FicheroAccess::marcarFila(ruta, QString::fromLatin1(t.nombre), QStringLiteral("ID"),
                                      qint64(filas.first().numero(QStringLiteral("ID"))),
                                      QString::fromLatin1(t.marca), QString::fromLatin1(t.fecha),
                                      QDate(2026, 12, 13));
        } catch (const StoreError &e) {
            COMPROBAR(!e.message().isEmpty());
            // A mark that fails must leave the file byte for byte as it was before.
            COMPROBAR(contenido(ruta) == antes);
        }
    }
    return 0;
}
