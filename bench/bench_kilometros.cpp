// The kilometres of one tractor and of one driver over a year of the large company, through the
// calculation the kilometre windows run, against plain SQLite summing the same trips and writing
// the same work table.

#include "Comparacion.h"

#include "fleet/KilometrosViajes.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// The year measured. The plain side binds the same bounds as ISO text, so the two must be changed
// together.
const QDate kDesde(2005, 1, 1);
const QDate kHasta(2005, 12, 31);

// State shared by both sides: db is the connection the calculation uses, and sql is a plain SQLite
// handle to the same folder. tractor and camionero are chosen once, in abrir.
struct Entorno {
    Connection *db = nullptr;
    sqlite3 *sql = nullptr;
    QByteArray tractor;   // the tractor with most trips in the year
    QByteArray camionero; // the driver with most trips in the year
};

Entorno g;

// The plain side's totals, named after the fields of KilometrosViajes::Resultado that comprobar
// compares with them.
struct Sumas {
    double km = 0, dias = 0, ingresos = 0, gastos = 0, beneficios = 0, combustible = 0,
           autopista = 0, kmOtros = 0, combustibleOtros = 0, autopistaOtros = 0;
    int viajes = 0;
};

// Plain: the chosen trips read one by one into the work table, the others summed, one
// transaction, as a one-off piece of SQL would.
Sumas plano(bool camion) {
    // A tractor is matched by plate. A driver is matched by CIF, with IDENTITY_KEY applied to both
    // the column and the parameter.
    const char *condicion =
        camion ? "MatricTractor = ?3" : "IDENTITY_KEY(CondCIF) = IDENTITY_KEY(?3)";
    const QByteArray &clave = camion ? g.tractor : g.camionero;
    Sumas s;
    // The clearing, the inserts and both reads run in one transaction, committed at the end.
    Comparacion::ejecutarSql(g.sql, "BEGIN");
    // The work table is emptied first, so after each run it holds only this run's trips.
    Comparacion::ejecutarSql(g.sql, "DELETE FROM KmCamioneroListadoViajes");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(g.sql,
                       "INSERT INTO KmCamioneroListadoViajes (Numero, Salida, Llegada, Origen, "
                       "Destino, Dias, KmViaje, Ingresos, Gastos, Ganancias, ConsumoMedio, PtaKm) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &ins, nullptr);
    const QByteArray elegidos =
        QByteArray("SELECT NumViaje, FechaSalida, FechaLlegada, Origen, Destino, NumDias, "
                   "KmtTotales, TotalIngresos, TotalGastos, Beneficios, Consumo, PrecioKm, "
                   "TotalCombustible, TotalAutopista FROM viaje WHERE FechaSalida >= ?1 AND "
                   "FechaSalida <= ?2 AND ") +
        condicion + " ORDER BY NumViaje";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g.sql, elegidos.constData(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "2005-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2005-12-31", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, clave.constData(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The first ten columns go to the work table as read; ConsumoMedio and PtaKm are filled
        // only for a tractor and left NULL for a driver.
        for (int i = 0; i < 10; ++i)
            sqlite3_bind_value(ins, i + 1, sqlite3_column_value(st, i));
        for (int i = 10; i < 12; ++i)
            if (camion)
                sqlite3_bind_value(ins, i + 1, sqlite3_column_value(st, i));
            else
                sqlite3_bind_null(ins, i + 1);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        // Kilometres and days skip NULLs and are rounded after every addition: 120.4 then 80.4
        // give round(120.4) = 120, then round(200.4) = 200, where rounding the plain sum 200.8
        // would give 201. comprobar compares these two figures exactly.
        if (sqlite3_column_type(st, 6) != SQLITE_NULL)
            s.km = std::round(s.km + sqlite3_column_double(st, 6));
        if (sqlite3_column_type(st, 5) != SQLITE_NULL)
            s.dias = std::round(s.dias + sqlite3_column_double(st, 5));
        // sqlite3_column_double returns 0.0 for NULL, so a NULL amount adds nothing.
        s.ingresos += sqlite3_column_double(st, 7);
        s.gastos += sqlite3_column_double(st, 8);
        s.beneficios += sqlite3_column_double(st, 9);
        // Fuel and motorway totals are kept only when counting a tractor.
        if (camion) {
            s.combustible += sqlite3_column_double(st, 12);
            s.autopista += sqlite3_column_double(st, 13);
        }
        ++s.viajes;
    }
    sqlite3_finalize(st);
    sqlite3_finalize(ins);
    // The year's other trips. COALESCE turns a NULL comparison, such as a trip with no plate, into
    // 0, so those trips count as others. TOTAL gives 0.0 when nothing matches.
    const QByteArray otros = QByteArray("SELECT TOTAL(KmtTotales), TOTAL(TotalCombustible), "
                                        "TOTAL(TotalAutopista) FROM viaje WHERE FechaSalida >= "
                                        "?1 AND FechaSalida <= ?2 AND COALESCE(") +
                             condicion + ", 0) = 0";
    sqlite3_prepare_v2(g.sql, otros.constData(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "2005-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2005-12-31", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, clave.constData(), -1, SQLITE_STATIC);
    // An aggregate query returns one row even when no trip matches.
    if (sqlite3_step(st) == SQLITE_ROW) {
        s.kmOtros = sqlite3_column_double(st, 0);
        if (camion) {
            s.combustibleOtros = sqlite3_column_double(st, 1);
            s.autopistaOtros = sqlite3_column_double(st, 2);
        }
    }
    sqlite3_finalize(st);
    Comparacion::ejecutarSql(g.sql, "COMMIT");
    return s;
}

// The engine side runs the calculation the windows run; guardar then writes its trips to the work
// table, as plano does inside its own transaction.
KilometrosViajes::Resultado propio(bool camion) {
    using namespace KilometrosViajes;
    const Resultado r =
        calcular(*g.db, camion ? Por::Camion : Por::Camionero,
                 QString::fromUtf8(camion ? g.tractor : g.camionero), kDesde, kHasta);
    guardar(*g.db, r.viajes);
    return r;
}

// Camion true measures the chosen tractor, false the chosen driver.
template <bool Camion> void ano(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(propio(Camion).km);
}
template <bool Camion> void anoPlano(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plano(Camion).km);
}

const std::vector<Comparacion::Par> kPares = {
    {"KmCamion", "Un año de un tractor", ano<true>, anoPlano<true>},
    {"KmCamionero", "Un año de un camionero", ano<false>, anoPlano<false>},
};

// Returns the value of campo with the most trips in the year, ignoring NULL and empty values; on a
// tie SQLite may return either, and with no trips the key stays empty. campo is spliced into the
// SQL, and only fixed column names are passed.
QByteArray elMasViajero(const char *campo) {
    const QByteArray sql = QByteArray("SELECT ") + campo +
                           " FROM viaje WHERE FechaSalida >= '2005-01-01' AND FechaSalida <= "
                           "'2005-12-31' AND COALESCE(" +
                           campo + ", '') <> '' GROUP BY " + campo +
                           " ORDER BY COUNT(*) DESC LIMIT 1";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g.sql, sql.constData(), -1, &st, nullptr);
    QByteArray clave;
    if (sqlite3_step(st) == SQLITE_ROW)
        clave = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return clave;
}

// g.sql must be open before elMasViajero, which queries through it.
void abrir(const QString &carpeta) {
    g.db = new Connection(QStringLiteral("VIVOZED"));
    g.db->setPath(carpeta);
    g.db->open();
    g.sql = Comparacion::abrirSql(carpeta, true);
    g.tractor = elMasViajero("MatricTractor");
    g.camionero = elMasViajero("CondCIF");
}

// Both sides reach the same figures: checked once before measuring.
void comprobar() {
    for (bool camion : {true, false}) {
        const KilometrosViajes::Resultado r = propio(camion);
        const Sumas s = plano(camion);
        const bool iguales = r.viajes.size() == s.viajes && r.km == s.km && r.dias == s.dias &&
                             std::abs(r.beneficios - s.beneficios) < 0.005 &&
                             std::abs(r.kmOtros - s.kmOtros) < 0.005 &&
                             std::abs(r.combustibleOtros - s.combustibleOtros) < 0.005;
        std::printf("%s %s: %lld viajes, %.0f km, otros %.0f km; ambos lados %s\n",
                    camion ? "Tractor" : "Camionero",
                    (camion ? g.tractor : g.camionero).constData(), qlonglong(r.viajes.size()),
                    r.km, r.kmOtros, iguales ? "iguales" : "DISTINTOS");
        if (!iguales)
            std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    std::vector<char *> args = Comparacion::argumentos(argc, argv);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    // A core application is enough here: no window is shown.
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
    benchmark::Shutdown();
    sqlite3_close(g.sql);
    delete g.db;
    return 0;
}
