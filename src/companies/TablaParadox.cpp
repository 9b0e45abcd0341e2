#include "companies/TablaParadox.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

extern "C" {
#include <paradox.h>
}

namespace {

// Paradox counts days from 1 January of year 1; the Julian day of that date.
constexpr qint64 kDiaCero = 1721425;
constexpr qint64 kMsDia = 86400000;
constexpr int kBloqueMb = 4096;

void avisoPx(pxdoc_t *, int tipo, const char *texto, void *datos) {
    // Warnings (an odd header field) are not failures; errors are kept for the message.
    if (tipo != PX_Warning && datos)
        *static_cast<QString *>(datos) = QString::fromLocal8Bit(texto);
}

void *reservar(pxdoc_t *, size_t tamano, const char *) {
    return std::malloc(tamano);
}
void *ampliar(pxdoc_t *, void *memoria, size_t tamano, const char *) {
    return std::realloc(memoria, tamano);
}
void liberar(pxdoc_t *, void *memoria) {
    std::free(memoria);
}

struct Liberar {
    pxdoc_t *doc;
    char *p = nullptr;
    ~Liberar() {
        if (p)
            doc->free(doc, p);
    }
};

} // namespace

TablaParadox::TablaParadox(const QString &ruta) : m_ruta(ruta) {}

TablaParadox::~TablaParadox() {
    if (m_conversor)
        iconv_close(static_cast<iconv_t>(m_conversor));
    if (m_doc) {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
    if (m_memoria)
        std::fclose(m_memoria); // the library leaves a stream it was given open
}

bool TablaParadox::tipoConocido(int tipo) {
    switch (tipo) {
    case pxfAlpha:
    case pxfDate:
    case pxfShort:
    case pxfLong:
    case pxfCurrency:
    case pxfNumber:
    case pxfLogical:
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
    case pxfTime:
    case pxfTimestamp:
    case pxfAutoInc:
    case pxfBCD:
    case pxfBytes:
        return true;
    default:
        return false;
    }
}

bool TablaParadox::abrir() {
    static const bool arrancado = [] {
        PX_boot();
        return true;
    }();
    Q_UNUSED(arrancado);
    m_doc = PX_new3(avisoPx, reservar, ampliar, liberar, &m_error);
    if (!m_doc) {
        m_error = QStringLiteral("No hay memoria para leer %1.").arg(m_ruta);
        return false;
    }
    m_error.clear();
    // The library reads a few bytes at a time with a seek before each: over the file that is
    // two system calls per field, over the file's bytes in memory none.
    m_fichero.setFileName(m_ruta);
    if (m_fichero.open(QIODevice::ReadOnly) && m_fichero.size() > 0)
        if (uchar *bytes = m_fichero.map(0, m_fichero.size()))
            m_memoria = fmemopen(bytes, size_t(m_fichero.size()), "r");
    if ((m_memoria ? PX_open_fp(m_doc, m_memoria)
                   : PX_open_file(m_doc, QFile::encodeName(m_ruta).constData())) < 0) {
        const QString causa = m_error;
        m_error = QStringLiteral("No se puede leer la tabla %1: no es una tabla válida")
                      .arg(QDir::toNativeSeparators(m_ruta));
        if (!causa.isEmpty())
            m_error += QStringLiteral(" (%1)").arg(causa);
        m_error += '.';
        PX_delete(m_doc);
        m_doc = nullptr;
        return false;
    }
    const pxhead_t *cabecera = m_doc->px_head;
    if (cabecera->px_encryption != 0) {
        m_error = QStringLiteral("La tabla %1 está protegida con contraseña.")
                      .arg(QDir::toNativeSeparators(m_ruta));
        return false;
    }
    m_codificacion = cabecera->px_doscodepage > 0
                         ? "CP" + QByteArray::number(cabecera->px_doscodepage)
                         : QByteArray("CP1252");
    // Field names are in the table's code page too ("AEspaña", "Compañia").
    m_campos.clear();
    for (int i = 0; i < cabecera->px_numfields; ++i) {
        const pxfield_t &f = cabecera->px_fields[i];
        m_campos << CampoParadox{texto(QByteArray(f.px_fname)), int(f.px_ftype), f.px_flen,
                                 f.px_fdc};
    }
    m_registro.resize(std::max(1, cabecera->px_recordsize));

    // The memo file has the table's name with ".MB", in whatever letter case it was copied.
    const QFileInfo info(m_ruta);
    const QString base = info.completeBaseName();
    const QStringList mb = info.dir().entryList(QDir::Files);
    for (const QString &nombre : mb)
        if (nombre.compare(base + QStringLiteral(".MB"), Qt::CaseInsensitive) == 0) {
            m_blobs.setFileName(info.dir().filePath(nombre));
            if (!m_blobs.open(QIODevice::ReadOnly)) {
                m_error = QStringLiteral("No se puede leer el fichero %1.")
                              .arg(QDir::toNativeSeparators(m_blobs.fileName()));
                return false;
            }
            break;
        }
    return true;
}

int TablaParadox::numeroRegistros() const {
    return m_doc ? PX_get_num_records(m_doc) : 0;
}

int TablaParadox::codigoPagina() const {
    return m_doc ? m_doc->px_head->px_doscodepage : 0;
}

QString TablaParadox::texto(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return QString();
    // Plain ASCII reads the same in every code page, and most values are.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; }))
        return QString::fromLatin1(bytes);
    // One converter per table: opening one per value costs more than the conversion.
    if (!m_conversor) {
        iconv_t cd = iconv_open("UTF-8", m_codificacion.constData());
        if (cd == iconv_t(-1))
            return QString::fromLatin1(bytes);
        m_conversor = cd;
    }
    iconv_t cd = static_cast<iconv_t>(m_conversor);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray entrada = bytes;
    QByteArray salida(bytes.size() * 4 + 4, '\0');
    char *in = entrada.data(), *out = salida.data();
    size_t quedan = size_t(entrada.size()), libres = size_t(salida.size());
    if (iconv(cd, &in, &quedan, &out, &libres) == size_t(-1))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(salida.constData(), qsizetype(salida.size() - qsizetype(libres)));
}

QVariant TablaParadox::memo(const char *dato, int longitud, bool esTexto) {
    // The field holds the start of the value, then where the rest lives in the ".MB" file:
    // offset (its low byte the entry in a block of small values, 0xFF for a block of its own),
    // length and a modification number.
    const int enLinea = longitud - 10;
    if (enLinea < 0) {
        m_error = QStringLiteral("campo de texto largo mal formado");
        return QVariant();
    }
    const auto *p = reinterpret_cast<const uchar *>(dato + enLinea);
    const quint32 desplazamiento = qFromLittleEndian<quint32>(p);
    const quint32 tamano = qFromLittleEndian<quint32>(p + 4);
    if (tamano == 0)
        return QVariant();
    QByteArray bytes;
    if (tamano <= quint32(enLinea)) {
        bytes = QByteArray(dato, int(tamano));
    } else {
        if (!m_blobs.isOpen()) {
            m_error = QStringLiteral("falta el fichero .MB de los textos largos");
            return QVariant();
        }
        const quint32 indice = desplazamiento & 0xFF;
        const qint64 bloque = desplazamiento & ~quint32(0xFF);
        qint64 inicio = 0;
        if (indice == 0xFF) {
            inicio = bloque + 9; // block header: type, block count, length, modification
        } else {
            // A block of small values: a table of five-byte entries after its 12-byte header,
            // each giving where its value starts, in 16-byte steps.
            if (!m_blobs.seek(bloque + 12 + qint64(indice) * 5)) {
                m_error = QStringLiteral("texto largo fuera del fichero .MB");
                return QVariant();
            }
            const QByteArray entrada = m_blobs.read(5);
            if (entrada.size() != 5) {
                m_error = QStringLiteral("texto largo fuera del fichero .MB");
                return QVariant();
            }
            inicio = bloque + qint64(uchar(entrada[0])) * 16;
        }
        if (inicio + tamano > m_blobs.size() || inicio < 0 ||
            (indice != 0xFF && inicio + tamano > bloque + kBloqueMb) || !m_blobs.seek(inicio)) {
            m_error = QStringLiteral("texto largo fuera del fichero .MB");
            return QVariant();
        }
        bytes = m_blobs.read(tamano);
        if (bytes.size() != qsizetype(tamano)) {
            m_error = QStringLiteral("texto largo incompleto en el fichero .MB");
            return QVariant();
        }
    }
    if (!esTexto)
        return bytes;
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return texto(bytes);
}

bool TablaParadox::leer(int n, QVariantList &valores) {
    valores.clear();
    m_error.clear();
    if (!m_doc || n < 0 || n >= numeroRegistros() || !PX_get_record(m_doc, n, m_registro.data())) {
        m_error = QStringLiteral("No se puede leer el registro %1 de %2.")
                      .arg(n + 1)
                      .arg(QDir::toNativeSeparators(m_ruta));
        return false;
    }
    char *dato = m_registro.data();
    for (const CampoParadox &c : std::as_const(m_campos)) {
        QVariant v;
        int hay = 1;
        // A field of all zero bytes is empty, whatever its type; the library reads some of
        // them as values.
        const bool vacio = std::all_of(dato, dato + c.longitud, [](char b) { return b == 0; });
        switch (vacio ? -1 : c.tipo) {
        case -1:
            break;
        case pxfAlpha: {
            Liberar texto_{m_doc};
            hay = PX_get_data_alpha(m_doc, dato, c.longitud, &texto_.p);
            if (hay > 0)
                v = texto(QByteArray(texto_.p));
            break;
        }
        case pxfDate: {
            long dias = 0;
            hay = PX_get_data_long(m_doc, dato, c.longitud, &dias);
            // Day 0 and before is no date: some writers leave an empty date so.
            if (hay > 0 && dias > 0)
                v = QDate::fromJulianDay(qint64(dias) + kDiaCero);
            break;
        }
        case pxfTime: {
            long ms = 0;
            hay = PX_get_data_long(m_doc, dato, c.longitud, &ms);
            if (hay > 0)
                v = QTime::fromMSecsSinceStartOfDay(int(ms % kMsDia));
            break;
        }
        case pxfTimestamp: {
            double ms = 0;
            hay = PX_get_data_double(m_doc, dato, c.longitud, &ms);
            if (hay > 0) {
                const qint64 total = qint64(std::llround(ms));
                v = QDateTime(QDate::fromJulianDay(total / kMsDia + kDiaCero),
                              QTime::fromMSecsSinceStartOfDay(int(total % kMsDia)));
            }
            break;
        }
        case pxfShort: {
            short s = 0;
            hay = PX_get_data_short(m_doc, dato, c.longitud, &s);
            if (hay > 0)
                v = qint64(s);
            break;
        }
        case pxfLong:
        case pxfAutoInc: {
            long l = 0;
            hay = PX_get_data_long(m_doc, dato, c.longitud, &l);
            if (hay > 0)
                v = qint64(l);
            break;
        }
        case pxfCurrency:
        case pxfNumber: {
            double d = 0;
            hay = PX_get_data_double(m_doc, dato, c.longitud, &d);
            if (hay > 0)
                v = d;
            break;
        }
        case pxfLogical: {
            char b = 0;
            hay = PX_get_data_byte(m_doc, dato, c.longitud, &b);
            if (hay > 0)
                v = b != 0;
            break;
        }
        case pxfBCD: {
            Liberar numero{m_doc};
            // The count of decimals is also in the value's first byte; some writers put the
            // field's length there instead of its declared decimals, and the value holds.
            hay = PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char *>(dato),
                                  uchar(dato[0]) & 0x3F, &numero.p);
            if (hay > 0) {
                bool ok = false;
                const double d = QByteArray(numero.p).toDouble(&ok);
                if (!ok)
                    hay = -1;
                v = d;
            }
            break;
        }
        case pxfBytes:
            v = QByteArray(dato, c.longitud);
            break;
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb:
        case pxfBLOb:
        case pxfOLE:
        case pxfGraphic:
            v = memo(dato, c.longitud, c.tipo == pxfMemoBLOb || c.tipo == pxfFmtMemoBLOb);
            if (!m_error.isEmpty())
                hay = -1;
            break;
        default:
            m_error = QStringLiteral("tipo de campo %1 desconocido").arg(c.tipo);
            hay = -1;
        }
        if (hay < 0) {
            m_error =
                QStringLiteral("No se puede convertir el campo %1 del registro %2 de %3%4.")
                    .arg(c.nombre)
                    .arg(n + 1)
                    .arg(QDir::toNativeSeparators(m_ruta))
                    .arg(m_error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_error));
            return false;
        }
        valores << v;
        dato += c.longitud;
    }
    return true;
}
