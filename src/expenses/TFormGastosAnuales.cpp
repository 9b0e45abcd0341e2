/*
 * Implements the window of yearly totals per truck: a read-only query from GastosAnuales, shown in
 * a grid, in a chart page, in a printed listing and in a spreadsheet export. The query is the
 * single shared state. The grid's model, the chart and the printer all read it, and the filter
 * buttons narrow it through its filter expression. The grid and the query's current record follow
 * each other through seguirConsulta and the grid's row-change handler, and m_siguiendo stops the
 * two from feeding back into each other. The query is opened on the first show, by preparar, and
 * closed in closeEvent, which also saves the grid's column widths.
 */
#include "expenses/TFormGastosAnuales.h"

#include "common/Utilidades.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/FiltroAcumulado.h"
#include "common/Listado.h"
#include "common/Mensajes.h"
#include "common/ModeloConsulta.h"
#include "common/MotorListado.h"
#include "common/PaginaGrafico.h"
#include "common/Programa.h"
#include "common/Progreso.h"
#include "common/RejillaAgrupada.h"
#include "expenses/GastosAnuales.h"
#include "store/DataSource.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Settings section holding the grid's column widths, one integer per field name.
const QString kSeccionAnchos = QStringLiteral("Tabla Gastos Anuales");

// Formatted columns are right aligned, with right-aligned titles and a width of 105; other columns
// get 70. The first two widths are then fixed at 80 and 45, so the query is expected to supply at
// least two columns.
QList<ColumnaRejilla> columnasRejilla() {
    QList<ColumnaRejilla> c;
    for (const GastosAnuales::Columna &col : GastosAnuales::columnas()) {
        ColumnaRejilla r{col.campo, col.titulo, col.formato.isEmpty() ? 70 : 105};
        if (!col.formato.isEmpty()) {
            r.alineacion = Qt::AlignRight | Qt::AlignVCenter;
            r.formato = col.formato;
            r.tituloDerecha = true;
        }
        c << r;
    }
    c[0].ancho = 80;
    c[1].ancho = 45;
    return c;
}

// The measures of the chart page: radio caption, plotted column, axis and chart titles, series
// title, whether the bars carry their share of the total.
struct Medida {
    const char *nombre;
    const char *titulo;
    const char *campo;
    const char *eje; // "%M": the company's currency
    const char *tituloGrafico;
    const char *serie;
    bool porcentaje;
};
// One entry for each radio button on the chart page, in the order the buttons are created. The
// index of the checked button selects its entry.
const Medida kMedidas[] = {
    {"RBBeneficio", "&Beneficio", "BeneficioToal", "Beneficio (%M)", "BENEFICIO ANUAL DE CAMIONES",
     "Beneficio Total", true},
    {"RBConsumo", "&Consumo", "ConsumoMedio", "Consumo (L/100 Km)",
     "CONSUMO MEDIO ANUAL DE CAMIONES", "Consumo", false},
    {"RBKilometros", "&Kilómetros", "TotalKm", "Km.", "KILÓMETROS ANUALES DE CAMIONES",
     "Kilómetros", true},
    {"RBTaller", "&Taller", "GastosTaller", "Importe (%M)", "GASTOS TALLER ANUALES DE CAMIONES",
     "Gastos Taller", true},
};

// Empty when no ValoresPrincipales instance exists, so "%M" in an axis title becomes an empty
// string.
QString moneda() {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v ? v->ajustes.moneda : QString();
}

} // namespace

TFormGastosAnuales::TFormGastosAnuales(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormGastosAnuales"));
    setWindowTitle(QStringLiteral("Totales gastos e ingresos anuales de camiones"));
    // With no TDatos instance the query gets a null connection. preparar checks the instance
    // before opening the trucks table.
    m_consulta = new Query(TDatos::instancia() ? TDatos::instancia()->db : nullptr, this);
    m_consulta->setObjectName(QStringLiteral("QGastosAnuales"));
    m_consulta->setSqlLines(GastosAnuales::consulta());
    m_fuente = new DataSource(m_consulta, this);
    // The model reads the query with the same column list that preparar and closeEvent use for
    // widths, so column i means the same field in all three.
    m_modelo = new ModeloConsulta(m_consulta, columnasRejilla(), this);

    QAction *lista = crearAccion("ActLista", "Lista", "Lista", QKeySequence(Qt::Key_F4));
    QAction *filtrar = crearAccion("ActFiltrar", "Filtrar", "Filtrar", QKeySequence(Qt::Key_F6));
    QAction *graficos =
        crearAccion("ActGraficos", "Gráficos", "Gráficos de decisión", QKeySequence(Qt::Key_F2));
    QAction *quitar = crearAccion("ActQuitarFiltros", "Quitar filtros", "Quita todos los filtros",
                                  QKeySequence(Qt::Key_F10));
    QAction *imprimirAccion = crearAccion(
        "ActPrevisualizar", "Imprimir",
        "Imprime el listado de gastos anuales según el filtro aplicado", QKeySequence(Qt::Key_F11));
    QAction *excel =
        crearAccion("ActExcel", "Pasar a Excel", "Pasa los gastos anuales a un fichero Excel",
                    QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction *cerrar = crearAccion("ActCerrar", "Cerrar ventana", "Cierra esta ventana",
                                  QKeySequence(Qt::Key_F12));
    connect(lista, &QAction::triggered, this, [this] { mostrar(Vista::Lista); });
    connect(filtrar, &QAction::triggered, this, [this] { mostrar(Vista::Filtrar); });
    connect(graficos, &QAction::triggered, this, [this] { mostrar(Vista::Graficos); });
    connect(quitar, &QAction::triggered, this, &TFormGastosAnuales::quitarFiltros);
    connect(imprimirAccion, &QAction::triggered, this, &TFormGastosAnuales::imprimir);
    // qOverload<> picks the no-argument pasarAExcel, which asks for a file name, over the overload
    // that takes one.
    connect(excel, &QAction::triggered, this, qOverload<>(&TFormGastosAnuales::pasarAExcel));
    connect(cerrar, &QAction::triggered, this, &QWidget::close);

    auto *fichero = new QMenu(QStringLiteral(" Fichero "), this);
    fichero->setObjectName(QStringLiteral("Fichero"));
    auto *barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("BarraBotones"));
    // The three groups share the menu and the toolbar. A separator goes before each group except
    // the first, since the menu is empty only before the first group is added.
    const QList<QList<QAction *>> grupos = {
        {lista, filtrar, graficos}, {quitar, imprimirAccion, excel}, {cerrar}};
    for (const QList<QAction *> &g : grupos) {
        if (!fichero->isEmpty()) {
            fichero->addSeparator();
            barra->addSeparator();
        }
        fichero->addActions(g);
        barra->addActions(g);
    }

    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("Paginas"));
    m_paginas->addTab(crearLista(), QStringLiteral("   Lista   "));
    m_paginas->addTab(crearGraficos(), QStringLiteral("   Gráficos   "));
    m_estado = new QLabel(this);
    m_estado->setObjectName(QStringLiteral("LFiltro"));
    m_estado->setFrameShape(QFrame::StyledPanel);
    m_estado->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Right-clicking the grid pops up the same Fichero menu at the pointer.
    m_rejilla->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rejilla, &QWidget::customContextMenuRequested, this,
            [this, fichero](QPoint p) { fichero->popup(m_rejilla->viewport()->mapToGlobal(p)); });

    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(2, 2, 2, 2);
    capa->addWidget(barra);
    capa->addWidget(m_paginas, 1);
    capa->addWidget(m_estado);

    // After any scroll, open, refresh or close of the query, the truck label and the grid's
    // current row are brought in line with the query.
    for (auto senal :
         {&DataSet::afterScroll, &DataSet::afterOpen, &DataSet::afterRefresh, &DataSet::afterClose})
        connect(m_consulta, senal, this, &TFormGastosAnuales::seguirConsulta);
}

QAction *TFormGastosAnuales::crearAccion(const char *nombre, const char *titulo, const char *ayuda,
                                         const QKeySequence &tecla) {
    return accionVentana(this, QString::fromLatin1(nombre), QString::fromUtf8(titulo),
                         QString::fromUtf8(ayuda), tecla);
}

// Finds an action created by crearAccion through its object name.
QAction *TFormGastosAnuales::accion(const QString &nombre) const {
    return findChild<QAction *>(nombre);
}

// Builds the list page: a navigator over the query, the name of the current truck, the grid, and a
// tab holding the filter controls.
QWidget *TFormGastosAnuales::crearLista() {
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("PaginaLista"));
    auto *navegador = new Navegador(
        m_fuente, false,
        {QStringLiteral("Primer total anual"), QStringLiteral("Total anual anterior"),
         QStringLiteral("Total anual siguiente"), QStringLiteral("Último total anual")},
        pagina);
    auto *etiqueta = new QLabel(QStringLiteral("Camión seleccionado:"), pagina);
    m_camionSeleccionado = new QLabel(pagina);
    m_camionSeleccionado->setObjectName(QStringLiteral("CamionSeleccionado"));
    QFont negrita = m_camionSeleccionado->font();
    negrita.setBold(true);
    m_camionSeleccionado->setFont(negrita);
    // Reserves room for ten wide characters so the label does not resize as the plate changes.
    m_camionSeleccionado->setMinimumWidth(
        m_camionSeleccionado->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMMMM")));
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(navegador);
    arriba->addWidget(etiqueta);
    arriba->addWidget(m_camionSeleccionado);
    arriba->addStretch();

    m_rejilla = new QTableView(pagina);
    m_rejilla->setObjectName(QStringLiteral("Rejilla"));
    m_rejilla->setModel(m_modelo);
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->verticalHeader()->hide();
    m_rejilla->verticalHeader()->setDefaultSectionSize(m_rejilla->fontMetrics().height() + 6);
    // Widening a column to its values measures the rows of about a screen, not every year of
    // every truck.
    m_rejilla->verticalHeader()->setResizeContentsPrecision(50);
    const QList<ColumnaRejilla> columnas = columnasRejilla();
    for (int i = 0; i < columnas.size(); ++i)
        m_rejilla->setColumnWidth(i, columnas[i].ancho);
    // A row picked in the grid moves the query to it: first(), then moveBy(row). Picking row 3
    // leaves recNo at 4. The afterScroll this causes reaches seguirConsulta while m_siguiendo is
    // set, so only the label updates. The final call then selects row 3 again, which is already
    // current, so no further change is reported.
    connect(m_rejilla->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &actual) {
                if (m_siguiendo || !actual.isValid() || !m_consulta->isActive())
                    return;
                m_siguiendo = true;
                m_consulta->first();
                m_consulta->moveBy(actual.row());
                m_siguiendo = false;
                seguirConsulta();
            });

    // The lower tab takes only the height it needs, and the grid takes the rest.
    m_inferior = new QTabWidget(pagina);
    m_inferior->setObjectName(QStringLiteral("PaginasInferiores"));
    m_inferior->addTab(crearFiltro(), QStringLiteral("   Filtrar   "));
    m_inferior->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *capa = new QVBoxLayout(pagina);
    capa->addLayout(arriba);
    capa->addWidget(m_rejilla, 1);
    capa->addWidget(m_inferior);
    return pagina;
}

QWidget *TFormGastosAnuales::crearFiltro() {
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("PaginaFiltrar"));
    m_ano = new QComboBox(pagina);
    m_ano->setObjectName(QStringLiteral("CBAno"));
    m_ano->setEditable(true);
    // The list offers fixed years, but the box is editable, so any year can be typed.
    for (int a = 1996; a <= 2020; ++a)
        m_ano->addItem(QString::number(a));
    m_ano->setMinimumContentsLength(6);
    auto *bAno = new QToolButton(pagina);
    bAno->setObjectName(QStringLiteral("BFiltrarAno"));
    bAno->setText(QStringLiteral("Filtrar"));
    bAno->setToolTip(QStringLiteral("Filtrar gastos mensuales por mes y año"));
    connect(bAno, &QToolButton::clicked, this, &TFormGastosAnuales::filtrarAno);

    m_camion = new ListaBusqueda(pagina);
    m_camion->setObjectName(QStringLiteral("CBMatricula"));
    m_camion->setMinimumWidth(220);
    // The truck list is given TCamiones only when a TDatos instance exists, and it is filled when
    // shown.
    if (TDatos *d = TDatos::instancia())
        m_camion->setListaAlMostrar(
            d->TCamiones,
            {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
             {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
             {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}},
            QStringLiteral("Matricula"), 20);
    auto *bCamion = new QToolButton(pagina);
    bCamion->setObjectName(QStringLiteral("BFiltrarMatricula"));
    bCamion->setText(QStringLiteral("Filtrar"));
    bCamion->setToolTip(
        QStringLiteral("Filtrar gastos mensuales por matrícula de camión/remolque"));
    connect(bCamion, &QToolButton::clicked, this, &TFormGastosAnuales::filtrarMatricula);

    // When ticked, a new filter is combined with the current one instead of replacing it.
    m_acumular = new QCheckBox(QStringLiteral("&Acumular filtros"), pagina);
    m_acumular->setObjectName(QStringLiteral("CBAcumular"));
    m_acumular->setToolTip(QStringLiteral("Active esta casilla para enlazar un filtro con otro"));

    auto *lAno = new QLabel(QStringLiteral("Año:"), pagina);
    lAno->setBuddy(m_ano);
    auto *lCamion = new QLabel(QStringLiteral("Matrícula:"), pagina);
    lCamion->setBuddy(m_camion);
    auto *capa = new QHBoxLayout(pagina);
    capa->addWidget(lAno);
    capa->addWidget(m_ano);
    capa->addWidget(bAno);
    capa->addSpacing(16);
    capa->addWidget(lCamion);
    capa->addWidget(m_camion);
    capa->addWidget(bCamion);
    capa->addSpacing(16);
    capa->addWidget(m_acumular);
    capa->addStretch();
    return pagina;
}

// Builds the chart page. It starts with no measure checked, so no bars are drawn until a radio is
// chosen.
QWidget *TFormGastosAnuales::crearGraficos() {
    m_grafico = new PaginaGrafico;
    m_grafico->setObjectName(QStringLiteral("PaginaGraficos"));
    auto *medidas = new QGroupBox(m_grafico);
    auto *h = new QHBoxLayout(medidas);
    for (const Medida &m : kMedidas) {
        auto *r = new QRadioButton(QString::fromUtf8(m.titulo), medidas);
        r->setObjectName(QString::fromLatin1(m.nombre));
        // Chosen by mouse, keyboard or accessibility alike: the measure newly checked redraws.
        connect(r, &QRadioButton::toggled, this, [this](bool marcada) {
            if (marcada)
                actualizarGrafico();
        });
        h->addWidget(r);
        m_medidas << r;
    }
    m_grafico->agregarControl(medidas);
    m_grafico->setDatos(m_consulta);
    m_grafico->setCampoCategoria(QStringLiteral("Matricula"));
    // An empty filter source is passed, so the chart plots the query's rows as the grid shows
    // them.
    m_grafico->setFuenteFiltro({});
    m_grafico->setTituloEjeX(QStringLiteral("Camión"));
    m_grafico->setLeyendaVisible(false);
    m_grafico->set3D(true);
    m_grafico->setProporcional(false);
    // Runs before each redraw. It finds the checked measure and sets the series, the axis and
    // chart titles and the percentage marks from its kMedidas entry. Returning true in both
    // branches lets the redraw go ahead.
    m_grafico->setPreparacion([this] {
        int elegida = -1;
        for (int i = 0; i < m_medidas.size(); ++i)
            if (m_medidas[i]->isChecked())
                elegida = i;
        if (elegida < 0) {
            // Without a measure the bars go and nothing else changes.
            m_grafico->setSeries({});
            m_grafico->setMarcasPorcentaje(false);
            return true;
        }
        const Medida &m = kMedidas[elegida];
        m_grafico->setSeries({{QString::fromUtf8(m.serie), QString::fromLatin1(m.campo), {}}});
        // "%M" becomes the company's currency, so "Importe (%M)" reads "Importe (EUR)" when
        // moneda() returns "EUR".
        m_grafico->setTituloEjeValores(
            QString::fromUtf8(m.eje).replace(QStringLiteral("%M"), moneda()));
        m_grafico->setLineasTitulo({QString::fromUtf8(m.tituloGrafico)});
        m_grafico->setMarcasPorcentaje(m.porcentaje);
        return true;
    });
    return m_grafico;
}

void TFormGastosAnuales::actualizarGrafico() {
    m_grafico->actualizar();
}

// The chart is tab 1. Both Lista and Filtrar show tab 0 and differ only in where the focus goes.
void TFormGastosAnuales::mostrar(Vista v) {
    if (v == Vista::Graficos) {
        m_paginas->setCurrentIndex(1);
        return;
    }
    m_paginas->setCurrentIndex(0);
    if (v == Vista::Filtrar) {
        m_inferior->setCurrentIndex(0);
        m_ano->setFocus();
    } else {
        m_rejilla->setFocus();
    }
}

// Runs on the first show only. m_preparada is set before the query opens, so a failure is reported
// once and the widths are not read.
void TFormGastosAnuales::preparar() {
    if (m_preparada)
        return;
    m_preparada = true;
    // The year box starts at the current year rather than the first item of the list.
    m_ano->setEditText(QString::number(QDate::currentDate().year()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The trucks table is opened only if it exists and is closed, since the truck filter's
        // list reads it.
        if (TDatos *d = TDatos::instancia(); d && d->TCamiones && !d->TCamiones->isActive())
            d->TCamiones->open();
        m_consulta->open();
    } catch (const StoreError &e) {
        QApplication::restoreOverrideCursor();
        msError(e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    // Each width falls back to its default from columnasRejilla when the settings file has no
    // entry for that field.
    const IniFile ini(Programa::ficheroIni());
    const QList<ColumnaRejilla> columnas = columnasRejilla();
    for (int i = 0; i < columnas.size(); ++i)
        m_rejilla->setColumnWidth(
            i, ini.readInteger(kSeccionAnchos, columnas[i].campo, columnas[i].ancho));
    RejillaAgrupada::ensancharColumnas(m_rejilla, m_rejilla->horizontalHeader());
}

void TFormGastosAnuales::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    preparar();
}

// Widths are saved only if preparar ran, so a window that was never shown does not overwrite
// stored widths. The close is always accepted.
void TFormGastosAnuales::closeEvent(QCloseEvent *e) {
    if (m_preparada) {
        IniFile ini(Programa::ficheroIni());
        const QList<ColumnaRejilla> columnas = columnasRejilla();
        for (int i = 0; i < columnas.size(); ++i)
            ini.writeInteger(kSeccionAnchos, columnas[i].campo, m_rejilla->columnWidth(i));
    }
    m_consulta->close();
    e->accept();
}

// Called from the query's signals and from the grid handler. The label is updated in every case.
// The grid is moved only when the query has rows and the call is not already inside a sync.
void TFormGastosAnuales::seguirConsulta() {
    const bool hay = m_consulta->isActive() && !m_consulta->isEmpty();
    m_camionSeleccionado->setText(hay ? m_consulta->value(QStringLiteral("Matricula")).toString()
                                      : QString());
    if (m_siguiendo || !hay)
        return;
    m_siguiendo = true;
    // recNo counts from 1 and grid rows from 0, so record 4 selects row 3. A number outside the
    // model's rows leaves the grid as it is.
    const int fila = m_consulta->recNo() - 1;
    if (fila >= 0 && fila < m_modelo->rowCount())
        m_rejilla->setCurrentIndex(m_modelo->index(fila, 0));
    m_siguiendo = false;
}

// ------------------------------------------------------------------ filters

QString TFormGastosAnuales::textoFiltro() const {
    // The status label holds the last expression aplicarFiltro applied without error, so this is
    // the text printed as the listing's filter.
    return m_estado->text();
}

// The filter is set on the query and applied by refreshing it, or by opening it if it is still
// closed. The status label changes only when this succeeds.
void TFormGastosAnuales::aplicarFiltro(const QString &expresion) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_consulta->setFilter(expresion);
        m_consulta->setFiltered(true);
        if (m_consulta->isActive())
            m_consulta->refresh();
        else
            m_consulta->open();
    } catch (const StoreError &e) {
        QApplication::restoreOverrideCursor();
        msError(e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    m_estado->setText(expresion);
}

// An empty truck selection is refused with a message; otherwise the filter on Matricula is built
// and applied.
void TFormGastosAnuales::filtrarMatricula() {
    const QString matricula = m_camion->valorClave().toString();
    if (matricula.isEmpty()) {
        msInfo(QStringLiteral("Seleccione la matrícula a filtrar."));
        m_camion->setFocus();
        return;
    }
    aplicarFiltro(FiltroAcumulado::porValor(m_consulta->filter(), m_acumular->isChecked(),
                                            QStringLiteral("Matricula"), matricula));
}

// The year text is trimmed; a blank box is refused before any filter is built.
void TFormGastosAnuales::filtrarAno() {
    const QString ano = m_ano->currentText().trimmed();
    if (ano.isEmpty()) {
        msInfo(QStringLiteral("Seleccione el año a filtrar."));
        m_ano->setFocus();
        return;
    }
    // A year that starts the filter names its field bare: Ano = '2005'.
    aplicarFiltro(FiltroAcumulado::porValor(m_consulta->filter(), m_acumular->isChecked(),
                                            QStringLiteral("Ano"), ano, QStringLiteral("="), true));
}

// The label is cleared even when the refresh fails, and a closed query is left closed.
void TFormGastosAnuales::quitarFiltros() {
    m_consulta->setFilter(QString());
    m_consulta->setFiltered(false);
    try {
        if (m_consulta->isActive())
            m_consulta->refresh();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    m_estado->clear();
}

// ------------------------------------------------------------------ printing

Listado TFormGastosAnuales::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE TOTALES ANUALES DE CAMIONES");
    l.orientacion = QPageLayout::Landscape;
    // The filter text is printed only while the query is filtered.
    l.fijarFiltro(m_consulta->filtered() ? textoFiltro() : QString());
    l.pie.empresa = Listado::rotuloEmpresa();
    l.pie.pagina = QStringLiteral("Página: %1");

    // Each row's truck as "camiones.DB" describes it now; a truck deleted since prints none.
    QHash<QString, QString> descripciones;
    // Every truck's description is read once, into a hash keyed by Matricula, so each printed row
    // looks up its truck without another query.
    try {
        Query camiones(m_consulta->connection());
        camiones.setSql(QStringLiteral("select Matricula, Descripcion from camiones"));
        camiones.open();
        for (camiones.first(); !camiones.eof(); camiones.next())
            descripciones.insert(camiones.value(QStringLiteral("Matricula")).toString(),
                                 camiones.value(QStringLiteral("Descripcion")).toString());
    } catch (const StoreError &) {
        // Without the trucks the listing still prints, with no descriptions.
    }

    using V = Listado::Valor;
    using T = Listado::Total;
    // Whole-number mask used for kilometres and litres and for the summed totals.
    const QString kEntero = QStringLiteral("###,###,###,##0;-###,###,###,##0");
    l.anadirColumna(QStringLiteral(" Matrícula"), V::deCampo(QStringLiteral("Matricula")), 1.1);
    l.anadirColumna(QStringLiteral(" Descripción"), V::de([descripciones](const DataSet &r) {
                        return descripciones.value(r.value(QStringLiteral("Matricula")).toString());
                    }),
                    2.0);
    l.anadirColumna(QStringLiteral("Año "), V::deCampo(QStringLiteral("Ano")), 0.6, Qt::AlignRight);
    // Each pair is a column heading, with its line break, and the query field it prints and sums.
    const QList<QPair<const char *, const char *>> sumadas = {
        {"I. Total \nGastos ", "TotalGastos"},       {"I. Total \nIngresos ", "TotalIngresos"},
        {"I. Total \nBeneficio ", "BeneficioToal"},  {"I. Total \nAutopistas ", "TotalAutopistas"},
        {"I. Total \nTeléfono ", "Telefono"},        {"I. Total \nTaller ", "GastosTaller"},
        {"I. Total \nSeguros ", "Seguro"},           {"I. Total \nImpuestos ", "Impuestos"},
        {"I. Total \nOtros gastos ", "OtrosGastos"}, {"Total \nKm. ", "TotalKm"},
        {"Coste Km. \ncamionero ", "CosteKm"},       {"Total \nLitros ", "TotalLitros"},
        {"I. Total \nCombustible  ", "Gasoil"},
    };
    Listado::LineaResumen resumen;
    for (const auto &[titulo, campo] : sumadas) {
        const QString c = QString::fromLatin1(campo);
        // TotalKm and TotalLitros are quantities and use the whole-number mask; the other summed
        // fields use the currency format.
        const bool cantidad = c == QLatin1String("TotalKm") || c == QLatin1String("TotalLitros");
        // n is the index the new column is about to take, so its total sits under it. After
        // Matrícula, Descripción and Año (0–2), TotalGastos gets 3.
        const int n = l.columnas.size();
        l.anadirColumna(QString::fromUtf8(titulo),
                        V::deCampo(c, cantidad ? kEntero : Formato::kMoneda), 1, Qt::AlignRight);
        resumen.valores << Listado::ValorResumen{QString(), T::suma(c, kEntero), n};
    }
    // Consumption is the one column averaged, not summed, in the summary line.
    const int consumo = l.columnas.size();
    l.anadirColumna(QStringLiteral("Consumo \nMedio "),
                    V::deCampo(QStringLiteral("ConsumoMedio"),
                               QStringLiteral("###,###,###,##0.0;-###,###,###,##0.0")),
                    0.8, Qt::AlignRight);
    resumen.valores << Listado::ValorResumen{
        QString(),
        T::media(QStringLiteral("ConsumoMedio"),
                 QStringLiteral("###,###,###,##0.0;-###,###,###,##0")),
        consumo};
    l.resumen << resumen;
    return l;
}

// Prints nothing while the query is closed; otherwise the listing runs over the query's rows with
// its current filter.
void TFormGastosAnuales::imprimir() {
    if (!m_consulta->isActive())
        return;
    MotorListado motor(listado(), m_consulta);
    motor.previsualizarSegunAjustes(this);
}

// ------------------------------------------------------------------ spreadsheet

bool TFormGastosAnuales::pasarAExcel(const QString &fichero) {
    // The export needs a template under the tables folder; without it, an error names the missing
    // path and nothing is written.
    const QString plantilla = GastosAnuales::plantillaExcel(Programa::carpetaTablas());
    if (!QFileInfo::exists(plantilla)) {
        msError(QStringLiteral("El fichero: \r\r") + QDir::toNativeSeparators(plantilla) +
                    QStringLiteral("\r\r no existe. Para que se pueda realizar este ") +
                    QStringLiteral("proceso debe existir dicho fichero."),
                QStringLiteral("No se encuentra fichero origen..."));
        return false;
    }
    // The query's filter goes to the export only while it is applied, so the spreadsheet holds the
    // same rows as the grid.
    const QString filtro = m_consulta->filtered() ? m_consulta->filter() : QString();
    const QString aviso = QStringLiteral("Pasando los gastos anuales a Excel...");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The progress window opens with a maximum of 1 until the export reports how many rows it has.
    Progreso::mostrar(aviso, 1);
    try {
        exportarGastosAnuales(*m_consulta->connection(), filtro, fichero,
                              [&aviso](int hechos, int total) {
                                  // At the first row the window is reopened with the real total,
                                  // at least 1. Every call then sets the position, so 1 of 40
                                  // shows 1 and 40 of 40 fills the bar.
                                  if (hechos == 1)
                                      Progreso::mostrar(aviso, qMax(total, 1));
                                  Progreso::posicion(hechos);
                              });
    } catch (const StoreError &e) {
        // On failure the progress window is closed and the cursor restored before the message, and
        // false is returned.
        Progreso::cerrar();
        QApplication::restoreOverrideCursor();
        msError(e.message());
        return false;
    }
    Progreso::cerrar();
    QApplication::restoreOverrideCursor();
    msInfo(QStringLiteral("El fichero \r\r") + QDir::toNativeSeparators(fichero) +
               QStringLiteral(" se ha creado correctamente."),
           QStringLiteral("Proceso finalizado..."));
    return true;
}

// Asks where to save, proposing "Totales anuales camiones.xlsx"; a cancelled dialog does nothing.
void TFormGastosAnuales::pasarAExcel() {
    if (!m_consulta->isActive())
        return;
    QString fichero = QFileDialog::getSaveFileName(
        this, QStringLiteral("Guardar como"), QStringLiteral("Totales anuales camiones.xlsx"),
        QStringLiteral("Archivos Excel (*.xlsx);;Todos los archivos (*)"));
    if (fichero.isEmpty())
        return;
    // A name typed without an extension gets ".xlsx", so "Totales" is saved as "Totales.xlsx". A
    // name with any other extension is kept as typed.
    if (QFileInfo(fichero).suffix().isEmpty())
        fichero += QStringLiteral(".xlsx");
    pasarAExcel(fichero);
}
