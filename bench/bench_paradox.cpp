// The import of an old company folder: the 200,000 hauls of the large company written once to a
// Paradox table by the fixture writer, then read and stored through the import, against plain
// SQLite storing the same rows (one prepared INSERT in one transaction).

#include "Comparacion.h"

#include "EscritorParadox.h"
#include "companies/ImportacionParadox.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// Lives on main's stack for the whole run; dir holds the old folder, the template and each run's
// folder, and all of them are removed with it.
struct Entorno {
    QTemporaryDir dir;
    QString antigua;   // the old folder holding "portes.DB"
    QString plantilla; // an empty company database, copied before every run
    ImportacionParadox::Exploracion exploracion;
    // The hauls as the plain side binds them: the row's columns as stored.
    std::vector<QVariantList> filas;
    // Counts runs so that every run gets a folder of its own: Emp1, Emp2 and so on.
    int corridas = 0;
};

Entorno *g = nullptr;

// The portes.DB fields in schema order, quoted. leerPortes and importarSql both use it, so each
// row's values line up with the INSERT's placeholders and with def->fields in escribirAntigua.
QStringList columnas() {
    QStringList l;
    for (const FieldDef &f : Schema::find(QStringLiteral("portes.DB"))->fields)
        l << Schema::quoteIdent(f.name);
    return l;
}

// The large company's hauls, read without writing to its folder or beside it.
void leerPortes(const QString &carpeta) {
    // immutable=1 with a read-only open tells SQLite the file cannot change, so it reads it
    // without locks or side files.
    const QByteArray uri =
        "file:" + QDir(carpeta).filePath(QStringLiteral("datos.db")).toUtf8() + "?immutable=1";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "No se puede leer %s\n", uri.constData());
        std::exit(1);
    }
    {
        // The Statement lives in its own block, so it is gone before the handle is closed.
        Statement st(db, QStringLiteral("SELECT %1 FROM portes ORDER BY ID")
                             .arg(columnas().join(QStringLiteral(", "))));
        const int n = st.columnCount();
        // Every haul is held in memory as a list of column values, in ID order.
        while (st.step()) {
            QVariantList fila;
            fila.reserve(n);
            for (int i = 0; i < n; ++i)
                fila << st.column(i);
            g->filas.push_back(fila);
        }
    }
    sqlite3_close_v2(db);
}

// The old folder, once: the same rows through the fixture writer, in the old code page.
void escribirAntigua() {
    const TableDef *def = Schema::find(QStringLiteral("portes.DB"));
    g->antigua = g->dir.filePath(QStringLiteral("EMPRESA ANTIGUA"));
    QDir().mkpath(g->antigua);
    size_t n = 0;
    QString error;
    // The writer pulls rows through the callback until it returns false. n counts the rows handed
    // over, and each value is turned back from its stored form to its field's type.
    const bool ok = escribirTablaParadox(
        QDir(g->antigua).filePath(QStringLiteral("portes.DB")),
        camposAntiguos(QStringLiteral("portes.DB")),
        [&](QVariantList &fila) {
            if (n == g->filas.size())
                return false;
            fila.clear();
            const QVariantList &guardada = g->filas[n++];
            for (int i = 0; i < def->fields.size(); ++i)
                fila << Statement::fromStorage(guardada[i], def->fields[i].type);
            return true;
        },
        int(g->filas.size()), 850, &error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    // The old folder is scanned once here and the result is reused by every import run, so the
    // scan stays outside the timing.
    g->exploracion = ImportacionParadox::explorar(g->antigua);
    g->plantilla = g->dir.filePath(QStringLiteral("plantilla.db"));
    // The empty database is created once; each run only copies it.
    Connection::createDatabase(g->plantilla, Connection::companySchema());
}

// A new company folder with the empty tables, for one run.
QString carpetaNueva() {
    // corridas is increased before use, so the first folder is Emp1. A new name each time also
    // keeps QFile::copy from failing, since it does not overwrite an existing file.
    const QString carpeta = g->dir.filePath(QStringLiteral("Emp%1").arg(++g->corridas));
    QDir().mkpath(carpeta);
    QFile::copy(g->plantilla, QDir(carpeta).filePath(QStringLiteral("datos.db")));
    return carpeta;
}

void quitar(const QString &carpeta) {
    QDir(carpeta).removeRecursively();
}

void importarPropio(benchmark::State &state) {
    for (auto _ : state) {
        // Making and removing the folder, and checking the result, are paused out of the timing.
        state.PauseTiming();
        const QString carpeta = carpetaNueva();
        state.ResumeTiming();
        ImportacionParadox::Resultado r;
        {
            // The connection lives in this block, so the commit and the closing happen before the
            // result is checked.
            Connection c(QStringLiteral("IMPORTACION"));
            c.setPath(carpeta);
            c.open();
            Transaction t(c);
            r = ImportacionParadox::importar(g->exploracion, g->antigua, c);
            t.commit();
        }
        state.PauseTiming();
        // Every haul must be imported with nothing rejected, or the process ends with 1.
        if (r.importados != int(g->filas.size()) || !r.rechazos.isEmpty()) {
            std::fprintf(stderr, "Importados %d de %zu\n", r.importados, g->filas.size());
            std::exit(1);
        }
        quitar(carpeta);
        state.ResumeTiming();
    }
}

void importarSql(benchmark::State &state) {
    // The INSERT is built once, outside the loop, with one placeholder per column in the columns'
    // order.
    const QStringList cols = columnas();
    QStringList marcas;
    for (int i = 0; i < cols.size(); ++i)
        marcas << QStringLiteral("?");
    const QByteArray sql =
        QStringLiteral("INSERT INTO portes (%1) VALUES (%2)")
            .arg(cols.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")))
            .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        const QString carpeta = carpetaNueva();
        state.ResumeTiming();
        // Opening the database is inside the timing, as opening the connection is on the other
        // side.
        sqlite3 *db = Comparacion::abrirSql(carpeta);
        Comparacion::ejecutarSql(db, "BEGIN");
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        QByteArray texto;
        for (const QVariantList &fila : g->filas) {
            for (int i = 0; i < fila.size(); ++i) {
                const QVariant &v = fila[i];
                // Values are bound by their stored type; anything else, a null value included, is
                // bound as NULL.
                switch (v.typeId()) {
                case QMetaType::LongLong:
                    sqlite3_bind_int64(st, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                    sqlite3_bind_double(st, i + 1, v.toDouble());
                    break;
                case QMetaType::QString:
                    texto = v.toString().toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the text, so texto can be reused for the
                    // next column.
                    sqlite3_bind_text(st, i + 1, texto.constData(), int(texto.size()),
                                      SQLITE_TRANSIENT);
                    break;
                default:
                    sqlite3_bind_null(st, i + 1);
                }
            }
            // Any failed insert ends the process with 1.
            if (sqlite3_step(st) != SQLITE_DONE) {
                std::fprintf(stderr, "INSERT: %s\n", sqlite3_errmsg(db));
                std::exit(1);
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Comparacion::ejecutarSql(db, "COMMIT");
        sqlite3_close(db);
        state.PauseTiming();
        quitar(carpeta);
        state.ResumeTiming();
    }
}

const std::vector<Comparacion::Par> kPares = {
    {"ImportarPortes", "Importar 200.000 portes de portes.DB", importarPropio, importarSql, true},
};

} // namespace

int main(int argc, char **argv) {
    std::vector<char *> args = Comparacion::argumentos(argc, argv);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    QCoreApplication app(n, args.data());
    // g points at this local, so it is valid only while main runs.
    Entorno entorno;
    g = &entorno;
    try {
        const QString carpeta = Comparacion::carpetaDatos();
        Comparacion::prepararDatos(carpeta);
        // The hauls must be read before escribirAntigua, which writes them out, and before the
        // plain side binds them.
        leerPortes(carpeta);
        escribirAntigua();
        Comparacion::ejecutar(kPares);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
