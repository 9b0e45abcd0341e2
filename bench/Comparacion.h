#pragma once

#include "common/Mensajes.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <vector>

struct sqlite3;
struct pg_conn;
struct ServerParams;
class ServidorPrueba;

// What the benchmarks share: the large company they run on, the pairs they measure (ours
// against plain SQL doing the same work) and the table of ratios printed at the end.
namespace Comparacion {

// The large company's folder: $VELMORA_BENCH_DIR, or "bench-data/EmpGrande" in the build folder.
QString carpetaDatos();
// Generates the large company once; an interrupted run leaves only its temporary folder.
void prepararDatos(const QString &carpeta);

struct Par {
    const char *nombre;
    const char *texto;
    void (*propio)(benchmark::State &);
    void (*sql)(benchmark::State &);
    bool unaIteracion = false; // a run long enough to measure once per repetition
};

// The command line with the default flags added unless the repetitions are given: every
// benchmark five times in random order, so that a slow moment of a shared machine does not
// fall on one side of a pair. The strings live as long as the program.
std::vector<char *> argumentos(int argc, char **argv);

// Registers "<nombre>_Store" and "<nombre>_SQL" of each pair, runs what the flags select and
// prints, for each pair, the mean real times of both sides and their ratio (also on CPU time).
void ejecutar(const std::vector<Par> &pares);

// The plain side's own connection to the company database in `carpeta`, with the store's
// settings (WAL journal, full sync, a busy timeout); with `claveIdentidad`, the SQL function
// IDENTITY_KEY that finds NIF and CIF as the store does, by their letters and digits. An
// error ends the program.
sqlite3 *abrirSql(const QString &carpeta, bool claveIdentidad = false);

// The company of `carpeta` copied into a new database "empgrande" of the started `servidor`
// (CopiaAlmacen::copiar), with the time it took; the parameters to reach it. Throws StoreError.
ServerParams copiarAlServidor(const QString &carpeta, ServidorPrueba &servidor);

// The plain side's own connection to a database of the server; an error ends the program.
pg_conn *abrirServidor(const ServerParams &params);

// Runs plain SQL for the SQL side of a pair; an error ends the program with the statement.
void ejecutarSql(sqlite3 *db, const char *sql);

// A benchmark runs without anyone to answer: a message or a question ends the program, except
// the one information text a measured command ends with, when given.
class MensajesAbortan : public ServicioMensajes {
public:
    explicit MensajesAbortan(const QString &finEsperado = QString()) : m_fin(finEsperado) {}
    bool mostrar(TipoMensaje tipo, const QString &titulo, const QString &texto, Botones) override;
    std::optional<QString> pedirTexto(const QString &, const QString &pregunta,
                                      const QString &) override;

private:
    QString m_fin;
};

} // namespace Comparacion
