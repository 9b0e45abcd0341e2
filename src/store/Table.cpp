/*
 * Keeps a cursor over one table defined in the schema, read in an order made of the primary order,
 * a named index or chosen fields, always ended by rowid. Moving forward keeps one statement open
 * and steps it into a page of recent records; moving back, jumping to the end and searching run
 * keyset queries built by keyCondition and fetch instead of counting offsets. The filter and an
 * optional master dataset both narrow every query through whereCondition. Edits and inserts work
 * on the buffer m_buf, which post checks, writes and then seeks back to. The connection's
 * per-table version, noted by moved, tells syncIfStale when others have written; where the Version
 * column is read, it also guards updates and deletes.
 */
#include "store/Table.h"

#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <algorithm>

namespace {
// Rows per backward or last page, the first stream page on a server, and half the most records the
// page holds while reading forward.
constexpr int kPage = 128;
// A search reads only the record it lands on; moving on from there reads whole pages.
constexpr int kSeek = 1;

// Gives the operator for the direction: forward gives > or >=, backward gives < or <=.
QString opText(bool forward, bool inclusive) {
    if (forward)
        return inclusive ? QStringLiteral(">=") : QStringLiteral(">");
    return inclusive ? QStringLiteral("<=") : QStringLiteral("<");
}
} // namespace

// An empty name leaves the definition unset until setTableName is called. Closing along with the
// connection's aboutToClose signal drops the open statement before the connection goes away.
Table::Table(Connection *connection, const QString &tableName, QObject *parent)
    : DataSet(connection, parent) {
    if (!tableName.isEmpty())
        setTableName(tableName);
    if (connection)
        connect(connection, &Connection::aboutToClose, this, &Table::close);
}

// Dropping the stream also hands the connection back its read hold for this table.
Table::~Table() {
    dropStream();
}

void Table::requireOpen() const {
    if (!isActive())
        throw StoreError(StoreError::State,
                         QStringLiteral("La tabla %1 no está abierta.").arg(m_tableName));
}

void Table::requireClosed() const {
    if (isActive())
        throw StoreError(StoreError::State,
                         QStringLiteral("La tabla %1 está abierta.").arg(m_tableName));
}

// Allowed only while closed, because it rebuilds the field list. An unknown name leaves m_def
// null, so def() throws NotFound on later use. The order goes back to the table's primary order
// and any chosen index is forgotten.
void Table::setTableName(const QString &name) {
    requireClosed();
    m_tableName = name;
    m_def = Schema::find(name);
    m_order.clear();
    m_indexName.clear();
    if (m_def) {
        buildFields();
        m_order = m_def->primaryOrder;
    }
}

const TableDef &Table::def() const {
    if (!m_def)
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("No existe la tabla %1.").arg(m_tableName));
    return *m_def;
}

// The select list starts with rowid, so column 0 is the rowid and field i is column i + 1, as
// readRow expects. Clearing m_versioned makes open rebuild the list and add the Version column
// when the connection needs it.
void Table::buildFields() {
    QList<FieldInfo> fields;
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef &f : m_def->fields) {
        fields << FieldInfo{f.name, f.type, f.size, FieldInfo::Data, true};
        cols << Schema::quoteIdent(f.name);
    }
    setDataFields(fields);
    m_select = cols.join(QStringLiteral(", "));
    m_versioned = false;
}

QString Table::selectList() const {
    return m_select;
}

// An empty name goes back to the primary order; an unknown name throws NoIndex and leaves the
// order as it was. An open table is moved back to its first record in the new order.
void Table::setIndexName(const QString &name) {
    if (name.isEmpty()) {
        m_indexName.clear();
        m_order = def().primaryOrder;
    } else {
        const IndexDef *idx = def().index(name);
        if (!idx)
            throw StoreError(
                StoreError::NoIndex,
                QStringLiteral("La tabla %1 no tiene el índice %2.").arg(m_tableName, name));
        m_indexName = idx->name;
        m_order = idx->fields;
    }
    m_orderIdx.clear();
    if (isActive()) {
        first();
        Q_EMIT afterRefresh();
    }
}

// Takes field names split by ';', each trimmed. The list is accepted only when it is a leading
// part of the primary order or of some index (compared without case), or when it is just the
// auto-increment field. For an index on (A, B, C), "A;B" is served but "B" is not. An empty list
// goes back to the primary order.
void Table::setIndexFieldNames(const QString &fields) {
    QStringList wanted;
    for (const QString &f : fields.split(';', Qt::SkipEmptyParts)) {
        const FieldDef *fd = def().field(f.trimmed());
        if (!fd)
            throw StoreError(
                StoreError::NotFound,
                QStringLiteral("La tabla %1 no tiene el campo %2.").arg(m_tableName, f));
        wanted << fd->name;
    }
    if (wanted.isEmpty()) {
        setIndexName(QString());
        return;
    }
    auto served = [&](const QStringList &idx) {
        if (idx.size() < wanted.size())
            return false;
        for (int i = 0; i < wanted.size(); ++i)
            if (idx[i].compare(wanted[i], Qt::CaseInsensitive) != 0)
                return false;
        return true;
    };
    bool ok = served(def().primaryOrder);
    for (const IndexDef &idx : def().indexes)
        ok = ok || served(idx.fields);
    const FieldDef *autoInc = def().autoIncField();
    ok = ok || (wanted.size() == 1 && autoInc && autoInc->name == wanted[0]);
    if (!ok)
        throw StoreError(StoreError::NoIndex,
                         QStringLiteral("La tabla %1 no tiene un índice para ordenar por %2.")
                             .arg(m_tableName, wanted.join(';')));
    m_indexName.clear();
    m_order = wanted;
    m_orderIdx.clear();
    if (isActive()) {
        first();
        Q_EMIT afterRefresh();
    }
}

// Any earlier master loses every connection to this table. Master fields pair by position with the
// leading order fields (see linkCondition), and the detail re-reads whenever the master scrolls,
// opens, closes or starts an insert.
void Table::setMasterSource(DataSet *master, const QString &masterFields) {
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterFields = masterFields.split(';', Qt::SkipEmptyParts);
    if (master) {
        connect(master, &DataSet::afterScroll, this, &Table::onMasterChanged);
        connect(master, &DataSet::afterOpen, this, &Table::onMasterChanged);
        connect(master, &DataSet::afterClose, this, &Table::onMasterChanged);
        connect(master, &DataSet::afterInsert, this, &Table::onMasterChanged);
    }
    if (isActive())
        first();
}

// A pending edit is posted, or an untouched insert dropped, before moving. The count is dropped
// because the link condition now matches other records.
void Table::onMasterChanged() {
    if (!isActive())
        return;
    checkBrowseMode();
    m_count = -1;
    first();
    Q_EMIT afterRefresh();
}

// The connection must be open and know the table, and the table must exist there. The field list
// is rebuilt only when the backend differs from what the select list was built for. The state
// becomes Browse before applyFilter because its call to first() requires an open table; if reading
// fails the table goes back to Inactive and the error goes on.
void Table::open() {
    if (isActive())
        return;
    if (!m_conn || !m_conn->ensureOpen())
        throw StoreError(StoreError::State,
                         QStringLiteral("No hay ninguna base de datos abierta para la tabla %1.")
                             .arg(m_tableName));
    const TableDef &d = def();
    if (!m_conn->tableDef(m_tableName) || !m_conn->tableExists(d.sqlName))
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("No se encuentra la tabla %1.").arg(m_tableName));
    if (m_conn->isPostgres() != m_versioned) {
        buildFields();
        m_versioned = m_conn->isPostgres();
        if (m_versioned)
            m_select += QStringLiteral(", \"Version\"");
    }
    m_stale = false;
    setState(Browse);
    try {
        applyFilter();
    } catch (...) {
        setState(Inactive);
        throw;
    }
    Q_EMIT afterOpen();
}

// Leaves the cursor with no page and no current record, marked both at the start and at the end.
void Table::close() {
    if (!isActive())
        return;
    dropStream();
    m_page.clear();
    m_idx = -1;
    m_eof = m_bof = true;
    m_count = -1;
    m_modified = false;
    setState(Inactive);
    Q_EMIT afterClose();
}

// Lists the one underlying SQL table, in lower case, or nothing when no definition is set.
QStringList Table::tablesRead() const {
    return m_def ? QStringList{m_def->sqlName.toLower()} : QStringList();
}

// The filter text is turned into SQL only while filtering is on and the text is not empty. The
// lookup gives each field name its quoted column and type, and nothing for names the table lacks.
// Afterwards the cursor goes back to the first record.
void Table::applyFilter() {
    SqlCondition cond;
    if (m_filtered && !m_filter.isEmpty()) {
        const TableDef &d = def();
        cond = Filter::toSql(m_filter, [&d](const QString &name) -> std::optional<FilterField> {
            const FieldDef *f = d.field(name);
            if (!f)
                return std::nullopt;
            return FilterField{Schema::quoteIdent(f->name), f->type};
        });
    }
    // The count stays good while the condition is the same (opening applies the filter too).
    if (cond.sql != m_filterSql.sql || cond.binds != m_filterSql.binds)
        m_count = -1;
    m_filterSql = cond;
    first();
    Q_EMIT afterRefresh();
}

// With no master there is no link. The condition "0" matches no record, and it is used when the
// master is closed, is empty without inserting, when there are fewer order fields than master
// fields, or when any master value is empty, so a detail of an empty key shows nothing. Otherwise
// master field i must equal order field i: master fields ["Id"] with order [X, Y] give X = ? bound
// to the master's Id.
SqlCondition Table::linkCondition() const {
    SqlCondition c;
    if (!m_master)
        return c;
    const bool masterHasRecord =
        m_master->isActive() && (m_master->state() == Insert || !m_master->isEmpty());
    if (!masterHasRecord || m_order.size() < m_masterFields.size()) {
        c.sql = QStringLiteral("0");
        return c;
    }
    QStringList parts;
    for (int i = 0; i < m_masterFields.size(); ++i) {
        const QVariant v = Statement::toStorage(m_master->value(m_masterFields[i]));
        if (v.isNull()) {
            c.sql = QStringLiteral("0");
            c.binds.clear();
            return c;
        }
        parts << Schema::quoteIdent(m_order[i]) + QStringLiteral(" = ?");
        c.binds << v;
    }
    c.sql = parts.join(QStringLiteral(" AND "));
    return c;
}

// Every query that reads records sees both the filter and the master link through this.
SqlCondition Table::whereCondition() const {
    SqlCondition c = m_filterSql;
    c.append(linkCondition());
    return c;
}

// rowid is added last so that no two records tie, which keyCondition needs to step over exactly
// one record. Order [A, B] going backward gives A DESC, B DESC, rowid DESC, with the names quoted.
QString Table::orderBy(Dir dir) const {
    const QString suffix = dir == Dir::Forward ? QString() : QStringLiteral(" DESC");
    QStringList parts;
    for (const QString &f : m_order)
        parts << Schema::quoteIdent(f) + suffix;
    parts << QStringLiteral("rowid") + suffix;
    return parts.join(QStringLiteral(", "));
}

// The records that come after (or before) the anchor in the order (fields..., rowid), where an
// empty value sorts before every other. With no empty value in the anchor a row-value
// comparison lets SQLite seek the index directly.
SqlCondition Table::keyCondition(const Row &anchor, Cmp cmp) const {
    // Gt and Ge move forward; Ge and Le keep the anchor itself.
    const bool forward = cmp == Cmp::Gt || cmp == Cmp::Ge;
    const bool inclusive = cmp == Cmp::Ge || cmp == Cmp::Le;
    QVariantList keys;
    bool anyNull = false;
    for (const QString &f : m_order) {
        const QVariant v = anchor.v.value(def().fieldIndex(f));
        anyNull = anyNull || v.isNull();
        keys << v;
    }
    SqlCondition c;
    // A row-value comparison gives no match when a compared column is empty. Going forward from an
    // anchor with no empty key that does no harm, since empty values sort first and never come
    // after a non-empty one in the same place; going backward those records would be missed, so
    // backward always takes the general form.
    if (!anyNull && forward) {
        QStringList cols, marks;
        for (const QString &f : m_order) {
            cols << Schema::quoteIdent(f);
            marks << QStringLiteral("?");
        }
        cols << QStringLiteral("rowid");
        marks << QStringLiteral("?");
        c.sql = QStringLiteral("(%1) %2 (%3)")
                    .arg(cols.join(QStringLiteral(", ")), opText(true, inclusive),
                         marks.join(QStringLiteral(", ")));
        c.binds = keys;
        c.binds << anchor.rowid;
        return c;
    }
    // General form, built from the last field back to the first.
    c.sql = QStringLiteral("rowid %1 ?").arg(opText(forward, inclusive));
    c.binds = {anchor.rowid};
    for (int i = int(m_order.size()) - 1; i >= 0; --i) {
        const QString col = Schema::quoteIdent(m_order[i]);
        const QVariant &k = keys[i];
        SqlCondition beyond, equal;
        if (forward) {
            beyond.sql =
                k.isNull() ? col + QStringLiteral(" IS NOT NULL") : col + QStringLiteral(" > ?");
        } else {
            // Going backward, nothing sorts before an empty value, so "0" leaves only the equal
            // branch; a non-empty value has the smaller values and the empty ones before it.
            beyond.sql = k.isNull() ? QStringLiteral("0")
                                    : QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(col);
        }
        if (!k.isNull())
            beyond.binds << k;
        equal.sql = k.isNull() ? col + QStringLiteral(" IS NULL") : col + QStringLiteral(" = ?");
        if (!k.isNull())
            equal.binds << k;
        SqlCondition next;
        next.sql = QStringLiteral("(%1 OR (%2 AND %3))").arg(beyond.sql, equal.sql, c.sql);
        next.binds = beyond.binds + equal.binds + c.binds;
        c = next;
    }
    return c;
}

// The limit is bound as the last parameter, after the condition's own binds. Rows read backward
// come in descending order and are reversed, so every result is in the cursor's forward order. The
// cached statement is reset even on error so it can be used again.
QList<Table::Row> Table::fetch(const SqlCondition &extra, Dir dir, int limit, bool) const {
    SqlCondition where = whereCondition();
    where.append(extra);
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(m_select, Schema::quoteIdent(def().sqlName));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY ") + orderBy(dir) + QStringLiteral(" LIMIT ?");
    Statement &st = m_conn->cached(sql);
    st.bindAll(where.binds);
    st.bind(int(where.binds.size()) + 1, qint64(limit));
    QList<Row> rows;
    try {
        while (st.step())
            rows << readRow(st);
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
    if (dir == Dir::Backward)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Reads the columns in the order buildFields set: rowid, each field converted to its declared
// type, then the version when versioned.
Table::Row Table::readRow(const Statement &st) const {
    const QList<FieldDef> &campos = def().fields;
    Row r;
    r.rowid = st.columnInt64(0);
    r.v.reserve(campos.size());
    for (int i = 0; i < campos.size(); ++i)
        r.v.append(st.columnAs(i + 1, campos[i].type));
    if (m_versioned)
        r.version = st.columnInt64(int(campos.size()) + 1);
    return r;
}

// Reading forward keeps its statement open and steps one record at a time as the cursor moves,
// as a plain query would; anything that moves the cursor elsewhere drops it. The connection
// may make it let go between calls: the next move reads on from the last record read.
// A server sends a statement's whole result at once: there the stream reads a page, and a
// cursor reading on asks for pages four times longer each time.
bool Table::openStream(const SqlCondition &extra, bool readingOn) {
    // Any earlier statement is dropped first, so a table holds at most one.
    dropStream();
    SqlCondition where = whereCondition();
    where.append(extra);
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(m_select, Schema::quoteIdent(def().sqlName));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY ") + orderBy(Dir::Forward);
    if (m_conn->isPostgres()) {
        // A new start reads 128 rows; each reading on multiplies by four: 512, 2048, then 8192,
        // where the clamp stops it at 64 pages.
        m_streamLimit = readingOn ? std::clamp(m_streamLimit * 4, kPage, 64 * kPage) : kPage;
        // Written into the text, so that the server plans for so few rows.
        sql += QStringLiteral(" LIMIT %1").arg(m_streamLimit);
    }
    // Not taken from the connection's cache, since it stays open between moves. It becomes the
    // stream only when it yields a first record; otherwise it is destroyed here and the page is
    // left empty with no current record.
    auto st = std::make_unique<Statement>(*m_conn, sql);
    st->bindAll(where.binds);
    m_page.clear();
    m_page.reserve(2 * kPage);
    m_idx = -1;
    if (!st->step())
        return false;
    m_page << readRow(*st);
    m_idx = 0;
    m_stream = std::move(st);
    // Paired with releaseRead in dropStream.
    m_conn->holdRead(this);
    return true;
}

// The read hold is given back only when a stream was held.
void Table::dropStream() {
    if (!m_stream)
        return;
    m_stream.reset();
    if (m_conn)
        m_conn->releaseRead(this);
}

// The page keeps the records read so far; the last of them is where reading goes on.
void Table::letGo() {
    // Unlike dropStream this does not call releaseRead. With no stream, advanceStream returns
    // false and next() opens a new statement after the last record of the page.
    m_stream.reset();
}

// A failed step drops the stream before the error goes on, so the next move starts a new query.
bool Table::advanceStream() {
    if (!m_stream)
        return false;
    bool hay = false;
    try {
        hay = m_stream->step();
    } catch (const StoreError &) {
        dropStream();
        throw;
    }
    if (!hay) {
        dropStream();
        return false;
    }
    // The page keeps the recent records for moving back without a query.
    if (m_page.size() >= 2 * kPage) {
        m_page.erase(m_page.begin(), m_page.begin() + kPage);
        m_idx -= kPage;
    }
    m_page << readRow(*m_stream);
    return true;
}

// Returns up to limit records following the anchor, in forward order.
QList<Table::Row> Table::fetchAfter(const Row &anchor, int limit) const {
    return fetch(keyCondition(anchor, Cmp::Gt), Dir::Forward, limit);
}

QList<Table::Row> Table::fetchBefore(const Row &anchor, int limit) const {
    // With one order field the records with an empty key all come first: read the non-empty
    // ones through the index, then the empty ones.
    const bool simple =
        m_order.size() == 1 && !anchor.v.value(def().fieldIndex(m_order[0])).isNull();
    // With several order fields, or an empty anchor key, the general condition covers every case.
    if (!simple)
        return fetch(keyCondition(anchor, Cmp::Lt), Dir::Backward, limit);
    const QString col = Schema::quoteIdent(m_order[0]);
    SqlCondition rv;
    // This row-value comparison never matches an empty key, so those records are read apart.
    rv.sql = QStringLiteral("(%1, rowid) < (?, ?)").arg(col);
    rv.binds = {anchor.v.value(def().fieldIndex(m_order[0])), anchor.rowid};
    QList<Row> rows = fetch(rv, Dir::Backward, limit);
    // Say 100 non-empty records were found for a limit of 128: up to 28 empty-key records are read
    // and put before them, where they sort.
    if (rows.size() < limit) {
        SqlCondition nulls;
        nulls.sql = col + QStringLiteral(" IS NULL");
        rows = fetch(nulls, Dir::Backward, limit - int(rows.size())) + rows;
    }
    return rows;
}

// Counts the records the cursor sees (filter and master link) that also meet the extra condition.
int Table::countWhere(const SqlCondition &extra) const {
    SqlCondition where = whereCondition();
    where.append(extra);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(Schema::quoteIdent(def().sqlName));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    Statement &st = m_conn->cached(sql);
    st.bindAll(where.binds);
    const int n = st.step() ? int(st.columnInt64(0)) : 0;
    st.reset();
    return n;
}

// No current record when m_idx is outside the page, as it is after an empty read.
const Table::Row *Table::current() const {
    if (m_idx < 0 || m_idx >= m_page.size())
        return nullptr;
    return &m_page[m_idx];
}

// Runs after every move: noting the table's version lets syncIfStale tell whether anyone wrote
// since.
void Table::moved() {
    m_seen = m_conn->version(def().sqlName);
    clearLookupCache();
    Q_EMIT afterScroll();
}

// A write anywhere on the connection since the last move makes the page unreliable.
void Table::syncIfStale() {
    if (m_conn->version(def().sqlName) != m_seen)
        resync();
}

// The current record is read again by rowid for fresh values; if it is gone, the cursor seeks to
// the first record at or after its old key. The count and the record number must then be worked
// out again.
void Table::resync() {
    const Row *cur = current();
    if (!cur) {
        first();
        return;
    }
    const Row anchor = *cur;
    m_count = -1;
    m_recNo = -1;
    SqlCondition same;
    same.sql = QStringLiteral("rowid = ?");
    same.binds = {anchor.rowid};
    const QList<Row> found = fetch(same, Dir::Forward, 1);
    seekTo(found.isEmpty() ? anchor : found.first());
}

// Ge lands on the anchor itself when it still exists; when nothing is at or after it, the cursor
// goes to the last record. A record number of -1 means unknown, worked out later by recNo.
void Table::seekTo(const Row &anchor) {
    if (!openStream(keyCondition(anchor, Cmp::Ge))) {
        last();
        return;
    }
    m_bof = m_eof = false;
    m_recNo = -1;
    moved();
}

// Pending edits are settled first. An empty result leaves the cursor at both ends with record
// number 0.
void Table::first() {
    requireOpen();
    checkBrowseMode();
    openStream(SqlCondition());
    m_bof = true;
    m_eof = m_page.isEmpty();
    m_recNo = m_page.isEmpty() ? 0 : 1;
    moved();
}

// The last page is read backward and the cursor put on its final record; the record number is
// unknown unless the set is empty.
void Table::last() {
    requireOpen();
    checkBrowseMode();
    dropStream();
    m_page = fetch(SqlCondition(), Dir::Backward, kPage);
    m_idx = int(m_page.size()) - 1;
    m_eof = true;
    m_bof = m_page.isEmpty();
    m_recNo = m_page.isEmpty() ? 0 : -1;
    moved();
}

// With no current record it only marks the end. The next record comes from the page, then from the
// open statement, and only then from a new statement started after the current key.
void Table::next() {
    requireOpen();
    checkBrowseMode();
    syncIfStale();
    const Row *cur = current();
    if (!cur) {
        m_eof = true;
        return;
    }
    if (m_idx + 1 < m_page.size() || advanceStream()) {
        ++m_idx;
    } else {
        const Row anchor = *cur;
        if (!openStream(keyCondition(anchor, Cmp::Gt), true)) {
            // Nothing after it: the cursor stays on the last record.
            m_page = {anchor};
            m_idx = 0;
            m_eof = true;
            return;
        }
    }
    m_bof = false;
    m_eof = false;
    // The record number is carried along only when known; -1 stays unknown.
    if (m_recNo > 0)
        ++m_recNo;
    moved();
}

void Table::prior() {
    requireOpen();
    checkBrowseMode();
    syncIfStale();
    const Row *cur = current();
    if (!cur) {
        m_bof = true;
        return;
    }
    // At the start of the page a page before it is read and replaces it. The stream is dropped
    // only once that page exists, since the page no longer ends where the stream stands.
    if (m_idx > 0) {
        --m_idx;
    } else {
        QList<Row> rows = fetchBefore(*cur, kPage);
        if (rows.isEmpty()) {
            m_bof = true;
            return;
        }
        dropStream();
        m_page = rows;
        m_idx = int(rows.size()) - 1;
    }
    m_bof = false;
    m_eof = false;
    if (m_recNo > 0)
        --m_recNo;
    moved();
}

void Table::refresh() {
    requireOpen();
    checkBrowseMode();
    // Reads held by any cursor of the connection would keep it from seeing what others stored.
    m_conn->letGoOfReads();
    resync();
    Q_EMIT afterRefresh();
}

// A record being inserted counts as content, which lets a detail link to a master that is
// inserting.
bool Table::isEmpty() const {
    return state() != Insert && current() == nullptr;
}

// The count is kept for the table version it was taken at and taken again when that changes or
// after it was dropped (-1).
int Table::recordCount() {
    requireOpen();
    const quint64 v = m_conn->version(def().sqlName);
    if (m_count < 0 || m_countVersion != v) {
        m_count = countWhere(SqlCondition());
        m_countVersion = v;
    }
    return m_count;
}

// Worked out only when unknown, as one plus the records before the current one. For order [A],
// current A = 7 and rowid 3, with 4 empty-key records and 10 where (A, rowid) < (7, 3), the number
// is 15.
int Table::recNo() {
    requireOpen();
    const Row *cur = current();
    if (!cur)
        return 0;
    if (m_recNo < 0) {
        // With one order field the empty keys all come first: count them apart, so that the
        // rest is one range of the index.
        const QVariant clave =
            m_order.size() == 1 ? cur->v.value(def().fieldIndex(m_order[0])) : QVariant();
        if (m_order.size() == 1 && !clave.isNull()) {
            const QString col = Schema::quoteIdent(m_order[0]);
            SqlCondition antes, vacios;
            antes.sql = QStringLiteral("(%1, rowid) < (?, ?)").arg(col);
            antes.binds = {clave, cur->rowid};
            vacios.sql = col + QStringLiteral(" IS NULL");
            m_recNo = countWhere(antes) + countWhere(vacios) + 1;
        } else {
            m_recNo = countWhere(keyCondition(*cur, Cmp::Lt)) + 1;
        }
    }
    return m_recNo;
}

// Counts every record of the table, without the filter or the master link.
int Table::totalRecords() {
    requireOpen();
    Statement &st = m_conn->cached(
        QStringLiteral("SELECT COUNT(*) FROM %1").arg(Schema::quoteIdent(def().sqlName)));
    const int n = st.step() ? int(st.columnInt64(0)) : 0;
    st.reset();
    return n;
}

// While editing or inserting the buffer is read, so typed values show before posting.
QVariant Table::storedValue(int i) const {
    if (isEditing())
        return m_buf.v.value(i);
    const Row *cur = current();
    return cur ? cur->v.value(i) : QVariant();
}

// Indexes outside the buffer are ignored, which covers calls made before edit or insert have sized
// it. Both equality and emptiness must match for a value to count as unchanged, so going from
// empty to a value that compares equal still marks the record modified.
void Table::setStoredValue(int i, const QVariant &stored) {
    if (i < 0 || i >= m_buf.v.size())
        return;
    const QVariant valor = Statement::fromStorage(stored, def().fields[i].type);
    if (m_buf.v[i] == valor && m_buf.v[i].isNull() == valor.isNull())
        return;
    m_buf.v[i] = valor;
    m_modified = true;
}

// The buffer starts as a copy of the current record, marked unmodified.
void Table::edit() {
    requireOpen();
    if (isEditing())
        return;
    syncIfStale();
    if (!current()) {
        // Editing an empty set starts a new record, as typing into an empty form does.
        insert();
        return;
    }
    m_buf = *current();
    m_modified = false;
    setState(Edit);
}

// Settles any pending edit, then builds a buffer with one empty value per field. With a master,
// its values fill the leading order fields, converted through storage to each field's type.
// Clearing m_modified after afterInsert keeps values set by its handlers from counting as typing,
// so an untouched new record can still be dropped.
void Table::insert() {
    requireOpen();
    checkBrowseMode();
    m_buf = Row();
    m_buf.v.resize(def().fields.size());
    if (m_master) {
        for (int i = 0; i < m_masterFields.size() && i < m_order.size(); ++i) {
            const int campo = def().fieldIndex(m_order[i]);
            m_buf.v[campo] = Statement::fromStorage(
                Statement::toStorage(m_master->value(m_masterFields[i])), def().fields[campo].type);
        }
    }
    setState(Insert);
    Q_EMIT afterInsert();
    m_modified = false;
}

// Adds no record at the end of the order; it starts an insert as insert() does.
void Table::append() {
    insert();
}

// A new record nobody has typed into is dropped; any other edit is posted, which can throw.
void Table::checkBrowseMode() {
    if (state() == Insert && !m_modified) {
        cancel();
        return;
    }
    if (isEditing())
        post();
}

void Table::post() {
    requireOpen();
    if (!isEditing())
        return;
    // Handlers of beforePost may still change the buffer before the checks.
    Q_EMIT beforePost();
    const TableDef &d = def();
    for (int i = 0; i < d.fields.size(); ++i) {
        const FieldDef &f = d.fields[i];
        // Auto-increment fields are filled by the database, so they are never missing; a text
        // field with an empty string counts as missing.
        if (!f.required || f.type == FieldType::AutoInc)
            continue;
        const QVariant &v = m_buf.v[i];
        if (v.isNull() || (f.isText() && v.toString().isEmpty()))
            throw StoreError(StoreError::RequiredField,
                             QStringLiteral("Falta el valor del campo %1.").arg(f.name), f.name);
    }
    const QString table = Schema::quoteIdent(d.sqlName);
    // Both key checks run before anything is written.
    checkEmptyUniqueKeys();
    checkIdentityKeys();
    if (state() == Insert) {
        QStringList cols, marks;
        QVariantList binds;
        for (int i = 0; i < d.fields.size(); ++i) {
            // An empty auto-increment value is left out so the database assigns it.
            if (d.fields[i].type == FieldType::AutoInc && m_buf.v[i].isNull())
                continue;
            cols << Schema::quoteIdent(d.fields[i].name);
            marks << QStringLiteral("?");
            binds << m_buf.v[i];
        }
        Statement &st = m_conn->cached(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        st.bindAll(binds);
        st.exec();
        st.reset();
        Statement &last = m_conn->cached(QStringLiteral("SELECT last_insert_rowid()"));
        last.step();
        // The new rowid becomes the buffer's rowid and, when the table has an auto-increment
        // field, its value.
        m_buf.rowid = last.columnInt64(0);
        last.reset();
        if (const FieldDef *ai = d.autoIncField())
            m_buf.v[d.fieldIndex(ai->name)] = int(m_buf.rowid);
    } else {
        QStringList sets;
        QVariantList binds;
        for (int i = 0; i < d.fields.size(); ++i) {
            if (d.fields[i].type == FieldType::AutoInc)
                continue;
            sets << Schema::quoteIdent(d.fields[i].name) + QStringLiteral(" = ?");
            binds << m_buf.v[i];
        }
        binds << m_buf.rowid;
        // On a versioned table the update only matches when the Version read is still stored.
        if (m_versioned)
            binds << m_buf.version;
        Statement &st = m_conn->cached(
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                .arg(table, sets.join(QStringLiteral(", ")),
                     m_versioned ? QStringLiteral(" AND \"Version\" = ?") : QString()));
        st.bindAll(binds);
        st.exec();
        st.reset();
        // No changed row means another station changed or deleted the record. The state stays Edit
        // so the typed values survive, and m_stale makes cancel read the record again.
        if (m_versioned && m_conn->changes() == 0) {
            // The typed values stay in the buffer until the window has told the user.
            m_stale = true;
            throwChanged(m_buf.rowid, false);
        }
    }
    // The record is read back by rowid, for the values as stored, and the cursor seeks to it in
    // the current order.
    const Row stored = m_buf;
    m_modified = false;
    setState(Browse);
    m_count = -1;
    SqlCondition same;
    same.sql = QStringLiteral("rowid = ?");
    same.binds = {stored.rowid};
    const QList<Row> found = fetch(same, Dir::Forward, 1);
    seekTo(found.isEmpty() ? stored : found.first());
    Q_EMIT afterRefresh();
    Q_EMIT afterPost();
}

// SQLite lets any number of records leave a unique field empty; in this system an empty key
// is a value like any other, so a second record with it is a key violation.
void Table::checkEmptyUniqueKeys() const {
    const TableDef &d = def();
    for (const IndexDef &idx : d.indexes) {
        if (!idx.unique)
            continue;
        QStringList parts;
        QVariantList binds;
        bool anyEmpty = false;
        for (const QString &f : idx.fields) {
            // "IS ?" matches empty to empty as well as equal values.
            const QVariant v = m_buf.v.value(d.fieldIndex(f));
            anyEmpty = anyEmpty || v.isNull();
            parts << Schema::quoteIdent(f) + QStringLiteral(" IS ?");
            binds << v;
        }
        // Keys with no empty field are not checked here.
        if (!anyEmpty)
            continue;
        Statement &st = m_conn->cached(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND rowid <> ? LIMIT 1")
                .arg(Schema::quoteIdent(d.sqlName), parts.join(QStringLiteral(" AND "))));
        st.bindAll(binds);
        // A new record has no rowid of its own yet, so 0 is bound; an edited one leaves itself
        // out.
        st.bind(int(binds.size()) + 1, state() == Insert ? qint64(0) : m_buf.rowid);
        const bool taken = st.step();
        st.reset();
        if (taken)
            throw StoreError(
                StoreError::KeyViolation,
                QStringLiteral("Violación de clave: ya existe un registro con %1 vacío.")
                    .arg(idx.fields.join(QStringLiteral(", "))),
                idx.fields.value(0));
    }
}

// A unique key holding an identity number is repeated by a record whose number has the same
// key, however either was written ("22222222-J" repeats "22222222J").
void Table::checkIdentityKeys() const {
    const TableDef &d = def();
    for (const IndexDef &idx : d.indexes) {
        if (!idx.unique)
            continue;
        QStringList parts;
        QVariantList binds;
        QString identityField;
        for (const QString &f : idx.fields) {
            const FieldDef *fd = d.field(f);
            const QVariant v = m_buf.v.value(d.fieldIndex(f));
            if (fd && fd->identity) {
                // An identity field with no key stops the loop, so parts comes up short and the
                // index is skipped below.
                if (IdentityNumber::key(v.toString()).isEmpty())
                    break;
                identityField = fd->name;
                parts << IdentityNumber::sqlEquals(Schema::quoteIdent(f));
            } else {
                parts << Schema::quoteIdent(f) + QStringLiteral(" IS ?");
            }
            binds << v;
        }
        // Only indexes with an identity field, every part of which was built, are checked.
        if (identityField.isEmpty() || parts.size() != idx.fields.size())
            continue;
        Statement &st = m_conn->cached(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND rowid <> ? LIMIT 1")
                .arg(Schema::quoteIdent(identityField), Schema::quoteIdent(d.sqlName),
                     parts.join(QStringLiteral(" AND "))));
        st.bindAll(binds);
        st.bind(int(binds.size()) + 1, state() == Insert ? qint64(0) : m_buf.rowid);
        const bool taken = st.step();
        // The error quotes the number as stored, so the user sees how the other record wrote it.
        const QString stored = taken ? st.column(0).toString() : QString();
        st.reset();
        if (taken)
            throw StoreError(StoreError::KeyViolation,
                             QStringLiteral("Violación de clave: ya existe un registro con %1 %2.")
                                 .arg(identityField, stored),
                             identityField);
    }
}

// Leaving Edit or Insert discards the buffer. After an update conflict the current record is read
// again to show what is stored; otherwise moved() lets views show the current record again.
void Table::cancel() {
    if (!isEditing())
        return;
    m_modified = false;
    setState(Browse);
    Q_EMIT afterCancel();
    if (m_stale) {
        m_stale = false;
        resync();
        Q_EMIT afterRefresh();
        return;
    }
    moved();
}

// Always throws a Conflict error: whether the record still exists tells deleted from modified, and
// the deleting flag picks the wording.
void Table::throwChanged(qint64 rowid, bool deleting) {
    Statement &st = m_conn->cached(
        QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(Schema::quoteIdent(def().sqlName)));
    st.bind(1, rowid);
    const bool exists = st.step();
    st.reset();
    QString text;
    if (!exists)
        text = deleting ? QStringLiteral("Otro puesto ha eliminado este registro antes. Se "
                                         "vuelven a leer los datos.")
                        : QStringLiteral("Otro puesto ha eliminado este registro mientras lo "
                                         "modificaba; sus cambios no se han guardado.");
    else
        text = deleting ? QStringLiteral("Otro puesto ha modificado este registro después de "
                                         "leerlo. No se ha eliminado; se vuelven a leer sus "
                                         "datos para que los compruebe.")
                        : QStringLiteral("Otro puesto ha modificado este registro mientras lo "
                                         "editaba; sus cambios no se han guardado. Se vuelven "
                                         "a leer sus datos.");
    throw StoreError(StoreError::Conflict, text);
}

void Table::remove() {
    requireOpen();
    // Removing a new record only discards it.
    if (state() == Insert) {
        cancel();
        return;
    }
    // A pending edit is discarded so the delete works on the stored record.
    if (state() == Edit)
        cancel();
    syncIfStale();
    const Row *cur = current();
    if (!cur)
        throw StoreError(
            StoreError::State,
            QStringLiteral("No hay ningún registro que eliminar en %1.").arg(m_tableName));
    const Row anchor = *cur;
    const int recNoBefore = m_recNo;
    Statement &st =
        m_conn->cached(QStringLiteral("DELETE FROM %1 WHERE rowid = ?%2")
                           .arg(Schema::quoteIdent(def().sqlName),
                                m_versioned ? QStringLiteral(" AND \"Version\" = ?") : QString()));
    st.bind(1, anchor.rowid);
    // The version read guards the delete the same way as an update.
    if (m_versioned)
        st.bind(2, anchor.version);
    st.exec();
    st.reset();
    if (m_versioned && m_conn->changes() == 0) {
        // The conflict is reported only after the cursor has re-read the record, so the user sees
        // the stored values.
        try {
            throwChanged(anchor.rowid, true);
        } catch (...) {
            resync();
            Q_EMIT afterRefresh();
            throw;
        }
    }
    m_count = -1;
    // The cursor moves to the record after the deleted key, which takes its position, so the
    // record number stays; with nothing after it, it goes to the last record.
    if (!openStream(keyCondition(anchor, Cmp::Gt))) {
        last();
    } else {
        m_bof = m_eof = false;
        m_recNo = recNoBefore;
        moved();
    }
    Q_EMIT afterRefresh();
    Q_EMIT afterDelete();
}

// Seeks the first record whose order fields are at or after the given values; false means none,
// and the cursor then rests on the last record.
bool Table::findNearest(const QVariantList &values, Qt::CaseSensitivity cs) {
    requireOpen();
    // Case is ignored only for a text or memo first order field.
    if (cs == Qt::CaseInsensitive && !values.isEmpty() && !m_order.isEmpty()) {
        const FieldInfo &f = fieldInfo(m_order[0]);
        const QString text = values[0].toString();
        // A text without letters compares the same in any case, and keeps to the index.
        if ((f.type == FieldType::Text || f.type == FieldType::Memo) &&
            text.toUpper() != text.toLower()) {
            checkBrowseMode();
            const QString col = Schema::quoteIdent(m_order[0]);
            SqlCondition begins;
            // A record beginning with the text in any case is looked for first, in cursor order.
            begins.sql = QStringLiteral("UPPER(SUBSTR(%1, 1, ?)) = UPPER(?)").arg(col);
            begins.binds = {qint64(text.size()), text};
            QList<Row> rows = fetch(begins, Dir::Forward, 1);
            if (rows.isEmpty()) {
                SqlCondition atLeast;
                // Otherwise the first record, in cursor order, whose upper-case text is at or
                // after the text.
                atLeast.sql = QStringLiteral("UPPER(%1) >= UPPER(?)").arg(col);
                atLeast.binds = {text};
                rows = fetch(atLeast, Dir::Forward, 1);
            }
            if (rows.isEmpty()) {
                last();
                return false;
            }
            seekTo(rows.first());
            return true;
        }
    }
    const int n = std::min<int>(int(values.size()), int(m_order.size()));
    QStringList cols, marks;
    QVariantList keys;
    // Values are converted to storage for their fields, and the key stops at the first empty one.
    for (int i = 0; i < n; ++i) {
        const QVariant v = toStored(fieldInfo(m_order[i]), values[i]);
        if (v.isNull())
            break;
        cols << Schema::quoteIdent(m_order[i]);
        marks << QStringLiteral("?");
        keys << v;
    }
    checkBrowseMode();
    // No usable key means the first record.
    if (keys.isEmpty()) {
        first();
        return current() != nullptr;
    }
    SqlCondition c;
    // Order [A, B] with values [5] gives A >= ?; two values give (A, B) >= (?, ?).
    c.sql = keys.size() == 1
                ? cols[0] + QStringLiteral(" >= ?")
                : QStringLiteral("(%1) >= (%2)")
                      .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    c.binds = keys;
    QList<Row> rows = fetch(c, Dir::Forward, kSeek);
    if (rows.isEmpty()) {
        last();
        return false;
    }
    // Reading only kSeek records, the page holds just the found record with no stream; the next
    // move forward opens one from it.
    dropStream();
    m_page = rows;
    m_idx = 0;
    m_bof = m_eof = false;
    m_recNo = -1;
    moved();
    return true;
}

// Finds a record whose leading order fields equal the values, an empty value matching an empty
// field, and moves to it. On no match the cursor stays where it was.
bool Table::findKey(const QVariantList &values) {
    requireOpen();
    SqlCondition c;
    QStringList parts;
    for (int i = 0; i < values.size() && i < m_order.size(); ++i) {
        const QVariant v = toStored(fieldInfo(m_order[i]), values[i]);
        parts << Schema::quoteIdent(m_order[i]) +
                     (v.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        if (!v.isNull())
            c.binds << v;
    }
    c.sql = parts.join(QStringLiteral(" AND "));
    checkBrowseMode();
    const QList<Row> rows = fetch(c, Dir::Forward, 1);
    if (rows.isEmpty())
        return false;
    seekTo(rows.first());
    return true;
}

bool Table::locate(const QString &field, const QVariant &value) {
    requireOpen();
    const FieldInfo &f = fieldInfo(field);
    // Only stored fields can be searched; other kinds of field throw.
    if (f.kind != FieldInfo::Data)
        throw StoreError(StoreError::State,
                         QStringLiteral("No se puede buscar por el campo %1.").arg(f.name));
    const QVariant v = toStored(f, value);
    SqlCondition c;
    c.sql = Schema::quoteIdent(f.name) +
            (v.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
    if (!v.isNull())
        c.binds << v;
    checkBrowseMode();
    QList<Row> rows = fetch(c, Dir::Forward, 1);
    // An identity number written otherwise finds its record when none has it as written.
    const FieldDef *fd = def().field(f.name);
    if (rows.isEmpty() && fd && fd->identity && !v.isNull()) {
        // The condition is retried with the same bound value, compared as identity numbers.
        c.sql = IdentityNumber::sqlEquals(Schema::quoteIdent(f.name));
        rows = fetch(c, Dir::Forward, 1);
    }
    if (rows.isEmpty())
        return false;
    seekTo(rows.first());
    return true;
}

// Moves to a record by rowid if the cursor can see it; otherwise it stays put and returns false.
bool Table::gotoRowId(qint64 rowid) {
    requireOpen();
    checkBrowseMode();
    SqlCondition c;
    c.sql = QStringLiteral("rowid = ?");
    c.binds = {rowid};
    const QList<Row> rows = fetch(c, Dir::Forward, 1);
    if (rows.isEmpty())
        return false;
    seekTo(rows.first());
    return true;
}

qint64 Table::rowId() const {
    // While editing the buffer's rowid is given; with no current record, 0.
    if (state() == Edit)
        return m_buf.rowid;
    const Row *cur = current();
    return cur ? cur->rowid : 0;
}

// The expressions go into the SELECT as written, over the records the cursor sees. Gives one value
// per column of the first result row, or an empty list when there is none.
QVariantList Table::aggregate(const QStringList &sqlExpressions) {
    requireOpen();
    const SqlCondition where = whereCondition();
    QString sql =
        QStringLiteral("SELECT %1 FROM %2")
            .arg(sqlExpressions.join(QStringLiteral(", ")), Schema::quoteIdent(def().sqlName));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    Statement &st = m_conn->cached(sql);
    st.bindAll(where.binds);
    QVariantList out;
    if (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            out << st.column(i);
    st.reset();
    return out;
}

// Every rowid the cursor can see, in cursor order, from one query.
QVector<qint64> Table::rowIds() const {
    requireOpen();
    const SqlCondition where = whereCondition();
    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(Schema::quoteIdent(def().sqlName));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY ") + orderBy(Dir::Forward);
    Statement &st = m_conn->cached(sql);
    st.bindAll(where.binds);
    QVector<qint64> ids;
    while (st.step())
        ids << st.columnInt64(0);
    st.reset();
    return ids;
}

void Table::scan(const QStringList &fields, const std::function<void(const Statement &)> &row,
                 QVector<qint64> *order) const {
    requireOpen();
    const QString tabla = Schema::quoteIdent(def().sqlName);
    // An unknown field becomes a NULL column, so field i is always column i + 1 for the callback.
    QStringList cols{tabla + QStringLiteral(".rowid")};
    for (const QString &f : fields) {
        const FieldDef *fd = def().field(f);
        cols << (fd ? tabla + QLatin1Char('.') + Schema::quoteIdent(fd->name)
                    : QStringLiteral("NULL"));
    }
    const SqlCondition where = whereCondition();
    const QString donde = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.sql;
    // Walking the rows as stored costs SQLite no lookup per row; walking an index would look
    // each row up in the table. The order comes apart, from the index alone.
    Statement st(*m_conn,
                 QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), tabla) +
                     donde + QStringLiteral(" ORDER BY rowid"));
    st.bindAll(where.binds);
    // Stepping once before the order query opens the read that the comment below relies on.
    bool hay = st.step();
    if (order) {
        order->clear();
        // Read while the first statement holds the database's read open: the same records.
        if (!m_order.isEmpty()) {
            Statement ids(*m_conn, QStringLiteral("SELECT rowid FROM %1").arg(tabla) + donde +
                                       QStringLiteral(" ORDER BY ") + orderBy(Dir::Forward));
            ids.bindAll(where.binds);
            while (ids.step())
                order->append(ids.columnInt64(0));
        }
    }
    // The callback sees the statement on each row in turn, in rowid order.
    for (; hay; hay = st.step())
        row(st);
}

// Maps each found rowid to one value per requested field; ids with no record, or outside the
// table, are absent. The filter is not applied here.
QHash<qint64, QVector<QVariant>> Table::readRows(const QVector<qint64> &ids,
                                                 const QStringList &fields) const {
    requireOpen();
    QHash<qint64, QVector<QVariant>> out;
    if (ids.isEmpty())
        return out;
    const QString tabla = Schema::quoteIdent(def().sqlName);
    QStringList cols{tabla + QStringLiteral(".rowid")};
    for (const QString &f : fields) {
        const FieldDef *fd = def().field(f);
        if (fd) {
            cols << tabla + QLatin1Char('.') + Schema::quoteIdent(fd->name);
            continue;
        }
        // A lookup field reads its value in the same statement.
        const LookupDef *l = lookupDef(f);
        const TableDef *otra = l ? Schema::find(l->lookupTable) : nullptr;
        const FieldDef *clave = l ? def().field(l->keyField) : nullptr;
        // A name that is neither a field nor a lookup with a known table and fields gives a NULL
        // column, keeping positions aligned.
        if (!otra || !clave || !otra->field(l->lookupKey) || !otra->field(l->result)) {
            cols << QStringLiteral("NULL");
            continue;
        }
        const QString sub =
            QStringLiteral("(SELECT b.%1 FROM %2 AS b WHERE %3 ORDER BY b.rowid LIMIT 1)")
                .arg(Schema::quoteIdent(otra->field(l->result)->name),
                     Schema::quoteIdent(otra->sqlName));
        const QString bKey =
            QStringLiteral("b.") + Schema::quoteIdent(otra->field(l->lookupKey)->name);
        const QString aKey = tabla + QLatin1Char('.') + Schema::quoteIdent(clave->name);
        // A subquery per row picks the lookup table's result for the matching key, taking the
        // lowest rowid when several match.
        QString lookup = sub.arg(bKey + QStringLiteral(" = ") + aKey);
        // An identity number written otherwise than the looked-up record's, when no record
        // has it as written.
        if (otra->field(l->lookupKey)->identity)
            lookup = QStringLiteral("COALESCE(%1, %2)")
                         .arg(lookup, sub.arg(IdentityNumber::sqlKey(bKey) + QStringLiteral(" = ") +
                                              IdentityNumber::sqlKey(aKey)));
        cols << lookup;
    }
    QStringList marks;
    for (int i = 0; i < ids.size(); ++i)
        marks << QStringLiteral("?");
    Statement st(*m_conn, QStringLiteral("SELECT %1 FROM %2 WHERE %2.rowid IN (%3)")
                              .arg(cols.join(QStringLiteral(", ")), tabla,
                                   marks.join(QStringLiteral(", "))));
    // One placeholder per id, all read by one statement.
    for (int i = 0; i < ids.size(); ++i)
        st.bind(i + 1, ids[i]);
    while (st.step()) {
        QVector<QVariant> row(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row[i] = st.column(i + 1);
        out.insert(st.columnInt64(0), row);
    }
    return out;
}
