/*
 * Implements the common part of a record set: finding fields by name, reading and converting
 * values, lookup and calculated fields, filtering, and rereading when another program changes a
 * table. Data fields come first in m_fields, followed by lookup and calculated fields added later;
 * indexFields rebuilds the name index and bumps a generation that invalidates the field memo.
 * Writes go through setValue, which converts input with toStored and hands it to setStoredValue.
 * Here setStoredValue, edit, insert, append and remove throw as read-only, while post and cancel
 * do nothing. An announced change posts one reread to the event loop; the reread waits while a
 * record is edited or controls are disabled, and is posted again when the set returns to Browse or
 * controls are enabled.
 */
#include "store/DataSet.h"

#include "store/Connection.h"
#include "store/Dates.h"
#include "store/IdentityNumber.h"
#include "store/Numbers.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDate>
#include <QTimer>
#include <cmath>

DataSet::DataSet(Connection *connection, QObject *parent) : QObject(parent), m_conn(connection) {
    // Connected at construction, so that every change the server announces for a table this set
    // reads can lead to a reread.
    followChangesElsewhere(connection);
}

void DataSet::followChangesElsewhere(Connection *connection) {
    // UniqueConnection keeps a second call for the same connection from delivering each
    // announcement twice; a null connection is skipped.
    if (connection)
        connect(connection, &Connection::changedElsewhere, this, &DataSet::changedElsewhere,
                Qt::UniqueConnection);
}

// Another computer's change is read when control returns to the event loop, once however many
// announcements came meanwhile: never in the middle of a command that walks the records.
void DataSet::changedElsewhere(const QString &table) {
    // While a reread is already posted, further announcements are dropped, so a burst of
    // announcements yields a single reread.
    if (!isActive() || m_rereadPosted || !tablesRead().contains(table))
        return;
    m_rereadPosted = true;
    QTimer::singleShot(0, this, &DataSet::rereadWhenIdle);
}

void DataSet::rereadWhenIdle() {
    // Cleared first, so that an announcement arriving during the reread posts another one.
    m_rereadPosted = false;
    if (!isActive())
        return;
    // A record being edited keeps what the user typed: the post checks it against the
    // other computer's version, and leaving the edit reads again.
    if (isEditing() || m_controlsDisabled > 0) {
        // The postponed reread is posted again by setState on returning to Browse, or by
        // enableControls when the last disable is undone.
        m_rereadAfterEdit = true;
        return;
    }
    Q_EMIT beforeOthersChanges();
    // Only StoreError is swallowed, so afterOthersChanges still follows beforeOthersChanges; any
    // other exception skips it.
    try {
        rereadChanges();
    } catch (const StoreError &) {
        // A lost connection is told by the user's next action, not by a background read.
    }
    Q_EMIT afterOthersChanges();
}

// Counts only steps that land on a record: from the second-to-last record, moveBy(3) reaches the
// last record (1), then next sets eof without counting and the loop stops, returning 1.
int DataSet::moveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !eof()) {
        next();
        if (!eof())
            ++moved;
        --distance;
    }
    while (distance < 0 && !bof()) {
        prior();
        if (!bof())
            --moved;
        ++distance;
    }
    return moved;
}

int DataSet::fieldIndex(const QString &name) const {
    // Callers ask with the same strings over and over (literals, field lists): remember where
    // each one led, by the address of its characters. The entry keeps a reference to the
    // string, so while it is remembered no other text can take that address.
    const quintptr key = quintptr(name.constData());
    // Drops the low bits of the address before picking a slot; two strings sharing a slot
    // overwrite each other, which only costs a fresh search.
    FieldMemo &r = m_fieldMemos[(key >> 4) % kFieldMemos];
    // A hit needs the same character address, the same length and the current generation, so a
    // memo made before the fields changed is never used.
    if (r.name.constData() == name.constData() && r.name.size() == name.size() &&
        r.generation == m_generation)
        return r.index;
    const int i = findField(name);
    r = FieldMemo{name, i, m_generation};
    return i;
}

int DataSet::findField(const QString &name) const {
    // The exact spelling is tried first, then the lower-case form; indexFields stores both, so
    // "Importe" and "IMPORTE" both resolve.
    auto it = m_byName.constFind(name);
    if (it != m_byName.constEnd())
        return *it;
    return m_byName.value(name.toLower(), -1);
}

void DataSet::indexFields() {
    ++m_generation;
    m_byName.clear();
    // Walks backwards so the lowest index is inserted last and wins: with "A" at 0 and "a" at 3,
    // the key "a" ends up pointing at 0.
    for (int i = int(m_fields.size()) - 1; i >= 0; --i) {
        m_byName.insert(m_fields[i].name.toLower(), i);
        m_byName.insert(m_fields[i].name, i);
    }
}

void DataSet::notFound(const QString &field) const {
    throw StoreError(StoreError::NotFound,
                     QStringLiteral("%1: no se encuentra el campo %2.").arg(objectName(), field),
                     field);
}

void DataSet::failReadOnly() const {
    throw StoreError(StoreError::State,
                     QStringLiteral("%1: los datos no se pueden modificar.").arg(objectName()));
}

const FieldInfo &DataSet::fieldInfo(const QString &name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        notFound(name);
    return m_fields[i];
}

QStringList DataSet::fieldNames() const {
    QStringList out;
    for (const FieldInfo &f : m_fields)
        out << f.name;
    return out;
}

void DataSet::setDataFields(const QList<FieldInfo> &fields) {
    // Keeps the lookup and calculated fields that follow the data fields and replaces only the
    // first m_dataFieldCount entries.
    QList<FieldInfo> extra = m_fields.mid(m_dataFieldCount);
    m_fields = fields;
    m_dataFieldCount = int(fields.size());
    m_fields += extra;
    indexFields();
}

QVariant DataSet::value(const QString &field) const {
    const int i = fieldIndex(field);
    if (i < 0)
        notFound(field);
    const FieldInfo &f = m_fields[i];
    if (f.kind == FieldInfo::Data) {
        // Typed fields are converted from their stored form unless the set reports that its values
        // are already typed.
        const QVariant stored = storedValue(i);
        return f.typed && !valuesAreTyped() ? Statement::fromStorage(stored, f.type) : stored;
    }
    if (f.kind == FieldInfo::Calculated)
        return m_calcs.value(f.name.toLower())(*this);
    for (const LookupDef &l : m_lookups)
        if (l.name.compare(field, Qt::CaseInsensitive) == 0)
            return lookupValue(l);
    return QVariant();
}

QVariant DataSet::lookupValue(const LookupDef &l) const {
    const QVariant key = Statement::toStorage(value(l.keyField));
    if (key.isNull() || !m_conn || !m_conn->isOpen())
        return QVariant();
    const TableDef *def = m_conn->tableDef(l.lookupTable);
    if (!def)
        return QVariant();
    // The key joins the lower-case lookup name, a NUL and the key text; an entry counts only while
    // the looked-up table's version is unchanged, so any write to that table through the
    // connection invalidates it.
    const QString cacheKey = l.name.toLower() + QChar(0) + key.toString();
    const quint64 version = m_conn->version(def->sqlName);
    auto it = m_lookupCache.constFind(cacheKey);
    if (it != m_lookupCache.constEnd() && it->first == version)
        return it->second;
    // An identity number written otherwise than the looked-up record's still finds it, when
    // no record has it as written.
    const FieldDef *kf = def->field(l.lookupKey);
    const QString column = Schema::quoteIdent(l.lookupKey);
    QStringList conditions{column + QStringLiteral(" = ?")};
    // The identity form is tried only when the exact match finds no record.
    if (kf && kf->identity)
        conditions << IdentityNumber::sqlEquals(column);
    QVariant result;
    for (const QString &condition : conditions) {
        Statement &st = m_conn->cached(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT 1")
                .arg(Schema::quoteIdent(l.result), Schema::quoteIdent(def->sqlName), condition));
        st.bind(1, key);
        const bool found = st.step();
        if (found) {
            const FieldDef *rf = def->field(l.result);
            result = Statement::fromStorage(st.column(0), rf ? rf->type : l.type);
        }
        st.reset();
        if (found)
            break;
    }
    // Clears the whole cache past 4096 entries to bound its size.
    if (m_lookupCache.size() > 4096)
        m_lookupCache.clear();
    // Misses are cached too, as a null result, so a key with no record is not searched again until
    // the table's version moves.
    m_lookupCache.insert(cacheKey, {version, result});
    return result;
}

QVariant DataSet::toStored(const FieldInfo &field, const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    switch (field.type) {
    case FieldType::Text:
    case FieldType::Memo: {
        const QString s = value.toString();
        // Empty text is stored as NULL, so an empty string and a null read back the same.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::Date: {
        QDate d;
        if (isText) {
            if (Dates::isEmptyBox(text))
                return QVariant();
            d = Dates::parse(text);
        } else {
            d = value.toDate();
        }
        if (!d.isValid())
            throw StoreError(StoreError::InvalidValue,
                             QStringLiteral("'%1' no es una fecha válida para el campo %2.")
                                 .arg(value.toString(), field.name),
                             field.name);
        // Dates are stored as ISO text.
        return Dates::toIso(d);
    }
    case FieldType::Logical: {
        if (!isText)
            return qint64(value.toBool() ? 1 : 0);
        const QString v = text.trimmed().toLower();
        if (v == QLatin1String("true") || v == QStringLiteral("sí") || v == QLatin1String("si") ||
            v == QLatin1String("1"))
            return qint64(1);
        if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
            return qint64(0);
        if (v.isEmpty())
            return QVariant();
        // Unrecognised logical text falls through to the final throw.
        break;
    }
    default: {
        double d = 0;
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            const std::optional<double> leido = Numbers::read(text);
            if (!leido)
                break;
            d = *leido;
        } else {
            bool ok = false;
            d = value.toDouble(&ok);
            if (!ok)
                break;
        }
        if (field.type == FieldType::Number || field.type == FieldType::Money)
            return d;
        // A whole-number field takes a typed text only when it is a whole number it can hold:
        // "2,5" days or "99999" in a short field would otherwise be stored as another number.
        const double limite = field.type == FieldType::Short ? 32767.0 : 2147483647.0;
        // Only typed text is checked: the text "2,5" or "40000" for a Short field throws, while a
        // non-text 2.5 is rounded by qRound64 and stored as 3.
        if (isText && (d != std::trunc(d) || std::abs(d) > limite))
            throw StoreError(StoreError::InvalidValue,
                             QStringLiteral("'%1' no es un número entero válido para el campo %2.")
                                 .arg(text.trimmed(), field.name),
                             field.name);
        return qint64(qRound64(d));
    }
    }
    // Reached by unrecognised logical text or by a number that cannot be read or converted.
    throw StoreError(StoreError::InvalidValue,
                     QStringLiteral("'%1' no es un valor válido para el campo %2.")
                         .arg(value.toString(), field.name),
                     field.name);
}

void DataSet::setValue(const QString &field, const QVariant &value) {
    const int i = fieldIndex(field);
    if (i < 0)
        notFound(field);
    const FieldInfo &f = m_fields[i];
    // The edit-state check comes after the field lookup, so an unknown field reports NotFound
    // first.
    if (!isEditing())
        throw StoreError(StoreError::State,
                         QStringLiteral("%1: el registro no está en edición.").arg(objectName()));
    if (f.kind == FieldInfo::Calculated)
        failReadOnly();
    if (f.kind == FieldInfo::Lookup) {
        // Choosing a lookup value stores the key of the record that has it.
        for (const LookupDef &l : m_lookups) {
            if (l.name.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            const TableDef *def = m_conn->tableDef(l.lookupTable);
            QVariant key;
            // A null value, or no record with that value, leaves the key null and so clears the
            // key field.
            if (def && !value.isNull()) {
                Statement &st = m_conn->cached(
                    QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                        .arg(Schema::quoteIdent(l.lookupKey), Schema::quoteIdent(def->sqlName),
                             Schema::quoteIdent(l.result)));
                // The chosen value is converted with the lookup field's own type before it is
                // bound.
                st.bind(1, toStored(f, value));
                if (st.step())
                    key = st.column(0);
                st.reset();
            }
            setStoredValue(fieldIndex(l.keyField), key);
            Q_EMIT fieldChanged(l.keyField);
            Q_EMIT fieldChanged(f.name);
            return;
        }
    }
    const QVariant stored = toStored(f, value);
    // Counts the characters of the stored text for sized Text fields only: with size 10, an
    // 11-character value throws FieldSize and leaves the stored value unchanged.
    if (f.type == FieldType::Text && f.size > 0 && stored.toString().size() > f.size)
        throw StoreError(
            StoreError::FieldSize,
            QStringLiteral("El campo %1 admite como máximo %2 caracteres.").arg(f.name).arg(f.size),
            f.name);
    setStoredValue(i, stored);
    Q_EMIT fieldChanged(f.name);
}

void DataSet::setStoredValue(int, const QVariant &) {
    failReadOnly();
}
void DataSet::edit() {
    failReadOnly();
}
void DataSet::insert() {
    failReadOnly();
}
void DataSet::append() {
    failReadOnly();
}
void DataSet::post() {}
void DataSet::cancel() {}
void DataSet::remove() {
    failReadOnly();
}

// Posts a pending edit so the set is back in browse mode before the caller goes on.
void DataSet::checkBrowseMode() {
    if (isEditing())
        post();
}

void DataSet::addLookupField(const LookupDef &lookup) {
    m_lookups << lookup;
    // Appended after the data fields; indexFields bumps the generation, so memos made earlier are
    // not reused.
    m_fields << FieldInfo{lookup.name, lookup.type, lookup.size, FieldInfo::Lookup, true};
    indexFields();
}

void DataSet::addCalcField(const QString &name, FieldType type, int size, CalcFunction fn) {
    m_calcs.insert(name.toLower(), std::move(fn));
    m_fields << FieldInfo{name, type, size, FieldInfo::Calculated, true};
    indexFields();
}

void DataSet::setFilter(const QString &expression) {
    if (expression == m_filter)
        return;
    const QString old = m_filter;
    m_filter = expression;
    // Reapplied only while active and filtered; on failure the previous expression is restored and
    // the error rethrown, so m_filter matches what is applied.
    if (isActive() && m_filtered) {
        try {
            applyFilter();
        } catch (...) {
            m_filter = old;
            throw;
        }
    }
}

void DataSet::setFiltered(bool on) {
    if (on == m_filtered)
        return;
    m_filtered = on;
    if (isActive()) {
        try {
            applyFilter();
        } catch (...) {
            // The flag is restored on failure for the same reason as in setFilter.
            m_filtered = !on;
            throw;
        }
    }
}

QString DataSet::sqlColumn(const QString &field) const {
    return Schema::quoteIdent(field);
}

double DataSet::sum(const QString &field) {
    // fieldInfo throws NotFound for an unknown field and supplies its declared name; TOTAL yields
    // 0.0 instead of NULL when no rows match.
    const QVariantList r =
        aggregate({QStringLiteral("TOTAL(%1)").arg(sqlColumn(fieldInfo(field).name))});
    return r.value(0).toDouble();
}

void DataSet::enableControls() {
    // Disables nest by count, and only the last enable acts; an enable made at zero is ignored.
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0) {
        if (m_rereadAfterEdit && !isEditing() && !m_rereadPosted) {
            m_rereadAfterEdit = false;
            m_rereadPosted = true;
            QTimer::singleShot(0, this, &DataSet::rereadWhenIdle);
        }
        Q_EMIT controlsEnabled();
    }
}

void DataSet::setState(State s) {
    if (s == m_state)
        return;
    m_state = s;
    // Returning to Browse posts a reread postponed during the edit; going Inactive drops it.
    if (s == Browse && m_rereadAfterEdit && !m_rereadPosted) {
        m_rereadAfterEdit = false;
        m_rereadPosted = true;
        QTimer::singleShot(0, this, &DataSet::rereadWhenIdle);
    } else if (s == Inactive) {
        m_rereadAfterEdit = false;
    }
    Q_EMIT stateChanged();
}

const LookupDef *DataSet::lookupDef(const QString &name) const {
    for (const LookupDef &l : m_lookups)
        if (l.name.compare(name, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}
