#pragma once

#include "store/Schema.h"
#include "store/StoreError.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

struct pg_conn;
struct pg_result;

// Where a company lives when it lives on a database server. The password is never kept in the
// configuration: libpq reads ~/.pgpass, or the opening asks for it.
struct ServerParams {
    QString host; // a host name, or the folder of a Unix socket
    int port = 5432;
    QString database;
    QString user;
    QString password; // for this session only

    bool isSet() const { return !database.isEmpty(); }
};

// Why a connection to the server could not be made, for the opening to act on: a password to
// ask for (again), or a plain refusal.
class PgConnectError : public StoreError {
public:
    enum Reason { Unreachable, PasswordNeeded, WrongPassword, NoDatabase, Other };
    PgConnectError(Reason reason, const StoreError &error) : StoreError(error), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// SQL written for the embedded engine, as the server reads it: `?`, `?N` and `:name` become
// `$n`, `IS ?` compares with nulls as equal, LIKE ignores letter case, ascending orders put
// nulls first, names are folded to lower case (the server's tables are made in lower case).
struct PgSql {
    QString sql;
    int parameters = 0;
    QStringList names;               // by position - 1: ":name", or empty for `?`
    QHash<QString, QString> aliases; // a column alias in lower case -> as written
    bool writes = false;             // INSERT, UPDATE, DELETE
    QString writtenTable;            // the table it writes, in lower case
    // Where a parameter is only tested for null (`? IS [NOT] NULL`) the server cannot tell its
    // type; the statement learns it from the parameter's other uses (see PgStatement).
    struct NullTest {
        qsizetype offset; // of `$n` in sql
        qsizetype length;
    };
    QList<NullTest> nullTests;
    QSet<int> typedParameters; // positions used at least once outside a null test
    static PgSql translate(const QString &sql);
    // A guard trigger of the embedded engine (`BEFORE … [WHEN …] BEGIN SELECT RAISE(ABORT,
    // 'text'); END`) as the server's statements: a function raising the same text and its
    // trigger; `DROP TRIGGER name` drops that function and its trigger. Empty for any other
    // statement.
    static QStringList guard(const QString &sql);
};

// One connection to the server. Every table change made by any connection to the same
// database is announced on a channel this one listens to.
class PgSession {
public:
    explicit PgSession(const ServerParams &params); // throws StoreError
    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    pg_conn *conn() const { return m_conn; }
    int socket() const;
    bool inTransaction() const;
    // Runs SQL that returns no rows (translated first); throws StoreError.
    void exec(const QString &sql);
    // Runs statements as written, without translation.
    void execRaw(const QByteArray &sql);
    // The tables announced as changed since the last call, in lower case, each with whether
    // another connection changed it (this one's own come too, at its commits).
    QList<QPair<QString, bool>> takeNotifications();

    QString nextStatementName();
    void forgetStatement(const QByteArray &name);
    void flushForgotten();

    // The name of a table and of its column, by the server's numbers; cached.
    QString tableName(unsigned oid);
    QString columnName(unsigned oid, int column);

    // Creates the tables, their indexes, the functions the store's SQL uses and the triggers
    // that announce changes.
    void createSchema(const QList<const TableDef *> &tables);
    QStringList tableNames();

    int changes = 0;

    static constexpr const char *kChannel = "velmora_cambios";

private:
    pg_conn *m_conn = nullptr;
    quint64 m_nextName = 0;
    QList<QByteArray> m_forgotten;
    QHash<unsigned, QString> m_tables;
    QHash<QPair<unsigned, int>, QString> m_columns;
};

// A statement prepared on the server; its rows are read from the result of its run.
class PgStatement {
public:
    PgStatement(std::shared_ptr<PgSession> session, const QString &sql);
    ~PgStatement();

    void reset();
    void bind(int position, const QVariant &stored);
    int bindIndex(const QString &name) const; // 0 when missing
    int parameterCount() const { return m_sql.parameters; }
    QString parameterName(int position) const { return m_sql.names.value(position - 1); }
    bool step();
    bool hasRun() const { return m_ran; }
    bool writes() const { return m_sql.writes; }
    QString writtenTable() const { return m_sql.writtenTable; }

    int columnCount() const;
    QString columnName(int i) const;
    QString columnTable(int i) const;
    QString columnOrigin(int i) const;
    QVariant column(int i) const;
    double columnDouble(int i) const;
    qint64 columnInt64(int i) const;
    bool columnIsNull(int i) const;
    QByteArrayView columnUtf8(int i) const;

private:
    pg_result *described() const;
    // The types to prepare the statement with, where the server cannot infer them alone.
    QVector<unsigned> parameterTypes();
    void run();

    std::shared_ptr<PgSession> m_session;
    QString m_text;
    PgSql m_sql;
    QByteArray m_name;
    QVector<QByteArray> m_values;
    QVector<bool> m_null;
    pg_result *m_result = nullptr;
    mutable pg_result *m_description = nullptr;
    int m_row = -1;
    bool m_ran = false;
};

// Turns a failed server call into a StoreError, as throwSqliteError does for the embedded
// engine: by SQLSTATE.
[[noreturn]] void throwPgError(pg_conn *conn, pg_result *result, const QString &context);
