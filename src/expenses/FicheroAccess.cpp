/*
 * Reads the tables of an Access file through libmdb, and sets the loaded mark of one row by
 * writing that row's page directly. abrir and tabla open the file and a table, and throw
 * StoreError when the catalog or the table's page map is missing. leerTabla binds every column to
 * a buffer and turns each fetched row into a Fila through convertir. marcarFila gets the column
 * layout from libmdb and the indexed columns from the raw definition pages (definicion). It finds
 * the row by scanning the table's data pages with localizar and idDe, patches the null mask and
 * the date in a copy of the page, and writes it with escribirPagina. It then reads the table back
 * through leerTabla and writes the old page back when the check fails.
 */
#include "expenses/FicheroAccess.h"

#include "store/StoreError.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <mdbtools.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace FicheroAccess {

namespace {

constexpr int kPagina = 4096;    // Jet 4 pages
constexpr int kFilasPagina = 12; // row count of a data page; the row offsets follow it
// These flags sit in the high bits of a row's entry in the page's offset table. marcarFila skips
// entries that carry either flag, and kDesplazamiento masks them off to leave the row's start
// within the page.
constexpr quint16 kBorrada = 0x8000;
constexpr quint16 kDesbordada = 0x4000;
constexpr quint16 kDesplazamiento = 0x1FFF;

// These deleters release the handle and the table definition on every exit from a function, the
// throws below included.
struct CerrarMdb {
    void operator()(MdbHandle *m) const { mdb_close(m); }
};
struct CerrarTabla {
    void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
};
using Mdb = std::unique_ptr<MdbHandle, CerrarMdb>;
using TablaMdb = std::unique_ptr<MdbTableDef, CerrarTabla>;

// Existence is checked first, so a missing file gives NotFound and a file libmdb cannot open gives
// Database.
Mdb abrir(const QString &ruta) {
    if (!QFileInfo(ruta).isFile())
        throw StoreError(
            StoreError::NotFound,
            QStringLiteral("No existe el fichero %1.").arg(QDir::toNativeSeparators(ruta)));
    Mdb mdb(mdb_open(QFile::encodeName(ruta).constData(), MDB_NOFLAGS));
    if (!mdb)
        throw StoreError(StoreError::Database,
                         QStringLiteral("El fichero %1 no es una base de datos de Access que se "
                                        "pueda leer.")
                             .arg(QDir::toNativeSeparators(ruta)));
    // These formats are what convertir parses: dates as yyyy-MM-dd HH:mm:ss, and yes/no as numbers
    // that it compares against "0".
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb.get());
    // The file's own table of objects (its second page) is walked to find any table by name;
    // the reader crashes on one whose map of pages a damaged file did not give.
    MdbCatalogEntry objetos{};
    objetos.mdb = mdb.get();
    objetos.object_type = MDB_TABLE;
    objetos.table_pg = 2;
    qstrncpy(objetos.object_name, "MSysObjects", sizeof objetos.object_name);
    const TablaMdb catalogo(mdb_read_table(&objetos));
    if (!catalogo || !catalogo->usage_map || catalogo->map_sz == 0)
        throw StoreError(StoreError::Database,
                         QStringLiteral("El fichero %1 está dañado: no se puede leer su lista de "
                                        "tablas.")
                             .arg(QDir::toNativeSeparators(ruta)));
    return mdb;
}

// The name is passed as UTF-8. A table that libmdb cannot find, or whose columns it cannot read,
// is reported as NotFound.
TablaMdb tabla(MdbHandle *mdb, const QString &ruta, const QString &nombre) {
    QByteArray n = nombre.toUtf8();
    TablaMdb t(mdb_read_table_by_name(mdb, n.data(), MDB_TABLE));
    if (!t || !mdb_read_columns(t.get()))
        throw StoreError(StoreError::NotFound, QStringLiteral("El fichero %1 no tiene la tabla %2.")
                                                   .arg(QDir::toNativeSeparators(ruta), nombre));
    // The map of the table's pages, read from the file: the reader walks it for every row and
    // has nothing to walk when a damaged file gave none.
    if (!t->usage_map || t->map_sz == 0)
        throw StoreError(StoreError::Database,
                         QStringLiteral("El fichero %1 está dañado: no se pueden leer las filas de "
                                        "la tabla %2.")
                             .arg(QDir::toNativeSeparators(ruta), nombre));
    return t;
}

MdbColumn *columna(MdbTableDef *t, int i) {
    return static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
}

// Turns the text that libmdb wrote into a bound buffer into a typed value. An empty buffer gives
// false for yes/no and a null QVariant for anything else, so an empty text also counts as empty
// for Fila::vacio. Example: the MDB_MONEY text " 12.50" becomes 12.5, and a date text that does
// not match the format set in abrir becomes null.
QVariant convertir(int tipo, const char *texto, int largo) {
    if (largo <= 0)
        return tipo == MDB_BOOL ? QVariant(false) : QVariant();
    const QString s = QString::fromUtf8(texto, largo);
    switch (tipo) {
    case MDB_BOOL:
        return s.trimmed() != QLatin1String("0");
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return s.trimmed().toLongLong();
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return s.trimmed().toDouble();
    case MDB_DATETIME: {
        QDateTime d = QDateTime::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    default:
        return s;
    }
}

// These are little-endian reads at a byte offset into a page or definition buffer; they do no
// bounds checking of their own.
quint16 u16(const QByteArray &b, int at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData()) + at);
}
quint32 u32(const QByteArray &b, int at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// What the marking needs of a column, as the table definition declares it.
struct Col {
    int num = -1;
    int tipo = 0;
    // ordenFija counts only the fixed columns, in the order libmdb lists them, so it can be
    // compared with the number of fixed columns that a given row actually holds.
    bool fija = false;
    int desplazamiento = 0; // within the fixed part of a row
    int ordenFija = -1;     // its place among the fixed columns
};

struct Definicion {
    // Each data page of the table names this page as its owner, and marcarFila uses that to pick
    // out the table's pages.
    int paginaDefinicion = 0;
    int columnasVariables = 0;
    QHash<QString, Col> columnas; // by lower-case name
    QSet<int> indexadas;          // column numbers that some index holds
};

// Returns an empty array when the page cannot be reached or read whole. definicion treats that as
// an unrecognised structure, and the first page scan in marcarFila skips the page.
QByteArray leerPagina(QFile &f, qint64 pagina) {
    if (!f.seek(pagina * kPagina))
        return {};
    QByteArray p = f.read(kPagina);
    return p.size() == kPagina ? p : QByteArray();
}

// Thrown for any layout the parsing does not expect. Every call comes before any page is written,
// so the message can say that the file was not modified.
[[noreturn]] void estructuraRara(const QString &ruta) {
    throw StoreError(StoreError::Database,
                     QStringLiteral("El fichero %1 tiene una estructura que no se reconoce; no se "
                                    "ha modificado.")
                         .arg(QDir::toNativeSeparators(ruta)));
}

// The columns through libmdb; the index columns straight from the definition pages, which
// libmdb reads differently from one version to another.
Definicion definicion(const QString &ruta, const QString &nombre, QFile &f) {
    Definicion d;
    {
        // The libmdb handle lives only inside this block, so it is closed before the raw page
        // reads below.
        Mdb mdb = abrir(ruta);
        TablaMdb t = tabla(mdb.get(), ruta, nombre);
        d.paginaDefinicion = int(t->entry->table_pg);
        d.columnasVariables = int(t->num_var_cols);
        int fijas = 0;
        for (unsigned i = 0; i < t->num_cols; ++i) { // libmdb sorts them by number
            MdbColumn *c = columna(t.get(), int(i));
            Col col;
            col.num = c->col_num;
            col.tipo = c->col_type;
            col.fija = c->is_fixed;
            col.desplazamiento = c->fixed_offset;
            // Fixed columns get 0, 1, 2 and so on, skipping the variable ones.
            if (col.fija)
                col.ordenFija = fijas++;
            d.columnas.insert(QString::fromUtf8(c->name).toLower(), col);
        }
    }
    // The definition page must carry the type byte 0x02. A definition that spans several pages is
    // followed through the link at byte 4 of each page.
    QByteArray def = leerPagina(f, d.paginaDefinicion);
    if (def.isEmpty() || uchar(def[0]) != 0x02)
        estructuraRara(ruta);
    // vistas holds every page already followed, so a link that loops back is reported as an
    // unrecognised structure instead of looping forever.
    QSet<quint32> vistas{quint32(d.paginaDefinicion)};
    for (quint32 sig = u32(def, 4); sig != 0; sig = u32(def, 4)) {
        if (vistas.contains(sig))
            estructuraRara(ruta);
        vistas.insert(sig);
        QByteArray mas = leerPagina(f, sig);
        if (mas.isEmpty() || uchar(mas[0]) != 0x02)
            estructuraRara(ruta);
        // Only the content after each continuation page's first 8 bytes is appended, so def reads
        // as one continuous definition.
        def += mas.mid(8);
        // the link of the page just appended is the next one to follow
        std::memcpy(def.data() + 4, mas.constData() + 4, 4);
    }
    // Both counts are read at fixed offsets of the definition. A count of real indexes above 1000
    // is taken as a layout that is not recognised.
    const int numColumnas = u16(def, 45);
    const quint32 reales = u32(def, 51);
    if (reales > 1000)
        estructuraRara(ruta);
    // Skips the fixed-size blocks that come before the column names, then each name, which is
    // stored as a 2-byte length followed by that many bytes. Each step first checks that the
    // length field lies inside def.
    int pos = 63 + int(reales) * 12 + numColumnas * 25;
    for (int i = 0; i < numColumnas; ++i) {
        if (pos + 2 > def.size())
            estructuraRara(ruta);
        pos += 2 + u16(def, pos);
    }
    // Each real index takes 52 bytes, holding up to ten 2-byte column numbers spaced three bytes
    // apart from its fifth byte; 0xFFFF marks an unused slot.
    for (quint32 i = 0; i < reales; ++i) {
        if (pos + 52 > def.size())
            estructuraRara(ruta);
        for (int k = 0; k < 10; ++k) {
            const quint16 c = u16(def, pos + 4 + k * 3);
            if (c != 0xFFFF)
                d.indexadas.insert(c);
        }
        pos += 52;
    }
    return d;
}

// Where a row lies on its page, and where its parts are.
struct Fisica {
    int inicio = 0;
    int fin = 0; // last byte
    int columnas = 0;
    int mascara = 0; // first byte of the null mask
    int fijas = 0;   // fixed columns present in the row
};

// Finds row `fila` through the page's offset table: the row count sits at kFilasPagina and entry n
// at kFilasPagina + 2 + 2n. A row ends just before the start of the row of the previous entry, and
// row 0 ends at the end of the page. Example: entries 4000 and 3900 give row 1 the bytes 3900 to
// 3999. The null mask is the last (columns + 7) / 8 bytes of the row, and with variable columns
// the two bytes before it hold their count. The fixed columns present are the rest.
bool localizar(const QByteArray &pag, int fila, int variables, Fisica &r) {
    const int filas = u16(pag, kFilasPagina);
    if (fila >= filas)
        return false;
    const int inicio = u16(pag, kFilasPagina + 2 + 2 * fila) & kDesplazamiento;
    const int fin =
        (fila == 0 ? kPagina : (u16(pag, kFilasPagina + 2 * fila) & kDesplazamiento)) - 1;
    // A start that falls inside the offset table, an end past the page, or a row of fewer than
    // three bytes is rejected.
    if (inicio < kFilasPagina + 2 + 2 * filas || fin >= kPagina || fin - inicio < 2)
        return false;
    r.inicio = inicio;
    r.fin = fin;
    r.columnas = u16(pag, inicio);
    const int bytesMascara = (r.columnas + 7) / 8;
    r.mascara = fin - bytesMascara + 1;
    if (r.mascara <= inicio + 2)
        return false;
    int filaVariables = 0;
    if (variables > 0) {
        if (r.mascara - 2 <= inicio + 2)
            return false;
        filaVariables = u16(pag, r.mascara - 2);
    }
    r.fijas = r.columnas - filaVariables;
    return r.fijas >= 0;
}

// A column number beyond the row's column count means the row was written before the column
// existed. Yes/no values live only in the null mask, and variable columns get no further check
// here. A fixed column needs its place to fall within the fixed columns that the row holds.
bool tieneBytes(const Col &c, const Fisica &r) {
    if (c.num >= r.columnas)
        return false;
    return !c.fija || c.tipo == MDB_BOOL || c.ordenFija < r.fijas;
}

// Tests bit num % 8 of mask byte num / 8; for example, column 10 is bit 2 (value 4) of the second
// byte.
bool noNulo(const QByteArray &pag, const Fisica &r, int num) {
    return uchar(pag[r.mascara + num / 8]) & (1 << (num % 8));
}

// Reads the id from the fixed part, which starts two bytes past the row's column count. A null or
// missing value, or a type other than INT or LONGINT, gives nullopt, and nullopt compares unequal
// to any id.
std::optional<qint64> idDe(const QByteArray &pag, const Fisica &r, const Col &id) {
    if (!tieneBytes(id, r) || !noNulo(pag, r, id.num))
        return std::nullopt;
    const int at = r.inicio + 2 + id.desplazamiento;
    if (at + 4 > r.mascara)
        return std::nullopt;
    if (id.tipo == MDB_LONGINT)
        return qint32(u32(pag, at));
    if (id.tipo == MDB_INT)
        return qint16(u16(pag, at));
    return std::nullopt;
}

// Access stores a date as days since 1899-12-30, so 1900-01-01 becomes 2.0. Only the date is
// written, which leaves the time at midnight.
double fechaAccess(QDate fecha) {
    return double(QDate(1899, 12, 30).daysTo(fecha));
}

// The page is flushed and synced before this returns, because the read-back in marcarFila opens
// the file again through libmdb. Any failure throws with the file's error text.
void escribirPagina(QFile &f, qint64 pagina, const QByteArray &bytes, const QString &ruta) {
    if (!f.seek(pagina * kPagina) || f.write(bytes) != bytes.size() || !f.flush() ||
        ::fsync(f.handle()) != 0)
        throw StoreError(StoreError::Database,
                         QStringLiteral("No se ha podido escribir en el "
                                        "fichero %1: %2")
                             .arg(QDir::toNativeSeparators(ruta), f.errorString()));
}

} // namespace

// Tries the lock file names in this order, in both letter cases because the name is compared as
// written, and returns the first one that exists.
QString ficheroBloqueo(const QString &ruta) {
    const QFileInfo fi(ruta);
    for (const char *ext : {".ldb", ".laccdb", ".LDB", ".LACCDB"}) {
        const QString b = fi.dir().filePath(fi.completeBaseName() + QLatin1String(ext));
        if (QFileInfo::exists(b))
            return b;
    }
    return {};
}

bool enUso(const QString &ruta) {
    return !ficheroBloqueo(ruta).isEmpty();
}

// Binds each column, numbered from 1, to a buffer of the handle's bind size plus one byte. Each
// mdb_fetch_row refills the buffers and lengths, so each row is copied into a Fila before the next
// fetch overwrites them.
QList<Fila> leerTabla(const QString &ruta, const QString &nombre) {
    Mdb mdb = abrir(ruta);
    TablaMdb t = tabla(mdb.get(), ruta, nombre);
    const int n = int(t->num_cols);
    const size_t tam = mdb->bind_size;
    std::vector<std::vector<char>> buffers(n, std::vector<char>(tam + 1));
    std::vector<int> largos(n, 0);
    QStringList nombres;
    QList<int> tipos;
    for (int i = 0; i < n; ++i) {
        MdbColumn *c = columna(t.get(), i);
        nombres << QString::fromUtf8(c->name);
        tipos << c->col_type;
        mdb_bind_column(t.get(), i + 1, buffers[i].data(), &largos[i]);
    }
    QList<Fila> filas;
    mdb_rewind_table(t.get());
    while (mdb_fetch_row(t.get())) {
        Fila fila;
        for (int i = 0; i < n; ++i)
            fila.poner(nombres[i], convertir(tipos[i], buffers[i].data(), largos[i]));
        filas << fila;
    }
    return filas;
}

void marcarFila(const QString &ruta, const QString &tablaNombre, const QString &campoId, qint64 id,
                const QString &campoMarca, const QString &campoFecha, QDate fecha) {
    // Every refusal from here to the page scan comes before anything is written: an open lock
    // file, a file that cannot be opened for writing, a missing column, a wrong type, or an index
    // on the mark or date column.
    const QString nativa = QDir::toNativeSeparators(ruta);
    const QString bloqueo = ficheroBloqueo(ruta);
    if (!bloqueo.isEmpty())
        throw StoreError(StoreError::Database,
                         QStringLiteral("El fichero %1 está abierto en otro programa (existe %2). "
                                        "Ciérrelo y vuelva a intentarlo.")
                             .arg(nativa, QDir::toNativeSeparators(bloqueo)));
    QFile f(ruta);
    if (!f.open(QIODevice::ReadWrite))
        throw StoreError(StoreError::Database,
                         QStringLiteral("No se puede abrir para escritura el fichero %1: %2")
                             .arg(nativa, f.errorString()));
    const Definicion d = definicion(ruta, tablaNombre, f);
    const auto col = [&](const QString &nombre) {
        auto it = d.columnas.constFind(nombre.toLower());
        if (it == d.columnas.constEnd())
            throw StoreError(StoreError::NotFound, QStringLiteral("La tabla %1 del fichero %2 no "
                                                                  "tiene el campo %3.")
                                                       .arg(tablaNombre, nativa, nombre));
        return *it;
    };
    const Col cId = col(campoId);
    const Col cMarca = col(campoMarca);
    const Col cFecha = col(campoFecha);
    // The date must be a fixed column so that it has a place in the row's fixed part; the yes/no
    // flag needs no place because it lives in the null mask.
    if (cMarca.tipo != MDB_BOOL || cFecha.tipo != MDB_DATETIME || !cFecha.fija)
        throw StoreError(StoreError::InvalidValue,
                         QStringLiteral("Los campos %1 y %2 de la tabla %3 no son de sí/no y de "
                                        "fecha; no se puede marcar la fila.")
                             .arg(campoMarca, campoFecha, tablaNombre));
    for (const Col &c : {cMarca, cFecha})
        if (d.indexadas.contains(c.num))
            throw StoreError(StoreError::State,
                             QStringLiteral("El campo %1 de la tabla %2 tiene un índice: no se "
                                            "puede marcar la fila %3 sin rehacerlo. El fichero "
                                            "no se ha modificado.")
                                 .arg(c.num == cMarca.num ? campoMarca : campoFecha, tablaNombre)
                                 .arg(id));

    // The pages of the table, and the rows that other rows' overflow pointers lead to.
    const qint64 paginas = f.size() / kPagina;
    // The first pass collects the pages whose type byte is 0x01 and whose owner is this table's
    // definition page. It also collects every row that an overflow entry points to, keyed as page
    // << 8 | row (page 5, row 3 gives 1283), so that a matching row found among them is refused
    // below.
    QSet<quint32> destinos; // page << 8 | row
    QList<qint64> propias;
    for (qint64 p = 1; p < paginas; ++p) {
        const QByteArray pag = leerPagina(f, p);
        if (pag.isEmpty() || uchar(pag[0]) != 0x01 || u32(pag, 4) != quint32(d.paginaDefinicion))
            continue;
        propias << p;
        const int filas = u16(pag, kFilasPagina);
        for (int r = 0; r < filas && kFilasPagina + 2 + 2 * r < kPagina; ++r) {
            const quint16 e = u16(pag, kFilasPagina + 2 + 2 * r);
            const int at = e & kDesplazamiento;
            if ((e & kDesbordada) && !(e & kBorrada) && at + 4 <= kPagina)
                destinos.insert(u32(pag, at));
        }
    }
    // The second pass skips rows that are deleted or are themselves overflow entries, and marks
    // the first row whose id matches.
    for (qint64 p : propias) {
        QByteArray pag = leerPagina(f, p);
        const int filas = u16(pag, kFilasPagina);
        for (int r = 0; r < filas && kFilasPagina + 2 + 2 * r < kPagina; ++r) {
            const quint16 e = u16(pag, kFilasPagina + 2 + 2 * r);
            if (e & (kBorrada | kDesbordada))
                continue;
            Fisica fila;
            if (!localizar(pag, r, d.columnasVariables, fila) || idDe(pag, fila, cId) != id)
                continue;
            if (destinos.contains(quint32(p << 8 | r)))
                throw StoreError(StoreError::State,
                                 QStringLiteral("La fila %1 de la tabla %2 está desbordada a otra "
                                                "página: no se puede marcar. El fichero no se ha "
                                                "modificado.")
                                     .arg(id)
                                     .arg(tablaNombre));
            const std::pair<Col, QString> campos[] = {{cMarca, campoMarca}, {cFecha, campoFecha}};
            for (const auto &[c, nombre] : campos)
                if (!tieneBytes(c, fila))
                    throw StoreError(StoreError::State,
                                     QStringLiteral("La fila %1 de la tabla %2 no guarda el campo "
                                                    "%3 (se escribió antes de existir el campo): "
                                                    "no se puede marcar. El fichero no se ha "
                                                    "modificado.")
                                         .arg(id)
                                         .arg(tablaNombre, nombre));
            const int atFecha = fila.inicio + 2 + cFecha.desplazamiento;
            if (atFecha + 8 > fila.mascara)
                estructuraRara(ruta);
            // The page is patched in place while `original` keeps its old bytes, so a failed check
            // can write them back.
            const QByteArray original = pag;
            // Setting the mask bits makes the yes/no true and the date non-null. The date then
            // goes as a little-endian double into its fixed offset.
            pag[fila.mascara + cMarca.num / 8] =
                char(uchar(pag[fila.mascara + cMarca.num / 8]) | (1 << (cMarca.num % 8)));
            pag[fila.mascara + cFecha.num / 8] =
                char(uchar(pag[fila.mascara + cFecha.num / 8]) | (1 << (cFecha.num % 8)));
            qToLittleEndian<double>(fechaAccess(fecha),
                                    reinterpret_cast<uchar *>(pag.data()) + atFecha);
            escribirPagina(f, p, pag, ruta);

            // Read back through libmdb: the row must show the mark and the date.
            bool bien = false;
            try {
                // The whole table is read again, and the first row with the id decides the check.
                // A read error counts as a failed check.
                for (const Fila &leida : leerTabla(ruta, tablaNombre))
                    if (!leida.vacio(campoId) && leida.valor(campoId).toLongLong() == id) {
                        bien = leida.marcado(campoMarca) && leida.fecha(campoFecha) == fecha;
                        break;
                    }
            } catch (const StoreError &) {
                bien = false;
            }
            if (!bien) {
                // On failure the old page is written back before throwing, so the file is left as
                // it was unless that write fails too.
                escribirPagina(f, p, original, ruta);
                throw StoreError(StoreError::Database,
                                 QStringLiteral("La marca de carga de la fila %1 de la tabla %2 no "
                                                "se ha podido comprobar; el fichero se ha dejado "
                                                "como estaba.")
                                     .arg(id)
                                     .arg(tablaNombre));
            }
            return;
        }
    }
    // Reached when no page of the table holds a live row with that id.
    throw StoreError(StoreError::NotFound, QStringLiteral("La tabla %1 del fichero %2 no tiene la "
                                                          "fila %3.")
                                               .arg(tablaNombre, nativa)
                                               .arg(id));
}

} // namespace FicheroAccess
