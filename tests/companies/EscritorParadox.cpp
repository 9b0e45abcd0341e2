#include "EscritorParadox.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

extern "C" {
#include <paradox.h>
}

namespace {
constexpr long kDiaCero = 1721425;
constexpr qint64 kMsDia = 86400000;

// Text as the former program wrote it: in the table's code page.
QByteArray enCodigo(const QString &texto, int codigoPagina) {
    const QByteArray utf8 = texto.toUtf8();
    iconv_t cd =
        iconv_open(QByteArray("CP" + QByteArray::number(codigoPagina)).constData(), "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    QByteArray entrada = utf8, salida(utf8.size() + 4, '\0');
    char *in = entrada.data(), *out = salida.data();
    size_t quedan = size_t(entrada.size()), libres = size_t(salida.size());
    const size_t r = iconv(cd, &in, &quedan, &out, &libres);
    iconv_close(cd);
    return r == size_t(-1) ? utf8 : salida.left(salida.size() - qsizetype(libres));
}
} // namespace

bool escribirTablaParadox(const QString &ruta, const QList<CampoEscrito> &campos,
                          const QList<QVariantList> &filas, int codigoPagina, QString *error) {
    const auto fallo = [error](const QString &texto) {
        if (error)
            *error = texto;
        return false;
    };
    PX_boot();
    pxdoc_t *doc = PX_new();
    // The library keeps the field list and frees it with the document.
    auto *f = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * size_t(campos.size())));
    bool memos = false;
    for (qsizetype i = 0; i < campos.size(); ++i) {
        f[i].px_fname = strdup(campos[i].nombre.constData());
        f[i].px_ftype = char(campos[i].tipo);
        f[i].px_flen = campos[i].longitud;
        f[i].px_fdc = campos[i].decimales;
        memos = memos || campos[i].tipo == pxfMemoBLOb || campos[i].tipo == pxfBLOb ||
                campos[i].tipo == pxfFmtMemoBLOb || campos[i].tipo == pxfGraphic;
    }
    if (PX_create_file(doc, f, int(campos.size()), QFile::encodeName(ruta).constData(),
                       pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return fallo(QStringLiteral("no se crea %1").arg(ruta));
    }
    doc->px_head->px_doscodepage = codigoPagina;
    if (memos) {
        const QFileInfo info(ruta);
        const QString mb = info.path() + '/' + info.completeBaseName() + QStringLiteral(".MB");
        if (PX_set_blob_file(doc, QFile::encodeName(mb).constData()) < 0) {
            PX_close(doc);
            PX_delete(doc);
            return fallo(QStringLiteral("no se crea %1").arg(mb));
        }
    }
    bool ok = true;
    for (const QVariantList &fila : filas) {
        QList<QByteArray> textos; // kept alive until the record is written
        QList<pxval_t *> valores;
        for (qsizetype i = 0; i < campos.size(); ++i) {
            pxval_t *v = nullptr;
            MAKE_PXVAL(doc, v);
            v->type = campos[i].tipo;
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
                v->value.dval = double((t.date().toJulianDay() - kDiaCero) * kMsDia +
                                       t.time().msecsSinceStartOfDay());
                break;
            }
            case pxfShort:
            case pxfLong:
            case pxfAutoInc:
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
                textos << QByteArray::number(dato.toDouble(), 'f', campos[i].decimales);
                v->value.str.val = textos.last().data();
                v->value.str.len = int(textos.last().size());
                break;
            default:
                textos << (dato.typeId() == QMetaType::QByteArray
                               ? dato.toByteArray()
                               : enCodigo(dato.toString(), codigoPagina));
                v->value.str.val = textos.last().data();
                v->value.str.len = int(textos.last().size());
            }
            valores << v;
        }
        ok = ok && PX_insert_record(doc, valores.data()) >= 0;
        for (pxval_t *v : valores)
            doc->free(doc, v);
    }
    PX_close(doc);
    PX_delete(doc);
    return ok ? true : fallo(QStringLiteral("no se escriben los registros de %1").arg(ruta));
}
