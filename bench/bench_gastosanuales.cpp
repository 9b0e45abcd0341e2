// The annual totals of the large company (every truck, ten years of monthly lines): the window
// opening on them, and the annual query alone, against plain SQLite running the same grouped
// statement and reading every row.

#include "Comparacion.h"

#include "app/TFormMenuPrincipal.h"
#include "common/Programa.h"
#include "expenses/GastosAnuales.h"
#include "expenses/TFormGastosAnuales.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

struct Entorno {
    TDatos *datos = nullptr;
    sqlite3 *sql = nullptr;
    int filas = 0; // rows of the annual query
};

Entorno g;

// The same statement as the window's query, as SQLite reads it.
const char *const kSql =
    "SELECT Matricula, Ano, SUM(TotalGastos), SUM(TotalIngresos), SUM(BeneficioToal), "
    "SUM(CosteKm), AVG(ConsumoMedio), SUM(TotalKm), SUM(TotalAutopistas), SUM(OtrosGastos), "
    "SUM(Sueldo), SUM(TotalGastosViaje), SUM(Impuestos), SUM(Seguro), "
    "SUM(COALESCE(GastosTallerRoturas, 0) + COALESCE(GastosTallerMantenimiento, 0)), "
    "SUM(Gasoil), SUM(TotalLitros), SUM(Telefono) FROM gastomes GROUP BY Matricula, Ano "
    "ORDER BY Matricula, Ano";

int plano() {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g.sql, kSql, -1, &st, nullptr);
    int n = 0;
    double suma = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        for (int i = 1; i < sqlite3_column_count(st); ++i)
            suma += sqlite3_column_double(st, i);
        ++n;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(suma);
    return n;
}

// The generator writes the monthly lines of the last year only; the annual view is measured
// over ten years of them. The nine years before are the last one's lines again, added once to
// the large company and kept for later runs.
void asegurarDiezAnos() {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g.sql, "SELECT COUNT(DISTINCT Ano), MAX(Ano) FROM gastomes", -1, &st,
                       nullptr);
    sqlite3_step(st);
    const int anos = sqlite3_column_int(st, 0);
    const int ultimo = sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
    if (anos >= 10 || anos == 0)
        return;
    std::printf("Añadiendo las líneas mensuales de %d a %d...\n", ultimo - 9, ultimo - 1);
    Comparacion::ejecutarSql(g.sql, "BEGIN");
    for (int k = 1; k <= 9; ++k) {
        const QByteArray sql =
            QStringLiteral(
                "INSERT INTO gastomes (Matricula, CIF, Mes, Ano, TotalIngresos, TotalGastos, "
                "Beneficio, BeneficioToal, TotalGastosViaje, Gasoil, TotalLitros, TotalKm, "
                "ConsumoMedio, TotalAutopistas, \"AEspaña\", AFrancia, AITalia, APortugal, Tasas, "
                "OtrasAutopistas, OtrosGastos, TotalOtrosGastos, Sueldo, CosteKm, Impuestos, "
                "Seguro, SeguridadSocial, Telefono, GastosTaller, GastosTallerMantenimiento, "
                "GastosTallerRoturas) SELECT Matricula, CIF, Mes, Ano - %1, TotalIngresos, "
                "TotalGastos, Beneficio, BeneficioToal, TotalGastosViaje, Gasoil, TotalLitros, "
                "TotalKm, ConsumoMedio, TotalAutopistas, \"AEspaña\", AFrancia, AITalia, "
                "APortugal, Tasas, OtrasAutopistas, OtrosGastos, TotalOtrosGastos, Sueldo, "
                "CosteKm, Impuestos, Seguro, SeguridadSocial, Telefono, GastosTaller, "
                "GastosTallerMantenimiento, GastosTallerRoturas FROM gastomes WHERE Ano = %2 AND "
                "NOT EXISTS (SELECT 1 FROM gastomes WHERE Ano = %3)")
                .arg(k)
                .arg(ultimo)
                .arg(ultimo - k)
                .toUtf8();
        Comparacion::ejecutarSql(g.sql, sql.constData());
    }
    Comparacion::ejecutarSql(g.sql, "COMMIT");
}

void abrir(const QString &carpeta, TFormMenuPrincipal &principal) {
    g.sql = Comparacion::abrirSql(carpeta);
    // Before the store opens the company, so that it reads them from its first statement.
    asegurarDiezAnos();
    g.filas = plano();

    principal.ajustes.codigo = 1;
    principal.ajustes.nombre = QStringLiteral("EMPRESA GRANDE");
    principal.ajustes.moneda = QStringLiteral("€");
    g.datos = new TDatos;
    g.datos->db->setPath(carpeta);
    g.datos->db->open();
    g.datos->abrirTablasCompartidas();
}

// Both sides must read the same rows, or the comparison means nothing.
void comprobar() {
    TFormGastosAnuales v;
    v.preparar();
    const int filas = v.rejilla()->model()->rowCount();
    std::printf("Filas de la consulta anual: %d (SQL: %d)\n", filas, g.filas);
    if (filas != g.filas || filas == 0) {
        std::fprintf(stderr, "Las filas no coinciden\n");
        std::exit(1);
    }
}

// 1. The window opened: its query read into the list, the trucks of its filter opened.
void AbrirVentana_Store(benchmark::State &state) {
    for (auto _ : state) {
        TFormGastosAnuales v;
        v.preparar();
        benchmark::DoNotOptimize(v.rejilla()->model()->rowCount());
    }
}

void AbrirVentana_SQL(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plano());
}

// 2. The annual query alone, every row and column read.
void Consulta_Store(benchmark::State &state) {
    for (auto _ : state) {
        Query q(g.datos->db);
        q.setSqlLines(GastosAnuales::consulta());
        q.open();
        double suma = 0;
        const QStringList campos = q.fieldNames();
        for (q.first(); !q.eof(); q.next())
            for (const QString &c : campos)
                suma += q.value(c).toDouble();
        benchmark::DoNotOptimize(suma);
    }
}

void Consulta_SQL(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plano());
}

const std::vector<Comparacion::Par> kPares = {
    {"AbrirVentana", "Abrir la ventana de totales anuales", AbrirVentana_Store, AbrirVentana_SQL},
    {"Consulta", "Consulta anual, todas las filas", Consulta_Store, Consulta_SQL},
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char *> args = Comparacion::argumentos(argc, argv);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    QApplication app(n, args.data());
    Comparacion::MensajesAbortan mensajes;
    ServicioMensajes::instalar(&mensajes);
    // The grid widths are read from the configuration file of an empty program folder.
    QTemporaryDir programa;
    Programa::fijarCarpeta(programa.path());
    TFormMenuPrincipal principal;
    try {
        const QString carpeta = Comparacion::carpetaDatos();
        Comparacion::prepararDatos(carpeta);
        abrir(carpeta, principal);
        comprobar();
        Comparacion::ejecutar(kPares);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    ServicioMensajes::instalar(nullptr);
    sqlite3_close(g.sql);
    delete g.datos;
    return 0;
}
