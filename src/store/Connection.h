#pragma once

#include "store/PgBackend.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLockFile;
class QSocketNotifier;
struct sqlite3;

// A cursor that keeps a statement stepped part-way between calls, so that moving on reads one
// more record instead of asking again. While such a statement is open the engine keeps the
// connection's read of the database: writes of other connections stay unseen, a write of this
// connection can fail as locked, and the journal cannot fold back into the database. The
// cursor registers with its connection, which tells it when to let go.
class HeldRead {
public:
    // Finishes the statement, keeping what reading on needs; called by the connection only,
    // after it has forgotten the cursor.
    virtual void letGo() = 0;

protected:
    ~HeldRead() = default;
};

// A named store connection. A company connection points at a company folder and opens the
// database "datos.db" inside it; other connections (the registry, "TT.DB") open one file.
// Tables and queries are opened on a connection and close when it closes.
class Connection : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCompanyFile = "datos.db";

    explicit Connection(const QString &name, QObject *parent = nullptr);
    ~Connection() override;

    QString name() const { return m_name; }

    // The folder of the company ("PATH" parameter of the connection).
    void setPath(const QString &folder);
    QString path() const { return m_path; }
    // A database file opened instead of a company folder.
    void setDatabaseFile(const QString &file) { m_file = file; }
    QString databaseFile() const;
    void setDriver(const QString &driver) { m_driver = driver; }
    QString driver() const { return m_driver; }
    void setAliasName(const QString &alias) { m_alias = alias; }
    // One program at a time works on a company: with this on, the first opening locks the
    // company folder (a lock file in it) until the connection points elsewhere or is destroyed,
    // closings in between included; opening a folder another program holds throws. Connections
    // of this program share the lock of a folder.
    void setFolderLock(bool on) { m_lockFolder = on; }
    static constexpr const char *kLockFile = "Velmora.lock";
    // Locks a company folder for this program, or shares the lock this program already holds;
    // the folder stays locked while a handle lives. Throws StoreError when another program
    // holds it or the lock file cannot be written.
    static std::shared_ptr<QLockFile> holdFolder(const QString &folder);
    // Called with a company folder, once it is locked and before its database opens, to finish
    // or undo what a kill interrupted there (a copy of the company being swapped in). False
    // when the folder could not be put right: the opening is refused.
    static void setFolderRecovery(std::function<bool(const QString &folder)> recover);
    QString aliasName() const { return m_alias; }
    // A database on a server instead of a folder or a file (see BACKENDS.md); only while
    // closed. Every connection of this program and of others to it may write at once.
    void setServer(const ServerParams &params) { m_serverParams = params; }
    const ServerParams &serverParams() const { return m_serverParams; }
    bool isPostgres() const { return m_serverParams.isSet(); }
    // The open server connection; throws when it is not open.
    std::shared_ptr<PgSession> server() const;

    // Opens the database. Throws StoreError when the folder or the file is missing or cannot be
    // opened; nothing is created on a failed open.
    void open();
    void close();
    bool isOpen() const { return m_db != nullptr || m_pg != nullptr; }
    // Open, opening it again when it was closed with its folder or file still set (after a
    // backup or a restore the next table to open connects again). Throws as open() does.
    bool ensureOpen();
    sqlite3 *handle() const { return m_db; }

    // The schemas this connection serves; a company connection serves every company table.
    const QList<const TableDef *> &tables() const { return m_tables; }
    void setTables(const QList<const TableDef *> &tables) { m_tables = tables; }
    const TableDef *tableDef(const QString &name) const;
    bool tableExists(const QString &sqlName) const;

    void exec(const QString &sql);
    // Creates tables missing from the open database, with their indexes and guards (their
    // triggers); inside a transaction, as part of it.
    void createTables(const QList<const TableDef *> &tables);
    // The records the last INSERT, UPDATE or DELETE changed.
    int changes() const;
    // A statement prepared once per connection; reset before each use, never held across calls.
    Statement &cached(const QString &sql);

    // Every change stored through this connection bumps its table's version (the engine tells
    // the connection of each row written), so that other cursors on the same table re-read at
    // their next move; no writer has to announce its changes.
    // By the table's SQL name as its schema spells it.
    quint64 version(const QString &sqlName) const { return m_versions.value(sqlName); }
    void touch(const QString &sqlName);
    void touchAll();

    int transactionDepth() const { return m_txDepth; }

    // Cursors that hold a statement part-way, from when they start holding it until they
    // finish it themselves. Outside a transaction of its own the connection makes them let go
    // before anything writes through it or a transaction begins, when its transaction ends,
    // when a cursor reads again and when control returns to the event loop; reading on then
    // starts a new read that sees what was stored meanwhile. Inside a transaction nothing is
    // let go: the transaction's own read holds anyway.
    void holdRead(HeldRead *cursor);
    void releaseRead(HeldRead *cursor);
    void letGoOfReads();
    // What a statement on `db` calls before it writes or begins a transaction.
    static void beforeWriting(sqlite3 *db);
    // What a statement on a server connection calls once it has run: the table it wrote, if
    // any, and the changes the server announced meanwhile.
    void afterServerStatement(const QString &writtenTable);
    // Reads the server's announcements of changed tables now.
    void readNotifications();

    // Creates a database file with the given tables and indexes (the template, the work tables).
    static void createDatabase(const QString &file, const QList<const TableDef *> &tables);
    static QList<const TableDef *> companySchema();
    // Copies the database `from` into the new file `to` through the engine's backup API, so that
    // the copy is one consistent database even while another program writes to `from`. The copy
    // keeps all its data in its one file and passes the engine's quick check; on any failure
    // `to` is removed and StoreError is thrown. `to` is synced to disk before this returns.
    static void copyDatabase(const QString &from, const QString &to);
    // Creates the company tables, their indexes, functions and change announcements in an
    // existing empty database of a server.
    static void createServerDatabase(const ServerParams &params,
                                     const QList<const TableDef *> &tables);

    // Persistent names for a folder. The company alias exists for the "Tablas" folder.
    static bool aliasExists(const QString &name);
    static void addAlias(const QString &name, const QString &folder);
    static QString aliasPath(const QString &name);
    static QStringList aliasNames();
    // Tells whether the SQLite driver is usable at all.
    static bool engineAvailable(QString *version = nullptr);

Q_SIGNALS:
    void aboutToClose();
    void opened();
    // Another program changed the table (by its SQL name in lower case) on the server; its
    // version has already moved on.
    void changedElsewhere(const QString &table);

private:
    friend class Transaction;
    static void registerFunctions(sqlite3 *db);
    static void rowChanged(void *self, int op, const char *database, const char *table,
                           long long rowid);
    static int authorize(void *self, int action, const char *table, const char *, const char *,
                         const char *);

    QString m_name;
    QString m_path;
    QString m_file;
    QString m_driver = QStringLiteral("STANDARD");
    QString m_alias;
    sqlite3 *m_db = nullptr;
    ServerParams m_serverParams;
    std::shared_ptr<PgSession> m_pg;
    QSocketNotifier *m_notifier = nullptr;
    bool m_lockFolder = false;
    std::shared_ptr<QLockFile> m_folderLock;
    QList<const TableDef *> m_tables;
    QHash<QString, quint64> m_versions;
    QHash<QString, std::shared_ptr<Statement>> m_cache;
    quint64 m_versionSeed = 0;
    QByteArray m_lastChanged; // the table of the last row written, and its key
    QString m_lastChangedKey;
    QByteArray m_droppedTable;
    int m_txDepth = 0;
    std::vector<HeldRead *> m_held;
    bool m_letGoPosted = false;
    mutable QSet<QString> m_tableNames;
    mutable bool m_tableNamesRead = false;
};
