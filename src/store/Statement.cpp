/*
 * Wraps one prepared statement that runs either on SQLite through a raw sqlite3_stmt or on a
 * server backend through a PgStatement; whichever of m_stmt or m_pg is set decides the path, and
 * most methods check m_pg first and forward to it. Values go in through toStorage, so dates become
 * ISO text and booleans 0/1. They come back raw through column, or typed through columnAs, which
 * falls back to fromStorage. Before a write outside a transaction, step ends the reads held by the
 * connection's cursors. SQLite failures end in throwSqliteError, which maps extended codes to
 * StoreError kinds with a Spanish message for the user.
 */
#include "store/Statement.h"

#include "store/Connection.h"
#include "store/Dates.h"
#include "store/PgBackend.h"
#include "store/StoreError.h"

#include <QDate>
#include <QDateTime>
#include <cerrno>
#include <sqlite3.h>

namespace {

// The statement as a detail line: its beginning, on one line.
QString statementText(const QString &sql) {
    // After whitespace is collapsed, a statement longer than 200 characters is cut to its first
    // 200 and ends with an ellipsis, so a long statement does not flood the error detail.
    constexpr int kMaximo = 200;
    const QString simple = sql.simplified();
    return simple.size() <= kMaximo ? simple : simple.left(kMaximo) + QStringLiteral("…");
}

// What happened, in the words of a person who has to do something about it.
QString causeOf(int primary, int systemErrno) {
    // The system's own reason says more than "I/O error" (it is only meaningful after one).
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        // Only a disk-full or quota reason relabels the error as full, and only an access,
        // permission or read-only file system reason relabels it as read-only; any other errno
        // keeps the I/O or can't-open wording. For example, SQLITE_IOERR with ENOSPC yields the
        // no-space message.
        if (systemErrno == ENOSPC || systemErrno == EDQUOT)
            primary = SQLITE_FULL;
        else if (systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS)
            primary = SQLITE_READONLY;
    }
    // Receives primary codes only, since the caller masks off the extended part; any code not
    // listed gets the generic database message.
    switch (primary) {
    case SQLITE_FULL:
        return QStringLiteral("No queda espacio libre en el disco para guardar los datos.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("La base de datos está dañada: restaure la última copia de "
                              "seguridad.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("La base de datos está bloqueada por otro programa. Espere un "
                              "momento y vuelva a intentarlo.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("No hay permiso para escribir en la base de datos.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("No se puede abrir el fichero de la base de datos.");
    case SQLITE_IOERR:
        return QStringLiteral("No se ha podido leer o escribir en el disco.");
    default:
        return QStringLiteral("Error de la base de datos.");
    }
}

} // namespace

// With a handle, the extended code and the connection's own message are used, because rc alone
// lacks the constraint subtype; without one, only rc and SQLite's generic text for it are
// available.
void throwSqliteError(sqlite3 *db, int rc, const QString &context) {
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const QString text =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // Unique and primary-key violations become KeyViolation, and NOT NULL failures become
    // RequiredField, both carrying the engine text but not the statement; every other failure,
    // other constraint kinds included, becomes a Database error.
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw StoreError(StoreError::KeyViolation,
                         QStringLiteral("Violación de clave: ya existe un registro con ese valor "
                                        "(%1).")
                             .arg(text));
    if (ext == SQLITE_CONSTRAINT_NOTNULL)
        throw StoreError(StoreError::RequiredField,
                         QStringLiteral("Falta un valor obligatorio (%1).").arg(text));
    QString detail = text;
    if (!context.isEmpty())
        detail += QStringLiteral(" [%1]").arg(statementText(context));
    // Masking with 0xff turns an extended code back into its primary one, for example
    // SQLITE_IOERR_WRITE into SQLITE_IOERR, so the switch in causeOf matches it; the system errno
    // is read only when a handle exists.
    throw StoreError::engine(causeOf(ext & 0xff, db ? sqlite3_system_errno(db) : 0), detail);
}

// Prepares at once on the given handle; m_conn stays null, which the SQLite path of step never
// needs.
Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db), m_sql(sql) {
    prepareSqlite(sql);
}

// A server connection gets a PgStatement and keeps the connection pointer, which step uses to
// release reads and report writes; m_db and m_stmt stay null there. A SQLite connection that is
// not open throws State before anything is prepared.
Statement::Statement(Connection &connection, const QString &sql) : m_sql(sql) {
    if (connection.isPostgres()) {
        m_pg = std::make_unique<PgStatement>(connection.server(), sql);
        m_conn = &connection;
        return;
    }
    m_db = connection.handle();
    if (!m_db)
        throw StoreError(StoreError::State, QStringLiteral("La base de datos no está abierta."));
    prepareSqlite(sql);
}

void Statement::prepareSqlite(const QString &sql) {
    sqlite3 *db = m_db;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // m_stmt is cleared before throwing, so the object never holds a handle from a failed
        // prepare.
        m_stmt = nullptr;
        throwSqliteError(db, rc, sql);
    }
    // The engine counts BEGIN and SAVEPOINT as reading only, yet a transaction begun while a
    // read is held would start from that read.
    qsizetype from = 0;
    // The first word is found by skipping leading whitespace and taking the run of letters that
    // follows; for example, "  begin immediate" gives "begin", which counts as a write in any
    // letter case.
    while (from < sql.size() && sql[from].isSpace())
        ++from;
    qsizetype to = from;
    while (to < sql.size() && sql[to].isLetter())
        ++to;
    const QStringView first = QStringView(sql).mid(from, to - from);
    // m_stmt can be null even after SQLITE_OK when the text holds no statement, hence the check
    // before asking whether it only reads.
    m_writes = (m_stmt && !sqlite3_stmt_readonly(m_stmt)) ||
               first.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0 ||
               first.compare(QLatin1String("SAVEPOINT"), Qt::CaseInsensitive) == 0;
}

// A moved-from or failed object holds no statement, so nothing is finalized for it.
Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// Only m_stmt is cleared in the source; m_pg is left empty by the move, so the source's destructor
// releases nothing.
Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql)),
      m_writes(other.m_writes), m_pg(std::move(other.m_pg)), m_conn(other.m_conn) {
    other.m_stmt = nullptr;
}

// The statement this object held is finalized before it takes over the other's; any old
// PgStatement is released by the unique_ptr assignment.
Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        m_writes = other.m_writes;
        m_pg = std::move(other.m_pg);
        m_conn = other.m_conn;
        other.m_stmt = nullptr;
    }
    return *this;
}

// Rewinds the statement and also sets every parameter back to null, so each new run must bind its
// values again.
void Statement::reset() {
    if (m_pg) [[unlikely]]
        return m_pg->reset();
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// Null or invalid values become null. A QDateTime keeps only its date, so the time is dropped.
// Every integer type widens to qint64, which bind sends as an integer. Any other type goes as its
// string form.
QVariant Statement::toStorage(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return Dates::toIso(value.toDate());
    case QMetaType::QDateTime:
        return Dates::toIso(value.toDateTime().date());
    case QMetaType::Bool:
        return qint64(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return value.toString();
    }
}

// Converts back for a field type; Short, Long and AutoInc narrow to int, so a stored value beyond
// int range is truncated. A type not listed returns the stored value unchanged.
QVariant Statement::fromStorage(const QVariant &stored, FieldType type) {
    if (stored.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Date:
        return Dates::fromIso(stored.toString());
    case FieldType::Logical:
        return stored.toLongLong() != 0;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return int(stored.toLongLong());
    case FieldType::Number:
    case FieldType::Money:
        return stored.toDouble();
    case FieldType::Text:
    case FieldType::Memo:
        return stored.toString();
    }
    return stored;
}

// Dispatches on the type toStorage produced: null, qint64, double, or otherwise UTF-8 text.
// SQLITE_TRANSIENT makes SQLite copy the text, since the local byte array dies at the end of the
// block. A position out of range fails and is thrown through throwSqliteError.
void Statement::bind(int position, const QVariant &value) {
    const QVariant v = toStorage(value);
    if (m_pg) [[unlikely]]
        return m_pg->bind(position, v);
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, position);
    } else if (v.typeId() == QMetaType::LongLong) {
        rc = sqlite3_bind_int64(m_stmt, position, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        rc = sqlite3_bind_double(m_stmt, position, v.toDouble());
    } else {
        const QByteArray utf8 = v.toString().toUtf8();
        rc = sqlite3_bind_text(m_stmt, position, utf8.constData(), int(utf8.size()),
                               SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc, m_sql);
}

void Statement::bind(const QString &name, const QVariant &value) {
    // A name without a leading colon gets one, so "id" and ":id" reach the same parameter;
    // position 0 means there is no such name, reported with the name as the caller wrote it.
    const QByteArray key = (name.startsWith(':') ? name : ':' + name).toUtf8();
    const int position = m_pg ? m_pg->bindIndex(QString::fromUtf8(key))
                              : sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (position == 0)
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("La consulta no tiene el parámetro %1.").arg(name));
    bind(position, value);
}

// Binds to consecutive positions from first; for example, first 3 with two values fills positions
// 3 and 4. An empty list binds nothing.
void Statement::bindAll(const QVariantList &values, int first) {
    for (int i = 0; i < values.size(); ++i)
        bind(first + i, values[i]);
}

int Statement::parameterCount() const {
    if (m_pg) [[unlikely]]
        return m_pg->parameterCount();
    return sqlite3_bind_parameter_count(m_stmt);
}

QString Statement::parameterName(int position) const {
    if (m_pg) [[unlikely]]
        return m_pg->parameterName(position);
    const char *n = sqlite3_bind_parameter_name(m_stmt, position);
    return n ? QString::fromUtf8(n) : QString();
}

// On the server path, only the first step of a run may release reads and always reports to the
// connection; later steps just fetch rows. A writing statement outside any transaction calls
// letGoOfReads first. Afterwards the connection is told the table written, or an empty name when
// the statement only reads.
bool Statement::step() {
    if (m_pg) [[unlikely]] {
        if (m_pg->hasRun())
            return m_pg->step();
        if (m_pg->writes() && !m_conn->transactionDepth())
            m_conn->letGoOfReads();
        const bool row = m_pg->step();
        m_conn->afterServerStatement(m_pg->writes() ? m_pg->writtenTable() : QString());
        return row;
    }
    // A write outside a transaction first ends the reads that cursors of the connection hold
    // between calls: one taken before another connection wrote would make it fail as locked.
    if (m_writes && sqlite3_get_autocommit(m_db))
        Connection::beforeWriting(m_db);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement is rewound before the error leaves, so the caller can bind and step it again.
    sqlite3_reset(m_stmt);
    throwSqliteError(m_db, rc, m_sql);
}

// Runs to completion and discards any rows it produces.
void Statement::exec() {
    while (step()) {
    }
}

int Statement::columnCount() const {
    if (m_pg) [[unlikely]]
        return m_pg->columnCount();
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnName(i);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString Statement::columnTable(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnTable(i);
    const char *t = sqlite3_column_table_name(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

QString Statement::columnOrigin(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnOrigin(i);
    const char *t = sqlite3_column_origin_name(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

QVariant Statement::column(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->column(i);
    // BLOB columns reach the default branch as well and are read as UTF-8 text.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, i);
    case SQLITE_NULL:
        return QVariant();
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i));
    }
    }
}

double Statement::columnDouble(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnDouble(i);
    return sqlite3_column_double(m_stmt, i);
}
qint64 Statement::columnInt64(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnInt64(i);
    return sqlite3_column_int64(m_stmt, i);
}
bool Statement::columnIsNull(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnIsNull(i);
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}
// SQLite converts a non-text value to text for this call, so an integer 42 yields "42"; a null
// yields an empty view.
QByteArrayView Statement::columnUtf8(int i) const {
    if (m_pg) [[unlikely]]
        return m_pg->columnUtf8(i);
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}

// Fast paths read the native value when the stored type already suits the field; any mismatch,
// such as an integer read as Text, breaks out to fromStorage on the generic column value.
QVariant Statement::columnAs(int i, FieldType type) const {
    if (m_pg) [[unlikely]]
        return fromStorage(m_pg->column(i), type);
    const int t = sqlite3_column_type(m_stmt, i);
    if (t == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        if (t == SQLITE_TEXT)
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                     sqlite3_column_bytes(m_stmt, i));
        break;
    case FieldType::Date:
        // Accepts only 10 bytes with dashes at offsets 4 and 7 and digits everywhere else: offsets
        // 0–3 give the year, 5–6 the month and 8–9 the day. An out-of-range month or day gives an
        // invalid QDate rather than the fallback.
        if (t == SQLITE_TEXT && sqlite3_column_bytes(m_stmt, i) == 10) {
            const auto *c = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            auto d = [c](int k) { return c[k] - '0'; };
            bool digits = c[4] == '-' && c[7] == '-';
            for (int k : {0, 1, 2, 3, 5, 6, 8, 9})
                digits = digits && c[k] >= '0' && c[k] <= '9';
            if (digits)
                return QDate(d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3), d(5) * 10 + d(6),
                             d(8) * 10 + d(9));
        }
        break;
    case FieldType::Number:
    case FieldType::Money:
        if (t == SQLITE_FLOAT || t == SQLITE_INTEGER)
            return sqlite3_column_double(m_stmt, i);
        break;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        // The 64-bit value is truncated to int, as in fromStorage.
        if (t == SQLITE_INTEGER)
            return int(sqlite3_column_int64(m_stmt, i));
        break;
    case FieldType::Logical:
        if (t == SQLITE_INTEGER)
            return sqlite3_column_int64(m_stmt, i) != 0;
        break;
    }
    return fromStorage(column(i), type);
}
