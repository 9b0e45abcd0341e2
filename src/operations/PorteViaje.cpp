/*
 * Turns a haul or a report into a trip and keeps the trip in step with it. DatosPorte copies the
 * current row of the haul or report cursor, and PasarAViaje either links the trip with that number
 * to it or appends a new trip. AnadirReporte and GuardarReporte make their writes inside
 * Transaction::run, which can call its lambda again after a conflict, so each attempt first undoes
 * the failed attempt's pending edits. SincronizacionViaje turns each difference between a haul and
 * its trip into a question and applies one answered change at a time. Every trip write goes
 * through the shared TViajes cursor, with its filter removed first so locate sees every trip.
 */
#include "operations/PorteViaje.h"

#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

// The haul's ID becomes the link value, and origen keeps its default Porte, so campoEnlace gives
// "NumeroPorte".
DatosPorte DatosPorte::de(const Table &p) {
    DatosPorte d;
    d.id = p.value(QStringLiteral("ID"));
    // Trimmed so that locating the trip by NumViaje is not thrown off by surrounding blanks.
    d.numero = p.value(QStringLiteral("Numero")).toString().trimmed();
    d.fecha = p.value(QStringLiteral("Fecha")).toDate();
    d.matricula = p.value(QStringLiteral("Matricula")).toString();
    d.carga = p.value(QStringLiteral("Carga")).toString();
    d.descarga = p.value(QStringLiteral("Descarga")).toString();
    return d;
}

DatosPorte DatosPorte::deReporte(const Table &r) {
    DatosPorte d;
    d.origen = Origen::Reporte;
    // A report's identity is its NumREgistro, which is what the trip's NumeroReporte will hold.
    d.id = r.value(QStringLiteral("NumREgistro"));
    d.numero = r.value(QStringLiteral("Numero")).toString().trimmed();
    d.fecha = r.value(QStringLiteral("Fecha")).toDate();
    d.matricula = r.value(QStringLiteral("Matricula")).toString();
    d.carga = r.value(QStringLiteral("Carga")).toString();
    d.descarga = r.value(QStringLiteral("Descarga")).toString();
    return d;
}

QString DatosPorte::campoEnlace() const {
    return origen == Origen::Porte ? QStringLiteral("NumeroPorte")
                                   : QStringLiteral("NumeroReporte");
}

namespace {
// The shared trip cursor, open and showing every trip.
Table &viajes(TDatos &datos) {
    Table &v = *datos.TViajes;
    // The filter is dropped so that locate searches all trips, not a subset left filtered
    // elsewhere.
    v.setFiltered(false);
    v.open();
    return v;
}
} // namespace

QString PasarAViaje::conductorDe(TDatos &datos, const QString &matricula) {
    Table &camiones = *datos.TCamiones;
    camiones.open();
    camiones.setFiltered(false);
    // No truck with that plate gives an empty driver, and the new trip then leaves CondCIF unset.
    if (!camiones.locate(QStringLiteral("Matricula"), matricula))
        return QString();
    return camiones.value(QStringLiteral("CIF")).toString();
}

bool PasarAViaje::tieneNumero(const DatosPorte &porte) {
    // Works on a copy because porte is const. For example, "  /  " loses its '/' and trims to
    // empty, so it counts as no number.
    return !QString(porte.numero).remove('/').trimmed().isEmpty();
}

PasarAViaje::Resultado PasarAViaje::ejecutar(TDatos &datos, const DatosPorte &porte) {
    if (!tieneNumero(porte))
        return SinNumero;
    Table &v = viajes(datos);
    try {
        // An existing trip only gets its link field overwritten. Its places, plate and date keep
        // their stored values.
        if (v.locate(QStringLiteral("NumViaje"), porte.numero)) {
            v.edit();
            v.setValue(porte.campoEnlace(), porte.id);
            v.post();
            return Enlazado;
        }
        const QString conductor = conductorDe(datos, porte.matricula);
        v.append();
        v.setValue(porte.campoEnlace(), porte.id);
        v.setValue(QStringLiteral("NumViaje"), porte.numero);
        v.setValue(QStringLiteral("Destino"), porte.descarga);
        v.setValue(QStringLiteral("Origen"), porte.carga);
        v.setValue(QStringLiteral("MatricTractor"), porte.matricula);
        v.setValue(QStringLiteral("FechaSalida"), porte.fecha);
        if (!conductor.isEmpty())
            v.setValue(QStringLiteral("CondCIF"), conductor);
        // NumPorte carries the number too, because the trip's income is summed from the hauls and
        // reports whose Numero equals it.
        v.setValue(QStringLiteral("NumPorte"), porte.numero);
        v.post();
        return Creado;
    } catch (const StoreError &) {
        // Dropping the pending edit or insert keeps the shared cursor out of edit state before the
        // error goes up.
        v.cancel();
        throw;
    }
}

void AnadirReporte::ejecutar(TDatos &datos, Table &portes) {
    Table &r = *datos.TReportes;
    r.open();
    // Lets each attempt after the first tell that the previous one left rows pending.
    bool primera = true;
    try {
        Transaction::run(*datos.db, [&] {
            // Run again after a conflict: nothing of the failed attempt's edits is kept.
            if (!primera) {
                r.cancel();
                portes.cancel();
            }
            primera = false;
            r.append();
            r.setValue(QStringLiteral("Numero"), portes.value(QStringLiteral("Numero")));
            r.setValue(QStringLiteral("Matricula"), portes.value(QStringLiteral("Matricula")));
            // A report starts as not invoiced and not collected, so the pending listings see it.
            r.setValue(QStringLiteral("Facturado"), QStringLiteral("No"));
            r.setValue(QStringLiteral("Pagado"), QStringLiteral("No"));
            r.post();
            // `portes` must already sit on the haul: its Numero and Matricula were read above
            // before this edit.
            portes.edit();
            portes.setValue(QStringLiteral("Reportado"), QStringLiteral("Sí"));
            portes.post();
        });
    } catch (const StoreError &) {
        // Both cursors are cancelled and then refreshed so they show what is actually stored after
        // the rollback.
        r.cancel();
        portes.cancel();
        portes.refresh();
        r.refresh();
        throw;
    }
    // Shows the haul's new Reportado value.
    portes.refresh();
}

bool GuardarReporte::hayViaje(TDatos &datos, const QString &numero) {
    Query q(datos.db);
    q.setSql(QStringLiteral("select count(*) as N from viaje where NumViaje = :Numero"));
    q.setParam(QStringLiteral("Numero"), numero.trimmed());
    q.open();
    const bool hay = q.value(QStringLiteral("N")).toLongLong() > 0;
    q.close();
    return hay;
}

bool GuardarReporte::numeroOcupado(TDatos &datos, const QString &numero, const QVariant &excepto) {
    Query q(datos.db);
    // A null :Excepto counts every report with the number. Editing report 7 with its own number
    // excludes row 7, so the count is 0.
    q.setSql(QStringLiteral("select count(*) as N from reportes where Numero = :Numero and "
                            "(:Excepto is null or NumREgistro <> :Excepto)"));
    q.setParam(QStringLiteral("Numero"), numero);
    q.setParam(QStringLiteral("Excepto"), excepto);
    q.open();
    const bool ocupado = q.value(QStringLiteral("N")).toLongLong() > 0;
    q.close();
    return ocupado;
}

GuardarReporte::Resultado GuardarReporte::ejecutar(TDatos &datos, Table &r, bool crearViaje,
                                                   QString *error) {
    // What was typed, to be typed again should the trip fail after the report was posted.
    const bool nuevo = r.state() == DataSet::Insert;
    QList<QPair<QString, QVariant>> tecleado;
    // AutoInc fields are left out so they are not typed back into a re-appended row.
    for (const FieldInfo &f : r.fields())
        if (f.kind == FieldInfo::Data && f.type != FieldType::AutoInc)
            tecleado << qMakePair(f.name, r.value(f.name));
    const QVariant idAntes = r.value(QStringLiteral("NumREgistro"));
    // Puts the report back as it was being entered, with what was typed: after a failure, and
    // before running again after a conflict with another computer.
    const auto reponer = [&] {
        datos.TViajes->refresh();
        r.refresh();
        if (nuevo)
            r.append();
        else if (r.locate(QStringLiteral("NumREgistro"), idAntes))
            r.edit();
        // If the edited report can no longer be located, nothing is typed back.
        if (r.isEditing())
            for (const auto &[campo, valor] : std::as_const(tecleado))
                r.setValue(campo, valor);
    };

    Resultado resultado = Guardado;
    bool grabado = false;
    try {
        Transaction::run(*datos.db, [&] {
            // On a retry the previous attempt had already posted, so the row is put back in
            // editing first.
            if (!r.isEditing())
                reponer();
            resultado = Guardado;
            // Reset on each attempt so that a failed attempt's state does not leak into the next.
            grabado = false;
            r.post();
            // From here on, a failure belongs to the trip rather than to the report.
            grabado = true;
            const DatosPorte reporte = DatosPorte::deReporte(r);
            const bool hay = viajes(datos).locate(QStringLiteral("NumViaje"), reporte.numero);
            // With no trip of that number and none asked for, the result stays Guardado.
            if (hay || crearViaje)
                resultado = PasarAViaje::ejecutar(datos, reporte) == PasarAViaje::Creado
                                ? ViajeCreado
                                : ViajeEnlazado;
        });
    } catch (const StoreError &e) {
        if (error)
            *error = e.message();
        // Nothing was posted, so the row is left as it was.
        if (!grabado)
            return ErrorReporte;
        // The rollback dropped the posted report, so it is entered again with what was typed.
        reponer();
        // Inside a larger command, it is that one that runs again.
        if (e.canRetry() && datos.db->transactionDepth() > 0)
            throw;
        return ErrorViaje;
    }
    // Shows the trip rows changed by the transaction.
    datos.TViajes->refresh();
    return resultado;
}

QList<SincronizacionViaje::Cambio> SincronizacionViaje::cambios(TDatos &datos,
                                                                const DatosPorte &porte) {
    QList<Cambio> out;
    // An empty number or unloading place gives no questions.
    if (porte.numero.isEmpty() || porte.descarga.isEmpty())
        return out;
    Table &v = viajes(datos);
    if (!v.locate(QStringLiteral("NumViaje"), porte.numero))
        return out;
    const QString destino = v.value(QStringLiteral("Destino")).toString();
    const QString origen = v.value(QStringLiteral("Origen")).toString();
    const QString tractor = v.value(QStringLiteral("MatricTractor")).toString();
    const QString cabecera =
        QStringLiteral("Existe un viaje con: \r\r    ·  Número: %1\r").arg(porte.numero);
    const QString lugares =
        cabecera + QStringLiteral("    ·  Origen: %1\r    · Destino: %2\r\r").arg(origen, destino);
    // One Cambio per differing field. For example, trip Destino "Madrid" and haul descarga
    // "Bilbao" give {"Destino", "Bilbao", question}. The plate question omits the places.
    if (destino != porte.descarga)
        out << Cambio{QStringLiteral("Destino"), porte.descarga,
                      lugares +
                          QStringLiteral(" ¿Desea cambiar el destino por %1?").arg(porte.descarga)};
    if (origen != porte.carga)
        out << Cambio{QStringLiteral("Origen"), porte.carga,
                      lugares +
                          QStringLiteral(" ¿Desea cambiar el origen por %1?").arg(porte.carga)};
    if (tractor != porte.matricula)
        out << Cambio{QStringLiteral("MatricTractor"), porte.matricula,
                      cabecera + QStringLiteral("    ·  Matrícula cabeza: %1\r\r ¿Desea cambiar la "
                                                "matrícula del viaje por %2?")
                                     .arg(tractor, porte.matricula)};
    return out;
}

void SincronizacionViaje::aplicar(TDatos &datos, const QString &numero, const Cambio &cambio) {
    Table &v = viajes(datos);
    // If the trip is gone since the questions were asked, the change is silently skipped.
    if (!v.locate(QStringLiteral("NumViaje"), numero))
        return;
    try {
        v.edit();
        // An empty value is stored as null rather than as empty text.
        v.setValue(cambio.campo, cambio.valor.isEmpty() ? QVariant() : QVariant(cambio.valor));
        v.post();
    } catch (const StoreError &) {
        v.cancel();
        throw;
    }
}
