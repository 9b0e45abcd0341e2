/*
 * Builds the monthly cost line of one or more trucks and stores it in "gastomes". Five grouped
 * sums over trips, workshop bills, typed expenses, insurance and toll lines are run for the month
 * and poured into a per-plate Sumas table. The driver's pay is then looked up and the totals,
 * profit and consumption are derived from those sums. insertar writes a finished line and reads
 * back its row id; anadir and anadirVarios wrap calculation and insertion in one transaction.
 * Month-name helpers, the stored rounding and a spreadsheet export that reads through a cursor of
 * its own complete the file.
 */
#include "expenses/GastosMensuales.h"

#include "common/Formato.h"
#include "common/LibroExcel.h"
#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QVariant>
#include <cmath>

namespace GastosMensuales {

// The list is built on first call and kept; index 0 is month 1.
const QStringList &nombresMeses() {
    static const QStringList m = {
        QStringLiteral("ENERO"),   QStringLiteral("FEBRERO"),   QStringLiteral("MARZO"),
        QStringLiteral("ABRIL"),   QStringLiteral("MAYO"),      QStringLiteral("JUNIO"),
        QStringLiteral("JULIO"),   QStringLiteral("AGOSTO"),    QStringLiteral("SEPTIEMBRE"),
        QStringLiteral("OCTUBRE"), QStringLiteral("NOVIEMBRE"), QStringLiteral("DICIEMBRE")};
    return m;
}

// The search is a linear, case-insensitive one: "enero" gives 1 and "diciembre" gives 12, while an
// unknown name or an empty string falls through to 0.
int numeroMes(const QString &nombre) {
    const QStringList &m = nombresMeses();
    for (int i = 0; i < m.size(); ++i)
        if (nombre.compare(m.at(i), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// Any month outside 1 to 12, including 0, gives an empty QString rather than an out-of-range
// index.
QString nombreMes(int mes) {
    return mes >= 1 && mes <= 12 ? nombresMeses().at(mes - 1) : QString();
}

// Positive and negative sums round differently. std::round sends a negative half away from zero,
// so -3.5 becomes -4 and -2.4 becomes -2. Zero, including -0.0, returns plain 0.
double redondearSuma(double suma) {
    if (suma > 0)
        return Formato::round2(suma);
    if (suma < 0)
        return std::round(suma);
    return 0;
}

// The thirteen heads match, one for one and in order, the thirteen fields the export reads.
const QStringList &cabecerasExcel() {
    static const QStringList c = {QStringLiteral("CAMIÓN"),
                                  QStringLiteral("AÑO"),
                                  QStringLiteral("MES"),
                                  QStringLiteral("BENEFICIO"),
                                  QStringLiteral("GASTOS"),
                                  QStringLiteral("INGRESOS"),
                                  QStringLiteral("KM"),
                                  QStringLiteral("CONSUMO MEDIO"),
                                  QStringLiteral("IMPORTE COMBUSTIBLE"),
                                  QStringLiteral("TALLER MANTENIM."),
                                  QStringLiteral("TALLER ROTURAS"),
                                  QStringLiteral("IMPORTE AUTOPISTAS"),
                                  QStringLiteral("IMPORTE TELÉFONO")};
    return c;
}

// QDir::filePath joins the folder and the fixed file name with the right separator.
QString plantillaExcel(const QString &carpetaTablas) {
    return QDir(carpetaTablas).filePath(QStringLiteral("totales mensuales camiones.xlsx"));
}

} // namespace GastosMensuales

using namespace GastosMensuales;

// What the month's records add up to for one truck, before the driver's pay.
struct CalculoGastosMensuales::Sumas {
    // All the sums start at 0, so a plate with no rows in any source still yields a line of zeros.
    double combustible = 0, litros = 0, ingresos = 0, beneficios = 0, km = 0, otros = 0;
    double tallerMant = 0, tallerRot = 0, segSocial = 0, telefono = 0, impuestos = 0;
    double seguro = 0;
    double aEspana = 0, aFrancia = 0, aItalia = 0, aPortugal = 0, tasas = 0, otrasAutopistas = 0;
};

namespace {

// Each source summed per plate over the month; %1 is the plate condition, empty for all.
const QString kViajes = QStringLiteral(
    "SELECT MatricTractor, TOTAL(TotalCombustible), TOTAL(TotalLitros), TOTAL(TotalIngresos), "
    "TOTAL(Beneficios), TOTAL(KmtTotales), TOTAL(TotalOtrosGastos) FROM viaje "
    "WHERE FechaSalida >= :desde AND FechaSalida < :siguiente%1 GROUP BY MatricTractor");
// Every query takes a half-open range, from the first of the month up to but not including the
// first of the next. For month 12, addMonths(1) rolls the end over to January 1 of the next year.
const QString kTaller =
    QStringLiteral("SELECT Matricula, TOTAL(Importe) FROM Taller WHERE Fecha >= :desde AND "
                   "Fecha < :siguiente%1 GROUP BY Matricula");
const QString kGastos =
    QStringLiteral("SELECT Matricula, Tipo, TOTAL(ImporteTotal) FROM Gastos WHERE Fecha >= "
                   ":desde AND Fecha < :siguiente%1 GROUP BY Matricula, Tipo");
const QString kSeguros =
    QStringLiteral("SELECT Matricula, TOTAL(Importe) FROM Seguros WHERE FechaPago >= :desde AND "
                   "FechaPago < :siguiente%1 GROUP BY Matricula");
// Tolls are matched on their Mes and Ano fields rather than on a date, so this query takes :mes
// and :ano in place of the period.
const QString kAutopistas =
    QStringLiteral("SELECT Matricula, Autopista, TOTAL(Importe) FROM gasautop WHERE Mes = :mes "
                   "AND Ano = :ano%1 GROUP BY Matricula, Autopista");

// For one truck the plate test is spliced in before GROUP BY. For example, conMatricula(kTaller,
// "Matricula", true) gives "... Fecha < :siguiente AND Matricula = :matricula GROUP BY Matricula".
// For many trucks %1 becomes empty, every plate is summed, and rows are filtered afterwards.
QString conMatricula(const QString &sql, const QString &campo, bool una) {
    return sql.arg(una ? QStringLiteral(" AND %1 = :matricula").arg(campo) : QString());
}

// Runs a grouped sum and hands each row (plate first) to `fila`.
template <typename F>
void recorrer(Connection &db, const QString &sql, const QVariantList &params,
              const QString *matricula, F fila) {
    Statement &st = db.cached(sql);
    st.reset();
    // The values are bound by position from 1. SQLite numbers named parameters in order of first
    // appearance, so the list must follow the SQL: {desde, siguiente} or {mes, ano}.
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params.at(i));
    // The plate is bound by name because :matricula exists only in the single-truck SQL.
    if (matricula)
        st.bind(QStringLiteral(":matricula"), *matricula);
    // The statement is reset on both exits so the cached statement is never left mid-step.
    try {
        while (st.step())
            fila(st);
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
}

} // namespace

// Only a reference is kept, so the connection must outlive the calculator.
CalculoGastosMensuales::CalculoGastosMensuales(Connection &db) : m_db(db) {}

LineaMensual CalculoGastosMensuales::calcular(const QString &matricula, const QString &cif, int mes,
                                              int ano) {
    // calcularVarios returns one line per pair, so index 0 is this truck's line.
    return calcularVarios({{matricula, cif}}, mes, ano).value(0);
}

QList<LineaMensual>
CalculoGastosMensuales::calcularVarios(const QList<QPair<QString, QString>> &camiones, int mes,
                                       int ano) {
    // A month of 0 or 13 makes the date invalid, and this throws before any query runs.
    const QDate desde(ano, mes, 1);
    if (!desde.isValid())
        throw StoreError(StoreError::InvalidValue,
                         QStringLiteral("El mes %1 del año %2 no es válido.").arg(mes).arg(ano));
    const QVariantList periodo = {desde, desde.addMonths(1)};
    // Only a single truck is filtered in SQL. `sola` points into `camiones`, which outlives every
    // query below.
    const bool una = camiones.size() == 1;
    const QString *sola = una ? &camiones.first().first : nullptr;

    // Every requested plate is seeded with zero sums. A duplicated plate maps to one shared entry,
    // so each of its lines gets the same full sums.
    QHash<QString, Sumas> sumas;
    for (const auto &c : camiones)
        sumas.insert(c.first, Sumas());
    // Returns null for plates nobody asked for, which the all-plates queries produce.
    auto de = [&](const Statement &st) -> Sumas * {
        auto it = sumas.find(st.column(0).toString());
        return it == sumas.end() ? nullptr : &it.value();
    };

    recorrer(m_db, conMatricula(kViajes, QStringLiteral("MatricTractor"), una), periodo, sola,
             [&](const Statement &st) {
                 if (Sumas *s = de(st)) {
                     s->combustible += st.columnDouble(1);
                     s->litros += st.columnDouble(2);
                     s->ingresos += st.columnDouble(3);
                     s->beneficios += st.columnDouble(4);
                     s->km += st.columnDouble(5);
                     s->otros += st.columnDouble(6);
                 }
             });
    // Every Taller bill counts as maintenance; only typed expenses can be breakdowns.
    recorrer(m_db, conMatricula(kTaller, QStringLiteral("Matricula"), una), periodo, sola,
             [&](const Statement &st) {
                 if (Sumas *s = de(st))
                     s->tallerMant += st.columnDouble(1);
             });
    recorrer(m_db, conMatricula(kGastos, QStringLiteral("Matricula"), una), periodo, sola,
             [&](const Statement &st) {
                 Sumas *s = de(st);
                 if (!s)
                     return;
                 // Types are compared in capitals, and any type outside the six listed is ignored.
                 const QString tipo = st.column(1).toString().toUpper();
                 const double importe = st.columnDouble(2);
                 if (tipo == QLatin1String("TALLER (MANTENIMIENTO)"))
                     s->tallerMant += importe;
                 else if (tipo == QLatin1String("TALLER (ROTURAS)"))
                     s->tallerRot += importe;
                 else if (tipo == QLatin1String("SEGURIDAD SOCIAL"))
                     s->segSocial += importe;
                 else if (tipo == QLatin1String("TELEFONO"))
                     s->telefono += importe;
                 else if (tipo == QLatin1String("IMPUESTOS"))
                     s->impuestos += importe;
                 else if (tipo == QLatin1String("GASTOS VARIOS"))
                     s->otros += importe;
             });
    recorrer(m_db, conMatricula(kSeguros, QStringLiteral("Matricula"), una), periodo, sola,
             [&](const Statement &st) {
                 if (Sumas *s = de(st))
                     s->seguro += st.columnDouble(1);
             });
    recorrer(m_db, conMatricula(kAutopistas, QStringLiteral("Matricula"), una), {mes, ano}, sola,
             [&](const Statement &st) {
                 Sumas *s = de(st);
                 if (!s)
                     return;
                 // Unlike expenses, an unrecognised toll name is kept as `otrasAutopistas`, so
                 // every toll row reaches `totalAutopistas`.
                 const QString autopista = st.column(1).toString().toUpper();
                 const double importe = st.columnDouble(2);
                 if (autopista == QLatin1String("A. ESPANA"))
                     s->aEspana += importe;
                 else if (autopista == QLatin1String("A. FRANCIA"))
                     s->aFrancia += importe;
                 else if (autopista == QLatin1String("A. ITALIA"))
                     s->aItalia += importe;
                 else if (autopista == QLatin1String("A. PORTUGAL"))
                     s->aPortugal += importe;
                 else if (autopista == QLatin1String("TASAS"))
                     s->tasas += importe;
                 else
                     s->otrasAutopistas += importe;
             });

    // The driver statement is prepared once for all trucks, and each truck's CIF is bound at
    // position 1 below.
    Statement &camionero =
        m_db.cached(QStringLiteral("SELECT SueldoBase, PtsKm FROM Camioner WHERE %1 LIMIT 1")
                        .arg(IdentityNumber::sqlEquals(QStringLiteral("CIF"))));
    QList<LineaMensual> lineas;
    for (const auto &[matricula, cif] : camiones) {
        // The lookup always finds an entry because every plate was seeded above.
        const Sumas &s = sumas[matricula];
        LineaMensual l;
        l.matricula = matricula;
        l.cif = cif;
        l.mes = mes;
        l.ano = ano;
        l.totalIngresos = s.ingresos;
        l.gasoil = s.combustible;
        // Litres and kilometres are stored rounded, while the consumption and the per-kilometre
        // pay below use the raw sums.
        l.totalLitros = redondearSuma(s.litros);
        l.totalKm = redondearSuma(s.km);
        l.beneficio = s.beneficios;
        l.gastosTallerMantenimiento = s.tallerMant;
        l.gastosTallerRoturas = s.tallerRot;
        l.seguridadSocial = s.segSocial;
        l.telefono = s.telefono;
        l.impuestos = s.impuestos;
        l.otrosGastos = s.otros;
        l.seguro = s.seguro;
        l.aEspana = s.aEspana;
        l.aFrancia = s.aFrancia;
        l.aItalia = s.aItalia;
        l.aPortugal = s.aPortugal;
        l.tasas = s.tasas;
        l.otrasAutopistas = s.otrasAutopistas;
        l.totalAutopistas =
            s.aEspana + s.aFrancia + s.aItalia + s.aPortugal + s.tasas + s.otrasAutopistas;

        // The statement is reset before binding and after reading, so the next truck starts from a
        // clean statement.
        camionero.reset();
        camionero.bind(1, cif);
        // Because of the short-circuit, a CIF with an empty key is never looked up and the line
        // keeps 0 pay with `camioneroEncontrado` false.
        if (!IdentityNumber::key(cif).isEmpty() && camionero.step()) {
            l.camioneroEncontrado = true;
            // An empty rate pays nothing.
            l.sueldo = camionero.columnDouble(0);
            // The raw kilometres are used here: 1200.5 km at a rate of 0.1 gives 120.05.
            l.costeKm = s.km * camionero.columnDouble(1);
        }
        camionero.reset();

        // This total includes the driver's salary and per-kilometre pay. Income of 5000 against
        // costs of 4200 leaves a beneficioTotal of 800.
        l.totalGastos = l.gasoil + l.gastosTallerMantenimiento + l.gastosTallerRoturas +
                        l.otrosGastos + l.seguridadSocial + l.costeKm + l.totalAutopistas +
                        l.seguro + l.sueldo + l.impuestos + l.telefono;
        l.beneficioTotal = l.totalIngresos - l.totalGastos;
        // Litres without kilometres have no consumption to show: 0 rather than a division by 0.
        l.consumoMedio = s.litros > 0 && s.km != 0 ? Formato::round2(s.litros * 100 / s.km) : 0;
        lineas << l;
    }
    return lineas;
}

// The bound values must follow the column list one for one. "AEspaña" is quoted because of its ñ,
// and an empty CIF is stored as NULL.
void CalculoGastosMensuales::insertar(LineaMensual &l) {
    Statement &st = m_db.cached(QStringLiteral(
        "INSERT INTO gastomes (Matricula, CIF, Mes, Ano, TotalIngresos, Gasoil, TotalLitros, "
        "TotalKm, Beneficio, GastosTallerMantenimiento, GastosTallerRoturas, SeguridadSocial, "
        "Telefono, Impuestos, OtrosGastos, Seguro, \"AEspaña\", AFrancia, AITalia, APortugal, "
        "Tasas, OtrasAutopistas, TotalAutopistas, Sueldo, CosteKm, TotalGastos, BeneficioToal, "
        "ConsumoMedio) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)"));
    st.reset();
    st.bindAll({l.matricula,
                l.cif.isEmpty() ? QVariant() : QVariant(l.cif),
                l.mes,
                l.ano,
                l.totalIngresos,
                l.gasoil,
                l.totalLitros,
                l.totalKm,
                l.beneficio,
                l.gastosTallerMantenimiento,
                l.gastosTallerRoturas,
                l.seguridadSocial,
                l.telefono,
                l.impuestos,
                l.otrosGastos,
                l.seguro,
                l.aEspana,
                l.aFrancia,
                l.aItalia,
                l.aPortugal,
                l.tasas,
                l.otrasAutopistas,
                l.totalAutopistas,
                l.sueldo,
                l.costeKm,
                l.totalGastos,
                l.beneficioTotal,
                l.consumoMedio});
    // A failed insert resets the cached statement before the error propagates.
    try {
        st.exec();
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
    // last_insert_rowid gives the row just inserted on this connection, so it must be read before
    // any other insert; the id becomes the line's NumReg.
    Statement &id = m_db.cached(QStringLiteral("SELECT last_insert_rowid()"));
    id.reset();
    if (id.step())
        l.numReg = id.columnInt64(0);
    id.reset();
}

LineaMensual CalculoGastosMensuales::anadir(const QString &matricula, const QString &cif, int mes,
                                            int ano) {
    LineaMensual l;
    // Calculation and insertion run in one transaction, so `l` is only returned when both
    // completed.
    Transaction::run(m_db, [&] {
        l = calcular(matricula, cif, mes, ano);
        insertar(l);
    });
    return l;
}

CalculoGastosMensuales::Resumen CalculoGastosMensuales::anadirVarios(const QStringList &matriculas,
                                                                     int mes, int ano) {
    Resumen r;
    Transaction::run(m_db, [&] {
        // `r` is rebuilt inside the body, so its counts describe only the run that completed.
        r = Resumen();
        r.seleccionados = matriculas.size();
        Statement &asignado =
            m_db.cached(QStringLiteral("SELECT CIF FROM camiones WHERE Matricula = ? LIMIT 1"));
        QList<QPair<QString, QString>> camiones;
        QList<int> indices;
        for (int i = 0; i < matriculas.size(); ++i) {
            const QString &m = matriculas.at(i);
            QString cif;
            // A blank plate skips the lookup. A blank plate and a plate without a CIF both go to
            // `fallidos` as given.
            if (!m.trimmed().isEmpty()) {
                asignado.reset();
                asignado.bind(1, m);
                if (asignado.step())
                    cif = asignado.column(0).toString();
                asignado.reset();
            }
            if (m.trimmed().isEmpty() || cif.trimmed().isEmpty()) {
                r.fallidos << m;
                continue;
            }
            // `indices` keeps each calculated truck's position in `matriculas`, so the loop below
            // can report every plate in input order.
            camiones << qMakePair(m, cif);
            indices << i;
        }
        QList<LineaMensual> lineas;
        // With no usable truck, no sums are queried and nothing is inserted.
        if (!camiones.isEmpty())
            lineas = calcularVarios(camiones, mes, ano);
        // `siguiente` walks `lineas` in step with `indices`. For plates [A, "", B] with indices
        // [0, 2], progress is told (0, A), (1, "") and (2, B), and lineas[0] and lineas[1] are
        // inserted.
        int siguiente = 0;
        for (int i = 0; i < matriculas.size(); ++i) {
            const bool calcula = siguiente < indices.size() && indices.at(siguiente) == i;
            if (progreso)
                progreso(i, calcula ? matriculas.at(i) : QString());
            if (!calcula)
                continue;
            insertar(lineas[siguiente++]);
            ++r.anadidos;
        }
    });
    return r;
}

int exportarGastosMensuales(Connection &db, const QString &filtro, const QString &destino,
                            const std::function<void(int, int)> &progreso) {
    // A cursor of its own: the list's cursor keeps its order and current line.
    Table lineas(&db, QStringLiteral("gastomes.DB"));
    // The filter is applied only when it holds more than blanks.
    lineas.setFilter(filtro);
    lineas.setFiltered(!filtro.trimmed().isEmpty());
    lineas.open();
    // The row ids come in stored order, and readRows maps each id to its values in the order of
    // `campos`.
    const QVector<qint64> filas = lineas.rowIds();
    const QStringList campos = {QStringLiteral("Matricula"),
                                QStringLiteral("Ano"),
                                QStringLiteral("Mes"),
                                QStringLiteral("BeneficioToal"),
                                QStringLiteral("TotalGastos"),
                                QStringLiteral("TotalIngresos"),
                                QStringLiteral("TotalKm"),
                                QStringLiteral("ConsumoMedio"),
                                QStringLiteral("Gasoil"),
                                QStringLiteral("GastosTallerMantenimiento"),
                                QStringLiteral("GastosTallerRoturas"),
                                QStringLiteral("TotalAutopistas"),
                                QStringLiteral("Telefono")};
    const auto valores = lineas.readRows(filas, campos);
    // The cursor is closed once the values are read, before the workbook is written.
    lineas.close();

    LibroExcel libro(destino);
    const QStringList &cabeceras = cabecerasExcel();
    for (int c = 0; c < cabeceras.size(); ++c) {
        libro.texto(0, c, cabeceras.at(c));
        // Column A, the plate, is 12 wide and every other column is 14.
        libro.anchoColumna(c, c == 0 ? 12 : 14);
    }
    // The sums are indexed like `campos`: column 0 is never summed, and year and month are summed
    // but not written.
    QVector<double> sumas(campos.size(), 0.0);
    int fila = 1;
    // Data starts at index 1, below the heads; spreadsheet row 2.
    for (qint64 id : filas) {
        const QVector<QVariant> v = valores.value(id);
        libro.texto(fila, 0, v.value(0).toString());
        for (int c = 1; c < campos.size(); ++c) {
            // A missing or NULL value reads as 0, both in the cell and in the sum.
            const double n = v.value(c).toDouble();
            libro.numero(fila, c, n);
            sumas[c] += n;
        }
        ++fila;
        // Progress is told after each line, as (1, n) through (n, n).
        if (progreso)
            progreso(fila - 1, int(filas.size()));
    }
    if (!filas.isEmpty()) {
        // After the loop `fila` is the number of lines plus 1, so one row is left empty. For 3
        // lines the data sits in spreadsheet rows 2 to 4, the totals go to row 6, and the formula
        // is =SUM(D2:D4).
        const int totales = fila + 1;
        libro.texto(totales, 0, QStringLiteral("TOTALES >>"));
        // The totals start at column D (index 3); index 7, the consumption column H, is skipped.
        for (int c = 3; c < campos.size(); ++c) {
            if (c == 7) // average consumptions do not add up
                continue;
            const QString letra = LibroExcel::letraColumna(c);
            // Adding binary fractions leaves noise such as 50639.85000000001 in the sum shown
            // by readers that do not recalculate.
            libro.formula(totales, c, QStringLiteral("=SUM(%1%2:%1%3)").arg(letra).arg(2).arg(fila),
                          std::round(sumas[c] * 1e6) / 1e6);
        }
    }
    // The workbook is written to `destino` by cerrar.
    libro.cerrar();
    return int(filas.size());
}
