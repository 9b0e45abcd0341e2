/*
 * Builds `Listado` page descriptions for printing one invoice: on preprinted stationery in its own
 * currency or in euros, on blank paper, and on an envelope; it also builds the list of all
 * invoices. The constructor reads the invoice row and its client's row into maps and opens the
 * invoice's lines, filtered by number, as the data set the printed rows come from. When the
 * invoice has a register record, the constructor also builds the tax agency's QR address and draws
 * it into a temporary PNG that later blocks refer to by file name. That file is removed when the
 * `QTemporaryFile` is destroyed, so the object has to outlive the printing of its layouts.
 * Positions and sizes are in millimetres, as the 32 mm QR side shows.
 */
#include "invoicing/ImpresionFactura.h"

#include "common/Configuracion.h"
#include "common/Formato.h"
#include "invoicing/CodigoQR.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/DataSet.h"
#include "store/Dates.h"
#include "store/Table.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>

namespace {

using Bloque = Listado::Bloque;
using Valor = Listado::Valor;

// With no arguments beyond position and width, a block is a left-aligned, 10-point, regular-weight
// text.
Bloque bloque(const QString &texto, double x, double y, double ancho, double alto = 0,
              Qt::Alignment alineacion = Qt::AlignLeft, double puntos = 10, bool negrita = false) {
    Bloque b;
    b.texto = Valor::texto(texto);
    b.rect = QRectF(x, y, ancho, alto);
    b.alineacion = alineacion;
    b.puntos = puntos;
    b.negrita = negrita;
    return b;
}

// An empty block that keeps a band at least this tall.
Bloque alto(double mm) {
    // With no text and a width of 1, the block contributes nothing but its height to the band.
    return bloque(QString(), 0, 0, 1, mm);
}

// Each part is trimmed and blank parts are dropped, so no separator is doubled. For example, {"
// 28001", "", "Madrid "} gives "28001 Madrid".
QString unidos(const QStringList &partes, const QString &separador = QStringLiteral(" ")) {
    QStringList llenas;
    for (const QString &p : partes)
        if (!p.trimmed().isEmpty())
            llenas << p.trimmed();
    return llenas.join(separador);
}

const AjustesEmpresa &ajustes() {
    // When no `ValoresPrincipales` instance exists, a static set of default settings is returned,
    // so callers always get a valid reference.
    static const AjustesEmpresa vacios;
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v ? v->ajustes : vacios;
}

// The euro amounts of an invoice are its amounts over the company's exchange rate.
double cambioEmpresa() {
    // A rate of 0 falls back to `PesetasPorEuro`, so the euro conversion never divides by zero.
    return ajustes().cambio != 0 ? ajustes().cambio : PesetasPorEuro;
}

QVariantMap leer(Connection *db, const QString &tabla, const QString &campo,
                 const QVariant &valor) {
    QVariantMap m;
    // A null or empty key returns an empty map without opening the table. A key with no matching
    // row also gives an empty map.
    if (valor.isNull() || valor.toString().isEmpty())
        return m;
    Table t(db, tabla);
    t.open();
    if (t.locate(campo, valor))
        for (const QString &f : t.fieldNames())
            m.insert(f, t.value(f));
    return m;
}

} // namespace

// `m_cliente` is read using the CIF from `m_factura`, which works only while `m_factura` is
// declared before `m_cliente`, since members are initialised in declaration order.
ImpresionFactura::ImpresionFactura(Connection *db, const QString &numero)
    : m_factura(leer(db, QStringLiteral("facturas.DB"), QStringLiteral("NumFactura"), numero)),
      m_cliente(leer(db, QStringLiteral("cliente.DB"), QStringLiteral("CIF"),
                     m_factura.value(QStringLiteral("CIF")))),
      m_lineas(std::make_unique<Table>(db, QStringLiteral("detalle.DB"))) {
    m_lineas->setIndexName(QStringLiteral("NumeroFactura"));
    // Apostrophes are doubled so that a number such as A'1 becomes the literal 'A''1' in the
    // filter rather than ending it.
    m_lineas->setFilter(QStringLiteral("NumFactura = '%1'")
                            .arg(QString(numero).replace('\'', QStringLiteral("''"))));
    m_lineas->setFiltered(true);
    m_lineas->open();
    RegistroFacturacion registro(*db);
    // With no invoice, or one outside the register, no QR image is made and `bloquesQR` returns
    // nothing.
    if (m_factura.isEmpty() || registro.estado(numero) == EstadoRegistro::SinRegistro)
        return;
    m_envia = registro.ajustes().envia;
    // Every record is scanned, so if several Alta records match the number, the last one sets the
    // address. The stored date text is read as dd-MM-yyyy and the total text as a number.
    for (const RegistroFiscal &r : registro.registros())
        if (r.tipoRegistro == RegistroFiscal::Alta && r.numSerie == numero.trimmed())
            m_direccionQR = RegistroFacturacion::direccionQR(
                r.idEmisor, r.numSerie,
                QDate::fromString(r.fechaExpedicion, QStringLiteral("dd-MM-yyyy")),
                r.importeTotal.toDouble(), m_envia);
    const CodigoQR qr = CodigoQR::de(m_direccionQR);
    // When no Alta record matched, the address stays empty; whenever the code comes out empty, no
    // image is made.
    if (qr.vacio())
        return;
    // Drawn large enough, module by module, to stay sharp once scaled onto the page.
    constexpr int kPuntos = 12;
    // Each module becomes 12×12 pixels, so a side of 25 modules gives a 300-pixel square image.
    QImage imagen(qr.lado * kPuntos, qr.lado * kPuntos, QImage::Format_Mono);
    // In this one-bit image, index 0 is black and index 1 white. Filling with 1 gives a white
    // background, and only the dark modules are then set to 0.
    imagen.fill(1);
    imagen.setColor(0, qRgb(0, 0, 0));
    imagen.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < qr.lado * kPuntos; ++y)
        for (int x = 0; x < qr.lado * kPuntos; ++x)
            if (qr.oscuro(x / kPuntos, y / kPuntos))
                imagen.setPixel(x, y, 0);
    // `QTemporaryFile` replaces XXXXXX with a unique suffix, so several invoices can be open at
    // once without clashing.
    m_imagenQR = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                  QStringLiteral("/factura_qr_XXXXXX.png"));
    // If the file cannot be opened or the PNG cannot be written, the file object is dropped, so no
    // block refers to a broken image. Otherwise it is flushed, so the whole PNG is on disk before
    // it is read back by name.
    if (!m_imagenQR->open() || !imagen.save(m_imagenQR.get(), "PNG"))
        m_imagenQR.reset();
    else
        m_imagenQR->flush();
}

// 32 mm a side, within the 30 to 40 mm the tax agency asks for, the quiet zone left blank around.
QList<Bloque> ImpresionFactura::bloquesQR(double x, double y, bool rotuloAlLado) const {
    // Without an image, no blocks are added at all, neither the code nor its caption.
    if (!m_imagenQR)
        return {};
    constexpr double kLado = 32;
    Bloque qr = bloque(QString(), x, y, kLado, kLado);
    qr.imagen = m_imagenQR->fileName();
    QList<Bloque> bs{qr};
    // The caption is printed only when the register's settings send records. Beside the code, it
    // sits to the right, about mid-height (y + 14). Otherwise it is centred 0.5 mm below the code.
    if (m_envia)
        bs << (rotuloAlLado ? bloque(QStringLiteral("VERI*FACTU"), x + kLado + 2, y + kLado / 2 - 2,
                                     28, 0, Qt::AlignLeft, 9, true)
                            : bloque(QStringLiteral("VERI*FACTU"), x, y + kLado + 0.5, kLado, 0,
                                     Qt::AlignHCenter, 8, true));
    return bs;
}

ImpresionFactura::~ImpresionFactura() = default;

DataSet *ImpresionFactura::lineas() const {
    return m_lineas.get();
}

QString ImpresionFactura::factura(const char *campo) const {
    const QVariant v = m_factura.value(QString::fromLatin1(campo));
    // Date fields are printed in the short date form, and every other field as text. A missing
    // field gives an empty string.
    if (v.typeId() == QMetaType::QDate)
        return Dates::shortText(v.toDate());
    return v.toString();
}

QString ImpresionFactura::cliente(const char *campo) const {
    return m_cliente.value(QString::fromLatin1(campo)).toString();
}

QString ImpresionFactura::importe(const char *campo, double divisor) const {
    // The raw amount is divided by `divisor` before formatting. `totalesPreimpresos` passes the
    // company's rate here to print euro amounts.
    return Formato::formatFloat(Formato::kMoneda,
                                m_factura.value(QString::fromLatin1(campo)).toDouble() / divisor);
}

QString ImpresionFactura::etiquetaOtroImporte(const QVariant &importe, const QString &moneda) {
    // No currency gives an empty label, which callers use to leave the other-currency figure out.
    if (moneda.isEmpty())
        return QString();
    return Formato::formatFloat(Formato::kMoneda, importe.toDouble()) + QLatin1Char(' ') + moneda;
}

// The head of the stationery: the date, the number and kind, and the client's block.
QList<Bloque> ImpresionFactura::cabeceraPreimpresa() const {
    // The 55-high band keeps the lines below the stationery's printed head, whatever the blocks
    // themselves need.
    return {
        alto(55),
        bloque(factura("Fecha"), 5, 24, 60),
        bloque(factura("NumFactura") + QStringLiteral(" - ") + factura("C"), 5, 38, 80),
        bloque(cliente("Apellidos"), 100, 14, 90),
        bloque(cliente("Direccion"), 100, 20, 90),
        bloque(unidos({cliente("CP"), cliente("Ciudad"), cliente("Provincia")}), 100, 26, 90),
        bloque(cliente("Pais"), 100, 32, 90),
        bloque(QStringLiteral("CIF: ") + cliente("CIF"), 100, 38, 90),
    };
}

QList<Bloque> ImpresionFactura::totalesPreimpresos(bool euros) const {
    const QString eur = QStringLiteral(" €");
    QList<Bloque> bs{alto(22), bloque(factura("Iva"), 5, 2, 30)};
    // In euros, gross and VAT are converted at the company's rate. Otherwise they are printed as
    // stored, followed by the other-currency figure when there is one.
    if (euros) {
        bs << bloque(importe("Tbruto", cambioEmpresa()) + eur, 0, 12, 45, 0, Qt::AlignRight)
           << bloque(importe("TotalIva", cambioEmpresa()) + eur, 50, 12, 45, 0, Qt::AlignRight);
    } else {
        bs << bloque(importe("Tbruto"), 0, 12, 45, 0, Qt::AlignRight)
           << bloque(importe("TotalIva"), 50, 12, 45, 0, Qt::AlignRight)
           << bloque(etiquetaOtroImporte(m_factura.value(QStringLiteral("OtroImporte")),
                                         factura("Moneda")),
                     95, 12, 45, 0, Qt::AlignRight);
    }
    // "Euros" is printed as stored in both cases, with no conversion.
    bs << bloque(importe("Euros") + eur, 140, 12, 50, 0, Qt::AlignRight, 10, true);
    return bs;
}

Listado ImpresionFactura::factura(bool papelBlanco) const {
    if (papelBlanco)
        return this->papelBlanco();
    Listado l;
    l.titulo = QStringLiteral("Factura ") + factura("NumFactura");
    l.tituloImpreso = false;
    l.cabeceraPagina = cabeceraPreimpresa();
    // Prepended, so the page number is the first block of the page header.
    Bloque pagina = bloque(QStringLiteral("Página: %1/%2"), 140, 0, 50, 0, Qt::AlignRight, 7);
    pagina.numerado = true;
    l.cabeceraPagina.prepend(pagina);
    // The QR code is placed at x = 66 between the date block and the client block, with its
    // caption below.
    l.cabeceraPagina << bloquesQR(66, 0, false);
    l.cabecerasColumnas = false;
    // Date and amount have fixed widths in millimetres. Concepto is given no width.
    l.anadirColumna(QString(), Valor::deCampo(QStringLiteral("Fecha")), 24).medida =
        Listado::Columna::Medida::Milimetros;
    l.anadirColumna(QString(), Valor::deCampo(QStringLiteral("Concepto")));
    l.anadirColumna(QString(), Valor::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 34,
                    Qt::AlignRight)
        .medida = Listado::Columna::Medida::Milimetros;
    l.piePagina = totalesPreimpresos(false);
    l.pie = Listado::Pie{false, QString(), QString()};
    return l;
}

Listado ImpresionFactura::facturaEuros() const {
    Listado l;
    l.titulo = QStringLiteral("Factura ") + factura("NumFactura") + QStringLiteral(" (euros)");
    l.tituloImpreso = false;
    // Printed once, at the head of the first page.
    l.bloquesTitulo = cabeceraPreimpresa() + bloquesQR(66, 0, false);
    l.cabecerasColumnas = false;
    l.anadirColumna(QString(), Valor::deCampo(QStringLiteral("Fecha")), 24).medida =
        Listado::Columna::Medida::Milimetros;
    l.anadirColumna(QString(), Valor::deCampo(QStringLiteral("Concepto")));
    l.anadirColumna(
         QString(),
         Valor::deCampo(QStringLiteral("Importe"), Formato::kMoneda, QStringLiteral(" €")), 38,
         Qt::AlignRight)
        .medida = Listado::Columna::Medida::Milimetros;
    l.piePagina = totalesPreimpresos(true);
    l.pie = Listado::Pie{false, QString(), QString()};
    return l;
}

// The whole invoice: the company and its logo, the invoice's number, date and page, the
// client, captioned lines and the captioned totals, repeated on every page.
Listado ImpresionFactura::papelBlanco() const {
    const AjustesEmpresa &a = ajustes();
    Listado l;
    l.titulo = QStringLiteral("Factura ") + factura("NumFactura");
    l.tituloImpreso = false;
    double x = 0;
    // A logo path whose file is missing is ignored. The company text then starts at x = 0 instead
    // of x = 36, beside the logo.
    if (!a.rutaLogotipo.isEmpty() && QFileInfo(a.rutaLogotipo).isFile()) {
        Bloque logo = bloque(QString(), 0, 0, 32, 24);
        logo.imagen = a.rutaLogotipo;
        l.cabeceraPagina << logo;
        x = 36;
    }
    // Without a company currency, amounts are captioned with €.
    const QString moneda = a.moneda.isEmpty() ? QStringLiteral("€") : a.moneda;
    // The province is left out when it equals the town: a town and province both named "Madrid"
    // print once. Empty CIF and phone lines are dropped entirely, with their captions.
    l.cabeceraPagina
        << alto(66) << bloque(a.nombre, x, 0, 125 - x, 0, Qt::AlignLeft, 12, true)
        << bloque(unidos({a.cif.isEmpty() ? QString() : QStringLiteral("CIF: ") + a.cif,
                          a.domicilio, unidos({a.cp, a.poblacion}),
                          a.provincia != a.poblacion ? a.provincia : QString(),
                          a.telefono.isEmpty() ? QString()
                                               : QStringLiteral("Teléfono: ") + a.telefono},
                         QStringLiteral("\n")),
                  x, 7, 125 - x, 0, Qt::AlignLeft, 9)
        << bloque(QStringLiteral("FACTURA"), 130, 0, 60, 0, Qt::AlignRight, 16, true);
    Bloque datos =
        bloque(QStringLiteral("Nº factura: ") + factura("NumFactura") +
                   QStringLiteral("\nFecha: ") + factura("Fecha") + QStringLiteral("\nTipo: ") +
                   factura("C") + QStringLiteral("\nPágina: %1/%2"),
               130, 9, 60, 0, Qt::AlignLeft, 9);
    // `numerado` marks the block whose %1/%2 takes the page number and page count. `recuadro`
    // draws a frame around it.
    datos.numerado = true;
    datos.recuadro = true;
    l.cabeceraPagina << datos;
    Bloque titular = bloque(QStringLiteral("Cliente:"), 95, 33, 95, 0, Qt::AlignLeft, 8, true);
    Bloque clienteBloque =
        bloque(unidos({cliente("Apellidos"), cliente("Direccion"),
                       unidos({cliente("CP"), cliente("Ciudad")}),
                       unidos({cliente("Provincia"), cliente("Pais")}, QStringLiteral(" - ")),
                       QStringLiteral("CIF: ") + cliente("CIF")},
                      QStringLiteral("\n")),
               95, 37, 95, 28, Qt::AlignLeft, 10);
    clienteBloque.recuadro = true;
    // Here the QR code sits at the left under the company details, with its caption to its right.
    l.cabeceraPagina << titular << clienteBloque << bloquesQR(0, 33, true);

    l.anadirColumna(QStringLiteral("Fecha"), Valor::deCampo(QStringLiteral("Fecha")), 22).medida =
        Listado::Columna::Medida::Milimetros;
    l.anadirColumna(QStringLiteral("Número"), Valor::deCampo(QStringLiteral("NumPorte")), 22)
        .medida = Listado::Columna::Medida::Milimetros;
    l.anadirColumna(QStringLiteral("Concepto"), Valor::deCampo(QStringLiteral("Concepto")));
    l.anadirColumna(QStringLiteral("Importe (") + moneda + QStringLiteral(")"),
                    Valor::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 32, Qt::AlignRight)
        .medida = Listado::Columna::Medida::Milimetros;

    // The totals as captioned rows; the figures the invoice does not use are left out.
    QList<QPair<QString, QString>> filas;
    const auto cifra = [this](const char *campo) {
        // A missing or non-numeric field counts as 0, so its optional row is left out.
        return m_factura.value(QString::fromLatin1(campo)).toDouble();
    };
    filas << qMakePair(QStringLiteral("Bruto:"), importe("Tbruto"));
    // The discount row appears only for a nonzero Dto. It prints Base − Tbruto, so Tbruto 100 and
    // Base 90 give -10.
    if (cifra("Dto") != 0)
        filas << qMakePair(QStringLiteral("Descuento (") + factura("Dto") + QStringLiteral(" %):"),
                           Formato::formatFloat(Formato::kMoneda, cifra("Base") - cifra("Tbruto")));
    filas << qMakePair(QStringLiteral("Base imponible:"), importe("Base"))
          << qMakePair(QStringLiteral("I.V.A. (") +
                           (factura("Iva").isEmpty() ? QStringLiteral("0") : factura("Iva")) +
                           QStringLiteral(" %):"),
                       importe("TotalIva"))
          << qMakePair(QStringLiteral("Total factura:"), importe("TotalRecibo"));
    // The amount on account and the withholding are printed negated, as deductions from the total.
    if (cifra("Acuenta") != 0)
        filas << qMakePair(QStringLiteral("A cuenta:"),
                           Formato::formatFloat(Formato::kMoneda, -cifra("Acuenta")));
    if (cifra("Retencion") != 0)
        filas << qMakePair(QStringLiteral("Retención:"),
                           Formato::formatFloat(Formato::kMoneda, -cifra("Retencion")));
    QStringList rotulos, valores;
    for (const auto &[r, v] : filas) {
        rotulos << r;
        valores << v;
    }
    // Each row takes 4.6 mm plus 1 mm of margin. The four fixed rows give 19.4, so the frame is
    // 27.4 high and the TOTAL A PAGAR line sits at 20.9, under the listed rows.
    const double altoFilas = 4.6 * filas.size() + 1;
    Bloque marco = bloque(QString(), 100, 0, 90, altoFilas + 8);
    marco.recuadro = true;
    l.piePagina << marco << bloque(rotulos.join('\n'), 102, 1, 50, 0, Qt::AlignLeft, 9)
                << bloque(valores.join('\n'), 150, 1, 38, 0, Qt::AlignRight, 9)
                << bloque(QStringLiteral("TOTAL A PAGAR:"), 102, altoFilas + 1.5, 50, 0,
                          Qt::AlignLeft, 10, true)
                << bloque(importe("APagar") + QLatin1Char(' ') + moneda, 140, altoFilas + 1.5, 48,
                          0, Qt::AlignRight, 10, true);
    const QString otro =
        etiquetaOtroImporte(m_factura.value(QStringLiteral("OtroImporte")), factura("Moneda"));
    // The other-currency amount goes below the frame, at altoFilas + 10, only when the invoice has
    // a currency.
    if (!otro.isEmpty())
        l.piePagina << bloque(QStringLiteral("Importe en ") + factura("Moneda") +
                                  QStringLiteral(": ") + otro,
                              100, altoFilas + 10, 90, 0, Qt::AlignRight, 9);
    // The company's registration text goes at the footer's left, in 7-point type.
    if (!a.inscripcion.isEmpty())
        l.piePagina << bloque(a.inscripcion, 0, 1, 95, 0, Qt::AlignLeft, 7);
    l.pie = Listado::Pie{false, QString(), QString()};
    return l;
}

QStringList ImpresionFactura::lineasSobre() const {
    // "C./" is added only when there is a street address. The postcode and province lines are
    // always present, even when their fields are empty.
    const QString direccion = cliente("Direccion");
    return {cliente("Apellidos"),
            direccion.isEmpty() ? QString() : QStringLiteral("C./ ") + direccion,
            cliente("CP") + QStringLiteral("  ") + cliente("Ciudad"),
            cliente("Provincia") + QStringLiteral("   (") + cliente("Pais") + QStringLiteral(")")};
}

// Lines start at 110 mm from the top, 9 mm apart, in 14-point type: four lines print at 110, 119,
// 128 and 137.
Listado ImpresionFactura::sobre(const QStringList &lineas) {
    Listado l;
    l.titulo = QStringLiteral("Sobre");
    l.tituloImpreso = false;
    l.orientacion = QPageLayout::Landscape;
    for (int i = 0; i < lineas.size(); ++i)
        l.cabeceraPagina << bloque(lineas[i], 140, 110 + 9 * i, 135, 0, Qt::AlignLeft, 14);
    l.pie = Listado::Pie{false, QString(), QString()};
    return l;
}

Listado ImpresionFactura::listadoFacturas() {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE FACTURAS");
    // Adds a column whose width is taken as millimetres.
    const auto mm = [&l](const QString &titulo, const Valor &valor, double ancho,
                         Qt::Alignment alineacion = Qt::AlignLeft) {
        l.anadirColumna(titulo, valor, ancho, alineacion).medida =
            Listado::Columna::Medida::Milimetros;
    };
    mm(QStringLiteral("Número"), Valor::deCampo(QStringLiteral("NumFactura")), 20);
    mm(QStringLiteral("Fecha"), Valor::deCampo(QStringLiteral("Fecha")), 20);
    l.anadirColumna(QStringLiteral("Cliente"), Valor::deCampo(QStringLiteral("LCliente")));
    mm(QStringLiteral("Importe Total\n(Euros)"),
       Valor::deCampo(QStringLiteral("Euros"), Formato::kMoneda, QStringLiteral(" €")), 30,
       Qt::AlignRight);
    mm(QStringLiteral("Importe Total\n(pta)"),
       Valor::deCampo(QStringLiteral("APagar"), Formato::kMoneda), 30, Qt::AlignRight);
    // Computed per row: the amount followed by its currency, or "--" when the invoice has no other
    // currency.
    mm(QStringLiteral("Importe Total\n(otra moneda)"), Valor::de([](const DataSet &d) -> QString {
           const QString t = etiquetaOtroImporte(d.value(QStringLiteral("OtroImporte")),
                                                 d.value(QStringLiteral("Moneda")).toString());
           return t.isEmpty() ? QStringLiteral("--") : t;
       }),
       34, Qt::AlignRight);
    using Total = Listado::Total;
    // `l.columna` finds each column by its title, so these titles, with their line breaks, must
    // stay identical to the ones given to `mm` above, or the sums will not land under their
    // columns.
    l.resumen << Listado::LineaResumen{
        QStringLiteral("Nº:"),
        {{QString(), Total::cuenta(), -1},
         {QStringLiteral("Total:"), std::nullopt, -1},
         {QString(), Total::suma(QStringLiteral("Euros")), l.columna("Importe Total\n(Euros)")},
         {QString(), Total::suma(QStringLiteral("APagar")), l.columna("Importe Total\n(pta)")},
         {QString(), Total::suma(QStringLiteral("OtroImporte")),
          l.columna("Importe Total\n(otra moneda)")}}};
    // Only this list prints the company label in its footer. The invoice and envelope layouts turn
    // the footer off.
    l.pie.empresa = Listado::rotuloEmpresa();
    return l;
}
