/*
 * Opens and runs one company database, either a local SQLite file found by explicit file, alias
 * folder or folder path, or a PostgreSQL server session. A local open first holds a lock file in
 * the company folder, shared by every connection of this program on that folder. It then runs the
 * optional folder recovery callback and opens the existing file without creating it. After that it
 * registers Unicode UPPER, LOWER and IDENTITY_KEY, the row-change hook and the delete authorizer.
 * Each written table gets a fresh number from a running seed, so readers can tell data changed,
 * and close renews every table's number. Cursors holding reads are let go on the next event-loop
 * turn or before a write outside a transaction, and static helpers create and copy database files.
 */
#include "store/Connection.h"

#include "store/IdentityNumber.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace {

// Process-wide map from alias name to folder, built on first use and filled only by addAlias;
// databaseFile reads it when the connection has an alias.
QMap<QString, QString> &aliasTable() {
    static QMap<QString, QString> aliases;
    return aliases;
}

// SQLite's own UPPER and LOWER only know ASCII; names such as "Camión" must match "CAMIÓN".
void caseFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool upper) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    // The byte length is taken from the converted text, not the input, because a case change can
    // alter the UTF-8 length.
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because out is destroyed
    // when this function returns.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// Wrappers give sqlite3_create_function the plain callback signature it requires.
void upperFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    caseFunction(ctx, argc, argv, true);
}
void lowerFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    caseFunction(ctx, argc, argv, false);
}

// An identity number without letters or digits has no key: it equals no other.
void identityKeyFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray out =
        IdentityNumber::key(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    // An empty key becomes NULL, and NULL equals nothing in SQL comparisons and never collides in
    // a unique index.
    if (out.isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

// The table list starts as the whole company schema; tableDef and touchAll work only on this list.
Connection::Connection(const QString &name, QObject *parent)
    : QObject(parent), m_name(name), m_tables(companySchema()) {
    setObjectName(name);
}

// Closing here emits aboutToClose and takes the engine handle out of the handle registry while the
// object is still whole.
Connection::~Connection() {
    close();
}

void Connection::setPath(const QString &folder) {
    // Moving to another folder drops this connection's share of the old folder lock; the lock file
    // is freed only when no other connection holds the same pointer. Setting the same folder keeps
    // it.
    if (folder != m_path)
        m_folderLock.reset();
    m_path = folder;
}

namespace {
// The folders this program holds, by their resolved path, so that its connections share them.
QHash<QString, std::weak_ptr<QLockFile>> &heldFolders() {
    // Weak pointers keep the map from holding a lock alive: when the last connection drops its
    // shared pointer, the QLockFile is destroyed and unlocks.
    static QHash<QString, std::weak_ptr<QLockFile>> held;
    return held;
}

// The connections by their engine handle, for statements that know only the handle.
struct Handles {
    // Guards byHandle, which open and close write and beforeWriting reads.
    QMutex mutex;
    QHash<sqlite3 *, Connection *> byHandle;
};
Handles &handles() {
    static Handles h;
    return h;
}

// Optional callback run on each locked local open, with the folder; returning false stops the
// open.
std::function<bool(const QString &)> &folderRecovery() {
    static std::function<bool(const QString &)> recover;
    return recover;
}
} // namespace

void Connection::setFolderRecovery(std::function<bool(const QString &)> recover) {
    folderRecovery() = std::move(recover);
}

std::shared_ptr<QLockFile> Connection::holdFolder(const QString &folder) {
    // canonicalFilePath resolves links and ".." and is empty for a missing path, so two spellings
    // of one folder share one lock and a missing folder fails here.
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (key.isEmpty() || !QFileInfo(key).isDir())
        throw StoreError(
            StoreError::NotFound,
            QStringLiteral("No existe la carpeta %1.").arg(QDir::toNativeSeparators(folder)));
    // Another connection of this program already holds the folder, so its lock is shared instead
    // of taken twice.
    if (std::shared_ptr<QLockFile> held = heldFolders().value(key).lock())
        return held;
    auto lock = std::make_shared<QLockFile>(QDir(key).filePath(QLatin1String(kLockFile)));
    // Never stale by age: only a lock whose program is gone is taken over.
    lock->setStaleLockTime(0);
    // A zero timeout means no waiting: a folder held elsewhere fails at once.
    if (!lock->tryLock(0)) {
        const QString carpeta = QDir::toNativeSeparators(folder);
        // LockFailedError means another process holds the lock; its pid, host and program name go
        // into the error detail.
        if (lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString equipo, programa;
            lock->getLockInfo(&pid, &equipo, &programa);
            throw StoreError::engine(
                QStringLiteral("La empresa de la carpeta %1 está abierta en otro programa. "
                               "Ciérrelo antes de abrirla aquí.")
                    .arg(carpeta),
                QStringLiteral("%1 (proceso %2 en el equipo %3)")
                    .arg(programa)
                    .arg(pid)
                    .arg(equipo));
        }
        // Any other lock failure is reported as missing write permission, with the lock file name
        // as detail.
        throw StoreError::engine(
            QStringLiteral("No hay permiso para escribir en la carpeta de la empresa %1.")
                .arg(carpeta),
            lock->fileName());
    }
    // Only a weak reference is stored; the caller's shared pointer decides how long the lock
    // lives.
    heldFolders().insert(key, lock);
    return lock;
}

// Pointers to the schema's own entries, so tableDef can test membership by identity.
QList<const TableDef *> Connection::companySchema() {
    QList<const TableDef *> out;
    for (const TableDef &t : Schema::companyTables())
        out << &t;
    return out;
}

QString Connection::databaseFile() const {
    if (!m_file.isEmpty())
        return m_file;
    // An explicit file wins, then the alias folder, then the folder path; for example alias X
    // mapped to folder F gives F/kCompanyFile.
    const QString folder = m_alias.isEmpty() ? m_path : aliasPath(m_alias);
    return QDir(folder).filePath(QString::fromLatin1(kCompanyFile));
}

void Connection::registerFunctions(sqlite3 *db) {
    // Deterministic functions may be used in indexes; registering UPPER and LOWER with one
    // argument replaces the built-in ones on this handle only.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "UPPER", 1, flags, nullptr, upperFunction, nullptr, nullptr);
    sqlite3_create_function(db, "LOWER", 1, flags, nullptr, lowerFunction, nullptr, nullptr);
    sqlite3_create_function(db, "IDENTITY_KEY", 1, flags, nullptr, identityKeyFunction, nullptr,
                            nullptr);
}

void Connection::open() {
    if (isOpen())
        return;
    // Server sessions skip every file check and the folder lock.
    if (isPostgres()) {
        auto session = std::make_shared<PgSession>(m_serverParams);
        m_pg = std::move(session);
        // Changes of other computers arrive while this program waits for the user.
        m_notifier = new QSocketNotifier(m_pg->socket(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Connection::readNotifications);
        Q_EMIT opened();
        return;
    }
    const QString file = databaseFile();
    // Folder checks apply only when the file is found through a folder or alias, not an explicit
    // file.
    if (m_file.isEmpty()) {
        const QString folder = QFileInfo(file).absolutePath();
        if (m_path.isEmpty() && m_alias.isEmpty())
            throw StoreError(StoreError::NotFound,
                             QStringLiteral("No se ha indicado la carpeta de la empresa."));
        if (!QFileInfo(folder).isDir())
            throw StoreError(
                StoreError::NotFound,
                QStringLiteral("No existe la carpeta %1.").arg(QDir::toNativeSeparators(folder)));
    }
    if (!QFileInfo(file).isFile())
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("No se encuentra el fichero de datos %1.")
                             .arg(QDir::toNativeSeparators(file)));
    if (m_file.isEmpty()) {
        // The engine would take an empty company file for a new database and write into it.
        if (QFileInfo(file).size() == 0)
            throw StoreError::engine(
                QStringLiteral("La base de datos está dañada: restaure la "
                               "última copia de seguridad."),
                QStringLiteral("%1: el fichero está vacío").arg(QDir::toNativeSeparators(file)));
    }

    if (m_lockFolder && m_file.isEmpty()) {
        const QString folder = QFileInfo(file).absolutePath();
        // The lock survives close and reopen; it is taken again only after setPath dropped it.
        if (!m_folderLock)
            m_folderLock = holdFolder(folder);
        // Recovery runs while the lock is held, so no other program honouring the lock opens the
        // folder meanwhile.
        if (folderRecovery() && !folderRecovery()(folder))
            throw StoreError::engine(
                QStringLiteral("La carpeta de la empresa %1 tiene una copia de seguridad a medio "
                               "sustituir que no se ha podido completar.")
                    .arg(QDir::toNativeSeparators(folder)),
                QString());
        // Said before the engine fails on its journal with a reason nobody can act on.
        if (!QFileInfo(file).isWritable())
            throw StoreError::engine(QStringLiteral("No hay permiso para escribir en el fichero "
                                                    "de datos %1.")
                                         .arg(QDir::toNativeSeparators(file)),
                                     QString());
    }

    // Never created here: a company that is not there must not come back empty.
    const QByteArray path = QFile::encodeName(file);
    // No SQLITE_OPEN_CREATE flag: a missing file fails instead of becoming a new empty database.
    const int rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // The engine may return a handle even on failure; m_db is cleared first so the connection
        // does not count as open, and the handle is closed only after its error text is read.
        sqlite3 *db = m_db;
        m_db = nullptr;
        try {
            throwSqliteError(db, rc, QString());
        } catch (const StoreError &e) {
            sqlite3_close_v2(db);
            throw StoreError::engine(e.cause(), QDir::toNativeSeparators(file) +
                                                    QStringLiteral(": ") + e.detail());
        }
    }
    {
        // Registered before any statement runs, so beforeWriting can find this connection from the
        // handle.
        QMutexLocker lock(&handles().mutex);
        handles().byHandle.insert(m_db, this);
    }
    registerFunctions(m_db);
    // The update hook feeds rowChanged with every written row; the authorizer forces DELETE to go
    // row by row so that hook sees each one.
    sqlite3_update_hook(m_db, &Connection::rowChanged, this);
    sqlite3_set_authorizer(m_db, &Connection::authorize, this);
    // A locked database is retried for up to 5000 ms before the engine reports busy.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        // Readers and the writer do not block each other: another program can write while a
        // window of this one holds a read open. The journal folds back into the database file
        // when the last connection closes.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // FULL syncs the journal on each commit, so a committed change survives a power cut.
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // A file that is not a database fails here rather than at the first table.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const StoreError &e) {
        // close undoes the registry entry and the handle; the error is rethrown with the file path
        // in its detail.
        close();
        throw StoreError::engine(e.cause(), QDir::toNativeSeparators(file) + QStringLiteral(": ") +
                                                e.detail());
    } catch (...) {
        close();
        throw;
    }
    Q_EMIT opened();
}

// Returns false only when there is nothing to open: no folder, no file and no server; otherwise
// open may still throw.
bool Connection::ensureOpen() {
    if (isOpen())
        return true;
    if (m_path.isEmpty() && m_file.isEmpty() && !isPostgres())
        return false;
    open();
    return true;
}

void Connection::close() {
    if (!isOpen())
        return;
    // Emitted while still open, so listeners can still use the connection.
    Q_EMIT aboutToClose();
    m_cache.clear();
    m_tableNamesRead = false;
    m_txDepth = 0;
    // Held cursors are forgotten without being let go.
    m_held.clear();
    if (m_pg) {
        delete m_notifier;
        m_notifier = nullptr;
        // Statements still held by cursors end with their cursors; the session waits for them.
        m_pg.reset();
        // Every table gets a new version, so anything keyed on versions reads again after a
        // reopen.
        touchAll();
        return;
    }
    {
        QMutexLocker lock(&handles().mutex);
        handles().byHandle.remove(m_db);
    }
    // Statements still held by cursors end with their cursors; the handle waits for them.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    touchAll();
}

const TableDef *Connection::tableDef(const QString &name) const {
    const TableDef *def = Schema::find(name);
    // A table of the schema that is not in this connection's list counts as unknown.
    if (def && m_tables.contains(def))
        return def;
    return nullptr;
}

bool Connection::tableExists(const QString &sqlName) const {
    if (!isOpen())
        return false;
    // Names are read once and cached until exec or createTables resets the flag; the comparison is
    // on lower case, so "Clientes" matches "clientes".
    if (!m_tableNamesRead && m_pg) {
        m_tableNames.clear();
        for (const QString &t : m_pg->tableNames())
            m_tableNames.insert(t);
        m_tableNamesRead = true;
    }
    if (!m_tableNamesRead) {
        m_tableNames.clear();
        Statement st(m_db,
                     QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type='table'"));
        while (st.step())
            m_tableNames.insert(st.column(0).toString());
        m_tableNamesRead = true;
    }
    return m_tableNames.contains(sqlName.toLower());
}

void Connection::exec(const QString &sql) {
    if (!isOpen())
        throw StoreError(StoreError::State, QStringLiteral("La base de datos no está abierta."));
    // Any statement may create or drop a table, so the cached name list is dropped.
    m_tableNamesRead = false;
    if (m_pg) {
        // When guard yields statements, they run instead of the translated one.
        if (const QStringList guard = PgSql::guard(sql); !guard.isEmpty()) {
            for (const QString &s : guard)
                m_pg->execRaw(s.toUtf8());
            return;
        }
        const PgSql t = PgSql::translate(sql);
        // A write outside a transaction lets go of held reads first, so they do not hold back the
        // write.
        if (t.writes && !m_txDepth)
            letGoOfReads();
        m_pg->execRaw(t.sql.toUtf8());
        // Servers have no update hook, so the written table is touched here.
        afterServerStatement(t.writes ? t.writtenTable : QString());
        return;
    }
    // SQLite writes renew versions through rowChanged, so nothing is touched here.
    Statement st(m_db, sql);
    st.exec();
}

void Connection::createTables(const QList<const TableDef *> &tables) {
    if (!isOpen())
        throw StoreError(StoreError::State, QStringLiteral("La base de datos no está abierta."));
    m_tableNamesRead = false;
    if (m_pg) {
        m_pg->createSchema(tables);
        return;
    }
    // Per table: table first, then its indexes and triggers, which need the table to exist.
    for (const TableDef *t : tables) {
        exec(t->createSql());
        for (const QString &sql : t->createIndexSql())
            exec(sql);
        for (const QString &sql : t->triggers)
            exec(sql);
    }
}

int Connection::changes() const {
    if (m_pg)
        return m_pg->changes;
    // Zero when closed.
    return m_db ? sqlite3_changes(m_db) : 0;
}

std::shared_ptr<PgSession> Connection::server() const {
    if (!m_pg)
        throw StoreError(StoreError::State, QStringLiteral("La base de datos no está abierta."));
    return m_pg;
}

void Connection::afterServerStatement(const QString &writtenTable) {
    if (!writtenTable.isEmpty())
        touch(writtenTable);
    readNotifications();
}

void Connection::readNotifications() {
    if (!m_pg)
        return;
    // Every notified table is touched; only those flagged as coming from elsewhere also emit
    // changedElsewhere.
    for (const auto &[table, elsewhere] : m_pg->takeNotifications()) {
        touch(table);
        if (elsewhere)
            Q_EMIT changedElsewhere(table);
    }
}

void Connection::createServerDatabase(const ServerParams &params,
                                      const QList<const TableDef *> &tables) {
    // Builds the schema through its own session, apart from any open connection.
    PgSession(params).createSchema(tables);
}

// One statement per exact SQL text; two callers asking for the same text get the same object, so
// one must be done before the same SQL is asked for again.
Statement &Connection::cached(const QString &sql) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.insert(sql, std::make_shared<Statement>(*this, sql));
    Statement &st = *it.value();
    // Reset so the returned statement starts from its first row.
    st.reset();
    return st;
}

void Connection::holdRead(HeldRead *cursor) {
    m_held.push_back(cursor);
    // One queued call per event-loop turn: three holdRead calls in one turn post a single let-go.
    if (m_letGoPosted)
        return;
    m_letGoPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_letGoPosted = false;
            letGoOfReads();
        },
        Qt::QueuedConnection);
}

// Removal swaps with the last entry, so order is not kept; an unknown cursor is ignored.
void Connection::releaseRead(HeldRead *cursor) {
    const auto it = std::find(m_held.begin(), m_held.end(), cursor);
    if (it == m_held.end())
        return;
    *it = m_held.back();
    m_held.pop_back();
}

void Connection::letGoOfReads() {
    if (m_held.empty() || !isOpen())
        return;
    // Inside a transaction the cursors stay listed until a later call.
    if (m_pg ? m_pg->inTransaction() : !sqlite3_get_autocommit(m_db))
        return;
    // Moved out first, so a letGo that calls releaseRead or holdRead works on the emptied list,
    // not the one being walked.
    const std::vector<HeldRead *> held = std::move(m_held);
    m_held.clear();
    for (HeldRead *cursor : held)
        cursor->letGo();
}

// Called with only the engine handle; the lookup runs under the mutex and the let-go outside it.
void Connection::beforeWriting(sqlite3 *db) {
    Connection *c = nullptr;
    {
        QMutexLocker lock(&handles().mutex);
        c = handles().byHandle.value(db);
    }
    if (c)
        c->letGoOfReads();
}

void Connection::touch(const QString &sqlName) {
    // Each touch takes a number larger than any given before: with seed 7 the table gets 8.
    m_versions[sqlName.toLower()] = ++m_versionSeed;
}

void Connection::rowChanged(void *self, int, const char *, const char *table, long long) {
    auto *c = static_cast<Connection *>(self);
    // Most rows written follow one of the same table.
    if (c->m_lastChanged != table) {
        c->m_lastChanged = table;
        c->m_lastChangedKey = QString::fromUtf8(table).toLower();
    }
    c->m_versions[c->m_lastChangedKey] = ++c->m_versionSeed;
}

// A DELETE without WHERE would empty a table without telling the hook of each row: ignoring the
// delete at this check makes the engine delete row by row. The engine's own schema table, and a
// table being dropped (whose drop asks about deleting it), are left alone.
int Connection::authorize(void *self, int action, const char *table, const char *, const char *,
                          const char *) {
    auto *c = static_cast<Connection *>(self);
    // A dropped table is noted, because dropping it asks about deleting it next; that one check
    // passes and clears the note.
    if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) {
        c->m_droppedTable = table;
        return SQLITE_OK;
    }
    if (action != SQLITE_DELETE || !table || std::strncmp(table, "sqlite_", 7) == 0)
        return SQLITE_OK;
    if (c->m_droppedTable == table) {
        c->m_droppedTable.clear();
        return SQLITE_OK;
    }
    // SQLITE_IGNORE on a DELETE makes the engine delete row by row, as the note above says.
    return SQLITE_IGNORE;
}

void Connection::touchAll() {
    for (const TableDef *t : m_tables)
        touch(t->sqlName);
}

void Connection::createDatabase(const QString &file, const QList<const TableDef *> &tables) {
    // Folders are created as needed, and the tables and indexes go in one transaction; an error
    // closes without COMMIT, which rolls them back, though the file stays.
    QDir().mkpath(QFileInfo(file).absolutePath());
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // Without a handle the result code is the only text.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::number(rc);
        sqlite3_close(db);
        throw StoreError(StoreError::Database,
                         QStringLiteral("No se puede crear %1: %2").arg(file, text));
    }
    try {
        Statement(db, QStringLiteral("BEGIN")).exec();
        for (const TableDef *t : tables) {
            Statement(db, t->createSql()).exec();
            for (const QString &sql : t->createIndexSql())
                Statement(db, sql).exec();
        }
        Statement(db, QStringLiteral("COMMIT")).exec();
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void Connection::copyDatabase(const QString &from, const QString &to) {
    const auto removeCopy = [&to] {
        // The target and any journal files are removed before copying and after any failure, so no
        // part of an old or broken copy remains.
        for (const char *resto : {"", "-journal", "-wal", "-shm"})
            QFile::remove(to + QString::fromLatin1(resto));
    };
    if (!QFileInfo(from).isFile())
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("No se encuentra el fichero de datos %1.")
                             .arg(QDir::toNativeSeparators(from)));
    removeCopy();
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close_v2(source);
        sqlite3_close_v2(target);
        source = target = nullptr;
    };
    try {
        // The source is opened read-only with a busy wait, so a copy can run while this program
        // holds it.
        int rc = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY,
                                 nullptr);
        if (rc != SQLITE_OK)
            throwSqliteError(source, rc, QDir::toNativeSeparators(from));
        sqlite3_busy_timeout(source, 5000);
        rc = sqlite3_open_v2(QFile::encodeName(to).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            throwSqliteError(target, rc, QDir::toNativeSeparators(to));
        Statement(target, QStringLiteral("PRAGMA synchronous=FULL")).exec();
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
        if (!backup)
            throwSqliteError(target, sqlite3_errcode(target), QDir::toNativeSeparators(to));
        do {
            // -1 copies every page in one step; busy or locked retries after 50 ms until done or
            // failed.
            rc = sqlite3_backup_step(backup, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(50);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            throwSqliteError(target, sqlite3_errcode(target) ? sqlite3_errcode(target) : rc,
                             QDir::toNativeSeparators(from));
        // A copy is a single file that can travel alone.
        Statement(target, QStringLiteral("PRAGMA journal_mode=DELETE")).exec();
        Statement check(target, QStringLiteral("PRAGMA quick_check"));
        const QString verdict = check.step() ? check.column(0).toString() : QString();
        // The check statement ends here; otherwise sqlite3_close_v2 would keep the target open
        // until it ended.
        check = Statement();
        // Anything but "ok", including an empty result, treats the copy as damaged.
        if (verdict != QLatin1String("ok"))
            throw StoreError::engine(
                QStringLiteral("La base de datos está dañada: restaure la última copia de "
                               "seguridad."),
                QDir::toNativeSeparators(from) + QStringLiteral(": ") + verdict);
        closeBoth();
    } catch (...) {
        closeBoth();
        removeCopy();
        throw;
    }
}

bool Connection::aliasExists(const QString &name) {
    return aliasTable().contains(name);
}

void Connection::addAlias(const QString &name, const QString &folder) {
    aliasTable().insert(name, folder);
}

QStringList Connection::aliasNames() {
    QStringList nombres = aliasTable().keys();
    // Sorted without regard to case.
    nombres.sort(Qt::CaseInsensitive);
    return nombres;
}

QString Connection::aliasPath(const QString &name) {
    return aliasTable().value(name);
}

bool Connection::engineAvailable(QString *version) {
    // The calls the store relies on: the backup API, WAL and extended error codes.
    if (sqlite3_libversion_number() < 3022000)
        return false;
    if (version)
        *version = QString::fromLatin1(sqlite3_libversion());
    return true;
}
