/*
 * Fills in and checks the fields of a tyre-change record held in a DataSet. The vehicle's type and
 * the highest arrival reading of its trips serve as its odometer. empezarCambio fills in the start
 * of a change, and finalizarCambio fills in its end and the days and kilometres run.
 * comprobarCambio returns the first message that rejects the record, or empty text. Both filling
 * functions return false when no vehicle has the plate.
 */
#include "fleet/Neumaticos.h"

#include "store/Connection.h"
#include "store/DataSet.h"
#include "store/Statement.h"

#include <QVariant>

namespace Neumaticos {

namespace {

// Returns an optional holding the type, so one query answers both whether the vehicle exists and
// what type it is.
std::optional<QString> tipoCamion(Connection &db, const QString &matricula) {
    Statement &st =
        db.cached(QStringLiteral("SELECT Tipo FROM camiones WHERE Matricula = ? LIMIT 1"));
    st.bind(1, matricula);
    std::optional<QString> tipo;
    if (st.step())
        tipo = st.column(0).toString();
    st.reset();
    return tipo;
}

std::optional<double> numero(const DataSet &d, const char *campo) {
    const QVariant v = d.value(QString::fromLatin1(campo));
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

} // namespace

bool existeCamion(Connection &db, const QString &matricula) {
    return tipoCamion(db, matricula).has_value();
}

std::optional<double> odometro(Connection &db, const QString &matricula) {
    const auto tipo = tipoCamion(db, matricula);
    if (!tipo)
        return std::nullopt;
    // The type is compared after trimming and upper-casing, so " remolque " counts as a trailer
    // and is measured through MatricRemolque.
    const bool remolque = tipo->trimmed().toUpper() == QLatin1String("REMOLQUE");
    Statement &st =
        db.cached(remolque ? QStringLiteral("SELECT MAX(v.Kmllegada) AS Km FROM viaje v WHERE "
                                            "v.MatricRemolque = ?")
                           : QStringLiteral("SELECT MAX(v.Kmllegada) AS Km FROM viaje v WHERE "
                                            "v.MatricTractor = ?"));
    st.bind(1, matricula);
    std::optional<double> km;
    // MAX over no trips gives one NULL row, which is reported as no reading.
    if (st.step() && !st.columnIsNull(0))
        km = st.columnDouble(0);
    st.reset();
    return km;
}

bool empezarCambio(Connection &db, DataSet &neumatico, const QString &matricula, QDate hoy) {
    // The fields are set before the vehicle check, so a record with an unknown plate is filled in
    // anyway and the caller handles the false.
    neumatico.setValue(QStringLiteral("Cambiado"), false);
    neumatico.setValue(QStringLiteral("FechaInicio"), hoy);
    neumatico.setValue(QStringLiteral("DiasTotales"), 0.0);
    neumatico.setValue(QStringLiteral("KmTotales"), 0.0);
    neumatico.setValue(QStringLiteral("KmFin"), 0.0);
    neumatico.setValue(QStringLiteral("Matricula"), matricula);
    if (!existeCamion(db, matricula))
        return false;
    // KmInicio is left as it was when the vehicle's trips give no reading.
    if (const auto km = odometro(db, matricula))
        neumatico.setValue(QStringLiteral("KmInicio"), *km);
    return true;
}

bool finalizarCambio(Connection &db, DataSet &neumatico, QDate hoy) {
    // The date and the flag are set first; when no vehicle has the plate, the function stops right
    // after them.
    neumatico.setValue(QStringLiteral("FechaFin"), hoy);
    neumatico.setValue(QStringLiteral("Cambiado"), true);
    const QString matricula = neumatico.value(QStringLiteral("Matricula")).toString();
    if (!existeCamion(db, matricula))
        return false;
    if (const auto km = odometro(db, matricula))
        neumatico.setValue(QStringLiteral("KmFin"), *km);
    // A null KmFin counts as 0. KmInicio 120000 and KmFin 150000 give 30000, and without KmInicio
    // the KmTotales field keeps its value.
    const auto kmInicio = numero(neumatico, "KmInicio");
    if (kmInicio)
        neumatico.setValue(QStringLiteral("KmTotales"),
                           numero(neumatico, "KmFin").value_or(0.0) - *kmInicio);
    const QDate inicio = neumatico.value(QStringLiteral("FechaInicio")).toDate();
    // Days from the start to hoy: a change started 10 days before hoy gets 10, and an invalid
    // start leaves DiasTotales as it was.
    if (inicio.isValid())
        neumatico.setValue(QStringLiteral("DiasTotales"), double(inicio.daysTo(hoy)));
    return true;
}

QString comprobarCambio(const DataSet &neumatico) {
    const auto kmInicio = numero(neumatico, "KmInicio");
    const auto kmFin = numero(neumatico, "KmFin");
    const bool cambiado = neumatico.value(QStringLiteral("Cambiado")).toBool();
    // Checks run in order and only the first failing message is returned. The kilometre order is
    // enforced only on a finished change, since an open one still has KmFin 0 from empezarCambio.
    if (cambiado && kmInicio && kmFin && *kmFin < *kmInicio)
        return QStringLiteral("El Km Fin no puede ser menor que el Km Inicio.\rCorrija los "
                              "kilómetros antes de aceptar.");
    if (numero(neumatico, "KmTotales").value_or(0.0) < 0)
        return QStringLiteral("Los Km Totales no pueden ser negativos.\rCorríjalos antes de "
                              "aceptar.");
    const QDate inicio = neumatico.value(QStringLiteral("FechaInicio")).toDate();
    const QDate fin = neumatico.value(QStringLiteral("FechaFin")).toDate();
    // Compared only when both dates are valid, since an open change has no end date.
    if (inicio.isValid() && fin.isValid() && fin < inicio)
        return QStringLiteral("La Fecha Fin no puede ser anterior a la Fecha Inicio.\rCorrija "
                              "las fechas antes de aceptar.");
    if (numero(neumatico, "DiasTotales").value_or(0.0) < 0)
        return QStringLiteral("Los Días Totales no pueden ser negativos.\rCorríjalos antes de "
                              "aceptar.");
    // Empty text means the record can be stored.
    return QString();
}

} // namespace Neumaticos
