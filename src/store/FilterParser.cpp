/*
 * Turns a window's filter text into an SQL condition with bound values. Filter::toSql runs a
 * Parser over the text with one cursor. The Parser reads each condition as field name, operator
 * and quoted value, resolves the name through the caller's FieldResolver, types the value for that
 * field, and joins the pieces with SqlCondition::append. Every error throws a StoreError of kind
 * Filter whose message quotes at most the first 200 characters.
 */
#include "store/FilterParser.h"

#include "store/Dates.h"
#include "store/Numbers.h"
#include "store/StoreError.h"

#include <QDate>

// Joins with AND, keeping binds in the order of their '?' marks, and drops an empty side.
// Appending "b > ?" to "a = ?" gives "(a = ?) AND (b > ?)"; a third condition wraps that pair in
// parentheses again.
void SqlCondition::append(const SqlCondition &other) {
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    sql = QStringLiteral("(%1) AND (%2)").arg(sql, other.sql);
    binds += other.binds;
}

namespace {

// A filter can be as long as a pasted text; the message quotes its beginning only.
QString recorte(const QString &text) {
    constexpr int kMaximo = 200;
    return text.size() <= kMaximo ? text : text.left(kMaximo) + QStringLiteral("…");
}

[[noreturn]] void fail(const QString &expression, const QString &why) {
    throw StoreError(
        StoreError::Filter,
        QStringLiteral("El filtro «%1» no es válido: %2").arg(recorte(expression), why));
}

// Holds references to the text and the resolver, so it must not outlive the call that builds it,
// as in toSql; m_pos is the one cursor every reading method advances.
class Parser {
public:
    Parser(const QString &text, const FieldResolver &resolve) : m_text(text), m_resolve(resolve) {}

    // A blank expression gives an empty condition, meaning no filter. Conditions are joined only
    // by AND; any other word between them fails, and the message gives the position counted from
    // 1.
    SqlCondition parse() {
        SqlCondition out;
        skipBlanks();
        if (atEnd())
            return out;
        for (;;) {
            out.append(condition());
            skipBlanks();
            if (atEnd())
                break;
            if (!keyword(QStringLiteral("AND")))
                fail(m_text, QStringLiteral("se esperaba AND en la posición %1").arg(m_pos + 1));
        }
        return out;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    void skipBlanks() {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }

    // Matches in any letter case, and only when a blank or the end follows, so "ANDROID" is no
    // keyword. For the same reason LIKE needs a blank before its quote: "LIKE'x'" fails as no
    // operator.
    bool keyword(const QString &word) {
        if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const int after = m_pos + int(word.size());
        if (after < m_text.size() && !m_text[after].isSpace())
            return false;
        m_pos = after;
        return true;
    }

    QString fieldName() {
        skipBlanks();
        // A bracketed name runs to the first ']' and may hold blanks inside; blanks at its ends
        // are trimmed.
        if (peek() == '[') {
            const int close = m_text.indexOf(']', m_pos);
            if (close < 0)
                fail(m_text, QStringLiteral("falta el corchete de cierre"));
            const QString name = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            m_pos = close + 1;
            return name;
        }
        const int start = m_pos;
        // A bare name stops at the first character that is not a letter, digit, '_' or '.', so
        // Precio>='5' needs no blanks.
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == '_' || peek() == '.'))
            ++m_pos;
        if (m_pos == start)
            fail(m_text,
                 QStringLiteral("se esperaba un nombre de campo en la posición %1").arg(start + 1));
        return m_text.mid(start, m_pos - start);
    }

    QString op() {
        skipBlanks();
        if (keyword(QStringLiteral("LIKE")))
            return QStringLiteral("LIKE");
        // The two-character operators come first: if '>' were tried before ">=", the '>' would
        // match and leave '=' where the value's quote is expected.
        static const QStringList ops = {QStringLiteral(">="), QStringLiteral("<="),
                                        QStringLiteral("<>"), QStringLiteral("="),
                                        QStringLiteral(">"),  QStringLiteral("<")};
        for (const QString &o : ops) {
            if (m_text.mid(m_pos, o.size()) == o) {
                m_pos += int(o.size());
                return o;
            }
        }
        fail(m_text, QStringLiteral("se esperaba un operador en la posición %1").arg(m_pos + 1));
    }

    QString quotedValue() {
        skipBlanks();
        if (peek() != '\'')
            fail(m_text, QStringLiteral("el valor debe ir entre comillas simples"));
        ++m_pos;
        QString value;
        for (;;) {
            if (atEnd())
                fail(m_text, QStringLiteral("falta la comilla de cierre"));
            const QChar c = m_text[m_pos++];
            // A doubled quote inside the value stands for one quote and does not end it:
            // 'O''NEILL' reads as O'NEILL.
            if (c == '\'') {
                if (peek() == '\'') {
                    value += '\'';
                    ++m_pos;
                    continue;
                }
                break;
            }
            value += c;
        }
        return value;
    }

    SqlCondition condition() {
        const QString name = fieldName();
        const QString oper = op();
        const QString raw = quotedValue();
        // The field is resolved only after the whole condition is read, so a syntax error is
        // reported before an unknown field.
        const std::optional<FilterField> field = m_resolve(name);
        if (!field)
            fail(m_text, QStringLiteral("no existe el campo %1").arg(recorte(name)));
        if (oper == QLatin1String("LIKE")) {
            // On the stored text, ignoring case; dates are stored as yyyy-mm-dd.
            SqlCondition c;
            c.sql = QStringLiteral("UPPER(CAST(%1 AS TEXT)) LIKE UPPER(?) ESCAPE '\\'")
                        .arg(field->sqlExpr);
            // The pattern is bound as written, without typing it for the field, so a number or
            // date field is matched against its text.
            c.binds << raw;
            return c;
        }
        const QVariant value = typed(*field, name, raw);
        SqlCondition c;
        // An empty text or memo value arrives here as null. With any operator other than = or <>,
        // the condition is the SQL constant 0, which no record meets.
        if (value.isNull()) {
            // An empty text compared for equality means an empty field.
            if (oper == QLatin1String("="))
                c.sql = QStringLiteral("(%1 IS NULL OR %1 = '')").arg(field->sqlExpr);
            else if (oper == QLatin1String("<>"))
                c.sql = QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(field->sqlExpr);
            else
                c.sql = QStringLiteral("0");
            return c;
        }
        // A logical field never set reads as false: a record added without touching its flag
        // is among the 'False' ones and not among the 'True' ones.
        const QString column = field->type == FieldType::Logical
                                   ? QStringLiteral("COALESCE(%1, 0)").arg(field->sqlExpr)
                                   : field->sqlExpr;
        // With a logical field whose sqlExpr is Activo and the value 'True', this gives
        // "COALESCE(Activo, 0) = ?" with 1 bound.
        c.sql = QStringLiteral("%1 %2 ?").arg(column, oper);
        c.binds << value;
        return c;
    }

    // Converts the quoted text into the value bound for the field's type; text that does not read
    // for that type throws an error naming the field.
    QVariant typed(const FilterField &field, const QString &name, const QString &raw) const {
        switch (field.type) {
        case FieldType::Text:
        case FieldType::Memo:
            return raw.isEmpty() ? QVariant() : QVariant(raw);
        case FieldType::Date: {
            const QDate d = Dates::parse(raw);
            if (!d.isValid())
                throw StoreError(StoreError::Filter,
                                 QStringLiteral("'%1' no es una fecha válida para el campo %2.")
                                     .arg(recorte(raw), name),
                                 name);
            // Bound in ISO form, to match the yyyy-mm-dd text that dates are stored in.
            return Dates::toIso(d);
        }
        case FieldType::Logical: {
            const QString v = raw.trimmed().toLower();
            if (v == QLatin1String("true") || v == QStringLiteral("sí") ||
                v == QLatin1String("si") || v == QLatin1String("1"))
                return qint64(1);
            if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
                return qint64(0);
            throw StoreError(StoreError::Filter,
                             QStringLiteral("'%1' no es un valor lógico válido para el campo %2.")
                                 .arg(recorte(raw), name),
                             name);
        }
        default: {
            const std::optional<double> d = Numbers::read(raw);
            if (!d)
                throw StoreError(StoreError::Filter,
                                 QStringLiteral("'%1' no es un número válido para el campo %2.")
                                     .arg(recorte(raw), name),
                                 name);
            return *d;
        }
        }
    }

    const QString &m_text;
    const FieldResolver &m_resolve;
    int m_pos = 0;
};

} // namespace

namespace Filter {

SqlCondition toSql(const QString &expression, const FieldResolver &resolve) {
    return Parser(expression, resolve).parse();
}

// Inverse of quotedValue: a value quoted here and parsed back comes out unchanged.
QString quote(const QString &value) {
    QString v = value;
    v.replace('\'', QStringLiteral("''"));
    return '\'' + v + '\'';
}

} // namespace Filter
