/*
 * Builds the trucks-and-trailers record window on camiones.DB. declaracion() gives VentanaRegistro
 * the pages, the commands, filters by type and ITV period, the searches and the orders. The
 * constructor adds detail tables: insurance and tyre changes, tied to the current truck by
 * Matricula through setMasterSource; drivers, for the driver lookup; and a query used for
 * printing. The edit page puts the truck's fields above tabs for editable insurance lines,
 * expenses summed per type, and tyre changes. Moving to another truck, refreshing or posting
 * re-reads the expenses and clears the insurance total until "Calcular totales" is run again. Tyre
 * changes are added or finished in TFormCambioNeumaticosG, which receives the mode and plate
 * through ValoresPrincipales. Starting a new truck and printing save pending insurance lines
 * first; a delete cancels an insurance edit still pending.
 */
#include "fleet/TFormCamiones.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/ModeloRegistros.h"
#include "common/MotorListado.h"
#include "common/RejillaEdicion.h"
#include "common/TextoCampo.h"
#include "fleet/Camiones.h"
#include "fleet/TFormCambioNeumaticosG.h"
#include "store/DataSource.h"
#include "store/Dates.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Used both by the Tipo filter and by the Tipo list on the edit page, so the filter offers exactly
// the values that can be stored.
const QStringList kTipos = {QStringLiteral("Cabeza"), QStringLiteral("Remolque")};
// Shared by the total's label and its value, so both show the same help.
const QString kAyudaTotal = QStringLiteral("Total gastos de seguros del camión actual");

} // namespace

// Static because its result feeds the VentanaRegistro base before the object exists. With no
// TDatos instance, the plate search list gets no table.
DeclaracionVentana TFormCamiones::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormCamiones");
    v.titulo = QStringLiteral("Camiones/Remolques");
    v.tabla = QStringLiteral("camiones.DB");
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Edicion, tituloPestana("Edición")},
                 {Pagina::Filtrar, tituloPestana("Filtrar")},
                 {Pagina::Buscar, tituloPestana("Buscar/Ordenar")}};
    v.comandos = {
        {Comando::Nuevo, QStringLiteral("ActNuevo"), QStringLiteral("Nuevo camión"),
         QStringLiteral("Añade un nuevo camión")},
        {Comando::Eliminar, QStringLiteral("ActEliminar"), QStringLiteral("Eliminar camión"),
         QStringLiteral("Elimina el camión actual")},
        comandoEstandar(Comando::Lista, QStringLiteral("Lista")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar ")),
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar")),
        {Comando::Calcular, QStringLiteral("ActCalcular"), QStringLiteral("Calcular totales"),
         QStringLiteral("Calcula los totales de gastos")},
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el listado")),
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    // Toolbar and "Fichero" menu are given explicitly as action names, with "-" marking a
    // separator in the menu.
    v.barra = {QStringLiteral("ActLista"),         QStringLiteral("ActEdicion"),
               QStringLiteral("ActFiltrar"),       QStringLiteral("ActBuscar"),
               QStringLiteral("ActPrevisualizar"), QStringLiteral("ActCalcular"),
               QStringLiteral("ActQuitarFiltros"), QStringLiteral("ActCerrar")};
    v.fichero = {QStringLiteral("ActNuevo"),    QStringLiteral("-"),
                 QStringLiteral("ActLista"),    QStringLiteral("ActEdicion"),
                 QStringLiteral("ActFiltrar"),  QStringLiteral("ActBuscar"),
                 QStringLiteral("-"),           QStringLiteral("ActPrevisualizar"),
                 QStringLiteral("ActCalcular"), QStringLiteral("ActQuitarFiltros"),
                 QStringLiteral("-"),           QStringLiteral("ActCerrar")};
    v.columnas = {
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 90},
        {QStringLiteral("CIF"), QStringLiteral("CIF Camionero"), 100},
        {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 200},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 80},
        {QStringLiteral("FechaITV"), QStringLiteral("Fecha ITV"), 85},
    };
    v.seccionRejilla = QStringLiteral("Tabla Camiones");
    v.registro = QStringLiteral("camión");
    v.ayudaValidar = QStringLiteral("Validar camión para actualizar datos");
    v.ayudaCancelar = QStringLiteral("Cancelar introducción de datos");
    v.botonesLista = QList<DeclBoton>{};
    // Two filters: one picks a value from kTipos for Tipo, the other takes a from/to period on
    // FechaITV.
    DeclFiltro tipo{DeclFiltro::Valores, QStringLiteral("&Tipo:"), QStringLiteral("Tipo"),
                    QStringLiteral("Filtra todos los camiones con el tipo seleccionado")};
    tipo.valores = kTipos;
    DeclFiltro itv{DeclFiltro::Periodo, QStringLiteral("&Desde fecha ITV:"),
                   QStringLiteral("FechaITV"),
                   QStringLiteral("Filtra todos los camiones con las fechas de ITV seleccionadas")};
    itv.etiquetaHasta = QStringLiteral("&Hasta fecha ITV:");
    v.filtros = {tipo, itv};
    v.tituloAcumular = QStringLiteral("&Acumular filtros sucesivamente");
    v.ayudaAcumular = QStringLiteral("Active esta casilla para enlazar un filtro con otro");
    v.tituloBuscarPor = QStringLiteral("Buscar por");
    v.tituloOrdenarPor = QStringLiteral("Ordenar por");
    // Searches: a date search on FechaITV and a list search that shows the shared trucks table's
    // plate, type and description columns and returns Matricula.
    v.busquedas = {
        {DeclBusqueda::Fecha, QStringLiteral("&Fecha I.T.V.:"), QStringLiteral("FechaITV"),
         QStringLiteral("Buscar por fecha ITV"),
         QStringLiteral("No se ha encontrado ningún camión con esa fecha de ITV.")},
        {DeclBusqueda::Lista,
         QStringLiteral("M&atrícula:"),
         QStringLiteral("Matricula"),
         QStringLiteral("Buscar por matrícula"),
         QStringLiteral("No se ha encontrado ningún camión con esa matrícula."),
         QString(),
         {d ? d->TCamiones : nullptr,
          {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
           {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
           {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}},
          QStringLiteral("Matricula"),
          10}},
    };
    // The first order, by plate, is also the order the list opens with; abrirTablas() sets the
    // search label from it.
    v.ordenes = {
        {QStringLiteral("&Matrícula camión"), QStringLiteral("Matricula"),
         QStringLiteral("Matrícula a &buscar")},
        {QStringLiteral("&N.I.F. Camionero"), QStringLiteral("CIF"),
         QStringLiteral("N.I.F. a &buscar")},
    };
    v.textoClaveDuplicada = QStringLiteral("La matrícula del camión ya existe o no la ha "
                                           "introducido correctamente, cámbiela y vuelva a "
                                           "intentarlo.");
    v.descartarNuevoAlEliminar = true;
    return v;
}

TFormCamiones::TFormCamiones(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    Connection *db = TDatos::instancia()->db;
    // Setting the index to Matricula and the master source ties the insurance lines to the current
    // truck's Matricula.
    m_seguros = new Table(db, QStringLiteral("Seguros.DB"), this);
    m_seguros->setIndexName(QStringLiteral("Matricula"));
    m_seguros->setMasterSource(tabla(), QStringLiteral("Matricula"));
    m_neumaticos = new Table(db, QStringLiteral("Neumaticos.db"), this);
    // Tyre changes are tied to the current truck in the same way, through their
    // NeumaticosMatricula index.
    m_neumaticos->setIndexName(QStringLiteral("NeumaticosMatricula"));
    m_neumaticos->setMasterSource(tabla(), QStringLiteral("Matricula"));
    m_camioneros = new Table(db, QStringLiteral("Camioner.DB"), this);
    // Ordering by surname makes the driver lookup list drivers by Apellidos.
    m_camioneros->setIndexFieldNames(QStringLiteral("Apellidos"));
    // A single query object, reused and re-parameterised by segurosHoja() for each print.
    m_hoja = new Query(db, this);

    // The window has no total to show.
    if (auto *mostrar = findChild<QCheckBox *>(QStringLiteral("MostrarTotal")))
        mostrar->hide();
    // The tooltips are set only if the base built these radio buttons.
    for (const auto &[nombre, ayuda] : {std::pair{"Orden0", "Ordenar por matrícula"},
                                        std::pair{"Orden1", "Ordenar por NIF de camionero"}})
        if (auto *r = findChild<QRadioButton *>(QString::fromLatin1(nombre)))
            r->setToolTip(QString::fromUtf8(ayuda));
    // The pop-up menu of the list, in its own order; opening "Fichero" shows the list.
    if (auto *contextual = findChild<QMenu *>(QStringLiteral("MenuContextual"))) {
        // Cleared first so the menu holds exactly the list below, in this order.
        contextual->clear();
        for (const char *n :
             {"ActNuevo", "-", "ActLista", "ActEdicion", "ActFiltrar", "ActBuscar", "-",
              "ActPrevisualizar", "ActQuitarFiltros", "-", "ActCalcular", "-", "ActCerrar"}) {
            if (QLatin1String(n) == QLatin1String("-"))
                contextual->addSeparator();
            else
                contextual->addAction(accion(QString::fromLatin1(n)));
        }
    }
    if (auto *fichero = findChild<QMenu *>(QStringLiteral("Fichero")))
        connect(fichero, &QMenu::aboutToShow, this, [this] { mostrarPagina(Pagina::Lista); });

    // These three signals cover another truck becoming current, a re-read, and a saved change, and
    // each of them refreshes the expenses and clears the insurance total.
    connect(tabla(), &DataSet::afterScroll, this, &TFormCamiones::cambioDeCamion);
    connect(tabla(), &DataSet::afterRefresh, this, &TFormCamiones::cambioDeCamion);
    connect(tabla(), &DataSet::afterPost, this, &TFormCamiones::cambioDeCamion);
}

QString TFormCamiones::matricula() const {
    // An empty table still yields the typed plate while inserting. An empty table not in Insert,
    // or a closed table, gives an empty string, which callers read as "no truck".
    if (!tabla()->isActive() || (tabla()->isEmpty() && tabla()->state() != DataSet::Insert))
        return QString();
    return tabla()->value(QStringLiteral("Matricula")).toString();
}

void TFormCamiones::abrirTablas() {
    // The list opens ordered by plate, and the search box says so.
    if (auto *etiqueta = findChild<QLabel *>(QStringLiteral("LBuscar")))
        etiqueta->setText(decl().ordenes.first().etiquetaBusqueda);
    // The drivers table is opened before the others so the driver lookup has its rows; the shared
    // trucks table is opened for the plate search.
    m_camioneros->open();
    m_seguros->open();
    m_neumaticos->open();
    TDatos::instancia()->TCamiones->open();
    // Called last so the expenses reflect the current truck once every table is open.
    cambioDeCamion();
}

QWidget *TFormCamiones::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));
    auto *g = new QGridLayout;
    int fila = 0;
    auto poner = [&](const QString &etiqueta, QWidget *control) {
        auto *l = new QLabel(etiqueta, w);
        l->setBuddy(control);
        g->addWidget(l, fila, 0);
        g->addWidget(control, fila++, 1);
    };
    m_matricula = new CajaDatos(w);
    m_matricula->setObjectName(QStringLiteral("TxtMatricula"));
    m_matricula->enlazar(fuente(), QStringLiteral("Matricula"));
    // Typed text is limited to 10 characters for the plate and to 25 for the description.
    m_matricula->setMaxLength(10);
    m_matricula->setFixedWidth(110);
    poner(QStringLiteral("&Matrícula"), m_matricula);
    auto *camionero = new ListaBusquedaDatos(w);
    camionero->setObjectName(QStringLiteral("TxtCIF"));
    // The lookup lists drivers by surname, name and NIF and stores the chosen driver's CIF in the
    // truck's CIF field.
    camionero->setLista(m_camioneros,
                        {{QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 160},
                         {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 110},
                         {QStringLiteral("CIF"), QStringLiteral("NIF"), 90}},
                        QStringLiteral("CIF"), 20);
    camionero->enlazar(fuente(), QStringLiteral("CIF"));
    camionero->setMinimumWidth(300);
    poner(QStringLiteral("&Camionero"), camionero);
    auto *descripcion = new CajaDatos(w);
    descripcion->setObjectName(QStringLiteral("TxtDescripcion"));
    descripcion->enlazar(fuente(), QStringLiteral("Descripcion"));
    descripcion->setMaxLength(25);
    descripcion->setFixedWidth(300);
    poner(QStringLiteral("&Descripción"), descripcion);
    auto *tipo = new ListaValoresDatos(kTipos, w, true);
    tipo->setObjectName(QStringLiteral("TxtTipo"));
    tipo->enlazar(fuente(), QStringLiteral("Tipo"));
    tipo->setFixedWidth(140);
    poner(QStringLiteral("&Tipo"), tipo);
    auto *itv = new CajaFechaDatos(w);
    itv->setObjectName(QStringLiteral("TxtFechaITV"));
    itv->enlazar(fuente(), QStringLiteral("FechaITV"));
    itv->setFixedWidth(90);
    poner(QStringLiteral("&Fecha I.T.V."), itv);
    g->setColumnStretch(2, 1);

    m_paginasCamion = new QTabWidget(w);
    m_paginasCamion->setObjectName(QStringLiteral("PaginasCamion"));

    // Insurance policies, edited in place.
    auto *paginaSeguros = new QWidget;
    paginaSeguros->setObjectName(QStringLiteral("PaginaSeguros"));
    // Each column entry gives field, title and width, then a flag and a function returning its
    // drop-down choices. Insurance types include "Mercancías", so they are wider than the truck
    // types in kTipos.
    const QList<ColumnaEdicion> columnas = {
        {QStringLiteral("Vencido"), QStringLiteral("Vencido"), 60, false,
         [] {
             return QStringList{QStringLiteral("Sí"), QStringLiteral("No")};
         }},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 110, false,
         [] {
             return QStringList{QStringLiteral("Cabeza"), QStringLiteral("Remolque"),
                                QStringLiteral("Mercancías")};
         }},
        {QStringLiteral("Compañia"), QStringLiteral("Compañía"), 190, false,
         [] {
             return QStringList{QStringLiteral("MAPFRE A TERCERO"), QStringLiteral("ESTRELLA T.R."),
                                QStringLiteral("MAPFRE Y ESTRELLA"),
                                QStringLiteral("PLUS ULTRA TODO RIESGO"),
                                QStringLiteral("PLUS ULTRA")};
         }},
        {QStringLiteral("Importe"),
         QStringLiteral("Importe"),
         100,
         true,
         {},
         false,
         Formato::kMoneda},
        {QStringLiteral("FechaPago"), QStringLiteral("Fecha Pago"), 85},
        {QStringLiteral("Vencimiento"), QStringLiteral("Vencimiento"), 85},
    };
    // The lines grid edits m_seguros rows whose Matricula matches the truck's Matricula; the
    // message is shown when lines are added while the truck is not yet stored.
    m_rejillaSeguros = crearRejillaLineas(
        m_seguros, columnas,
        {QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
         QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
         QStringLiteral("Nuevo registro"), QStringLiteral("Eliminar registro"),
         QStringLiteral("Validar registro"), QStringLiteral("Cancelar edición")},
        QStringLiteral("Matricula"), QStringLiteral("Matricula"),
        QStringLiteral("Antes de añadir seguros debe añadir el camión."), QString(), paginaSeguros);
    m_rejillaSeguros->setObjectName(QStringLiteral("RejillaSeguros"));
    auto *lTotal = new QLabel(QStringLiteral("Total seguros:"), paginaSeguros);
    lTotal->setToolTip(kAyudaTotal);
    m_totalSeguros = new QLabel(paginaSeguros);
    m_totalSeguros->setObjectName(QStringLiteral("TxtTotalSeguros"));
    m_totalSeguros->setToolTip(kAyudaTotal);
    // The minimum width is sized on a sample amount so large totals fit without the layout
    // shifting.
    m_totalSeguros->setMinimumWidth(
        m_totalSeguros->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000,00 Euros")));
    auto *bCalcular = new QPushButton(accion(Comando::Calcular)->text(), paginaSeguros);
    bCalcular->setObjectName(QStringLiteral("BCalcular"));
    bCalcular->setToolTip(accion(Comando::Calcular)->toolTip());
    // The button triggers the same action as the toolbar, so there is one path into
    // calcularTotales().
    connect(bCalcular, &QPushButton::clicked, accion(Comando::Calcular), &QAction::trigger);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(lTotal);
    abajo->addWidget(m_totalSeguros);
    abajo->addStretch();
    abajo->addWidget(bCalcular);
    auto *capaSeguros = new QVBoxLayout(paginaSeguros);
    capaSeguros->addWidget(m_rejillaSeguros, 1);
    capaSeguros->addLayout(abajo);
    m_paginasCamion->addTab(paginaSeguros, QStringLiteral("Seguros"));

    // The vehicle's expenses summed per type.
    m_gastos = new QTableWidget(0, 2);
    m_gastos->setObjectName(QStringLiteral("RejillaGastos"));
    m_gastos->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Importe")});
    m_gastos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gastos->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gastos->verticalHeader()->hide();
    m_gastos->verticalHeader()->setDefaultSectionSize(m_gastos->fontMetrics().height() + 6);
    m_gastos->setColumnWidth(0, 220);
    m_gastos->setColumnWidth(1, 130);
    m_paginasCamion->addTab(m_gastos, QStringLiteral("Total Gastos"));

    // Tyre changes, listed here and edited in their own dialog.
    auto *paginaNeumaticos = new QWidget;
    paginaNeumaticos->setObjectName(QStringLiteral("PaginaNeumaticos"));
    m_modeloNeumaticos =
        new ModeloRegistros(m_neumaticos,
                            {{QStringLiteral("Marca"), QStringLiteral("Marca"), 110},
                             {QStringLiteral("Numeracion"), QStringLiteral("Numeración"), 100},
                             {QStringLiteral("Posicion"), QStringLiteral("Posición"), 130},
                             {QStringLiteral("FechaInicio"), QStringLiteral("Fecha Inicio"), 85},
                             {QStringLiteral("FechaFin"), QStringLiteral("Fecha Fin"), 85},
                             {QStringLiteral("DiasTotales"), QStringLiteral("Días Totales"), 80,
                              Qt::AlignRight | Qt::AlignVCenter, false, Formato::kEntero, true},
                             {QStringLiteral("KmTotales"), QStringLiteral("Km Totales"), 90,
                              Qt::AlignRight | Qt::AlignVCenter, false, Formato::kEntero, true},
                             {QStringLiteral("Importe"), QStringLiteral("Importe"), 90,
                              Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
                             {QStringLiteral("Cambiado"), QStringLiteral("Cambiado"), 70}},
                            paginaNeumaticos);
    m_rejillaNeumaticos = new QTableView(paginaNeumaticos);
    m_rejillaNeumaticos->setObjectName(QStringLiteral("RejillaNeumaticos"));
    m_rejillaNeumaticos->setModel(m_modeloNeumaticos);
    m_rejillaNeumaticos->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejillaNeumaticos->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rejillaNeumaticos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejillaNeumaticos->verticalHeader()->hide();
    m_rejillaNeumaticos->verticalHeader()->setDefaultSectionSize(
        m_rejillaNeumaticos->fontMetrics().height() + 6);
    m_rejillaNeumaticos->setWordWrap(false);
    for (int i = 0; i < m_modeloNeumaticos->columnas().size(); ++i)
        m_rejillaNeumaticos->setColumnWidth(i, m_modeloNeumaticos->columnas()[i].ancho);
    // Picking a grid row moves m_neumaticos to that record, which the tyre navigator and
    // finalizarCambio() then read.
    connect(m_rejillaNeumaticos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &actual) {
                if (actual.isValid())
                    m_neumaticos->gotoRowId(m_modeloNeumaticos->rowIdDe(actual.row()));
            });
    // Keeps the grid selection on the table's current record. The row check stops the selection
    // change from calling gotoRowId again in a loop, and a row of -1 (record not in the model) is
    // ignored.
    auto seguirNeumatico = [this] {
        const int f = m_modeloNeumaticos->filaDe(m_neumaticos->rowId());
        if (f >= 0 && m_rejillaNeumaticos->currentIndex().row() != f)
            m_rejillaNeumaticos->selectRow(f);
    };
    connect(m_neumaticos, &DataSet::afterScroll, this, seguirNeumatico);
    connect(m_modeloNeumaticos, &QAbstractItemModel::modelReset, this, seguirNeumatico);
    // The navigator only moves through tyre changes; changes are added and finished through the
    // two buttons beside it.
    auto *navegador = new Navegador(
        new DataSource(m_neumaticos, paginaNeumaticos),
        {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente, Navegador::Ultimo},
        {QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
         QStringLiteral("Registro siguiente"), QStringLiteral("Último registro")},
        paginaNeumaticos);
    auto *bNuevo = new QPushButton(QStringLiteral("Nuevo cambio"), paginaNeumaticos);
    bNuevo->setObjectName(QStringLiteral("BNuevoCambio"));
    bNuevo->setToolTip(QStringLiteral("Añade un nuevo cambio de neumáticos"));
    connect(bNuevo, &QPushButton::clicked, this, &TFormCamiones::nuevoCambio);
    auto *bFinalizar = new QPushButton(QStringLiteral("Finalizar cambio"), paginaNeumaticos);
    bFinalizar->setObjectName(QStringLiteral("BFinalizarCambio"));
    bFinalizar->setToolTip(QStringLiteral("Finaliza el cambio actual"));
    connect(bFinalizar, &QPushButton::clicked, this, &TFormCamiones::finalizarCambio);
    auto *arribaNeumaticos = new QHBoxLayout;
    arribaNeumaticos->addWidget(navegador);
    arribaNeumaticos->addWidget(bNuevo);
    arribaNeumaticos->addWidget(bFinalizar);
    arribaNeumaticos->addStretch();
    auto *capaNeumaticos = new QVBoxLayout(paginaNeumaticos);
    capaNeumaticos->addLayout(arribaNeumaticos);
    capaNeumaticos->addWidget(m_rejillaNeumaticos, 1);
    m_paginasCamion->addTab(paginaNeumaticos, QStringLiteral("Neumáticos"));

    auto *capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addLayout(g);
    capa->addWidget(m_paginasCamion, 1);
    return w;
}

// Another vehicle, or the same one changed: its expenses are read again and the insurance
// total waits for "Calcular totales".
void TFormCamiones::cambioDeCamion() {
    // m_totalSeguros stays null until crearEdicion() has run.
    if (m_totalSeguros)
        m_totalSeguros->clear();
    leerGastos();
}

void TFormCamiones::leerGastos() {
    if (!m_gastos)
        return;
    m_gastos->setRowCount(0);
    // While inserting, no plate is used, since the typed plate is not stored yet and has no
    // expenses.
    const QString m = tabla()->state() == DataSet::Insert ? QString() : matricula();
    if (m.isEmpty())
        return;
    QList<Camiones::TotalGasto> totales;
    try {
        totales = Camiones::totalesGastos(*tabla()->connection(), m);
    } catch (const StoreError &) {
        return; // shown as nothing, like a vehicle without expenses
    }
    // Amounts are formatted with the currency from the main settings, or with an empty currency
    // when there are none.
    const QString moneda = ValoresPrincipales::instancia()
                               ? ValoresPrincipales::instancia()->ajustes.moneda
                               : QString();
    m_gastos->setRowCount(int(totales.size()));
    for (int i = 0; i < totales.size(); ++i) {
        m_gastos->setItem(i, 0, new QTableWidgetItem(totales[i].tipo));
        auto *importe = new QTableWidgetItem(Formato::money(totales[i].importe, moneda));
        importe->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_gastos->setItem(i, 1, importe);
    }
}

// Empty until "Calcular totales" has run for the current truck.
QString TFormCamiones::textoTotalSeguros() const {
    return m_totalSeguros ? m_totalSeguros->text() : QString();
}

void TFormCamiones::calcularTotales() {
    // The edit page is shown first so the total appears where the user can see it.
    mostrarPagina(Pagina::Edicion);
    // The pending insurance line is saved first so the total counts it; if saving fails, nothing
    // is calculated.
    if (!m_rejillaSeguros || !m_rejillaSeguros->grabar())
        return;
    const QString m = matricula();
    double total = 0;
    try {
        // With no plate the total stays 0 and is shown formatted; on a store error the message is
        // shown and the label is left as it was.
        if (!m.isEmpty())
            total = Camiones::totalSeguros(*tabla()->connection(), m);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    const QString moneda = ValoresPrincipales::instancia()
                               ? ValoresPrincipales::instancia()->ajustes.moneda
                               : QString();
    m_totalSeguros->setText(Formato::money(total, moneda));
}

void TFormCamiones::nuevo() {
    // Pending insurance lines are saved before the truck being left is replaced by a new record; a
    // failed save cancels the new truck.
    if (!grabarDetalles())
        return;
    VentanaRegistro::nuevo();
    if (tabla()->state() == DataSet::Insert && m_matricula)
        m_matricula->setFocus();
}

// True when the insurance grid has not been built yet, since there is nothing to save.
bool TFormCamiones::grabarDetalles() {
    return !m_rejillaSeguros || m_rejillaSeguros->grabar();
}

void TFormCamiones::comprobarRegistro() {
    // A plate of only spaces also fails, with KeyViolation naming Matricula.
    if (tabla()->value(QStringLiteral("Matricula")).toString().trimmed().isEmpty())
        throw StoreError(StoreError::KeyViolation, QStringLiteral("Falta la matrícula."),
                         QStringLiteral("Matricula"));
}

bool TFormCamiones::abrirEditorNeumaticos(const QString &modo) {
    ValoresPrincipales *valores = ValoresPrincipales::instancia();
    // The mode and plate must be set before the dialog is created, because it reads them on its
    // first show.
    if (valores) {
        valores->modoEdicion = modo;
        valores->claveEdicion = matricula();
    }
    // The dialog deletes itself on close; the QPointer is null by then, so the delete below does
    // nothing in that case.
    QPointer<TFormCambioNeumaticosG> editor = new TFormCambioNeumaticosG(this);
    const bool aceptado = editor->exec() == QDialog::Accepted;
    delete editor;
    // Refreshed whether the dialog was accepted or cancelled, so the tyre grid shows what the
    // dialog stored.
    m_neumaticos->refresh();
    return aceptado;
}

void TFormCamiones::nuevoCambio() {
    if (matricula().isEmpty()) {
        msError(QStringLiteral(
            "Atención, el camión actual no tiene matrícula, anádala antes de continuar."));
        return;
    }
    // The truck is saved first because the dialog's accept() checks, through
    // Neumaticos::existeCamion, that the plate is stored.
    if (grabar())
        abrirEditorNeumaticos(QStringLiteral("nuevo"));
}

void TFormCamiones::finalizarCambio() {
    if (matricula().isEmpty()) {
        msError(QStringLiteral(
            "Atención, el camión actual no tiene matrícula, anádala antes de continuar."));
        return;
    }
    if (!grabar())
        return;
    if (!m_neumaticos->isActive() || m_neumaticos->isEmpty()) {
        msInfo(QStringLiteral("No hay cambios para finalizar en este camión."));
        return;
    }
    // A change marked Cambiado is already finished and cannot be finished again.
    if (m_neumaticos->value(QStringLiteral("Cambiado")).toBool()) {
        msInfo(QStringLiteral("Este cambio ya está finalizado."));
        return;
    }
    Table *compartida = TDatos::instancia()->TNeumaticos;
    try {
        // The shared table is cleared of filters so locate() can reach any change by its ID. The
        // dialog edits that table's current record, so it must sit on the same change as the grid.
        compartida->setFiltered(false);
        compartida->setFilter(QString());
        compartida->open();
        // If the change is not found, the dialog is not opened and no message is shown.
        if (!compartida->locate(QStringLiteral("ID"), m_neumaticos->value(QStringLiteral("ID"))))
            return;
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    abrirEditorNeumaticos(QStringLiteral("finalizar"));
}

bool TFormCamiones::puedeEliminar() {
    // The checks are about the vehicle as stored.
    if (tabla()->state() == DataSet::Edit && !grabar())
        return false;
    const QString m = matricula();
    // Camiones::usoCamion reports whether the truck is still referenced; any result other than
    // Ninguno blocks the delete, and Camiones::textoUso gives the explanation.
    const Camiones::Uso uso = Camiones::usoCamion(*tabla()->connection(), m);
    if (uso == Camiones::Uso::Ninguno)
        return true;
    msInfo(Camiones::textoUso(uso, m));
    return false;
}

QString TFormCamiones::preguntaEliminar() const {
    return QStringLiteral("¿Está seguro que desea eliminar el camión/remolque ") + matricula() +
           QStringLiteral("?");
}

void TFormCamiones::eliminarRegistro() {
    // An insurance line still in edit is cancelled before the truck and its data are deleted.
    if (m_seguros->isEditing())
        m_seguros->cancel();
    // The delete goes through Camiones::eliminarCamion, not the base class; the insurance lines
    // and the shared trucks table are then refreshed.
    Camiones::eliminarCamion(*tabla()->connection(), *tabla());
    m_seguros->refresh();
    if (TDatos *d = TDatos::instancia(); d && d->TCamiones->isActive())
        d->TCamiones->refresh();
}

DataSet *TFormCamiones::segurosHoja() {
    // Closed before the SQL and parameter are set, so each print reads the current truck's
    // policies ordered by NumRegistro. imprimir() closes it again afterwards.
    m_hoja->close();
    m_hoja->setSql(QStringLiteral("select * from Seguros where Matricula = :pMatricula order by "
                                  "NumRegistro"));
    m_hoja->setParam(QStringLiteral("pMatricula"), matricula());
    m_hoja->open();
    return m_hoja;
}

Listado TFormCamiones::hoja() const {
    const Table *t = tabla();
    // Field values are turned into text with textoCampo, using each field's own type.
    auto texto = [t](const char *campo) {
        const QString c = QString::fromLatin1(campo);
        return textoCampo(t->value(c), t->fieldInfo(c).type, QString());
    };
    const Camiones::Conductor conductor =
        Camiones::conductor(*t->connection(), t->value(QStringLiteral("CIF")).toString());
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE CAMIÓN");
    // Label and value pairs come in alternating order: a truck item, then a driver item. The
    // driver items come from Camiones::conductor for the truck's CIF.
    l.anadirDatos({
        {QStringLiteral("Camión:"), QString()},
        {QStringLiteral("Camionero:"), QString()},
        {QStringLiteral("Matrícula:"), texto("Matricula")},
        {QStringLiteral("Nombre:"), conductor.nombre},
        {QStringLiteral("Tipo:"), texto("Tipo")},
        {QStringLiteral("Apellidos:"), conductor.apellidos},
        {QStringLiteral("Descripción:"), texto("Descripcion")},
        {QStringLiteral("N.I.F.:"), conductor.cif},
        {QStringLiteral("Fecha I.T.V.:"), texto("FechaITV")},
        {QStringLiteral("Teléfono:"), conductor.telefono},
    });
    Listado::Bloque seguros;
    seguros.texto = Listado::Valor::texto(QStringLiteral("SEGUROS"));
    // The top is 2 + 5 × 5.5 + 3 = 32.5, with a height of 6.
    seguros.rect = QRectF(0, 2 + 5 * 5.5 + 3, 0, 6);
    seguros.puntos = 10;
    seguros.negrita = true;
    l.bloquesTitulo << seguros;
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("Tipo"), V::deCampo(QStringLiteral("Tipo")), 1.2);
    l.anadirColumna(QStringLiteral("Compañía"), V::deCampo(QStringLiteral("Compañia")), 1.6);
    l.anadirColumna(QStringLiteral("Vencimiento"), V::deCampo(QStringLiteral("Vencimiento")), 0.9);
    l.anadirColumna(QStringLiteral("Importe"),
                    V::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 0.9, Qt::AlignRight);
    // The workshop bills have their heading and no lines.
    l.resumen << Listado::LineaResumen::fija(QStringLiteral("GATOS DE TALLER"), QString());
    Listado::LineaResumen cabeza;
    // The heading texts go to column indexes 0, 1 and 3, so "Importe" sits under the fourth
    // column, Importe.
    cabeza.valores << Listado::ValorResumen{QStringLiteral("Fecha"), std::nullopt, 0}
                   << Listado::ValorResumen{QStringLiteral("Descripción"), std::nullopt, 1}
                   << Listado::ValorResumen{QStringLiteral("Importe"), std::nullopt, 3};
    l.resumen << cabeza;
    l.pie.empresa = Listado::rotuloEmpresa();
    l.pie.pagina = QStringLiteral("Página: %1");
    return l;
}

void TFormCamiones::imprimir() {
    // The list page is shown first. Pending insurance lines and the truck are saved, and nothing
    // is printed if either fails or the truck has no plate.
    mostrarPagina(Pagina::Lista);
    if (!grabarDetalles() || !grabar() || matricula().isEmpty())
        return;
    try {
        MotorListado motor(hoja(), segurosHoja());
        motor.previsualizarSegunAjustes(this);
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // Closed even after an error, so the next print starts from a closed query.
    m_hoja->close();
}

void TFormCamiones::closeEvent(QCloseEvent *e) {
    VentanaRegistro::closeEvent(e);
    // The base may refuse the close, for example when a pending edit cannot be saved; the detail
    // tables stay open in that case.
    if (!e->isAccepted())
        return;
    m_seguros->close();
    m_neumaticos->close();
    m_camioneros->close();
    m_hoja->close();
}
