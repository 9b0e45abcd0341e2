/*
 * Listing windows built on the record-window base. The constructor inserts a selection row under
 * the button bars; subclasses fill it with controls and supply filtrar(), aplicarModo() and
 * listado(). The first show calls prepararListado(), which reads the main window's listing mode
 * once, opens the tables through the base preparar(), applies the mode, and hides the row when
 * nothing in it is shown. A selection either filters the window's table (filtrarTabla) or hands
 * the grid a query (mostrarConsulta). From then on datosListado() returns that query, and printing
 * previews whatever datosImpresion() returns.
 */
#include "common/VentanaListado.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Mensajes.h"
#include "common/ModeloConsulta.h"
#include "common/MotorListado.h"
#include "common/RejillaAgrupada.h"
#include "store/Dates.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

DeclaracionVentana VentanaListado::declaracion(const QString &nombre, const QString &titulo,
                                               const QString &tabla, const QString &ayudaImprimir) {
    DeclaracionVentana v;
    v.nombre = nombre;
    v.titulo = titulo;
    v.tabla = tabla;
    // A single page; the base hides the tab bar of listings.
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")}};
    v.comandos = {
        {Comando::Imprimir, QStringLiteral("ActImprimir"), QStringLiteral("Imprimir listado"),
         ayudaImprimir},
        {Comando::Cerrar, QStringLiteral("ActCerrarVentana"), QStringLiteral("Cerrar ventana"),
         QStringLiteral("Cierra esta ventana")},
    };
    // Nothing is stored on close. The listado flag makes the base hide the search box and the
    // filter text, and always show the bars and any total panel.
    v.grabarAlCerrar = false;
    v.listado = true;
    return v;
}

VentanaListado::VentanaListado(const DeclaracionVentana &decl, QWidget *parent)
    : VentanaRegistro(decl, parent) {
    m_seleccion = new QWidget(this);
    m_seleccion->setObjectName(QStringLiteral("Seleccion"));
    m_capa = new QHBoxLayout(m_seleccion);
    m_capa->setContentsMargins(4, 2, 4, 2);
    m_filtrar = new QPushButton(QStringLiteral("&Filtrar"), m_seleccion);
    m_filtrar->setObjectName(QStringLiteral("BFiltrar"));
    m_filtrar->setToolTip(QStringLiteral("Activa el filtro"));
    connect(m_filtrar, &QPushButton::clicked, this, [this] { filtrar(); });
    // Index 1 places the row just below the bars, which the base adds first; the cast relies on
    // the base's layout being a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_seleccion);
}

// Listings declare no edition page, so nothing is built for editing.
QWidget *VentanaListado::crearEdicion() {
    return new QWidget;
}

QLabel *VentanaListado::anadirEtiquetado(const QString &texto, QWidget *control) {
    auto *etiqueta = new QLabel(texto, m_seleccion);
    // The label is named L plus the control's name, so the control must be named before this call.
    etiqueta->setObjectName(QStringLiteral("L") + control->objectName());
    etiqueta->setBuddy(control);
    m_capa->addWidget(etiqueta);
    m_capa->addWidget(control);
    return etiqueta;
}

CajaFecha *VentanaListado::crearFecha(const QString &nombre) {
    auto *caja = new CajaFecha(m_seleccion);
    caja->setObjectName(nombre);
    // Just wide enough for a full date text, plus 12 pixels for the frame.
    caja->setFixedWidth(caja->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 12);
    // A date picked in the box's chooser is written into the box.
    connect(caja, &CajaFecha::fechaElegida, caja, &CajaFecha::setFecha);
    return caja;
}

void VentanaListado::prepararListado() {
    // Guarded so that a window hidden and shown again keeps its mode and its selections.
    if (m_listo)
        return;
    m_listo = true;
    // Without the main window's values the mode stays 0.
    if (ValoresPrincipales *v = ValoresPrincipales::instancia())
        m_modo = v->modoListado;
    // Order matters: antesDeAbrir runs before preparar() opens the tables, and aplicarModo runs
    // after, when the controls it sets up can use open tables.
    antesDeAbrir(m_modo);
    preparar();
    aplicarModo(m_modo);
    // The row holds what the mode shows; with nothing in it, it takes no room.
    bool algo = false;
    // isHidden is checked rather than isVisible, because the row itself is not on screen yet at
    // this point.
    for (int i = 0; i < m_capa->count(); ++i)
        if (QWidget *w = m_capa->itemAt(i)->widget(); w && !w->isHidden())
            algo = true;
    m_seleccion->setVisible(algo);
}

void VentanaListado::showEvent(QShowEvent *e) {
    // Prepared before the base showEvent, whose own call to preparar() then returns at once.
    prepararListado();
    VentanaRegistro::showEvent(e);
}

void VentanaListado::closeEvent(QCloseEvent *e) {
    VentanaRegistro::closeEvent(e);
    // Only an accepted close releases the query and the extra tables; the base has already closed
    // the table.
    if (!e->isAccepted())
        return;
    if (m_consulta)
        m_consulta->close();
    cerrarTablas();
}

bool VentanaListado::datosVisibles() const {
    // When a custom view is set, its visibility stands for the data's.
    return !(m_vista ? m_vista : rejilla())->isHidden();
}

DataSet *VentanaListado::datosListado() const {
    if (m_consulta)
        return m_consulta;
    return tabla();
}

void VentanaListado::mostrarDatos(bool visibles) {
    (m_vista ? m_vista : rejilla())->setVisible(visibles);
    // The navigator and the position move over the table: shown with its records only.
    const bool tabla = visibles && !m_consulta;
    // The navigators and the R position label are looked up in the grid's page, where the base's
    // crearLista put them.
    QWidget *pagina = rejilla()->parentWidget();
    for (Navegador *n : pagina->findChildren<Navegador *>())
        n->setVisible(tabla);
    if (auto *r = pagina->findChild<QLabel *>(QStringLiteral("R")))
        r->setVisible(tabla);
}

// A store error shows its message and leaves the total and the grid as they were.
void VentanaListado::filtrarTabla(const QString &filtro) {
    try {
        tabla()->setFilter(filtro);
        tabla()->setFiltered(true);
        // Opening only when closed lets a filter also reopen a table that mostrarConsulta closed.
        if (!tabla()->isActive())
            tabla()->open();
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    calcularTotal();
    mostrarDatos(true);
}

void VentanaListado::mostrarConsulta(Query *consulta) {
    // Closing the table stops its navigator and position from driving the grid; from here on
    // datosListado() returns the query.
    tabla()->close();
    m_consulta = consulta;
    // The model is created and set on the grid only the first time; later calls just reload it.
    if (!m_modeloConsulta) {
        m_modeloConsulta = new ModeloConsulta(consulta, decl().columnas, this);
        rejilla()->setModel(m_modeloConsulta);
    }
    m_modeloConsulta->recargar();
    // Each time, widths are set from the declaration and then widened to fit the new rows.
    for (int i = 0; i < decl().columnas.size(); ++i)
        rejilla()->setColumnWidth(i, decl().columnas[i].ancho);
    RejillaAgrupada::ensancharColumnas(rejilla(), rejilla()->horizontalHeader());
    mostrarDatos(true);
}

bool VentanaListado::leerPeriodo(CajaFecha *desde, CajaFecha *hasta, QDate &inicio, QDate &fin) {
    // The leading :: calls the free function of the same name, not this member.
    return ::leerPeriodo(desde, hasta, inicio, fin);
}

void VentanaListado::imprimir() {
    // A selection not yet made is made first, with its messages when incomplete.
    if (!datosVisibles()) {
        // filtrar() shows its own messages when the selection is incomplete, so a second check
        // decides whether to go on.
        filtrar();
        if (!datosVisibles())
            return;
    }
    DataSet *datos = datosImpresion();
    if (!datos)
        return;
    // A subclass's datosImpresion may return a closed data set. It is opened here, and a failure
    // ends printing with the store's message.
    if (!datos->isActive()) {
        try {
            datos->open();
        } catch (const StoreError &e) {
            msError(e.message());
            return;
        }
    }
    // Unless datosImpresion is overridden, the engine walks the same rows the grid shows.
    MotorListado motor(listado(), datos);
    motor.previsualizarSegunAjustes(this);
}
