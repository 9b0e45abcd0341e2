/*
 * Shows a data set's records in a tree view that can filter, sort and group them, with a row of
 * filter boxes under the column titles, a panel that takes titles dropped on it to group by, and a
 * footer with per-column totals. recargar has Modelo::leer copy every record into per-column
 * vectors. Modelo::reconstruir then filters those rows, sorts them, splits them into nested groups
 * and computes the sums the view shows. The view's current row and the data set's current record
 * follow each other through seguirDataSet and moverDataSet. The m_cargando and m_siguiendo flags
 * stop each side from echoing the other's moves back. Column order, widths, hidden columns, sort
 * keys and grouping can be saved to and restored from one section of an INI file.
 */
#include "common/RejillaAgrupada.h"

#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/TextoCampo.h"
#include "common/Utilidades.h"
#include "store/DataSet.h"
#include "store/Dates.h"
#include "store/FilterParser.h"
#include "store/IniFile.h"
#include "store/Numbers.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace {
// Extra item roles: kRolValor gives a row's typed value, not its display text, and kRolId gives
// its record identity, which alCambiarFila reads to move the data set.
constexpr int kRolValor = Qt::UserRole;
constexpr int kRolId = Qt::UserRole + 1;

// Keys of the layout section written by guardarDiseno and read by restaurarDiseno.
const QString kClaveColumnas = QStringLiteral("Columnas");
const QString kClaveOrdenacion = QStringLiteral("Ordenacion");
const QString kClaveAgrupacion = QStringLiteral("Agrupacion");
// MIME format of a header title dragged onto the grouping panel; its payload is the column's field
// name in UTF-8.
constexpr char kMimeColumna[] = "application/x-velmora-columna";
// Per-column layout keys; for a field "Importe" these are "Ancho.Importe" and "Oculta.Importe".
QString claveAncho(const QString &campo) {
    return QStringLiteral("Ancho.") + campo;
}
QString claveOculta(const QString &campo) {
    return QStringLiteral("Oculta.") + campo;
}

// A stored date as a Julian day, 0 when empty. Dates are kept as "yyyy-mm-dd": that form is
// read from its bytes; any other goes through the store's own reading.
qint32 diaGuardado(const Statement &st, int i) {
    const QByteArrayView b = st.columnUtf8(i);
    // Fast path: exactly ten bytes with dashes at offsets 4 and 7, with the digits read straight
    // from the bytes and no string or parser built.
    if (b.size() == 10 && b[4] == '-' && b[7] == '-') {
        const char *c = b.data();
        bool digitos = true;
        for (int k : {0, 1, 2, 3, 5, 6, 8, 9})
            digitos = digitos && c[k] >= '0' && c[k] <= '9';
        auto d = [c](int k) { return c[k] - '0'; };
        if (digitos) {
            // Year from offsets 0-3, month from 5-6, day from 8-9; a combination QDate rejects,
            // such as month 13, gives 0, the same as an empty value.
            const QDate fecha(d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3), d(5) * 10 + d(6),
                              d(8) * 10 + d(9));
            return fecha.isValid() ? qint32(fecha.toJulianDay()) : 0;
        }
    }
    // An empty value stops here, before the slower general reading.
    if (b.isEmpty())
        return 0;
    // Any other stored form is converted by the statement as a Date field.
    const QDate fecha = st.columnAs(i, FieldType::Date).toDate();
    return fecha.isValid() ? qint32(fecha.toJulianDay()) : 0;
}

// The distinct texts of a column as UTF-8, one after another in one block: a text becomes a
// QString only when it is shown, measured or compared, so a hundred thousand different texts
// are two blocks and not a hundred thousand strings. Text 0 is the empty text. A dictionary
// finds a text already kept, by its bytes, until the column drops it.
class TextosColumna {
public:
    // m_inicio starts as {0, 0}, so text 0 already exists as the empty span [0, 0) and size() is 1
    // on a new object.
    TextosColumna() : m_inicio{0, 0} {}

    // Counts the empty text 0 too; m_inicio always holds one more entry than there are texts.
    quint32 size() const { return quint32(m_inicio.size() - 1); }
    // A view into m_bytes: adding any text may reallocate the vector, so a view must not be kept
    // across anadir or numero.
    QByteArrayView utf8(quint32 i) const {
        return QByteArrayView(m_bytes.data() + m_inicio[i],
                              qsizetype(m_inicio[i + 1] - m_inicio[i]));
    }
    QString texto(quint32 i) const { return QString::fromUtf8(utf8(i)); }
    size_t bytes() const { return m_bytes.size(); }

    // Keeps a text without looking for it.
    quint32 anadir(QByteArrayView t) {
        // Appends with no search, so the same text can be stored under two numbers; iguales and
        // comparar therefore work on collation ranks and not on numbers.
        m_bytes.insert(m_bytes.end(), t.data(), t.data() + t.size());
        m_inicio.push_back(quint32(m_bytes.size()));
        return size() - 1;
    }
    // The number of a text, kept when it is new.
    quint32 numero(QByteArrayView t) {
        // Keeps at least two slots per text so probe runs stay short; the first call, with no
        // slots, grows the table to 64.
        if (m_ranuras.size() < 2 * size_t(size()))
            crecer();
        const quint64 h = dispersion(t);
        // The slot count is 64 doubled each time, a power of two, so masking the hash gives a slot
        // index.
        const size_t mascara = m_ranuras.size() - 1;
        // Linear probing: a taken slot sends the search to the next one, wrapping around at the
        // end of the table.
        for (size_t p = size_t(h) & mascara;; p = (p + 1) & mascara) {
            const quint64 r = m_ranuras[p];
            // A free slot ends the search: the text is new, so it is stored and its slot records
            // the hash's high half with the new number.
            if (r == 0) {
                const quint32 i = anadir(t);
                m_ranuras[p] = (h & kMarca) | i;
                return i;
            }
            // Comparing stored hash halves first avoids reading bytes for most slots that hold a
            // different text.
            if ((r & kMarca) == (h & kMarca)) {
                // The low 32 bits of the slot are the text's number.
                const QByteArrayView kept = utf8(quint32(r));
                if (kept.size() == t.size() &&
                    std::memcmp(kept.data(), t.data(), size_t(t.size())) == 0)
                    return quint32(r);
            }
        }
    }
    // Frees the slot table by swapping in an empty vector; from then on leer only calls anadir on
    // this column.
    void sinDiccionario() { std::vector<quint64>().swap(m_ranuras); }
    // One more offset than texts, for m_inicio's closing entry.
    void reservar(size_t textos, size_t bytes) {
        m_inicio.reserve(textos + 1);
        m_bytes.reserve(bytes);
    }

private:
    // The high half of a slot is the high half of its text's hash, the low half its number
    // (never 0: the empty text is not kept in the dictionary); 0 is a free slot.
    static constexpr quint64 kMarca = 0xFFFFFFFF00000000ull;

    // Mixes the length into the seed, then folds in the bytes eight at a time with a multiply and
    // shift after each word.
    static quint64 dispersion(QByteArrayView t) {
        const char *p = t.data();
        size_t n = size_t(t.size());
        quint64 h = 0x9E3779B97F4A7C15ull ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        quint64 w = 0;
        // The zero-filled word takes the remaining zero to seven bytes, so a short tail still
        // changes the hash.
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0x94D049BB133111EBull;
        return h ^ (h >> 29);
    }
    // Rehashes into twice as many slots, at least 64; each hash is computed again from the stored
    // bytes because a slot keeps only the hash's high half.
    void crecer() {
        std::vector<quint64> antes;
        antes.swap(m_ranuras);
        m_ranuras.assign(qMax<size_t>(64, antes.size() * 2), 0);
        const size_t mascara = m_ranuras.size() - 1;
        for (const quint64 r : antes) {
            if (r == 0)
                continue;
            size_t p = size_t(dispersion(utf8(quint32(r)))) & mascara;
            while (m_ranuras[p] != 0)
                p = (p + 1) & mascara;
            m_ranuras[p] = r;
        }
    }

    // Every text's UTF-8 bytes, back to back, with no separators.
    std::vector<char> m_bytes;
    std::vector<quint32> m_inicio; // text i is m_bytes[m_inicio[i], m_inicio[i + 1])
    // Hash slots: 0 is free; otherwise the hash's high half and the text's number, as laid out in
    // kMarca's comment.
    std::vector<quint64> m_ranuras;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The loaded rows, column by column, and the rows shown: filtered, sorted and grouped as row
// numbers into the columns. A tree for the view: the groups, and under the innermost ones (or
// under the root without groups) the rows.

class RejillaAgrupada::Modelo : public QAbstractItemModel {
public:
    // Picks which vector holds a column's values: indice and textos for texts and memos, dia for
    // dates, numero for every other field type.
    enum class Clase { Texto, Numero, Fecha };
    struct Columna {
        Clase clase = Clase::Texto;
        FieldType tipo = FieldType::Text;
        std::vector<quint32> indice; // texts: into `textos`; 0 is the empty text
        TextosColumna textos;
        std::vector<double> numero;     // NaN when empty
        std::vector<qint32> dia;        // Julian day; 0 when empty
        // Mutable because the const prepararRangos fills it when it is first needed; it is current
        // when its size equals textos.size().
        mutable QVector<quint32> rango; // texts: each text's place in Spanish order
    };
    // A node of the grouping tree: a contiguous run of `orden` whose rows share one value in
    // `columna` and, through its ancestors, in every outer grouping column.
    struct Grupo {
        int padre = 0; // 0: the root
        int nivel = 0;
        int columna = 0;
        int desde = 0, hasta = 0; // its rows in `orden`
        int posicion = 0;         // among its parent's children
        QVector<int> hijos;       // groups below it; none for the innermost
        // One total per column, filled only for columns whose summary is Suma; the other entries
        // stay 0.
        QVector<double> sumas;    // per column, for the summed ones
    };

    // Texts are ranked with Spanish collation and compared without regard to case, so "casa" and
    // "Casa" sort together and fall into one group.
    Modelo(RejillaAgrupada *rejilla)
        : QAbstractItemModel(rejilla), m_collator(QLocale(QLocale::Spanish, QLocale::Spain)) {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // The declared columns; their index is the column index in every per-column vector below and
    // in the view.
    QList<ColumnaRejilla> columnas;
    QVector<Columna> datos;
    // Each loaded row's identity: a Table's row id, or the 1-based record number of any other data
    // set, matching what idActualDataSet returns.
    std::vector<qint64> ids;
    // Records found by identity: by halving while the identities were read in ascending order
    // (a table read in its key order mostly is), through this hash once one came out of order.
    bool idsCrecientes = true;
    QHash<qint64, int> porId;
    // Summary kind and number format per column, used by the footer and by group rows.
    QVector<ResumenColumna> resumenes;
    QVector<QString> formatosResumen;

    // Sort keys in priority order, as (column index, direction) pairs with no column twice.
    QList<QPair<int, Qt::SortOrder>> claves;
    // Grouping columns from outermost to innermost.
    QVector<int> agrupacion;
    // One filter text per column; an empty text does not filter.
    QVector<QString> filtros;

    // The loaded rows in the data set's order, when they were not read in it.
    QVector<int> base;
    QVector<int> orden;    // shown rows
    QVector<int> posicion; // each loaded row's place in `orden`, or -1
    QVector<Grupo> grupos; // [0] is the root
    QVector<int> hojas;    // innermost groups, in the order of their rows

    int filasCargadas() const { return int(ids.size()); }

    // The loaded row of a record, or -1.
    int cargadaDeId(qint64 id) const {
        // Halving is exact only while ids is ascending; for ids 3, 7, 9 a lookup of 7 gives row 1
        // and a lookup of 8 gives -1.
        if (idsCrecientes) {
            const auto it = std::lower_bound(ids.cbegin(), ids.cend(), id);
            return it != ids.cend() && *it == id ? int(it - ids.cbegin()) : -1;
        }
        return porId.value(id, -1);
    }
    void anadirId(qint64 id) {
        // The first identity not greater than the last one, whether out of order or repeated,
        // moves lookups to the hash, which is filled with every row read so far.
        if (idsCrecientes && !ids.empty() && ids.back() >= id) {
            idsCrecientes = false;
            porId.reserve(qsizetype(ids.size()) * 2);
            for (size_t i = 0; i < ids.size(); ++i)
                porId.insert(ids[i], int(i));
        }
        // Once the hash is in use every new row goes into it; a repeated identity then maps to its
        // latest row.
        if (!idsCrecientes)
            porId.insert(id, int(ids.size()));
        ids.push_back(id);
    }

    // ---- values
    QVariant valor(int fila, int c) const {
        const Columna &col = datos[c];
        switch (col.clase) {
        case Clase::Texto: {
            const quint32 i = col.indice[fila];
            return i == 0 ? QVariant() : QVariant(col.textos.texto(i));
        }
        case Clase::Numero: {
            const double d = col.numero[fila];
            if (std::isnan(d))
                return QVariant();
            // Whole-number types are kept as doubles and returned as qint64, and logical fields as
            // bool, so 1.0 in a logical column reads true.
            if (col.tipo == FieldType::AutoInc || col.tipo == FieldType::Long ||
                col.tipo == FieldType::Short)
                return qint64(d);
            if (col.tipo == FieldType::Logical)
                return d != 0;
            return d;
        }
        case Clase::Fecha: {
            const qint32 d = col.dia[fila];
            return d == 0 ? QVariant() : QVariant(QDate::fromJulianDay(d));
        }
        }
        return QVariant();
    }
    // Texts are decoded straight from the stored bytes; other classes go through textoCampo with
    // the column's declared format.
    QString texto(int fila, int c) const {
        if (datos[c].clase == Clase::Texto)
            return datos[c].textos.texto(datos[c].indice[fila]);
        return textoCampo(valor(fila, c), datos[c].tipo, columnas[c].formato);
    }
    // Counts empty and non-numeric values as 0, so sums can add every row with no test.
    double numero(int fila, int c) const {
        const Columna &col = datos[c];
        if (col.clase != Clase::Numero)
            return 0;
        const double d = col.numero[fila];
        return std::isnan(d) ? 0 : d;
    }

    // ---- loading
    void setColumnas(const QList<ColumnaRejilla> &nuevas) {
        beginResetModel();
        columnas = nuevas;
        resumenes = QVector<ResumenColumna>(nuevas.size(), ResumenColumna::Ninguno);
        formatosResumen = QVector<QString>(nuevas.size());
        claves.clear();
        agrupacion.clear();
        filtros = QVector<QString>(nuevas.size());
        vaciarSinAviso();
        endResetModel();
    }
    // Clears the loaded data without telling views; callers either reset the model around it, as
    // setColumnas does, or follow it with reconstruir, which does.
    void vaciarSinAviso() {
        datos = QVector<Columna>(columnas.size());
        ids.clear();
        idsCrecientes = true;
        porId.clear();
        base.clear();
        orden.clear();
        posicion.clear();
        // One group is always present: the root, at index 0.
        grupos = QVector<Grupo>(1);
        hojas.clear();
    }

    // Reads the declared columns of every record: of a table straight from its rows, a
    // thousand at a time; of another data set by walking it.
    void leer(DataSet *ds) {
        vaciarSinAviso();
        QVector<bool> presente(columnas.size());
        QStringList campos;
        for (int c = 0; c < columnas.size(); ++c) {
            // A column the data set lacks keeps the default Text class and receives an empty value
            // for every record, so all columns keep one entry per row.
            presente[c] = ds->hasField(columnas[c].campo);
            Columna &col = datos[c];
            if (presente[c]) {
                col.tipo = ds->fieldInfo(columnas[c].campo).type;
                campos << columnas[c].campo;
            }
            switch (col.tipo) {
            case FieldType::Text:
            case FieldType::Memo:
                col.clase = Clase::Texto;
                break;
            case FieldType::Date:
                col.clase = Clase::Fecha;
                break;
            default:
                col.clase = Clase::Numero;
            }
        }
        // Texts are shared through a dictionary per column, except in a column whose texts
        // prove all different (a number per record): there the dictionary would only cost.
        constexpr size_t kMuestra = 2000;
        QVector<bool> sinDiccionario(columnas.size(), false);
        Columna *cols = datos.data();
        // Stays 0 unless the row count is known before reading, which is only when a table scan
        // hands over its order first.
        size_t esperadas = 0; // rows, when known beforehand
        auto anadirTexto = [&](int c, QByteArrayView utf8) {
            Columna &col = cols[c];
            // Empty texts always take number 0 and never touch the dictionary.
            if (utf8.isEmpty()) {
                col.indice.push_back(0);
                return;
            }
            if (sinDiccionario[c]) {
                col.indice.push_back(col.textos.anadir(utf8));
                return;
            }
            col.indice.push_back(col.textos.numero(utf8));
            // For example, with 1950 texts after 2000 rows the dictionary goes; if 2000 rows held
            // 40000 bytes and 100000 rows are expected, 40000 / 2000 * 100000 * 9 / 8 = 2,250,000
            // bytes are reserved.
            if (col.indice.size() == kMuestra && col.textos.size() > kMuestra * 9 / 10) {
                sinDiccionario[c] = true;
                col.textos.sinDiccionario();
                if (esperadas > kMuestra)
                    col.textos.reservar(esperadas + 1,
                                        col.textos.bytes() / kMuestra * esperadas * 9 / 8);
            }
        };
        // Reserves every class's vector for the known row count, so large reads do not reallocate
        // again and again.
        auto reservar = [&](size_t filas) {
            esperadas = filas;
            ids.reserve(filas);
            for (Columna &col : datos) {
                if (col.clase == Clase::Texto)
                    col.indice.reserve(filas);
                else if (col.clase == Clase::Numero)
                    col.numero.reserve(filas);
                else
                    col.dia.reserve(filas);
            }
        };
        auto *tabla = qobject_cast<Table *>(ds);
        if (tabla) {
            // Straight from the statement into the columns: no row is kept whole.
            QVector<qint64> enOrden;
            tabla->scan(
                campos,
                [&](const Statement &st) {
                    // The order came first: as many rows as it has.
                    if (ids.empty() && !enOrden.isEmpty())
                        reservar(size_t(enOrden.size()));
                    // Statement column 0 is the row identity; the requested fields follow from
                    // column 1 in the order of `campos`.
                    anadirId(st.columnInt64(0));
                    for (int c = 0, i = 1; c < columnas.size(); ++c) {
                        Columna &col = cols[c];
                        // Absent columns take their class's empty value and do not advance `i`,
                        // since `campos` lists only present fields.
                        if (!presente[c]) {
                            if (col.clase == Clase::Texto)
                                col.indice.push_back(0);
                            else if (col.clase == Clase::Numero)
                                col.numero.push_back(std::nan(""));
                            else
                                col.dia.push_back(0);
                            continue;
                        }
                        switch (col.clase) {
                        case Clase::Texto:
                            anadirTexto(c, st.columnUtf8(i));
                            break;
                        case Clase::Numero:
                            // SQL NULL becomes NaN, which the model reads as empty everywhere.
                            col.numero.push_back(st.columnIsNull(i) ? std::nan("")
                                                                    : st.columnDouble(i));
                            break;
                        case Clase::Fecha:
                            col.dia.push_back(diaGuardado(st, i));
                            break;
                        }
                        ++i;
                    }
                },
                &enOrden);
            // Runs after the scan, when every identity is loaded and can be looked up.
            ordenarComo(enOrden);
        } else {
            // Any other data set is walked from its first record; a row's identity is its 1-based
            // record number, which moverDataSet and recargar use with first() and moveBy(id - 1).
            qint64 n = 0;
            for (ds->first(); !ds->eof(); ds->next()) {
                anadirId(++n);
                for (int c = 0; c < columnas.size(); ++c) {
                    const QVariant v = presente[c] ? ds->value(columnas[c].campo) : QVariant();
                    Columna &col = datos[c];
                    switch (col.clase) {
                    case Clase::Texto:
                        anadirTexto(c, v.toString().toUtf8());
                        break;
                    case Clase::Numero:
                        col.numero.push_back(v.isNull() ? std::nan("") : v.toDouble());
                        break;
                    case Clase::Fecha: {
                        const QDate d = v.toDate();
                        col.dia.push_back(d.isValid() ? qint32(d.toJulianDay()) : 0);
                        break;
                    }
                    }
                }
            }
        }
    }

    // The table's order, from the identities in it. A record read without being in that list
    // (added in between) goes last.
    void ordenarComo(const QVector<qint64> &enOrden) {
        // With no order given, `base` stays empty and the loaded order stands for the data set's
        // order.
        if (enOrden.isEmpty())
            return;
        const int n = filasCargadas();
        base.reserve(n);
        // Marks rows already placed, so an identity listed twice is used once.
        std::vector<bool> puesta(size_t(n), false);
        int siguiente = 0;
        for (const qint64 id : enOrden) {
            // The identities mostly follow the stored order: the next one is tried first.
            const int r = siguiente < n && ids[siguiente] == id ? siguiente : cargadaDeId(id);
            // An identity with no loaded row, or one already placed, is skipped.
            if (r < 0 || puesta[size_t(r)])
                continue;
            puesta[size_t(r)] = true;
            base << r;
            siguiente = r + 1;
        }
        // For example, loaded ids 5, 3, 8 and order 3, 5 give base 1, 0 and then the unlisted row
        // 2.
        for (int r = 0; base.size() < n && r < n; ++r)
            if (!puesta[size_t(r)])
                base << r;
    }

    // ---- filter, sort and groups
    int comparar(int c, int a, int b) const {
        const Columna &col = datos[c];
        switch (col.clase) {
        case Clase::Texto: {
            const quint32 x = col.rango[int(col.indice[a])], y = col.rango[int(col.indice[b])];
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case Clase::Numero: {
            const double x = col.numero[a], y = col.numero[b];
            const bool nx = std::isnan(x), ny = std::isnan(y);
            // An empty number sorts before every value: a NaN x against a real y gives 0 - 1 = -1,
            // and two NaNs compare equal.
            if (nx || ny)
                return int(!nx) - int(!ny);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case Clase::Fecha: {
            const qint32 x = col.dia[a], y = col.dia[b];
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        }
        return 0;
    }
    bool iguales(int c, int a, int b) const {
        const Columna &col = datos[c];
        switch (col.clase) {
        case Clase::Texto:
            // By place in order: a text kept twice without its dictionary is one group.
            return col.rango[int(col.indice[a])] == col.rango[int(col.indice[b])];
        case Clase::Numero: {
            const double x = col.numero[a], y = col.numero[b];
            // Two empty numbers count as equal here, so all rows with no value form one group.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case Clase::Fecha:
            return col.dia[a] == col.dia[b];
        }
        return true;
    }
    // Texts sort by their place among the column's distinct texts, found once per reading.
    void prepararRangos(int c) const {
        const Columna &col = datos[c];
        const int n = int(col.textos.size());
        // Skips columns that are not texts and columns ranked already; a new reading replaces
        // `datos`, so its texts start with no ranks.
        if (col.clase != Clase::Texto || col.rango.size() == n)
            return;
        // One collation key per distinct text, so sorting compares keys and not strings.
        QVector<QCollatorSortKey> llaves;
        llaves.reserve(n);
        for (quint32 i = 0; i < quint32(n); ++i)
            llaves << m_collator.sortKey(col.textos.texto(i));
        QVector<quint32> porOrden(n);
        std::iota(porOrden.begin(), porOrden.end(), 0u);
        // Sorts text numbers by their collation keys, keeping the empty text 0 ahead of all
        // others.
        std::stable_sort(porOrden.begin(), porOrden.end(), [&](quint32 a, quint32 b) {
            // The empty text first.
            if (a == 0 || b == 0)
                return a == 0 && b != 0;
            return llaves[int(a)].compare(llaves[int(b)]) < 0;
        });
        col.rango = QVector<quint32>(n);
        quint32 r = 0;
        // Texts the collator calls equal share a rank, so with case ignored "Casa" and "casa" get
        // the same rank and one group.
        for (int i = 0; i < porOrden.size(); ++i) {
            if (i > 0 && llaves[int(porOrden[i])].compare(llaves[int(porOrden[i - 1])]) != 0)
                ++r;
            col.rango[int(porOrden[i])] = r;
        }
    }

    // What one filter box asks of its column.
    struct Condicion {
        int columna;
        QVector<bool> textos; // texts: which of the column's texts match
        bool porValor = false;
        double numero = 0;
        qint32 dia = 0;
        QString buscado; // sought in the shown text
    };
    // Builds a condition for each non-empty filter box, in column order.
    QVector<Condicion> condiciones() const {
        QVector<Condicion> out;
        for (int c = 0; c < filtros.size(); ++c) {
            const QString &f = filtros[c];
            if (f.isEmpty())
                continue;
            Condicion k;
            k.columna = c;
            const Columna &col = datos[c];
            if (col.clase == Clase::Texto) {
                // Every distinct text is tested once; testing a row is then one lookup by its text
                // number.
                k.textos.resize(int(col.textos.size()));
                for (quint32 i = 0; i < col.textos.size(); ++i)
                    k.textos[int(i)] = col.textos.texto(i).contains(f, Qt::CaseInsensitive);
            } else if (col.clase == Clase::Numero) {
                // A filter that reads as a number compares values; one that does not leaves
                // porValor false and falls through to the shown-text rule in cumple.
                const std::optional<double> d = Numbers::read(f);
                k.porValor = d.has_value();
                k.numero = d.value_or(0);
            } else {
                const QDate d = Dates::parse(f);
                k.porValor = d.isValid();
                k.dia = d.isValid() ? qint32(d.toJulianDay()) : 0;
            }
            k.buscado = f;
            out << k;
        }
        return out;
    }
    // Whether loaded row `fila` passes condition k; reconstruir keeps only rows that pass every
    // condition.
    bool cumple(const Condicion &k, int fila) const {
        const Columna &col = datos[k.columna];
        switch (col.clase) {
        case Clase::Texto:
            return k.textos[int(col.indice[fila])];
        case Clase::Numero:
            // Numbers match within 0.000001: a filter of 12 matches 12.0000005 but not 12.00001,
            // and never an empty value.
            if (k.porValor)
                return !std::isnan(col.numero[fila]) &&
                       qAbs(col.numero[fila] - k.numero) < 0.000001;
            break;
        case Clase::Fecha:
            if (k.porValor)
                return col.dia[fila] == k.dia;
            break;
        }
        // Only a logical column is sought in its shown text ("Sí", "No"); a number or date
        // that does not read as one matches nothing, as it does in the table's filter.
        return col.tipo == FieldType::Logical &&
               texto(fila, k.columna).contains(k.buscado, Qt::CaseInsensitive);
    }

    // Rebuilds `orden`, `posicion`, the groups and their sums from the loaded rows, the filters,
    // the grouping and the sort keys, all inside one model reset.
    void reconstruir() {
        beginResetModel();
        const QVector<Condicion> conds = condiciones();
        const int n = filasCargadas();
        // With no filter and a table order, the shown rows are that order itself.
        if (conds.isEmpty() && !base.isEmpty()) {
            orden = base;
        } else {
            orden.clear();
            orden.reserve(n);
            for (int k = 0; k < n; ++k) {
                // Filtering walks the rows in the data set's order, so rows that compare equal on
                // every key keep that order through the stable sort below.
                const int f = base.isEmpty() ? k : base[k];
                bool vale = true;
                for (const Condicion &c : conds)
                    vale = vale && cumple(c, f);
                if (vale)
                    orden << f;
            }
        }
        // Groups sort first, in the direction their column sorts when it does.
        QList<QPair<int, Qt::SortOrder>> todas;
        // For example, grouping by A with sort keys (B, descending) and (A, descending) gives the
        // keys A descending, then B descending.
        for (int c : std::as_const(agrupacion)) {
            Qt::SortOrder o = Qt::AscendingOrder;
            for (const auto &k : std::as_const(claves))
                if (k.first == c)
                    o = k.second;
            todas << qMakePair(c, o);
        }
        // The remaining sort keys come after the grouping columns, so rows sort within their
        // innermost group.
        for (const auto &k : std::as_const(claves))
            if (!agrupacion.contains(k.first))
                todas << k;
        // Ranks are prepared for every column the sort compares, grouping columns among them,
        // before iguales uses them too.
        for (const auto &k : std::as_const(todas))
            prepararRangos(k.first);
        if (!todas.isEmpty())
            std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) {
                for (const auto &k : std::as_const(todas)) {
                    const int d = comparar(k.first, a, b);
                    if (d != 0)
                        return k.second == Qt::AscendingOrder ? d < 0 : d > 0;
                }
                return false;
            });
        // Rows filtered out keep -1, which filaDeId reports as not shown.
        posicion = QVector<int>(filasCargadas(), -1);
        for (int i = 0; i < orden.size(); ++i)
            posicion[orden[i]] = i;

        // The root spans every shown row; its level -1 puts the outermost groups at level 0.
        grupos = QVector<Grupo>(1);
        hojas.clear();
        grupos[0].desde = 0;
        grupos[0].hasta = int(orden.size());
        grupos[0].nivel = -1;
        agruparEn(0, 0);
        // Without grouping the root is the only leaf, so indiceFila still finds a group for every
        // row.
        if (agrupacion.isEmpty())
            hojas << 0;
        // The root's sums cover every shown row; each group adds the rows of its own range.
        for (Grupo &g : grupos) {
            g.sumas = QVector<double>(columnas.size(), 0);
            for (int c = 0; c < columnas.size(); ++c)
                if (resumenes[c] == ResumenColumna::Suma)
                    for (int i = g.desde; i < g.hasta; ++i)
                        g.sumas[c] += numero(orden[i], c);
        }
        endResetModel();
    }
    // Splits a group's range into runs of equal values in the level's column; this works only
    // because the sort put equal values next to each other. Values A, A, B over rows 0-3 give
    // groups [0, 2) and [2, 3).
    void agruparEn(int padre, int nivel) {
        if (nivel >= agrupacion.size())
            return;
        const int c = agrupacion[nivel];
        int i = grupos[padre].desde;
        const int hasta = grupos[padre].hasta;
        while (i < hasta) {
            int j = i + 1;
            while (j < hasta && iguales(c, orden[i], orden[j]))
                ++j;
            Grupo g;
            g.padre = padre;
            g.nivel = nivel;
            g.columna = c;
            g.desde = i;
            g.hasta = j;
            g.posicion = int(grupos[padre].hijos.size());
            // Groups are appended depth-first, so `hojas` fills in row order, as indiceFila's
            // search requires.
            const int id = int(grupos.size());
            grupos << g;
            grupos[padre].hijos << id;
            if (nivel + 1 < agrupacion.size())
                agruparEn(id, nivel + 1);
            else
                hojas << id;
            i = j;
        }
    }

    // Built as "title: value (count)", such as "Estado: Abierto (12)", with the value read from
    // the group's first row.
    QString tituloGrupo(int g) const {
        const Grupo &gr = grupos[g];
        return QStringLiteral("%1: %2 (%3)")
            .arg(columnas[gr.columna].titulo, texto(orden[gr.desde], gr.columna))
            .arg(gr.hasta - gr.desde);
    }

    // ---- the tree: an index's internal id is its parent group
    bool esGrupo(const QModelIndex &i) const {
        // The internal id of an index is its parent group; an item is a group exactly when that
        // parent has child groups, since the children of an innermost group are rows.
        return i.isValid() && !grupos[int(i.internalId())].hijos.isEmpty();
    }
    int grupoDe(const QModelIndex &i) const {
        if (!i.isValid())
            return 0;
        // The invalid index is the root, 0; a row has no group of its own and gives -1.
        return esGrupo(i) ? grupos[int(i.internalId())].hijos[i.row()] : -1;
    }
    int filaDe(const QModelIndex &i) const { // a shown row, or -1 for a group
        if (!i.isValid() || esGrupo(i))
            return -1;
        // A row's place in `orden` is its leaf group's start plus its row under that group.
        return grupos[int(i.internalId())].desde + i.row();
    }
    QModelIndex indiceGrupo(int g, int c) const {
        if (g <= 0)
            return QModelIndex();
        // The root has no index of its own; any other group sits at its position under its parent.
        return createIndex(grupos[g].posicion, c, quintptr(grupos[g].padre));
    }
    QModelIndex indiceFila(int fila, int c) const {
        if (fila < 0 || fila >= orden.size())
            return QModelIndex();
        // The innermost group holding it.
        const auto it = std::upper_bound(hojas.cbegin(), hojas.cend(), fila,
                                         [&](int f, int g) { return f < grupos[g].desde; });
        const int g = *(it - 1);
        return createIndex(fila - grupos[g].desde, c, quintptr(g));
    }

    QModelIndex index(int fila, int c, const QModelIndex &padre = QModelIndex()) const override {
        if (c < 0 || c >= columnas.size() || fila < 0)
            return QModelIndex();
        // Rows have no children, so an index under a row is invalid.
        const int g = padre.isValid() ? grupoDe(padre) : 0;
        if (g < 0)
            return QModelIndex();
        return fila < rowCount(padre) ? createIndex(fila, c, quintptr(g)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex &i) const override {
        if (!i.isValid())
            return QModelIndex();
        return indiceGrupo(int(i.internalId()), 0);
    }
    int rowCount(const QModelIndex &padre = QModelIndex()) const override {
        // Only column 0 holds children, as QTreeView expects.
        if (padre.isValid() && padre.column() != 0)
            return 0;
        const int g = grupoDe(padre);
        if (g < 0)
            return 0;
        const Grupo &gr = grupos[g];
        // Innermost groups, and the root without grouping, hold their rows; a grouped root with no
        // groups holds nothing.
        return gr.hijos.isEmpty() ? (g == 0 && !agrupacion.isEmpty() ? 0 : gr.hasta - gr.desde)
                                  : int(gr.hijos.size());
    }
    bool hasChildren(const QModelIndex &padre = QModelIndex()) const override {
        return rowCount(padre) > 0;
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override {
        return int(columnas.size());
    }
    QVariant data(const QModelIndex &i, int rol) const override {
        if (!i.isValid())
            return QVariant();
        const int c = i.column();
        // Group rows show text only in Suma columns; their title is painted over the row by
        // Vista::drawRow.
        if (esGrupo(i)) {
            const int g = grupoDe(i);
            if (rol == Qt::DisplayRole && resumenes[c] == ResumenColumna::Suma)
                return Formato::formatFloat(formatosResumen[c], grupos[g].sumas[c]);
            if (rol == Qt::TextAlignmentRole)
                return QVariant::fromValue(columnas[c].alineacion);
            if (rol == Qt::FontRole) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return QVariant();
        }
        // Maps the view's row to its place in `orden`, then to the loaded row that holds the
        // values.
        const int fila = orden[filaDe(i)];
        switch (rol) {
        case Qt::DisplayRole:
            return texto(fila, c);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columnas[c].alineacion);
        case kRolValor:
            return valor(fila, c);
        case kRolId:
            return ids[fila];
        default:
            return QVariant();
        }
    }
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override {
        if (o == Qt::Horizontal && seccion < columnas.size()) {
            if (rol == Qt::DisplayRole)
                return columnas[seccion].titulo;
            if (rol == Qt::TextAlignmentRole && columnas[seccion].tituloDerecha)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            // The sort mark is an arrow icon on each sorted title, in place of the header's single
            // sort indicator, so several keys can show at once.
            if (rol == Qt::DecorationRole) {
                for (const auto &k : claves)
                    if (k.first == seccion)
                        return QApplication::style()->standardIcon(k.second == Qt::AscendingOrder
                                                                       ? QStyle::SP_ArrowUp
                                                                       : QStyle::SP_ArrowDown);
            }
        }
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override {
        // No item can be edited or dragged.
        return i.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    QCollator m_collator;
};

// ---------------------------------------------------------------------------------------------
// The column titles with the filter row under them. The row is part of the header, so the view
// lays its rows out below one height of its own: a filter row placed in the view's margins
// would fight the margins the view gives its header, and the rows that just fit with one of
// them and not with the other would show and hide the scroll bar for ever.
//
// A title dragged up out of the header, onto the grouping panel, groups by its column.

class RejillaAgrupada::Cabecera : public QHeaderView {
public:
    // The filter row is a child widget at the bottom of the header; its height is that of a
    // default line edit.
    Cabecera(RejillaAgrupada *rejilla, QWidget *padre)
        : QHeaderView(Qt::Horizontal, padre), m_rejilla(rejilla) {
        fila = new QWidget(this);
        fila->setObjectName(QStringLiteral("FilaFiltro"));
        m_alto = QLineEdit().sizeHint().height();
    }

    QWidget *fila;

    // Zero while the row is hidden, so the header then sizes and paints as a plain header.
    int altoFiltro() const { return fila->isHidden() ? 0 : m_alto; }
    // Moves the row and asks for a new layout; the grid then calls Vista::reponer so the rows move
    // under the new height.
    void setFiltroVisible(bool visible) {
        fila->setVisible(visible);
        colocar();
        updateGeometry();
    }

    // Adds the filter row to the header's height, so the view lays its rows out below both.
    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.rheight() += altoFiltro();
        return s;
    }

    // The row fills the bottom strip across the whole header; the boxes and footer cells are then
    // placed to match the sections.
    void colocar() {
        const int alto = altoFiltro();
        fila->setGeometry(0, height() - alto, width(), alto);
        m_rejilla->colocarFiltros();
        m_rejilla->colocarSumario();
    }

protected:
    // Titles are painted in the header's height minus the filter strip, so they never draw under
    // the boxes.
    void paintSection(QPainter *p, const QRect &r, int seccion) const override {
        QHeaderView::paintSection(p, r.adjusted(0, 0, 0, -altoFiltro()), seccion);
    }
    void resizeEvent(QResizeEvent *e) override {
        QHeaderView::resizeEvent(e);
        colocar();
    }
    void mousePressEvent(QMouseEvent *e) override {
        // Only a left press can start a title drag; the press point is kept for the release sent
        // below.
        m_pulsada = e->button() == Qt::LeftButton ? logicalIndexAt(e->position().toPoint()) : -1;
        m_origen = e->position().toPoint();
        QHeaderView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        const QPoint p = e->position().toPoint();
        // A drag starts once the pointer goes more than 4 pixels above the header's top edge, and
        // only while the grouping panel shows.
        if (m_pulsada >= 0 && p.y() < -4 && m_rejilla->panelAgrupacionVisible()) {
            const int seccion = m_pulsada;
            m_pulsada = -1;
            // The header ends the move it began, where it began, before the drag takes over.
            QMouseEvent suelta(QEvent::MouseButtonRelease, QPointF(m_origen),
                               mapToGlobal(QPointF(m_origen)), Qt::LeftButton, Qt::NoButton,
                               Qt::NoModifier);
            QHeaderView::mouseReleaseEvent(&suelta);
            auto *arrastre = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setData(QString::fromLatin1(kMimeColumna),
                          m_rejilla->m_modelo->columnas[seccion].campo.toUtf8());
            mime->setText(m_rejilla->m_modelo->columnas[seccion].titulo);
            arrastre->setMimeData(mime);
            // Blocks until the drop ends; the panel applies the grouping later, from its own
            // queued call.
            arrastre->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A normal release ends any pending drag start.
        m_pulsada = -1;
        QHeaderView::mouseReleaseEvent(e);
    }

private:
    RejillaAgrupada *m_rejilla;
    int m_alto;
    int m_pulsada = -1;
    QPoint m_origen;
};

class RejillaAgrupada::Vista : public QTreeView {
public:
    explicit Vista(RejillaAgrupada *rejilla) : QTreeView(rejilla), m_rejilla(rejilla) {}

    // Typing in the view searches through the grid's own incremental search and not through the
    // view's.
    void keyboardSearch(const QString &texto) override { m_rejilla->teclear(texto); }
    // Lays the header and the rows out again, once the header's height changed.
    void reponer() { updateGeometries(); }

protected:
    // A horizontal scroll moves the sections, so the filter boxes and footer cells are moved with
    // them.
    void scrollContentsBy(int dx, int dy) override {
        QTreeView::scrollContentsBy(dx, dy);
        if (dx != 0) {
            m_rejilla->colocarFiltros();
            m_rejilla->colocarSumario();
        }
    }
    // A group's title runs over its row, up to the first column that shows a sum.
    void drawRow(QPainter *p, const QStyleOptionViewItem &opcion,
                 const QModelIndex &i) const override {
        QTreeView::drawRow(p, opcion, i);
        const auto *modelo = static_cast<const Modelo *>(model());
        if (!modelo->esGrupo(i))
            return;
        const QHeaderView *cabecera = header();
        // Without a visible sum column the title may run to the viewport's right edge.
        int fin = viewport()->width();
        for (int v = 0; v < cabecera->count(); ++v) {
            const int c = cabecera->logicalIndex(v);
            if (!isColumnHidden(c) && modelo->resumenes[c] == ResumenColumna::Suma) {
                fin = cabecera->sectionViewportPosition(c);
                break;
            }
        }
        // Starts past the indentation of the group's level plus the root's decoration step, which
        // is one step for a level-0 group.
        const int inicio =
            opcion.rect.left() + indentation() * (modelo->grupos[modelo->grupoDe(i)].nivel + 1);
        // Stops 4 pixels before the first visible sum column, and draws nothing when no width is
        // left.
        QRect r(inicio, opcion.rect.top(), fin - inicio - 4, opcion.rect.height());
        if (r.width() <= 0)
            return;
        p->save();
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
        // Selected group rows use the highlighted text color so the title stays readable.
        const bool elegida = selectionModel()->isSelected(i);
        p->setPen(opcion.palette.color(elegida ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(modelo->tituloGrupo(modelo->grupoDe(i)),
                                                Qt::ElideRight, r.width()));
        p->restore();
    }

private:
    RejillaAgrupada *m_rejilla;
};

// The grouping panel: a hint while nothing groups, then one button per grouping column, which
// ungroups it when pressed. Titles dropped on it group by their column.
class RejillaAgrupada::Panel : public QFrame {
public:
    explicit Panel(RejillaAgrupada *rejilla) : QFrame(rejilla), m_rejilla(rejilla) {
        setObjectName(QStringLiteral("PanelAgrupacion"));
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        capa = new QHBoxLayout(this);
        capa->setContentsMargins(6, 4, 6, 4);
        aviso = new QLabel(
            QStringLiteral("Arrastre aquí el título de una columna para agrupar por ella"), this);
        aviso->setObjectName(QStringLiteral("AvisoAgrupacion"));
        aviso->setEnabled(false);
        capa->addWidget(aviso);
        capa->addStretch();
    }

    QHBoxLayout *capa;
    QLabel *aviso;
    QList<QToolButton *> botones;

protected:
    // Accepts only a column title dragged from the header.
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasFormat(QString::fromLatin1(kMimeColumna)))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override {
        if (e->mimeData()->hasFormat(QString::fromLatin1(kMimeColumna)))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override {
        // The payload is the dragged column's field name.
        const QString campo =
            QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(kMimeColumna)));
        e->acceptProposedAction();
        // After the drag's own loop has ended.
        QMetaObject::invokeMethod(
            m_rejilla, [r = m_rejilla, campo] { r->agrupar(campo); }, Qt::QueuedConnection);
    }

private:
    RejillaAgrupada *m_rejilla;
};

// ---------------------------------------------------------------------------------------------

RejillaAgrupada::RejillaAgrupada(QWidget *parent) : QWidget(parent) {
    // The model is owned by the grid and reads the grid's columns through its own copy.
    m_modelo = new Modelo(this);

    m_vista = new Vista(this);
    m_vista->setObjectName(QStringLiteral("Vista"));
    m_vista->setModel(m_modelo);
    // Root decoration stays off until grouping starts; setAgrupacion turns it on or off.
    m_vista->setRootIsDecorated(false);
    m_vista->setItemsExpandable(true);
    m_vista->setUniformRowHeights(true);
    m_vista->setAllColumnsShowFocus(true);
    m_vista->setSelectionMode(QAbstractItemView::SingleSelection);
    m_vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view sorts nothing itself: title clicks reach pulsarTitulo, which sorts through the
    // model.
    m_vista->setSortingEnabled(false);
    m_vista->setContextMenuPolicy(Qt::CustomContextMenu);

    // Created with the view as parent and then installed as its header, so it lays out inside the
    // view.
    m_cabecera = new Cabecera(this, m_vista);
    m_vista->setHeader(m_cabecera);
    m_filaFiltro = m_cabecera->fila;
    QHeaderView *cabecera = m_cabecera;
    cabecera->setSectionsMovable(true);
    cabecera->setSectionsClickable(true);
    // The view's own sort indicator stays off; headerData shows an arrow icon on each sorted
    // title.
    cabecera->setSortIndicatorShown(false);
    cabecera->setStretchLastSection(false);
    cabecera->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cabecera->setContextMenuPolicy(Qt::CustomContextMenu);
    // Widening a column to its values measures the rows of about two screens, not a thousand.
    cabecera->setResizeContentsPrecision(100);

    // Panel and footer start hidden until setPanelAgrupacionVisible or setSumarioVisible shows
    // them.
    m_panel = new Panel(this);
    m_panel->hide();
    m_sumario = new QWidget(this);
    m_sumario->setObjectName(QStringLiteral("Sumario"));
    // One label line plus 6 pixels, room for the footer cells' sunken frames.
    m_sumario->setFixedHeight(QLabel(QStringLiteral("0")).sizeHint().height() + 6);
    m_sumario->setAutoFillBackground(true);
    m_sumario->setBackgroundRole(QPalette::Button);
    m_sumario->hide();

    // The panel goes above the view and the footer below it, with no margins or spacing, so the
    // footer cells line up with the view's columns.
    m_capa = new QVBoxLayout(this);
    m_capa->setContentsMargins(0, 0, 0, 0);
    m_capa->setSpacing(0);
    m_capa->addWidget(m_panel);
    m_capa->addWidget(m_vista);
    m_capa->addWidget(m_sumario);

    // Ctrl or Shift on a click adds or reverses one key; a plain click replaces all keys.
    connect(cabecera, &QHeaderView::sectionClicked, this, [this](int c) {
        if (c >= 0 && c < m_modelo->columnas.size())
            pulsarTitulo(m_modelo->columnas[c].campo, QApplication::keyboardModifiers());
    });
    connect(cabecera, &QHeaderView::sectionResized, this, [this] {
        colocarFiltros();
        colocarSumario();
    });
    connect(cabecera, &QHeaderView::sectionMoved, this, [this] {
        // Another column may have become the first one.
        quitarSangria();
        ponerSangria();
        colocarFiltros();
        colocarSumario();
    });
    connect(cabecera, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menuCabecera(p); });
    // Only row changes move the data set; alCambiarFila ignores those the grid makes itself.
    connect(m_vista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &actual) { alCambiarFila(actual); });
    connect(m_vista, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (m_menu)
            m_menu->popup(m_vista->viewport()->mapToGlobal(p));
    });

    // By default an error from the store is shown in a message box; setManejadorErrores replaces
    // this.
    m_errores = [](const StoreError &e) { msError(e.message()); };
}

RejillaAgrupada::~RejillaAgrupada() {
    // Drops the signal connections to the data set made by conectarDataSet.
    for (const auto &c : std::as_const(m_conexiones))
        disconnect(c);
}

QTreeView *RejillaAgrupada::vista() const {
    return m_vista;
}

// Widens, and never narrows, each visible column to fit its title plus extraTitulo and the values
// of the first rows the view shows.
void RejillaAgrupada::ensancharColumnas(QAbstractItemView *vista, QHeaderView *cabecera,
                                        int extraTitulo) {
    QAbstractItemModel *modelo = vista->model();
    if (!modelo)
        return;
    // The rows the view itself would measure: from the first one down, as many as the
    // precision of its header asks.
    auto *arbol = qobject_cast<QTreeView *>(vista);
    auto *tabla = qobject_cast<QTableView *>(vista);
    const int precision = tabla ? tabla->verticalHeader()->resizeContentsPrecision()
                                : cabecera->resizeContentsPrecision();
    // A negative precision measures every row; 0 is treated as 1.
    const int limite = precision < 0 ? std::numeric_limits<int>::max() : qMax(precision, 1);
    QVector<QModelIndex> filas;
    // A tree is walked with indexBelow, so rows inside collapsed groups are not measured.
    if (arbol) {
        for (QModelIndex i = modelo->index(0, 0); i.isValid() && filas.size() < limite;
             i = arbol->indexBelow(i))
            filas << i;
    } else {
        for (int f = 0; f < modelo->rowCount() && filas.size() < limite; ++f)
            if (!tabla || !tabla->isRowHidden(f))
                filas << modelo->index(f, 0);
    }
    // Measuring a text is what costs, so each column measures one text per form: its digits
    // all read as one. Digits of unequal widths add what the widest could add.
    const QFontMetrics medidas = vista->fontMetrics();
    // The spread between the narrowest and widest digit; with digits 7 to 9 pixels wide, holgura
    // is 2.
    int menor = std::numeric_limits<int>::max(), mayor = 0;
    for (char d = '0'; d <= '9'; ++d) {
        const int a = medidas.horizontalAdvance(QLatin1Char(d));
        menor = qMin(menor, a);
        mayor = qMax(mayor, a);
    }
    const int holgura = mayor - menor;
    // A table drawing its grid lines needs one more pixel per cell.
    const int rejillaVisible = tabla && tabla->showGrid() ? 1 : 0;
    for (int c = 0; c < cabecera->count(); ++c) {
        if (cabecera->isSectionHidden(c))
            continue;
        // Only the visually first column of a tree carries the indentation of nested rows.
        const bool conSangria = arbol && arbol->header()->visualIndex(c) == 0;
        int necesario = cabecera->sectionSizeHint(c) + extraTitulo;
        QSet<QString> formas;
        for (const QModelIndex &fila : std::as_const(filas)) {
            const QModelIndex i = fila.siblingAtColumn(c);
            // Digits become 0 to form the value's shape: "12,50" and "99,99" share "00,00", so
            // only the first is measured, plus 4 digits times holgura.
            QString forma = i.data(Qt::DisplayRole).toString();
            int digitos = 0;
            for (QChar &ch : forma)
                if (ch >= u'0' && ch <= u'9') {
                    ch = u'0';
                    ++digitos;
                }
            if (formas.contains(forma))
                continue;
            formas.insert(forma);
            int ancho = vista->sizeHintForIndex(i).width() + digitos * holgura + rejillaVisible;
            if (conSangria) {
                // Levels from the index's ancestors, plus one when the root is decorated, times
                // the tree's indentation.
                int nivel = arbol->rootIsDecorated() ? 1 : 0;
                for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                    ++nivel;
                ancho += nivel * arbol->indentation();
            }
            necesario = qMax(necesario, ancho);
        }
        // Columns already wide enough keep their width.
        if (cabecera->sectionSize(c) < necesario)
            cabecera->resizeSection(c, necesario);
    }
}

const QList<ColumnaRejilla> &RejillaAgrupada::columnas() const {
    return m_modelo->columnas;
}

int RejillaAgrupada::columna(const QString &campo) const {
    // Field names match regardless of case; the first matching column wins.
    for (int i = 0; i < m_modelo->columnas.size(); ++i)
        if (m_modelo->columnas[i].campo.compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RejillaAgrupada::setColumnas(const QList<ColumnaRejilla> &columnas) {
    // Widths are fitted again on the next load, and no column carries group indentation any more.
    m_anchosAjustados = false;
    m_columnaSangria = -1;
    m_sangria = 0;
    m_modelo->setColumnas(columnas);
    // Filter boxes and footer cells belong to the old columns and are rebuilt one per new column.
    qDeleteAll(m_cajas);
    m_cajas.clear();
    qDeleteAll(m_celdasSumario);
    m_celdasSumario.clear();
    m_anchoOculto.clear();

    QHeaderView *cabecera = m_vista->header();
    for (int c = 0; c < columnas.size(); ++c) {
        // Puts each section back at its declared visual position, undoing moves made for the
        // previous column set.
        cabecera->moveSection(cabecera->visualIndex(c), c);
        cabecera->resizeSection(c, columnas[c].ancho);
        m_vista->setColumnHidden(c, columnas[c].oculta);
        // A hidden column's width is remembered so showing it restores that width.
        if (columnas[c].oculta)
            m_anchoOculto.insert(c, columnas[c].ancho);

        auto *caja = new QLineEdit(m_filaFiltro);
        caja->setObjectName(QStringLiteral("Filtro") + columnas[c].campo);
        caja->setClearButtonEnabled(true);
        // Each keystroke stores the filter and rebuilds the shown rows.
        connect(caja, &QLineEdit::textChanged, this, [this, c](const QString &texto) {
            m_modelo->filtros[c] = texto;
            reconstruir();
            // The data set follows the grid onto a row that is still shown.
            if (filaDeId(idActualDataSet()) < 0 && filas() > 0)
                setFilaActual(0);
        });
        m_cajas << caja;

        auto *celda = new QLabel(m_sumario);
        celda->setObjectName(QStringLiteral("Sumario") + columnas[c].campo);
        celda->setAlignment(columnas[c].alineacion);
        celda->setFrameShape(QFrame::Panel);
        celda->setFrameShadow(QFrame::Sunken);
        m_celdasSumario << celda;
    }
    // The panel, the header layout and the rows are rebuilt for the new columns, loading the data
    // set again.
    actualizarPanel();
    m_cabecera->colocar();
    recargar();
}

// ---------------------------------------------------------------------------------------------
// The data set

void RejillaAgrupada::setDataSet(DataSet *dataSet) {
    // Drops the previous data set's connections first, so its signals no longer reach the grid.
    for (const auto &c : std::as_const(m_conexiones))
        disconnect(c);
    m_conexiones.clear();
    m_dataSet = dataSet;
    if (dataSet)
        conectarDataSet();
    recargar();
}

DataSet *RejillaAgrupada::dataSet() const {
    return m_dataSet;
}

// Reloads on open, post and delete, empties on close, and follows the current record on scroll and
// when controls are enabled again.
void RejillaAgrupada::conectarDataSet() {
    DataSet *ds = m_dataSet;
    auto recarga = [this] { recargar(); };
    m_conexiones << connect(ds, &DataSet::afterOpen, this, recarga)
                 << connect(ds, &DataSet::afterPost, this, recarga)
                 << connect(ds, &DataSet::afterDelete, this, recarga)
                 << connect(ds, &DataSet::afterClose, this,
                            [this] {
                                // A closed data set leaves an empty grid; widths are fitted again
                                // at the next load.
                                m_modelo->vaciarSinAviso();
                                reconstruir();
                                m_anchosAjustados = false;
                            })
                 << connect(ds, &DataSet::afterOthersChanges, this,
                            [this] {
                                // The rows are read again where the user left the list.
                                QScrollBar *barra = m_vista->verticalScrollBar();
                                const int desplazamiento = barra->value();
                                recargar();
                                barra->setValue(desplazamiento);
                            })
                 << connect(ds, &DataSet::afterScroll, this, [this] { seguirDataSet(); })
                 << connect(ds, &DataSet::controlsEnabled, this, [this] { seguirDataSet(); })
                 << connect(ds, &DataSet::stateChanged, this, [this] {
                        if (m_pendiente && m_dataSet && !m_dataSet->isEditing())
                            recargar();
                    });
}

qint64 RejillaAgrupada::idActualDataSet() const {
    // 0 when no data set is active; it matches no loaded identity, so nothing is selected.
    if (!m_dataSet || !m_dataSet->isActive())
        return 0;
    // Returns the same kind of identity that Modelo::leer stores for each row.
    if (auto *tabla = qobject_cast<Table *>(m_dataSet.data()))
        return tabla->rowId();
    return m_dataSet->recNo();
}

void RejillaAgrupada::recargar() {
    DataSet *ds = m_dataSet;
    // With no active data set the grid is emptied, and a reload put off earlier is forgotten.
    if (!ds || !ds->isActive()) {
        m_pendiente = false;
        m_modelo->vaciarSinAviso();
        reconstruir();
        return;
    }
    // Walking the records would post the edit under way.
    if (ds->isEditing()) {
        m_pendiente = true;
        return;
    }
    m_pendiente = false;
    auto *tabla = qobject_cast<Table *>(ds);
    const qint64 actual = idActualDataSet();
    {
        // While loading, seguirDataSet and alCambiarFila ignore record moves, and both paths below
        // enable the controls again.
        QScopedValueRollback<bool> cargando(m_cargando, true);
        ds->disableControls();
        try {
            m_modelo->leer(ds);
            if (!tabla) {
                // Walking moved a non-table data set; it returns to record n by first() and
                // moveBy(n - 1), so record 5 means moveBy(4).
                ds->first();
                ds->moveBy(int(actual) - 1);
            }
        } catch (const StoreError &e) {
            ds->enableControls();
            m_modelo->vaciarSinAviso();
            reconstruir();
            if (m_errores)
                m_errores(e);
            return;
        }
        ds->enableControls();
    }
    reconstruir();
    // Widths are fitted once per column set, or after a close, and not on every reload.
    if (!m_anchosAjustados) {
        m_anchosAjustados = true;
        // Room for the sort mark a title shows once its column sorts the rows.
        const int marca = style()->pixelMetric(QStyle::PM_SmallIconSize) +
                          style()->pixelMetric(QStyle::PM_HeaderMargin);
        ensancharColumnas(m_vista, m_vista->header(), marca);
    }
}

void RejillaAgrupada::reconstruir() {
    {
        // Selection changes made by the model reset must not move the data set.
        QScopedValueRollback<bool> siguiendo(m_siguiendo, true);
        m_modelo->reconstruir();
    }
    // Footer cells are refilled after the rebuild because counts and sums cover the shown rows
    // only.
    for (int c = 0; c < m_celdasSumario.size(); ++c) {
        const ResumenColumna r = m_modelo->resumenes[c];
        m_celdasSumario[c]->setText(
            r == ResumenColumna::Ninguno ? QString() : textoSumario(m_modelo->columnas[c].campo));
    }
    colocarSumario();
    // Selects the data set's current record again in the rebuilt rows.
    seguirDataSet();
    Q_EMIT filasCambiadas();
}

int RejillaAgrupada::primeraVisible() const {
    // Walks the sections in visual order, so it gives the leftmost column shown, or -1 when all
    // are hidden.
    const QHeaderView *cabecera = m_vista->header();
    for (int v = 0; v < cabecera->count(); ++v)
        if (!cabecera->isSectionHidden(cabecera->logicalIndex(v)))
            return cabecera->logicalIndex(v);
    return -1;
}

int RejillaAgrupada::filaDeId(qint64 id) const {
    const int cargada = m_modelo->cargadaDeId(id);
    // Identities unknown to the loaded rows, and rows loaded since the last rebuild, are not
    // shown.
    if (cargada < 0 || cargada >= m_modelo->posicion.size())
        return -1;
    return m_modelo->posicion[cargada];
}

QModelIndex RejillaAgrupada::indiceDeFila(int fila, int columna) const {
    return m_modelo->indiceFila(fila, columna);
}

int RejillaAgrupada::filaDeIndice(const QModelIndex &i) const {
    return m_modelo->filaDe(i);
}

void RejillaAgrupada::seguirDataSet() {
    // Does nothing during a load or while the data set's controls are disabled; enableControls
    // fires controlsEnabled, which calls this again.
    if (m_cargando || !m_dataSet || m_dataSet->controlsDisabled())
        return;
    QScopedValueRollback<bool> siguiendo(m_siguiendo, true);
    QItemSelectionModel *seleccion = m_vista->selectionModel();
    const int fila = filaDeId(idActualDataSet());
    // A current record that is filtered out leaves nothing selected.
    if (fila < 0) {
        seleccion->clear();
        return;
    }
    // Keeps the current column when it is visible, so following a record does not jump sideways.
    int columna = m_vista->currentIndex().column();
    if (columna < 0 || m_vista->isColumnHidden(columna))
        columna = primeraVisible();
    const QModelIndex i = indiceDeFila(fila, qMax(columna, 0));
    // Its groups open to show it.
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        if (!m_vista->isExpanded(p))
            m_vista->expand(p);
    // Set while m_siguiendo is true, so alCambiarFila does not send this move back to the data
    // set.
    seleccion->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_vista->scrollTo(i);
}

void RejillaAgrupada::alCambiarFila(const QModelIndex &actual) {
    // Only rows the user moves to move the data set; group rows carry no record.
    if (m_siguiendo || m_cargando || !actual.isValid() || m_modelo->esGrupo(actual))
        return;
    moverDataSet(actual.data(kRolId).toLongLong());
}

void RejillaAgrupada::moverDataSet(qint64 id) {
    DataSet *ds = m_dataSet;
    // Skips the move when the data set is already on that record.
    if (!ds || !ds->isActive() || id == idActualDataSet())
        return;
    try {
        if (auto *tabla = qobject_cast<Table *>(ds)) {
            // A table jumps by row id; any other data set goes to record n by first() and moveBy(n
            // - 1).
            tabla->gotoRowId(id);
        } else {
            ds->first();
            ds->moveBy(int(id) - 1);
        }
    } catch (const StoreError &e) {
        if (m_errores)
            m_errores(e);
    }
    // Selects where the data set really is, which differs from the request when the move failed.
    seguirDataSet();
}

// ---------------------------------------------------------------------------------------------
// Rows

int RejillaAgrupada::filas() const {
    return int(m_modelo->orden.size());
}

int RejillaAgrupada::filasCargadas() const {
    return m_modelo->filasCargadas();
}

QVariant RejillaAgrupada::valor(int fila, const QString &campo) const {
    const int c = columna(campo);
    if (c < 0 || fila < 0 || fila >= filas())
        return QVariant();
    return m_modelo->valor(m_modelo->orden[fila], c);
}

QString RejillaAgrupada::texto(int fila, const QString &campo) const {
    const int c = columna(campo);
    if (c < 0 || fila < 0 || fila >= filas())
        return QString();
    return m_modelo->texto(m_modelo->orden[fila], c);
}

int RejillaAgrupada::filaActual() const {
    return filaDeIndice(m_vista->currentIndex());
}

void RejillaAgrupada::anadirNavegador(QWidget *ventana, QToolBar *barra,
                                      const QStringList &ayudas) {
    // Each step maps the current shown row and the row count to a target row.
    struct Paso {
        const char *nombre;
        QStyle::StandardPixmap icono;
        int (*destino)(int actual, int filas);
    };
    static const Paso pasos[] = {
        {"NavPrimero", QStyle::SP_MediaSkipBackward, [](int, int) { return 0; }},
        {"NavAnterior", QStyle::SP_MediaSeekBackward,
         [](int actual, int) { return qMax(actual - 1, 0); }},
        {"NavSiguiente", QStyle::SP_MediaSeekForward,
         [](int actual, int filas) { return qMin(actual + 1, filas - 1); }},
        {"NavUltimo", QStyle::SP_MediaSkipForward, [](int, int filas) { return filas - 1; }},
    };
    // Four actions for first, previous, next and last; ayudas supplies their texts by position and
    // gives an empty text when it is shorter.
    for (int i = 0; i < 4; ++i) {
        const Paso &p = pasos[i];
        QAction *a =
            accionVentana(ventana, QString::fromLatin1(p.nombre), ayudas.value(i), ayudas.value(i));
        a->setIcon(style()->standardIcon(p.icono));
        const auto destino = p.destino;
        // With no current row filaActual is -1, so "next" gives qMin(0, filas - 1) = 0 and
        // "previous" gives 0.
        connect(a, &QAction::triggered, this, [this, destino] {
            if (filas() > 0)
                setFilaActual(destino(filaActual(), filas()));
        });
        barra->addAction(a);
        if (auto *boton = qobject_cast<QToolButton *>(barra->widgetForAction(a)))
            boton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

// Selects a shown row by its place in `orden`, opening its groups, then moves the data set to its
// record.
void RejillaAgrupada::setFilaActual(int fila) {
    if (fila < 0 || fila >= filas())
        return;
    int c = m_vista->currentIndex().column();
    if (c < 0 || m_vista->isColumnHidden(c))
        c = qMax(primeraVisible(), 0);
    const QModelIndex i = indiceDeFila(fila, c);
    {
        // The selection change is made silently; the data set is moved explicitly afterwards.
        QScopedValueRollback<bool> siguiendo(m_siguiendo, true);
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            m_vista->expand(p);
        m_vista->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    }
    m_vista->scrollTo(i);
    moverDataSet(m_modelo->ids[m_modelo->orden[fila]]);
}

QString RejillaAgrupada::columnaActual() const {
    const int c = m_vista->currentIndex().column();
    return c >= 0 && c < m_modelo->columnas.size() ? m_modelo->columnas[c].campo : QString();
}

void RejillaAgrupada::setColumnaActual(const QString &campo) {
    const int c = columna(campo);
    const QModelIndex actual = m_vista->currentIndex();
    if (c < 0 || !actual.isValid())
        return;
    QScopedValueRollback<bool> siguiendo(m_siguiendo, true);
    // NoUpdate moves only the current column and keeps the selected row.
    m_vista->selectionModel()->setCurrentIndex(actual.siblingAtColumn(c),
                                               QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------------------------------------
// Sorting

QList<ClaveOrden> RejillaAgrupada::ordenacion() const {
    QList<ClaveOrden> out;
    for (const auto &k : m_modelo->claves)
        out << ClaveOrden{m_modelo->columnas[k.first].campo, k.second};
    return out;
}

// Unknown fields and repeated columns are dropped, and the first occurrence of a column wins.
void RejillaAgrupada::setOrdenacion(const QList<ClaveOrden> &claves) {
    m_modelo->claves.clear();
    for (const ClaveOrden &k : claves) {
        const int c = columna(k.campo);
        bool repetida = false;
        for (const auto &ya : std::as_const(m_modelo->claves))
            repetida = repetida || ya.first == c;
        if (c >= 0 && !repetida)
            m_modelo->claves << qMakePair(c, k.orden);
    }
    reconstruir();
    // Sort marks come from headerData, so the titles are told to repaint them.
    if (m_modelo->columnCount() > 0)
        Q_EMIT m_modelo->headerDataChanged(Qt::Horizontal, 0, m_modelo->columnCount() - 1);
}

void RejillaAgrupada::pulsarTitulo(const QString &campo, Qt::KeyboardModifiers modificadores) {
    QList<ClaveOrden> claves = ordenacion();
    int i = -1;
    for (int k = 0; k < claves.size(); ++k)
        if (claves[k].campo.compare(campo, Qt::CaseInsensitive) == 0)
            i = k;
    auto inversa = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    // With Ctrl or Shift, a sorting column reverses in place and a new one is added last in
    // ascending order.
    if (modificadores & (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (i >= 0)
            claves[i].orden = inversa(claves[i].orden);
        else
            claves << ClaveOrden{campo, Qt::AscendingOrder};
    } else {
        // A plain click leaves one key: keys A and B, both ascending, with a click on B become B
        // descending alone.
        const Qt::SortOrder orden = i >= 0 ? inversa(claves[i].orden) : Qt::AscendingOrder;
        claves = {ClaveOrden{campo, orden}};
    }
    setOrdenacion(claves);
}

// ---------------------------------------------------------------------------------------------
// Filter row

void RejillaAgrupada::setFilaFiltroVisible(bool visible) {
    // Filters are cleared before the boxes hide, so no hidden box keeps filtering.
    if (!visible)
        quitarFiltros();
    m_cabecera->setFiltroVisible(visible);
    m_vista->reponer();
}

bool RejillaAgrupada::filaFiltroVisible() const {
    return !m_filaFiltro->isHidden();
}

QLineEdit *RejillaAgrupada::cajaFiltro(const QString &campo) const {
    const int c = columna(campo);
    return c >= 0 ? m_cajas[c] : nullptr;
}

void RejillaAgrupada::setFiltro(const QString &campo, const QString &texto) {
    // Goes through the box, so its textChanged signal stores the filter and rebuilds the rows.
    if (QLineEdit *caja = cajaFiltro(campo))
        caja->setText(texto);
}

QString RejillaAgrupada::filtro(const QString &campo) const {
    const int c = columna(campo);
    return c >= 0 ? m_modelo->filtros[c] : QString();
}

void RejillaAgrupada::quitarFiltros() {
    // Each cleared box triggers its own rebuild.
    for (QLineEdit *caja : std::as_const(m_cajas))
        caja->clear();
}

// The active filters as one expression for the store's filter syntax, joined with AND.
QString RejillaAgrupada::expresionFiltro() const {
    QStringList partes;
    for (int c = 0; c < m_modelo->filtros.size(); ++c) {
        const QString &f = m_modelo->filtros[c];
        if (f.isEmpty())
            continue;
        const QString campo = QLatin1Char('[') + m_modelo->columnas[c].campo + QLatin1Char(']');
        const Modelo::Columna &col = m_modelo->datos[c];
        if (col.clase == Modelo::Clase::Texto) {
            // Backslash, percent and underscore are escaped so they match literally: a filter 5%
            // gives LIKE on %5\%%.
            QString patron = f;
            patron.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            partes << campo + QStringLiteral(" LIKE ") +
                          Filter::quote(QLatin1Char('%') + patron + QLatin1Char('%'));
        } else if (col.clase == Modelo::Clase::Numero) {
            // A number is written with a decimal comma: 2.5 becomes '2,5'.
            if (const std::optional<double> d = Numbers::read(f))
                partes << campo + QStringLiteral(" = ") +
                              Filter::quote(QString::number(*d, 'f', QLocale::FloatingPointShortest)
                                                .replace(QLatin1Char('.'), QLatin1Char(',')));
            else
                partes << campo + QStringLiteral(" LIKE ") +
                              Filter::quote(QStringLiteral("%") + f + QStringLiteral("%"));
        } else {
            const QDate d = Dates::parse(f);
            // A date is written as dd/MM/yyyy; a number or date that does not read as one becomes
            // a LIKE on the raw text.
            if (d.isValid())
                partes << campo + QStringLiteral(" = ") +
                              Filter::quote(d.toString(QStringLiteral("dd/MM/yyyy")));
            else
                partes << campo + QStringLiteral(" LIKE ") +
                              Filter::quote(QStringLiteral("%") + f + QStringLiteral("%"));
        }
    }
    return partes.join(QStringLiteral(" AND "));
}

// The filters in readable form, such as: Nombre contiene "ab" y Importe = "12".
QString RejillaAgrupada::textoFiltro() const {
    QStringList partes;
    for (int c = 0; c < m_modelo->filtros.size(); ++c) {
        const QString &f = m_modelo->filtros[c];
        if (f.isEmpty())
            continue;
        const bool texto = m_modelo->datos[c].clase == Modelo::Clase::Texto;
        partes << QStringLiteral("%1 %2 \"%3\"")
                      .arg(m_modelo->columnas[c].titulo,
                           texto ? QStringLiteral("contiene") : QStringLiteral("="), f);
    }
    return partes.join(QStringLiteral(" y "));
}

// Each box takes its section's position in the viewport and width, so boxes scroll and resize with
// the columns; hidden columns hide their box.
void RejillaAgrupada::colocarFiltros() {
    const QHeaderView *cabecera = m_vista->header();
    const int alto = m_filaFiltro->height();
    for (int c = 0; c < m_cajas.size(); ++c) {
        QLineEdit *caja = m_cajas[c];
        if (m_vista->isColumnHidden(c)) {
            caja->hide();
            continue;
        }
        caja->setGeometry(cabecera->sectionViewportPosition(c), 0, cabecera->sectionSize(c), alto);
        caja->show();
    }
}

// ---------------------------------------------------------------------------------------------
// Grouping

void RejillaAgrupada::setAgrupacion(const QStringList &campos) {
    // Unknown and repeated fields are dropped; a grouping equal to the current one changes
    // nothing.
    QVector<int> nueva;
    for (const QString &campo : campos) {
        const int c = columna(campo.trimmed());
        if (c >= 0 && !nueva.contains(c))
            nueva << c;
    }
    if (nueva == m_modelo->agrupacion)
        return;
    // Indentation is removed before the change and added back after, since its size depends on the
    // level count and on the root decoration, which is set first.
    quitarSangria();
    m_modelo->agrupacion = nueva;
    m_vista->setRootIsDecorated(!nueva.isEmpty());
    ponerSangria();
    actualizarPanel();
    reconstruir();
}

QStringList RejillaAgrupada::agrupacion() const {
    QStringList out;
    for (int c : m_modelo->agrupacion)
        out << m_modelo->columnas[c].campo;
    return out;
}

void RejillaAgrupada::agrupar(const QString &campo) {
    // Adds the field as the innermost level, unless the field is unknown or already groups.
    QStringList campos = agrupacion();
    if (columna(campo) >= 0 && !campos.contains(campo, Qt::CaseInsensitive))
        setAgrupacion(campos << campo);
}

void RejillaAgrupada::desagrupar(const QString &campo) {
    QStringList campos = agrupacion();
    campos.removeIf([&](const QString &c) { return c.compare(campo, Qt::CaseInsensitive) == 0; });
    setAgrupacion(campos);
}

void RejillaAgrupada::setPanelAgrupacionVisible(bool visible) {
    m_panel->setVisible(visible);
}

bool RejillaAgrupada::panelAgrupacionVisible() const {
    return !m_panel->isHidden();
}

void RejillaAgrupada::expandirTodo() {
    m_vista->expandAll();
}

void RejillaAgrupada::contraerTodo() {
    m_vista->collapseAll();
}

void RejillaAgrupada::quitarSangria() {
    // Takes back the extra width from the column that received it, but never below 1 pixel; a
    // hidden column is left as it is.
    const int c = m_columnaSangria;
    m_columnaSangria = -1;
    if (c < 0 || m_vista->isColumnHidden(c))
        return;
    QHeaderView *cabecera = m_vista->header();
    cabecera->resizeSection(c, qMax(cabecera->sectionSize(c) - m_sangria, 1));
}

void RejillaAgrupada::ponerSangria() {
    // With indentation 20, two grouping levels and a decorated root, the first visible column
    // grows by 60 pixels.
    const int c = primeraVisible();
    if (m_modelo->agrupacion.isEmpty() || c < 0)
        return;
    // Rows sit one step in per grouping level, plus the step of the groups' own marks.
    m_sangria = m_vista->indentation() *
                (int(m_modelo->agrupacion.size()) + (m_vista->rootIsDecorated() ? 1 : 0));
    m_columnaSangria = c;
    QHeaderView *cabecera = m_vista->header();
    cabecera->resizeSection(c, cabecera->sectionSize(c) + m_sangria);
}

void RejillaAgrupada::actualizarPanel() {
    // Rebuilds every button; the hint shows only while nothing groups.
    qDeleteAll(m_panel->botones);
    m_panel->botones.clear();
    m_panel->aviso->setVisible(m_modelo->agrupacion.isEmpty());
    // Buttons go after the hint, at layout index 0, in grouping order, ahead of the stretch.
    int posicion = 1;
    for (int c : std::as_const(m_modelo->agrupacion)) {
        auto *boton = new QToolButton(m_panel);
        boton->setObjectName(QStringLiteral("Grupo") + m_modelo->columnas[c].campo);
        boton->setText(m_modelo->columnas[c].titulo + QStringLiteral("  ×"));
        boton->setToolTip(
            QStringLiteral("Quitar la agrupación por %1").arg(m_modelo->columnas[c].titulo));
        const QString campo = m_modelo->columnas[c].campo;
        // Queued, because desagrupar rebuilds the panel and deletes the very button whose click is
        // still running.
        connect(boton, &QToolButton::clicked, this, [this, campo] {
            QMetaObject::invokeMethod(
                this, [this, campo] { desagrupar(campo); }, Qt::QueuedConnection);
        });
        m_panel->capa->insertWidget(posicion++, boton);
        m_panel->botones << boton;
    }
}

void RejillaAgrupada::menuCabecera(const QPoint &p) {
    // Outside any title, only the actions that do not need a column appear.
    const int c = m_vista->header()->logicalIndexAt(p);
    QMenu menu(this);
    if (c >= 0) {
        const QString campo = m_modelo->columnas[c].campo;
        const QString titulo = m_modelo->columnas[c].titulo;
        if (m_modelo->agrupacion.contains(c))
            menu.addAction(QStringLiteral("Quitar la agrupación por %1").arg(titulo), this,
                           [this, campo] { desagrupar(campo); });
        else
            menu.addAction(QStringLiteral("Agrupar por %1").arg(titulo), this,
                           [this, campo] { agrupar(campo); });
    }
    if (!m_modelo->agrupacion.isEmpty()) {
        menu.addAction(QStringLiteral("Expandir todo"), this, [this] { expandirTodo(); });
        menu.addAction(QStringLiteral("Contraer todo"), this, [this] { contraerTodo(); });
        menu.addAction(QStringLiteral("Quitar todas las agrupaciones"), this,
                       [this] { setAgrupacion({}); });
    }
    // A menu with no actions is not shown.
    if (!menu.isEmpty())
        menu.exec(m_vista->header()->mapToGlobal(p));
}

// Flattens the tree depth-first into group entries and row entries, in the order the view shows
// them with every group open.
QVector<ElementoRejilla> RejillaAgrupada::recorrido() const {
    QVector<ElementoRejilla> out;
    const auto &grupos = m_modelo->grupos;
    std::function<void(int)> bajar = [&](int g) {
        const Modelo::Grupo &gr = grupos[g];
        if (g > 0)
            out << ElementoRejilla{true, gr.nivel, g};
        if (gr.hijos.isEmpty()) {
            // Row entries carry their place in `orden` and sit one level below their group;
            // without grouping the root's level -1 puts them at level 0.
            for (int f = gr.desde; f < gr.hasta; ++f)
                out << ElementoRejilla{false, gr.nivel + 1, f};
        } else {
            for (int h : gr.hijos)
                bajar(h);
        }
    };
    bajar(0);
    return out;
}

QString RejillaAgrupada::tituloGrupo(int grupo) const {
    // The root, group 0, has no title.
    if (grupo <= 0 || grupo >= m_modelo->grupos.size())
        return QString();
    return m_modelo->tituloGrupo(grupo);
}

double RejillaAgrupada::sumaGrupo(int grupo, const QString &campo) const {
    const int c = columna(campo);
    if (c < 0 || grupo < 0 || grupo >= m_modelo->grupos.size())
        return 0;
    // Group 0 gives the total of every shown row; a column index beyond the sums gives 0.
    return m_modelo->grupos[grupo].sumas.value(c);
}

QString RejillaAgrupada::textoGrupo(int grupo, const QString &campo) const {
    const int c = columna(campo);
    // Only Suma columns show a value on group rows.
    if (c < 0 || m_modelo->resumenes[c] != ResumenColumna::Suma)
        return QString();
    return Formato::formatFloat(m_modelo->formatosResumen[c], sumaGrupo(grupo, campo));
}

int RejillaAgrupada::filasGrupo(int grupo) const {
    if (grupo < 0 || grupo >= m_modelo->grupos.size())
        return 0;
    return m_modelo->grupos[grupo].hasta - m_modelo->grupos[grupo].desde;
}

QList<ColumnaRejilla> RejillaAgrupada::columnasVisibles() const {
    // In visual order, without hidden columns.
    QList<ColumnaRejilla> out;
    const QHeaderView *cabecera = m_vista->header();
    for (int v = 0; v < cabecera->count(); ++v) {
        const int c = cabecera->logicalIndex(v);
        if (!m_vista->isColumnHidden(c))
            out << m_modelo->columnas[c];
    }
    return out;
}

FieldType RejillaAgrupada::tipoColumna(const QString &campo) const {
    const int c = columna(campo);
    // An unknown field reads as Text.
    return c >= 0 ? m_modelo->datos[c].tipo : FieldType::Text;
}

// ---------------------------------------------------------------------------------------------
// Summary footer

void RejillaAgrupada::setResumen(const QString &campo, ResumenColumna resumen,
                                 const QString &formato) {
    const int c = columna(campo);
    if (c < 0)
        return;
    m_modelo->resumenes[c] = resumen;
    m_modelo->formatosResumen[c] = formato;
    // The rebuild recomputes the group sums and refills the footer.
    reconstruir();
}

void RejillaAgrupada::setSumarioVisible(bool visible) {
    m_sumario->setVisible(visible);
    // Hidden footer cells are not placed, so they are placed when the footer shows.
    colocarSumario();
}

bool RejillaAgrupada::sumarioVisible() const {
    return !m_sumario->isHidden();
}

double RejillaAgrupada::suma(const QString &campo) const {
    const int c = columna(campo);
    if (c < 0)
        return 0;
    double total = 0;
    // Adds every shown row on each call; empty and non-numeric values add 0.
    for (int f : m_modelo->orden)
        total += m_modelo->numero(f, c);
    return total;
}

QString RejillaAgrupada::textoSumario(const QString &campo) const {
    const int c = columna(campo);
    if (c < 0)
        return QString();
    const QString formato = m_modelo->formatosResumen[c];
    switch (m_modelo->resumenes[c]) {
    case ResumenColumna::Cuenta:
        // Cuenta counts the shown rows, after filtering.
        return Formato::formatFloat(formato, double(filas()));
    case ResumenColumna::Suma:
        return Formato::formatFloat(formato, suma(campo));
    default:
        return QString();
    }
}

void RejillaAgrupada::colocarSumario() {
    if (m_sumario->isHidden())
        return;
    const QHeaderView *cabecera = m_vista->header();
    // Section positions are relative to the viewport; this offset maps them into grid coordinates
    // for the footer cells.
    const int desplazamiento = m_vista->viewport()->mapTo(this, QPoint(0, 0)).x();
    for (int c = 0; c < m_celdasSumario.size(); ++c) {
        QLabel *celda = m_celdasSumario[c];
        // A column without a summary, or hidden, gets no cell.
        if (m_vista->isColumnHidden(c) || m_modelo->resumenes[c] == ResumenColumna::Ninguno) {
            celda->hide();
            continue;
        }
        celda->setGeometry(desplazamiento + cabecera->sectionViewportPosition(c), 1,
                           cabecera->sectionSize(c), m_sumario->height() - 2);
        celda->show();
    }
}

// ---------------------------------------------------------------------------------------------
// Incremental search

void RejillaAgrupada::teclear(const QString &texto) {
    // Characters typed within the keyboard input interval extend the prefix; a longer pause starts
    // a new one.
    if (!m_relojBusqueda.isValid() ||
        m_relojBusqueda.elapsed() > QApplication::keyboardInputInterval())
        m_buscado.clear();
    m_relojBusqueda.start();
    // A character that finds no row is not kept: after "ab" finds a row and "abx" does not, the
    // prefix stays "ab".
    if (buscar(m_buscado + texto))
        m_buscado += texto;
}

// Goes to the first shown row, in `orden` order across all groups, whose text in the current or
// first visible column starts with the prefix, ignoring case.
bool RejillaAgrupada::buscar(const QString &texto) {
    if (texto.isEmpty())
        return false;
    int c = m_vista->currentIndex().column();
    if (c < 0 || m_vista->isColumnHidden(c))
        c = primeraVisible();
    if (c < 0)
        return false;
    for (int fila = 0; fila < filas(); ++fila) {
        if (m_modelo->texto(m_modelo->orden[fila], c).startsWith(texto, Qt::CaseInsensitive)) {
            setFilaActual(fila);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Columns

QStringList RejillaAgrupada::ordenColumnas() const {
    QStringList out;
    const QHeaderView *cabecera = m_vista->header();
    for (int v = 0; v < cabecera->count(); ++v)
        out << m_modelo->columnas[cabecera->logicalIndex(v)].campo;
    return out;
}

// posicion is a visual index; a position out of range is ignored.
void RejillaAgrupada::moverColumna(const QString &campo, int posicion) {
    const int c = columna(campo);
    QHeaderView *cabecera = m_vista->header();
    if (c < 0 || posicion < 0 || posicion >= cabecera->count())
        return;
    cabecera->moveSection(cabecera->visualIndex(c), posicion);
}

void RejillaAgrupada::setColumnaOculta(const QString &campo, bool oculta) {
    const int c = columna(campo);
    if (c < 0 || m_vista->isColumnHidden(c) == oculta)
        return;
    // Hiding or showing may change the first visible column, so the group indentation is moved
    // with it.
    quitarSangria();
    if (oculta) {
        // Remembers the width to restore and clears the filter, so a hidden column never filters.
        m_anchoOculto.insert(c, m_vista->header()->sectionSize(c));
        m_cajas[c]->clear();
        m_vista->setColumnHidden(c, true);
    } else {
        m_vista->setColumnHidden(c, false);
        m_vista->header()->resizeSection(c, m_anchoOculto.take(c));
    }
    ponerSangria();
    colocarFiltros();
}

bool RejillaAgrupada::columnaOculta(const QString &campo) const {
    const int c = columna(campo);
    return c >= 0 && m_vista->isColumnHidden(c);
}

int RejillaAgrupada::anchoColumna(const QString &campo) const {
    const int c = columna(campo);
    if (c < 0)
        return 0;
    // A hidden column reports its remembered width, or its declared width when none was kept.
    if (m_vista->isColumnHidden(c))
        return m_anchoOculto.value(c, m_modelo->columnas[c].ancho);
    // The indentation added for grouping is left out, so the saved width is the column's own.
    return m_vista->header()->sectionSize(c) - (c == m_columnaSangria ? m_sangria : 0);
}

void RejillaAgrupada::setAnchoColumna(const QString &campo, int ancho) {
    const int c = columna(campo);
    if (c < 0 || ancho <= 0)
        return;
    // A hidden column's new width is stored and applied when it shows; a visible first column adds
    // its indentation.
    if (m_vista->isColumnHidden(c))
        m_anchoOculto.insert(c, ancho);
    else
        m_vista->header()->resizeSection(c, ancho + (c == m_columnaSangria ? m_sangria : 0));
}

// ---------------------------------------------------------------------------------------------
// Layout storage

void RejillaAgrupada::guardarDiseno(const QString &ficheroIni) const {
    IniFile ini(ficheroIni);
    const QString seccion = seccionDiseno();
    // The section is erased first, so keys of columns that no longer exist are dropped.
    ini.eraseSection(seccion);
    ini.writeString(seccion, kClaveColumnas, ordenColumnas().join(QLatin1Char(',')));
    for (const ColumnaRejilla &c : m_modelo->columnas) {
        ini.writeInteger(seccion, claveAncho(c.campo), anchoColumna(c.campo));
        ini.writeBool(seccion, claveOculta(c.campo), columnaOculta(c.campo));
    }
    QStringList claves;
    for (const ClaveOrden &k : ordenacion())
        claves << k.campo +
                      (k.orden == Qt::AscendingOrder ? QStringLiteral(":A") : QStringLiteral(":D"));
    ini.writeString(seccion, kClaveOrdenacion, claves.join(QLatin1Char(',')));
    ini.writeString(seccion, kClaveAgrupacion, agrupacion().join(QLatin1Char(',')));
}

void RejillaAgrupada::restaurarDiseno(const QString &ficheroIni) {
    const IniFile ini(ficheroIni);
    const QString seccion = seccionDiseno();
    if (!ini.sectionExists(seccion))
        return;
    int posicion = 0;
    const QStringList orden = ini.readString(seccion, kClaveColumnas, QString())
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Listed fields take visual positions 0, 1, 2 in turn; unknown names are skipped and do not
    // use a position.
    for (const QString &campo : orden)
        if (columna(campo.trimmed()) >= 0)
            moverColumna(campo.trimmed(), posicion++);
    for (const ColumnaRejilla &c : std::as_const(m_modelo->columnas)) {
        // A missing key defaults to the column's current state, which then stays unchanged.
        setColumnaOculta(c.campo,
                         ini.readBool(seccion, claveOculta(c.campo), columnaOculta(c.campo)));
        setAnchoColumna(c.campo,
                        ini.readInteger(seccion, claveAncho(c.campo), anchoColumna(c.campo)));
    }
    if (ini.keyExists(seccion, kClaveOrdenacion)) {
        QList<ClaveOrden> claves;
        const QStringList textos = ini.readString(seccion, kClaveOrdenacion, QString())
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &t : textos) {
            const QString campo = t.section(QLatin1Char(':'), 0, 0).trimmed();
            // Only a D suffix sorts descending; a missing or other suffix sorts ascending.
            const bool descendente = t.section(QLatin1Char(':'), 1)
                                         .trimmed()
                                         .compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0;
            claves << ClaveOrden{campo, descendente ? Qt::DescendingOrder : Qt::AscendingOrder};
        }
        setOrdenacion(claves);
    }
    // Grouping is restored after sorting, and its rebuild applies both.
    if (ini.keyExists(seccion, kClaveAgrupacion))
        setAgrupacion(ini.readString(seccion, kClaveAgrupacion, QString())
                          .split(QLatin1Char(','), Qt::SkipEmptyParts));
    colocarFiltros();
}

// ---------------------------------------------------------------------------------------------

void RejillaAgrupada::setMenuContextual(QMenu *menu) {
    m_menu = menu;
}

// An empty function leaves store errors unreported, since each caller tests m_errores first.
void RejillaAgrupada::setManejadorErrores(std::function<void(const StoreError &)> manejador) {
    m_errores = std::move(manejador);
}
