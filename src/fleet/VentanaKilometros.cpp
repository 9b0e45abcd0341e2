/*
 * Base window for the trips, kilometres and money of one chosen vehicle or driver over a period. A
 * DeclaracionKilometros supplies what differs between windows, and subclasses supply the totals
 * texts, the chart's second title line and the listing's content. On first show, preparar opens
 * the tables and empties the shared work table. "Calcular" then checks the choice and the period,
 * runs KilometrosViajes::calcular and keeps the result, the period and the chosen row's fields in
 * members. The chart title, the listing and the work table are all rebuilt from those members, not
 * from what is typed now. Before the chart is drawn or the listing printed, volcarTrabajo writes
 * the kept trips into the work table again.
 */
#include "fleet/VentanaKilometros.h"

#include "common/Utilidades.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/PaginaGrafico.h"
#include "common/Progreso.h"
#include "common/VentanaRegistro.h"
#include "store/Dates.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The progress window goes whichever way the calculation ends.
struct CierreProgreso {
    // Being a destructor, it closes the progress window both on normal exit and on the early
    // return from the catch in calcular.
    ~CierreProgreso() { Progreso::cerrar(); }
};

// Wraps accionVentana, turning a Latin-1 object name into a QString and a single key into a
// shortcut.
QAction *crearAccion(QWidget *w, const char *nombre, const QString &titulo, Qt::Key tecla,
                     const QString &ayuda) {
    return accionVentana(w, QString::fromLatin1(nombre), titulo, ayuda, QKeySequence(tecla));
}

} // namespace

VentanaKilometros::VentanaKilometros(const DeclaracionKilometros &decl, QWidget *parent)
    : QWidget(parent), m_decl(decl) {
    setObjectName(decl.nombre);
    setWindowTitle(decl.titulo);
    TDatos *datos = TDatos::instancia();
    Connection *db = datos ? datos->db : nullptr;
    // When no TDatos instance exists both tables get a null connection, so opening them is left to
    // fail in preparar.
    m_tablaElegir = new Table(db, decl.tablaElegir, this);
    if (!decl.ordenElegir.isEmpty())
        m_tablaElegir->setIndexFieldNames(decl.ordenElegir);
    m_trabajo = new Table(db, QStringLiteral("KmCamioneroListadoViajes.DB"), this);

    QAction *calcularAccion = crearAccion(this, "ActCalcular", QStringLiteral("Calcular"),
                                          Qt::Key_F9, decl.ayudaCalcular);
    connect(calcularAccion, &QAction::triggered, this, &VentanaKilometros::calcular);
    QAction *imprimirAccion = crearAccion(this, "ActImprimir", QStringLiteral("Imprimir listado"),
                                          Qt::Key_F11, decl.ayudaImprimir);
    connect(imprimirAccion, &QAction::triggered, this, &VentanaKilometros::imprimir);
    QAction *cerrarAccion = crearAccion(this, "ActCerrarVentana", QStringLiteral("Cerrar ventana"),
                                        Qt::Key_F12, QStringLiteral("Cierra esta ventana"));
    // The window lives in a sub-window of the main window: closing that closes both.
    connect(cerrarAccion, &QAction::triggered, this,
            [this] { window() == this ? close() : parentWidget()->close(); });

    auto *fichero = new QMenu(QStringLiteral(" Fichero "), this);
    fichero->setObjectName(QStringLiteral("Fichero"));
    fichero->addAction(imprimirAccion);
    fichero->addAction(calcularAccion);
    fichero->addSeparator();
    fichero->addAction(cerrarAccion);
    // The context menu is the same "Fichero" menu, shown at the click point mapped to screen
    // coordinates.
    if (decl.menuContextual) {
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                [this, fichero](const QPoint &p) { fichero->popup(mapToGlobal(p)); });
    }
    auto *barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("BarraBotones"));
    barra->addAction(imprimirAccion);
    barra->addAction(cerrarAccion);

    // The chooser and the period.
    m_elegir = new ListaBusqueda(this);
    m_elegir->setObjectName(QStringLiteral("TxtElegir"));
    m_elegir->setToolTip(decl.ayudaElegir);
    m_elegir->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("M")) * 22);
    m_desde = new CajaFecha(this);
    m_desde->setObjectName(QStringLiteral("TxtDesde"));
    m_hasta = new CajaFecha(this);
    m_hasta->setObjectName(QStringLiteral("TxtHasta"));
    auto *calcularBoton = new QPushButton(QStringLiteral("Calcular"), this);
    calcularBoton->setObjectName(QStringLiteral("BCalcular"));
    calcularBoton->setToolTip(decl.ayudaCalcular);
    calcularBoton->setDefault(true);
    // The button only triggers the action, so the button, F9 and the menu all reach calcular
    // through one connection.
    connect(calcularBoton, &QPushButton::clicked, calcularAccion, &QAction::trigger);

    auto *lElegir = new QLabel(decl.etiquetaElegir, this);
    lElegir->setBuddy(m_elegir);
    auto *lDesde = new QLabel(QStringLiteral("&Desde fecha:"), this);
    lDesde->setBuddy(m_desde);
    auto *lHasta = new QLabel(QStringLiteral("&Hasta fecha:"), this);
    lHasta->setBuddy(m_hasta);
    auto *seleccion = new QGridLayout;
    seleccion->addWidget(lElegir, 0, 0);
    seleccion->addWidget(m_elegir, 0, 1, 1, 4);
    seleccion->addWidget(new QLabel(QStringLiteral("Seleccione el período:"), this), 1, 0);
    seleccion->addWidget(lDesde, 1, 1);
    seleccion->addWidget(m_desde, 1, 2);
    seleccion->addWidget(lHasta, 1, 3);
    seleccion->addWidget(m_hasta, 1, 4);
    seleccion->addWidget(calcularBoton, 1, 5);
    seleccion->setColumnStretch(6, 1);

    // "Totales".
    auto *totales = new QWidget;
    totales->setObjectName(QStringLiteral("PaginaTotales"));
    auto *gTotales = new QGridLayout(totales);
    int fila = 0;
    // Each label is kept in m_cifras under its objectName. The keys of textosCifras must use these
    // same names, because any name missing from them gets an empty text after a calculation. The
    // minimum width is measured from a sample figure with a currency word.
    for (const auto &[titulo, nombre] : decl.cifras) {
        auto *valor = new QLabel(totales);
        valor->setObjectName(nombre);
        valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valor->setMinimumWidth(
            fontMetrics().horizontalAdvance(QStringLiteral("000.000.000,00 Euros ")));
        QFont negrita = valor->font();
        negrita.setBold(true);
        valor->setFont(negrita);
        gTotales->addWidget(new QLabel(titulo, totales), fila, 0);
        gTotales->addWidget(valor, fila++, 1);
        m_cifras.insert(nombre, valor);
    }
    gTotales->setColumnStretch(2, 1);
    gTotales->setRowStretch(fila, 1);

    // "Listado de viajes".
    m_rejilla = new QTableWidget(0, int(decl.columnasViajes.size()));
    m_rejilla->setObjectName(QStringLiteral("Rejilla"));
    QStringList cabeceras;
    for (const ColumnaRejilla &c : decl.columnasViajes)
        cabeceras << c.titulo;
    m_rejilla->setHorizontalHeaderLabels(cabeceras);
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->verticalHeader()->hide();
    m_rejilla->verticalHeader()->setDefaultSectionSize(m_rejilla->fontMetrics().height() + 6);
    for (int i = 0; i < decl.columnasViajes.size(); ++i)
        m_rejilla->setColumnWidth(i, decl.columnasViajes[i].ancho);

    // The chart of the trips' kilometres, read from the work table this window fills.
    m_grafico = new PaginaGrafico;
    m_grafico->setObjectName(QStringLiteral("PaginaGrafico"));
    m_grafico->setDatos(m_trabajo);
    m_grafico->setCampoFecha(QStringLiteral("Salida"));
    m_grafico->agregarSerie(QStringLiteral("Kilómetros"), QStringLiteral("KmViaje"));
    m_grafico->setTituloEjeValores(QStringLiteral("Km"));
    m_grafico->setTituloEjeX(QStringLiteral("Viaje"));
    m_grafico->setLeyendaVisible(false);
    // The title is built each time the chart asks for it, from the declaration, the chosen one and
    // the period texts of the last successful calculation.
    m_grafico->setConstructorTitulo([this] {
        return QStringList{m_decl.tituloGrafico, lineaElegido(),
                           QStringLiteral("Período: ") + m_textoDesde + QStringLiteral("  -   ") +
                               m_textoHasta}
            .join(QLatin1Char('\n'));
    });
    // Before drawing, the chart's preparation rewrites the work table, since the other kilometre
    // window may have filled it since this one calculated.
    m_grafico->setPreparacion([this] { return volcarTrabajo(); });

    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("Paginas"));
    m_paginas->addTab(totales, tituloPestana("Totales"));
    m_paginas->addTab(m_rejilla, tituloPestana("Listado de viajes"));
    m_paginas->addTab(m_grafico,
                      QStringLiteral("   ") + decl.pestanaGrafico + QStringLiteral("   "));

    auto *capa = new QVBoxLayout(this);
    capa->addWidget(barra);
    capa->addLayout(seleccion);
    capa->addWidget(m_paginas, 1);
}

VentanaKilometros::~VentanaKilometros() = default;

QString VentanaKilometros::cifra(const QString &nombre) const {
    const QLabel *l = m_cifras.value(nombre);
    return l ? l->text() : QString();
}

// The currency comes from ValoresPrincipales. Without an instance the text ends with the blank and
// no currency.
QString VentanaKilometros::importe(const QString &formato, double valor) const {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return Formato::formatFloat(formato, valor) + QLatin1Char(' ') +
           (v ? v->ajustes.moneda : QString());
}

QString VentanaKilometros::kilometros(const QString &formato, double valor) {
    return Formato::formatFloat(formato, valor) + QStringLiteral(" Km.");
}

Listado::Total VentanaKilometros::sumaEntera(const QString &campo) {
    Listado::Total t = Listado::Total::suma(campo, Formato::kEntero);
    t.funcion = [campo](const DataSet &d) { return std::round(d.value(campo).toDouble()); };
    return t;
}

// Keys are label objectNames. Days are whole and expenses always use kGastos. Only the profit and
// the others' kilometres take the caller's formats.
QHash<QString, QString> VentanaKilometros::textosComunes(const KilometrosViajes::Resultado &r,
                                                         const QString &formatoBeneficio,
                                                         const QString &formatoOtros) const {
    return {
        {QStringLiteral("TxtKm"), kilometros(Formato::kEntero, r.km)},
        {QStringLiteral("TxtDias"), Formato::formatFloat(Formato::kEntero, r.dias)},
        {QStringLiteral("TxtIngresos"), importe(Formato::kMoneda, r.ingresos)},
        {QStringLiteral("TxtGastos"), importe(FormatoKilometros::kGastos, r.gastos)},
        {QStringLiteral("TxtBeneficios"), importe(formatoBeneficio, r.beneficios)},
        {QStringLiteral("TxtKmTodos"), kilometros(formatoOtros, r.kmOtros)},
        {QStringLiteral("TxtPorcentaje"),
         Formato::formatFloat(FormatoKilometros::kPorcentaje, r.porcentaje) + QLatin1Char('%')},
    };
}

QVariant VentanaKilometros::elegido(const QString &campo) const {
    return m_elegido.value(campo);
}

void VentanaKilometros::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Later shows do nothing more, so the choice and results survive hiding and showing again.
    if (m_abierta)
        return;
    preparar();
    m_elegir->setFocus();
}

void VentanaKilometros::preparar() {
    if (m_abierta)
        return;
    // The flag is set before the tables open, so a failure is reported once and not retried; the
    // chooser is still given its list afterwards.
    m_abierta = true;
    try {
        m_tablaElegir->open();
        m_trabajo->open();
        // No trips of an earlier run remain to be printed or drawn.
        if (TDatos *d = TDatos::instancia())
            KilometrosViajes::guardar(*d->db, {});
        m_trabajo->refresh();
    } catch (const StoreError &err) {
        msError(err.message());
    }
    m_elegir->setLista(m_tablaElegir, m_decl.columnasElegir, m_decl.claveElegir, 20);
    // The chooser starts with nothing chosen, so "Calcular" asks for a choice first.
    m_elegir->setValorClave(QVariant());
}

void VentanaKilometros::closeEvent(QCloseEvent *e) {
    m_tablaElegir->close();
    m_trabajo->close();
    e->accept();
}

bool VentanaKilometros::calcular() {
    // Calling preparar here lets calcular work even before the window has been shown.
    preparar();
    const QString clave = m_elegir->valorClave().toString();
    // A null key and a key of only blanks are both treated as nothing chosen.
    if (m_elegir->valorClave().isNull() || clave.trimmed().isEmpty()) {
        msInfo(m_decl.sinElegir);
        m_elegir->setFocus();
        return false;
    }
    QDate desde, hasta;
    if (!leerPeriodo(m_desde, m_hasta, desde, hasta))
        return false;
    // Equal dates are accepted, giving a one-day period; only an end date before the start date is
    // refused.
    if (hasta < desde) {
        msError(QStringLiteral("La fecha hasta %1 es anterior a la fecha desde.")
                    .arg(Dates::shortText(hasta)));
        m_hasta->setFocus();
        return false;
    }
    TDatos *d = TDatos::instancia();
    if (!d)
        return false;
    // The result stays local until everything succeeds, so a failed calculation leaves the
    // previous figures, grid and chart on screen.
    KilometrosViajes::Resultado r;
    {
        Progreso::mostrar(QStringLiteral("Realizando cálculo, espere por favor..."));
        CierreProgreso cierre;
        try {
            r = KilometrosViajes::calcular(*d->db, m_decl.por, clave, desde, hasta);
            KilometrosViajes::guardar(*d->db, r.viajes);
            m_trabajo->refresh();
            // The chosen row's fields are cleared first, so when locate finds no row for the key,
            // elegido returns empty values rather than those of an earlier choice.
            m_elegido.clear();
            if (m_tablaElegir->locate(m_decl.claveElegir, clave))
                for (const QString &f : m_tablaElegir->fieldNames())
                    m_elegido.insert(f, m_tablaElegir->value(f));
        } catch (const StoreError &e) {
            msError(e.message());
            return false;
        }
    }
    // By this point the inner block has ended and the progress window is closed.
    m_resultado = r;
    m_calculado = true;
    m_fechaDesde = desde;
    m_fechaHasta = hasta;
    m_textoDesde = m_desde->texto();
    m_textoHasta = m_hasta->texto();
    const QHash<QString, QString> textos = textosCifras(r);
    // The loop runs over the labels, not the texts, so extra keys in the texts are ignored.
    for (auto it = m_cifras.begin(); it != m_cifras.end(); ++it)
        it.value()->setText(textos.value(it.key()));
    mostrarViajes();
    m_grafico->actualizar();
    return true;
}

// Rebuilds every row from the kept trips. Each column's field picks its value by name. A column
// with a format shows a number, or nothing when the value is null. Any other column shows the
// value as text, and an unknown field shows empty.
void VentanaKilometros::mostrarViajes() {
    const QList<KilometrosViajes::Viaje> &viajes = m_resultado.viajes;
    m_rejilla->setRowCount(int(viajes.size()));
    for (int f = 0; f < viajes.size(); ++f) {
        const KilometrosViajes::Viaje &v = viajes[f];
        const QHash<QString, QVariant> valores = {
            {QStringLiteral("Numero"), v.numero},
            {QStringLiteral("Salida"), Dates::shortText(v.salida)},
            {QStringLiteral("Llegada"), Dates::shortText(v.llegada)},
            {QStringLiteral("Origen"), v.origen},
            {QStringLiteral("Destino"), v.destino},
            {QStringLiteral("Dias"), v.dias},
            {QStringLiteral("KmViaje"), v.km},
            {QStringLiteral("Ingresos"), v.ingresos},
            {QStringLiteral("Gastos"), v.gastos},
            {QStringLiteral("Ganancias"), v.ganancias},
            {QStringLiteral("PtaKm"), v.ptaKm},
            {QStringLiteral("ConsumoMedio"), v.consumoMedio},
        };
        for (int c = 0; c < m_decl.columnasViajes.size(); ++c) {
            const ColumnaRejilla &col = m_decl.columnasViajes[c];
            const QVariant valor = valores.value(col.campo);
            QString texto;
            if (!col.formato.isEmpty())
                texto = valor.isNull() ? QString()
                                       : Formato::formatFloat(col.formato, valor.toDouble());
            else
                texto = valor.toString();
            auto *item = new QTableWidgetItem(texto);
            item->setTextAlignment(col.alineacion);
            m_rejilla->setItem(f, c, item);
        }
    }
}

bool VentanaKilometros::volcarTrabajo() {
    TDatos *d = TDatos::instancia();
    if (!d)
        return false;
    try {
        KilometrosViajes::guardar(*d->db, m_resultado.viajes);
        // The work table may have been closed by closeEvent, so it is reopened before the refresh.
        if (!m_trabajo->isActive())
            m_trabajo->open();
        m_trabajo->refresh();
    } catch (const StoreError &e) {
        msError(e.message());
        return false;
    }
    return true;
}

Listado VentanaKilometros::listado() const {
    Listado l;
    l.titulo = m_decl.tituloListado;
    // The subclass part comes first; the period line is then added after its title bands.
    completarListado(l);
    Listado::Bloque periodo;
    periodo.texto = Listado::Valor::texto(QStringLiteral("Período: Desde ") + m_textoDesde +
                                          QStringLiteral("  Hasta ") + m_textoHasta);
    periodo.rect = QRectF(0, 8, 0, 5);
    l.bloquesTitulo << periodo;
    l.pie.pagina = QStringLiteral("Página: %1");
    l.pie.empresa = Listado::rotuloEmpresa(false);
    return l;
}

void VentanaKilometros::imprimir() {
    // The trips are written again first, so the listing prints this window's last calculation; if
    // writing fails, nothing is printed.
    if (!volcarTrabajo())
        return;
    MotorListado motor(listado(), m_trabajo);
    motor.previsualizarSegunAjustes(this);
}
