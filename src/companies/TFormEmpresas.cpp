/*
 * Runs the companies window, a dialog over the registry's company table. From it records are
 * browsed, edited and stored, and a company is opened, given its data in a program folder or a
 * PostgreSQL database, moved between folder and server, given a new path, deleted, printed, or
 * imported from the earlier program's folder. Two cursors share one registry connection:
 * m_empresas drives the grid, the data tab and every action, while m_lista only picks the company
 * whose data an import copies. Nearly every action first calls grabar() to store a pending edit
 * and stops if that fails. alMoverse() runs after each move or state change of m_empresas and
 * keeps the grid, title, logo, billing register and proposed server in step with the current
 * record. The tables open only in preparar(), which showEvent calls on the first show.
 */
#include "companies/TFormEmpresas.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/ModeloRegistros.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "common/Progreso.h"
#include "companies/AltaEmpresa.h"
#include "companies/CopiaAlmacen.h"
#include "companies/ImportacionParadox.h"
#include "companies/TFormContrasenaServidor.h"
#include "companies/TFormImportarAntigua.h"
#include "invoicing/GrupoRegistro.h"
#include "store/Connection.h"
#include "store/DataSource.h"
#include "store/Dates.h"
#include "store/IniFile.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Empresas::Grupo;

// Shown by grabar, abrirEmpresa, cambiarRuta and moverDatos when the current record has no files
// yet; each of them then switches to the import tab so the user can create them.
const QString kDebeCrear =
    QStringLiteral("Debe crear los ficheros de la empresa, para ello elija la empresa de la que se "
                   "importarán los datos.");
// Appended to most confirmations that offer Aceptar and Cancelar, so each one ends with the same
// two-line reminder of what each button does.
const QString kPulse = QStringLiteral("  · Pulse \"Aceptar\" para continuar.\r  · Pulse "
                                      "\"Cancelar\" para anular el proceso.");
const QString kMascaraFecha = QStringLiteral("!99/99/00;1;_");

// The open company's settings. With no ValoresPrincipales instance it returns a default-built
// AjustesEmpresa, so callers can read fields such as codigo without a null check.
AjustesEmpresa ajustes() {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v ? v->ajustes : AjustesEmpresa();
}

// Reads the settings again on each call, so it reflects a company opened or closed while this
// window is up.
bool hayEmpresaAbierta() {
    return ajustes().hayEmpresa();
}

// A record keeps its data on a server when its server fields make a set ServerParams; otherwise
// its data are in the folder named by its Ruta field.
bool enServidor(const DataSet &registro) {
    return Empresas::servidorDe(registro).isSet();
}

// Text for messages: an empty host is shown as "local", and a host that is a socket folder path is
// shown with the platform's separators.
QString lugarServidor(const ServerParams &s) {
    return QDir::toNativeSeparators(s.host.isEmpty() ? QStringLiteral("local") : s.host);
}

// The boxes that say where a company's database is on a server: the creation's and the move's.
struct CajasServidor {
    // The struct only points at the four boxes; they belong to the Qt parent they were made with,
    // so a CajasServidor can be built and dropped freely without touching the widgets.
    QLineEdit *servidor;
    QLineEdit *puerto;
    QLineEdit *base;
    QLineEdit *usuario;

    // Two rows of `g` from `fila`: server and port, database and user.
    CajasServidor(QWidget *padre, QGridLayout *g, int fila) {
        // Makes one label and box pair with the label as buddy, the label in column col and the
        // box in col + 1; for example fila 2, col 2 puts the label at (2,2) and the box at (2,3).
        const auto caja = [&](const char *nombre, const QString &etiqueta, int f, int col) {
            auto *e = new QLineEdit(padre);
            e->setObjectName(QString::fromLatin1(nombre));
            auto *l = new QLabel(etiqueta, padre);
            l->setBuddy(e);
            g->addWidget(l, f, col);
            g->addWidget(e, f, col + 1);
            return e;
        };
        servidor = caja("TxtNuevoServidor", QStringLiteral("Servidor:"), fila, 0);
        servidor->setToolTip(
            QStringLiteral("Nombre del ordenador del servidor, o carpeta de su socket"));
        puerto = caja("TxtNuevoPuerto", QStringLiteral("Puerto:"), fila, 2);
        puerto->setMaximumWidth(80);
        // The validator limits typing to 1..65535, but leer() still falls back to the default port
        // for an empty box.
        puerto->setValidator(new QIntValidator(1, 65535, puerto));
        base = caja("TxtNuevaBase", QStringLiteral("Base de datos:"), fila + 1, 0);
        usuario = caja("TxtNuevoUsuario", QStringLiteral("Usuario:"), fila + 1, 2);
    }
    // Wraps boxes that already exist, as fijarDestino and servidorPropuesto do with the import
    // page's boxes, so no struct needs to be kept as a member.
    CajasServidor(QLineEdit *s, QLineEdit *p, QLineEdit *b, QLineEdit *u)
        : servidor(s), puerto(p), base(b), usuario(u) {}

    // Reads the boxes trimmed. A port that is not positive becomes 5432: an empty box gives
    // toInt() 0, so "" reads as 5432 while "5433" stays 5433. The password is never read from the
    // boxes.
    ServerParams leer() const {
        ServerParams s;
        s.host = servidor->text().trimmed();
        s.port = puerto->text().toInt() > 0 ? puerto->text().toInt() : 5432;
        s.database = base->text().trimmed();
        s.user = usuario->text().trimmed();
        return s;
    }
    // Fills all four boxes; the port is always written as a number, so a ServerParams with port
    // 5432 shows "5432" even if the box was empty before.
    void poner(const ServerParams &s) const {
        servidor->setText(s.host);
        puerto->setText(QString::number(s.port));
        base->setText(s.database);
        usuario->setText(s.user);
    }
};

// Asks the server database a folder company's data move to, proposing `propuesto`.
std::optional<ServerParams> pedirServidorDestino(QWidget *padre, const QString &empresa,
                                                 const ServerParams &propuesto) {
    // The dialog lives on the stack; its children are parented to it and go with it, so the boxes
    // are read through cajas after exec() while d still exists.
    QDialog d(padre);
    d.setObjectName(QStringLiteral("FormMoverAServidor"));
    d.setWindowTitle(QStringLiteral("Mover datos a un servidor PostgreSQL..."));
    auto *v = new QVBoxLayout(&d);
    auto *explicacion = new QLabel(
        QStringLiteral("Los datos de la empresa %1 se copiarán a esta base de datos del servidor, "
                       "que no debe tener ninguna empresa (si no existe, se creará). La carpeta "
                       "actual de la empresa no se borra.")
            .arg(empresa),
        &d);
    explicacion->setWordWrap(true);
    v->addWidget(explicacion);
    auto *g = new QGridLayout;
    // Server and port take row 0 and database and user row 1; column 1 is stretched so the server
    // and database boxes take the spare width.
    const CajasServidor cajas(&d, g, 0);
    cajas.poner(propuesto);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(botones, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(botones);
    // Width is fixed at 520 pixels and the height comes from the layout's hint, so the wrapped
    // explanation fits without empty space.
    d.resize(520, d.sizeHint().height());
    // Cancel or closing the window gives no value; moverDatos then stops without any message.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return cajas.leer();
}

// Restores the normal cursor however the work ends.
struct CursorEspera {
    // Each CursorEspera pairs one setOverrideCursor with one restore. Code that shows a message
    // inside its scope restores first and sets the cursor again, so the count stays balanced when
    // the destructor runs.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

// An empty array means either an empty file or one that could not be opened; callers record
// whether the file existed separately.
QByteArray leerFichero(const QString &fichero) {
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts the configuration file back as it was before an opening that did not complete.
void restaurarFichero(const QString &fichero, bool existia, const QByteArray &contenido) {
    // If the file did not exist before, the failed attempt created it, and removing it brings back
    // the state with no file.
    if (!existia) {
        QFile::remove(fichero);
        return;
    }
    QFile f(fichero);
    // Truncate is needed so that, when the earlier content is shorter, nothing of the newer
    // content is left at the end.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contenido);
}

} // namespace

// m_abrirEmpresa is called after the data module has been pointed at a company, so the rest of the
// program can load it; it may be empty. Tables are not opened here but in preparar, once the
// registry file is known.
TFormEmpresas::TFormEmpresas(std::function<bool()> abrirEmpresa, QWidget *parent)
    : QDialog(parent), m_abrirEmpresa(std::move(abrirEmpresa)) {
    setObjectName(QStringLiteral("FormEmpresas"));
    setWindowTitle(QStringLiteral("Empresas y períodos..."));
    // One connection with two Table cursors over the same empresas.db, so moving the import list
    // never moves or disturbs the record being edited.
    m_registro = new Connection(QStringLiteral("REGISTRO_EMPRESAS"), this);
    m_registro->setTables({&Schema::registry()});
    m_empresas = new Table(m_registro, QStringLiteral("empresas.db"), this);
    m_empresas->setObjectName(QStringLiteral("TEmpresas"));
    m_lista = new Table(m_registro, QStringLiteral("empresas.db"), this);
    m_lista->setObjectName(QStringLiteral("TListaEmpresas"));
    m_fuente = new DataSource(m_empresas, this);
    m_fuente->setObjectName(QStringLiteral("DEmpresas"));

    // Each entry is field, title, width in pixels and optional alignment. The import list model
    // takes entries 0, 1 and 4, which are code, name and path.
    const QList<ColumnaRejilla> columnas = {
        {QStringLiteral("Id"), QStringLiteral("Código"), 60, Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("NombreEmpresa"), QStringLiteral("Nombre Empresa"), 240},
        {QStringLiteral("FechaAlta"), QStringLiteral("Fecha Inicio"), 90},
        {QStringLiteral("FechaBaja"), QStringLiteral("Fecha Fin"), 90},
        {QStringLiteral("Ruta"), QStringLiteral("Ruta"), 260},
        {QStringLiteral("BaseDatos"), QStringLiteral("Base de datos"), 140},
    };
    m_modelo = new ModeloRegistros(m_empresas, columnas, this);
    m_modeloLista = new ModeloRegistros(m_lista, {columnas[0], columnas[1], columnas[4]}, this);

    m_barra = new QToolBar(this);
    m_barra->setObjectName(QStringLiteral("BarraBotones"));
    m_barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Only this action, printing and path change go on the tool bar. The others are reached by
    // shortcut, page buttons or the context menu, all of which find actions by object name with
    // findChild, so the names given to accion must match those lookups.
    QAction *abrir =
        accion("ActAbrirEmpresa", QStringLiteral("Abrir empresa"), QStringLiteral("Ctrl+A"),
               QStringLiteral("Abre la empresa actual"), &TFormEmpresas::abrirEmpresa);
    accion("ActCrearFicheros", QStringLiteral("Crear ficheros e importar datos"),
           QStringLiteral("Ctrl+F"),
           QStringLiteral("Crea los ficheros de la empresa actual e importa los datos "
                          "seleccionados de la empresa elegida"),
           &TFormEmpresas::crearFicheros);

    accion("ActNuevaEmpresa", QStringLiteral("Nueva empresa"), QStringLiteral("Ctrl+N"),
           QStringLiteral("Añade una nueva empresa"), &TFormEmpresas::nuevaEmpresa);
    QAction *imprimirA =
        accion("ActImprimir", QStringLiteral("Imprimir listado"), QStringLiteral("Ctrl+I"),
               QStringLiteral("Imprime el listado de empresas"), &TFormEmpresas::imprimir);
    QAction *ruta = accion(
        "ActCambiarRuta", QStringLiteral("Cambiar ruta"), QStringLiteral("Ctrl+U"),
        QStringLiteral("Cambia la ubicación de la empresa actual"), &TFormEmpresas::cambiarRuta);
    accion("ActEliminarEmpresa", QStringLiteral("Eliminar empresa"), QStringLiteral("Ctrl+E"),
           QStringLiteral("Elimina la empresa actual y todos sus ficheros"),
           &TFormEmpresas::eliminarEmpresa);
    accion("ActImportarAntigua", QStringLiteral("Importar empresa antigua"),
           QStringLiteral("Ctrl+T"),
           QStringLiteral("Crea una nueva empresa con los datos de una carpeta de empresa del "
                          "programa anterior"),
           &TFormEmpresas::importarAntigua);
    accion("ActMoverDatos", QStringLiteral("Mover datos"), QStringLiteral("Ctrl+M"),
           QStringLiteral("Copia los datos de la empresa actual de su carpeta a un servidor "
                          "PostgreSQL, o del servidor a una carpeta, y la apunta a la copia"),
           &TFormEmpresas::moverDatos);
    // Built by hand because close() returns bool and so does not fit accion's void() member
    // pointer.
    QAction *cerrar = new QAction(QStringLiteral("Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("ActCerrar"));
    cerrar->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    cerrar->setStatusTip(QStringLiteral("Cierra esta ventana"));
    cerrar->setToolTip(cerrar->statusTip());
    connect(cerrar, &QAction::triggered, this, &QDialog::close);
    addAction(cerrar);
    for (QAction *a : {abrir, imprimirA, ruta})
        m_barra->addAction(a);
    m_barra->addSeparator();
    m_barra->addAction(cerrar);
    m_barra->addSeparator();
    m_lBuscar = new QLabel(QStringLiteral("Nombre a &buscar:"), this);
    m_lBuscar->setObjectName(QStringLiteral("LBuscar"));
    m_txtBuscar = new QLineEdit(this);
    m_txtBuscar->setObjectName(QStringLiteral("TxtBuscar"));
    m_txtBuscar->setMaximumWidth(180);
    m_txtBuscar->setAccessibleName(QStringLiteral("Buscar"));
    m_lBuscar->setBuddy(m_txtBuscar);
    // Every keystroke runs buscar, so the list follows the text as it is typed.
    connect(m_txtBuscar, &QLineEdit::textChanged, this, &TFormEmpresas::buscar);
    m_porNombre = new QRadioButton(QStringLiteral("Ordenar por nombre"), this);
    m_porNombre->setObjectName(QStringLiteral("ROrdenNombre"));
    m_porNombre->setChecked(true);
    m_porId = new QRadioButton(QStringLiteral("Ordenar por ID"), this);
    m_porId->setObjectName(QStringLiteral("ROrdenId"));
    // Only m_porNombre is connected. The two radios share a parent and so exclude each other:
    // checking m_porId unchecks m_porNombre, and the handler receives false, which means sort by
    // Id.
    connect(m_porNombre, &QRadioButton::toggled, this, &TFormEmpresas::ordenarPorNombre);
    m_barra->addWidget(m_lBuscar);
    m_barra->addWidget(m_txtBuscar);
    m_barra->addWidget(m_porNombre);
    m_barra->addWidget(m_porId);

    // pagina() and mostrarPagina() convert between the tab index and PaginaEmpresas by plain
    // casts, so the order the tabs are added here has to match that enum's values.
    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("Paginas"));
    m_paginas->addTab(crearPaginaLista(), QStringLiteral("   Empresas/Períodos   "));
    m_paginas->addTab(crearPaginaDatos(), QStringLiteral("   Datos empresa actual   "));
    m_paginas->addTab(crearPaginaImportar(), QStringLiteral("   Importar datos   "));
    m_paginas->addTab(crearPaginaLogo(), QStringLiteral("   Visualizar Logotipo   "));

    auto *capa = new QVBoxLayout(this);
    capa->addWidget(m_barra);
    capa->addWidget(m_paginas, 1);
    resize(900, 640);
    // The folder and server choosers are function members that can be replaced. By default they
    // open dialogs; the server one names the current record's company in its explanation.
    elegirCarpetaAntigua = [](QWidget *padre, const QString &propuesta) {
        return QFileDialog::getExistingDirectory(
            padre, QStringLiteral("Carpeta de la empresa del programa anterior..."), propuesta);
    };

    elegirServidor = [this](QWidget *padre, const ServerParams &propuesto) {
        return pedirServidorDestino(
            padre, m_empresas->value(QStringLiteral("NombreEmpresa")).toString(), propuesto);
    };

    // A company being added keeps the server typed for its data once stored, instead of the
    // proposal a stored record gets.
    connect(m_empresas, &DataSet::beforePost, this, [this] {
        // Records, just before an insert is posted, the new code and the typed server, or id -1
        // when the folder option is chosen. For example company 12 typed with the server option
        // gives {12, boxes}; after the post, proponerServidor finds company 12 with no server
        // fields and puts the typed values and the server radio back.
        if (m_empresas->state() == DataSet::Insert)
            m_tecleado = {
                m_enServidor->isChecked() ? m_empresas->value(QStringLiteral("Id")).toInt() : -1,
                servidorPropuesto()};
    });
    // stateChanged is connected as well so entering or leaving edit mode refreshes the code box
    // and the position label even though the row does not move.
    connect(m_empresas, &DataSet::afterScroll, this, &TFormEmpresas::alMoverse);
    connect(m_empresas, &DataSet::afterRefresh, this, &TFormEmpresas::alMoverse);
    connect(m_empresas, &DataSet::afterOpen, this, &TFormEmpresas::alMoverse);
    connect(m_empresas, &DataSet::stateChanged, this, &TFormEmpresas::alMoverse);
    // Enter moves to the next box, as in every edit page, and the window's keys reach it from
    // every box.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->installEventFilter(this);
    // The import list shows which company the data would come from.
    for (auto senal : {&DataSet::afterScroll, &DataSet::afterRefresh, &DataSet::afterOpen})
        connect(m_lista, senal, this, [this] {
            // filaDe gives -1 for a row not in the model. The check against the current row avoids
            // selecting again, which would fire currentRowChanged and move m_lista once more.
            const int fila = m_modeloLista->filaDe(m_lista->rowId());
            if (fila >= 0 && m_rejillaImportar->currentIndex().row() != fila)
                m_rejillaImportar->selectRow(fila);
        });
}

// Closes both tables before the connection they share.
TFormEmpresas::~TFormEmpresas() {
    cerrarRegistro();
}

QAction *TFormEmpresas::accion(const char *nombre, const QString &titulo, const QString &tecla,
                               const QString &ayuda, void (TFormEmpresas::*metodo)()) {
    // WindowShortcut lets the key work from any widget of the dialog. addAction on the dialog
    // registers the shortcut and makes the action appear in actions(), which eventFilter scans.
    auto *a = new QAction(titulo, this);
    a->setObjectName(QString::fromLatin1(nombre));
    a->setShortcut(QKeySequence(tecla));
    a->setShortcutContext(Qt::WindowShortcut);
    a->setStatusTip(ayuda);
    a->setToolTip(ayuda);
    connect(a, &QAction::triggered, this, metodo);
    addAction(a);
    return a;
}

namespace {
// The button copies the action's text and tip once and triggers the action when clicked. TabFocus
// means a mouse click does not take focus from a box being edited, and autoDefault is off so Enter
// in a box never presses it.
QPushButton *botonDe(QAction *a, QWidget *padre, const QString &nombre) {
    auto *b = new QPushButton(a->text(), padre);
    b->setObjectName(nombre);
    b->setToolTip(a->toolTip());
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
    return b;
}
} // namespace

QWidget *TFormEmpresas::crearPaginaLista() {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *fila = new QHBoxLayout;
    auto *nav = new Navegador(
        m_fuente,
        {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente, Navegador::Ultimo},
        {QStringLiteral("Primera empresa"), QStringLiteral("Empresa anterior"),
         QStringLiteral("Empresa siguiente"), QStringLiteral("Última empresa")},
        w);
    nav->setObjectName(QStringLiteral("NavegadorLista"));
    fila->addWidget(nav);
    fila->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActNuevaEmpresa")), w,
                            QStringLiteral("BNuevaEmpresa")));
    fila->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActEliminarEmpresa")), w,
                            QStringLiteral("BEliminarEmpresa")));
    fila->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActImportarAntigua")), w,
                            QStringLiteral("BImportarAntigua")));
    fila->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActMoverDatos")), w,
                            QStringLiteral("BMoverDatos")));
    // Filled by seguirRegistro with text such as "3 de 10".
    m_posicion = new QLabel(w);
    m_posicion->setObjectName(QStringLiteral("LPosicion"));
    fila->addStretch(1);
    fila->addWidget(m_posicion);
    v->addLayout(fila);
    m_rejilla = new QTableView(w);
    m_rejilla->setObjectName(QStringLiteral("Rejilla"));
    m_rejilla->setModel(m_modelo);
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->verticalHeader()->hide();
    for (int c = 0; c < m_modelo->columnCount(); ++c)
        m_rejilla->setColumnWidth(c, m_modelo->columnas()[c].ancho);
    m_rejilla->horizontalHeader()->setStretchLastSection(true);
    // m_siguiendo is set while seguirRegistro moves the selection itself, so those changes are
    // ignored. A move made by the user first stores any pending edit; if that fails, the selection
    // snaps back to the current record so the grid and the table agree.
    connect(m_rejilla->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                if (m_siguiendo || !i.isValid() || !m_empresas->isActive())
                    return;
                if (!grabar())
                    return seguirRegistro();
                m_empresas->gotoRowId(m_modelo->rowIdDe(i.row()));
            });
    // abrirEmpresa ignores the clicked index and opens the current record, which the row change
    // above has already selected.
    connect(m_rejilla, &QTableView::doubleClicked, this, &TFormEmpresas::abrirEmpresa);
    m_rejilla->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on each request from the actions found by name and shown where the user
    // clicked, translated to screen coordinates.
    connect(m_rejilla, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu menu(this);
        for (const char *n : {"ActNuevaEmpresa", "ActAbrirEmpresa", "ActImprimir",
                              "ActImportarAntigua", "ActMoverDatos"})
            menu.addAction(findChild<QAction *>(QString::fromLatin1(n)));
        menu.exec(m_rejilla->viewport()->mapToGlobal(p));
    });
    v->addWidget(m_rejilla, 1);
    return w;
}

QWidget *TFormEmpresas::crearPaginaDatos() {
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    int fila = 0;
    int col = 0;
    // Places a label and its widget in the current column pair and moves one row down; col 1 at
    // fila 0 puts the label at (0,2) and the widget at (0,3).
    auto poner = [&](QWidget *c, const QString &etiqueta) {
        auto *l = new QLabel(etiqueta, w);
        l->setBuddy(c);
        g->addWidget(l, fila, col * 2);
        g->addWidget(c, fila, col * 2 + 1);
        ++fila;
    };
    // A data box bound to one field of m_fuente, with an optional input mask, and named "Txt" plus
    // the field so it can be found by name.
    auto caja = [&](const char *campo, const QString &etiqueta, const QString &mascara = {}) {
        auto *c = new CajaDatos(w);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(m_fuente, QString::fromLatin1(campo), mascara);
        poner(c, etiqueta);
        return c;
    };
    auto fecha = [&](const char *campo, const QString &etiqueta) {
        auto *c = new CajaFechaDatos(w);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(m_fuente, QString::fromLatin1(campo));
        c->setMaximumWidth(110);
        poner(c, etiqueta);
    };
    // The code box stays disabled except while inserting (alMoverse), so a stored company's code
    // cannot be retyped.
    m_codigo = caja("Id", QStringLiteral("&Código"));
    m_codigo->setMaximumWidth(110);
    m_codigo->setEnabled(false);
    caja("NombreEmpresa", QStringLiteral("&Nombre"));
    fecha("FechaAlta", QStringLiteral("&Fecha Inicio"));
    fecha("FechaBaja", QStringLiteral("F&echa Fin"));
    caja("Moneda", QStringLiteral("&Moneda"));
    auto *cambio = new CajaImporteDatos(w);
    cambio->setObjectName(QStringLiteral("TxtCambio"));
    cambio->enlazar(m_fuente, QStringLiteral("Cambio"), QString());
    cambio->setToolTip(QStringLiteral("Cambio respecto a la Peseta"));
    cambio->setMaximumWidth(110);
    poner(cambio, QStringLiteral("C&ambio"));
    caja("Usuario", QStringLiteral("&Usuario/Administrador"));
    caja("CIF", QStringLiteral("CI&F/NIF"));
    caja("Domicilio", QStringLiteral("D&omicilio"));
    caja("Poblacion", QStringLiteral("&Población"));
    caja("Provincia", QStringLiteral("Pro&vincia"));
    caja("CP", QStringLiteral("C.P."), Mascaras::CodigoPostal)->setMaximumWidth(80);
    // Where a company kept on a server lives; empty for a company in a folder.
    caja("Servidor", QStringLiteral("Servido&r PostgreSQL"))
        ->setToolTip(QStringLiteral("Nombre del ordenador del servidor, o carpeta de su socket"));
    caja("Puerto", QStringLiteral("Puerto"))->setMaximumWidth(80);
    caja("BaseDatos", QStringLiteral("Base de datos"));
    caja("UsuarioServidor", QStringLiteral("Usuario del servidor"));
    // The left column has 16 rows, Id through UsuarioServidor; the right column then starts again
    // at row 0.
    const int filasIzquierda = fila;
    fila = 0;
    col = 1;
    caja("Telefono", QStringLiteral("Teléfono"));
    caja("Fax", QStringLiteral("Fax"));
    caja("Email", QStringLiteral("E-Mail"));
    m_rutaLogo = caja("RutaLogotipo", QStringLiteral("Ruta logotipo"));
    auto *botonesLogo = new QHBoxLayout;
    auto *elegir = new QPushButton(QStringLiteral("..."), w);
    elegir->setObjectName(QStringLiteral("BElegirLogo"));
    elegir->setToolTip(QStringLiteral("Elegir la imagen del logotipo"));
    connect(elegir, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, QStringLiteral("Imagen para logotipo..."), QDir::homePath(),
            QStringLiteral("Todos  (*.jpg *.jpeg *.png *.bmp *.ico);;Bitmaps (*.bmp);;Iconos "
                           "(*.ico);;Imágenes  JPEG (*.jpg *.jpeg);;Imágenes PNG (*.png)"));
        if (!f.isEmpty())
            fijarLogo(f);
    });
    auto *ver = new QPushButton(QStringLiteral("Ver"), w);
    ver->setObjectName(QStringLiteral("BVerLogo"));
    ver->setToolTip(QStringLiteral("Muestra el logotipo"));
    connect(ver, &QPushButton::clicked, this, &TFormEmpresas::verLogo);
    botonesLogo->addWidget(elegir);
    botonesLogo->addWidget(ver);
    botonesLogo->addStretch(1);
    // The choose and view buttons take their own row in column 3, under the logo path box.
    g->addLayout(botonesLogo, fila++, 3);
    caja("Nota", QStringLiteral("Nota"));
    caja("Inscripcion", QStringLiteral("Inscripción de registro (para facturas)"));
    m_ajustar = new CasillaDatos(QStringLiteral("Ajustar tamaño"), w);
    m_ajustar->setObjectName(QStringLiteral("CBAjustarTamano"));
    m_ajustar->enlazar(m_fuente, QStringLiteral("AjustarTamano"));
    m_ajustar->setToolTip(
        QStringLiteral("Verifique esta casilla para ajustar el logotipo al espacio de la imagen"));
    // Scaling follows the check box at once; cargarLogo also sets it from the AjustarTamano field
    // when the record is browsed.
    connect(m_ajustar, &QCheckBox::toggled, this, [this](bool on) {
        if (m_vista)
            m_vista->setScaledContents(on);
    });
    g->addWidget(m_ajustar, fila++, 3);
    m_vista = new QLabel(w);
    m_vista->setObjectName(QStringLiteral("ImagenLogo"));
    m_vista->setFixedSize(200, 120);
    m_vista->setFrameShape(QFrame::Box);
    m_vista->setAlignment(Qt::AlignCenter);
    // The image spans three rows of column 3, starting at the row after the check box.
    g->addWidget(m_vista, fila, 3, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    // The right column ends with the check box at row 7, so the image starts at 8 and fila + 3 is
    // 11; max(16, 11) gives 16. The billing group then goes at row 17, the footer at row 18, and
    // row 16 takes the stretch.
    fila = std::max(filasIzquierda, fila + 3);

    auto *pie = new QHBoxLayout;
    auto *nav = new Navegador(
        m_fuente,
        {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente, Navegador::Ultimo,
         Navegador::Validar, Navegador::Cancelar},
        {QStringLiteral("Primera empresa"), QStringLiteral("Empresa anterior"),
         QStringLiteral("Empresa siguiente"), QStringLiteral("Última empresa"),
         QStringLiteral("Guardar los datos de la empresa"), QStringLiteral("Cancelar edición")},
        w);
    nav->setObjectName(QStringLiteral("NavegadorDatos"));
    // The navigator's save button goes through grabar, so it runs the same required-field checks
    // and messages as every other path.
    nav->setValidar([this] { grabar(); });
    pie->addWidget(nav);
    pie->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActNuevaEmpresa")), w,
                           QStringLiteral("BNuevaEmpresa2")));
    pie->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActEliminarEmpresa")), w,
                           QStringLiteral("BEliminarEmpresa2")));
    pie->addStretch(1);
    m_grupoRegistro = new GrupoRegistro(w);
    auto *guardarRegistro =
        new QPushButton(QStringLiteral("Guardar registro de facturación"), m_grupoRegistro);
    guardarRegistro->setObjectName(QStringLiteral("BGuardarRegistro"));
    guardarRegistro->setToolTip(
        QStringLiteral("Guarda en la empresa actual la configuración del registro de facturación"));
    connect(guardarRegistro, &QPushButton::clicked, this,
            &TFormEmpresas::guardarRegistroFacturacion);
    // The save button becomes the last row of the billing group's own form layout.
    static_cast<QFormLayout *>(m_grupoRegistro->layout())->addRow(guardarRegistro);
    g->addWidget(m_grupoRegistro, fila + 1, 0, 1, 3, Qt::AlignLeft);
    g->addLayout(pie, fila + 2, 0, 1, 4);
    g->setRowStretch(fila, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return w;
}

QWidget *TFormEmpresas::crearPaginaImportar() {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->addWidget(new QLabel(QStringLiteral("Seleccione la empresa a importar:"), w));
    m_rejillaImportar = new QTableView(w);
    m_rejillaImportar->setObjectName(QStringLiteral("RejillaImportar"));
    m_rejillaImportar->setModel(m_modeloLista);
    m_rejillaImportar->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejillaImportar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rejillaImportar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejillaImportar->verticalHeader()->hide();
    m_rejillaImportar->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < m_modeloLista->columnCount(); ++c)
        m_rejillaImportar->setColumnWidth(c, m_modeloLista->columnas()[c].ancho);
    // Choosing a row here moves only m_lista, the company the data would come from; m_empresas
    // stays put.
    connect(m_rejillaImportar->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                if (i.isValid() && m_lista->isActive())
                    m_lista->gotoRowId(m_modeloLista->rowIdDe(i.row()));
            });
    v->addWidget(m_rejillaImportar, 1);
    auto *caja = new QGroupBox(QStringLiteral("Datos a importar  "), w);
    auto *g = new QGridLayout(caja);
    // Each group gets a check box stored in m_grupos under int(grupo); gruposMarcados reads them
    // back from there.
    const QList<QPair<Grupo, const char *>> grupos = {
        {Grupo::Clientes, "Clientes"},     {Grupo::Camiones, "Camiones"},
        {Grupo::Camioneros, "Camioneros"}, {Grupo::Lugares, "Lugares"},
        {Grupo::Portes, "Portes"},         {Grupo::Reportes, "Reportes"},
        {Grupo::Viajes, "Viajes"},         {Grupo::Facturas, "Facturas"}};
    int fila = 0;
    for (const auto &[grupo, titulo] : grupos) {
        auto *c = new QCheckBox(QString::fromLatin1(titulo), caja);
        c->setObjectName(QStringLiteral("CB") + QString::fromLatin1(titulo));
        m_grupos.insert(int(grupo), c);
        g->addWidget(c, fila, 0);
        // Groups that come at or after Portes in Grupo's order also get a from and to date pair,
        // stored in m_periodos and read by gruposMarcados and comprobarPeriodos.
        if (grupo >= Grupo::Portes) {
            auto *desde = new CajaFecha(caja);
            desde->setObjectName(QStringLiteral("TxtDesde") + QString::fromLatin1(titulo));
            auto *hasta = new CajaFecha(caja);
            hasta->setObjectName(QStringLiteral("TxtHasta") + QString::fromLatin1(titulo));
            desde->setAccessibleName(QStringLiteral("Desde ") + QString::fromLatin1(titulo));
            hasta->setAccessibleName(QStringLiteral("Hasta ") + QString::fromLatin1(titulo));
            for (CajaFecha *f : {desde, hasta})
                f->setMaximumWidth(100);
            g->addWidget(new QLabel(QStringLiteral("Desde:"), caja), fila, 1);
            g->addWidget(desde, fila, 2);
            g->addWidget(new QLabel(QStringLiteral("Hasta:"), caja), fila, 3);
            g->addWidget(hasta, fila, 4);
            m_periodos.insert(int(grupo), {desde, hasta});
        }
        ++fila;
    }
    g->setColumnStretch(5, 1);
    v->addWidget(caja);
    // Where the new company's data go: the folder "Emp" + code of the program, or a new
    // database on a server the office computers share.
    auto *donde = new QGroupBox(QStringLiteral("Datos de la empresa  "), w);
    auto *dg = new QGridLayout(donde);
    m_enCarpeta = new QRadioButton(QStringLiteral("En una carpeta del programa"), donde);
    m_enCarpeta->setObjectName(QStringLiteral("REnCarpeta"));
    m_enCarpeta->setChecked(true);
    m_enServidor = new QRadioButton(QStringLiteral("En un servidor PostgreSQL"), donde);
    m_enServidor->setObjectName(QStringLiteral("REnServidor"));
    dg->addWidget(m_enCarpeta, 0, 0, 1, 2);
    dg->addWidget(m_enServidor, 1, 0, 1, 2);
    // The server boxes go from row 2, under the two radios, and are kept in members so
    // fijarDestino and servidorPropuesto can reach them.
    const CajasServidor cajas(donde, dg, 2);
    m_nuevoServidor = cajas.servidor;
    m_nuevoPuerto = cajas.puerto;
    m_nuevaBase = cajas.base;
    m_nuevoUsuario = cajas.usuario;
    for (QLineEdit *e : {m_nuevoServidor, m_nuevoPuerto, m_nuevaBase, m_nuevoUsuario})
        e->installEventFilter(this);
    // The server boxes are editable only with the server option; calling it once sets the starting
    // state, with folder chosen and the boxes disabled.
    const auto segunDonde = [this] {
        for (QLineEdit *e : {m_nuevoServidor, m_nuevoPuerto, m_nuevaBase, m_nuevoUsuario})
            e->setEnabled(m_enServidor->isChecked());
    };
    connect(m_enServidor, &QRadioButton::toggled, this, segunDonde);
    segunDonde();
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(3, 1);
    v->addWidget(donde);
    auto *crear = botonDe(findChild<QAction *>(QStringLiteral("ActCrearFicheros")), w,
                          QStringLiteral("BCrearFicheros"));
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(botonDe(findChild<QAction *>(QStringLiteral("ActImportarAntigua")), w,
                               QStringLiteral("BImportarAntigua2")));
    botones->addWidget(crear);
    v->addLayout(botones);
    return w;
}

QWidget *TFormEmpresas::crearPaginaLogo() {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    m_logo = new QLabel(w);
    m_logo->setObjectName(QStringLiteral("Logotipo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // Clicking the picture returns to the data tab through eventFilter.
    m_logo->installEventFilter(this);
    v->addWidget(m_logo, 1);
    return w;
}

// preparar() runs on every show but does its work only once.
void TFormEmpresas::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    preparar();
}

void TFormEmpresas::preparar() {
    if (m_preparada)
        return;
    // The flag is set before the try, so a registry that fails to open is not tried again on a
    // later show; the tables then stay closed, and each action checks isActive() and does nothing.
    m_preparada = true;
    try {
        // The registry is made to exist in the program folder before the connection is pointed at
        // its file; both cursors are then opened sorted by name.
        StoreFiles::ensureRegistry(Programa::carpeta());
        m_registro->setDatabaseFile(StoreFiles::registryFile(Programa::carpeta()));
        m_empresas->setIndexFieldNames(QStringLiteral("NombreEmpresa"));
        m_lista->setIndexFieldNames(QStringLiteral("NombreEmpresa"));
        m_empresas->open();
        m_lista->open();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // The tool bar as the settings ask; with no company open they are not loaded, and the
    // configuration file's values (shown by default) stand.
    const AjustesEmpresa a =
        hayEmpresaAbierta() ? ajustes() : AjustesEmpresa::leer(IniFile(Programa::ficheroIni()));
    // Only the value 1 shows the tool bar or makes its buttons flat; any other value hides it or
    // keeps the buttons raised.
    m_barra->setVisible(a.mostrarBBEnVentanas == 1);
    for (QToolButton *b : m_barra->findChildren<QToolButton *>())
        b->setAutoRaise(a.flat == 1);
    // Starts on the open company's record, so the window opens showing it.
    if (hayEmpresaAbierta() && m_empresas->isActive())
        m_empresas->locate(QStringLiteral("Id"), ajustes().codigo);
    alMoverse();
    // Closes any progress window and pops one override cursor now that the window is ready.
    Progreso::cerrar();
    QApplication::restoreOverrideCursor();
}

void TFormEmpresas::alMoverse() {
    seguirRegistro();
    actualizarTitulo();
    // The code box is editable only while a new record is being added.
    m_codigo->setEnabled(m_empresas->state() == DataSet::Insert);
    // The logo and the server proposal are reloaded only in Browse, so values being typed in edit
    // mode are not replaced by stored ones.
    if (m_empresas->state() == DataSet::Browse)
        cargarLogo(false);
    if (m_grupoRegistro)
        m_grupoRegistro->cargarFichero(baseDeDatosActual());
    if (m_empresas->state() == DataSet::Browse)
        proponerServidor();
}

void TFormEmpresas::proponerServidor() {
    // Does nothing until the import page exists and a record is current. A record with a server
    // proposes its own parameters; the record just inserted with the server option gets back what
    // was typed (m_tecleado); any other record gets a default.
    if (!m_nuevaBase || !m_empresas->isActive() || m_empresas->isEmpty())
        return;
    ServerParams s = Empresas::servidorDe(*m_empresas);
    if (!s.isSet() && m_empresas->value(QStringLiteral("Id")).toInt() == m_tecleado.id)
        return fijarDestino(true, m_tecleado.servidor);
    if (!s.isSet()) {
        // What most offices type: the server on this computer, one database per company.
        s.host = m_nuevoServidor->text().trimmed().isEmpty() ? QStringLiteral("localhost")
                                                             : m_nuevoServidor->text().trimmed();
        const int puerto = m_nuevoPuerto->text().toInt();
        s.port = puerto > 0 ? puerto : 5432;
        s.database =
            QStringLiteral("velmora_emp%1").arg(m_empresas->value(QStringLiteral("Id")).toInt());
        s.user = m_nuevoUsuario->text().trimmed().isEmpty() ? qEnvironmentVariable("USER")
                                                            : m_nuevoUsuario->text().trimmed();
    }
    // The radio keeps the user's current choice; only the boxes change with the record.
    fijarDestino(m_enServidor->isChecked(), s);
}

// Checks the chosen radio; parameters that are not set leave the four boxes as they are.
void TFormEmpresas::fijarDestino(bool enServidor, const ServerParams &servidor) {
    (enServidor ? m_enServidor : m_enCarpeta)->setChecked(true);
    if (!servidor.isSet())
        return;
    CajasServidor{m_nuevoServidor, m_nuevoPuerto, m_nuevaBase, m_nuevoUsuario}.poner(servidor);
}

ServerParams TFormEmpresas::servidorPropuesto() const {
    // What the import page's boxes hold now, with the port defaults of CajasServidor::leer.
    return CajasServidor{m_nuevoServidor, m_nuevoPuerto, m_nuevaBase, m_nuevoUsuario}.leer();
}

QString TFormEmpresas::baseDeDatosActual() const {
    // Gives the company file's path only for a stored folder company that has files; for example
    // Ruta "Emp7" gives the company file inside <program folder>/Emp7. Server companies, new
    // records, records without files and blank paths give an empty string.
    if (!m_empresas->isActive() || m_empresas->isEmpty() ||
        m_empresas->state() == DataSet::Insert ||
        !m_empresas->value(QStringLiteral("Ficheros")).toBool() || enServidor(*m_empresas))
        return QString();
    const QString carpeta = carpetaDe(m_empresas->value(QStringLiteral("Ruta")).toString());
    return carpeta.isEmpty()
               ? QString()
               : QDir(carpeta).filePath(QString::fromLatin1(Connection::kCompanyFile));
}

void TFormEmpresas::guardarRegistroFacturacion() {
    const QString fichero = baseDeDatosActual();
    // The file must already exist; the same message as a company without files points the user to
    // creating them.
    if (fichero.isEmpty() || !QFileInfo(fichero).isFile()) {
        msInfo(QStringLiteral("Debe crear los ficheros de la empresa, para ello elija la empresa "
                              "de la que se importarán los datos."));
        return;
    }
    try {
        // A separate connection to the company file, which lives only for this call, so the open
        // company's main connection is not touched.
        Connection c(QStringLiteral("REGISTRO_EMPRESA"));
        c.setDatabaseFile(fichero);
        c.open();
        m_grupoRegistro->guardar(c);
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void TFormEmpresas::seguirRegistro() {
    if (m_empresas->isActive()) {
        const int fila = m_modelo->filaDe(m_empresas->rowId());
        // m_siguiendo tells the grid's row-change handler that this selection comes from the
        // table, so it must not be stored or followed back.
        m_siguiendo = true;
        if (fila >= 0) {
            m_rejilla->selectRow(fila);
            m_rejilla->scrollTo(m_modelo->index(fila, 0));
        } else {
            m_rejilla->clearSelection();
        }
        m_siguiendo = false;
    }
    m_posicion->setText(posicion());
}

QString TFormEmpresas::posicion() const {
    if (!m_empresas->isActive())
        return QString();
    const int total = m_empresas->recordCount();
    // While inserting, the new record counts as one past the end: with 10 records it reads "11 de
    // 10".
    const int n = m_empresas->state() == DataSet::Insert ? total + 1 : m_empresas->recNo();
    return QStringLiteral("%1 de %2").arg(n).arg(total);
}

void TFormEmpresas::actualizarTitulo() {
    // Without an open company the title warns that one has to be opened. Otherwise it shows the
    // current record's code and name, and keeps the old title when either is empty, as with a new
    // record still being typed.
    if (!hayEmpresaAbierta()) {
        setWindowTitle(QStringLiteral("Empresas - [Debe abrir una empresa antes de continuar]"));
        return;
    }
    const QString codigo = m_empresas->value(QStringLiteral("Id")).toString();
    const QString nombre = m_empresas->value(QStringLiteral("NombreEmpresa")).toString();
    if (!codigo.isEmpty() && !nombre.isEmpty())
        setWindowTitle(QStringLiteral("Empresas - [%1 - %2]").arg(codigo, nombre));
}

TFormEmpresas::PaginaEmpresas TFormEmpresas::pagina() const {
    return PaginaEmpresas(m_paginas->currentIndex());
}

void TFormEmpresas::mostrarPagina(PaginaEmpresas p) {
    m_paginas->setCurrentIndex(int(p));
}

QString TFormEmpresas::carpetaDe(const QString &ruta) const {
    // Blank paths give an empty string. A relative path is joined to the program folder ("Emp7"
    // gives <program folder>/Emp7) and an absolute one is kept as it is.
    return ruta.trimmed().isEmpty() ? QString()
                                    : QDir(Programa::carpeta()).absoluteFilePath(ruta.trimmed());
}

bool TFormEmpresas::faltanDatos(const QStringList &campos) const {
    // A value of only spaces counts as missing; the first blank field ends the check.
    for (const QString &c : campos)
        if (m_empresas->value(c).toString().trimmed().isEmpty())
            return true;
    return false;
}

void TFormEmpresas::cargarLogo(bool avisar) {
    const QString ruta = m_empresas->isActive()
                             ? m_empresas->value(QStringLiteral("RutaLogotipo")).toString()
                             : QString();
    QPixmap imagen;
    // An empty path or an image that cannot be loaded hides the picture; the message appears only
    // when asked for and a path was given.
    if (ruta.isEmpty() || !imagen.load(ruta)) {
        m_vista->clear();
        m_vista->hide();
        if (avisar && !ruta.isEmpty())
            msPlano(QStringLiteral("No se ha podido abrir la imagen."));
        return;
    }
    m_vista->setPixmap(imagen);
    m_vista->setScaledContents(m_empresas->value(QStringLiteral("AjustarTamano")).toBool());
    m_vista->show();
}

// Puts the record in edit mode so the new path becomes a pending change, stored by grabar or
// dropped on cancel, and loads it at once with a warning on failure.
void TFormEmpresas::fijarLogo(const QString &fichero) {
    if (!m_empresas->isActive())
        return;
    if (!m_empresas->isEditing())
        m_empresas->edit();
    m_empresas->setValue(QStringLiteral("RutaLogotipo"), fichero);
    cargarLogo(true);
}

void TFormEmpresas::verLogo() {
    QPixmap imagen;
    const QString ruta = m_empresas->value(QStringLiteral("RutaLogotipo")).toString();
    // On failure it returns to the data tab so the user can correct the path; on success it shows
    // the image at full size on the logo tab.
    if (ruta.isEmpty() || !imagen.load(ruta)) {
        msPlano(QStringLiteral("No se ha podido abrir la imagen."));
        mostrarPagina(PaginaEmpresas::Datos);
        return;
    }
    m_logo->setPixmap(imagen);
    mostrarPagina(PaginaEmpresas::Logo);
}

bool TFormEmpresas::eventFilter(QObject *obj, QEvent *e) {
    if (obj == m_logo && e->type() == QEvent::MouseButtonPress) {
        mostrarPagina(PaginaEmpresas::Datos);
        return true;
    }
    // A line edit would keep Ctrl keys such as Ctrl+A for itself. When an enabled window action
    // uses the key, ignoring the override and returning true lets the shortcut fire instead, so
    // Ctrl+A in a box opens the company rather than selecting the text.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() & Qt::ControlModifier) {
            const QKeySequence tecla(k->keyCombination());
            for (const QAction *a : actions())
                if (a->isEnabled() && a->shortcut() == tecla) {
                    e->ignore();
                    return true;
                }
        }
    }
    // Enter or Return in any filtered line edit moves to the next box instead of reaching the
    // dialog.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            qobject_cast<QLineEdit *>(obj)) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(obj, e);
}

void TFormEmpresas::keyPressEvent(QKeyEvent *e) {
    // On the logo tab Enter goes back to the data tab, as a click on the picture does.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        pagina() == PaginaEmpresas::Logo) {
        mostrarPagina(PaginaEmpresas::Datos);
        return;
    }
    // Enter must not close the window as a dialog's default button would.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}

void TFormEmpresas::ordenarPorNombre(bool porNombre) {
    // A pending edit is stored first; if it cannot be, the order does not change.
    if (!grabar())
        return;
    // The row id is remembered so the same company stays current after sorting; 0 means there was
    // none.
    const qint64 actual = m_empresas->isActive() ? m_empresas->rowId() : 0;
    try {
        const QString campos = porNombre ? QStringLiteral("NombreEmpresa") : QStringLiteral("Id");
        m_empresas->setIndexFieldNames(campos);
        if (actual)
            m_empresas->gotoRowId(actual);
    } catch (const StoreError &e) {
        msError(e.message());
    }
    m_lBuscar->setText(porNombre ? QStringLiteral("Nombre a &buscar:")
                                 : QStringLiteral("ID a &buscar:"));
    alMoverse();
}

void TFormEmpresas::buscar(const QString &texto) {
    // No search while editing, so typing in the search box cannot move away from an unsaved
    // record.
    if (!m_empresas->isActive() || texto.isEmpty() || m_empresas->isEditing())
        return;
    try {
        // In Id order the text must be a whole number: "12" goes to the nearest code to 12, and
        // "12a" leaves the list where it is.
        if (m_porId->isChecked()) {
            bool ok = false;
            const int id = texto.trimmed().toInt(&ok);
            if (ok)
                m_empresas->findNearest({id});
        } else {
            m_empresas->findNearest({texto}, Qt::CaseInsensitive);
        }
    } catch (const StoreError &) {
        // A text that cannot be a key leaves the list where it was.
    }
}

bool TFormEmpresas::grabar() {
    // With nothing pending there is nothing to store. Otherwise the boxes' values are written, the
    // required fields checked and the record posted, in that order.
    if (!m_empresas->isEditing())
        return true;
    // Each field link bound to m_empresas writes its box into the record; a box whose value is
    // refused stops the store with the record still in edit.
    for (EnlaceCampo *enlace : findChildren<EnlaceCampo *>())
        if (enlace->datos() == m_empresas && !enlace->escribir())
            return false;
    if (faltanDatos({QStringLiteral("Id"), QStringLiteral("NombreEmpresa"),
                     QStringLiteral("FechaAlta"), QStringLiteral("FechaBaja"),
                     QStringLiteral("Usuario"), QStringLiteral("Moneda"),
                     QStringLiteral("Cambio")})) {
        msError(QStringLiteral("Faltan datos por introducir en la empresa actual (Código, nombre, "
                               "fecha inicio, fecha fin, usuario, moneda ó cambio)."));
        return false;
    }
    try {
        m_empresas->post();
    } catch (const StoreError &e) {
        // A key violation means the typed code is already in the registry.
        if (e.code() == StoreError::kKeyViolation)
            msError(QStringLiteral("El código de la empresa ya existe."));
        else
            msError(e.message());
        return false;
    }
    m_codigo->setEnabled(false);
    // The import list is refreshed so it shows the new or changed company.
    if (m_lista->isActive())
        m_lista->refresh();
    // Unless m_creando is set, a stored company without files leads the user to the import tab to
    // create them.
    if (!m_creando && !m_empresas->value(QStringLiteral("Ficheros")).toBool()) {
        msInfo(kDebeCrear);
        mostrarPagina(PaginaEmpresas::Importar);
    }
    return true;
}

void TFormEmpresas::nuevaEmpresa() {
    // Nothing is added while the table is closed or a pending edit cannot be stored.
    if (!m_empresas->isActive() || !grabar())
        return;
    mostrarPagina(PaginaEmpresas::Datos);
    m_empresas->append();
    m_empresas->setValue(QStringLiteral("Ficheros"), false);
    // Marked unmodified after the default is set, so done() can drop a new record the user never
    // touched.
    m_empresas->markUnmodified();
    m_codigo->setEnabled(true);
    m_codigo->setFocus();
}

void TFormEmpresas::abrirEmpresa() {
    if (!m_empresas->isActive() || m_empresas->isEmpty() || !grabar())
        return;
    const QString carpeta = carpetaDe(m_empresas->value(QStringLiteral("Ruta")).toString());
    const bool servidor = enServidor(*m_empresas);
    // Any company needs Ficheros set; a folder company also needs its folder to exist. A server
    // company is checked when it connects.
    if (!m_empresas->value(QStringLiteral("Ficheros")).toBool() ||
        (!servidor && (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()))) {
        msInfo(kDebeCrear);
        mostrarPagina(PaginaEmpresas::Importar);
        return;
    }
    // Opening asks for more fields than storing does: address, tax code, postcode and phone too.
    if (faltanDatos(
            {QStringLiteral("Moneda"), QStringLiteral("Cambio"), QStringLiteral("NombreEmpresa"),
             QStringLiteral("Id"), QStringLiteral("FechaAlta"), QStringLiteral("FechaBaja"),
             QStringLiteral("CIF"), QStringLiteral("Domicilio"), QStringLiteral("Poblacion"),
             QStringLiteral("Provincia"), QStringLiteral("CP"), QStringLiteral("Telefono")})) {
        msAtencion(
            QStringLiteral("Faltan datos por introducir a la empresa actual (moneda, "
                           "cambio, nombre, código, fecha inicio, fecha fin, domicilio, CIF, "
                           "teléfono, C.P., población y provincia)."));
        return;
    }
    const QString nombre = m_empresas->value(QStringLiteral("NombreEmpresa")).toString();
    const QString codigo = m_empresas->value(QStringLiteral("Id")).toString();
    Progreso::mostrar(QStringLiteral("Abriendo empresa: ") + nombre);
    bool abierta = false;
    {
        CursorEspera espera;
        // A company that cannot be opened leaves the open one open and the configuration as
        // it was.
        try {
            if (!servidor)
                Empresas::comprobarCarpeta(carpeta);
        } catch (const StoreError &e) {
            Progreso::cerrar();
            QApplication::restoreOverrideCursor();
            msError(QStringLiteral("No se ha podido abrir la empresa %1 - %2\r\r%3")
                        .arg(codigo, nombre, e.message()));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
        // Before anything is written, the configuration file's existence and bytes and the
        // previous settings are kept, so a failed opening can be undone.
        const QString ini = Programa::ficheroIni();
        const bool existia = QFileInfo::exists(ini);
        const QByteArray anterior = leerFichero(ini);
        const AjustesEmpresa antes = ajustes();
        TDatos *datos = TDatos::instancia();
        QString error;
        // The record is written to the configuration file; the data module is then closed and
        // pointed at the settings read back from that file. A server company asks for its password
        // through the dialog.
        if (!Empresas::escribirConfiguracion(ini, *m_empresas)) {
            error = QStringLiteral("No se ha podido escribir el fichero de configuración %1.")
                        .arg(QDir::toNativeSeparators(ini));
        } else if (datos) {
            datos->db->close();
            Empresas::apuntar(*datos->db, Programa::carpeta(), AjustesEmpresa::leer(IniFile(ini)));
            try {
                if (datos->db->isPostgres())
                    Empresas::abrirEnServidor(*datos->db, &TFormContrasenaServidor::pedir);
                else
                    datos->db->open();
            } catch (const StoreError &e) {
                error = e.message();
            }
        }
        // On failure the configuration file goes back to what it was, and a company that was open
        // is pointed at and opened again without asking for a password, then reloaded through
        // m_abrirEmpresa. Errors there are ignored, so the message reports the original failure.
        if (!error.isEmpty()) {
            restaurarFichero(ini, existia, anterior);
            if (datos && antes.hayEmpresa()) {
                datos->db->close();
                Empresas::apuntar(*datos->db, Programa::carpeta(), antes);
                try {
                    if (datos->db->isPostgres())
                        Empresas::abrirEnServidor(*datos->db, {});
                    else
                        datos->db->open();
                    if (m_abrirEmpresa)
                        m_abrirEmpresa();
                } catch (const StoreError &) {
                }
            }
            Progreso::cerrar();
            QApplication::restoreOverrideCursor();
            msError(QStringLiteral("No se ha podido abrir la empresa %1 - %2\r\r%3")
                        .arg(codigo, nombre, error));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
        Progreso::cerrar();
        abierta = true;
    }
    // Called after the wait cursor's scope, so the normal cursor is back while it runs.
    if (abierta && m_abrirEmpresa)
        m_abrirEmpresa(); // reports its own errors
    Progreso::cerrar();
    // accept() goes through done(), which finds nothing in edit because grabar stored it.
    accept();
}

QList<Empresas::Importado> TFormEmpresas::gruposMarcados() const {
    QList<Empresas::Importado> lista;
    // One entry per checked box; groups with date boxes carry their range, others get empty dates.
    // For example Portes checked with dates gives {Portes, from, to}, and Clientes gives
    // {Clientes, empty, empty}.
    for (auto it = m_grupos.begin(); it != m_grupos.end(); ++it) {
        if (!it.value()->isChecked())
            continue;
        Empresas::Importado i{Grupo(it.key()), {}, {}};
        if (const auto p = m_periodos.find(it.key()); p != m_periodos.end()) {
            i.desde = p->first->fecha();
            i.hasta = p->second->fecha();
        }
        lista << i;
    }
    // Sorted by group, so the list's order does not depend on the container the boxes are kept in.
    std::sort(lista.begin(), lista.end(),
              [](const auto &a, const auto &b) { return a.grupo < b.grupo; });
    return lista;
}

void TFormEmpresas::marcarGrupo(Grupo grupo, bool marcado) {
    // Sets the boxes directly, for groups made by crearPaginaImportar; fijarPeriodo only applies
    // to groups that have date boxes.
    m_grupos.value(int(grupo))->setChecked(marcado);
}

void TFormEmpresas::fijarPeriodo(Grupo grupo, const QString &desde, const QString &hasta) {
    const auto p = m_periodos.value(int(grupo));
    p.first->setText(desde);
    p.second->setText(hasta);
}

void TFormEmpresas::crearFicheros() {
    if (!m_empresas->isActive() || m_empresas->isEmpty())
        return;
    // A record just typed is stored first; without its files it stops there, on the import tab,
    // where the data to import are chosen.
    const bool pendiente = m_empresas->isEditing();
    if (!grabar() || (pendiente && !m_empresas->value(QStringLiteral("Ficheros")).toBool()))
        return;
    const int codigo = m_empresas->value(QStringLiteral("Id")).toInt();
    const QString nombre = m_empresas->value(QStringLiteral("NombreEmpresa")).toString();
    // The server option, or a record that already lives on a server, sends creation down the
    // server path.
    if (m_enServidor->isChecked() || enServidor(*m_empresas))
        return crearEnServidor(codigo, nombre, gruposMarcados());
    const QString actual = carpetaDe(m_empresas->value(QStringLiteral("Ruta")).toString());
    // A company with files and an existing folder asks before those files are replaced; Cancelar
    // stops.
    if (m_empresas->value(QStringLiteral("Ficheros")).toBool() && !actual.isEmpty() &&
        QFileInfo(actual).isDir() &&
        !ServicioMensajes::actual().mostrar(
            TipoMensaje::Error, QStringLiteral("Error"),
            QStringLiteral("Atención: la empresa seleccionada para crear los ficheros:\r\r") +
                nombre +
                QStringLiteral("\r\rya tiene los ficheros creados. Si continúa serán elminados y "
                               "reemplazados por los nuevos.\r\r\r") +
                kPulse,
            Botones::AceptarCancelar))
        return;
    const QList<Empresas::Importado> grupos = gruposMarcados();
    // A company made from nothing but the empty tables needs no other company.
    Empresas::Empresa origen;
    // A source company is needed only when some data group is checked; with none, the new company
    // gets empty tables.
    if (!grupos.isEmpty()) {
        if (!m_lista->isActive() || m_lista->isEmpty())
            return msError(QStringLiteral("Seleccione la empresa de la que se importarán los "
                                          "datos."));
        origen = {m_lista->value(QStringLiteral("Id")).toInt(),
                  m_lista->value(QStringLiteral("NombreEmpresa")).toString(),
                  carpetaDe(m_lista->value(QStringLiteral("Ruta")).toString())};
        if (origen.carpeta.isEmpty() || !QFileInfo(origen.carpeta).isDir())
            return msError(
                QStringLiteral("Atención: la empresa seleccionada para importar los datos:\r\r") +
                origen.nombre +
                QStringLiteral(
                    "\r\rno tiene ruta. Seleccione otra empresa y vuelva a intentarlo."));
        // A company cannot import from itself, which it would otherwise do by its own code.
        if (origen.codigo == codigo)
            return msError(QStringLiteral("No se pueden importar los datos de la misma empresa "
                                          "que desea crear:\r\r%1 - %2")
                               .arg(codigo)
                               .arg(nombre));
    }
    const AjustesEmpresa a = ajustes();
    const QString destino = Empresas::carpetaNueva(Programa::carpeta(), codigo);
    // The open company's files cannot be recreated while they are in use.
    if (hayEmpresaAbierta() && a.codigo == codigo)
        return msError(QStringLiteral("No se pueden crear los ficheros de la empresa abierta:\r\r"
                                      "%1 - %2\r\rAbra otra empresa e inténtelo de nuevo.")
                           .arg(codigo)
                           .arg(nombre));
    QString motivo;
    try {
        // The open company's folder is passed so a destination that collides with it is refused;
        // any non-empty reason stops, as does a registry error.
        motivo = Empresas::motivoCreacionRechazada(
            destino, codigo, origen.carpeta, Programa::carpeta(),
            {a.codigo, a.nombre, hayEmpresaAbierta() ? carpetaDe(a.ruta) : QString()});
    } catch (const StoreError &e) {
        return msError(e.message());
    }
    if (!motivo.isEmpty())
        return msError(QStringLiteral("No se pueden crear los ficheros de la empresa en la "
                                      "carpeta %1: %2")
                           .arg(QDir::toNativeSeparators(destino), motivo));
    const QString deOrigen =
        grupos.isEmpty()
            ? QStringLiteral("No se importarán datos de ninguna empresa.")
            : QStringLiteral("La empresa desde la que se importarán los datos será:\r\r%1 - %2")
                  .arg(origen.codigo)
                  .arg(origen.nombre);
    if (!ServicioMensajes::actual().mostrar(
            TipoMensaje::Informacion, QStringLiteral("Información"),
            QStringLiteral("Se van a crear los ficheros de la empresa:\r\r%1 - %2\r\r")
                    .arg(codigo)
                    .arg(nombre) +
                deOrigen + QStringLiteral("\r\r\r") + kPulse,
            Botones::AceptarCancelar))
        return;
    // An existing destination folder is replaced only after two confirmations.
    if (QFileInfo::exists(destino)) {
        if (!msOK(QStringLiteral("No se ha podido añadir la nueva empresa porque existe una "
                                 "anterior con la misma ruta. Si continúa borrará los datos "
                                 "anteriores.\r\r\r") +
                  kPulse) ||
            !msOK(QStringLiteral("SEGUNDO MENSAJE DE CONFIRMACIÓN: Si continúa borrará los datos "
                                 "anteriores.\r\r\r") +
                  kPulse))
            return;
    }
    // The first group with a missing or wrong date gets its message, and focus goes to its from or
    // to box on the import tab.
    if (const auto falta = Empresas::comprobarPeriodos(grupos)) {
        msError(falta->mensaje);
        const auto p = m_periodos.value(int(falta->grupo));
        mostrarPagina(PaginaEmpresas::Importar);
        (falta->hasta ? p.second : p.first)->setFocus();
        return;
    }
    // The progress window is used only when the setting is 1; otherwise the progress callback does
    // nothing.
    const bool progreso = a.progreso == 1;
    if (progreso)
        Progreso::mostrar(QStringLiteral("Creando empresa, espere por favor..."));
    Empresas::Avisos avisos;
    avisos.progreso = [progreso](const QString &t) {
        if (progreso)
            Progreso::texto(t);
    };
    // Shown when a file cannot be copied; the user's answer is returned to the creation, which
    // decides whether to go on.
    avisos.fallo = [](const QString &de, const QString &a) {
        return ServicioMensajes::actual().mostrar(
            TipoMensaje::Error, QStringLiteral("Error"),
            QStringLiteral("No se ha podido realizar la copia correctamente. Inténtelo en otro "
                           "momento.\r\rError ->  No se ha podido copiar el fichero: ") +
                QDir::toNativeSeparators(de) + QStringLiteral("\r en la ruta: ") +
                QDir::toNativeSeparators(a) +
                QStringLiteral("\r\r  · Pulse \"Aceptar\" para continuar con el proceso.  · Pulse "
                               "\"Cancelar\" para anular el proceso."),
            Botones::AceptarCancelar);
    };
    Empresas::Creacion r;
    {
        CursorEspera espera;
        // Runs under the wait cursor. Cancelada returns without a message, Fallida shows the
        // creation's error, and anything else counts as done.
        r = AltaEmpresa(Programa::carpeta()).enCarpeta(codigo, origen, grupos, avisos);
    }
    Progreso::cerrar();
    if (r.resultado == Empresas::Resultado::Cancelada)
        return;
    if (r.resultado == Empresas::Resultado::Fallida)
        return msError(QStringLiteral("No se han podido crear los ficheros de la empresa %1 - %2."
                                      "\r\r%3")
                           .arg(codigo)
                           .arg(nombre, r.error));
    creada(codigo, nombre);
}

void TFormEmpresas::creada(int codigo, const QString &nombre) {
    {
        // The new company is written to the configuration file through escribirNueva before the
        // lists are read again.
        IniFile ini(Programa::ficheroIni());
        AjustesEmpresa::escribirNueva(ini, codigo);
    }
    // The creation wrote the record; the lists read it again.
    try {
        m_empresas->refresh();
        m_empresas->locate(QStringLiteral("Id"), codigo);
        if (m_lista->isActive())
            m_lista->refresh();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // alMoverse runs again because the record was reached by locate, which may leave the current
    // row where it was.
    alMoverse();
    msInfo(QStringLiteral("La empresa\r\r") + nombre +
           QStringLiteral("\r\r\rse ha creado correctamente. Si desea abrirla pulse \"Abrir "
                          "empresa\"."));
}

void TFormEmpresas::crearEnServidor(int codigo, const QString &nombre,
                                    const QList<Empresas::Importado> &grupos) {
    // A server company that already has files is not created again; the message names its database
    // and server.
    if (enServidor(*m_empresas) && m_empresas->value(QStringLiteral("Ficheros")).toBool()) {
        const ServerParams s = Empresas::servidorDe(*m_empresas);
        return msError(
            QStringLiteral("La empresa %1 - %2 ya tiene sus datos en la base de datos %3 "
                           "del servidor %4.")
                .arg(codigo)
                .arg(nombre, s.database, lugarServidor(s)));
    }
    // A server company starts empty, so no data group may be checked.
    if (!grupos.isEmpty())
        return msError(QStringLiteral("Una empresa nueva en un servidor se crea sin datos de otra "
                                      "empresa: desmarque los datos a importar y vuelva a "
                                      "intentarlo."));
    const ServerParams s = servidorPropuesto();
    // The typed database name and the user are checked before any connection is tried, with focus
    // moved to the box that needs fixing.
    if (const QString motivo = AltaEmpresa::motivoNombreRechazado(s.database); !motivo.isEmpty()) {
        msError(QStringLiteral("No se puede crear la base de datos de la empresa: ") + motivo);
        m_nuevaBase->setFocus();
        return;
    }
    if (s.user.isEmpty()) {
        msError(QStringLiteral("Escriba el usuario del servidor con el que se creará la base de "
                               "datos."));
        m_nuevoUsuario->setFocus();
        return;
    }
    // Another computer of the office made the company on the server: this one only needs its
    // record.
    AltaEmpresa alta(Programa::carpeta(), &TFormContrasenaServidor::pedir);
    bool existente = false;
    try {
        CursorEspera espera;
        existente = alta.tieneEmpresa(s);
    } catch (const StoreError &e) {
        return msError(QStringLiteral("No se han podido crear los ficheros de la empresa %1 - %2."
                                      "\r\r%3")
                           .arg(codigo)
                           .arg(nombre, e.message()));
    }
    // A database that already holds a company is used as it is after a yes, and only the registry
    // record is added; its data are not changed.
    if (existente) {
        if (!msOK(QStringLiteral("La base de datos %1 del servidor %2 ya tiene los datos de una "
                                 "empresa (creada desde otro puesto). ¿Desea usarla como la "
                                 "empresa %3 - %4 en este ordenador? Sus datos no se modifican.")
                      .arg(s.database, lugarServidor(s))
                      .arg(codigo)
                      .arg(nombre)))
            return;
        const Empresas::Creacion r = alta.enServidorExistente(codigo, s);
        if (r.resultado != Empresas::Resultado::Creada)
            return msError(QStringLiteral("No se ha podido dar de alta la empresa %1 - %2."
                                          "\r\r%3")
                               .arg(codigo)
                               .arg(nombre, r.error));
        return creada(codigo, nombre);
    }
    if (!ServicioMensajes::actual().mostrar(
            TipoMensaje::Informacion, QStringLiteral("Información"),
            QStringLiteral("Se van a crear los ficheros de la empresa:\r\r%1 - %2\r\rEn la base de "
                           "datos %3 del servidor %4 (puerto %5, usuario %6).\r\r\r")
                    .arg(codigo)
                    .arg(nombre, s.database, lugarServidor(s))
                    .arg(s.port)
                    .arg(s.user) +
                kPulse,
            Botones::AceptarCancelar))
        return;
    // The progress window opens and closes inside the cursor scope; a result other than Creada
    // shows its error.
    Empresas::Creacion r;
    {
        CursorEspera espera;
        Progreso::mostrar(QStringLiteral("Creando empresa, espere por favor..."));
        r = alta.enServidor(codigo, s);
        Progreso::cerrar();
    }
    if (r.resultado != Empresas::Resultado::Creada)
        return msError(QStringLiteral("No se han podido crear los ficheros de la empresa %1 - %2."
                                      "\r\r%3")
                           .arg(codigo)
                           .arg(nombre, r.error));
    creada(codigo, nombre);
}

void TFormEmpresas::cambiarRuta() {
    // Only a stored folder company with files can get a new path; server companies are sent to the
    // data tab instead.
    if (!m_empresas->isActive() || m_empresas->isEmpty() || !grabar())
        return;
    if (!m_empresas->value(QStringLiteral("Ficheros")).toBool()) {
        msInfo(kDebeCrear);
        mostrarPagina(PaginaEmpresas::Importar);
        return;
    }
    if (enServidor(*m_empresas)) {
        const ServerParams s = Empresas::servidorDe(*m_empresas);
        msInfo(QStringLiteral("La empresa guarda sus datos en la base de datos %1 del servidor %2, "
                              "no en una carpeta. El servidor, el puerto, la base de datos y el "
                              "usuario se cambian en la pestaña de datos de la empresa.")
                   .arg(s.database, lugarServidor(s)));
        return;
    }
    if (faltanDatos({QStringLiteral("Moneda"), QStringLiteral("Cambio"),
                     QStringLiteral("NombreEmpresa"), QStringLiteral("Id"),
                     QStringLiteral("FechaAlta"), QStringLiteral("FechaBaja")})) {
        msAtencion(QStringLiteral("Faltan datos por introducir a la empresa actual (moneda, "
                                  "cambio, nombre, código, fecha inicio y fecha fin)."));
        return;
    }
    const QString nombre = m_empresas->value(QStringLiteral("NombreEmpresa")).toString();
    if (!msOK(QStringLiteral("Se va a cambiar la ubicación (ruta) de la empresa:\r\r") + nombre +
              QStringLiteral("\r\r\r") + kPulse))
        return;
    // The current path is offered for editing; cancelling or a blank answer stops.
    const std::optional<QString> nueva =
        pedirTexto(QStringLiteral("Ruta para la empresa..."),
                   QStringLiteral("Introduzca la nueva ruta de la empresa."),
                   m_empresas->value(QStringLiteral("Ruta")).toString());
    if (!nueva || nueva->trimmed().isEmpty())
        return;
    QString motivo;
    try {
        // The new path is checked against the company's code and the program folder; then Ruta is
        // changed in one edit and post, and the edit is cancelled if the post fails.
        motivo = Empresas::motivoRutaRechazada(
            *nueva, m_empresas->value(QStringLiteral("Id")).toInt(), Programa::carpeta());
    } catch (const StoreError &e) {
        return msError(e.message());
    }
    if (!motivo.isEmpty())
        return msError(QStringLiteral("No se puede cambiar la ruta de la empresa a %1: %2")
                           .arg(nueva->trimmed(), motivo));
    try {
        m_empresas->edit();
        m_empresas->setValue(QStringLiteral("Ruta"), nueva->trimmed());
        m_empresas->post();
    } catch (const StoreError &e) {
        m_empresas->cancel();
        return msError(e.message());
    }
    if (m_lista->isActive())
        m_lista->refresh();
    msInfo(QStringLiteral("La ubicación de la empresa ha sido modificada correctamente."));
}

void TFormEmpresas::moverDatos() {
    // Moves data only for a stored company with files that is not the open one.
    if (!m_empresas->isActive() || m_empresas->isEmpty() || !grabar())
        return;
    if (!m_empresas->value(QStringLiteral("Ficheros")).toBool()) {
        msInfo(kDebeCrear);
        mostrarPagina(PaginaEmpresas::Importar);
        return;
    }
    const int codigo = m_empresas->value(QStringLiteral("Id")).toInt();
    const QString nombre = m_empresas->value(QStringLiteral("NombreEmpresa")).toString();
    if (hayEmpresaAbierta() && codigo == ajustes().codigo) {
        msAtencion(QStringLiteral("Atención: no se pueden mover los datos de la empresa activa "
                                  "\r\r") +
                   nombre + QStringLiteral("\r\r\r   Abra otra empresa e inténtelo de nuevo."));
        return;
    }
    const auto rechazo = [&](const QString &motivo) {
        msError(QStringLiteral("No se pueden mover los datos de la empresa %1 - %2:\r\r%3")
                    .arg(codigo)
                    .arg(nombre, motivo));
    };
    CopiaAlmacen::Almacen origen;
    CopiaAlmacen::Almacen destino;
    origen.servidor = Empresas::servidorDe(*m_empresas);
    // A server company goes to a new folder in the program folder; a folder company goes to a
    // server the user chooses, proposed from the import page's boxes.
    if (origen.enServidor()) {
        destino.carpeta = Empresas::carpetaNueva(Programa::carpeta(), codigo);
    } else {
        origen.carpeta = carpetaDe(m_empresas->value(QStringLiteral("Ruta")).toString());
        if (origen.carpeta.isEmpty())
            return rechazo(QStringLiteral("no tiene ruta."));
        const std::optional<ServerParams> elegido = elegirServidor(this, servidorPropuesto());
        if (!elegido)
            return;
        destino.servidor = *elegido;
        if (const QString motivo = AltaEmpresa::motivoNombreRechazado(destino.servidor.database);
            !motivo.isEmpty())
            return rechazo(motivo);
        if (destino.servidor.user.isEmpty())
            return rechazo(QStringLiteral("falta el usuario del servidor."));
    }
    QString motivo;
    try {
        CursorEspera espera;
        // The password the server asks is asked here, once, and kept for the session.
        const auto conContrasena = [](const ServerParams &s, const QString &base) {
            ServerParams a = s;
            a.database = base;
            Connection c(QStringLiteral("SERVIDOR_COPIA"));
            c.setServer(a);
            Empresas::abrirEnServidor(c, &TFormContrasenaServidor::pedir);
            ServerParams r = s;
            r.password = c.serverParams().password;
            return r;
        };
        if (origen.enServidor()) {
            // The source is reached through its own database; the destination folder is then
            // checked the same way as a new company's.
            origen.servidor = conContrasena(origen.servidor, origen.servidor.database);
            const AjustesEmpresa a = ajustes();
            motivo = Empresas::motivoCreacionRechazada(
                destino.carpeta, codigo, QString(), Programa::carpeta(),
                {a.codigo, a.nombre, hayEmpresaAbierta() ? carpetaDe(a.ruta) : QString()});
        } else {
            // The destination is reached through the "postgres" database, because its own database
            // may not exist yet.
            destino.servidor = conContrasena(destino.servidor, QStringLiteral("postgres"));
        }
        if (motivo.isEmpty())
            motivo = CopiaAlmacen::motivoRechazo(origen, destino);
    } catch (const StoreError &e) {
        return rechazo(e.message());
    }
    if (!motivo.isEmpty())
        return rechazo(motivo);
    if (!msOK(QStringLiteral("Se van a copiar los datos de la empresa:\r\r%1 - %2\r\rdesde %3\r\r"
                             "a %4.\r\rLa empresa quedará apuntando a la copia; sus datos "
                             "actuales no se borran.\r\r\r")
                  .arg(codigo)
                  .arg(nombre, origen.descripcion(), destino.descripcion()) +
              kPulse))
        return;
    // The progress bar has one step per table of the company schema.
    const int tablas = int(Connection::companySchema().size());
    Progreso::mostrar(QStringLiteral("Moviendo los datos de la empresa, espere por favor..."),
                      tablas);
    CopiaAlmacen::Resultado resultado;
    QString error;
    {
        CursorEspera espera;
        int tabla = 0;
        try {
            resultado = CopiaAlmacen::copiar(
                origen, destino, [&](const QString &t, qint64 hechos, qint64 total) {
                    if (hechos == 0)
                        Progreso::posicion(std::min(++tabla, tablas));
                    Progreso::texto(QStringLiteral("Copiando %1: %2 de %3 registros")
                                        .arg(t)
                                        .arg(hechos)
                                        .arg(total));
                });
        } catch (const StoreError &e) {
            error = e.message();
        }
    }
    Progreso::cerrar();
    if (!error.isEmpty())
        return msError(QStringLiteral("No se han podido mover los datos de la empresa %1 - %2; "
                                      "la empresa sigue en %3.\r\r%4")
                           .arg(codigo)
                           .arg(nombre, origen.descripcion(), error));
    // The record moves to the copy in one write, and only now that the copy is whole.
    try {
        m_empresas->edit();
        const ServerParams &s = destino.servidor;
        m_empresas->setValue(QStringLiteral("Ruta"),
                             destino.enServidor() ? QString() : destino.carpeta);
        m_empresas->setValue(QStringLiteral("Servidor"), s.isSet() ? QVariant(s.host) : QVariant());
        m_empresas->setValue(QStringLiteral("Puerto"), s.isSet() ? QVariant(s.port) : QVariant());
        m_empresas->setValue(QStringLiteral("BaseDatos"),
                             s.isSet() ? QVariant(s.database) : QVariant());
        m_empresas->setValue(QStringLiteral("UsuarioServidor"),
                             s.isSet() ? QVariant(s.user) : QVariant());
        m_empresas->post();
    } catch (const StoreError &e) {
        m_empresas->cancel();
        return msError(QStringLiteral("Los datos de la empresa %1 - %2 se han copiado a %3, pero "
                                      "no se ha podido apuntar la empresa a la copia: sigue en "
                                      "%4.\r\r%5")
                           .arg(codigo)
                           .arg(nombre, destino.descripcion(), origen.descripcion(), e.message()));
    }
    // The source copy stays; the final message names it so it can be deleted by hand.
    if (m_lista->isActive())
        m_lista->refresh();
    alMoverse();
    msInfo(QStringLiteral("Los datos de la empresa %1 - %2 se han copiado a %3, y la empresa "
                          "usa ya la copia.\r\r%4\r\rSe conserva %5: cuando haya comprobado la "
                          "empresa en su nuevo sitio puede borrarla a mano.")
               .arg(codigo)
               .arg(nombre, destino.descripcion(), CopiaAlmacen::resumen(resultado),
                    origen.descripcion()));
}

void TFormEmpresas::eliminarEmpresa() {
    // A record still being added is just cancelled.
    if (!m_empresas->isActive())
        return;
    // A record still being added goes without questions: it has no files.
    if (m_empresas->state() == DataSet::Insert) {
        m_empresas->cancel();
        return;
    }
    // An edit is cancelled first so the code, path and server read below are the stored ones.
    if (m_empresas->isEditing())
        m_empresas->cancel();
    const QVariant id = m_empresas->value(QStringLiteral("Id"));
    const int codigo = id.isNull() ? 35600 : id.toInt();
    const QString nombre = m_empresas->value(QStringLiteral("NombreEmpresa")).toString();
    const AjustesEmpresa a = ajustes();
    if (hayEmpresaAbierta() && codigo == a.codigo) {
        msAtencion(QStringLiteral("Atención: no se puede eliminar la empresa activa \r\r") +
                   nombre + QStringLiteral("\r\r\r   Abra otra empresa e inténtelo de nuevo."));
        return;
    }
    if (m_empresas->isEmpty()) {
        msInfo(QStringLiteral("No hay empresas para eliminar."));
        return;
    }
    const QString carpeta = carpetaDe(m_empresas->value(QStringLiteral("Ruta")).toString());
    // Only an existing folder is checked and deleted; a blank or missing path removes just the
    // record and any server database.
    const bool conCarpeta = !carpeta.isEmpty() && QFileInfo(carpeta).isDir();
    if (conCarpeta) {
        QString motivo;
        try {
            motivo = Empresas::motivoEliminacionRechazada(
                carpeta, codigo, Programa::carpeta(),
                {a.codigo, a.nombre, hayEmpresaAbierta() ? carpetaDe(a.ruta) : QString()});
        } catch (const StoreError &e) {
            return msError(e.message());
        }
        if (!motivo.isEmpty()) {
            msAtencion(QStringLiteral("No se puede eliminar la empresa %1 - %2: su carpeta %3 %4"
                                      "\r\rCorrija la ruta de la empresa con \"Cambiar ruta\" y "
                                      "vuelva a intentarlo.")
                           .arg(codigo)
                           .arg(nombre, QDir::toNativeSeparators(carpeta), motivo));
            return;
        }
    }
    const QString pregunta =
        QStringLiteral("¿Está seguro que desea ELIMINAR la empresa \r\r%1 - %2\r\r\r  PROCEDA CON "
                       "PRECAUCIÓN YA QUE LA EMPRESA Y TODOS SUS DATOS SERÁN ELIMINADOS Y NO SE "
                       "PODRÁN RECUPERAR.")
            .arg(codigo)
            .arg(nombre);
    // Three confirmations are needed; any No or Cancelar stops.
    if (!msSi(pregunta) || !msSi(QStringLiteral("SEGUNDO MENSAJE DE CONFIRMACIÓN:  ") + pregunta) ||
        !msOK(QStringLiteral("Se va a proceder a la eliminación de la empresa.\r\r%1 - %2")
                  .arg(codigo)
                  .arg(nombre)))
        return;
    // The server's database goes only when the user says so, naming it: other programs may
    // use it, and a company removed from the list by mistake is added again with its data.
    const ServerParams servidor = Empresas::servidorDe(*m_empresas);
    const bool borrarBase =
        servidor.isSet() &&
        msSi(QStringLiteral("¿Desea borrar también la base de datos %1 del servidor %2 con todos "
                            "sus datos?\r\rSi responde No, la base de datos se queda en el "
                            "servidor y solo se quita la empresa de la lista.")
                 .arg(servidor.database, lugarServidor(servidor)));
    // The server database goes first, then the folder, then the record; a failure at any step
    // leaves the later steps undone and the record in the list.
    try {
        if (borrarBase)
            AltaEmpresa(Programa::carpeta(), &TFormContrasenaServidor::pedir)
                .eliminarBase(servidor);
        if (conCarpeta)
            Empresas::eliminarFicheros(carpeta);
        m_empresas->remove();
    } catch (const StoreError &e) {
        return msError(e.message());
    }
    if (m_lista->isActive())
        m_lista->refresh();
    msInfo(QStringLiteral("La empresa se ha eliminado correctamente."));
}

Listado TFormEmpresas::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE EMPRESAS");
    l.orientacion = QPageLayout::Landscape;
    using V = Listado::Valor;
    // Column widths are relative weights; Cambio is printed with three decimals.
    l.anadirColumna(QStringLiteral("ID"), V::deCampo(QStringLiteral("Id")), 0.4, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Nombre"), V::deCampo(QStringLiteral("NombreEmpresa")), 1.6);
    l.anadirColumna(QStringLiteral("Ruta"), V::deCampo(QStringLiteral("Ruta")), 1.4);
    l.anadirColumna(QStringLiteral("Nota"), V::deCampo(QStringLiteral("Nota")), 1.0);
    l.anadirColumna(QStringLiteral("F. Inicio"), V::deCampo(QStringLiteral("FechaAlta")), 0.7);
    l.anadirColumna(QStringLiteral("F. Fin"), V::deCampo(QStringLiteral("FechaBaja")), 0.7);
    l.anadirColumna(QStringLiteral("CIF/NIF"), V::deCampo(QStringLiteral("CIF")), 0.7);
    l.anadirColumna(QStringLiteral("Moneda"), V::deCampo(QStringLiteral("Moneda")), 0.6);
    l.anadirColumna(QStringLiteral("Cambio"),
                    V::deCampo(QStringLiteral("Cambio"), QStringLiteral("###,###,##0.000")), 0.6,
                    Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Domicilio"), V::deCampo(QStringLiteral("Domicilio")), 1.2);
    l.anadirColumna(QStringLiteral("Población"), V::deCampo(QStringLiteral("Poblacion")), 0.9);
    l.anadirColumna(QStringLiteral("Provincia"), V::deCampo(QStringLiteral("Provincia")), 0.8);
    const AjustesEmpresa a = ajustes();
    Listado::Bloque cabecera;
    // Each page header names the open company and its period, or is empty when none is open.
    cabecera.texto = V::texto(hayEmpresaAbierta() ? QStringLiteral("%1 - %2 [%3 - %4]")
                                                        .arg(a.codigo)
                                                        .arg(a.nombre, Dates::shortText(a.inicio),
                                                             Dates::shortText(a.fin))
                                                  : QString());
    cabecera.rect = QRectF(0, 0, 0, 5);
    l.cabeceraPagina << cabecera;
    l.pie.fechaHora = false;
    l.pie.pagina = QStringLiteral("Página %1");
    return l;
}

void TFormEmpresas::imprimir() {
    // A pending edit is stored first, so the listing prints what is in the grid.
    if (!m_empresas->isActive() || !grabar())
        return;
    // The listing walks m_empresas, so the current row is remembered and returned to afterwards; 0
    // means there was none.
    const qint64 actual = m_empresas->rowId();
    {
        MotorListado motor(listado(), m_empresas);
        motor.previsualizarSegunAjustes(this);
    }
    if (actual)
        m_empresas->gotoRowId(actual);
}

void TFormEmpresas::done(int r) {
    // A record left in edit state is stored on close; one that cannot be stored keeps the
    // window open.
    if (m_empresas->isEditing()) {
        // A new record never touched is dropped; any other pending edit must be stored, or the
        // window stays open.
        if (m_empresas->state() == DataSet::Insert && !m_empresas->isModified())
            m_empresas->cancel();
        else if (!grabar())
            return;
    }
    QDialog::done(r);
}

void TFormEmpresas::cerrarRegistro() {
    // Both cursors are closed before the connection they use.
    m_empresas->close();
    m_lista->close();
    m_registro->close();
}

void TFormEmpresas::importarAntigua() {
    using ImportacionParadox::Alta;
    // A pending edit is stored before the folder is chosen.
    if (!m_empresas->isActive() || !grabar())
        return;
    const QString carpeta = elegirCarpetaAntigua(this, QDir::homePath());
    if (carpeta.isEmpty())
        return;
    ImportacionParadox::Exploracion exploracion;
    {
        // The folder is scanned under the wait cursor; no tables found means nothing to import.
        CursorEspera espera;
        exploracion = ImportacionParadox::explorar(carpeta);
    }
    if (exploracion.tablas.isEmpty())
        return msError(QStringLiteral("La carpeta %1 no tiene ninguna tabla de empresa del "
                                      "programa anterior (portes.DB, viaje.DB, facturas.DB...).")
                           .arg(QDir::toNativeSeparators(carpeta)));
    const AjustesEmpresa a = ajustes();
    // The open company is passed to the rejection check so the new company cannot take its code or
    // folder.
    const Empresas::Empresa abierta{a.codigo, a.nombre,
                                    hayEmpresaAbierta() ? carpetaDe(a.ruta) : QString()};
    Alta propuesta;
    try {
        propuesta.codigo = ImportacionParadox::codigoLibre(Programa::carpeta());
    } catch (const StoreError &e) {
        return msError(e.message());
    }
    // The proposed name is the folder's name in upper case, cut to 50 characters: a folder named
    // emp_norte gives "EMP_NORTE".
    propuesta.nombre = QDir(carpeta).dirName().toUpper().left(50);
    TFormImportarAntigua dialogo(
        carpeta, exploracion, propuesta, Programa::carpeta(),
        [&](const Alta &alta) {
            try {
                return ImportacionParadox::motivoRechazo(Programa::carpeta(), alta, abierta);
            } catch (const StoreError &e) {
                return e.message();
            }
        },
        this);
    // The dialog checks each proposal through the lambda above and returns the accepted code, name
    // and folder.
    if (dialogo.exec() != QDialog::Accepted)
        return;
    const Alta alta = dialogo.alta();
    if (QFileInfo::exists(alta.carpeta) &&
        (!msOK(
             QStringLiteral("No se ha podido añadir la nueva empresa porque existe una anterior "
                            "con la misma ruta. Si continúa borrará los datos anteriores.\r\r\r") +
             kPulse) ||
         !msOK(QStringLiteral("SEGUNDO MENSAJE DE CONFIRMACIÓN: Si continúa borrará los datos "
                              "anteriores.\r\r\r") +
               kPulse)))
        return;
    // Only tables whose scan gave no error are counted, which sets the number of progress steps.
    int legibles = 0;
    for (const ImportacionParadox::TablaEncontrada &t : exploracion.tablas)
        legibles += t.error.isEmpty() ? 1 : 0;
    Progreso::mostrar(QStringLiteral("Importando empresa antigua, espere por favor..."), legibles);
    ImportacionParadox::Resultado resultado;
    Empresas::Creacion r;
    {
        CursorEspera espera;
        int hechas = 0;
        r = ImportacionParadox::importarEmpresa(
            Programa::carpeta(), exploracion, carpeta, alta, &resultado, [&](const QString &texto) {
                Progreso::texto(texto);
                // Each text starting with "Importando tabla " marks one more table and moves the
                // bar one step.
                if (texto.startsWith(QStringLiteral("Importando tabla ")))
                    Progreso::posicion(++hechas);
            });
    }
    Progreso::cerrar();
    if (r.resultado != Empresas::Resultado::Creada)
        return msError(QStringLiteral("No se ha podido importar la empresa %1 - %2.\r\r%3")
                           .arg(alta.codigo)
                           .arg(alta.nombre, r.error));
    {
        IniFile ini(Programa::ficheroIni());
        AjustesEmpresa::escribirNueva(ini, alta.codigo);
    }
    try {
        m_empresas->refresh();
        m_empresas->locate(QStringLiteral("Id"), alta.codigo);
        if (m_lista->isActive())
            m_lista->refresh();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    mostrarPagina(PaginaEmpresas::Lista);
    // The report is proposed in the "Exportados" folder if it exists, else in the program folder;
    // code 12 gives "Importación empresa 12.txt".
    const QDir exportados(QDir(Programa::carpeta()).filePath(QStringLiteral("Exportados")));
    const QString propuesto =
        (exportados.exists() ? exportados : QDir(Programa::carpeta()))
            .filePath(QStringLiteral("Importación empresa %1.txt").arg(alta.codigo));
    TFormInformeImportacion informe(ImportacionParadox::resumen(exploracion, resultado),
                                    ImportacionParadox::informe(exploracion, resultado), propuesto,
                                    this);
    // A replacement for the report's file chooser is passed on when one is set.
    if (elegirFicheroInforme)
        informe.elegirFichero = elegirFicheroInforme;
    informe.exec();
}
