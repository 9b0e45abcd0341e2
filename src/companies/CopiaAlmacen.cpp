/*
 * Copies a whole company from one store to another, where a store is either a folder holding the
 * SQLite company file or a PostgreSQL database, and runs that copy from the command line. A Lector
 * reads the source inside one read transaction, and an Escritor writes the target; copiarCon
 * drives both table by table in schema order. For each table it checks that the rows delivered
 * match the count taken first and that the target holds as many as the source, then carries the
 * auto-increment counter over. Any throw inside copiarCon makes the writer take away what it made:
 * the SQLite writer works on a temporary file it renames into place only after commit and a check,
 * while the server writer drops the tables or database it had to create. copiar refuses through
 * motivoRechazo and holds the folder locks; lineaDeOrdenes parses both arguments, takes the
 * program folder's lock and prints the counts.
 */
#include "companies/CopiaAlmacen.h"

#include "companies/Empresas.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSet>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace CopiaAlmacen {
namespace {

using Fila = QVector<QVariant>;

// Every table a company may have: the company tables, and the invoice register's when the
// company keeps one.
QList<const TableDef *> tablasConocidas() {
    // The company schema first, then the three register tables; both readers keep this order when
    // listing what their source has, so register tables always come after the company tables.
    QList<const TableDef *> out = Connection::companySchema();
    out << &Schema::invoiceRegister() << &Schema::invoiceRegisterSettings()
        << &Schema::correctiveInvoices();
    return out;
}

// Logical and AutoInc count as integers too, so valorDe turns their COPY text back into qint64
// rather than leaving a string.
bool esEntero(FieldType t) {
    return t == FieldType::Short || t == FieldType::Long || t == FieldType::Logical ||
           t == FieldType::AutoInc;
}

// Number and Money come back from the server's text as doubles; any type that is neither integer
// nor real stays text in valorDe.
bool esReal(FieldType t) {
    return t == FieldType::Number || t == FieldType::Money;
}

QString nativa(const QString &carpeta) {
    return QDir::toNativeSeparators(carpeta);
}

// An empty host is shown as "local"; a socket folder given as host is shown with the platform's
// separators.
QString nombreServidor(const ServerParams &p) {
    return p.host.isEmpty() ? QStringLiteral("local") : nativa(p.host);
}

// Names are lowercased before quoting, matching how the readers and writers look tables up, always
// as t->sqlName.toLower(); quoting keeps a name that is a reserved word usable in the SQL.
QByteArray identPg(const QString &nombre) {
    return Schema::quoteIdent(nombre.toLower()).toUtf8();
}

// A result of the server that owns itself.
struct Resultado_ {
    PGresult *r = nullptr;
    explicit Resultado_(PGresult *res) : r(res) {}
    ~Resultado_() { PQclear(r); }
    // Copying is forbidden so that one PGresult is only ever cleared by one owner.
    Resultado_(const Resultado_ &) = delete;
    Resultado_ &operator=(const Resultado_ &) = delete;
};

// Runs a query on the server and keeps its result; throws StoreError when it fails.
std::unique_ptr<Resultado_> consulta(PGconn *conn, const QByteArray &sql) {
    // The result is wrapped before its status is checked, so it is cleared even when throwPgError
    // throws.
    auto res = std::make_unique<Resultado_>(PQexec(conn, sql.constData()));
    const ExecStatusType st = PQresultStatus(res->r);
    // TUPLES_OK covers queries returning rows, COMMAND_OK statements returning none; anything
    // else, COPY states included, is an error here.
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
        throwPgError(conn, res->r, QString::fromUtf8(sql));
    return res;
}

// The first column of the first row as a number; no row or a null value gives 0, and so does text
// that does not parse, since toLongLong returns 0 on failure.
qint64 enteroPg(PGconn *conn, const QByteArray &sql) {
    auto res = consulta(conn, sql);
    if (PQntuples(res->r) < 1 || PQgetisnull(res->r, 0, 0))
        return 0;
    return QByteArray(PQgetvalue(res->r, 0, 0)).toLongLong();
}

// The server's text form of COPY: a tab between fields, \N for null, backslash escapes.
void escribirCampo(QByteArray &linea, const QVariant &v) {
    // Null is written as the two characters \N, whereas an empty string leaves the field empty, so
    // the server keeps the two apart.
    if (v.isNull()) {
        linea += "\\N";
        return;
    }
    // Numbers hold no tab, newline or backslash and go out bare; a Bool goes as 0 or 1 through
    // toLongLong.
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        linea += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
        // The shortest form that reads back as the same double: 0.1 is written "0.1", not
        // "0.10000000000000001".
        linea += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    default:
        break;
    }
    // A byte array goes as its raw bytes; any other value through its text in UTF-8.
    const QByteArray texto =
        v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    // Only the four bytes that would break the line format are escaped: "a<TAB>b" becomes "a\tb",
    // so the server does not take the tab as a field separator.
    for (const char c : texto) {
        switch (c) {
        case '\\':
            linea += "\\\\";
            break;
        case '\t':
            linea += "\\t";
            break;
        case '\n':
            linea += "\\n";
            break;
        case '\r':
            linea += "\\r";
            break;
        default:
            linea += c;
        }
    }
}

// Undoes the server's COPY text escapes for one field given as the n bytes at p; the caller has
// already split the row on tabs and recognized \N. A backslash as the very last byte is kept as it
// stands.
QByteArray leerCampo(const char *p, qsizetype n) {
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\\' || i + 1 >= n) {
            out += p[i];
            continue;
        }
        // Handled: \b \f \n \r \t \v, octal escapes, and any other escaped character standing for
        // itself, so "\\" gives a single backslash.
        const char c = p[++i];
        switch (c) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        default:
            if (c >= '0' && c <= '7') {
                int valor = c - '0';
                // At most two more digits after the first: "\011" gives byte 9, and "\1234" gives
                // byte 0123 (83) followed by the character '4'.
                for (int k = 0; k < 2 && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '7'; ++k)
                    valor = valor * 8 + (p[++i] - '0');
                out += char(valor);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Integer and real fields become qint64 or double when the text parses; otherwise the text stays a
// QString, so nothing is dropped: "12" in a Long field gives 12, while "1.5" in a Long field stays
// the string "1.5".
QVariant valorDe(const QByteArray &texto, FieldType tipo) {
    if (esEntero(tipo)) {
        bool ok = false;
        const qint64 v = texto.toLongLong(&ok);
        if (ok)
            return v;
    } else if (esReal(tipo)) {
        bool ok = false;
        const double v = texto.toDouble(&ok);
        if (ok)
            return v;
    }
    return QString::fromUtf8(texto);
}

// ---------------------------------------------------------------------------------------------
// The side read

class Lector {
public:
    // Readers are deleted through the base pointer that lector() returns, so the derived
    // destructor is what ends the read.
    virtual ~Lector() = default;
    // The company's tables the source has, in the schema's order.
    virtual QList<const TableDef *> tablas() = 0;
    // Taken before the table is read; copiarCon compares it with the rows actually delivered,
    // which both readers see within one transaction.
    virtual qint64 contar(const TableDef &t) = 0;
    // Where the table's auto-increment counter stands: the last number given.
    virtual qint64 secuencia(const TableDef &t) = 0;
    // Every record in its stored order, its fields in the schema's order.
    virtual void leer(const TableDef &t, const std::function<void(const Fila &)> &fila) = 0;
};

// Reads the company file through the SQLite engine, opened read-only; the transaction begun in the
// constructor is rolled back in the destructor, so every count and read sees one state of the
// file.
class LectorSqlite final : public Lector {
public:
    explicit LectorSqlite(const QString &fichero) {
        // Checked first so that a missing file gives NotFound naming the path, not the engine's
        // open error.
        if (!QFileInfo(fichero).isFile())
            throw StoreError(
                StoreError::NotFound,
                QStringLiteral("No se encuentra el fichero de datos %1.").arg(nativa(fichero)));
        const int rc = sqlite3_open_v2(QFile::encodeName(fichero).constData(), &m_db,
                                       SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            // The handle sqlite3_open_v2 may return even on failure is kept just long enough for
            // throwSqliteError to build its message, then closed before the exception leaves.
            sqlite3 *db = m_db;
            m_db = nullptr;
            try {
                throwSqliteError(db, rc, nativa(fichero));
            } catch (...) {
                sqlite3_close_v2(db);
                throw;
            }
        }
        // Waits up to 5000 ms for a writer's lock on the file instead of failing at once as busy.
        sqlite3_busy_timeout(m_db, 5000);
        // One read from here to the end: the copy is the company at one moment.
        Statement(m_db, QStringLiteral("BEGIN")).exec();
        // Names are stored lowercased so that lookups with toLower match whatever case the file
        // used.
        Statement nombres(m_db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE "
                                               "type = 'table'"));
        while (nombres.step())
            m_hay.insert(nombres.column(0).toString());
    }
    ~LectorSqlite() override {
        // The transaction only read, so rolling it back loses nothing; it just releases the read
        // lock.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }

    // Only tables this program knows are copied; any other table in the file stays behind.
    QList<const TableDef *> tablas() override {
        QList<const TableDef *> out;
        for (const TableDef *t : tablasConocidas())
            if (m_hay.contains(t->sqlName.toLower()))
                out << t;
        return out;
    }

    qint64 contar(const TableDef &t) override {
        Statement st(m_db,
                     QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoteIdent(t.sqlName)));
        return st.step() ? st.columnInt64(0) : 0;
    }

    // sqlite_sequence exists only once some AUTOINCREMENT table has been made, and has no row
    // until a key was given; either case gives 0.
    qint64 secuencia(const TableDef &t) override {
        if (!m_hay.contains(QStringLiteral("sqlite_sequence")))
            return 0;
        Statement st(m_db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = "
                                          "lower(?)"));
        st.bind(1, t.sqlName);
        return st.step() ? st.columnInt64(0) : 0;
    }

    void leer(const TableDef &t, const std::function<void(const Fila &)> &fila) override {
        // A company made by an older program may lack a field: it arrives empty.
        QSet<QString> columnas;
        {
            Statement info(
                m_db, QStringLiteral("PRAGMA table_info(%1)").arg(Schema::quoteIdent(t.sqlName)));
            while (info.step())
                columnas.insert(info.column(1).toString().toLower());
        }
        // Each missing field is selected as NULL, so position i of every row is always field i of
        // t.fields, which the writers rely on.
        QStringList lista;
        for (const FieldDef &f : t.fields)
            lista << (columnas.contains(f.name.toLower()) ? Schema::quoteIdent(f.name)
                                                          : QStringLiteral("NULL"));
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                   .arg(lista.join(QLatin1Char(',')), Schema::quoteIdent(t.sqlName))
                                   .toUtf8();
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK)
            throwSqliteError(m_db, rc, QString::fromUtf8(sql));
        // Finalizes the statement on every way out, including a throw from the row callback.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guarda(st, sqlite3_finalize);
        const int n = int(t.fields.size());
        // One vector is reused for every row; the callback sees it only during its call and must
        // copy what it keeps.
        Fila valores(n);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                // Each value keeps the class SQLite stored it with, not the schema's type; text
                // and blobs both arrive as UTF-8 strings.
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL:
                    valores[i] = QVariant();
                    break;
                case SQLITE_INTEGER:
                    valores[i] = qint64(sqlite3_column_int64(st, i));
                    break;
                case SQLITE_FLOAT:
                    valores[i] = sqlite3_column_double(st, i);
                    break;
                default:
                    valores[i] = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                        sqlite3_column_bytes(st, i));
                }
            }
            fila(valores);
        }
        // A loop that ends on anything but DONE, such as a busy or damaged file, is reported
        // rather than taken as the end of the table.
        if (rc != SQLITE_DONE)
            throwSqliteError(m_db, rc, QString::fromUtf8(sql));
    }

private:
    sqlite3 *m_db = nullptr;
    QSet<QString> m_hay;
};

// Reads from PostgreSQL inside one REPEATABLE READ, READ ONLY transaction begun in the
// constructor, so each count and each COPY sees the same snapshot.
class LectorServidor final : public Lector {
public:
    explicit LectorServidor(const ServerParams &p) : m_s(p) {
        m_s.execRaw("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        for (const QString &t : m_s.tableNames())
            m_hay.insert(t);
    }

    QList<const TableDef *> tablas() override {
        QList<const TableDef *> out;
        for (const TableDef *t : tablasConocidas())
            if (m_hay.contains(t->sqlName.toLower()))
                out << t;
        return out;
    }

    qint64 contar(const TableDef &t) override {
        return enteroPg(m_s.conn(), "SELECT count(*) FROM " + identPg(t.sqlName));
    }

    // Finds the sequence behind the table's auto-increment column; with no such column or no
    // sequence attached, the counter is 0.
    qint64 secuencia(const TableDef &t) override {
        const FieldDef *id = t.autoIncField();
        if (!id)
            return 0;
        auto nombre = consulta(m_s.conn(), "SELECT pg_get_serial_sequence('" + identPg(t.sqlName) +
                                               "', '" + id->name.toLower().toUtf8() + "')");
        if (PQntuples(nombre->r) < 1 || PQgetisnull(nombre->r, 0, 0))
            return 0;
        // is_called is false while the sequence has given no number yet, and last_value is then
        // only its start, so 0 is reported: a fresh sequence with last_value 1 gives 0.
        return enteroPg(m_s.conn(), "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " +
                                        QByteArray(PQgetvalue(nombre->r, 0, 0)));
    }

    // Streams the table through COPY ... TO STDOUT in text format, one row per PQgetCopyData call,
    // splitting each row on tabs here.
    void leer(const TableDef &t, const std::function<void(const Fila &)> &fila) override {
        QByteArrayList columnas;
        for (const FieldDef &f : t.fields)
            columnas << identPg(f.name);
        const QByteArray sql = "COPY (SELECT " + columnas.join(',') + " FROM " +
                               identPg(t.sqlName) + " ORDER BY rowid) TO STDOUT";
        PGconn *conn = m_s.conn();
        {
            // Scoped so the start result is freed before data is fetched; only PGRES_COPY_OUT
            // means rows follow.
            Resultado_ inicio(PQexec(conn, sql.constData()));
            if (PQresultStatus(inicio.r) != PGRES_COPY_OUT)
                throwPgError(conn, inicio.r, QString::fromUtf8(sql));
        }
        const int n = int(t.fields.size());
        Fila valores(n);
        bool cortada = false;
        for (;;) {
            char *datos = nullptr;
            // The 0 makes the call wait for a row; a negative length means the copy has ended or
            // failed, and the final result read below tells which.
            const int largo = PQgetCopyData(conn, &datos, 0);
            if (largo < 0)
                break;
            const std::unique_ptr<char, void (*)(void *)> guarda(datos, PQfreemem);
            if (cortada)
                continue; // the rest is drained so that the connection stays usable
            qsizetype desde = 0;
            // Each row ends with a newline, cut off here so the last field does not carry it.
            const qsizetype fin = largo > 0 && datos[largo - 1] == '\n' ? largo - 1 : largo;
            for (int i = 0; i < n; ++i) {
                qsizetype hasta = desde;
                while (hasta < fin && datos[hasta] != '\t')
                    ++hasta;
                // Only a field that is exactly backslash-N is null; a text value holding those two
                // characters arrives as "\\N", three bytes, and is decoded as text.
                if (hasta - desde == 2 && datos[desde] == '\\' && datos[desde + 1] == 'N')
                    valores[i] = QVariant();
                else
                    valores[i] = valorDe(leerCampo(datos + desde, hasta - desde), t.fields[i].type);
                // Steps past the tab to the next field.
                desde = hasta + 1;
            }
            // The first exception is kept and rethrown once the copy has ended; later rows are not
            // passed to the callback.
            try {
                fila(valores);
            } catch (...) {
                // The server goes on sending; what remains is read and thrown away first.
                cortada = true;
                m_error = std::current_exception();
            }
        }
        // After the data, the server sends the COPY command's own result, COMMAND_OK when every
        // row was sent; any further results are cleared so the next query on the session starts
        // clean.
        Resultado_ fin(PQgetResult(conn));
        const bool ok = PQresultStatus(fin.r) == PGRES_COMMAND_OK;
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
        // The callback's error takes precedence over the server's, since it is what stopped the
        // use of the rows.
        if (cortada)
            std::rethrow_exception(m_error);
        if (!ok)
            throwPgError(conn, fin.r, QString::fromUtf8(sql));
    }

private:
    PgSession m_s;
    QSet<QString> m_hay;
    std::exception_ptr m_error;
};

// ---------------------------------------------------------------------------------------------
// The side written

class Escritor {
public:
    // copiarCon calls preparar once; then, per table, empezarTabla, fila for each row and
    // acabarTabla when the source has it, contar for every table, fijarSecuencia for tables with
    // an auto-increment field; finally terminar, or deshacer after any throw.
    virtual ~Escritor() = default;
    // Makes the tables and begins the transaction that the whole copy runs in.
    virtual void preparar(const QList<const TableDef *> &tablas) = 0;
    virtual void empezarTabla(const TableDef &t) = 0;
    virtual void fila(const Fila &valores) = 0;
    virtual void acabarTabla() = 0;
    virtual qint64 contar(const TableDef &t) = 0;
    // Leaves the auto-increment counter at `valor`, or at the highest key when that is higher.
    virtual void fijarSecuencia(const TableDef &t, qint64 valor) = 0;
    // Commits; the copy is in place once this returns.
    virtual void terminar() = 0;
    // Takes away whatever the copy made; never throws.
    virtual void deshacer() noexcept = 0;
};

// Builds the company file under kCompanyFile plus ".copia" beside the final name and renames it
// into place only in terminar, after commit, an integrity check and a sync; until then the final
// name is untouched.
class EscritorSqlite final : public Escritor {
public:
    explicit EscritorSqlite(const QString &carpeta)
        : m_final(QDir(carpeta).filePath(QString::fromLatin1(Connection::kCompanyFile))),
          m_temporal(m_final + QStringLiteral(".copia")) {}
    ~EscritorSqlite() override { cerrar(); }

    void preparar(const QList<const TableDef *> &tablas) override {
        // Kept for terminar, which adds indexes and triggers only once every row is in.
        m_tablas = tablas;
        // A temporary file left by an interrupted copy, with its journal, WAL and shm files, is
        // removed first so the new one starts empty.
        borrarTemporal();
        const int rc = sqlite3_open_v2(QFile::encodeName(m_temporal).constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            throwSqliteError(m_db, rc, nativa(m_temporal));
        // Nothing reads the file before it is renamed into place, and it is synced then.
        exec("PRAGMA synchronous=OFF");
        // One transaction for every table: a failure anywhere leaves nothing committed in the
        // temporary file.
        exec("BEGIN");
        for (const TableDef *t : tablas)
            exec(t->createSql().toUtf8());
    }

    // Prepares one INSERT with a placeholder per schema field, reused for every row of the table;
    // fila binds by position, so each row must follow t.fields' order.
    void empezarTabla(const TableDef &t) override {
        QStringList columnas, marcas;
        for (const FieldDef &f : t.fields) {
            columnas << Schema::quoteIdent(f.name);
            marcas << QStringLiteral("?");
        }
        const QByteArray sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(Schema::quoteIdent(t.sqlName), columnas.join(QLatin1Char(',')),
                     marcas.join(QLatin1Char(',')))
                .toUtf8();
        const int rc =
            sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_insert, nullptr);
        if (rc != SQLITE_OK)
            throwSqliteError(m_db, rc, QString::fromUtf8(sql));
    }

    // Binds by the value's own type, not the field's, so a value the reader delivered as text is
    // written as text as it came.
    void fila(const Fila &valores) override {
        for (int i = 0; i < valores.size(); ++i) {
            const QVariant &v = valores[i];
            const int k = i + 1;
            if (v.isNull()) {
                sqlite3_bind_null(m_insert, k);
            } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                sqlite3_bind_int64(m_insert, k, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(m_insert, k, v.toDouble());
            } else {
                const QByteArray texto = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must, since texto is
                // destroyed at the end of this iteration.
                sqlite3_bind_text(m_insert, k, texto.constData(), int(texto.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        const int rc = sqlite3_step(m_insert);
        // Reset before the check so that the statement is ready for the next row; the connection
        // still holds the failed step's error code.
        sqlite3_reset(m_insert);
        if (rc != SQLITE_DONE)
            throwSqliteError(m_db, sqlite3_extended_errcode(m_db), QStringLiteral("INSERT"));
    }

    void acabarTabla() override {
        // Finalizing here lets the next table prepare its own statement into m_insert.
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
    }

    qint64 contar(const TableDef &t) override {
        Statement st(m_db,
                     QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoteIdent(t.sqlName)));
        return st.step() ? st.columnInt64(0) : 0;
    }

    void fijarSecuencia(const TableDef &t, qint64 valor) override {
        // The engine's counter already stands at the highest key inserted; only a higher one
        // (records deleted at the end of the source) moves it on.
        if (valor <= 0)
            return;
        // max keeps the engine's counter when it is already past valor: with keys up to 120
        // inserted, a source counter of 150 gives 150, while 100 leaves 120.
        Statement cambio(m_db, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) "
                                              "WHERE name = ?"));
        cambio.bind(1, valor);
        cambio.bind(2, t.sqlName);
        cambio.exec();
        // No row means nothing was inserted into the table, so the source's counter is added as
        // its first entry.
        if (sqlite3_changes(m_db) == 0) {
            Statement alta(m_db,
                           QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
            alta.bind(1, t.sqlName);
            alta.bind(2, valor);
            alta.exec();
        }
    }

    void terminar() override {
        // Indexes and the register's checks come after the records: the checks would refuse
        // the lines of an invoice already registered.
        for (const TableDef *t : std::as_const(m_tablas)) {
            for (const QString &sql : t->createIndexSql())
                exec(sql.toUtf8());
            for (const QString &sql : t->triggers)
                exec(sql.toUtf8());
        }
        // Committed first, then checked: quick_check looks at the committed file.
        exec("COMMIT");
        Statement check(m_db, QStringLiteral("PRAGMA quick_check"));
        const QString veredicto = check.step() ? check.column(0).toString() : QString();
        // The check statement is released so that cerrar finds no statement still open on the
        // connection.
        check = Statement();
        // Anything but a single "ok", including no row at all, refuses the file.
        if (veredicto != QLatin1String("ok"))
            throw StoreError::engine(
                QStringLiteral("La copia de la empresa no ha quedado bien escrita."), veredicto);
        cerrar();
        // Synced after closing so its contents are on disk before the rename makes it the company
        // file.
        sincronizar(m_temporal);
        // A company file found under the final name is never overwritten; QFile::rename does not
        // replace an existing file either.
        if (QFileInfo::exists(m_final) || !QFile::rename(m_temporal, m_final))
            throw StoreError::engine(QStringLiteral("No se puede poner en su sitio el fichero de "
                                                    "datos %1.")
                                         .arg(nativa(m_final)),
                                     QString());
        // From here on deshacer must remove the final file as well.
        m_enSuSitio = true;
        // Syncing the folder makes the rename itself durable.
        sincronizar(QFileInfo(m_final).absolutePath());
    }

    // Always removes the temporary files, and the final file only when this copy renamed it there,
    // so a company file that existed before is never removed.
    void deshacer() noexcept override {
        cerrar();
        borrarTemporal();
        if (m_enSuSitio)
            QFile::remove(m_final);
    }

private:
    // sqlite3_exec's own message is freed at once; the exception thrown is built from the
    // connection and the code.
    void exec(const QByteArray &sql) {
        char *error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error);
        sqlite3_free(error);
        if (rc != SQLITE_OK)
            throwSqliteError(m_db, rc, QString::fromUtf8(sql));
    }
    // Can be called any number of times, since it clears each handle after releasing it; the
    // destructor, terminar and deshacer all call it.
    void cerrar() {
        if (m_insert)
            sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // The temporary file and every side file SQLite may keep beside it.
    void borrarTemporal() {
        for (const char *resto : {"", "-journal", "-wal", "-shm"})
            QFile::remove(m_temporal + QString::fromLatin1(resto));
    }
    // Opening a file or folder read-only and calling fsync flushes its data or its entries;
    // failures are ignored.
    static void sincronizar(const QString &ruta) {
        const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    QString m_final;
    QString m_temporal;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    QList<const TableDef *> m_tablas;
    bool m_enSuSitio = false;
};

// The maintenance database of the server the company's database is on.
ServerParams mantenimiento(const ServerParams &p) {
    // Same host, port and user, only the database changed, so that the server can be asked whether
    // a database exists, or create or drop one.
    ServerParams m = p;
    m.database = QStringLiteral("postgres");
    return m;
}

// The name goes as parameter $1 and needs no quoting; true when pg_database lists it.
bool baseExiste(PgSession &s, const QString &base) {
    const QByteArray sql = "SELECT 1 FROM pg_database WHERE datname = $1";
    const QByteArray nombre = base.toUtf8();
    const char *valores[] = {nombre.constData()};
    Resultado_ r(PQexecParams(s.conn(), sql.constData(), 1, nullptr, valores, nullptr, nullptr, 0));
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK)
        throwPgError(s.conn(), r.r, QString::fromUtf8(sql));
    return PQntuples(r.r) > 0;
}

class EscritorServidor final : public Escritor {
public:
    // `reemplazar`: the company's tables are there and their records give way to the copy's.
    EscritorServidor(const ServerParams &p, bool reemplazar) : m_p(p), m_reemplazar(reemplazar) {}
    // Writes through COPY FROM STDIN inside one transaction begun in preparar; the tables and the
    // database it had to create are remembered so that deshacer can drop them.
    ~EscritorServidor() override = default;

    // Missing tables are created before BEGIN, outside the copy's transaction, which is why
    // deshacer drops m_creadas by name after rolling back.
    void preparar(const QList<const TableDef *> &tablas) override {
        conectar();
        QSet<QString> hay;
        for (const QString &t : m_s->tableNames())
            hay.insert(t);
        QList<const TableDef *> faltan;
        for (const TableDef *t : tablas)
            if (!hay.contains(t->sqlName.toLower()))
                faltan << t;
        if (!faltan.isEmpty()) {
            m_creadas = faltan;
            m_s->createSchema(faltan);
        }
        m_s->execRaw("BEGIN");
        // When replacing, every known table already there is emptied inside the transaction, so a
        // failure rolls the truncation back too; RESTART IDENTITY resets their sequences before
        // fijarSecuencia sets them.
        if (m_reemplazar) {
            QByteArrayList nombres;
            for (const TableDef *t : tablasConocidas())
                if (hay.contains(t->sqlName.toLower()))
                    nombres << identPg(t->sqlName);
            if (!nombres.isEmpty())
                m_s->execRaw("TRUNCATE " + nombres.join(", ") + " RESTART IDENTITY");
        }
    }

    // Puts the session into COPY IN for this table; no other query can run on it until acabarTabla
    // or deshacer ends the copy, which m_enCopia tracks.
    void empezarTabla(const TableDef &t) override {
        QByteArrayList columnas;
        for (const FieldDef &f : t.fields)
            columnas << identPg(f.name);
        m_sql = "COPY " + identPg(t.sqlName) + " (" + columnas.join(',') + ") FROM STDIN";
        Resultado_ r(PQexec(m_s->conn(), m_sql.constData()));
        if (PQresultStatus(r.r) != PGRES_COPY_IN)
            throwPgError(m_s->conn(), r.r, QString::fromUtf8(m_sql));
        m_enCopia = true;
        // fileName, not sqlName, names the table in messages.
        m_tabla = t.fileName;
    }

    // Rows are gathered as COPY text and sent in chunks of about 1 MiB (1 << 20 bytes) rather than
    // one call per row.
    void fila(const Fila &valores) override {
        for (int i = 0; i < valores.size(); ++i) {
            if (i)
                m_buffer += '\t';
            escribirCampo(m_buffer, valores[i]);
        }
        m_buffer += '\n';
        if (m_buffer.size() >= (1 << 20))
            enviar();
    }

    // Sends what is left, ends the copy and reads its result; a row the server rejects is reported
    // here, when the server answers the whole COPY.
    void acabarTabla() override {
        enviar();
        // Cleared before the end is sent so that deshacer does not try to end the copy a second
        // time.
        m_enCopia = false;
        if (PQputCopyEnd(m_s->conn(), nullptr) != 1)
            throwPgError(m_s->conn(), nullptr, QString::fromUtf8(m_sql));
        Resultado_ r(PQgetResult(m_s->conn()));
        const bool ok = PQresultStatus(r.r) == PGRES_COMMAND_OK;
        while (PGresult *resto = PQgetResult(m_s->conn()))
            PQclear(resto);
        if (!ok) {
            // Rethrown with the table's name added to the server's cause, keeping its detail.
            try {
                throwPgError(m_s->conn(), r.r, QString::fromUtf8(m_sql));
            } catch (const StoreError &e) {
                throw StoreError::engine(QStringLiteral("No se ha podido copiar la tabla %1: %2")
                                             .arg(m_tabla, e.cause()),
                                         e.detail());
            }
        }
    }

    qint64 contar(const TableDef &t) override {
        return enteroPg(m_s->conn(), "SELECT count(*) FROM " + identPg(t.sqlName));
    }

    // The sequence goes to the larger of the source's counter and the highest key now present:
    // source 150 and max 120 give setval(seq, 150, true), next key 151; both 0 give setval(seq, 1,
    // false), next key 1. Using max() makes the SELECT an aggregate, so setval runs once even on
    // an empty table.
    void fijarSecuencia(const TableDef &t, qint64 valor) override {
        const FieldDef *id = t.autoIncField();
        if (!id)
            return;
        const QByteArray tabla = identPg(t.sqlName);
        const QByteArray campo = identPg(id->name);
        const QByteArray hasta =
            "greatest(" + QByteArray::number(valor) + ", coalesce(max(" + campo + "), 0))";
        consulta(m_s->conn(), "SELECT setval(pg_get_serial_sequence('" + tabla + "', '" +
                                  id->name.toLower().toUtf8() + "'), greatest(" + hasta + ", 1), " +
                                  hasta + " > 0) FROM " + tabla);
    }

    void terminar() override {
        m_s->execRaw("COMMIT");
        // The server plans its reads from statistics a bulk load leaves unset until its own
        // maintenance passes: the first windows opened would scan whole tables.
        try {
            // A failure here is ignored: the copy is already committed, and only the planning of
            // later reads depends on it.
            m_s->execRaw("ANALYZE");
        } catch (const StoreError &) {
        }
    }

    // Order matters: an open COPY is ended first with an error message, which makes the server
    // fail it, so ROLLBACK can be sent; the created tables go next; the session is dropped before
    // the database, since PostgreSQL will not drop a database with a session on it.
    void deshacer() noexcept override {
        if (!m_s)
            return;
        PGconn *conn = m_s->conn();
        if (m_enCopia) {
            PQputCopyEnd(conn, "copia interrumpida");
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
            m_enCopia = false;
        }
        try {
            if (m_s->inTransaction())
                m_s->execRaw("ROLLBACK");
            // Dropped after the rollback because they were created before the transaction began.
            for (const TableDef *t : std::as_const(m_creadas))
                m_s->execRaw("DROP TABLE IF EXISTS " + identPg(t->sqlName) + " CASCADE");
        } catch (...) {
        }
        if (m_baseCreada) {
            m_s.reset();
            try {
                PgSession(mantenimiento(m_p))
                    .execRaw("DROP DATABASE IF EXISTS " + identPg(m_p.database));
            } catch (...) {
            }
        }
    }

private:
    // Connects to the company's database, making it first when the server lacks it.
    void conectar() {
        // Any failure to connect, when not replacing, may be a missing database: the maintenance
        // database is asked, and the original error is rethrown unless the database is really
        // absent or the server cannot be reached at all.
        try {
            m_s = std::make_unique<PgSession>(m_p);
            return;
        } catch (const StoreError &) {
            // A replacement needs the database to exist already.
            if (m_reemplazar)
                throw;
            std::unique_ptr<PgSession> m;
            try {
                m = std::make_unique<PgSession>(mantenimiento(m_p));
            } catch (const StoreError &) {
            }
            if (!m || baseExiste(*m, m_p.database))
                throw;
            // Built from template0 with UTF8 and the C.UTF-8 locale, so it takes nothing from
            // template1 or from the server's default locale; CREATE DATABASE cannot be rolled
            // back, hence m_baseCreada for deshacer.
            m->execRaw("CREATE DATABASE " + identPg(m_p.database) +
                       " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                       "LC_CTYPE 'C.UTF-8'");
            m_baseCreada = true;
        }
        // Reached only after creating the database, to connect to the new one.
        m_s = std::make_unique<PgSession>(m_p);
    }

    // An empty buffer is skipped, so acabarTabla can call this for a table with no rows.
    void enviar() {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_s->conn(), m_buffer.constData(), int(m_buffer.size())) != 1)
            throwPgError(m_s->conn(), nullptr, QString::fromUtf8(m_sql));
        m_buffer.clear();
    }

    ServerParams m_p;
    bool m_reemplazar;
    std::unique_ptr<PgSession> m_s;
    QList<const TableDef *> m_creadas;
    bool m_baseCreada = false;
    bool m_enCopia = false;
    QByteArray m_sql;
    QByteArray m_buffer;
    QString m_tabla;
};

// A folder store is read from kCompanyFile inside the folder.
std::unique_ptr<Lector> lector(const Almacen &a) {
    if (a.enServidor())
        return std::make_unique<LectorServidor>(a.servidor);
    return std::make_unique<LectorSqlite>(
        QDir(a.carpeta).filePath(QString::fromLatin1(Connection::kCompanyFile)));
}

// Walks every company table plus any register table the source has; a company table the source
// lacks is still created in the target and must come out empty there, its source count being 0.
Resultado copiarCon(Lector &origen, Escritor &destino, const Progreso &progreso) {
    // The company tables always, so that the copy is a whole company even from an older one.
    QList<const TableDef *> tablas = Connection::companySchema();
    const QList<const TableDef *> enOrigen = origen.tablas();
    for (const TableDef *t : enOrigen)
        if (!tablas.contains(t))
            tablas << t;
    Resultado r;
    try {
        destino.preparar(tablas);
        for (const TableDef *t : std::as_const(tablas)) {
            CuentaTabla cuenta{t->sqlName, 0, 0};
            if (enOrigen.contains(t)) {
                const qint64 total = origen.contar(*t);
                qint64 hechos = 0;
                if (progreso)
                    progreso(t->fileName, 0, total);
                destino.empezarTabla(*t);
                origen.leer(*t, [&](const Fila &fila) {
                    destino.fila(fila);
                    // Progress every 4096 rows, plus once before at 0 and once after: 10000 rows
                    // give calls at 0, 4096, 8192 and 10000.
                    if (++hechos % 4096 == 0 && progreso)
                        progreso(t->fileName, hechos, total);
                });
                destino.acabarTabla();
                if (progreso)
                    progreso(t->fileName, hechos, total);
                cuenta.origen = total;
                // Rows delivered must equal the count taken before reading; any difference stops
                // the copy.
                if (hechos != total)
                    throw StoreError::engine(
                        QStringLiteral("La tabla %1 se ha leído a medias en el origen.")
                            .arg(t->fileName),
                        QStringLiteral("%1 de %2 registros").arg(hechos).arg(total));
                // Set after the rows are in, so the writer can compare with the highest key now
                // present.
                if (t->autoIncField())
                    destino.fijarSecuencia(*t, origen.secuencia(*t));
            }
            // Counted for every table, including those the source lacks, so a target table holding
            // rows of its own fails the check.
            cuenta.destino = destino.contar(*t);
            if (cuenta.destino != cuenta.origen)
                throw StoreError::engine(
                    QStringLiteral("La tabla %1 tiene %2 registros en el origen y %3 en la "
                                   "copia: la copia no se ha hecho.")
                        .arg(t->fileName)
                        .arg(cuenta.origen)
                        .arg(cuenta.destino),
                    QString());
            r.tablas << cuenta;
        }
        // The writer commits, or puts its file in place, only after every table has passed both
        // checks.
        destino.terminar();
    } catch (...) {
        // Any exception, from either side or from the checks, has the writer take away what it
        // made before it propagates.
        destino.deshacer();
        throw;
    }
    return r;
}

// Servers match by database, port and host, the host cleaned as a path so "/run/x/" equals
// "/run/x"; folders by canonical path, which is empty for a folder that does not exist, so a
// missing folder never matches.
bool mismoAlmacen(const Almacen &a, const Almacen &b) {
    if (a.enServidor() != b.enServidor())
        return false;
    if (a.enServidor())
        return a.servidor.database == b.servidor.database &&
               QDir::cleanPath(a.servidor.host) == QDir::cleanPath(b.servidor.host) &&
               a.servidor.port == b.servidor.port;
    const QString ra = QFileInfo(a.carpeta).canonicalFilePath();
    return !ra.isEmpty() && ra == QFileInfo(b.carpeta).canonicalFilePath();
}

// Capitalized to begin a sentence, unlike Almacen::descripcion.
QString baseDescrita(const ServerParams &p) {
    return QStringLiteral("La base de datos %1 del servidor %2").arg(p.database, nombreServidor(p));
}

} // namespace

// Lower-case form, for use inside a sentence.
QString Almacen::descripcion() const {
    if (enServidor())
        return QStringLiteral("la base de datos %1 del servidor %2")
            .arg(servidor.database, nombreServidor(servidor));
    return QStringLiteral("la carpeta %1").arg(nativa(carpeta));
}

// Sums the target's counts, which copiarCon has made equal to the source's.
qint64 Resultado::registros() const {
    qint64 n = 0;
    for (const CuentaTabla &c : tablas)
        n += c.destino;
    return n;
}

// Text starting with "postgresql:" or "postgres:", in any case, is a server address; anything else
// is a folder, made absolute against the current directory and cleaned, without checking that it
// exists.
std::optional<Almacen> leer(const QString &texto, QString *error) {
    const auto falla = [&](const QString &motivo) -> std::optional<Almacen> {
        if (error)
            *error = motivo;
        return std::nullopt;
    };
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return falla(QStringLiteral("Falta la carpeta o la dirección del servidor."));
    if (!t.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) &&
        !t.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive)) {
        Almacen a;
        a.carpeta = QDir::cleanPath(QFileInfo(t).absoluteFilePath());
        return a;
    }
    // StrictMode refuses a malformed address instead of correcting it.
    const QUrl url(t, QUrl::StrictMode);
    const QString mal = QStringLiteral("La dirección %1 no es válida: escríbala como "
                                       "postgresql://usuario@servidor:puerto/basedatos.")
                            .arg(t);
    if (!url.isValid())
        return falla(mal);
    if (!url.password().isEmpty())
        return falla(QStringLiteral("No escriba la contraseña en la dirección: el programa la lee "
                                    "de ~/.pgpass o de PGPASSWORD."));
    Almacen a;
    a.servidor.host = url.host();
    a.servidor.user = url.userName();
    // The path without its leading slash is the database: "/empresa" gives "empresa", and a
    // further slash is refused below.
    a.servidor.database = url.path().mid(1);
    // 5432 when the address names no port.
    int puerto = url.port(5432);
    const QUrlQuery consulta(url);
    for (const auto &[clave, valor] : consulta.queryItems(QUrl::FullyDecoded)) {
        if (clave == QLatin1String("host")) {
            a.servidor.host = valor;
        } else if (clave == QLatin1String("port")) {
            bool ok = false;
            puerto = valor.toInt(&ok);
            if (!ok)
                return falla(mal);
        } else if (clave == QLatin1String("user")) {
            a.servidor.user = valor;
        } else if (clave == QLatin1String("dbname")) {
            a.servidor.database = valor;
        } else {
            return falla(QStringLiteral("La dirección %1 lleva la opción %2, que el programa no "
                                        "conoce.")
                             .arg(t, clave));
        }
    }
    // A port of 0 or one above 65535, from the address or from port=, is refused.
    if (puerto <= 0 || puerto > 65535)
        return falla(mal);
    a.servidor.port = puerto;
    if (a.servidor.database.isEmpty() || a.servidor.database.contains(QLatin1Char('/')))
        return falla(QStringLiteral("La dirección %1 no dice la base de datos: escríbala como "
                                    "postgresql://usuario@servidor:puerto/basedatos.")
                         .arg(t));
    return a;
}

// An empty string means the copy may go ahead; the source is checked first, then the target, and
// reaching a server may itself throw StoreError.
QString motivoRechazo(const Almacen &origen, const Almacen &destino) {
    if (mismoAlmacen(origen, destino))
        return QStringLiteral("El origen y el destino son la misma empresa.");
    if (origen.enServidor()) {
        PgSession s(origen.servidor);
        const QStringList hay = s.tableNames();
        // The first company table serves as the mark that the database holds a company.
        if (!hay.contains(Schema::companyTables().first().sqlName.toLower()))
            return QStringLiteral("%1 no tiene ninguna empresa.")
                .arg(baseDescrita(origen.servidor));
    } else {
        const QString datos =
            QDir(origen.carpeta).filePath(QString::fromLatin1(Connection::kCompanyFile));
        if (!QFileInfo(origen.carpeta).isDir())
            return QStringLiteral("No existe la carpeta %1.").arg(nativa(origen.carpeta));
        if (!QFileInfo(datos).isFile())
            return QStringLiteral("La carpeta %1 no tiene ninguna empresa (falta %2).")
                .arg(nativa(origen.carpeta), QString::fromLatin1(Connection::kCompanyFile));
    }
    if (destino.enServidor()) {
        std::unique_ptr<PgSession> s;
        try {
            s = std::make_unique<PgSession>(destino.servidor);
        } catch (const StoreError &) {
            // A database the server lacks is made by the copy.
            std::unique_ptr<PgSession> m;
            try {
                m = std::make_unique<PgSession>(mantenimiento(destino.servidor));
            } catch (const StoreError &) {
            }
            // The connection error is rethrown unless the maintenance database answers and
            // confirms the target database is absent; an absent one passes, since the copy creates
            // it.
            if (!m || baseExiste(*m, destino.servidor.database))
                throw;
            return QString();
        }
        QSet<QString> hay;
        for (const QString &t : s->tableNames())
            hay.insert(t);
        // Any known table, register tables included, counts as a company already there.
        for (const TableDef *t : tablasConocidas())
            if (hay.contains(t->sqlName.toLower()))
                return QStringLiteral("%1 ya tiene una empresa: no se copia encima.")
                    .arg(baseDescrita(destino.servidor));
    } else {
        const QFileInfo carpeta(destino.carpeta);
        // A folder that does not exist yet passes, since copiar creates it.
        if (carpeta.exists() && !carpeta.isDir())
            return QStringLiteral("%1 no es una carpeta.").arg(nativa(destino.carpeta));
        if (QFileInfo::exists(
                QDir(destino.carpeta).filePath(QString::fromLatin1(Connection::kCompanyFile))))
            return QStringLiteral("La carpeta %1 ya tiene una empresa: no se copia encima.")
                .arg(nativa(destino.carpeta));
    }
    return QString();
}

Resultado copiar(const Almacen &origen, const Almacen &destino, const Progreso &progreso) {
    // Runs the same checks itself, so any caller gets a refusal as a StoreError::State.
    const QString motivo = motivoRechazo(origen, destino);
    if (!motivo.isEmpty())
        throw StoreError(StoreError::State, motivo);
    // No program may work on a folder of either side meanwhile.
    std::shared_ptr<QLockFile> bloqueoOrigen, bloqueoDestino;
    // The locks live as long as these pointers, so they are released when copiar returns or
    // throws.
    if (!origen.enServidor())
        bloqueoOrigen = Connection::holdFolder(origen.carpeta);
    bool carpetaCreada = false;
    if (!destino.enServidor()) {
        if (!QFileInfo::exists(destino.carpeta)) {
            if (!QDir().mkpath(destino.carpeta))
                throw StoreError::engine(
                    QStringLiteral("No se puede crear la carpeta %1.").arg(nativa(destino.carpeta)),
                    QString());
            // Remembered so that a failed copy removes the folder it made.
            carpetaCreada = true;
        }
        try {
            bloqueoDestino = Connection::holdFolder(destino.carpeta);
        } catch (...) {
            if (carpetaCreada)
                QDir().rmdir(destino.carpeta);
            throw;
        }
    }
    try {
        const std::unique_ptr<Lector> l = lector(origen);
        std::unique_ptr<Escritor> e;
        if (destino.enServidor())
            e = std::make_unique<EscritorServidor>(destino.servidor, false);
        else
            e = std::make_unique<EscritorSqlite>(destino.carpeta);
        return copiarCon(*l, *e, progreso);
    } catch (...) {
        bloqueoDestino.reset();
        // QDir::rmdir removes the folder only if nothing is left in it.
        if (carpetaCreada)
            QDir().rmdir(destino.carpeta);
        throw;
    }
}

// Overwrites a server database's company from a folder's company file, without motivoRechazo's
// checks or a folder lock: the writer empties the known tables it finds and refills them, all in
// one transaction.
Resultado reemplazar(const QString &origen, const ServerParams &destino, const Progreso &progreso) {
    LectorSqlite l(QDir(origen).filePath(QString::fromLatin1(Connection::kCompanyFile)));
    EscritorServidor e(destino, true);
    return copiarCon(l, e, progreso);
}

// One line per table, then a total: two tables of 3 and 5 records end with "Total: 8 registros en
// 2 tablas."
QString resumen(const Resultado &resultado) {
    QString out;
    for (const CuentaTabla &c : resultado.tablas)
        out += QStringLiteral("%1: %2 registros en el origen, %3 en la copia\n")
                   .arg(c.tabla)
                   .arg(c.origen)
                   .arg(c.destino);
    out += QStringLiteral("Total: %1 registros en %2 tablas.")
               .arg(resultado.registros())
               .arg(resultado.tablas.size());
    return out;
}

// Returns 2 for wrong usage or an address that cannot be read, 1 when the copy is refused or
// fails, and 0 when it is done.
int lineaDeOrdenes(const QString &carpetaPrograma, const QStringList &argumentos,
                   QTextStream &salida, QTextStream &errores) {
    if (argumentos.size() != 2) {
        errores << "Uso: Velmora --copiar-empresa <origen> <destino>\n"
                   "  origen y destino: una carpeta de empresa (con datos.db) o la dirección de "
                   "una base de datos\n"
                   "  postgresql://usuario@servidor:puerto/basedatos "
                   "(postgresql:///basedatos?host=/carpeta/del/socket)\n";
        return 2;
    }
    QString error;
    const std::optional<Almacen> origen = leer(argumentos[0], &error);
    if (!origen) {
        errores << error << '\n';
        return 2;
    }
    const std::optional<Almacen> destino = leer(argumentos[1], &error);
    if (!destino) {
        errores << error << '\n';
        return 2;
    }
    // The program folder's lock is tried with no wait, and a stale time of 0 never treats a held
    // lock as stale, so a running program stops the command instead of being copied under.
    QLockFile bloqueo(QDir(carpetaPrograma).filePath(QString::fromLatin1(Connection::kLockFile)));
    bloqueo.setStaleLockTime(0);
    if (!bloqueo.tryLock(0)) {
        // LockFailedError means another process holds the lock; any other error means the lock
        // file could not be written.
        errores << (bloqueo.error() == QLockFile::LockFailedError
                        ? QStringLiteral("El programa está abierto en la carpeta %1: ciérrelo "
                                         "antes de copiar una empresa.\n")
                        : QStringLiteral("No se puede escribir en la carpeta del programa %1.\n"))
                       .arg(nativa(carpetaPrograma));
        return 1;
    }
    try {
        // A folder is written only where a company may be created: never the program's own
        // folders, another company's, the system's or the home folder.
        if (!destino->enServidor()) {
            const QString motivo = Empresas::motivoCreacionRechazada(
                destino->carpeta, 0, QString(), carpetaPrograma, Empresas::Empresa{});
            if (!motivo.isEmpty()) {
                errores << QStringLiteral("No se copia la empresa en la carpeta %1: %2\n")
                               .arg(nativa(destino->carpeta), motivo);
                return 1;
            }
        }
        // Checked here as well as in copiar so that a refusal is printed as a plain message with
        // code 1, not as a failed copy.
        const QString motivo = motivoRechazo(*origen, *destino);
        if (!motivo.isEmpty()) {
            errores << motivo << '\n';
            return 1;
        }
        const Resultado r =
            copiar(*origen, *destino, [&](const QString &tabla, qint64 hechos, qint64 total) {
                // Only the start of each table, when hechos is 0, is printed, with its record
                // count.
                if (hechos == 0) {
                    salida << QStringLiteral("%1 (%2 registros)…\n").arg(tabla).arg(total);
                    salida.flush();
                }
            });
        salida << resumen(r) << '\n'
               << QStringLiteral("Empresa copiada de %1 a %2.\n")
                      .arg(origen->descripcion(), destino->descripcion());
        return 0;
    } catch (const StoreError &e) {
        errores << QStringLiteral("No se ha podido copiar la empresa de %1 a %2: %3\n")
                       .arg(origen->descripcion(), destino->descripcion(), e.message());
        return 1;
    }
}

} // namespace CopiaAlmacen
