#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Connection;
class DataSet;
class QDir;
struct AjustesEmpresa;
struct ServerParams;

// A company as a whole: creating its folder from the program's empty tables and another
// company's data, checking the folders a deletion, a creation or a change of folder may touch,
// deleting the company's own files, checking a company folder before it is opened and writing
// the opened company into the configuration file.
namespace Empresas {

// The data a new company takes from another one, in the order they are copied.
enum class Grupo { Clientes, Camiones, Camioneros, Lugares, Portes, Reportes, Viajes, Facturas };

struct Importado {
    Grupo grupo;
    // Hauls, reports, trips and invoices: the period kept, both ends included.
    QDate desde;
    QDate hasta;
};

// A company as these operations see it.
struct Empresa {
    int codigo = 0;
    QString nombre;
    QString carpeta;
};

// What the creation tells while it runs: the progress text before each table, and a table that
// could not be copied (its source and destination), which is skipped when the answer is true
// and ends the creation otherwise.
struct Avisos {
    std::function<void(const QString &texto)> progreso;
    std::function<bool(const QString &origen, const QString &destino)> fallo;
};

enum class Resultado { Creada, Cancelada, Fallida };
struct Creacion {
    Resultado resultado = Resultado::Fallida;
    QString error; // why it failed, for the user
};

// The folder every new company gets: the program folder's "Emp" + code.
QString carpetaNueva(const QString &carpetaPrograma, int codigo);

// Why the files of company `codigo` cannot be created in `destino` importing from the company
// in `origen`, in words for the user; empty when they can. Refused: a folder that cannot be
// reached, the source company's folder, the open company's folder, the folder of another
// company of the registry, the program folder itself, "Tablas" and "TEMP" and inside them, "/",
// the home folder and the system folders. Folders are compared resolved, links followed.
// Throws StoreError when the registry cannot be read.
QString motivoCreacionRechazada(const QString &destino, int codigo, const QString &origen,
                                const QString &carpetaPrograma, const Empresa &abierta);

// The period boxes of the dated groups, in the order they are checked: which is missing or
// wrong (the group, whether it is the "to" date, and the message), or nothing.
struct FaltaFecha {
    Grupo grupo;
    bool hasta = false;
    QString mensaje;
};
std::optional<FaltaFecha> comprobarPeriodos(const QList<Importado> &grupos);

// Creates the company database in `destino` (made when missing) from the program's template,
// with the tables of each group copied from the company `origen` and trimmed to its period (a
// trip or an invoice goes with its lines; undated records stay). The new database is built in
// the folder's journal and moved into place only when whole: a failure or a cancellation leaves
// the folder as it was (a folder made for it is removed), and a kill is put right at the next
// opening. The folder is held against other programs while it is written; the source is read
// through a consistent copy and never written.
Creacion crear(const QString &carpetaPrograma, const QString &destino, const Empresa &origen,
               const QList<Importado> &grupos, const Avisos &avisos);
// The same creation, the new database (the program's template) filled by `rellenar` in the
// journal folder it is given; `rellenar` returns false to cancel, throws StoreError to fail.
using Rellenar = std::function<bool(Connection &nueva, const QDir &preparacion)>;
Creacion crearCon(const QString &carpetaPrograma, const QString &destino, const Avisos &avisos,
                  const Rellenar &rellenar);

// Why the company folder `carpeta` of company `codigo` must not have its files deleted, in
// words for the user; empty when it may. Refused: the program folder and any folder holding it,
// "Tablas" and "TEMP" and inside them, "/", the home folder and the system folders, and the
// folder of any other company of the registry or of the open company. Compared resolved.
// Throws StoreError when the registry cannot be read.
QString motivoEliminacionRechazada(const QString &carpeta, int codigo,
                                   const QString &carpetaPrograma, const Empresa &abierta);

// Deletes the company's own files directly in `carpeta` (its database with its journal files,
// the backup log, an interrupted copy's journal and the folder lock), never a sub-folder or a
// file the program did not write, then removes the folder when that leaves it empty. The files
// left behind are returned. Throws StoreError when another program has the company open.
QStringList eliminarFicheros(const QString &carpeta);

// Why `nueva` cannot become the folder of company `codigo`, in words for the user; empty when
// it can: it must exist, hold a company database and be neither the program folder, "Tablas"
// nor "TEMP" (nor inside those two), another company's folder, "/", the home folder nor a
// system folder. Throws StoreError when the registry cannot be read.
QString motivoRutaRechazada(const QString &nueva, int codigo, const QString &carpetaPrograma);

// Opens the company database of `carpeta` and closes it again, as the opening will: throws
// StoreError, with the reason for the user, when the folder is missing or unreadable, holds no
// company database, another program has it open, or the database cannot be opened.
void comprobarCarpeta(const QString &carpeta);

// Writes the company of the registry record `registro` into the configuration file as the one
// the program opens ([Empresa] and the user of [Aplicacion]; a server company's server without
// its password). False when the file could not be written.
bool escribirConfiguracion(const QString &ficheroIni, const DataSet &registro);

// The server of a registry record; not set (no database) for a company kept in a folder.
ServerParams servidorDe(const DataSet &registro);

// Points the company connection at the configured company: its folder (relative to the program
// folder), or its database on a server. Only while the connection is closed.
void apuntar(Connection &db, const QString &carpetaPrograma, const AjustesEmpresa &empresa);

// Asked when the server wants a password it has not got, or refused the one given: the
// reason in words; the password typed, or nothing when the user gives up.
using PedirContrasena =
    std::function<std::optional<QString>(const ServerParams &servidor, const QString &motivo)>;
// Opens a connection pointed at a server, with the password given earlier in this session when
// there is one (libpq reads ~/.pgpass otherwise), asking `pedir` when the server wants one; a
// password that opened is kept for the rest of the session, never written anywhere. Throws
// StoreError: the server cannot be reached, no database, the password refused three times or
// not given.
void abrirEnServidor(Connection &db, const PedirContrasena &pedir);
// Forgets the passwords given in this session.
void olvidarContrasenas();

} // namespace Empresas
