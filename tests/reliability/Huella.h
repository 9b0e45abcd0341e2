#pragma once

#include <QByteArray>
#include <QString>

// Fingerprints of what a command leaves on disk, so that a state after a kill can be compared
// with the states a whole run passes through.
namespace Huella {

// Every row of every table of the SQLite database in `fichero`, in rowid order, values with
// their types; "sin base" when the file does not exist. Opening it applies a journal left by
// a kill, as the program's next opening would. Throws std::runtime_error when it cannot be read.
QByteArray deBase(const QString &fichero);

// The bytes of a file; "sin fichero" when it does not exist.
QByteArray deFichero(const QString &fichero);

// The first value of the first row `sql` returns on the database in `fichero`, as text.
QString valor(const QString &fichero, const QString &sql);

// "ok", or what SQLite's integrity check reports.
QString integridad(const QString &fichero);

} // namespace Huella
