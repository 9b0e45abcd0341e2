/*
 * Lists invoices from "facturas.DB" one at a time in a read-only panel showing the client, the
 * invoice head, its lines and its totals, where the base listing window would show a grid, and
 * builds the printed listing grouped by invoice. The constructor ties the lines table and a client
 * table to the current invoice, through its number and its CIF, so scrolling the invoice table
 * refreshes the whole panel. The mode chosen in antesDeAbrir drives the rest. aplicarModo, filtrar
 * and listado all read m_modo, so it must be set before them. datosImpresion runs the print query
 * over whatever filter the invoice table holds at that moment.
 */
#include "invoicing/TFormLFacturas.h"

#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/ModeloRegistros.h"
#include "store/DataSource.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Declares the grid columns, a single order by invoice number, and a total taken from the APagar
// field over the plain "select * from facturas" query.
DeclaracionVentana TFormLFacturas::declaracion() {
    DeclaracionVentana v = VentanaListado::declaracion(
        QStringLiteral("FormLFacturas"), QStringLiteral("Listado de facturas"),
        QStringLiteral("facturas.DB"), QStringLiteral("Imprime el listado de facturas actual"));
    v.columnas = {
        {QStringLiteral("NumFactura"), QStringLiteral("Número"), 80},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
        {QStringLiteral("CIF"), QStringLiteral("CIF"), 90},
        {QStringLiteral("APagar"), QStringLiteral("A pagar"), 100,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
    };
    v.registro = QStringLiteral("factura");
    v.registroFemenino = true;
    v.ordenes = {{QStringLiteral("Número"), QStringLiteral("NumFactura"), QString()}};
    v.total =
        DeclTotal::importe(QStringLiteral("select *\nfrom facturas"), QStringLiteral("APagar"));
    return v;
}

// Every table shares the connection of the TDatos instance, and each gets a null connection when
// there is no instance.
TFormLFacturas::TFormLFacturas(QWidget *parent) : VentanaListado(declaracion(), parent) {
    TDatos *datos = TDatos::instancia();
    Connection *db = datos ? datos->db : nullptr;
    // The lines table is read through its NumeroFactura index and slaved to the invoice table's
    // NumFactura, so it holds only the current invoice's lines.
    m_lineas = new Table(db, QStringLiteral("detalle.DB"), this);
    m_lineas->setObjectName(QStringLiteral("TDetalle"));
    m_lineas->setIndexName(QStringLiteral("NumeroFactura"));
    m_lineas->setMasterSource(tabla(), QStringLiteral("NumFactura"));
    // Slaved through the CIFCliente index to the invoice's CIF, this table feeds the client group
    // of the panel with the invoice's client.
    m_cliente = new Table(db, QStringLiteral("cliente.DB"), this);
    m_cliente->setObjectName(QStringLiteral("TCliente"));
    m_cliente->setIndexName(QStringLiteral("CIFCliente"));
    m_cliente->setMasterSource(tabla(), QStringLiteral("CIF"));
    // Not slaved to anything, this table holds every client and fills the client selector.
    m_clientes = new Table(db, QStringLiteral("cliente.DB"), this);
    m_clientes->setObjectName(QStringLiteral("TClientes"));
    m_impresion = new Query(db, this);
    m_impresion->setObjectName(QStringLiteral("QListado"));

    // The selector goes into the row that holds the Filtrar button, and the button is added again
    // after it so that it sits to the selector's right, followed by a stretch.
    QWidget *fila = botonFiltrar()->parentWidget();
    m_selector = new ListaBusqueda(fila);
    m_selector->setObjectName(QStringLiteral("Clientes"));
    m_selector->setToolTip(QStringLiteral("Seleccione el cliente deseado y pulse Filtrar"));
    m_selector->setMinimumWidth(320);
    capaSeleccion()->addWidget(m_selector);
    botonFiltrar()->setToolTip(QStringLiteral("Filtra las facturas por cliente"));
    capaSeleccion()->addWidget(botonFiltrar());
    capaSeleccion()->addStretch();

    // One invoice at a time, under the navigator, instead of the grid of invoices.
    m_panel = crearPanel();
    // The hidden grid's parent layout is cast to a QVBoxLayout. The panel is added there with
    // stretch 1, so it takes the space the grid had.
    rejilla()->hide();
    static_cast<QVBoxLayout *>(rejilla()->parentWidget()->layout())->addWidget(m_panel, 1);
    setVistaDatos(m_panel);
    // Refreshing on close as well as on scroll and refresh means the position label empties when
    // the table closes.
    connect(tabla(), &DataSet::afterScroll, this, &TFormLFacturas::actualizarPosicion);
    connect(tabla(), &DataSet::afterRefresh, this, &TFormLFacturas::actualizarPosicion);
    connect(tabla(), &DataSet::afterClose, this, &TFormLFacturas::actualizarPosicion);
}

// Every box is read-only and takes focus only by click. With a format, caja builds an amount box
// bound with that format and aligned right; otherwise it builds a plain text box.
QWidget *TFormLFacturas::crearPanel() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelDatos"));
    auto *fuenteCliente = new DataSource(m_cliente, panel);
    auto caja = [panel](DataSource *fuente, const char *campo, const QString &formato = {}) {
        CajaDatos *c = formato.isEmpty() ? new CajaDatos(panel) : new CajaImporteDatos(panel);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        if (formato.isEmpty())
            c->enlazar(fuente, QString::fromLatin1(campo));
        else
            static_cast<CajaImporteDatos *>(c)->enlazar(fuente, QString::fromLatin1(campo),
                                                        formato);
        c->setReadOnly(true);
        c->setFocusPolicy(Qt::ClickFocus);
        if (!formato.isEmpty())
            c->setAlignment(Qt::AlignRight);
        return c;
    };
    // The label is parented to the widget's current parent. Each caja* helper therefore moves its
    // box into its group before fila receives it, so label and box share the group.
    auto fila = [](QGridLayout *g, int f, int col, const char *etiqueta, QWidget *w,
                   int ancho = 1) {
        auto *l = new QLabel(QString::fromUtf8(etiqueta), w->parentWidget());
        l->setBuddy(w);
        g->addWidget(l, f, col);
        g->addWidget(w, f, col + 1, 1, ancho);
    };

    auto *grupoCliente = new QGroupBox(QStringLiteral("Cliente"), panel);
    auto *gc = new QGridLayout(grupoCliente);
    auto cajaCliente = [&](const char *campo) {
        CajaDatos *c = caja(fuenteCliente, campo);
        c->setParent(grupoCliente);
        return c;
    };
    fila(gc, 0, 0, "Cliente:", cajaCliente("Apellidos"), 3);
    fila(gc, 1, 0, "CIF:", cajaCliente("CIF"));
    fila(gc, 1, 2, "C.P.:", cajaCliente("CP"));
    fila(gc, 2, 0, "Dirección:", cajaCliente("Direccion"), 3);
    fila(gc, 3, 0, "Ciudad:", cajaCliente("Ciudad"));
    fila(gc, 3, 2, "Provincia:", cajaCliente("Provincia"));
    fila(gc, 4, 0, "País:", cajaCliente("Pais"));
    // Stretching columns 1 and 3 gives the extra width to the value columns rather than to the
    // labels.
    gc->setColumnStretch(1, 1);
    gc->setColumnStretch(3, 1);

    auto *grupoFactura = new QGroupBox(QStringLiteral("Factura"), panel);
    auto *gf = new QGridLayout(grupoFactura);
    // Invoice boxes bind to the window's own data source, the invoice table, unlike the client
    // boxes, which bind to fuenteCliente.
    auto cajaFactura = [&](const char *campo, const QString &formato = {}) {
        CajaDatos *c = caja(fuente(), campo, formato);
        c->setParent(grupoFactura);
        return c;
    };
    fila(gf, 0, 0, "Número de factura:", cajaFactura("NumFactura"));
    fila(gf, 1, 0, "Tipo:", cajaFactura("C"));
    fila(gf, 2, 0, "Fecha:", cajaFactura("Fecha"));
    // The position label spans both columns of row 3, and the stretch on row 4 keeps the rows
    // above it packed at the top.
    m_posicion = new QLabel(grupoFactura);
    m_posicion->setObjectName(QStringLiteral("LPosicion"));
    gf->addWidget(m_posicion, 3, 0, 1, 2);
    gf->setRowStretch(4, 1);

    // The lines grid shows m_lineas, so it always holds the current invoice's lines. It is
    // read-only with whole-row selection. Because the last section does not stretch, each width
    // comes from its column declaration.
    auto *rejillaLineas = new QTableView(panel);
    rejillaLineas->setObjectName(QStringLiteral("RejillaLineas"));
    const auto derecha = Qt::AlignRight | Qt::AlignVCenter;
    auto *modelo =
        new ModeloRegistros(m_lineas,
                            {{QStringLiteral("NumPorte"), QStringLiteral("Número"), 80},
                             {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                             {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 360},
                             {QStringLiteral("Importe"), QStringLiteral("Importe"), 110, derecha,
                              false, Formato::kMoneda, true}},
                            rejillaLineas);
    rejillaLineas->setModel(modelo);
    rejillaLineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejillaLineas->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejillaLineas->verticalHeader()->hide();
    rejillaLineas->horizontalHeader()->setStretchLastSection(false);
    for (int i = 0; i < modelo->columnCount(); ++i)
        rejillaLineas->setColumnWidth(i, modelo->columnas()[i].ancho);

    auto *grupoTotales = new QGroupBox(QStringLiteral("Totales"), panel);
    auto *gt = new QGridLayout(grupoTotales);
    // Totals default to the money format. numero holds the same format, so Dto, Iva and Cambio are
    // formatted like the amounts.
    auto cajaTotal = [&](const char *campo, const QString &formato = Formato::kMoneda) {
        CajaDatos *c = caja(fuente(), campo, formato);
        c->setParent(grupoTotales);
        return c;
    };
    const QString numero = Formato::kMoneda;
    fila(gt, 0, 0, "Bruto:", cajaTotal("Tbruto"));
    fila(gt, 0, 2, "Dto.:", cajaTotal("Dto", numero));
    fila(gt, 0, 4, "Base:", cajaTotal("Base"));
    fila(gt, 1, 0, "I.V.A.:", cajaTotal("Iva", numero));
    fila(gt, 1, 2, "Importe I.V.A.:", cajaTotal("TotalIva"));
    fila(gt, 1, 4, "Total:", cajaTotal("TotalRecibo"));
    fila(gt, 2, 0, "A cuenta:", cajaTotal("Acuenta"));
    fila(gt, 2, 2, "Retenido:", cajaTotal("Retencion"));
    fila(gt, 2, 4, "A pagar (Ptas.):", cajaTotal("APagar"));
    // Moneda has no format, so it is a plain text box, moved into the totals group before fila
    // places it.
    CajaDatos *moneda = caja(fuente(), "Moneda");
    moneda->setParent(grupoTotales);
    fila(gt, 3, 0, "Moneda:", moneda);
    fila(gt, 3, 2, "Cambio:", cajaTotal("Cambio", numero));
    fila(gt, 3, 4, "A pagar ():", cajaTotal("OtroImporte"));
    fila(gt, 4, 4, "A pagar (Euros):", cajaTotal("Euros"));

    // The client group gets three parts of the top row's width and the invoice group one part; the
    // lines grid takes the spare height.
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(grupoCliente, 3);
    arriba->addWidget(grupoFactura, 1);
    auto *capa = new QVBoxLayout(panel);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addLayout(arriba);
    capa->addWidget(rejillaLineas, 1);
    capa->addWidget(grupoTotales);
    return panel;
}

// A mode number unknown to ListadoFacturas falls back to mode 10; for example, if modo(7) returns
// null, modo(10) is used. Modes that do not filter by client fix their filter here, and client
// modes wait for filtrar.
void TFormLFacturas::antesDeAbrir(int modo) {
    m_modo =
        ListadoFacturas::modo(modo) ? *ListadoFacturas::modo(modo) : *ListadoFacturas::modo(10);
    setWindowTitle(m_modo.titulo);
    if (!m_modo.porCliente) {
        tabla()->setFilter(m_modo.filtro);
        tabla()->setFiltered(true);
    }
}

// Indexing the clients by Apellidos before opening lists them alphabetically in the selector.
void TFormLFacturas::abrirTablas() {
    m_lineas->open();
    m_cliente->open();
    m_clientes->setIndexFieldNames(QStringLiteral("Apellidos"));
    m_clientes->open();
}

// The print query is closed here as well, since datosImpresion leaves it open.
void TFormLFacturas::cerrarTablas() {
    m_lineas->close();
    m_cliente->close();
    m_clientes->close();
    m_impresion->close();
}

// Only client modes show the selector and the Filtrar button. In those modes the total is cleared
// and the data hidden until a client is filtered, and the selector is filled only once the clients
// table is open.
void TFormLFacturas::aplicarModo(int) {
    m_selector->setVisible(m_modo.porCliente);
    botonFiltrar()->setVisible(m_modo.porCliente);
    if (!m_modo.porCliente)
        return;
    limpiarTotal();
    mostrarDatos(false);
    if (m_clientes->isActive())
        m_selector->setLista(m_clientes,
                             {{QStringLiteral("Apellidos"), QStringLiteral("Cliente"), 240},
                              {QStringLiteral("CIF"), QStringLiteral("CIF"), 100}},
                             QStringLiteral("CIF"), 30);
}

// With no client chosen, a message is shown and focus returns to the selector. Otherwise the
// mode's filter is combined with the chosen client's CIF.
void TFormLFacturas::filtrar() {
    if (!m_modo.porCliente)
        return;
    if (m_selector->valorClave().isNull()) {
        msInfo(QStringLiteral("Seleccione el cliente a filtrar."));
        m_selector->setFocus();
        return;
    }
    filtrarTabla(ListadoFacturas::filtroCliente(m_modo, m_selector->valorClave().toString()));
}

// Empty when the table is closed or has no rows; the third invoice of twelve reads "Factura 3 de
// 12".
QString TFormLFacturas::posicionFactura() const {
    if (!tabla()->isActive() || tabla()->isEmpty())
        return QString();
    return QStringLiteral("Factura %1 de %2").arg(tabla()->recNo()).arg(tabla()->recordCount());
}

void TFormLFacturas::actualizarPosicion() {
    m_posicion->setText(posicionFactura());
}

// The query receives the table's filter only while filtering is on. On a store error the message
// is shown and null is returned in place of a data set.
DataSet *TFormLFacturas::datosImpresion() {
    try {
        ListadoFacturas::consulta(*m_impresion,
                                  tabla()->filtered() ? tabla()->filter() : QString());
        m_impresion->open();
    } catch (const StoreError &e) {
        msError(e.message());
        return nullptr;
    }
    return m_impresion;
}

namespace {

using V = Listado::Valor;
using B = Listado::Bloque;

// The field is read as a double, so a null amount prints as a formatted zero.
QString dinero(const DataSet &d, const char *campo) {
    return Formato::formatFloat(Formato::kMoneda, d.value(QString::fromLatin1(campo)).toDouble());
}

// Fixed text in a block 4 millimetres high at the given position.
B texto(const QString &t, double x, double y, double ancho, bool negrita = false,
        Qt::Alignment alineacion = Qt::AlignLeft) {
    B b;
    b.texto = V::texto(t);
    b.rect = QRectF(x, y, ancho, 4);
    b.negrita = negrita;
    b.alineacion = alineacion;
    return b;
}

// Text worked out per record by f, in a block 4 millimetres high.
B valor(std::function<QString(const DataSet &)> f, double x, double y, double ancho,
        Qt::Alignment alineacion = Qt::AlignLeft) {
    B b;
    b.texto = V::de(std::move(f));
    b.rect = QRectF(x, y, ancho, 4);
    b.alineacion = alineacion;
    return b;
}

// The named field's value as text, read from each record.
V campo(const char *nombre) {
    return V::de([n = QString::fromLatin1(nombre)](const DataSet &d) -> QString {
        return d.value(n).toString();
    });
}

// The framed client block, `y` millimetres down its band: 25 millimetres high.
QList<B> bloqueCliente(double y) {
    B marco;
    marco.rect = QRectF(0, y, 0, 25);
    marco.recuadro = true;
    QList<B> l{marco, texto(QStringLiteral("CLIENTE:"), 2, y + 1, 40, true)};
    // Each entry holds a label, a field, the label's x and its offset down the frame. The left
    // column sits at 2 and the right at 125, with rows 4 millimetres apart from 6 to 18.
    const QList<std::tuple<const char *, const char *, double, double>> datos = {
        {"Nombre:", "Apellidos", 2, 6}, {"Dirección:", "Direccion", 2, 10},
        {"Ciudad:", "Ciudad", 2, 14},   {"Provincia:", "Provincia", 2, 18},
        {"CIF:", "CIF", 125, 6},        {"Teléfono:", "Telefono1", 125, 10},
        {"C.P.:", "CP", 125, 14},       {"País:", "Pais", 125, 18},
    };
    for (const auto &[etiqueta, nombre, x, dy] : datos) {
        l << texto(QString::fromUtf8(etiqueta), x, y + dy, 20, true);
        B b;
        b.texto = campo(nombre);
        // Each value starts 20 millimetres right of its label. Left-column values are 100 wide and
        // right-column ones get width 0. For example, "Ciudad:" at 2 puts its value at 22 with
        // width 100, and "C.P.:" at 125 puts it at 145 with width 0.
        b.rect = QRectF(x + 20, y + dy, x < 100 ? 100 : 0, 4);
        l << b;
    }
    return l;
}

// An invoice's head, its figures and the titles of its lines, `y` millimetres down its band.
QList<B> cabeceraFactura(double y) {
    QList<B> l;
    l << texto(QStringLiteral("Nº Factura:"), 0, y, 20, true)
      << valor(
             [](const DataSet &d) -> QString {
                 return d.value(QStringLiteral("NumFactura")).toString();
             },
             20, y, 25)
      << texto(QStringLiteral("Fecha:"), 50, y, 12, true)
      << valor(
             [](const DataSet &d) -> QString {
                 return d.value(QStringLiteral("FechaFactura"))
                     .toDate()
                     .toString(QStringLiteral("dd/MM/yyyy"));
             },
             62, y, 25)
      << texto(QStringLiteral("Tipo:"), 92, y, 10, true)
      << valor([](const DataSet &d) -> QString { return d.value(QStringLiteral("C")).toString(); },
               102, y, 30)
      << texto(QStringLiteral("Pagada:"), 140, y, 15, true)
      << valor(
             [](const DataSet &d) -> QString {
                 return d.value(QStringLiteral("Pagado")).toBool() ? QStringLiteral("Sí")
                                                                   : QStringLiteral("No");
             },
             155, y, 15);
    // The five figures sit in 36-millimetre columns with 1 millimetre between them, so at 0, 37,
    // 74, 111 and 148, with titles at y+5 and values at y+9. "Importe" is followed by the currency
    // from Moneda.
    const double ancho = 36;
    const QStringList titulos{QStringLiteral("Base"), QStringLiteral("Total IVA"),
                              QStringLiteral("Importe"), QStringLiteral("T. Euros"),
                              QStringLiteral("TOTAL")};
    const QList<std::function<QString(const DataSet &)>> cifras = {
        [](const DataSet &d) -> QString { return dinero(d, "Base"); },
        [](const DataSet &d) -> QString { return dinero(d, "TotalIva"); },
        [](const DataSet &d) -> QString {
            return dinero(d, "OtroImporte") + QLatin1Char(' ') +
                   d.value(QStringLiteral("Moneda")).toString();
        },
        [](const DataSet &d) -> QString { return dinero(d, "Euros"); },
        [](const DataSet &d) -> QString { return dinero(d, "APagar"); },
    };
    for (int i = 0; i < titulos.size(); ++i) {
        l << texto(titulos[i], i * (ancho + 1), y + 5, ancho, true, Qt::AlignRight)
          << valor(cifras[i], i * (ancho + 1), y + 9, ancho, Qt::AlignRight);
    }
    // These titles stand over the line columns that listado declares: date, then concept from 26
    // millimetres, then the amount aligned right.
    l << texto(QStringLiteral("Fecha"), 0, y + 15, 25, true)
      << texto(QStringLiteral("Concepto"), 26, y + 15, 100, true)
      << texto(QStringLiteral("Importe"), 130, y + 15, 0, true, Qt::AlignRight);
    return l;
}

} // namespace

// One group per invoice number. In client modes the client block prints once in the title and each
// invoice's head at 2. Otherwise every invoice carries its own client block at 2, 25 millimetres
// high, with the head below it at 30.
Listado TFormLFacturas::listado() const {
    Listado l;
    l.titulo = m_modo.tituloListado;
    l.fijarNumero(textoNumero());
    l.fijarDato(QStringLiteral("Importe:"), textoImporte());
    Listado::Grupo factura;
    factura.clave = V::deCampo(QStringLiteral("NumFactura"));
    if (m_modo.porCliente) {
        l.bloquesTitulo = bloqueCliente(0);
        factura.cabecera = cabeceraFactura(2);
    } else {
        factura.cabecera = bloqueCliente(2);
        factura.cabecera << cabeceraFactura(30);
    }
    l.grupos << factura;
    // Each invoice's head carries the titles of its lines.
    l.cabecerasColumnas = false;
    // An invoice without lines prints its head alone.
    l.esLinea = [](const DataSet &d) { return !d.value(QStringLiteral("Linea")).isNull(); };
    // Date and amount have fixed widths in millimetres, 26 and 40; the concept column is declared
    // with width 1.
    Listado::Columna &fecha = l.anadirColumna(QString(), V::deCampo(QStringLiteral("Fecha")), 26);
    fecha.medida = Listado::Columna::Medida::Milimetros;
    l.anadirColumna(QString(), V::deCampo(QStringLiteral("Concepto")), 1);
    Listado::Columna &importe = l.anadirColumna(
        QString(), V::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 40, Qt::AlignRight);
    importe.medida = Listado::Columna::Medida::Milimetros;
    // The sum of the invoices listed, those without lines too (which print no line and so
    // count in no total of the walk).
    if (!m_modo.porCliente && tabla()->isActive()) {
        // The figure is the APagar sum over the whole invoice table, formatted as money.
        Listado::LineaResumen totales;
        totales.etiqueta = QStringLiteral("Totales:");
        totales.valores << Listado::ValorResumen{
            Formato::formatFloat(Formato::kMoneda, tabla()->sum(QStringLiteral("APagar"))),
            std::nullopt, 2};
        l.resumen << totales;
    }
    // The footer's page text takes two numbers, as in "Página: 2/5".
    l.pie.empresa = Listado::rotuloEmpresa(false);
    l.pie.pagina = QStringLiteral("Página: %1/%2");
    return l;
}
