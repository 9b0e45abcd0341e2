#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>

#include "companies/Carpetas.h"
#include "store/PgBackend.h"

// A backup is a plain folder holding a copy of the company's database "datos.db" with the backup
// log "CopiaSeguridad.log" that names the company, its folder, the moment and the user, and the
// company's registry data, so that it can be restored where the registry lacks it. Those two
// files are the only ones a backup or a restore writes, and they are replaced together or not
// at all.
namespace CopiaSeguridad {

inline const QString kLog = QStringLiteral("CopiaSeguridad.log");
inline const QString kBase = QStringLiteral("datos.db");
// The log's sections: the company and the moment of the copy.
inline const QString kSeccionEmpresa = QStringLiteral("Empresa");
inline const QString kSeccionCopia = QStringLiteral("Copia Seguridad");
// The journal of a copy in progress, inside the folder being written.
inline const QString &kPreparacion = Carpetas::kPreparacion;

// The open company as the backup reads it.
struct Empresa {
    int codigo = 0;
    QString nombre;
    QString carpeta;
    QString usuario;
};

// What a backup folder's log says; empty when it has none.
struct Datos {
    QString nombre;
    int id = 0;
    bool conId = false; // the log names the company's code
    QString ruta;
    QDate fecha;
    QTime hora;
    QString usuario;
    // A log that names a company or a folder.
    bool encontrada() const { return !nombre.isEmpty() || !ruta.isEmpty(); }
};

// A folder as the file system reaches it (Carpetas::resuelta).
inline QString resuelta(const QString &carpeta) {
    return Carpetas::resuelta(carpeta);
}

// A backup may not go into the program folder, "Tablas", "TEMP", any company folder of the
// registry or the open one, nor inside any of them; nor into "/", the home folder itself,
// "/home", "/media", "/mnt" or "/tmp" themselves, nor into or inside a system folder. Folders
// are compared resolved. False also when the registry cannot be read.
bool destinoPermitido(const QString &destino, const QString &carpetaEmpresa,
                      const QString &carpetaPrograma);

// The folder a backup of company `codigo` is restored into: the registry's folder of that code
// (a relative one within the program folder), or the program folder's "Emp" + code when the
// registry has no such record. Throws StoreError when the registry cannot be read.
QString carpetaRestauracion(const QString &carpetaPrograma, int codigo);

// Why a backup of company `codigo` kept in `carpetaCopia` cannot be restored into `destino`, in
// words for the user; empty when it can. Refused: the program folder itself, "Tablas", "TEMP"
// and inside them, "/", the home folder, "/home", "/media", "/mnt", "/tmp", the system folders
// (and inside them, unless within the program folder or the home folder), the backup folder
// itself, and the folder of another company (of the registry, or the open one) or inside it.
// Throws StoreError when the registry cannot be read.
QString motivoRestauracionRechazada(const QString &destino, const QString &carpetaCopia, int codigo,
                                    const QString &carpetaPrograma, const Empresa &abierta);

// Writes (updates in place) the log in the company folder, with the registry record of the
// company's code when the registry has one. False when the log could not be written.
bool escribirLog(const Empresa &empresa, const QString &carpetaPrograma, const QDateTime &ahora);

Datos leerLog(const QString &carpeta);

// Replaces "datos.db" and the log of the folder `hasta` with those of `desde`, all or nothing:
// both are first prepared in the journal folder inside `hasta` (the database through the
// store's consistent copy, which refuses a damaged one), a mark says they are complete, and
// only then they are renamed over the old ones. An earlier interrupted copy in `hasta` is
// finished or discarded first. Told the name before each file. False, with the file that
// failed, when the old files are still there; no other file of either folder is touched.
bool copiarFicheros(const QString &desde, const QString &hasta,
                    const std::function<void(const QString &fichero)> &antesDeCopiar,
                    QString *fallido = nullptr);

// Finishes the copy a kill or a crash interrupted in `carpeta` (Carpetas::recuperar).
inline bool recuperar(const QString &carpeta) {
    return Carpetas::recuperar(carpeta);
}

// The moments of a copy at which tests may stop it, as a kill would.
using Paso = Carpetas::Paso;
inline void fijarCorte(std::function<void(Paso)> corte) {
    Carpetas::fijarCorte(std::move(corte));
}

// How many records of the invoice register of the company in `destino` a restore of the backup
// in `carpetaCopia` would lose: those the backup's register does not hold (issued or cancelled
// after the backup was made). 0 when neither has a register. Throws StoreError.
int registrosPerdidos(const QString &carpetaCopia, const QString &destino);

// Adds to the registry the company the log of `carpetaCopia` names, with `carpetaEmpresa` as its
// folder, when no record has its code; a record that exists stays as it is. Throws StoreError.
void registrarEmpresa(const QString &carpetaPrograma, const QString &carpetaCopia,
                      const QString &carpetaEmpresa, const QDate &hoy = QDate::currentDate());

// The destination folder of a restore where none is, made after the restore's note (see
// restaurar) names it as made by the restore: a kill before the backup's files are in it leaves
// an empty folder that the next start removes. False, with nothing made, when the note or the
// folder cannot be written.
bool crearDestino(const QString &carpetaPrograma, const QString &carpetaCopia,
                  const QString &destino);

// A restore given up after crearDestino: the folder goes again while it is empty, and the note.
void quitarDestino(const QString &carpetaPrograma, const QString &destino);

// A restore as a whole: the files of the backup in `carpetaCopia` put in `destino`
// (copiarFicheros) and the company registered when the registry lacks it (registrarEmpresa). A
// note in the program folder names the restore while it runs, so that a kill between the files
// and the record is finished at the next start (terminarRestauracion). False, with the file that
// failed, when the old files are still there; throws StoreError when the registry cannot be
// written (the note stays, and the next start registers the company).
bool restaurar(const QString &carpetaPrograma, const QString &carpetaCopia, const QString &destino,
               const std::function<void(const QString &fichero)> &antesDeCopiar,
               QString *fallido = nullptr, const QDate &hoy = QDate::currentDate());

// Finishes a restore of the program folder a kill interrupted: the interrupted copy in its
// destination is finished or discarded, and when the destination then holds the backup's files
// the company is registered; otherwise a destination folder the restore made goes while it is
// empty. Throws StoreError when the registry cannot be written.
void terminarRestauracion(const QString &carpetaPrograma, const QDate &hoy = QDate::currentDate());

// A backup of a company kept on a server, the same files as a folder company's: its records are
// copied into a "datos.db" of a working folder (CopiaAlmacen::copiar, one consistent read of the
// server), the log is written beside it naming `empresa.carpeta` as the company's folder (empty
// for a server company), and both go into `carpetaCopia` through copiarFicheros. False, with the
// file that failed, when the old files of `carpetaCopia` are still there; throws StoreError when
// the server cannot be read.
bool copiarDelServidor(const ServerParams &servidor, const Empresa &empresa,
                       const QString &carpetaPrograma, const QString &carpetaCopia,
                       const QDateTime &ahora,
                       const std::function<void(const QString &fichero)> &antesDeCopiar,
                       QString *fallido = nullptr);

// Restores the backup in `carpetaCopia` into the company on the server: every record of its
// tables replaced by the backup's in one transaction of the server (CopiaAlmacen::reemplazar),
// all or nothing. Refused (StoreError, nothing changed) when the folder holds no backup or its
// database is damaged; throws StoreError when the server fails, its company as it was.
void restaurarEnServidor(const QString &carpetaCopia, const ServerParams &servidor);

// registrosPerdidos for a company kept on a server. Throws StoreError.
int registrosPerdidos(const QString &carpetaCopia, const ServerParams &servidor);

} // namespace CopiaSeguridad
