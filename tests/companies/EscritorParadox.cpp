/*
 * Writes Paradox tables, and ".MB" files for memo fields, through the pxlib writing functions,
 * then fills them from a read-only SQLite company database. escribirEmpresaAntigua goes through
 * the schema's company tables. For each one it counts the rows, takes field layouts from
 * camposAntiguos and streams rows into escribirTablaParadox through a callback.
 * escribirTablaParadox builds each table in a memory stream and copies the finished bytes to disk.
 * It uses Conversor to turn UTF-8 text into the table's DOS code page.
 */
#include "EscritorParadox.h"

#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <sqlite3.h>

extern "C" {
#include <paradox.h>
}

namespace {
// Subtracted from a QDate's Julian day number to give the day count stored in pxfDate fields and
// in the day part of pxfTimestamp values.
constexpr long kDiaCero = 1721425;
// Milliseconds in a day. It scales the day count of a timestamp so the time of day can be added in
// milliseconds.
constexpr qint64 kMsDia = 86400000;

// Text as the former program wrote it: in the table's code page.
class Conversor {
public:
    // Opens a UTF-8 to "CP<n>" converter, for example "CP850". If iconv cannot open it, the handle
    // stays iconv_t(-1) and operator() returns the UTF-8 bytes unchanged.
    explicit Conversor(int codigoPagina)
        : m_cd(iconv_open(QByteArray("CP" + QByteArray::number(codigoPagina)).constData(),
                          "UTF-8")) {}
    ~Conversor() {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    QByteArray operator()(const QString &texto) {
        QByteArray entrada = texto.toUtf8();
        if (m_cd == iconv_t(-1))
            return entrada;
        // Resets the converter's shift state, so output from an earlier call cannot leak into this
        // one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray salida(entrada.size() + 4, '\0');
        char *in = entrada.data(), *out = salida.data();
        size_t quedan = size_t(entrada.size()), libres = size_t(salida.size());
        const size_t r = iconv(m_cd, &in, &quedan, &out, &libres);
        // If any character cannot be converted, the whole text falls back to UTF-8. Otherwise the
        // unused tail of the buffer is cut off, so only the converted bytes are returned.
        return r == size_t(-1) ? texto.toUtf8() : salida.left(salida.size() - qsizetype(libres));
    }

private:
    iconv_t m_cd;
};
} // namespace

bool escribirTablaParadox(const QString &ruta, const QList<CampoEscrito> &campos,
                          const QList<QVariantList> &filas, int codigoPagina, QString *error) {
    // Cursor over `filas`: the callback hands the rows out in list order. The list size sets the
    // expected row count, so the memory stream is sized for every row.
    qsizetype n = 0;
    return escribirTablaParadox(
        ruta, campos,
        [&](QVariantList &fila) {
            if (n == filas.size())
                return false;
            fila = filas[n++];
            return true;
        },
        int(filas.size()), codigoPagina, error);
}

bool escribirTablaParadox(const QString &ruta, const QList<CampoEscrito> &campos,
                          const std::function<bool(QVariantList &fila)> &siguiente,
                          int filasPrevistas, int codigoPagina, QString *error) {
    const auto fallo = [error](const QString &texto) {
        if (error)
            *error = texto;
        return false;
    };
    // PX_boot runs once per process, the first time a table is written. The static initializer
    // keeps it from running again.
    static const bool arrancado = [] {
        PX_boot();
        return true;
    }();
    Q_UNUSED(arrancado);
    Conversor enCodigo(codigoPagina);
    pxdoc_t *doc = PX_new();
    // The library keeps the field list and frees it with the document.
    auto *f = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * size_t(campos.size())));
    bool memos = false;
    for (qsizetype i = 0; i < campos.size(); ++i) {
        f[i].px_fname = strdup(enCodigo(QString::fromUtf8(campos[i].nombre)).constData());
        f[i].px_ftype = char(campos[i].tipo);
        f[i].px_flen = campos[i].longitud;
        f[i].px_fdc = campos[i].decimales;
        // Any memo, blob or graphic field means the table needs a companion ".MB" blob file.
        memos = memos || campos[i].tipo == pxfMemoBLOb || campos[i].tipo == pxfBLOb ||
                campos[i].tipo == pxfFmtMemoBLOb || campos[i].tipo == pxfGraphic;
    }
    // The table is built in memory and written out whole: the library seeks and reads back
    // a few bytes at a time, which over a file costs a thousand system calls per record.
    int tamanoRegistro = 0;
    for (const CampoEscrito &c : campos)
        tamanoRegistro += c.longitud;
    // 4 MiB of headroom plus twice the raw record bytes of every expected row. For example, 100
    // rows of 50 bytes give 4194304 + 10000 bytes. Writes past this capacity fail.
    const size_t capacidad = size_t(4 << 20) + size_t(filasPrevistas) * size_t(tamanoRegistro) * 2;
    QByteArray memoria(qsizetype(capacidad), '\0');
    std::FILE *fp = fmemopen(memoria.data(), capacidad, "w+");
    if (!fp || PX_create_fp(doc, f, int(campos.size()), fp, pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        if (fp)
            std::fclose(fp);
        return fallo(QStringLiteral("no se crea %1").arg(ruta));
    }
    // Set after PX_create_fp, so the created header records the code page that the text was
    // converted to.
    doc->px_head->px_doscodepage = codigoPagina;
    if (memos) {
        const QFileInfo info(ruta);
        // The blob file sits next to the table and shares its base name: "dir/portes.DB" gives
        // "dir/portes.MB". It is written straight to disk, not into the memory stream.
        const QString mb = info.path() + '/' + info.completeBaseName() + QStringLiteral(".MB");
        if (PX_set_blob_file(doc, QFile::encodeName(mb).constData()) < 0) {
            PX_close(doc);
            PX_delete(doc);
            std::fclose(fp);
            return fallo(QStringLiteral("no se crea %1").arg(mb));
        }
    }
    bool ok = true;
    QVariantList fila;
    // Stops at the first failed insert, and `siguiente` is not called again after that.
    while (ok && siguiente(fila)) {
        QList<QByteArray> textos; // kept alive until the record is written
        QList<pxval_t *> valores;
        for (qsizetype i = 0; i < campos.size(); ++i) {
            pxval_t *v = nullptr;
            MAKE_PXVAL(doc, v);
            v->type = campos[i].tipo;
            // A row shorter than the field list gives an invalid QVariant here, so the missing
            // fields are written as null.
            const QVariant dato = fila.value(i);
            if (dato.isNull()) {
                v->isnull = 1;
                valores << v;
                continue;
            }
            switch (campos[i].tipo) {
            case pxfDate:
                v->value.lval = long(dato.toDate().toJulianDay() - kDiaCero);
                break;
            case pxfTime:
                v->value.lval = dato.toTime().msecsSinceStartOfDay();
                break;
            case pxfTimestamp: {
                const QDateTime t = dato.toDateTime();
                // Day count times milliseconds per day, plus milliseconds since midnight. For
                // example, day 2 at 01:00 gives 2×86400000 + 3600000 = 176400000.
                v->value.dval = double((t.date().toJulianDay() - kDiaCero) * kMsDia +
                                       t.time().msecsSinceStartOfDay());
                break;
            }
            case pxfShort:
            case pxfLong:
            case pxfAutoInc:
                // Covers short, long and autoincrement fields alike. The value goes through
                // qlonglong and is then narrowed to long.
                v->value.lval = long(dato.toLongLong());
                break;
            case pxfLogical:
                v->value.lval = dato.toBool() ? 1 : 0;
                break;
            case pxfCurrency:
            case pxfNumber:
                v->value.dval = dato.toDouble();
                break;
            case pxfBCD:
                // BCD values are passed as decimal text with the field's decimal places. For
                // example, 3.14159 with 2 decimals becomes "3.14".
                textos << QByteArray::number(dato.toDouble(), 'f', campos[i].decimales);
                v->value.str.val = textos.last().data();
                v->value.str.len = int(textos.last().size());
                break;
            default:
                // Byte arrays are stored as they are. Every other value is converted to text in
                // the table's code page.
                textos << (dato.typeId() == QMetaType::QByteArray ? dato.toByteArray()
                                                                  : enCodigo(dato.toString()));
                v->value.str.val = textos.last().data();
                v->value.str.len = int(textos.last().size());
            }
            valores << v;
        }
        // The values are freed after each record, whether the insert succeeded or not.
        ok = ok && PX_insert_record(doc, valores.data()) >= 0;
        for (pxval_t *v : valores)
            doc->free(doc, v);
    }
    PX_close(doc);
    PX_delete(doc);
    // The document is closed and the stream flushed before the size is taken, so the measured
    // length covers everything written into the buffer.
    std::fflush(fp);
    std::fseek(fp, 0, SEEK_END);
    const long tamano = std::ftell(fp);
    std::fclose(fp);
    if (!ok)
        return fallo(QStringLiteral("no se escriben los registros de %1").arg(ruta));
    QFile fichero(ruta);
    // Only the bytes the stream actually wrote are copied to disk. The file is written only if
    // every record went in. An empty stream also counts as a failure.
    if (tamano <= 0 || !fichero.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        fichero.write(memoria.constData(), tamano) != tamano)
        return fallo(QStringLiteral("no se escribe %1").arg(ruta));
    return true;
}

QList<CampoEscrito> camposAntiguos(const QString &tabla) {
    QList<CampoEscrito> campos;
    // A table missing from the schema gives an empty field list.
    const TableDef *def = Schema::find(tabla);
    if (!def)
        return campos;
    for (const FieldDef &f : def->fields) {
        CampoEscrito c{f.name.toUtf8(), 0, 0, 0};
        switch (f.type) {
        case FieldType::Text:
            c.tipo = pxfAlpha;
            // Alpha fields hold at most 255 bytes. A declared size of zero or less also gives 255.
            c.longitud = f.size > 0 ? std::min(f.size, 255) : 255;
            break;
        case FieldType::Memo: // the inline part, then where the rest is in the ".MB" file
            c.tipo = pxfMemoBLOb;
            // The inline part is kept between 1 and 240 bytes, plus 10 bytes for the blob
            // reference. For example, size 0 gives 11 and size 500 gives 250.
            c.longitud = std::clamp(f.size, 1, 240) + 10;
            break;
        case FieldType::Date:
            c = {c.nombre, pxfDate, 4, 0};
            break;
        case FieldType::Number:
            c = {c.nombre, pxfNumber, 8, 0};
            break;
        case FieldType::Money:
            c = {c.nombre, pxfCurrency, 8, 0};
            break;
        case FieldType::Short:
            c = {c.nombre, pxfShort, 2, 0};
            break;
        case FieldType::Long:
            c = {c.nombre, pxfLong, 4, 0};
            break;
        case FieldType::Logical:
            c = {c.nombre, pxfLogical, 1, 0};
            break;
        case FieldType::AutoInc:
            c = {c.nombre, pxfAutoInc, 4, 0};
            break;
        }
        campos << c;
    }
    return campos;
}

bool escribirEmpresaAntigua(const QString &baseDatos, const QString &carpeta, int codigoPagina,
                            QString *error, const QStringList &tablas) {
    const auto fallo = [error](const QString &texto) {
        if (error)
            *error = texto;
        return false;
    };
    // Checked first, so a missing database is reported before any output folder is created.
    if (!QFileInfo(baseDatos).isFile())
        return fallo(QStringLiteral("no existe %1").arg(baseDatos));
    if (!QDir().mkpath(carpeta))
        return fallo(QStringLiteral("no se crea la carpeta %1").arg(carpeta));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(baseDatos).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed here
        // too.
        sqlite3_close_v2(db);
        return fallo(QStringLiteral("no se abre %1").arg(baseDatos));
    }
    bool ok = true;
    try {
        for (const TableDef &def : Schema::companyTables()) {
            // Tables are matched by their Paradox file name, ignoring case. An empty list selects
            // every company table.
            if (!tablas.isEmpty() && !tablas.contains(def.fileName, Qt::CaseInsensitive))
                continue;
            QStringList columnas;
            for (const FieldDef &f : def.fields)
                columnas << Schema::quoteIdent(f.name);
            Statement cuenta(
                db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Schema::quoteIdent(def.sqlName)));
            // The count sizes the memory stream in escribirTablaParadox. If no count row comes
            // back, 0 is used, which leaves only the fixed headroom.
            const int previstas = cuenta.step() ? int(cuenta.columnInt64(0)) : 0;
            // Rows are read in rowid order, with the columns in schema field order. That order
            // matches the positions camposAntiguos gives the fields.
            Statement filas(
                db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                        .arg(columnas.join(QStringLiteral(", ")), Schema::quoteIdent(def.sqlName)));
            ok = escribirTablaParadox(
                QDir(carpeta).filePath(def.fileName), camposAntiguos(def.fileName),
                [&](QVariantList &fila) {
                    if (!filas.step())
                        return false;
                    fila.clear();
                    for (int i = 0; i < def.fields.size(); ++i)
                        fila << filas.columnAs(i, def.fields[i].type);
                    return true;
                },
                previstas, codigoPagina, error);
            // On failure escribirTablaParadox has already filled `error`, so the loop only stops.
            if (!ok)
                break;
        }
    } catch (const StoreError &e) {
        // Statement failures arrive as StoreError. The handler turns them into a false result with
        // the store's message.
        ok = fallo(e.message());
    }
    // Reached on success, on failure and after a caught StoreError alike, so the database is
    // always closed once it has been opened.
    sqlite3_close_v2(db);
    return ok;
}
