#pragma once

#include "companies/Empresas.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;
class QTextStream;

// Brings a company of the former program, a folder of Paradox tables, into a company database
// of this one.
namespace ImportacionParadox {

// A company table found in the old folder.
struct TablaEncontrada {
    QString tabla;   // ours: "portes.DB", ...
    QString fichero; // the file found, whatever its letter case
    int registros = 0;
    QStringList camposSinSitio; // fields of the file that none of ours takes
    QString error;              // why the file cannot be read; empty when it can
};

struct Exploracion {
    QList<TablaEncontrada> tablas;
    QStringList ausentes; // our tables with no file in the folder
};

// What is in `carpeta`: file names are compared without regard to letter case, fields by name.
Exploracion explorar(const QString &carpeta);

// A row left out: it breaks a unique key or a value of it cannot be converted.
struct Rechazo {
    QString tabla;
    int registro = 0; // from 1, in the file
    QString motivo;
};

struct Resultado {
    int importados = 0;
    QList<QPair<QString, int>> porTabla; // rows brought in per table
    QList<Rechazo> rechazos;
    // The first and last date of the hauls, reports, trips and invoices brought in; invalid
    // when none is dated.
    QDate desde;
    QDate hasta;
};

// Copies the rows of every readable table found into the company database open on `destino`,
// inside the caller's transaction. Auto-increment values are kept, so the links between tables
// stay whole. `progreso` hears the name of each table before it is read.
Resultado importar(const Exploracion &exploracion, const QString &carpeta, Connection &destino,
                   const std::function<void(const QString &)> &progreso = {});

// Creates the company database in `destino` through the staged creation of a new company,
// filled from the old folder in one transaction: a failure part-way leaves nothing. The rows
// brought in and left out go into `resultado`.
Empresas::Creacion crear(const QString &carpetaPrograma, const Exploracion &exploracion,
                         const QString &carpeta, const QString &destino, Resultado *resultado,
                         const std::function<void(const QString &)> &progreso = {});

// The new company an import makes, as a new company of the registry is named: its code, its
// name and its folder (the program folder's "Emp" + code).
struct Alta {
    int codigo = 0;
    QString nombre;
    QString carpeta;
};

// One more than the highest code of the registry. Throws StoreError.
int codigoLibre(const QString &carpetaPrograma);

// Why `alta` cannot be made, in words for the user; empty when it can: a code that is not a
// positive number or is taken, a missing or too long name, a folder a new company may not take
// (Empresas::motivoCreacionRechazada; `abierta` is the open company). Throws StoreError when
// the registry cannot be read.
QString motivoRechazo(const QString &carpetaPrograma, const Alta &alta,
                      const Empresas::Empresa &abierta);

// Creates the company `alta` from the old folder and adds it to the registry, both or neither:
// its record is written in a registry transaction committed only once the company database is
// whole in its folder. The record says the files are there, takes as its period the first and
// last date brought in (today onwards when none), in euros.
Empresas::Creacion importarEmpresa(const QString &carpetaPrograma, const Exploracion &exploracion,
                                   const QString &carpeta, const Alta &alta, Resultado *resultado,
                                   const std::function<void(const QString &)> &progreso = {});

// The summary the user reads: each table found with its rows in the file, brought in and left
// out, the fields without a place, the tables that cannot be read or are missing, the totals.
QString resumen(const Exploracion &exploracion, const Resultado &resultado);
// The report the user may save: the summary and every row left out with its reason.
QString informe(const Exploracion &exploracion, const Resultado &resultado);

// The command-line form: `--importar <carpeta antigua> <carpeta nueva>` creates the company in
// the registry of the program folder `carpetaPrograma` (the next free code, named after the old
// folder) and writes the same summary to `salida`. Returns the process exit status.
int lineaDeOrdenes(const QString &carpetaPrograma, const QStringList &argumentos,
                   QTextStream &salida);

} // namespace ImportacionParadox
