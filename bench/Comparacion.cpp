/*
 * Runs paired benchmarks that set the store against plain SQL on one large generated company, and
 * provides the helpers both sides share. prepararDatos builds the data once. argumentos adds
 * default repetition flags. ejecutar registers each pair's two sides with Google Benchmark and
 * runs them through Informe, which collects per-benchmark times, then prints the ratio table.
 * abrirSql and abrirServidor give the plain side its own SQLite and PostgreSQL connections, and
 * copiarAlServidor loads the company into a test server. On the plain side, errors end the process
 * with exit(1) instead of throwing.
 */
#include "Comparacion.h"

#include "Generador.h"
#include "ServidorPrueba.h"
#include "companies/CopiaAlmacen.h"
#include "store/StoreError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>
#include <string>

#ifndef VELMORA_BUILD_DIR
// Without a build folder from the build system, the data lands in "./bench-data/EmpGrande", which
// carpetaDatos makes absolute against the working folder.
#define VELMORA_BUILD_DIR "."
#endif

namespace Comparacion {
namespace {

// Keeps the mean real time per iteration of every benchmark: its "mean" aggregate when it was
// repeated, else the average of its runs.
class Informe : public benchmark::ConsoleReporter {
public:
    // Seconds per iteration, real and CPU; zero when the benchmark did not run.
    struct Tiempo {
        double real = 0;
        double cpu = 0;
    };

    // The console table is printed first. Runs that failed are skipped. A "mean" aggregate is
    // stored as is, and other aggregates are ignored. Plain runs with at least one iteration are
    // summed by function name, so that media can average them when no mean arrived.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            // The adjusted times are per iteration in the benchmark's unit, and the multiplier is
            // units per second: 250 µs / 1e6 gives 0.00025 s.
            const double unidad = benchmark::GetTimeUnitMultiplier(r.time_unit);
            const Tiempo t{r.GetAdjustedRealTime() / unidad, r.GetAdjustedCPUTime() / unidad};
            const std::string &nombre = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "mean")
                    medias[nombre] = t;
            } else if (r.iterations > 0) {
                Suma &s = sumas[nombre];
                s.real += t.real;
                s.cpu += t.cpu;
                ++s.veces;
            }
        }
    }

    // A stored mean wins over the averaged sums. With neither, the result is a zero Tiempo, and
    // imprimirCocientes takes that as "did not run".
    Tiempo media(const std::string &nombre) const {
        if (const auto it = medias.find(nombre); it != medias.end())
            return it->second;
        const auto it = sumas.find(nombre);
        if (it == sumas.end() || it->second.veces == 0)
            return {};
        return {it->second.real / it->second.veces, it->second.cpu / it->second.veces};
    }

private:
    // Running totals of the plain runs of one benchmark and how many there were, divided out in
    // media.
    struct Suma {
        double real = 0;
        double cpu = 0;
        int veces = 0;
    };
    std::map<std::string, Tiempo> medias;
    std::map<std::string, Suma> sumas;
};

// The figure asked of each pair is the ratio of mean real times; the CPU ratio beside it shows
// what is left of a write once the wait for the disk is taken out.
void imprimirCocientes(const Informe &informe, const std::vector<Par> &pares) {
    std::printf("\n%s %12s %12s %11s %11s\n",
                QStringLiteral("Par").leftJustified(42).toUtf8().constData(), "Propio (us)",
                "SQL (us)", "Propio/SQL", "CPU P/SQL");
    for (const Par &p : pares) {
        const Informe::Tiempo propio = informe.media(std::string(p.nombre) + "_Store");
        const Informe::Tiempo sql = informe.media(std::string(p.nombre) + "_SQL");
        // A pair is left out when either side has no real time, or when the SQL CPU time, used as
        // a divisor, is zero.
        if (propio.real <= 0 || sql.real <= 0 || sql.cpu <= 0)
            continue;
        // Seconds go back to microseconds for the columns: 0.00030 s and 0.00020 s print as 300.0
        // and 200.0 with a ratio of 1.50.
        std::printf("%s %12.1f %12.1f %11.2f %11.2f\n",
                    QString::fromUtf8(p.texto).leftJustified(42).toUtf8().constData(),
                    propio.real * 1e6, sql.real * 1e6, propio.real / sql.real,
                    propio.cpu / sql.cpu);
    }
}

} // namespace

QString carpetaDatos() {
    const QString env = qEnvironmentVariable("VELMORA_BENCH_DIR");
    return QDir(env.isEmpty() ? QStringLiteral(VELMORA_BUILD_DIR "/bench-data/EmpGrande") : env)
        .absolutePath();
}

// datos.db only appears in `carpeta` after the rename below, so its presence means a finished
// generation. Anything else is regenerated from scratch.
void prepararDatos(const QString &carpeta) {
    if (QFileInfo::exists(QDir(carpeta).filePath(QStringLiteral("datos.db"))))
        return;
    const QString temporal = carpeta + QStringLiteral(".generando");
    QDir(temporal).removeRecursively();
    std::printf("Generando la empresa grande en %s ...\n", qPrintable(carpeta));
    QElapsedTimer reloj;
    reloj.start();
    Generador::generarEmpresa(temporal, Generador::Tamano::grande(), Generador::kSemillaGrande,
                              [](const QString &tabla, qint64 n) {
                                  std::printf("  %-16s %9lld\n", qPrintable(tabla), qlonglong(n));
                                  std::fflush(stdout);
                              });
    // A partial `carpeta` without datos.db is removed, so that the rename does not meet an
    // existing folder.
    QDir(carpeta).removeRecursively();
    if (!QDir().rename(temporal, carpeta))
        throw StoreError(StoreError::Database,
                         QStringLiteral("No se puede renombrar %1.").arg(temporal));
    std::printf("Generada en %.1f s\n", reloj.elapsed() / 1000.0);
}

std::vector<char *> argumentos(int argc, char **argv) {
    // These are static and writable because the returned vector holds char* into them and the
    // benchmark library parses them after this function returns.
    static char repeticiones[] = "--benchmark_repetitions=5";
    static char mezclar[] = "--benchmark_enable_random_interleaving=true";
    static char resumen[] = "--benchmark_report_aggregates_only=true";
    std::vector<char *> args(argv, argv + argc);
    // 23 is the length of "--benchmark_repetitions", so "--benchmark_repetitions=3" also counts as
    // given.
    const bool indicado = std::any_of(args.begin(), args.end(), [](const char *a) {
        return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
    });
    if (!indicado)
        args.insert(args.begin() + 1, {repeticiones, mezclar, resumen});
    return args;
}

void ejecutar(const std::vector<Par> &pares) {
    for (const Par &p : pares)
        for (auto [lado, funcion] : {std::pair{"_Store", p.propio}, {"_SQL", p.sql}}) {
            auto *b = benchmark::RegisterBenchmark((std::string(p.nombre) + lado).c_str(), funcion);
            b->Unit(benchmark::kMicrosecond);
            // With a fixed single iteration, each repetition times exactly one run.
            if (p.unaIteracion)
                b->Iterations(1);
        }
    Informe informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    imprimirCocientes(informe, pares);
}

} // namespace Comparacion

namespace Comparacion {

sqlite3 *abrirSql(const QString &carpeta, bool claveIdentidad) {
    const QByteArray fichero = QDir(carpeta).filePath(QStringLiteral("datos.db")).toUtf8();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(fichero.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "No se puede abrir %s\n", fichero.constData());
        std::exit(1);
    }
    // SQLite retries for up to 5000 ms on a locked database instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    ejecutarSql(db, "PRAGMA journal_mode=WAL");
    ejecutarSql(db, "PRAGMA synchronous=FULL");
    // Every byte that std::isalnum accepts is kept and uppercased, and all others are dropped:
    // "12345678-z" becomes "12345678Z". A NULL argument gives an empty string.
    if (claveIdentidad)
        sqlite3_create_function(
            db, "IDENTITY_KEY", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                const unsigned char *t = sqlite3_value_text(argv[0]);
                QByteArray k;
                for (; t && *t; ++t)
                    if (std::isalnum(*t))
                        k += char(std::toupper(*t));
                // SQLITE_TRANSIENT makes SQLite copy the text, because k is destroyed when the
                // function returns.
                sqlite3_result_text(ctx, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr);
    return db;
}

void ejecutarSql(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        sqlite3_free(error);
        std::exit(1);
    }
}

bool MensajesAbortan::mostrar(TipoMensaje tipo, const QString &titulo, const QString &texto,
                              Botones) {
    // Only an information message whose text equals the expected one is answered, with true.
    // Anything else ends the run.
    if (!m_fin.isEmpty() && tipo == TipoMensaje::Informacion && texto == m_fin)
        return true;
    std::fprintf(stderr, "Mensaje inesperado: %s: %s\n", qPrintable(titulo), qPrintable(texto));
    std::exit(1);
}

std::optional<QString> MensajesAbortan::pedirTexto(const QString &, const QString &pregunta,
                                                   const QString &) {
    std::fprintf(stderr, "Pregunta inesperada: %s\n", qPrintable(pregunta));
    std::exit(1);
}

} // namespace Comparacion

namespace Comparacion {

ServerParams copiarAlServidor(const QString &carpeta, ServidorPrueba &servidor) {
    CopiaAlmacen::Almacen origen, destino;
    origen.carpeta = carpeta;
    destino.servidor.host = servidor.socket();
    destino.servidor.user = servidor.usuario();
    destino.servidor.database = QStringLiteral("empgrande");
    std::printf("Copiando la empresa al servidor (%s) ...\n", qPrintable(servidor.socket()));
    QElapsedTimer reloj;
    reloj.start();
    // Progress prints one line per table, only when it is complete and not empty.
    const CopiaAlmacen::Resultado r = CopiaAlmacen::copiar(
        origen, destino, [](const QString &tabla, qint64 hechos, qint64 total) {
            if (hechos == total && total > 0) {
                std::printf("  %-16s %9lld\n", qPrintable(tabla), qlonglong(total));
                std::fflush(stdout);
            }
        });
    std::printf("Copiados %lld registros en %.1f s\n", qlonglong(r.registros()),
                reloj.elapsed() / 1000.0);
    return destino.servidor;
}

pg_conn *abrirServidor(const ServerParams &p) {
    const QByteArray host = p.host.toUtf8(), base = p.database.toUtf8(), usuario = p.user.toUtf8();
    // libpq reads both arrays up to their nullptr. The QByteArrays above keep the strings alive
    // until the connection is made.
    const char *claves[] = {"host", "dbname", "user", nullptr};
    const char *valores[] = {host.constData(), base.constData(), usuario.constData(), nullptr};
    PGconn *c = PQconnectdbParams(claves, valores, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "No se puede conectar con el servidor: %s\n", PQerrorMessage(c));
        std::exit(1);
    }
    return c;
}

} // namespace Comparacion
