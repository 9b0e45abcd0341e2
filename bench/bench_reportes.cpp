// The reports window against plain SQLite on the large company (about 100,000 reports):
// opening it, grouping its grid by client and filtering it by a plate, each once through the
// window and once as one statement of the sqlite3 C API reading the same rows. It also prints
// the memory the window's grid holds.

#include "Comparacion.h"

#include "app/TFormMenuPrincipal.h"
#include "common/Programa.h"
#include "common/RejillaAgrupada.h"
#include "operations/TFormReportes.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kFilasPantalla = 40;

struct Entorno {
    TDatos *datos = nullptr;
    sqlite3 *sql = nullptr;
    std::vector<std::string> matriculas; // the plates of the reports, most reports first
};
Entorno g;

sqlite3_stmt *preparar(const char *sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(g.sql, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(g.sql));
        std::exit(1);
    }
    return st;
}

void abrir(const QString &carpeta, TFormMenuPrincipal &principal) {
    AjustesEmpresa &a = principal.ajustes;
    a.codigo = 1;
    a.nombre = QStringLiteral("EMPRESA GRANDE");
    g.datos = new TDatos;
    g.datos->db->setPath(carpeta);
    g.datos->db->open();
    g.datos->abrirTablasCompartidas();
    g.sql = Comparacion::abrirSql(carpeta);
    sqlite3_stmt *st = preparar(
        "SELECT Matricula FROM reportes GROUP BY Matricula ORDER BY COUNT(*) DESC, Matricula");
    while (sqlite3_step(st) == SQLITE_ROW)
        g.matriculas.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (g.matriculas.empty()) {
        std::fprintf(stderr, "La empresa no tiene reportes.\n");
        std::exit(1);
    }
}

// ---------------------------------------------------------------------------------------------
// Ours: the window as the user opens it, minus the painting.

// What painting asks of the grid's model for the lines on screen.
void leerPantalla(TFormReportes &v) {
    QAbstractItemModel *m = v.rejilla()->vista()->model();
    const int hasta = std::min(kFilasPantalla, m->rowCount());
    for (int f = 0; f < hasta; ++f)
        for (int c = 0; c < m->columnCount(); ++c)
            benchmark::DoNotOptimize(m->data(m->index(f, c), Qt::DisplayRole));
}

std::unique_ptr<TFormReportes> abrirVentana() {
    auto v = std::make_unique<TFormReportes>();
    v->reportes()->open();
    leerPantalla(*v);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Plain: the statement that reads the rows the grid shows, every column read.

const char *const kColumnas = "SELECT rowid, NumREgistro, Numero, Fecha, Matricula, "
                              "Transportista, Carga, Descarga, Precio, Facturado, Pagado, Notas "
                              "FROM reportes ";

void leerTodo(sqlite3_stmt *st) {
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_FLOAT)
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
}

void plano(const std::string &resto, const char *parametro = nullptr) {
    sqlite3_stmt *st = preparar((std::string(kColumnas) + resto).c_str());
    if (parametro)
        sqlite3_bind_text(st, 1, parametro, -1, SQLITE_TRANSIENT);
    leerTodo(st);
    sqlite3_finalize(st);
}

// 1. Opening the window: every report read into the grid.
void Abrir_Store(benchmark::State &state) {
    for (auto _ : state)
        abrirVentana();
}
void Abrir_SQL(benchmark::State &state) {
    for (auto _ : state)
        plano("ORDER BY rowid");
}

// 2. Grouping the open grid by client: the groups with their sums, in client order.
void Agrupar_Store(benchmark::State &state) {
    const auto v = abrirVentana();
    for (auto _ : state) {
        v->rejilla()->setAgrupacion({QStringLiteral("Transportista")});
        leerPantalla(*v);
        state.PauseTiming();
        v->rejilla()->setAgrupacion({});
        state.ResumeTiming();
    }
}
void Agrupar_SQL(benchmark::State &state) {
    for (auto _ : state)
        plano("ORDER BY Transportista");
}

// 3. Filtering the open grid by a plate, typed in its filter row.
void Filtrar_Store(benchmark::State &state) {
    const auto v = abrirVentana();
    size_t i = 0;
    for (auto _ : state) {
        v->rejilla()->setFiltro(QStringLiteral("Matricula"),
                                QString::fromStdString(g.matriculas[i++ % g.matriculas.size()]));
        leerPantalla(*v);
    }
}
void Filtrar_SQL(benchmark::State &state) {
    size_t i = 0;
    for (auto _ : state)
        plano("WHERE UPPER(Matricula) LIKE UPPER(?) ORDER BY rowid",
              ("%" + g.matriculas[i++ % g.matriculas.size()] + "%").c_str());
}

const std::vector<Comparacion::Par> kPares = {
    {"Abrir", "Abrir la ventana de reportes", Abrir_Store, Abrir_SQL},
    {"Agrupar", "Agrupar por cliente", Agrupar_Store, Agrupar_SQL},
    {"Filtrar", "Filtrar por matrícula", Filtrar_Store, Filtrar_SQL},
};

// Resident memory of the process, in MB.
double residente() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void medirMemoria() {
    const double antes = residente();
    auto v = abrirVentana();
    v->rejilla()->setAgrupacion({QStringLiteral("Transportista"), QStringLiteral("Matricula")});
    v->rejilla()->setFiltro(QStringLiteral("Matricula"), QString::fromStdString(g.matriculas[0]));
    const double despues = residente();
    std::printf("Memoria: %.1f MB residentes con la ventana abierta sobre %d reportes "
                "(%.1f MB la ventana, agrupada y filtrada)\n",
                despues, v->rejilla()->filasCargadas(), despues - antes);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char *> args = Comparacion::argumentos(argc, argv);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    QApplication app(n, args.data());
    QStandardPaths::setTestModeEnabled(true);
    Comparacion::MensajesAbortan mensajes;
    ServicioMensajes::instalar(&mensajes);
    QTemporaryDir programa;
    Programa::fijarCarpeta(programa.path());
    TFormMenuPrincipal principal;
    try {
        const QString carpeta = Comparacion::carpetaDatos();
        Comparacion::prepararDatos(carpeta);
        abrir(carpeta, principal);
        std::printf("Empresa: %s\n", qPrintable(carpeta));
        medirMemoria();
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
