/*
 * Shows the reports table in a groupable, filterable grid, with a chart page, printing, export and
 * a menu and toolbar built from shared actions. Two cursors are opened on reportes.DB: m_reportes
 * feeds the grid, and m_reportesGrafico is refiltered with the grid's filter each time the chart
 * is prepared. New and changed reports are edited in a TFormReportesG dialog through the shared
 * TReportes cursor of TDatos; afterwards the grid cursor is refreshed and moved to the stored
 * record. The grid's layout is read from an ini file on the first show and written back on every
 * close.
 */
#include "operations/TFormReportes.h"

#include "common/Utilidades.h"

#include "common/Configuracion.h"
#include "common/ExportarRejilla.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/PaginaGrafico.h"
#include "common/RejillaAgrupada.h"
#include "operations/TFormImprimir.h"
#include "operations/TFormReportesG.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Display format for the count summary on the ID column.
const QString kEntero = QStringLiteral("###,###,###,##0;-###,###,###,##0;0");

// Builds a grid column; derecha right-aligns both the cells and the title, and the other fields
// keep ColumnaRejilla's defaults.
ColumnaRejilla columna(const char *campo, const QString &titulo, int ancho, bool derecha = false) {
    ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = titulo;
    c.ancho = ancho;
    if (derecha) {
        c.alineacion = Qt::AlignRight | Qt::AlignVCenter;
        c.tituloDerecha = true;
    }
    return c;
}
} // namespace

TFormReportes::TFormReportes(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormReportes"));
    setWindowTitle(QStringLiteral("Reportes"));
    TDatos *d = TDatos::instancia();
    // The grid cursor has an object name and the chart cursor does not; the chart cursor gets its
    // own filter, so charting never changes the rows the grid shows.
    m_reportes = new Table(d->db, QStringLiteral("reportes.DB"), this);
    m_reportes->setObjectName(QStringLiteral("TReportes"));
    m_reportesGrafico = new Table(d->db, QStringLiteral("reportes.DB"), this);

    QAction *lista =
        crearAccion(QStringLiteral("ActLista"), QStringLiteral("Lista"),
                    QStringLiteral("Lista de según el filtro aplicado"), QKeySequence(Qt::Key_F4));
    QAction *grafico =
        crearAccion(QStringLiteral("ActGrafico"), QStringLiteral("Gráficos"),
                    QStringLiteral("Gráficos de decisión"), QKeySequence(Qt::Key_F2));
    QAction *nuevo = crearAccion(QStringLiteral("ActNuevo"), QStringLiteral("Nuevo"),
                                 QStringLiteral("Nuevo"), QKeySequence(QStringLiteral("Ctrl+N")));
    QAction *modificar =
        crearAccion(QStringLiteral("actModificar"), QStringLiteral("Modificar"),
                    QStringLiteral("Modificar"), QKeySequence(QStringLiteral("Ctrl+M")));
    QAction *eliminar = crearAccion(QStringLiteral("ActEliminar"), QStringLiteral("Eliminar"),
                                    QStringLiteral("Elimina el registro actual"),
                                    QKeySequence(QStringLiteral("Ctrl+E")));
    QAction *imprimir = crearAccion(QStringLiteral("ActImprimir"), QStringLiteral("Imprimir"),
                                    QStringLiteral("Imprime el listado según el filtro actual"),
                                    QKeySequence(Qt::Key_F11));
    QAction *cerrar = crearAccion(QStringLiteral("ActCerrar"), QStringLiteral("Cerrar ventana"),
                                  QStringLiteral("Cierra esta ventana"), QKeySequence(Qt::Key_F12));
    m_actFiltros =
        crearAccion(QStringLiteral("actMostrarOcultarFiltros"), QStringLiteral("Autofiltros"),
                    QStringLiteral("Muestra/Oculta los autofiltros"));
    m_actAgrupaciones =
        crearAccion(QStringLiteral("actMostrarOcultarAgrupaciones"), QStringLiteral("Agrupaciones"),
                    QStringLiteral("Muestra/Oculta el panel de agrupaciones"));
    m_actSumario =
        crearAccion(QStringLiteral("actMostrarOcultarSumario"), QStringLiteral("Sumario"),
                    QStringLiteral("Muestra/Oculta la barra de sumario de vales"));
    // Each export action's position in this array is the number exportar() switches on: 0 Excel, 1
    // HTML, 2 XML, 3 text, anything else the clipboard.
    struct Exportacion {
        const char *nombre;
        const char *texto;
        const char *ayuda;
    };
    static const Exportacion exportaciones[] = {
        {"actExportarExcel", "Excel", "Exportar a Excel"},
        {"actExportarHTML", "HTML", "Exportar a html (página web)"},
        {"actExportarXML", "XML", "Exportar a XML"},
        {"actExportarTexto", "Texto", "Exportar a fichero de texto sin formato"},
        {"actExportarPortaPapeles", "Portapapeles", "Exportar a portapapeles de Windows"},
    };
    QList<QAction *> exportar;
    // The bound 5 is the array's length; a new entry needs both the bound and exportar() updated.
    for (int i = 0; i < 5; ++i) {
        const Exportacion &e = exportaciones[i];
        QAction *a = crearAccion(QString::fromLatin1(e.nombre), QString::fromUtf8(e.texto),
                                 QString::fromUtf8(e.ayuda));
        // i is captured by value, so each action keeps its own index; the menu's different order
        // below does not change which format runs.
        connect(a, &QAction::triggered, this, [this, i] { this->exportar(i); });
        exportar << a;
    }
    // These three reflect and toggle grid panels; marcarVista() sets their checks from the grid
    // without firing the toggles.
    for (QAction *a : {m_actFiltros, m_actAgrupaciones, m_actSumario})
        a->setCheckable(true);
    nuevo->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    modificar->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    eliminar->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    imprimir->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cerrar->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    m_vista = new QMenu(QStringLiteral("Vista"), this);
    m_vista->setObjectName(QStringLiteral("MenuVista"));
    m_vista->addActions({m_actSumario, m_actFiltros, m_actAgrupaciones, grafico, lista});
    m_exportar = new QMenu(QStringLiteral("Exportar"), this);
    m_exportar->setObjectName(QStringLiteral("MenuExportar"));
    // Excel, HTML, Texto, XML, Portapapeles.
    m_exportar->addActions({exportar[0], exportar[1], exportar[3], exportar[2], exportar[4]});

    m_fichero = new QMenu(QStringLiteral("Archivo"), this);
    m_fichero->setObjectName(QStringLiteral("Fichero"));
    m_fichero->addActions({nuevo, modificar, eliminar});
    m_fichero->addSeparator();
    m_fichero->addAction(imprimir);
    m_fichero->addSeparator();
    m_fichero->addMenu(m_vista);
    m_fichero->addMenu(m_exportar);
    m_fichero->addSeparator();
    m_fichero->addAction(cerrar);

    m_rejilla = new RejillaAgrupada(this);
    m_rejilla->setObjectName(QStringLiteral("Reportes"));
    ColumnaRejilla notas = columna("Notas", QStringLiteral("Observación"), 200);
    notas.oculta = true;
    ColumnaRejilla precio = columna("Precio", QStringLiteral("Precio"), 90, true);
    precio.formato = Formato::kMoneda;
    // NumREgistro is the record's ID; it is the column counted in the summary and the key
    // modificar() and mostrarEditor() locate by.
    m_rejilla->setColumnas({columna("NumREgistro", QStringLiteral("ID"), 60, true),
                            columna("Numero", QStringLiteral("Nº"), 80),
                            columna("Fecha", QStringLiteral("Fecha"), 80),
                            columna("Matricula", QStringLiteral("Matrícula"), 80),
                            columna("Transportista", QStringLiteral("Cliente"), 220),
                            columna("Carga", QStringLiteral("Carga"), 140),
                            columna("Descarga", QStringLiteral("Descarga"), 140), precio,
                            columna("Facturado", QStringLiteral("Facturado"), 60),
                            columna("Pagado", QStringLiteral("Pagado"), 60), notas});
    m_rejilla->setDataSet(m_reportes);
    m_rejilla->setResumen(QStringLiteral("NumREgistro"), ResumenColumna::Cuenta, kEntero);
    m_rejilla->setResumen(QStringLiteral("Precio"), ResumenColumna::Suma, Formato::kMoneda);
    m_rejilla->setFilaFiltroVisible(true);
    m_rejilla->setPanelAgrupacionVisible(true);
    m_rejilla->setSumarioVisible(true);
    // Grid errors become one of two messages: a key violation means a duplicate haul number, and
    // any other error gets a general request to check the data.
    m_rejilla->setManejadorErrores([](const StoreError &e) {
        msError(
            e.code() == StoreError::kKeyViolation
                ? QStringLiteral("El número de porte ya existe, cámbielo y vuelva a intentarlo.")
                : QStringLiteral("Hay algún dato incorrecto. Compruebe los datos y vuelva a "
                                 "intentarlo."));
    });
    auto *menuRejilla = new QMenu(this);
    menuRejilla->setObjectName(QStringLiteral("MenuRejilla"));
    menuRejilla->addActions({nuevo, modificar, eliminar});
    menuRejilla->addSeparator();
    menuRejilla->addAction(imprimir);
    menuRejilla->addMenu(m_vista);
    menuRejilla->addMenu(m_exportar);
    m_rejilla->setMenuContextual(menuRejilla);
    // A double click edits when the grid reports a current row, or when the clicked index is
    // top-level; other clicks, such as one on a child index while no row is current, are ignored.
    connect(m_rejilla->vista(), &QTreeView::doubleClicked, this, [this](const QModelIndex &i) {
        if (m_rejilla->filaActual() >= 0 || !i.parent().isValid())
            this->modificar();
    });

    m_grafico = new PaginaGrafico(this);
    m_grafico->setObjectName(QStringLiteral("PaginaGrafico"));
    m_grafico->setDatos(m_reportesGrafico);
    m_grafico->setCampoFecha(QStringLiteral("Fecha"));
    m_grafico->agregarSerie(QStringLiteral("Importe"), QStringLiteral("Precio"));
    m_grafico->setTitulo(QStringLiteral("IMPORTE DE REPORTES"));
    m_grafico->setTituloEjeX(QStringLiteral("Día"));
    // The chart shows the grid's filter text, read at the moment it asks.
    m_grafico->setFuenteFiltro([this] { return m_rejilla->textoFiltro(); });
    // The chart reads the reports the grid's filter leaves.
    m_grafico->setPreparacion([this] {
        try {
            const QString filtro = m_rejilla->expresionFiltro();
            // Filtering is switched off before the filter text changes and back on only when the
            // text is not empty, so an empty grid filter charts every report.
            m_reportesGrafico->setFiltered(false);
            m_reportesGrafico->setFilter(filtro);
            m_reportesGrafico->setFiltered(!filtro.isEmpty());
            // The first preparation opens the cursor and later ones refresh it; a StoreError shows
            // its message and returns false to the chart.
            if (!m_reportesGrafico->isActive())
                m_reportesGrafico->open();
            else
                m_reportesGrafico->refresh();
        } catch (const StoreError &e) {
            msError(e.message());
            return false;
        }
        return true;
    });

    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("PageControl"));
    m_paginas->addTab(m_rejilla, QStringLiteral("Lista"));
    m_paginas->addTab(m_grafico, QStringLiteral("Gráficos"));
    // Index 1 is the chart tab, the second one added; it is refreshed each time it is selected,
    // not while the list changes.
    connect(m_paginas, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            m_grafico->actualizar();
    });

    connect(lista, &QAction::triggered, this, [this] { m_paginas->setCurrentIndex(0); });
    connect(grafico, &QAction::triggered, this, [this] { m_paginas->setCurrentIndex(1); });
    connect(nuevo, &QAction::triggered, this, &TFormReportes::nuevo);
    connect(modificar, &QAction::triggered, this, &TFormReportes::modificar);
    connect(eliminar, &QAction::triggered, this, &TFormReportes::eliminar);
    connect(imprimir, &QAction::triggered, this, &TFormReportes::imprimir);
    connect(cerrar, &QAction::triggered, this, &TFormReportes::cerrar);
    connect(m_actFiltros, &QAction::toggled, this,
            [this](bool on) { m_rejilla->setFilaFiltroVisible(on); });
    connect(m_actAgrupaciones, &QAction::toggled, this,
            [this](bool on) { m_rejilla->setPanelAgrupacionVisible(on); });
    connect(m_actSumario, &QAction::toggled, this,
            [this](bool on) { m_rejilla->setSumarioVisible(on); });

    crearBarra();
    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_barra);
    capa->addWidget(m_paginas);
    resize(900, 500);
}

TFormReportes::~TFormReportes() = default;

// The layout file sits under the user's generic config location; closeEvent creates its folder
// before writing.
QString TFormReportes::ficheroDiseno() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Velmora/Dudovuv oz aruduradore/Tablas/Reportes.ini"));
}

QAction *TFormReportes::crearAccion(const QString &nombre, const QString &texto,
                                    const QString &ayuda, const QKeySequence &tecla) {
    return accionVentana(this, nombre, texto, ayuda, tecla);
}

void TFormReportes::crearBarra() {
    m_barra = new QToolBar(this);
    m_barra->setObjectName(QStringLiteral("BB"));
    m_barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The navigator walks the list as it is shown, sorted, filtered and grouped.
    m_rejilla->anadirNavegador(this, m_barra,
                               {QStringLiteral("Primero"), QStringLiteral("Anterior"),
                                QStringLiteral("Siguiente"), QStringLiteral("Último")});
    // Finds the actions by the object names given in the constructor; a renamed action would come
    // back null here.
    auto accion = [this](const char *nombre) {
        return findChild<QAction *>(QString::fromLatin1(nombre));
    };
    m_barra->addSeparator();
    m_barra->addActions({accion("ActNuevo"), accion("actModificar"), accion("ActEliminar")});
    m_barra->addSeparator();
    m_barra->addAction(accion("ActImprimir"));
    m_barra->addSeparator();
    // The view and export menus appear as drop-down buttons that open on a single click.
    for (QMenu *menu : {m_vista, m_exportar}) {
        auto *boton = new QToolButton(m_barra);
        boton->setText(menu->title());
        boton->setObjectName(QStringLiteral("Boton") + menu->objectName());
        boton->setMenu(menu);
        boton->setPopupMode(QToolButton::InstantPopup);
        m_barra->addWidget(boton);
    }
    m_barra->addSeparator();
    m_barra->addAction(accion("ActCerrar"));
}

void TFormReportes::marcarVista() {
    // The blockers stop the toggled handlers, which would set the grid panels back to the same
    // state while the checks are being brought in line.
    const QSignalBlocker a(m_actFiltros), b(m_actAgrupaciones), c(m_actSumario);
    m_actFiltros->setChecked(m_rejilla->filaFiltroVisible());
    m_actAgrupaciones->setChecked(m_rejilla->panelAgrupacionVisible());
    m_actSumario->setChecked(m_rejilla->sumarioVisible());
}

void TFormReportes::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    TDatos *d = TDatos::instancia();
    // Opens only what is still closed, so showing the window again does not reopen tables; a
    // StoreError is shown and the show goes on.
    try {
        if (!m_reportes->isActive())
            m_reportes->open();
        for (Table *t : {d->TCamiones, d->TLugar})
            if (!t->isActive())
                t->open();
        if (!d->TClientes->isActive()) {
            d->TClientes->setIndexFieldNames(QStringLiteral("Apellidos"));
            d->TClientes->open();
        }
    } catch (const StoreError &error) {
        msError(error.message());
    }
    // The layout is restored only on the first show; later shows keep whatever the user changed.
    if (!m_disenoLeido) {
        m_disenoLeido = true;
        m_rejilla->restaurarDiseno(ficheroDiseno());
    }
    marcarVista();
    // Pops every stacked override cursor, so a busy cursor left by opening the tables is cleared.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TFormReportes::closeEvent(QCloseEvent *e) {
    // The folder is created first, because the layout file's directory may not exist the first
    // time.
    QDir().mkpath(QFileInfo(ficheroDiseno()).absolutePath());
    m_rejilla->guardarDiseno(ficheroDiseno());
    // A failure here is shown, and the cursors are closed anyway, so the window still closes.
    try {
        m_reportes->checkBrowseMode();
    } catch (const StoreError &error) {
        msError(error.message());
    }
    m_reportes->close();
    m_reportesGrafico->close();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QWidget::closeEvent(e);
}

void TFormReportes::cerrar() {
    // When hosted in an MDI frame, the frame is closed, so it does not stay behind empty.
    if (auto *marco = qobject_cast<QMdiSubWindow *>(parentWidget()))
        marco->close();
    else
        close();
}

void TFormReportes::nuevo() {
    // The mode string is global and is set before the dialog is built; modificar() sets it to
    // modificar.
    ValoresPrincipales::instancia()->modoEdicion = QStringLiteral("nuevo");
    mostrarEditor();
}

void TFormReportes::modificar() {
    // With no open cursor or no rows, the user is told there is no data and the grid is reloaded.
    if (!m_reportes->isActive() || m_rejilla->filas() == 0) {
        msInfo(QStringLiteral("No hay datos."));
        m_rejilla->recargar();
        return;
    }
    if (m_rejilla->filaActual() < 0)
        return;
    // A report with no ID cannot be found in the shared cursor, so the user is asked to delete it
    // first.
    const QVariant id = m_reportes->value(QStringLiteral("NumREgistro"));
    if (id.isNull()) {
        msError(QStringLiteral(
            "Atención, el Reporte actual no tiene código, elimínelo antes de continuar."));
        m_rejilla->recargar();
        return;
    }
    ValoresPrincipales::instancia()->modoEdicion = QStringLiteral("modificar");
    Table *compartido = TDatos::instancia()->TReportes;
    try {
        if (!compartido->isActive())
            compartido->open();
        // The shared cursor's filter is dropped, so locate can reach any report, not only the rows
        // some other filter left.
        compartido->setFiltered(false);
        // A report that has vanished since the grid loaded only reloads the grid; no editor opens.
        if (!compartido->locate(QStringLiteral("NumREgistro"), id)) {
            m_rejilla->recargar();
            return;
        }
        compartido->edit();
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    mostrarEditor();
}

void TFormReportes::mostrarEditor() {
    Table *compartido = TDatos::instancia()->TReportes;
    QVariant guardado;
    // A QPointer, because the dialog's parent owns it and may delete it while exec() runs.
    QPointer<TFormReportesG> editor = new TFormReportesG(this);
    // The editor closes the shared cursor after storing: the identity is read as it stores.
    QMetaObject::Connection c = connect(compartido, &DataSet::afterPost, this, [&] {
        guardado = compartido->value(QStringLiteral("NumREgistro"));
    });
    editor->exec();
    disconnect(c);
    // Returns when the grid cursor has been closed, for instance by closeEvent while the dialog
    // was open.
    if (!m_reportes->isActive())
        return;
    try {
        m_reportes->refresh();
        m_rejilla->recargar();
        // A cancelled editor leaves guardado null, so the grid stays on its current row.
        if (!guardado.isNull())
            m_reportes->locate(QStringLiteral("NumREgistro"), guardado);
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void TFormReportes::eliminar() {
    // With nothing selected, it returns silently; only after confirmation is the grid cursor's
    // current record removed.
    if (!m_reportes->isActive() || m_rejilla->filas() == 0 || m_rejilla->filaActual() < 0)
        return;
    if (!msSi(QStringLiteral("¿Está seguro que desea ELIMINAR el reporte actual?")))
        return;
    try {
        m_reportes->remove();
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void TFormReportes::imprimir() {
    if (!m_reportes->isActive() || m_rejilla->filas() == 0) {
        msInfo(QStringLiteral("No hay datos."));
        return;
    }
    // The print dialog reads the grid's filter through this global value, so the printed list
    // matches the rows shown.
    ValoresPrincipales::instancia()->filtroImpresion = m_rejilla->expresionFiltro();
    QPointer<TFormImprimir> dialogo = new TFormImprimir(this);
    dialogo->setTipo(TFormImprimir::kReportes);
    dialogo->exec();
}

// formato is the index from the constructor's export table, not a menu position.
void TFormReportes::exportar(int formato) {
    switch (formato) {
    case 0:
        ExportarRejilla::exportar(
            this, *m_rejilla, ExportarRejilla::Formato::Excel,
            {QStringLiteral("Exportar Reportes a Excel"),
             QStringLiteral("Ficheros Excel (*.xlsx);;Todos los ficheros (*)"),
             QStringLiteral("Vales de fruta"), QStringLiteral("xlsx")});
        break;
    case 1:
        ExportarRejilla::exportar(
            this, *m_rejilla, ExportarRejilla::Formato::Html,
            {QStringLiteral("Exportar Reportes a HTML"),
             QStringLiteral(
                 "Ficheros HTML (*.html);;Ficheros HTML (*.htm);;Todos los ficheros (*)"),
             QStringLiteral("Vales de fruta"), QStringLiteral("html")});
        break;
    case 2:
        ExportarRejilla::exportar(this, *m_rejilla, ExportarRejilla::Formato::Xml,
                                  {QStringLiteral("Exportar Reportes a XML"),
                                   QStringLiteral("Ficheros XML (*.xml);;Todos los ficheros (*)"),
                                   QStringLiteral("Vales de fruta"), QStringLiteral("xml")});
        break;
    case 3:
        ExportarRejilla::exportar(
            this, *m_rejilla, ExportarRejilla::Formato::Texto,
            {QStringLiteral("Exportar Reportes a texto sin formato"),
             QStringLiteral(
                 "Ficheros de texto (*.txt);;Ficheros Word (*.doc);;Todos los ficheros (*)"),
             QStringLiteral("Reportes"), QStringLiteral("txt")});
        break;
    // Any index other than 0 to 3 copies the grid to the clipboard, with no file dialog.
    default:
        ExportarRejilla::portapapeles(*m_rejilla);
    }
}
