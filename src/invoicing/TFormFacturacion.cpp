/*
 * The invoices window, built on VentanaRegistro from the description that declaracion returns. It
 * manages invoices in facturas.DB with their lines in detalle.DB, kept as a detail of the current
 * invoice by NumFactura. seguirRegistro runs after every scroll, insert, cancel, refresh and post,
 * and reads the current invoice's state in the invoicing register. An emitted or cancelled invoice
 * has its fiscal widgets, line grid and calculate action locked, and its number kept in
 * m_numeroRegistrado, against which comprobarRegistro refuses edits to fiscal fields. Emitting,
 * cancelling, and printing an invoice not yet emitted all write to the register and then start a
 * silent sending of pending records through enviarRegistrosPendientes. Commands that act on the
 * current invoice first save the lines grid and then the invoice, and return when either save
 * fails.
 */
#include "invoicing/TFormFacturacion.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/PaginaGrafico.h"
#include "common/Programa.h"
#include "common/RejillaEdicion.h"
#include "invoicing/CalculoFactura.h"
#include "invoicing/ImpresionFactura.h"
#include "invoicing/RegistroFacturacion.h"
#include "invoicing/TFormEnvioRegistros.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The one-decimal display format given to the Euros total box.
const QString kUnDecimal = QStringLiteral("###,###,###,##0.0;-###,###,###,##0.0;0");
// The section of the configuration file with the widths of the lines grid.
const QString kSeccionAnchos = QStringLiteral("Width");

// The client columns. The filter's client list uses the first two, and the client search box on
// the edit page uses all four.
const QList<ColumnaRejilla> kColumnasCliente = {
    {QStringLiteral("Apellidos"), QStringLiteral("Nombre"), 250},
    {QStringLiteral("CIF"), QStringLiteral("CIF"), 90},
    {QStringLiteral("Ciudad"), QStringLiteral("Ciudad"), 120},
    {QStringLiteral("Provincia"), QStringLiteral("Provincia"), 100}};

// The second panel of the main window's status bar.
QLabel *panelEstado() {
    // Searches every top-level window for a label named BEEmpresa. Null when none exists, and
    // callers then skip the panel.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *l = w->findChild<QLabel *>(QStringLiteral("BEEmpresa")))
            return l;
    return nullptr;
}

// Falls back to PesetasPorEuro when there are no settings or the settings' rate is 0, so the euro
// fields never divide by a zero rate from the settings.
double cambioEmpresa() {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v && v->ajustes.cambio != 0 ? v->ajustes.cambio : PesetasPorEuro;
}

} // namespace

// The whole description is built on each call. Without a TDatos instance, the client filter list
// gets a null table.
DeclaracionVentana TFormFacturacion::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormFacturacion");
    v.titulo = QStringLiteral("Facturas");
    v.tabla = QStringLiteral("facturas.DB");
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Edicion, tituloPestana("Edición")},
                 {Pagina::Filtrar, tituloPestana("Filtrar")},
                 {Pagina::Buscar, tituloPestana("Buscar")},
                 {Pagina::Graficos, tituloPestana("Gráficos")}};
    // Nuevo and Eliminar keep action names of their own. The base class finds every action by
    // these names, and the constructor connects the extras by them.
    v.comandos = {
        {Comando::Nuevo, QStringLiteral("ActNuevoPorte"), QStringLiteral("Nueva factura"),
         QStringLiteral("Añade una nueva factura")},
        {Comando::Eliminar, QStringLiteral("ActEliminarPorte"), QStringLiteral("Eliminar factura"),
         QStringLiteral("Elimina la factura actual")},
        comandoEstandar(Comando::Lista, QStringLiteral("Lista según el filtro aplicado")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar")),
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar")),
        comandoEstandar(Comando::Graficos, QStringLiteral("Gráficos de decisión")),
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        {Comando::Calcular, QStringLiteral("ActCalcular"), QStringLiteral("Calcular factura"),
         QStringLiteral("Calcula la factura actual")},
        {Comando::Estado, QStringLiteral("ActCobrada"), QStringLiteral("Cobrada Sí"),
         QStringLiteral("Actualiza la factura actual (sus velmora) como cobrados")},
        {Comando::Imprimir, QStringLiteral("ActPrevisualizar"), QStringLiteral("Imprimir actual"),
         QStringLiteral("Imprime la factura actual")},
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    // These extras are connected to this window's slots in the constructor. Only one has a
    // shortcut.
    v.extras = {
        {QStringLiteral("ActImprimirEuros"),
         QStringLiteral("Imprimir en euros"),
         QStringLiteral("Imprime los importes sólo en euros"),
         QKeySequence(),
         {},
         false},
        {QStringLiteral("ActImprimirASobre"),
         QStringLiteral("Imprimir dirección en sobre"),
         QStringLiteral("Imprime la dirección del cliente de la factura actual a sobre"),
         QKeySequence(Qt::CTRL | Qt::Key_S),
         {},
         false},
        {QStringLiteral("ActImprimirListado"),
         QStringLiteral("Imprimir listado"),
         QStringLiteral("Imprime el listado según el filtro actual"),
         QKeySequence(),
         {},
         false},
        {QStringLiteral("ActEmitirFactura"),
         QStringLiteral("Emitir factura"),
         QStringLiteral("Registra la factura actual como emitida: ya no se podrá modificar"),
         QKeySequence(),
         {},
         false},
        {QStringLiteral("ActAnularFactura"),
         QStringLiteral("Anular factura"),
         QStringLiteral("Registra la anulación de la factura actual, ya emitida"),
         QKeySequence(),
         {},
         false},
        {QStringLiteral("ActRectificativa"),
         QStringLiteral("Factura rectificativa"),
         QStringLiteral("Crea una factura rectificativa de la factura actual, ya emitida"),
         QKeySequence(),
         {},
         false},
        {QStringLiteral("ActVerificarRegistro"),
         QStringLiteral("Verificar registro"),
         QStringLiteral("Comprueba las huellas y el encadenamiento del registro de facturación"),
         QKeySequence(),
         {},
         false},
    };
    // Thirteen commands and the search box take two rows of a usual screen.
    v.barra = {QStringLiteral("ActLista"),
               QStringLiteral("ActEdicion"),
               QStringLiteral("ActFiltrar"),
               QStringLiteral("ActBuscar"),
               QStringLiteral("ActGraficos"),
               QStringLiteral("ActQuitarFiltros"),
               QStringLiteral("\n"),
               QStringLiteral("ActImprimirListado"),
               QStringLiteral("ActPrevisualizar"),
               QStringLiteral("ActImprimirEuros"),
               QStringLiteral("ActCalcular"),
               QStringLiteral("ActCobrada"),
               QStringLiteral("ActImprimirASobre"),
               QStringLiteral("ActCerrar")};
    // "-" marks separators. The four register commands appear only in this menu, not on the
    // toolbar.
    v.fichero = {QStringLiteral("ActLista"),
                 QStringLiteral("ActEdicion"),
                 QStringLiteral("ActFiltrar"),
                 QStringLiteral("ActBuscar"),
                 QStringLiteral("ActGraficos"),
                 QStringLiteral("-"),
                 QStringLiteral("ActQuitarFiltros"),
                 QStringLiteral("ActPrevisualizar"),
                 QStringLiteral("ActImprimirEuros"),
                 QStringLiteral("ActImprimirASobre"),
                 QStringLiteral("-"),
                 QStringLiteral("ActCalcular"),
                 QStringLiteral("ActCobrada"),
                 QStringLiteral("-"),
                 QStringLiteral("ActEmitirFactura"),
                 QStringLiteral("ActAnularFactura"),
                 QStringLiteral("ActRectificativa"),
                 QStringLiteral("ActVerificarRegistro"),
                 QStringLiteral("-"),
                 QStringLiteral("ActCerrar")};
    // LCliente is the lookup field the constructor adds. It comes from the client table, not from
    // facturas.DB.
    v.columnas = {
        {QStringLiteral("NumFactura"), QStringLiteral("Nº Factura"), 80},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85},
        {QStringLiteral("LCliente"), QStringLiteral("Cliente"), 280},
        {QStringLiteral("APagar"), QStringLiteral("Importe total"), 100,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
        {QStringLiteral("Pagado"), QStringLiteral("Cobrado"), 60},
    };
    v.registro = QStringLiteral("factura");
    v.registroFemenino = true;
    v.ayudaValidar = QStringLiteral("Validar factura para actualizar datos");
    v.ayudaCancelar = QStringLiteral("Cancelar introducción de datos");
    // The client list keys on CIF, the field the client filter filters by.
    const DeclLista clientes{d ? d->TClientes : nullptr,
                             {kColumnasCliente[0], kColumnasCliente[1]},
                             QStringLiteral("CIF"),
                             20};
    DeclFiltro cobrada{DeclFiltro::Logico, QStringLiteral("Cobrada"), QStringLiteral("Pagado"),
                       QStringLiteral("Muestra todas las facturas pagadas sí/no")};
    cobrada.sinCorchetes = true;
    DeclFiltro periodo{DeclFiltro::Periodo,
                       QStringLiteral("Desde fecha:"),
                       QStringLiteral("Fecha"),
                       QStringLiteral("Muestra todos las facturas del período seleccionado"),
                       {},
                       false,
                       QStringLiteral("Hasta fecha:")};
    DeclFiltro cliente{DeclFiltro::Lista,
                       QStringLiteral("Cliente:"),
                       QStringLiteral("CIF"),
                       QStringLiteral("Muestra todas las facturas del cliente seleccionado"),
                       clientes,
                       true};
    cliente.sinCorchetes = true;
    DeclFiltro fecha{DeclFiltro::Fecha, QStringLiteral("Fecha:"), QStringLiteral("Fecha"),
                     QStringLiteral("Muestra todas las facturas con la fecha introducida")};
    fecha.sinCorchetes = true;
    v.filtros = {cobrada, periodo, cliente, fecha};
    v.ayudaAcumular = QStringLiteral("Active esta casilla para enlazar un filtro con otro");
    v.ayudaMostrarTotal =
        QStringLiteral("Verifique esta casilla para mostrar el importe total al filtrar");
    v.tituloBuscarPor = QStringLiteral("Buscar factura por:");
    v.tituloOrdenarPor = QStringLiteral("Ordenar facturas por");
    v.busquedas = {
        {DeclBusqueda::Mascara, QStringLiteral("Número:"), QStringLiteral("NumFactura"),
         QStringLiteral("Busca una factura por su número"),
         QStringLiteral("No se ha encontrado ninguna factura con ese número."), Mascaras::Factura},
        {DeclBusqueda::Fecha, QStringLiteral("Fecha:"), QStringLiteral("Fecha"),
         QStringLiteral("Busca una factura por su fecha"),
         QStringLiteral("No se ha encontrado ninguna factura con esa fecha.")},
    };
    v.ordenes = {
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), QStringLiteral("Fecha a buscar:")},
        {QStringLiteral("Número de factura"), QStringLiteral("NumFactura"),
         QStringLiteral("Nº a buscar:")},
        {QStringLiteral("CIF de cliente"), QStringLiteral("CIF"), QStringLiteral("CIF a buscar:")},
    };
    v.ordenInicial = 1;
    v.grafico = DeclGrafico{QStringLiteral("Fecha"),
                            {SerieGrafico{QStringLiteral("Importe"), QStringLiteral("APagar"), {}}},
                            QStringLiteral("FACTURACIÓN"),
                            QStringLiteral("Día")};
    // The total sums APagar over the invoices. With no filter it uses its own format and suffix.
    DeclTotal total =
        DeclTotal::importe(QStringLiteral("select *\nfrom facturas"), QStringLiteral("APagar"));
    total.limpiarSinMostrar = false;
    total.formatoSinFiltro = QStringLiteral("###,###,###,##0.00;(###,###,###,##0.00);0");
    total.sufijoSinFiltro = QStringLiteral(" Ptas.");
    v.total = total;
    v.textoSinFiltro = QStringLiteral("Todas (sin filtro)");
    v.descartarNuevoAlEliminar = true;
    v.textoClaveDuplicada =
        QStringLiteral("El número de factura ya existe, cámbielo y vuelva a intentarlo.");
    v.falloGrabarPlano = true;
    return v;
}

// Needs a TDatos instance, which is dereferenced here without a check. The lookup and calculated
// fields are added before the base class opens the table.
TFormFacturacion::TFormFacturacion(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    Connection *db = TDatos::instancia()->db;
    // LCliente shows the client's Apellidos found by CIF in cliente.DB. The list column, the
    // envelope prompt and calcularFactura's fallback read it.
    tabla()->addLookupField(LookupDef{QStringLiteral("LCliente"), QStringLiteral("CIF"),
                                      QStringLiteral("cliente.DB"), QStringLiteral("CIF"),
                                      QStringLiteral("Apellidos"), FieldType::Text, 255});
    // The amounts in euros of the printed invoice.
    for (const auto &[nombre, campo] : {std::pair{"BrutoE", "Tbruto"}, std::pair{"BaseE", "Base"},
                                        std::pair{"ImporteIVAE", "TotalIva"}}) {
        // Each euro field divides its peseta field by the company rate. For example, Base 1000
        // with a rate of 200 gives BaseE 5.
        const QString origen = QString::fromLatin1(campo);
        tabla()->addCalcField(QString::fromLatin1(nombre), FieldType::Number, 0,
                              [origen](const DataSet &d) {
                                  return QVariant(d.value(origen).toDouble() / cambioEmpresa());
                              });
    }
    // The lines follow the current invoice: the master source keeps detalle.DB on the
    // NumeroFactura index, restricted to the invoice's NumFactura.
    m_lineas = new Table(db, QStringLiteral("detalle.DB"), this);
    m_lineas->setIndexName(QStringLiteral("NumeroFactura"));
    m_lineas->setMasterSource(tabla(), QStringLiteral("NumFactura"));
    // ImporteEuros repeats Importe unchanged.
    m_lineas->addCalcField(
        QStringLiteral("ImporteEuros"), FieldType::Number, 0,
        [](const DataSet &d) { return QVariant(d.value(QStringLiteral("Importe")).toDouble()); });
    m_clientes = new Table(db, QStringLiteral("cliente.DB"), this);
    m_clientes->setIndexName(QStringLiteral("CIFCliente"));

    connect(accion(QStringLiteral("ActImprimirEuros")), &QAction::triggered, this,
            &TFormFacturacion::imprimirEuros);
    connect(accion(QStringLiteral("ActImprimirASobre")), &QAction::triggered, this,
            &TFormFacturacion::imprimirSobre);
    connect(accion(QStringLiteral("ActImprimirListado")), &QAction::triggered, this,
            &TFormFacturacion::imprimirListado);
    connect(accion(QStringLiteral("ActEmitirFactura")), &QAction::triggered, this,
            &TFormFacturacion::emitirFactura);
    connect(accion(QStringLiteral("ActAnularFactura")), &QAction::triggered, this,
            &TFormFacturacion::anularFactura);
    connect(accion(QStringLiteral("ActRectificativa")), &QAction::triggered, this,
            &TFormFacturacion::facturaRectificativa);
    connect(accion(QStringLiteral("ActVerificarRegistro")), &QAction::triggered, this,
            &TFormFacturacion::verificarRegistro);
    // The five events after which the current invoice, or its state in the register, may have
    // changed.
    for (auto senal : {&DataSet::afterScroll, &DataSet::afterInsert, &DataSet::afterCancel,
                       &DataSet::afterRefresh, &DataSet::afterPost})
        connect(tabla(), senal, this, &TFormFacturacion::seguirRegistro);

    // Defaults for a new invoice. Focus moves to the number box only once the edit page exists.
    connect(tabla(), &DataSet::afterInsert, this, [this] {
        tabla()->setValue(QStringLiteral("Fecha"), QDate::currentDate());
        tabla()->setValue(QStringLiteral("C"), QStringLiteral("T"));
        tabla()->setValue(QStringLiteral("Cambio"), 0.0);
        tabla()->setValue(QStringLiteral("Retencion"), 0.0);
        // Stored as "No" rather than empty, so the pending lists see a new invoice.
        tabla()->setValue(QStringLiteral("Pagado"), false);
        tabla()->setValue(QStringLiteral("Facturado"), false);
        if (m_numero)
            m_numero->setFocus();
    });
    connect(tabla(), &DataSet::afterScroll, this, &TFormFacturacion::seguirCliente);
    connect(tabla(), &DataSet::afterInsert, this, &TFormFacturacion::seguirCliente);
    connect(tabla(), &DataSet::afterCancel, this, &TFormFacturacion::seguirCliente);
    connect(tabla(), &DataSet::afterRefresh, this, &TFormFacturacion::seguirCliente);
    // Editing the client or the currency redraws the country and the other-currency label at once.
    // Field names are compared without regard to case.
    connect(tabla(), &DataSet::fieldChanged, this, [this](const QString &campo) {
        if (campo.compare(QLatin1String("CIF"), Qt::CaseInsensitive) == 0 ||
            campo.compare(QLatin1String("Moneda"), Qt::CaseInsensitive) == 0)
            seguirCliente();
    });
    // The chart title carries the filter text while the table is filtered.
    if (grafico())
        grafico()->setConstructorTitulo([this] {
            const QString filtro = tabla()->filtered() ? tabla()->filter() : QString();
            return filtro.isEmpty() ? QStringLiteral("FACTURACIÓN")
                                    : QStringLiteral("FACTURACIÓN - FILTRO: ") + filtro;
        });
}

// Opens this window's own tables and the shared ones that printing and calculation read, sets the
// chart's axis title from the company currency, and then brings the labels and the register lock
// up to date. Needs a ValoresPrincipales instance.
void TFormFacturacion::abrirTablas() {
    TDatos &d = *TDatos::instancia();
    m_clientes->open();
    m_lineas->open();
    d.TClientes->open();
    d.TPortes->open();
    d.TReportes->open();
    d.TViajes->open();
    if (grafico()) {
        const QString moneda = ValoresPrincipales::instancia()->ajustes.moneda;
        grafico()->setTituloEjeValores(QStringLiteral("Importe (") + moneda + QStringLiteral(")"));
    }
    seguirCliente();
    seguirRegistro();
}

// Builds the edit page. The members it sets (number, client, country, register label, lines grid,
// fiscal widgets) stay null until this runs, and the follow-up methods check them for that reason.
QWidget *TFormFacturacion::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));

    auto *cabecera = new QGridLayout;
    auto etiqueta = [&](const QString &texto, QWidget *buddy) {
        auto *l = new QLabel(texto, w);
        l->setBuddy(buddy);
        return l;
    };
    m_numero = new CajaDatos(w);
    m_numero->setObjectName(QStringLiteral("TxtNumFactura"));
    m_numero->enlazar(fuente(), QStringLiteral("NumFactura"), Mascaras::Factura);
    m_numero->setMaximumWidth(110);
    auto *tipo = new ListaValoresDatos({QStringLiteral("T"), QStringLiteral("ABONO"),
                                        QStringLiteral("FACTURA"), QStringLiteral("OTRO")},
                                       w);
    tipo->setObjectName(QStringLiteral("TxtC"));
    tipo->enlazar(fuente(), QStringLiteral("C"));
    auto *fecha = new CajaFechaDatos(w);
    fecha->setObjectName(QStringLiteral("TxtFecha"));
    fecha->enlazar(fuente(), QStringLiteral("Fecha"));
    fecha->setMaximumWidth(90);
    auto *contabilizada = new CasillaDatos(QStringLiteral("C&ontabilizada"), w);
    contabilizada->setObjectName(QStringLiteral("CBFacturado"));
    contabilizada->enlazar(fuente(), QStringLiteral("Facturado"));
    auto *cobradaCasilla = new CasillaDatos(QStringLiteral("C&obrada"), w);
    cobradaCasilla->setObjectName(QStringLiteral("CBPagado"));
    cobradaCasilla->enlazar(fuente(), QStringLiteral("Pagado"));
    // Always disabled: the paid flag changes only through the Cobrada command.
    cobradaCasilla->setEnabled(false);
    m_cliente = new ListaBusquedaDatos(w);
    m_cliente->setObjectName(QStringLiteral("TxtCliente"));
    m_cliente->setLista(m_clientes, kColumnasCliente, QStringLiteral("CIF"), 20);
    m_cliente->enlazar(fuente(), QStringLiteral("CIF"));
    m_pais = new QLabel(w);
    m_pais->setObjectName(QStringLiteral("LPais"));
    m_estadoRegistro = new QLabel(w);
    m_estadoRegistro->setObjectName(QStringLiteral("LEstadoRegistro"));
    // Shows EMITIDA or ANULADA, as seguirRegistro sets it, and is empty otherwise.
    m_estadoRegistro->setStyleSheet(QStringLiteral("font-weight: bold; color: #8b0000;"));

    cabecera->addWidget(etiqueta(QStringLiteral("&Nº Factura"), m_numero), 0, 0);
    cabecera->addWidget(m_numero, 0, 1);
    cabecera->addWidget(etiqueta(QStringLiteral("Tipo"), tipo), 0, 2);
    cabecera->addWidget(tipo, 0, 3);
    cabecera->addWidget(etiqueta(QStringLiteral("&Fecha"), fecha), 0, 4);
    cabecera->addWidget(fecha, 0, 5);
    cabecera->addWidget(contabilizada, 0, 6);
    cabecera->addWidget(cobradaCasilla, 0, 7);
    cabecera->addWidget(etiqueta(QStringLiteral("Cli&ente"), m_cliente), 1, 0);
    cabecera->addWidget(m_cliente, 1, 1, 1, 5);
    cabecera->addWidget(new QLabel(QStringLiteral("País:"), w), 1, 6);
    cabecera->addWidget(m_pais, 1, 7);
    cabecera->addWidget(m_estadoRegistro, 0, 8, 2, 1);
    cabecera->setColumnStretch(8, 1);

    const QList<ColumnaEdicion> columnas = {
        {QStringLiteral("IDPorte"), QStringLiteral("Porte"), 60},
        {QStringLiteral("IDReporte"), QStringLiteral("Reporte"), 60},
        {QStringLiteral("NumPorte"), QStringLiteral("Número"), 80},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85},
        {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 420},
        {QStringLiteral("Importe"),
         QStringLiteral("Importe"),
         100,
         true,
         {},
         false,
         Formato::kMoneda},
    };
    // The lines grid adds rows under the invoice's NumFactura and refuses to add before the
    // invoice exists. Its column widths are stored under kSeccionAnchos.
    m_rejillaLineas = crearRejillaLineas(
        m_lineas, columnas,
        ayudasMovimiento(QStringLiteral("concepto"))
            << QStringLiteral("Nuevo concepto") << QStringLiteral("Eliminar concepto")
            << QStringLiteral("Validar concepto") << QStringLiteral("Cancelar edición"),
        QStringLiteral("NumFactura"), QStringLiteral("NumFactura"),
        QStringLiteral("Antes de añadir conceptos debe añadir la factura."), kSeccionAnchos, w);
    // Wraps the grid's own pre-add check. An emitted invoice refuses new lines first, and
    // otherwise the earlier hook decides; with no earlier hook, adding is allowed.
    const auto alAnadirLinea = m_rejillaLineas->antesDeAnadir;
    m_rejillaLineas->antesDeAnadir = [this, alAnadirLinea] {
        if (facturaRegistrada()) {
            msInfo(QStringLiteral("La factura está emitida: no se le pueden añadir conceptos."));
            return false;
        }
        return !alAnadirLinea || alAnadirLinea();
    };
    auto *calcularBoton = new QPushButton(QStringLiteral("Calcular factura"), w);
    calcularBoton->setObjectName(QStringLiteral("BCalcular"));
    calcularBoton->setToolTip(QStringLiteral("Calcula la factura actual"));
    connect(calcularBoton, &QPushButton::clicked, this, &TFormFacturacion::calcularFactura);

    // The totals: editable boxes on the invoice.
    auto *totales = new QGridLayout;
    // Builds one amount box bound to a field, with an object name of "Txt" and the field name.
    auto importe = [&](const QString &campo, const QString &formato, const QString &ayuda) {
        auto *c = new CajaImporteDatos(w);
        c->setObjectName(QStringLiteral("Txt") + campo);
        c->enlazar(fuente(), campo, formato);
        c->setToolTip(ayuda);
        c->setMaximumWidth(130);
        return c;
    };
    auto *iva = importe(QStringLiteral("Iva"), QString(), QStringLiteral("Porcentaje de IVA"));
    auto *cambio =
        importe(QStringLiteral("Cambio"), QString(), QStringLiteral("Cambio respecto al EURO"));
    auto *moneda = new CajaDatos(w);
    moneda->setObjectName(QStringLiteral("TxtMoneda"));
    moneda->enlazar(fuente(), QStringLiteral("Moneda"));
    moneda->setToolTip(QStringLiteral("Nombre de la moneda si no es la peseta"));
    moneda->setMaximumWidth(130);
    auto *bruto = importe(QStringLiteral("Tbruto"), Formato::kMoneda, QString());
    auto *base = importe(QStringLiteral("Base"), Formato::kMoneda, QString());
    auto *totalIva = importe(QStringLiteral("TotalIva"), Formato::kMoneda, QString());
    auto *otro = importe(QStringLiteral("OtroImporte"), Formato::kMoneda,
                         QStringLiteral("Importe total de la factura en la moneda introducida"));
    auto *euros = importe(QStringLiteral("Euros"), kUnDecimal,
                          QStringLiteral("Importe total de la factura en euros"));
    m_etiquetaOtro = new QLabel(w);
    m_etiquetaOtro->setObjectName(QStringLiteral("LOtroImporte"));
    // Updates the label while the currency is typed. seguirCliente resets it from the stored value
    // after each move.
    connect(moneda, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_etiquetaOtro->setText(QStringLiteral("A pagar (") + t + QStringLiteral("):"));
    });
    totales->addWidget(etiqueta(QStringLiteral("% &IVA"), iva), 0, 0);
    totales->addWidget(iva, 0, 1);
    totales->addWidget(etiqueta(QStringLiteral("&Cambio"), cambio), 1, 0);
    totales->addWidget(cambio, 1, 1);
    totales->addWidget(etiqueta(QStringLiteral("&Moneda"), moneda), 2, 0);
    totales->addWidget(moneda, 2, 1);
    totales->addWidget(etiqueta(QStringLiteral("Bruto"), bruto), 0, 2);
    totales->addWidget(bruto, 0, 3);
    totales->addWidget(etiqueta(QStringLiteral("Base"), base), 1, 2);
    totales->addWidget(base, 1, 3);
    totales->addWidget(etiqueta(QStringLiteral("Importe I.V.A."), totalIva), 2, 2);
    totales->addWidget(totalIva, 2, 3);
    totales->addWidget(m_etiquetaOtro, 0, 4);
    totales->addWidget(otro, 0, 5);
    totales->addWidget(etiqueta(QStringLiteral("Importe total:"), euros), 1, 4);
    totales->addWidget(euros, 1, 5);
    totales->setColumnStretch(6, 1);
    // The widgets seguirRegistro disables on a registered invoice. The Contabilizada and Cobrada
    // boxes are left out, so booking and collecting stay possible.
    m_fiscales = {m_numero, tipo,  fecha, m_cliente, calcularBoton, iva,  cambio,
                  moneda,   bruto, base,  totalIva,  otro,          euros};

    auto *barraLineas = new QHBoxLayout;
    barraLineas->addWidget(calcularBoton);
    barraLineas->addStretch();

    auto *capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addLayout(cabecera);
    capa->addLayout(barraLineas);
    capa->addWidget(m_rejillaLineas, 1);
    capa->addLayout(totales);
    // The edit page may be built after abrirTablas has run, so the labels and lock are brought up
    // to date here too.
    seguirCliente();
    seguirRegistro();
    return w;
}

// The clients table follows the invoice's client, and the labels show its country and the
// other currency's name.
void TFormFacturacion::seguirCliente() {
    // m_pais and m_etiquetaOtro are created together, so this one check covers both. Before the
    // edit page exists, there is nothing to show.
    if (!m_pais)
        return;
    QString pais;
    try {
        const QVariant cif =
            tabla()->isActive() ? tabla()->value(QStringLiteral("CIF")) : QVariant();
        // locate moves m_clientes to the invoice's client. A StoreError is swallowed and the
        // country stays empty.
        if (m_clientes->isActive() && !cif.isNull() &&
            m_clientes->locate(QStringLiteral("CIF"), cif))
            pais = m_clientes->value(QStringLiteral("Pais")).toString();
    } catch (const StoreError &) {
    }
    m_pais->setText(pais);
    const QString moneda =
        tabla()->isActive() ? tabla()->value(QStringLiteral("Moneda")).toString() : QString();
    m_etiquetaOtro->setText(QStringLiteral("A pagar (") + moneda + QStringLiteral("):"));
}

QString TFormFacturacion::textoPais() const {
    return m_pais ? m_pais->text() : QString();
}

QString TFormFacturacion::etiquetaOtroImporte() const {
    return m_etiquetaOtro ? m_etiquetaOtro->text() : QString();
}

// True when there is no lines grid yet, so callers go on to save the invoice itself.
bool TFormFacturacion::grabarDetalles() {
    return !m_rejillaLineas || m_rejillaLineas->grabar();
}

void TFormFacturacion::calcularFactura() {
    // The lines and the invoice are saved first, because the calculation reads them from the
    // database, not from the window.
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    if (facturaRegistrada()) {
        msAtencion(QStringLiteral("La factura nº: %1 está emitida: no se puede volver a calcular. "
                                  "Para corregirla haga una factura rectificativa, o anúlela.")
                       .arg(tabla()->value(QStringLiteral("NumFactura")).toString().trimmed()));
        return;
    }
    const QString numero = tabla()->value(QStringLiteral("NumFactura")).toString();
    // The client name comes from the search box when the edit page exists, otherwise from the
    // lookup field.
    const QString cliente = m_cliente ? m_cliente->textoMostrado()
                                      : tabla()->value(QStringLiteral("LCliente")).toString();
    ResultadoFactura r;
    try {
        r = CalculoFactura(*tabla()->connection()).calcular(numero, cliente);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // The calculation writes through the connection, so both cursors are refreshed to show its
    // results before the warnings appear.
    tabla()->refresh();
    m_lineas->refresh();
    for (const QString &aviso : r.avisos)
        msAtencion(aviso);
    if (r.reportesSinMatricula)
        msInfo(QStringLiteral("Existen reportes sin matrícula."));
}

// The panel is cleared first, so an old count does not remain after a cancelled or failed run.
void TFormFacturacion::cobrada() {
    QLabel *panel = panelEstado();
    if (panel)
        panel->clear();
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    const QString numero = tabla()->value(QStringLiteral("NumFactura")).toString();
    // An invoice already paid asks twice before it is marked again.
    if (tabla()->value(QStringLiteral("Pagado")).toBool() &&
        !msSi(QStringLiteral("Atención la factura nº: ") + numero +
              QStringLiteral(" ya ha sido cobrada.\r\r¿Desea volver a actualizar la factura, sus "
                             "velmora como cobrados?")))
        return;
    if (!msSi(QStringLiteral("Está seguro que desea actualizar la factura nº: ") + numero +
              QStringLiteral(" y sus velmora como cobrados?")))
        return;
    Cobro c;
    try {
        c = cobrarFactura(*tabla()->connection(), numero);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    tabla()->refresh();
    m_lineas->refresh();
    // The panel reports how many porte and reporte rows cobrarFactura changed.
    if (panel)
        panel->setText(
            QStringLiteral("%1 Portes y %2 Reportes actualizados").arg(c.portes).arg(c.reportes));
}

// Empty when a save fails or there is no invoice. Saving first makes the printout match what is
// stored.
QString TFormFacturacion::facturaAImprimir() {
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return QString();
    return tabla()->value(QStringLiteral("NumFactura")).toString();
}

// The invoice is read with cursors of its own: the list keeps its filter and order, and the
// invoice printed stays the current one.
void TFormFacturacion::imprimir() {
    const QString numero = facturaAImprimir();
    if (numero.isEmpty() || !emitidaParaImprimir(numero))
        return;
    ImpresionFactura impresion(tabla()->connection(), numero);
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    // Plain-paper layout only when the setting is exactly 1.
    const bool blanco = v && v->ajustes.facturaPapelBlanco == 1;
    MotorListado(impresion.factura(blanco), impresion.lineas()).previsualizarSegunAjustes(this);
}

void TFormFacturacion::imprimirEuros() {
    const QString numero = facturaAImprimir();
    if (numero.isEmpty() || !emitidaParaImprimir(numero))
        return;
    ImpresionFactura impresion(tabla()->connection(), numero);
    MotorListado(impresion.facturaEuros(), impresion.lineas()).previsualizarSegunAjustes(this);
}

// The envelope needs no emitted invoice. The user confirms with the envelope loaded, and a missing
// client ends with a message.
void TFormFacturacion::imprimirSobre() {
    const QString numero = facturaAImprimir();
    if (numero.isEmpty())
        return;
    if (!ServicioMensajes::actual().mostrar(
            TipoMensaje::Informacion, QStringLiteral("Información"),
            QStringLiteral("Se va a imprimir la dirección del cliente:\r\r") +
                tabla()->value(QStringLiteral("LCliente")).toString() +
                QStringLiteral("\r\r  · Inserte un sobre en la impresora y pulse Aceptar."),
            Botones::AceptarCancelar))
        return;
    ImpresionFactura impresion(tabla()->connection(), numero);
    if (!impresion.tieneCliente()) {
        msInfo(QStringLiteral("No se encuentra el cliente de la factura: no se imprime el sobre."));
        return;
    }
    MotorListado motor(ImpresionFactura::sobre(impresion.lineasSobre()), nullptr);
    // The envelope goes straight to the printer; without one, to a PDF file if the user wants.
    const QPrinterInfo impresora = QPrinterInfo::defaultPrinter().isNull()
                                       ? QPrinterInfo::availablePrinters().value(0)
                                       : QPrinterInfo::defaultPrinter();
    if (impresora.isNull()) {
        if (!msSi(QStringLiteral("No hay ninguna impresora disponible en este equipo.\r\r¿Desea "
                                 "guardar el sobre como documento PDF?")))
            return;
        // m_elegirPdf, when set, replaces the file dialog. An empty path cancels.
        QString ruta =
            m_elegirPdf
                ? m_elegirPdf()
                : QFileDialog::getSaveFileName(this, QStringLiteral("Guardar el sobre como PDF"),
                                               QStringLiteral("sobre.pdf"),
                                               QStringLiteral("Documentos PDF (*.pdf)"));
        if (ruta.isEmpty())
            return;
        // For example, "sobre" becomes "sobre.pdf", while "sobre.PDF" is kept as typed.
        if (!ruta.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            ruta += QStringLiteral(".pdf");
        if (!motor.guardarPdf(ruta))
            msError(QStringLiteral("No se ha podido guardar el fichero %1.").arg(ruta));
        return;
    }
    QPrinter printer(impresora, QPrinter::HighResolution);
    if (!motor.imprimir(&printer))
        msError(QStringLiteral("No se ha podido imprimir el sobre en la impresora %1.")
                    .arg(impresora.printerName()));
}

void TFormFacturacion::imprimirListado() {
    if (!grabarDetalles() || !grabar() || !tabla()->isActive())
        return;
    // The listing reads the window's own table, so the current filter and order apply. An empty
    // table is not refused.
    MotorListado(ImpresionFactura::listadoFacturas(), tabla()).previsualizarSegunAjustes(this);
}

QString TFormFacturacion::preguntaEliminar() const {
    return QStringLiteral("¿Está seguro que desea eliminar la factura nº: [") +
           tabla()->value(QStringLiteral("NumFactura")).toString() + QStringLiteral("] ?");
}

void TFormFacturacion::eliminarRegistro() {
    // Pending edits on the lines and the invoice are dropped before eliminarFactura works through
    // the connection.
    if (m_lineas->isEditing())
        m_lineas->cancel();
    if (tabla()->isEditing())
        tabla()->cancel();
    eliminarFactura(*tabla()->connection(), *tabla());
}

void TFormFacturacion::closeEvent(QCloseEvent *e) {
    // The base class may refuse to close. Widths are saved and tables closed only once it accepts.
    VentanaRegistro::closeEvent(e);
    if (!e->isAccepted())
        return;
    if (m_rejillaLineas)
        m_rejillaLineas->guardarAnchos();
    m_lineas->close();
    m_clientes->close();
}

bool TFormFacturacion::puedeEliminar() {
    // Lets the base class delete only invoices the register does not know.
    if (!facturaRegistrada())
        return true;
    msAtencion(QStringLiteral("La factura nº: %1 está emitida y registrada: no se puede eliminar. "
                              "Para dejarla sin efecto use \"Anular factura\".")
                   .arg(tabla()->value(QStringLiteral("NumFactura")).toString().trimmed()));
    return false;
}

// Booking and collecting an issued invoice stay open; its fiscal data do not.
void TFormFacturacion::comprobarRegistro() {
    // Runs only when the current invoice is registered and being edited. Inserting a new invoice
    // is never checked.
    if (m_numeroRegistrado.isEmpty() || tabla()->state() != DataSet::Edit)
        return;
    static const QStringList fiscales{
        QStringLiteral("NumFactura"),  QStringLiteral("Fecha"),      QStringLiteral("C"),
        QStringLiteral("CIF"),         QStringLiteral("Tbruto"),     QStringLiteral("Dto"),
        QStringLiteral("Base"),        QStringLiteral("Iva"),        QStringLiteral("TotalIva"),
        QStringLiteral("TotalRecibo"), QStringLiteral("Acuenta"),    QStringLiteral("Retencion"),
        QStringLiteral("APagar"),      QStringLiteral("Euros"),      QStringLiteral("Moneda"),
        QStringLiteral("Cambio"),      QStringLiteral("OtroImporte")};
    const TableDef *def = Schema::find(QStringLiteral("facturas.DB"));
    // Reads the stored fiscal fields of the registered number, so a change of NumFactura is also
    // caught. When no stored row is found, the check passes.
    Statement st(*tabla()->connection(),
                 QStringLiteral("SELECT %1 FROM facturas WHERE NumFactura = ?")
                     .arg(fiscales.join(QStringLiteral(", "))));
    st.bind(1, m_numeroRegistrado);
    if (!st.step())
        return;
    for (int i = 0; i < fiscales.size(); ++i) {
        const FieldDef *f = def->field(fiscales[i]);
        const QVariant guardado = st.columnAs(i, f->type);
        const QVariant actual = tabla()->value(fiscales[i]);
        // Numbers must match in value and in nullness, so a stored null against 0 counts as a
        // change. Dates are compared as dates, and everything else as text.
        const bool igual = f->isNumeric() ? guardado.toDouble() == actual.toDouble() &&
                                                guardado.isNull() == actual.isNull()
                           : f->type == FieldType::Date ? guardado.toDate() == actual.toDate()
                                                        : guardado.toString() == actual.toString();
        // The first difference throws, which the caller is expected to treat as a refused save.
        if (!igual)
            throw StoreError(StoreError::InvalidValue,
                             QStringLiteral("La factura nº: %1 está emitida y registrada: sus "
                                            "datos fiscales no se pueden modificar. Para "
                                            "corregirla haga una factura rectificativa, o "
                                            "anúlela.")
                                 .arg(m_numeroRegistrado.trimmed()));
    }
}

QString TFormFacturacion::nifEmpresa() const {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v ? v->ajustes.cif.trimmed() : QString();
}

// False when there is no open connection or the register settings cannot be read.
bool TFormFacturacion::registroActivo() const {
    Connection *db = tabla()->connection();
    if (!db || !db->isOpen())
        return false;
    try {
        return RegistroFacturacion(*db).ajustes().activo;
    } catch (const StoreError &) {
        return false;
    }
}

bool TFormFacturacion::facturaRegistrada() const {
    // An invoice being inserted is never registered. Read errors count as not registered, so they
    // do not block.
    if (!tabla()->isActive() || tabla()->isEmpty() || tabla()->state() == DataSet::Insert)
        return false;
    try {
        return RegistroFacturacion(*tabla()->connection())
                   .estado(tabla()->value(QStringLiteral("NumFactura")).toString()) !=
               EstadoRegistro::SinRegistro;
    } catch (const StoreError &) {
        return false;
    }
}

void TFormFacturacion::seguirRegistro() {
    if (!tabla()->isActive())
        return;
    bool hayRegistro = false;
    try {
        hayRegistro = RegistroFacturacion(*tabla()->connection()).existe();
    } catch (const StoreError &) {
    }
    // The four register commands are hidden for companies without a register.
    for (const char *n :
         {"ActEmitirFactura", "ActAnularFactura", "ActRectificativa", "ActVerificarRegistro"})
        accion(QString::fromLatin1(n))->setVisible(hayRegistro);
    EstadoRegistro estado = EstadoRegistro::SinRegistro;
    // Without a register, or on an empty table or a new invoice, the state stays SinRegistro and
    // nothing is locked.
    if (hayRegistro && !tabla()->isEmpty() && tabla()->state() != DataSet::Insert) {
        try {
            estado = RegistroFacturacion(*tabla()->connection())
                         .estado(tabla()->value(QStringLiteral("NumFactura")).toString());
        } catch (const StoreError &) {
        }
    }
    const bool bloqueada = estado != EstadoRegistro::SinRegistro;
    // Kept for comprobarRegistro. It is cleared whenever the current invoice is not locked.
    m_numeroRegistrado =
        bloqueada ? tabla()->value(QStringLiteral("NumFactura")).toString() : QString();
    // Anular and Rectificativa need Emitida. A cancelled invoice is locked but offers neither.
    accion(QStringLiteral("ActEmitirFactura"))->setEnabled(!bloqueada);
    accion(QStringLiteral("ActAnularFactura"))->setEnabled(estado == EstadoRegistro::Emitida);
    accion(QStringLiteral("ActRectificativa"))->setEnabled(estado == EstadoRegistro::Emitida);
    accion(QStringLiteral("ActCalcular"))->setEnabled(!bloqueada);
    if (m_estadoRegistro)
        m_estadoRegistro->setText(estado == EstadoRegistro::Emitida   ? QStringLiteral("EMITIDA")
                                  : estado == EstadoRegistro::Anulada ? QStringLiteral("ANULADA")
                                                                      : QString());
    for (QWidget *w : std::as_const(m_fiscales))
        w->setEnabled(!bloqueada);
    if (m_rejillaLineas) {
        // The grid's edit triggers and navigator follow the same lock as the header widgets.
        m_rejillaLineas->vista()->setEditTriggers(
            bloqueada ? QAbstractItemView::NoEditTriggers
                      : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
        m_rejillaLineas->navegador()->setEnabled(!bloqueada);
    }
}

// True lets printing go on: when the register is off, the invoice is already registered, or the
// invoice is dated before the register began. Otherwise printing waits on emission.
bool TFormFacturacion::emitidaParaImprimir(const QString &numero) {
    if (!registroActivo() || facturaRegistrada())
        return true;
    RegistroFacturacion registro(*tabla()->connection());
    const AjustesRegistro a = registro.ajustes();
    const QDate fecha = tabla()->value(QStringLiteral("Fecha")).toDate();
    // For example, an invoice dated the day before a.inicio prints without being emitted. An
    // invalid date on either side skips this exemption.
    if (a.inicio.isValid() && fecha.isValid() && fecha < a.inicio)
        return true; // dated before the register began
    if (!msSi(QStringLiteral("La factura nº: %1 no está emitida.\r\rAntes de imprimirla debe "
                             "emitirse: se registra y ya no se podrá modificar ni eliminar.\r\r"
                             "¿Desea emitirla ahora?")
                  .arg(numero.trimmed())))
        return false;
    // The reason an invoice cannot be emitted is checked only after the user agrees, and it stops
    // printing.
    const QString motivo = registro.motivoNoEmitible(numero, nifEmpresa());
    if (!motivo.isEmpty()) {
        msAtencion(motivo);
        return false;
    }
    try {
        registro.emitir(numero, nifEmpresa());
    } catch (const StoreError &e) {
        msError(e.message());
        return false;
    }
    // The window is locked before the silent sending starts. Printing goes on whether or not a
    // sending starts.
    seguirRegistro();
    enviarRegistrosPendientes(*tabla()->connection(), this, MotivoEnvio::TrasRegistrar);
    return true;
}

// Order: save, check that the invoice can be emitted, confirm, emit, lock the window, start the
// silent sending, then report.
void TFormFacturacion::emitirFactura() {
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    const QString numero = tabla()->value(QStringLiteral("NumFactura")).toString();
    RegistroFacturacion registro(*tabla()->connection());
    const QString motivo = registro.motivoNoEmitible(numero, nifEmpresa());
    if (!motivo.isEmpty()) {
        msAtencion(motivo);
        return;
    }
    if (!msSi(QStringLiteral("Se va a emitir la factura nº: %1.\r\rUna vez emitida queda "
                             "registrada y no se podrá modificar ni eliminar.\r\r¿Desea "
                             "continuar?")
                  .arg(numero.trimmed())))
        return;
    try {
        registro.emitir(numero, nifEmpresa());
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    seguirRegistro();
    enviarRegistrosPendientes(*tabla()->connection(), this, MotivoEnvio::TrasRegistrar);
    msInfo(QStringLiteral("La factura nº: %1 ha sido emitida y registrada.").arg(numero.trimmed()));
}

void TFormFacturacion::anularFactura() {
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    const QString numero = tabla()->value(QStringLiteral("NumFactura")).toString().trimmed();
    RegistroFacturacion registro(*tabla()->connection());
    // Only an emitted invoice can be cancelled. A cancelled one and an unregistered one get
    // different messages.
    if (registro.estado(numero) != EstadoRegistro::Emitida) {
        msAtencion(registro.estado(numero) == EstadoRegistro::Anulada
                       ? QStringLiteral("La factura nº: %1 ya está anulada.").arg(numero)
                       : QStringLiteral("La factura nº: %1 no está emitida: no hay nada que "
                                        "anular.")
                             .arg(numero));
        return;
    }
    if (!msSi(QStringLiteral("Se va a registrar la anulación de la factura nº: %1.\r\rLa "
                             "anulación no se puede deshacer. ¿Desea continuar?")
                  .arg(numero)))
        return;
    try {
        registro.anular(numero, nifEmpresa());
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    seguirRegistro();
    enviarRegistrosPendientes(*tabla()->connection(), this, MotivoEnvio::TrasRegistrar);
    msInfo(QStringLiteral("La anulación de la factura nº: %1 ha sido registrada.").arg(numero));
}

void TFormFacturacion::facturaRectificativa() {
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    const QString original = tabla()->value(QStringLiteral("NumFactura")).toString().trimmed();
    RegistroFacturacion registro(*tabla()->connection());
    if (registro.estado(original) != EstadoRegistro::Emitida) {
        msAtencion(QStringLiteral("Sólo se rectifica una factura emitida y no anulada: la "
                                  "factura nº: %1 no lo está.")
                       .arg(original));
        return;
    }
    // An empty number or a cancelled dialog stops before anything is written.
    const std::optional<QString> nueva = pedirTexto(
        QStringLiteral("Factura rectificativa..."),
        QStringLiteral("Número de la factura rectificativa de la factura nº: %1").arg(original));
    if (!nueva || nueva->trimmed().isEmpty())
        return;
    const std::optional<QString> tipo =
        pedirTexto(QStringLiteral("Factura rectificativa..."),
                   QStringLiteral("Tipo de factura rectificativa:\r\r") +
                       RegistroFacturacion::tiposRectificativa().join(QStringLiteral("\r")),
                   QStringLiteral("R1"));
    if (!tipo)
        return;
    const bool sustitucion =
        msSi(QStringLiteral("¿Rectificar por sustitución?\r\r  · Sí: la rectificativa lleva la "
                            "factura entera, corregida.\r  · No: por diferencias, lleva sólo lo "
                            "que cambia (en negativo lo que se quita)."));
    try {
        // The type is cut to two upper-case characters. For example, " r4 other" becomes "R4", and
        // the default is "R1".
        registro.crearRectificativa(original, *nueva, tipo->trimmed().left(2).toUpper(),
                                    sustitucion);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // After the refresh the cursor moves to the new invoice, and the edit page opens so its lines
    // can be corrected, calculated and emitted.
    tabla()->refresh();
    tabla()->locate(QStringLiteral("NumFactura"), nueva->trimmed());
    m_lineas->refresh();
    mostrarPagina(Pagina::Edicion);
    msInfo(QStringLiteral("Se ha creado la factura rectificativa nº: %1 de la factura nº: %2.\r\r"
                          "Corrija sus conceptos, pulse \"Calcular factura\" y emítala.")
               .arg(nueva->trimmed(), original));
}

void TFormFacturacion::verificarRegistro() {
    ComprobacionRegistro c;
    try {
        // On a connection of its own: it reads what another program may have written since.
        c = RegistroFacturacion::verificarAparte(tabla()->connection()->databaseFile(),
                                                 tabla()->connection()->serverParams());
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // A register that checks out is reported as information, and a failed check as an error, both
    // with the check's own text.
    if (c.correcta())
        msInfo(c.texto());
    else
        msError(c.texto());
}
