/*
 * Fingerprints what is on disk: a SHA-256 over every table of an SQLite file, with each value's
 * storage type, a SHA-256 over a plain file's bytes, single query results and SQLite's integrity
 * report. Each function opens its own connection through Base, which is closed when the function
 * returns, so calls keep no state between them and may come in any order.
 */
#include "Huella.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Owns one read-write connection; without SQLITE_OPEN_CREATE a missing file fails to open instead
// of becoming a new empty database.
struct Base {
    sqlite3 *db = nullptr;
    explicit Base(const QString &fichero) {
        if (sqlite3_open_v2(QFile::encodeName(fichero).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("no se puede abrir " + fichero.toStdString() + ": " +
                                     sqlite3_errmsg(db));
        // Waits up to 5000 ms for a lock held elsewhere instead of failing at once with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Base() { sqlite3_close_v2(db); }

    // First column of every row as text; a NULL becomes an empty string, and the statement is
    // finalized before any step error is thrown.
    QStringList columna(const char *sql) const {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        return out;
    }
};

} // namespace

namespace Huella {

QByteArray deBase(const QString &fichero) {
    if (!QFile::exists(fichero))
        return QByteArrayLiteral("sin base");
    Base b(fichero);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Tables go in by name, and SQLite's statistics tables are left out, so only stored data
    // counts.
    const QStringList tablas = b.columna("SELECT name FROM sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite_stat%' ORDER BY name");
    for (const QString &t : tablas) {
        h.addData(t.toUtf8());
        const QByteArray sql =
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t).toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(b.db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(b.db));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The type code (1 integer to 5 null) goes in as one digit before each value, so
                // the integer 1 and the text "1" hash apart.
                const char tipo = char('0' + sqlite3_column_type(st, i));
                h.addData(QByteArrayView(&tipo, 1));
                // Floats go in as their raw bytes, so no rounding into text can hide a change;
                // integers and text are read as bytes, NULL as none.
                if (sqlite3_column_type(st, i) == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(st, i);
                    h.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v));
                } else {
                    const void *p = sqlite3_column_blob(st, i);
                    const int n = sqlite3_column_bytes(st, i);
                    h.addData(QByteArrayView(static_cast<const char *>(p), n));
                    // The separator keeps the values "ab","c" apart from "a","bc".
                    h.addData(QByteArrayView("\x1f", 1));
                }
            }
            // A different byte closes each row, so row boundaries count.
            h.addData(QByteArrayView("\x1e", 1));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(b.db));
    }
    return h.result().toHex();
}

QByteArray deFichero(const QString &fichero) {
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("sin fichero");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

QString valor(const QString &fichero, const QString &sql) {
    Base b(fichero);
    return b.columna(sql.toUtf8().constData()).value(0);
}

QString integridad(const QString &fichero) {
    Base b(fichero);
    return b.columna("PRAGMA integrity_check").join(QLatin1Char('\n'));
}

} // namespace Huella
