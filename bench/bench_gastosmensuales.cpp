// The monthly lines of every tractor of the large company, through the calculation the monthly
// totals window runs, against plain SQLite summing the same records and storing the same lines.

#include "Comparacion.h"

#include "expenses/GastosMensuales.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {

// Year and month the pairs measure; abrir's tractor filter uses the same year in its literal
// dates.
constexpr int kAno = 2005;
constexpr int kMes = 3;

// Holds two connections to the same data folder, the store's Connection and a raw SQLite handle,
// so both sides read and write the same tables; abrir fills all three fields.
struct Entorno {
    Connection *db = nullptr;
    sqlite3 *sql = nullptr;
    QStringList tractores; // in plate order, each with a driver
};

Entorno g;

void ejecutar(const char *sql) {
    Comparacion::ejecutarSql(g.sql, sql);
}

// The lines a pair adds go again before the next one, outside the measure.
qint64 g_ultimaLinea = 0;
// Deletes every gastomes row whose NumReg exceeds the mark abrir took. If the highest NumReg was
// 500, rows 501 and up go, whichever side wrote them.
void borrarLineasNuevas() {
    const QByteArray sql = QByteArrayLiteral("DELETE FROM gastomes WHERE NumReg > ") +
                           QByteArray::number(g_ultimaLinea);
    ejecutar(sql.constData());
}

// ---------------------------------------------------------------------------------------------
// Plain: one grouped statement per source table for the month, the drivers' rates with their
// trucks, then the lines inserted in one transaction.

struct Sumas {
    double v[6] = {}; // fuel, litres, income, profit, km, other trip costs
    // taller gathers both the Taller table amounts and the maintenance expenses; rot holds only
    // breakdown expenses.
    double taller = 0, rot = 0, ss = 0, tel = 0, imp = 0, varios = 0, seguro = 0;
    double autopistas[6] = {}; // Spain, France, Italy, Portugal, fees, others
    double sueldo = 0, ptsKm = 0;
    QByteArray cif;
};

// A NULL column gives an empty array, which matches no plate in the sums hash, so such rows are
// dropped.
QByteArray texto(sqlite3_stmt *st, int i) {
    const unsigned char *t = sqlite3_column_text(st, i);
    return t ? QByteArray(reinterpret_cast<const char *>(t)) : QByteArray();
}

// Binds every parameter as text at positions 1 to n, calls fila for each row and finalizes the
// statement; the month and year for gasautop are bound as text too.
template <typename F>
void consulta(const char *sql, const std::vector<QByteArray> &params, F fila) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g.sql, sql, -1, &st, nullptr);
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, int(i) + 1, params[i].constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        fila(st);
    sqlite3_finalize(st);
}

// Builds the half-open date range [desde, hasta) for the month, for example mes 3 gives
// "2005-03-01" to "2005-04-01" and mes 12 gives "2005-12-01" to "2006-01-01". It then runs one
// grouped statement per source table into per-plate sums and inserts one line per tractor.
void mesPlano(int mes) {
    const QByteArray desde =
        QStringLiteral("%1-%2-01").arg(kAno).arg(mes, 2, 10, QLatin1Char('0')).toUtf8();
    const QByteArray hasta =
        mes == 12
            ? QByteArray::number(kAno + 1) + "-01-01"
            : QStringLiteral("%1-%2-01").arg(kAno).arg(mes + 1, 2, 10, QLatin1Char('0')).toUtf8();
    // Seeded with every tractor so each gets a line even with no records that month; de returns
    // null for plates outside the list, and those rows are ignored.
    QHash<QByteArray, Sumas> s;
    for (const QString &m : g.tractores)
        s.insert(m.toUtf8(), Sumas());
    auto de = [&](sqlite3_stmt *st) -> Sumas * {
        auto it = s.find(texto(st, 0));
        return it == s.end() ? nullptr : &it.value();
    };
    consulta("SELECT MatricTractor, TOTAL(TotalCombustible), TOTAL(TotalLitros), "
             "TOTAL(TotalIngresos), TOTAL(Beneficios), TOTAL(KmtTotales), TOTAL(TotalOtrosGastos) "
             "FROM viaje WHERE FechaSalida >= ? AND FechaSalida < ? GROUP BY MatricTractor",
             {desde, hasta}, [&](sqlite3_stmt *st) {
                 if (Sumas *x = de(st))
                     for (int i = 0; i < 6; ++i)
                         x->v[i] = sqlite3_column_double(st, i + 1);
             });
    // Adds to the same taller field the maintenance expenses use, so the two sources end in one
    // column.
    consulta("SELECT Matricula, TOTAL(Importe) FROM Taller WHERE Fecha >= ? AND Fecha < ? GROUP "
             "BY Matricula",
             {desde, hasta}, [&](sqlite3_stmt *st) {
                 if (Sumas *x = de(st))
                     x->taller += sqlite3_column_double(st, 1);
             });
    // Tipo is uppercased so spellings differing only in case group together; types outside the six
    // listed add to nothing.
    consulta("SELECT Matricula, UPPER(Tipo), TOTAL(ImporteTotal) FROM Gastos WHERE Fecha >= ? AND "
             "Fecha < ? GROUP BY Matricula, UPPER(Tipo)",
             {desde, hasta}, [&](sqlite3_stmt *st) {
                 Sumas *x = de(st);
                 if (!x)
                     return;
                 const QByteArray t = texto(st, 1);
                 const double d = sqlite3_column_double(st, 2);
                 if (t == "TALLER (MANTENIMIENTO)")
                     x->taller += d;
                 else if (t == "TALLER (ROTURAS)")
                     x->rot += d;
                 else if (t == "SEGURIDAD SOCIAL")
                     x->ss += d;
                 else if (t == "TELEFONO")
                     x->tel += d;
                 else if (t == "IMPUESTOS")
                     x->imp += d;
                 else if (t == "GASTOS VARIOS")
                     x->varios += d;
             });
    // Insurance belongs to the month of its payment date, not a period it covers.
    consulta("SELECT Matricula, TOTAL(Importe) FROM Seguros WHERE FechaPago >= ? AND FechaPago < ? "
             "GROUP BY Matricula",
             {desde, hasta}, [&](sqlite3_stmt *st) {
                 if (Sumas *x = de(st))
                     x->seguro += sqlite3_column_double(st, 1);
             });
    // gasautop is filtered by its Mes and Ano columns rather than by dates; any name other than
    // the five listed falls into index 5.
    consulta("SELECT Matricula, UPPER(Autopista), TOTAL(Importe) FROM gasautop WHERE Mes = ? AND "
             "Ano = ? GROUP BY Matricula, UPPER(Autopista)",
             {QByteArray::number(mes), QByteArray::number(kAno)}, [&](sqlite3_stmt *st) {
                 Sumas *x = de(st);
                 if (!x)
                     return;
                 const QByteArray a = texto(st, 1);
                 const int i = a == "A. ESPANA"     ? 0
                               : a == "A. FRANCIA"  ? 1
                               : a == "A. ITALIA"   ? 2
                               : a == "A. PORTUGAL" ? 3
                               : a == "TASAS"       ? 4
                                                    : 5;
                 x->autopistas[i] += sqlite3_column_double(st, 2);
             });
    // Reads every truck without a date filter; the LEFT JOIN keeps trucks with no matching driver,
    // whose NULL rate columns read as 0.0, giving zero salary and zero cost per km.
    consulta("SELECT c.Matricula, c.CIF, d.SueldoBase, d.PtsKm FROM camiones c LEFT JOIN Camioner "
             "d ON IDENTITY_KEY(d.CIF) = IDENTITY_KEY(c.CIF)",
             {}, [&](sqlite3_stmt *st) {
                 if (Sumas *x = de(st)) {
                     x->cif = texto(st, 1);
                     x->sueldo = sqlite3_column_double(st, 2);
                     x->ptsKm = sqlite3_column_double(st, 3);
                 }
             });

    // All inserts share one transaction, as the store side is measured storing a whole month.
    ejecutar("BEGIN");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(
        g.sql,
        "INSERT INTO gastomes (Matricula, CIF, Mes, Ano, TotalIngresos, Gasoil, TotalLitros, "
        "TotalKm, Beneficio, GastosTallerMantenimiento, GastosTallerRoturas, SeguridadSocial, "
        "Telefono, Impuestos, OtrosGastos, Seguro, \"AEspaña\", AFrancia, AITalia, APortugal, "
        "Tasas, OtrasAutopistas, TotalAutopistas, Sueldo, CosteKm, TotalGastos, BeneficioToal, "
        "ConsumoMedio) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)",
        -1, &ins, nullptr);
    for (const QString &m : g.tractores) {
        const QByteArray plate = m.toUtf8();
        // Every plate was seeded above, so this never creates an entry.
        const Sumas &x = s[plate];
        double aut = 0;
        for (double a : x.autopistas)
            aut += a;
        // Kilometres times the driver's rate, for example 10000 km at 0.05 gives 500.
        const double costeKm = x.v[4] * x.ptsKm;
        const double otros = x.v[5] + x.varios;
        // Every expense of the month; the income minus this is stored as BeneficioToal.
        const double gastos = x.v[0] + x.taller + x.rot + otros + x.ss + costeKm + aut + x.seguro +
                              x.sueldo + x.imp + x.tel;
        // Litres and km are stored rounded to hundredths, for example 1234.567 becomes 1234.57.
        const double redondeo[2] = {std::round(x.v[1] * 100) / 100, std::round(x.v[4] * 100) / 100};
        // Litres per 100 km to two decimals: 3000 litres over 10000 km gives round(3000 * 10000 /
        // 10000) / 100 = 30.00. Zero without litres or km, which avoids dividing by zero.
        const double consumo =
            x.v[1] > 0 && x.v[4] != 0 ? std::round(x.v[1] * 10000 / x.v[4]) / 100 : 0;
        sqlite3_bind_text(ins, 1, plate.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, x.cif.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 3, mes);
        sqlite3_bind_int(ins, 4, kAno);
        // Order must match the insert's columns from TotalIngresos (parameter 5) to ConsumoMedio
        // (parameter 28).
        const double valores[] = {x.v[2],
                                  x.v[0],
                                  redondeo[0],
                                  redondeo[1],
                                  x.v[3],
                                  x.taller,
                                  x.rot,
                                  x.ss,
                                  x.tel,
                                  x.imp,
                                  otros,
                                  x.seguro,
                                  x.autopistas[0],
                                  x.autopistas[1],
                                  x.autopistas[2],
                                  x.autopistas[3],
                                  x.autopistas[4],
                                  x.autopistas[5],
                                  aut,
                                  x.sueldo,
                                  costeKm,
                                  gastos,
                                  x.v[2] - gastos,
                                  consumo};
        // Exactly 24 values, parameters 5 to 28; a change to the column list must change this
        // count.
        for (int i = 0; i < 24; ++i)
            sqlite3_bind_double(ins, 5 + i, valores[i]);
        sqlite3_step(ins);
        // Reset lets the prepared insert serve the next tractor; every parameter is bound again
        // each pass.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    ejecutar("COMMIT");
}

// The store's calculation over the same tractor list; fewer lines added than tractors stops the
// program, since the timings would then compare unequal work.
void mesPropio(int mes) {
    CalculoGastosMensuales calculo(*g.db);
    const auto r = calculo.anadirVarios(g.tractores, mes, kAno);
    if (r.anadidos != g.tractores.size()) {
        std::fprintf(stderr, "Solo %d líneas de %lld\n", r.anadidos, qlonglong(g.tractores.size()));
        std::exit(1);
    }
}

// Only the month's calculation is timed; deleting its lines is paused out of the measure.
template <void (*F)(int)> void unMes(benchmark::State &state) {
    for (auto _ : state) {
        F(kMes);
        state.PauseTiming();
        borrarLineasNuevas();
        state.ResumeTiming();
    }
}

// Twelve months per iteration, twelve lines per tractor, deleted once at the end outside the
// measure.
template <void (*F)(int)> void unAno(benchmark::State &state) {
    for (auto _ : state) {
        for (int mes = 1; mes <= 12; ++mes)
            F(mes);
        state.PauseTiming();
        borrarLineasNuevas();
        state.ResumeTiming();
    }
}

// Each pair names the store side first and the plain side second.
const std::vector<Comparacion::Par> kPares = {
    {"MesTodos", "Líneas de un mes, todos los tractores", unMes<mesPropio>, unMes<mesPlano>},
    {"AnoTodos", "Líneas de los 12 meses de un año, todos los tractores", unAno<mesPropio>,
     unAno<mesPlano>, true},
};

// Tractors are trucks with at least one trip leaving in 2005 and a non-empty CIF, in plate order;
// both sides receive this same list.
void abrir(const QString &carpeta) {
    g.db = new Connection(QStringLiteral("VIVOZED"));
    g.db->setPath(carpeta);
    g.db->open();
    g.sql = Comparacion::abrirSql(carpeta, true);

    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g.sql,
                       "SELECT Matricula FROM camiones WHERE Matricula IN (SELECT MatricTractor "
                       "FROM viaje WHERE FechaSalida >= '2005-01-01' AND FechaSalida < "
                       "'2006-01-01') AND COALESCE(CIF, '') <> '' ORDER BY Matricula",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        g.tractores << QString::fromUtf8(texto(st, 0));
    sqlite3_finalize(st);
    // COALESCE gives 0 on an empty table, so every row added later counts as new.
    sqlite3_prepare_v2(g.sql, "SELECT COALESCE(MAX(NumReg), 0) FROM gastomes", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        g_ultimaLinea = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // A run interrupted earlier may have left lines of its own.
    borrarLineasNuevas();
}

// Both sides store the same lines: checked once before measuring.
void comprobar() {
    // Each side adds one line per tractor for kMes. The self-join pairs the two new lines of each
    // plate and counts pairs whose money fields differ by more than 0.005 or whose km, litres or
    // consumption differ at all. The count is only printed; it does not stop the run.
    mesPropio(kMes);
    mesPlano(kMes);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        g.sql,
        "SELECT COUNT(*) FROM gastomes a JOIN gastomes b ON a.Matricula = b.Matricula AND a.NumReg "
        "< b.NumReg WHERE a.NumReg > ?1 AND b.NumReg > ?1 AND (abs(a.TotalGastos - b.TotalGastos) "
        "> 0.005 OR abs(a.BeneficioToal - b.BeneficioToal) > 0.005 OR a.TotalKm <> b.TotalKm OR "
        "a.TotalLitros <> b.TotalLitros OR a.ConsumoMedio <> b.ConsumoMedio OR "
        "abs(a.TotalAutopistas - b.TotalAutopistas) > 0.005)",
        -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, g_ultimaLinea);
    sqlite3_step(st);
    std::printf("Tractores: %lld; líneas distintas entre ambos lados: %lld\n",
                qlonglong(g.tractores.size()), qlonglong(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    // Both sides' lines go before measuring, so the first pair starts from the same table the
    // later ones do.
    borrarLineasNuevas();
}

} // namespace

// Benchmark flags are consumed first; the remaining arguments go to Qt. A StoreError from
// preparing, opening or checking ends the program with status 1.
int main(int argc, char **argv) {
    std::vector<char *> args = Comparacion::argumentos(argc, argv);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    QCoreApplication app(n, args.data());
    try {
        const QString carpeta = Comparacion::carpetaDatos();
        Comparacion::prepararDatos(carpeta);
        abrir(carpeta);
        comprobar();
        Comparacion::ejecutar(kPares);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    // Closes the raw handle and frees the store connection after the benchmarks finish.
    benchmark::Shutdown();
    sqlite3_close(g.sql);
    delete g.db;
    return 0;
}
