/*
 * Carries one cycle of the new-trip wizard through its steps: grabarPorte stores the haul and
 * keeps its number, date, plate, places and client in members, prepararReporte fills the report
 * from them, grabarReporte stores the report and links or proposes the trip, and grabarViaje
 * creates or updates the trip. The marks m_porteGrabado, m_reporteGrabado, m_viajeGrabado and
 * m_enlazado record what the cycle has written, and deshacer reads them to delete or relink just
 * that. Each writing step runs inside Transaction::run and, on StoreError, refreshes the trips
 * cursor before rethrowing. empezarCiclo clears every mark and kept value, and deshacer calls it
 * after a successful undo.
 */
#include "operations/NuevoViaje.h"

#include "operations/EliminarViaje.h"
#include "operations/PorteViaje.h"
#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <cmath>

namespace {
const QString kSi = QStringLiteral("Sí");
const QString kNo = QStringLiteral("No");

StoreError falta(const QString &campo) {
    return StoreError(StoreError::RequiredField,
                      QStringLiteral("Falta el valor del campo %1.").arg(campo), campo);
}

// Null, or blank once slashes and spaces are gone: "  /  " counts as empty, "12/3" does not.
bool vacio(const QVariant &v) {
    // A number box under its mask shows "      /  " when nothing was typed.
    return v.isNull() || QString(v.toString()).remove(QLatin1Char('/')).trimmed().isEmpty();
}

// The fields the wizard asks for before a haul or a report is stored, in the table's order.
void requerir(const Table &t, const QStringList &campos) {
    // Checks in the given order and throws on the first missing field, before the table is
    // written.
    for (const QString &campo : campos)
        if (vacio(t.value(campo)))
            throw falta(campo);
}

const QStringList kRequeridos = {QStringLiteral("Numero"), QStringLiteral("Fecha"),
                                 QStringLiteral("Matricula"), QStringLiteral("Transportista")};

// Unfiltered and open so that locate finds any trip by its number, whatever filter was set on the
// table.
Table &viajes(TDatos &datos) {
    Table &v = *datos.TViajes;
    v.setFiltered(false);
    v.open();
    return v;
}

void ejecutar(Connection &db, const QString &sql, const QVariantList &valores) {
    Statement &st = db.cached(sql);
    st.bindAll(valores);
    st.exec();
    st.reset();
}
} // namespace

NuevoViaje::NuevoViaje(TDatos &datos) : m_datos(datos) {}

void NuevoViaje::empezarCiclo() {
    m_porteGrabado = m_reporteGrabado = m_viajeGrabado = m_pasoViaje = m_enlazado = false;
    m_idPorte = m_idReporte = m_porteAnterior = m_reporteAnterior = QVariant();
    m_numero.clear();
    m_matricula.clear();
    m_fecha = QDate();
    m_carga.clear();
    m_descarga.clear();
    m_transportista.clear();
}

// The marks and kept values are set only after post succeeds, so a failure leaves the cycle as if
// no haul were stored.
void NuevoViaje::grabarPorte(Table &portes) {
    requerir(portes, kRequeridos);
    portes.setValue(QStringLiteral("Reportado"), kSi);
    portes.setValue(QStringLiteral("Facturado"), kNo);
    portes.setValue(QStringLiteral("Pagado"), kNo);
    portes.post();
    const DatosPorte p = DatosPorte::de(portes);
    m_idPorte = p.id;
    m_numero = p.numero;
    m_fecha = p.fecha;
    m_matricula = p.matricula;
    m_carga = p.carga;
    m_descarga = p.descarga;
    m_transportista = portes.value(QStringLiteral("Transportista")).toString();
    m_porteGrabado = true;
}

void NuevoViaje::prepararReporte(Table &reportes) const {
    // Appends only when no row is being edited, so a report kept after a failed store is refilled
    // rather than duplicated.
    if (!reportes.isEditing())
        reportes.append();
    reportes.setValue(QStringLiteral("Numero"), m_numero);
    reportes.setValue(QStringLiteral("Matricula"), m_matricula);
    reportes.setValue(QStringLiteral("Facturado"), kNo);
    reportes.setValue(QStringLiteral("Pagado"), kNo);
    reportes.setValue(QStringLiteral("Fecha"), m_fecha);
    reportes.setValue(QStringLiteral("Transportista"), m_transportista);
    auto lugar = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    reportes.setValue(QStringLiteral("Carga"), lugar(m_carga));
    reportes.setValue(QStringLiteral("Descarga"), lugar(m_descarga));
}

NuevoViaje::Paso3 NuevoViaje::grabarReporte(Table &reportes) {
    requerir(reportes, kRequeridos);
    // Missing places do not stop the report from being stored; they only decide the outcome and
    // keep any trip from being linked.
    Paso3 paso;
    if (m_descarga.isEmpty())
        paso.errores << QStringLiteral(
            "Debe introducir el lugar de Descarga del PORTE en el paso 1º.");
    if (m_carga.isEmpty())
        paso.errores << QStringLiteral(
            "Debe introducir el lugar de carga del PORTE en el paso 1º.");

    Table &v = viajes(m_datos);
    bool hay = false;
    try {
        Transaction::run(*m_datos.db, [&] {
            // hay and the former links are set anew on each run of the body, so a rerun after a
            // conflict keeps only the last attempt's values.
            hay = v.locate(QStringLiteral("NumViaje"), m_numero);
            if (hay) {
                m_porteAnterior = v.value(QStringLiteral("NumeroPorte"));
                m_reporteAnterior = v.value(QStringLiteral("NumeroReporte"));
                // Relinks the existing trip to this haul only when both places are known; its
                // former links are kept for deshacer either way.
                if (paso.errores.isEmpty()) {
                    DatosPorte porte;
                    porte.id = m_idPorte;
                    porte.numero = m_numero;
                    PasarAViaje::ejecutar(m_datos, porte);
                }
            }
            // Stored last, so that a failure leaves it being entered with what was typed.
            QString error;
            const GuardarReporte::Resultado r =
                GuardarReporte::ejecutar(m_datos, reportes, false, &error);
            // A failing result is turned into StoreError so that the transaction rolls back the
            // link as well.
            if (r == GuardarReporte::ErrorReporte || r == GuardarReporte::ErrorViaje)
                throw StoreError(StoreError::Database, error);
        });
    } catch (const StoreError &) {
        // Rereads the trips cursor, which locate moved inside the rolled-back work, before the
        // error goes on.
        v.refresh();
        throw;
    }
    // Read only after the transaction commits, from the report row just stored.
    m_idReporte = reportes.value(QStringLiteral("NumREgistro"));
    m_reporteGrabado = true;
    m_enlazado = hay;
    // Place errors win over a linked trip; only with neither does the trip step follow, proposing
    // the truck's driver.
    if (!paso.errores.isEmpty()) {
        paso.tipo = Paso3::LugaresIncompletos;
    } else if (hay) {
        paso.tipo = Paso3::ViajeEnlazado;
    } else {
        paso.tipo = Paso3::ViajeNuevo;
        paso.conductor = PasarAViaje::conductorDe(m_datos, m_matricula);
        m_pasoViaje = true;
    }
    return paso;
}

QVariant NuevoViaje::dias(const QDate &llegada) const {
    if (!llegada.isValid() || !m_fecha.isValid())
        return QVariant();
    // Counts from the haul's date: an arrival three days later gives 3, an earlier one a negative
    // count.
    return int(m_fecha.daysTo(llegada));
}

QVariant NuevoViaje::kilometros(const QVariant &salida, const QVariant &llegada) {
    // Readings 120500 and 120300 give 200 whichever way round they are typed; a null reading
    // counts as 0.
    return std::abs(llegada.toDouble() - salida.toDouble());
}

void NuevoViaje::grabarViaje(const LlegadaViaje &llegada) {
    if (llegada.remolque.trimmed().isEmpty())
        throw falta(QStringLiteral("MatricRemolque"));
    if (llegada.kmSalida.isNull())
        throw falta(QStringLiteral("Kmsalida"));
    if (llegada.kmLlegada.isNull())
        throw falta(QStringLiteral("Kmllegada"));
    if (llegada.kmTotales.isNull())
        throw falta(QStringLiteral("KmtTotales"));
    if (!llegada.fechaLlegada.isValid())
        throw falta(QStringLiteral("FechaLlegada"));
    if (llegada.numDias.isNull())
        throw falta(QStringLiteral("NumDias"));

    Table &v = viajes(m_datos);
    bool primera = true;
    try {
        Transaction::run(*m_datos.db, [&] {
            // Run again after a conflict: the cursor forgets the failed attempt's edit.
            if (!primera) {
                if (v.isEditing())
                    v.cancel();
                v.refresh();
            }
            primera = false;
            // Only the first successful call creates the trip; later calls only update it.
            if (!m_viajeGrabado) {
                DatosPorte porte;
                porte.id = m_idPorte;
                porte.numero = m_numero;
                porte.fecha = m_fecha;
                porte.matricula = m_matricula;
                porte.carga = m_carga;
                porte.descarga = m_descarga;
                // A trip given this number since the report was stored belongs to someone else.
                if (PasarAViaje::ejecutar(m_datos, porte) != PasarAViaje::Creado)
                    throw StoreError(
                        StoreError::KeyViolation,
                        QStringLiteral(
                            "El número de viaje ya existe, cámbielo y vuelva a intentarlo."));
            }
            if (!v.locate(QStringLiteral("NumViaje"), m_numero))
                throw StoreError(StoreError::NotFound,
                                 QStringLiteral("No existe el viaje %1.").arg(m_numero));
            v.edit();
            v.setValue(QStringLiteral("NumeroReporte"), m_idReporte);
            v.setValue(QStringLiteral("MatricRemolque"), llegada.remolque);
            v.setValue(QStringLiteral("Kmsalida"), llegada.kmSalida);
            v.setValue(QStringLiteral("Kmllegada"), llegada.kmLlegada);
            v.setValue(QStringLiteral("KmtTotales"), llegada.kmTotales);
            v.setValue(QStringLiteral("FechaLlegada"), llegada.fechaLlegada);
            v.setValue(QStringLiteral("NumDias"), llegada.numDias);
            v.post();
        });
    } catch (const StoreError &) {
        // The failed edit is dropped; as m_viajeGrabado is set only after the commit, a failed
        // first call creates the trip again next time.
        if (v.isEditing())
            v.cancel();
        v.refresh();
        throw;
    }
    m_viajeGrabado = true;
}

void NuevoViaje::deshacer() {
    Connection &db = *m_datos.db;
    Table &v = viajes(m_datos);
    try {
        Transaction::run(db, [&] {
            // Each mark says what this cycle wrote; a record deleted meanwhile matches no row and
            // its statement changes nothing.
            if (m_porteGrabado)
                ejecutar(db, QStringLiteral("DELETE FROM portes WHERE ID = ?"), {m_idPorte});
            if (m_reporteGrabado)
                ejecutar(db, QStringLiteral("DELETE FROM reportes WHERE NumREgistro = ?"),
                         {m_idReporte});
            if (m_viajeGrabado) {
                // A trip this cycle created goes together with its cost lines; one already gone is
                // skipped.
                if (v.locate(QStringLiteral("NumViaje"), m_numero))
                    EliminarViaje::ejecutar(db, v);
            } else if (m_enlazado) {
                // The trip keeps its links unless someone has changed them since.
                ejecutar(db,
                         QStringLiteral("UPDATE viaje SET NumeroPorte = ? WHERE NumViaje = ? AND "
                                        "NumeroPorte = ?"),
                         {m_porteAnterior, m_numero, m_idPorte});
                if (m_reporteGrabado)
                    ejecutar(db,
                             QStringLiteral("UPDATE viaje SET NumeroReporte = ? WHERE NumViaje = ? "
                                            "AND NumeroReporte = ?"),
                             {m_reporteAnterior, m_numero, m_idReporte});
            }
        });
    } catch (const StoreError &) {
        v.refresh();
        throw;
    }
    v.refresh();
    // Only after the undo commits are the marks cleared for a new cycle; after a failure they
    // stay, so the undo can be tried again.
    empezarCiclo();
}
