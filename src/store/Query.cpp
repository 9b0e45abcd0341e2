/*
 * Runs SQL as a cursor read lazily: prepare translates the text (translate) and describes its
 * columns once per text; start builds a Statement over that translation, wrapped with any active
 * filter, binds its parameters and holds a read on the connection; fetchRow then appends rows to
 * m_rows only as first, next, last or locate need them, and the moves shift m_idx over that
 * buffer. open runs prepare before start; applyFilter, refresh and rereadChanges rerun start over
 * the last translation. Asked to letGo, the query reads its remaining rows at once.
 */
#include "store/Query.h"

#include "store/Connection.h"
#include "store/FilterParser.h"
#include "store/StoreError.h"

// Closing on aboutToClose drops the query's statement and read before the connection goes.
Query::Query(Connection *connection, QObject *parent) : DataSet(connection, parent) {
    if (connection)
        connect(connection, &Connection::aboutToClose, this, &Query::close);
}

Query::~Query() {
    dropStatement();
}

void Query::setConnection(Connection *connection) {
    // Closing first drops the statement and read held on the old connection; clearing m_prepared
    // makes the next open translate and describe again on the new one.
    close();
    m_prepared.clear();
    if (m_conn)
        disconnect(m_conn, nullptr, this, nullptr);
    m_conn = connection;
    if (connection)
        connect(connection, &Connection::aboutToClose, this, &Query::close);
    followChangesElsewhere(connection);
}

void Query::setSql(const QString &sql) {
    close();
    m_sql = sql;
    m_prepared.clear();
}

void Query::addLine(const QString &line) {
    close();
    m_prepared.clear();
    m_sql = m_sql.isEmpty() ? line : m_sql + '\n' + line;
}

void Query::setParam(const QString &name, const QVariant &value) {
    // ":FDesde" and "fdesde" end as the same key "fdesde", the form bindParams looks up.
    QString key = name.toLower();
    if (key.startsWith(':'))
        key.remove(0, 1);
    m_params.insert(key, value);
}

// Double-quoted words name a table where a table is expected and a file of the folder is meant
// ("portes.DB"); anywhere else they are text values, bound rather than pasted into the SQL.
Query::Translated Query::translate(const QString &sql) {
    Translated out;
    QString &res = out.sql;
    int lit = 0;
    bool afterTableKeyword = false;
    for (int i = 0; i < sql.size();) {
        const QChar c = sql[i];
        // Single-quoted strings, with '' as an escaped quote, are copied unchanged; an unclosed
        // one runs to the end.
        if (c == '\'') {
            const int start = i++;
            while (i < sql.size()) {
                if (sql[i] == '\'' && i + 1 < sql.size() && sql[i + 1] == '\'') {
                    i += 2;
                    continue;
                }
                if (sql[i++] == '\'')
                    break;
            }
            res += sql.mid(start, i - start);
            afterTableKeyword = false;
            continue;
        }
        if (c == '"') {
            int j = i + 1;
            QString text;
            while (j < sql.size()) {
                if (sql[j] == '"' && j + 1 < sql.size() && sql[j + 1] == '"') {
                    text += '"';
                    j += 2;
                    continue;
                }
                if (sql[j] == '"')
                    break;
                text += sql[j++];
            }
            i = j + 1;
            // After a table keyword a name Schema::find knows becomes its quoted sqlName and is
            // recorded; any other double-quoted text becomes a parameter, so `nombre = "A"` turns
            // into `nombre = :lit1` with lit1 holding "A", and the next one into :lit2.
            const TableDef *def = afterTableKeyword ? Schema::find(text) : nullptr;
            if (def) {
                res += Schema::quoteIdent(def->sqlName);
                out.tables << def->sqlName;
            } else {
                const QString name = QStringLiteral("lit%1").arg(++lit);
                out.literals.insert(name, text);
                res += QStringLiteral(":") + name;
            }
            afterTableKeyword = false;
            continue;
        }
        if (c.isLetter() || c == '_') {
            int j = i;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '.'))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString upper = word.toUpper();
            res += word;
            i = j;
            // FROM, JOIN, INTO and UPDATE open a table list; each following word Schema::find
            // knows is recorded, left as written, until a clause word or punctuation ends the
            // list.
            if (upper == QLatin1String("FROM") || upper == QLatin1String("JOIN") ||
                upper == QLatin1String("INTO") || upper == QLatin1String("UPDATE")) {
                afterTableKeyword = true;
                continue;
            }
            static const QStringList clauses = {QStringLiteral("WHERE"),  QStringLiteral("GROUP"),
                                                QStringLiteral("ORDER"),  QStringLiteral("SET"),
                                                QStringLiteral("ON"),     QStringLiteral("VALUES"),
                                                QStringLiteral("HAVING"), QStringLiteral("SELECT"),
                                                QStringLiteral("UNION"),  QStringLiteral("LIMIT")};
            if (clauses.contains(upper))
                afterTableKeyword = false;
            if (afterTableKeyword) {
                if (const TableDef *def = Schema::find(word))
                    out.tables << def->sqlName;
            }
            // A table list goes on after an alias and a comma.
            continue;
        }
        // A comma keeps the list open only once some table has been recorded; any other non-blank
        // character closes it.
        if (c == ',' && !out.tables.isEmpty()) {
            // keeps afterTableKeyword as it is: "from cliente c, portes p"
        } else if (!c.isSpace()) {
            afterTableKeyword = false;
        }
        res += c;
        ++i;
    }
    return out;
}

QString Query::effectiveSql(const QString &select) const {
    const SqlCondition f = filterCondition();
    // With no columns asked for and no filter the SQL runs as translated; otherwise it becomes a
    // subquery, e.g. COUNT(*) with a filter gives `SELECT COUNT(*) FROM (<sql>) AS q WHERE
    // <filter>`, so the filter tests the query's output columns.
    if (select.isEmpty() && f.isEmpty())
        return m_tr.sql;
    QString sql = QStringLiteral("SELECT %1 FROM (%2) AS q")
                      .arg(select.isEmpty() ? QStringLiteral("*") : select, m_tr.sql);
    if (!f.isEmpty())
        sql += QStringLiteral(" WHERE ") + f.sql;
    return sql;
}

SqlCondition Query::filterCondition() const {
    if (!m_filtered || m_filter.isEmpty())
        return SqlCondition();
    return Filter::toSql(m_filter, [this](const QString &name) -> std::optional<FilterField> {
        const int i = fieldIndex(name);
        if (i < 0 || fields()[i].kind != FieldInfo::Data)
            return std::nullopt;
        return FilterField{Schema::quoteIdent(fields()[i].name), fields()[i].type};
    });
}

QString Query::sqlColumn(const QString &field) const {
    return Schema::quoteIdent(field);
}

void Query::bindParams(Statement &st, const SqlCondition &filter) const {
    int positional = 0;
    // Unnamed `?` parameters take the filter's binds in order; a named one drops its first
    // character and is looked up among the literals as spelt, then lower-cased among setParam
    // values, throwing NotFound when neither has it.
    for (int p = 1; p <= st.parameterCount(); ++p) {
        const QString name = st.parameterName(p);
        if (name.isEmpty()) {
            st.bind(p, filter.binds.value(positional++));
            continue;
        }
        const QString key = name.mid(1).toLower();
        if (m_tr.literals.contains(name.mid(1)))
            st.bind(p, m_tr.literals.value(name.mid(1)));
        else if (m_params.contains(key))
            st.bind(p, m_params.value(key));
        else
            throw StoreError(
                StoreError::NotFound,
                QStringLiteral("Falta el valor del parámetro %1 de la consulta.").arg(name));
    }
}

void Query::describe(Statement &st) {
    QList<FieldInfo> fields;
    m_columns.clear();
    // Skipped columns make fields and statement columns differ, so m_columns keeps each field's
    // column: on the server, `SELECT *` over id, version, nombre, with no version field in the
    // schema, gives fields id and nombre and m_columns {0, 2}.
    for (int i = 0; i < st.columnCount(); ++i) {
        FieldInfo f;
        f.name = st.columnName(i);
        f.typed = false;
        const TableDef *t = Schema::find(st.columnTable(i));
        const FieldDef *fd = t ? t->field(st.columnOrigin(i)) : nullptr;
        // A server table's row version is the store's, not a field: "SELECT *" leaves it out.
        if (t && !fd && m_conn->isPostgres() &&
            st.columnOrigin(i).compare(QLatin1String("version"), Qt::CaseInsensitive) == 0)
            continue;
        m_columns << i;
        if (fd) {
            f.type = fd->type;
            f.size = fd->size;
            f.typed = true;
        } else {
            f.type = FieldType::Number;
        }
        fields << f;
    }
    setDataFields(fields);
}

void Query::open() {
    if (isActive())
        return;
    if (!m_conn || !m_conn->ensureOpen())
        throw StoreError(StoreError::State,
                         QStringLiteral("No hay ninguna base de datos abierta."));
    // prepare comes first because start uses its translation, and first needs the statement start
    // made.
    prepare();
    start();
    setState(Browse);
    first();
    Q_EMIT afterOpen();
}

void Query::start() {
    const SqlCondition f = filterCondition();
    // The new statement is built and bound before the old one goes, so a failure here leaves the
    // cursor as it was; dropStatement precedes holdRead because it calls releaseRead for this same
    // query.
    auto st = std::make_unique<Statement>(*m_conn, effectiveSql());
    bindParams(*st, f);
    dropStatement();
    m_stmt = std::move(st);
    m_conn->holdRead(this);
    m_rows.clear();
    m_unread.reset();
    m_done = false;
    m_idx = -1;
}

void Query::dropStatement() {
    if (!m_stmt)
        return;
    m_stmt.reset();
    if (m_conn)
        m_conn->releaseRead(this);
}

// The rows are those of the moment the query was opened: letting go of its read, it reads
// the rest of them first.
void Query::letGo() {
    // Every remaining row is buffered; an error is kept in m_unread for the fetch that reaches the
    // unread rows to throw.
    try {
        while (fetchRow()) {
        }
    } catch (const StoreError &e) {
        m_unread = e;
        m_done = true;
    }
    m_stmt.reset();
}

bool Query::fetchRow() {
    // A kept error is thrown once and forgotten; m_done is already set then, so later fetches
    // report no more rows.
    if (m_unread) {
        const StoreError e = *m_unread;
        m_unread.reset();
        throw e;
    }
    if (m_done)
        return false;
    bool hay = false;
    try {
        hay = m_stmt->step();
    } catch (const StoreError &) {
        // A failed step ends the reading: the statement and its read go, and the error passes on.
        dropStatement();
        m_done = true;
        throw;
    }
    if (!hay) {
        m_done = true;
        dropStatement();
        return false;
    }
    QVector<QVariant> row(m_columns.size());
    for (int i = 0; i < row.size(); ++i)
        row[i] = m_stmt->column(m_columns[i]);
    m_rows << row;
    return true;
}

void Query::fetchAll() {
    while (fetchRow()) {
    }
}

void Query::close() {
    if (!isActive())
        return;
    dropStatement();
    m_unread.reset();
    m_rows.clear();
    m_done = true;
    m_idx = -1;
    m_eof = m_bof = true;
    setState(Inactive);
    Q_EMIT afterClose();
}

void Query::applyFilter() {
    start();
    first();
    Q_EMIT afterRefresh();
}

void Query::first() {
    // One row is read if none is buffered; an empty result leaves no current row (m_idx -1) and
    // both m_bof and m_eof set.
    if (m_rows.isEmpty())
        fetchRow();
    m_idx = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    clearLookupCache();
    Q_EMIT afterScroll();
}

void Query::last() {
    fetchAll();
    m_idx = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    Q_EMIT afterScroll();
}

void Query::next() {
    // At the last buffered row one more is fetched; when there is none, or there is no current row
    // at all, the cursor stays and only m_eof is set.
    if (m_idx + 1 >= m_rows.size() && !fetchRow()) {
        m_eof = true;
        return;
    }
    if (m_idx < 0) {
        m_eof = true;
        return;
    }
    ++m_idx;
    m_bof = m_eof = false;
    Q_EMIT afterScroll();
}

void Query::prior() {
    if (m_idx <= 0) {
        m_bof = true;
        return;
    }
    --m_idx;
    m_bof = m_eof = false;
    Q_EMIT afterScroll();
}

void Query::refresh() {
    if (!isActive())
        return;
    // Reads held by any cursor of the connection would keep it from seeing what others stored.
    m_conn->letGoOfReads();
    start();
    first();
    Q_EMIT afterRefresh();
}

QStringList Query::tablesRead() const {
    QStringList out;
    for (const QString &t : m_tr.tables) {
        const TableDef *d = Schema::find(t);
        out << (d ? d->sqlName : t).toLower();
    }
    return out;
}

// The rows are read again from the start; the cursor goes back to the row it was on.
void Query::rereadChanges() {
    const int at = m_idx;
    m_conn->letGoOfReads();
    start();
    first();
    // From the first row moveBy(at) heads back to the old index: a cursor on the fifth row (m_idx
    // 4) moves by 4.
    if (at > 0)
        moveBy(at);
    Q_EMIT afterRefresh();
}

bool Query::isEmpty() const {
    return m_idx < 0;
}

int Query::recordCount() {
    if (!isActive())
        return 0;
    // With every row read the buffer gives the count; otherwise a separate COUNT(*) over the same
    // SQL and filter runs now, apart from the open cursor.
    if (m_done)
        return int(m_rows.size());
    const SqlCondition f = filterCondition();
    Statement st(*m_conn, effectiveSql(QStringLiteral("COUNT(*)")));
    bindParams(st, f);
    return st.step() ? int(st.columnInt64(0)) : 0;
}

bool Query::locate(const QString &field, const QVariant &value) {
    const int fi = fieldIndex(field);
    if (fi < 0)
        notFound(field);
    const FieldInfo &f = fields()[fi];
    const QVariant wanted = f.typed ? toStored(f, value) : value;
    for (int i = 0;; ++i) {
        // Rows are searched from the first buffered one, fetching more as needed; with no match
        // every row has been read and the cursor has not moved.
        if (i >= m_rows.size() && !fetchRow())
            return false;
        const QVariant &v = m_rows[i][fi];
        const bool same = (wanted.isNull() && v.isNull()) ||
                          (!wanted.isNull() && !v.isNull() && v.toString() == wanted.toString());
        if (same) {
            m_idx = i;
            m_bof = m_eof = false;
            Q_EMIT afterScroll();
            return true;
        }
    }
}

void Query::prepare() {
    // Each text is translated and described once; m_prepared is set last, so after a failure the
    // next call tries again.
    if (m_prepared == m_sql)
        return;
    if (!m_conn || !m_conn->ensureOpen())
        throw StoreError(StoreError::State,
                         QStringLiteral("No hay ninguna base de datos abierta."));
    m_tr = translate(m_sql);
    // This statement is only built, never stepped, to learn the columns of the SQL without the
    // filter.
    Statement plain(*m_conn, m_tr.sql);
    describe(plain);
    m_prepared = m_sql;
}

QVariantList Query::aggregate(const QStringList &sqlExpressions) {
    // Totals need no open query: only its text and the types of its columns.
    prepare();
    const SqlCondition f = filterCondition();
    // Each expression is a column of one row over the filtered query: {"SUM(importe)", "COUNT(*)"}
    // gives `SELECT SUM(importe), COUNT(*) FROM (<sql>) AS q`; no row gives an empty list.
    Statement st(*m_conn, effectiveSql(sqlExpressions.join(QStringLiteral(", "))));
    bindParams(st, f);
    QVariantList out;
    if (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            out << st.column(i);
    return out;
}

int Query::execSql() {
    if (!m_conn || !m_conn->ensureOpen())
        throw StoreError(StoreError::State,
                         QStringLiteral("No hay ninguna base de datos abierta."));
    close();
    // Translated here without describing, and bound with literals and setParam values only, no
    // filter.
    m_tr = translate(m_sql);
    Statement st(*m_conn, m_tr.sql);
    bindParams(st, SqlCondition());
    st.exec();
    return m_conn->changes();
}

QVariant Query::storedValue(int i) const {
    if (m_idx < 0 || m_idx >= m_rows.size())
        return QVariant();
    return m_rows[m_idx].value(i);
}
