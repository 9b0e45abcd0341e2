/*
 * Builds and runs a record window from a declaration. The constructor creates the table, its data
 * source and list model, the optional totals query, the actions, one or more rows of tool bars,
 * the menus, the pages and the totals panel. The editors are the exception: asegurarEdicion adds
 * them on first need, because they come from the subclass's crearEdicion. The first show runs
 * preparar(), which opens the tables, runs the presets, reads the column widths, applies the
 * company settings and computes totals. Filters, totals, orders and record commands first save
 * pending edits with grabar(), and seguirRegistro keeps the grid's selection on the table's
 * current row.
 */
#include "common/VentanaRegistro.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/FiltroAcumulado.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/ModeloRegistros.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "common/RejillaAgrupada.h"
#include "common/Utilidades.h"
#include "store/DataSource.h"
#include "store/Dates.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed keys for each command: F2 and F4 to F12 for pages and window commands, Ctrl+N and Ctrl+E
// for new and delete; any other value gets an empty sequence.
QKeySequence teclaDe(Comando c) {
    switch (c) {
    case Comando::Graficos:
        return QKeySequence(Qt::Key_F2);
    case Comando::Lista:
        return QKeySequence(Qt::Key_F4);
    case Comando::Edicion:
        return QKeySequence(Qt::Key_F5);
    case Comando::Filtrar:
        return QKeySequence(Qt::Key_F6);
    case Comando::Buscar:
        return QKeySequence(Qt::Key_F7);
    case Comando::Estado:
        return QKeySequence(Qt::Key_F8);
    case Comando::Calcular:
        return QKeySequence(Qt::Key_F9);
    case Comando::QuitarFiltros:
        return QKeySequence(Qt::Key_F10);
    case Comando::Imprimir:
        return QKeySequence(Qt::Key_F11);
    case Comando::Cerrar:
        return QKeySequence(Qt::Key_F12);
    case Comando::Nuevo:
        return QKeySequence(Qt::CTRL | Qt::Key_N);
    case Comando::Eliminar:
        return QKeySequence(Qt::CTRL | Qt::Key_E);
    }
    return QKeySequence();
}

// Null when the main window's values do not exist, so every caller checks it.
ValoresPrincipales *valores() {
    return ValoresPrincipales::instancia();
}

// A date box of a filter or search panel.
CajaFecha *cajaFecha(QWidget *padre, const QDate &inicial) {
    // inicial may be an invalid date, which leaves the box empty; a date chosen in the picker is
    // written into the box.
    auto *c = new CajaFecha(padre);
    c->setFecha(inicial);
    QObject::connect(c, &CajaFecha::fechaElegida, c, &CajaFecha::setFecha);
    return c;
}

} // namespace

VentanaRegistro::VentanaRegistro(const DeclaracionVentana &decl, QWidget *parent)
    : QWidget(parent), m_decl(decl) {
    setObjectName(decl.nombre);
    setWindowTitle(decl.titulo);
    TDatos *datos = TDatos::instancia();
    // The table and its data source belong to the window. The totals query exists only when the
    // declaration has a total and the data module is present, and calcularTotal does nothing
    // without it.
    m_tabla = new Table(datos ? datos->db : nullptr, decl.tabla, this);
    m_tabla->setObjectName(QStringLiteral("T") + decl.titulo);
    m_fuente = new DataSource(m_tabla, this);
    if (decl.total && datos) {
        m_consulta = new Query(datos->db, this);
        m_consulta->setObjectName(QStringLiteral("Consulta"));
        m_consulta->setSql(decl.total->sql);
    }
    m_modelo = new ModeloRegistros(m_tabla, decl.columnas, this);
    // A bar or Fichero menu not declared gets the standard order of the declared commands, with
    // separators between groups.
    if (m_decl.barra.isEmpty())
        m_decl.barra = listaComandos(m_decl.comandos);
    if (m_decl.fichero.isEmpty())
        m_decl.fichero = listaComandos(m_decl.comandos);

    // The actions must exist before the bars and menus, which look them up by name.
    crearAcciones();

    // A bar too long for one row of a usual screen goes on in another, rather than hiding
    // commands behind the overflow arrow.
    m_barras = new QWidget(this);
    m_barras->setObjectName(QStringLiteral("Barras"));
    auto *filas = new QVBoxLayout(m_barras);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(0);
    m_barra = new QToolBar(m_barras);
    m_barra->setObjectName(QStringLiteral("BarraBotones"));
    filas->addWidget(m_barra);
    QToolBar *fila = m_barra;
    // A "\n" entry starts a new tool bar row and "-" adds a separator; names without an action are
    // skipped. Rows after the first are named BarraBotones2, BarraBotones3 and so on, from the
    // number of rows already laid out.
    for (const QString &n : m_decl.barra) {
        if (n == QLatin1String("\n")) {
            fila = new QToolBar(m_barras);
            fila->setObjectName(QStringLiteral("BarraBotones%1").arg(filas->count() + 1));
            filas->addWidget(fila);
        } else if (n == QLatin1String("-"))
            fila->addSeparator();
        else if (QAction *a = accion(n))
            fila->addAction(a);
    }
    m_lBuscar = new QLabel(decl.etiquetaBuscar, this);
    m_lBuscar->setObjectName(QStringLiteral("LBuscar"));
    m_txtBuscar = new QLineEdit(this);
    m_txtBuscar->setObjectName(QStringLiteral("TxtBuscar"));
    m_txtBuscar->setMaximumWidth(160);
    m_lBuscar->setBuddy(m_txtBuscar);
    // The search box sits at the end of the last bar row. Listings hide it, yet it stays
    // connected, and ordenar() can show it again.
    if (!decl.listado) {
        fila->addSeparator();
        fila->addWidget(m_lBuscar);
        fila->addWidget(m_txtBuscar);
    } else {
        m_lBuscar->hide();
        m_txtBuscar->hide();
    }
    // Every change of the text searches at once.
    connect(m_txtBuscar, &QLineEdit::textChanged, this, &VentanaRegistro::buscarIncremental);

    m_fichero = new QMenu(QStringLiteral("Fichero"), this);
    m_fichero->setObjectName(QStringLiteral("Fichero"));
    for (const QString &n : m_decl.fichero) {
        if (n == QLatin1String("-"))
            m_fichero->addSeparator();
        else if (QAction *a = accion(n))
            m_fichero->addAction(a);
    }
    m_contextual = new QMenu(this);
    m_contextual->setObjectName(QStringLiteral("MenuContextual"));
    // The context menu starts with Nuevo, when declared, and then repeats every Fichero entry.
    if (QAction *a = accion(Comando::Nuevo)) {
        m_contextual->addAction(a);
        m_contextual->addSeparator();
    }
    m_contextual->addActions(m_fichero->actions());

    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("Paginas"));
    // Each tab carries its Pagina value in the "pagina" property, which mostrarPagina and
    // paginaActual read instead of tab indexes, so pages may be declared in any order.
    for (const auto &[pagina, titulo] : decl.paginas) {
        QWidget *w = nullptr;
        switch (pagina) {
        case Pagina::Lista:
            w = crearLista();
            break;
        case Pagina::Edicion:
            w = crearPaginaEdicion();
            break;
        case Pagina::Filtrar:
            w = crearFiltrar();
            break;
        case Pagina::Buscar:
            w = crearBuscar();
            break;
        case Pagina::Graficos:
            w = crearGrafico();
            break;
        }
        w->setProperty("pagina", int(pagina));
        m_paginas->addTab(w, titulo);
    }
    // Listings show their single page without a tab bar.
    m_paginas->tabBar()->setVisible(!decl.listado);

    m_filtros = new QLabel(this);
    m_filtros->setObjectName(QStringLiteral("Filtros"));
    m_filtros->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_filtros->setText(decl.textoSinFiltro);
    m_panelTotal = new QWidget(this);
    m_panelTotal->setObjectName(QStringLiteral("PanelTotal"));
    auto *capaTotal = new QGridLayout(m_panelTotal);
    capaTotal->setContentsMargins(0, 0, 0, 0);
    capaTotal->setHorizontalSpacing(6);
    if (decl.total) {
        // Many figures do not fit one line of a usual screen: they take two.
        const qsizetype n = decl.total->cifras.size();
        // More than six figures split over two rows. For example, 7 figures give 4 per row:
        // figures 0 to 3 in row 0 and 4 to 6 in row 1. Six or fewer stay on one row.
        const qsizetype porFila = n > 6 ? (n + 1) / 2 : n;
        for (qsizetype i = 0; i < n; ++i) {
            const CifraTotal &c = decl.total->cifras[i];
            auto *etiqueta = new QLabel(c.etiqueta, m_panelTotal);
            auto *cifra = new QLabel(m_panelTotal);
            cifra->setObjectName(c.nombre);
            cifra->setToolTip(c.ayuda);
            // Each figure reserves room for an amount in the hundreds of millions with two
            // decimals.
            cifra->setMinimumWidth(
                fontMetrics().horizontalAdvance(QStringLiteral("000.000.000,00 ")));
            etiqueta->setToolTip(c.ayuda);
            // Each figure takes two grid columns, its label and its value.
            const int fila = int(i / porFila), columna = int(i % porFila) * 2;
            capaTotal->addWidget(etiqueta, fila, columna);
            capaTotal->addWidget(cifra, fila, columna + 1);
            m_cifras << cifra;
        }
        // The column after the last pair stretches, keeping the figures packed to the left.
        capaTotal->setColumnStretch(int(porFila) * 2, 1);
    }
    // aplicarAjustes decides later whether the panel stays visible under the company settings.
    m_panelTotal->setVisible(bool(decl.total));

    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(2, 2, 2, 2);
    capa->addWidget(m_barras);
    capa->addWidget(m_paginas, 1);
    capa->addWidget(m_panelTotal);
    capa->addWidget(m_filtros);

    // Moving or refreshing the table reselects its row in the grid; a state change only updates
    // the position text, for instance to Nuevo while inserting.
    connect(m_tabla, &DataSet::afterScroll, this, &VentanaRegistro::seguirRegistro);
    connect(m_tabla, &DataSet::afterRefresh, this, &VentanaRegistro::seguirRegistro);
    connect(m_tabla, &DataSet::stateChanged, this, &VentanaRegistro::actualizarPosicion);
    // Another computer's change read again leaves the list where the user had scrolled it.
    auto desplazamiento = std::make_shared<QPoint>();
    connect(m_tabla, &DataSet::beforeOthersChanges, this, [this, desplazamiento] {
        if (m_rejilla)
            *desplazamiento = QPoint(m_rejilla->horizontalScrollBar()->value(),
                                     m_rejilla->verticalScrollBar()->value());
    });
    connect(m_tabla, &DataSet::afterOthersChanges, this, [this, desplazamiento] {
        if (!m_rejilla)
            return;
        m_rejilla->horizontalScrollBar()->setValue(desplazamiento->x());
        m_rejilla->verticalScrollBar()->setValue(desplazamiento->y());
    });
}

VentanaRegistro::~VentanaRegistro() = default;

// Builds a command with its standard object name and caption. Commands missing from the table
// (Estado, Calcular, Nuevo, Eliminar) get an empty name and caption.
DeclComando comandoEstandar(Comando c, const QString &ayuda) {
    static const QHash<int, QPair<const char *, const char *>> nombres = {
        {int(Comando::Lista), {"ActLista", "Lista"}},
        {int(Comando::Edicion), {"ActEdicion", "Edición"}},
        {int(Comando::Filtrar), {"ActFiltrar", "Filtrar"}},
        {int(Comando::Buscar), {"ActBuscar", "Buscar/Ordenar"}},
        {int(Comando::Graficos), {"ActGraficos", "Gráficos"}},
        {int(Comando::QuitarFiltros), {"ActQuitarFiltros", "Quitar filtros"}},
        {int(Comando::Imprimir), {"ActPrevisualizar", "Imprimir"}},
        {int(Comando::Cerrar), {"ActCerrar", "Cerrar ventana"}},
    };
    const auto n = nombres.value(int(c));
    return {c, QString::fromLatin1(n.first), QString::fromUtf8(n.second), ayuda};
}

QStringList listaComandos(const QList<DeclComando> &comandos, const OpcionesLista &opciones) {
    // A command gets its declared name only when it is declared and not excluded by opciones.sin;
    // otherwise it gets an empty string, which the groups drop.
    auto nombre = [&](Comando c) -> QString {
        if (opciones.sin.contains(c))
            return QString();
        for (const DeclComando &d : comandos)
            if (d.comando == c)
                return d.nombre;
        return QString();
    };
    // Four groups in fixed order: the pages, filter removal and printing, the caller's extra
    // names, and closing.
    const QList<QStringList> grupos = {{nombre(Comando::Lista), nombre(Comando::Edicion),
                                        nombre(Comando::Filtrar), nombre(Comando::Buscar),
                                        nombre(Comando::Graficos)},
                                       {nombre(Comando::QuitarFiltros), nombre(Comando::Imprimir)},
                                       opciones.antesDeCerrar,
                                       {nombre(Comando::Cerrar)}};
    QStringList lista;
    for (QStringList grupo : grupos) {
        grupo.removeAll(QString());
        if (grupo.isEmpty())
            continue;
        // A separator goes only between non-empty groups, never first or last. For example, with
        // only Lista and Cerrar declared the result is Lista, "-", Cerrar.
        if (!lista.isEmpty() && opciones.separadores)
            lista << QStringLiteral("-");
        lista << grupo;
    }
    return lista;
}

QStringList ayudasMovimiento(const QString &registro, bool femenino) {
    if (registro.isEmpty())
        return {};
    // Only the first letter is capitalised for the middle hints. For example, "cliente",
    // masculine, gives Primer cliente, Cliente anterior, Cliente siguiente, Último cliente.
    const QString mayuscula = registro.left(1).toUpper() + registro.mid(1);
    return {(femenino ? QStringLiteral("Primera ") : QStringLiteral("Primer ")) + registro,
            mayuscula + QStringLiteral(" anterior"), mayuscula + QStringLiteral(" siguiente"),
            (femenino ? QStringLiteral("Última ") : QStringLiteral("Último ")) + registro};
}

// Three spaces on each side widen the tab.
QString tituloPestana(const char *titulo) {
    return QStringLiteral("   ") + QString::fromUtf8(titulo) + QStringLiteral("   ");
}

namespace {

// Editors claim some Ctrl keys for themselves (a line edit deletes with Ctrl+D and goes to the
// end with Ctrl+E on X11), which would hide the window's commands on those keys whenever an
// editor has the focus. The window's enabled commands come first.
class AtajosVentana : public QObject {
public:
    // The event is stopped before the editor sees it and left ignored, which hands the key to the
    // shortcut system, so the window's action fires instead of the editor's own handling.
    bool eventFilter(QObject *obj, QEvent *e) override {
        if (e->type() != QEvent::ShortcutOverride || !obj->isWidgetType())
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        if (!(k->modifiers() & Qt::ControlModifier))
            return false;
        const QKeySequence tecla(k->keyCombination());
        // Walks up from the widget with the focus to the nearest record window; only Ctrl
        // combinations that match an enabled action of that window are taken.
        for (auto *w = static_cast<QWidget *>(obj); w; w = w->parentWidget()) {
            if (const auto *v = qobject_cast<VentanaRegistro *>(w)) {
                for (const QAction *a : v->actions())
                    if (a->isEnabled() && a->shortcut() == tecla) {
                        e->ignore();
                        return true;
                    }
                // The nearest record window alone decides; the actions of an outer record window
                // are not consulted.
                return false;
            }
            // A dialog opened over the window keeps its keys.
            if (w->isWindow())
                return false;
        }
        return false;
    }
};

} // namespace

RejillaEdicion *
VentanaRegistro::crearRejillaLineas(Table *lineas, const QList<ColumnaEdicion> &columnas,
                                    const QStringList &ayudas, const QString &campoEnlace,
                                    const QString &campoDueno, const QString &avisoSinRegistro,
                                    const QString &seccionAnchos, QWidget *padre) {
    auto *r = new RejillaEdicion(QString(), lineas, columnas, ayudas, padre);
    r->setObjectName(QStringLiteral("Lineas"));
    r->usarAnchosDe(seccionAnchos);
    // Before a line is added, the owning record is saved; adding is refused while the window's
    // table has no record to own the line.
    r->antesDeAnadir = [this, avisoSinRegistro] {
        if (!grabar())
            return false;
        if (m_tabla->isEmpty()) {
            msInfo(avisoSinRegistro);
            return false;
        }
        return true;
    };
    // After adding, an empty link field gets the owner's value, so the new line belongs to the
    // current record; a value already set is kept.
    r->alAnadir = [this, lineas, campoEnlace, campoDueno] {
        if (lineas->value(campoEnlace).isNull())
            lineas->setValue(campoEnlace, m_tabla->value(campoDueno));
    };
    return r;
}

// ------------------------------------------------------------------ commands and pages
void VentanaRegistro::crearAcciones() {
    // One filter serves the whole application. It is installed the first time any window builds
    // its actions, and the application object owns it.
    static AtajosVentana *atajos = [] {
        auto *f = new AtajosVentana;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    Q_UNUSED(atajos)
    for (const DeclComando &c : m_decl.comandos) {
        auto *a = new QAction(c.titulo, this);
        a->setObjectName(c.nombre);
        a->setToolTip(c.ayuda);
        a->setStatusTip(c.ayuda);
        // Keys come from teclaDe, not from the declaration; the "comando" property lets
        // accion(Comando) find the action again.
        a->setShortcut(teclaDe(c.comando));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setProperty("comando", int(c.comando));
        const Comando cmd = c.comando;
        // The command is copied into the lambda, so each action runs its own.
        connect(a, &QAction::triggered, this, [this, cmd] { ejecutar(cmd); });
        addAction(a);
        m_acciones << a;
    }
    // Extras carry their own key and slot, and an extra without a slot does nothing when
    // triggered. They have no "comando" property, so only accion by name finds them.
    for (const DeclExtra &e : m_decl.extras) {
        auto *a = new QAction(e.titulo, this);
        a->setObjectName(e.nombre);
        a->setToolTip(e.ayuda);
        a->setStatusTip(e.ayuda);
        a->setShortcut(e.tecla);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (e.accion)
            connect(a, &QAction::triggered, this, e.accion);
        addAction(a);
        m_acciones << a;
    }
}

// The first action with that object name wins; no match gives null.
QAction *VentanaRegistro::accion(const QString &nombre) const {
    for (QAction *a : m_acciones)
        if (a->objectName() == nombre)
            return a;
    return nullptr;
}

// The validity check skips extras, whose missing property would read as 0 and could match the
// command with value 0.
QAction *VentanaRegistro::accion(Comando c) const {
    for (QAction *a : m_acciones)
        if (a->property("comando").isValid() && a->property("comando").toInt() == int(c))
            return a;
    return nullptr;
}

void VentanaRegistro::ejecutar(Comando c) {
    switch (c) {
    case Comando::Graficos:
        mostrarPagina(Pagina::Graficos);
        break;
    case Comando::Lista:
        mostrarPagina(Pagina::Lista);
        break;
    case Comando::Edicion:
        mostrarPagina(Pagina::Edicion);
        break;
    case Comando::Filtrar:
        mostrarPagina(Pagina::Filtrar);
        break;
    case Comando::Buscar:
        mostrarPagina(Pagina::Buscar);
        break;
    case Comando::Estado:
        estado();
        break;
    case Comando::Calcular:
        calcular();
        break;
    case Comando::QuitarFiltros:
        quitarFiltros();
        break;
    case Comando::Imprimir:
        imprimir();
        break;
    case Comando::Cerrar:
        // Inside an MDI area the frame is closed, so the sub-window disappears along with this
        // widget.
        if (auto *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            close();
        break;
    case Comando::Nuevo:
        nuevo();
        break;
    case Comando::Eliminar:
        eliminar();
        break;
    }
}

void VentanaRegistro::mostrarPagina(Pagina p) {
    // Any page switch first makes sure the editors exist.
    asegurarEdicion();
    // Pages are matched by their "pagina" property; a page that was not declared leaves the
    // current tab unchanged.
    for (int i = 0; i < m_paginas->count(); ++i)
        if (m_paginas->widget(i)->property("pagina").toInt() == int(p))
            m_paginas->setCurrentIndex(i);
}

Pagina VentanaRegistro::paginaActual() const {
    return Pagina(m_paginas->currentWidget()->property("pagina").toInt());
}

// Clicking the button triggers the action, and the action's changed signal keeps the button's
// enabled state in step.
static QPushButton *botonDe(QAction *a, QWidget *padre) {
    auto *b = new QPushButton(a->text(), padre);
    b->setObjectName(QStringLiteral("B") + a->objectName());
    b->setToolTip(a->toolTip());
    b->setEnabled(a->isEnabled());
    QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
    QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    return b;
}

void VentanaRegistro::botonesPagina(const std::optional<QList<DeclBoton>> &botones,
                                    QHBoxLayout *capa, QWidget *pagina) {
    // Without a declared list, pages get Nuevo and Eliminar buttons when those commands exist.
    // With a list, even an empty one, only its entries appear, and names without an action are
    // skipped.
    if (!botones) {
        for (Comando c : {Comando::Nuevo, Comando::Eliminar})
            if (QAction *a = accion(c))
                capa->addWidget(botonDe(a, pagina));
        return;
    }
    for (const DeclBoton &d : *botones) {
        QAction *a = accion(d.accion);
        if (!a)
            continue;
        QPushButton *b = botonDe(a, pagina);
        // An empty title or hint keeps the action's own.
        if (!d.titulo.isEmpty())
            b->setText(d.titulo);
        if (!d.ayuda.isEmpty())
            b->setToolTip(d.ayuda);
        capa->addWidget(b);
    }
}

QWidget *VentanaRegistro::crearLista() {
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("PaginaLista"));
    auto *arriba = new QHBoxLayout;
    auto *nav = new Navegador(m_fuente, false,
                              ayudasMovimiento(m_decl.registro, m_decl.registroFemenino), pagina);
    // Store errors raised by the navigator get the same messages as a failed save.
    nav->setManejadorErrores([this](const StoreError &e) { informarFalloGrabar(e); });
    m_navegadores << nav;
    arriba->addWidget(nav);
    botonesPagina(m_decl.botonesLista, arriba, pagina);
    arriba->addStretch();
    // R shows the position as number/count, kept current by actualizarPosicion.
    m_r = new QLabel(pagina);
    m_r->setObjectName(QStringLiteral("R"));
    arriba->addWidget(m_r);

    m_rejilla = new QTableView(pagina);
    m_rejilla->setObjectName(QStringLiteral("Rejilla"));
    m_rejilla->setModel(m_modelo);
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only; editing happens on the edition page, reached by double click or
    // Enter.
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->verticalHeader()->setDefaultSectionSize(m_rejilla->fontMetrics().height() + 6);
    m_rejilla->verticalHeader()->hide();
    // Widening a column to its values measures the rows of about two screens, not a thousand.
    m_rejilla->verticalHeader()->setResizeContentsPrecision(100);
    m_rejilla->setToolTip(m_decl.ayudaRejilla);
    m_rejilla->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rejilla, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        m_contextual->popup(m_rejilla->viewport()->mapToGlobal(p));
    });
    for (int i = 0; i < m_decl.columnas.size(); ++i) {
        m_rejilla->setColumnWidth(i, m_decl.columnas[i].ancho);
        // Widths and hidden columns follow the declaration here; leerAnchos later replaces the
        // widths with those saved in the ini file.
        m_rejilla->setColumnHidden(i, m_decl.columnas[i].oculta);
    }
    connect(m_rejilla, &QTableView::doubleClicked, this,
            [this] { mostrarPagina(Pagina::Edicion); });
    connect(m_rejilla->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &actual) {
                // m_siguiendo is set while seguirRegistro moves the selection itself, so the table
                // is not moved back to the row it is already on.
                if (m_siguiendo || !actual.isValid())
                    return;
                try {
                    // The model turns the grid row into the table's row id; a store error while
                    // moving gets the window's messages.
                    m_tabla->gotoRowId(m_modelo->rowIdDe(actual.row()));
                } catch (const StoreError &e) {
                    informarFalloGrabar(e);
                }
            });
    // A reset changes the model's rows, so the selection is placed on the current record again.
    connect(m_modelo, &QAbstractItemModel::modelReset, this, &VentanaRegistro::seguirRegistro);
    // The window's eventFilter turns Enter on the grid into opening the edition page.
    m_rejilla->installEventFilter(this);

    auto *capa = new QVBoxLayout(pagina);
    capa->addLayout(arriba);
    capa->addWidget(m_rejilla, 1);
    return pagina;
}

QWidget *VentanaRegistro::crearPaginaEdicion() {
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("PaginaEdicion"));
    auto *arriba = new QHBoxLayout;
    // The default buttons are the four moves plus Validar and Cancelar.
    const QList<Navegador::Boton> botones =
        m_decl.navegadorEdicion.isEmpty()
            ? QList<Navegador::Boton>{Navegador::Primero, Navegador::Anterior, Navegador::Siguiente,
                                      Navegador::Ultimo,  Navegador::Validar,  Navegador::Cancelar}
            : m_decl.navegadorEdicion;
    const QStringList movimientos = ayudasMovimiento(m_decl.registro, m_decl.registroFemenino);
    QStringList ayudas;
    for (Navegador::Boton b : botones) {
        // Buttons up to Ultimo take the movement hint at their enum value; value() gives an empty
        // hint when registro is empty.
        if (b <= Navegador::Ultimo)
            ayudas << movimientos.value(int(b));
        else if (b == Navegador::Validar || b == Navegador::Editar)
            ayudas << m_decl.ayudaValidar;
        else if (b == Navegador::Cancelar)
            ayudas << m_decl.ayudaCancelar;
        else
            ayudas << QString();
    }
    auto *nav = new Navegador(m_fuente, botones, ayudas, pagina);
    // Validar saves through grabar(), so typed boxes are written and the record is checked before
    // posting.
    nav->setValidar([this] { grabar(); });
    nav->setManejadorErrores([this](const StoreError &e) { informarFalloGrabar(e); });
    m_navegadores << nav;
    arriba->addWidget(nav);
    botonesPagina(m_decl.botonesEdicion, arriba, pagina);
    // Extras marked as buttons appear on the edition bar, each bound to its action found by name.
    for (const DeclExtra &e : m_decl.extras)
        if (e.boton)
            arriba->addWidget(botonDe(accion(e.nombre), pagina));
    arriba->addStretch();
    m_r2 = new QLabel(pagina);
    m_r2->setObjectName(QStringLiteral("R2"));
    arriba->addWidget(m_r2);
    auto *capa = new QVBoxLayout(pagina);
    capa->addLayout(arriba);
    // The page is kept so that asegurarEdicion can add the editors to its layout later.
    m_contenedorEdicion = pagina;
    return pagina;
}

// The editors come from the window itself, so they are built once it is fully constructed.
void VentanaRegistro::asegurarEdicion() {
    // The editors are built once, and only when an edition page was declared.
    if (m_paginaEdicion || !m_contenedorEdicion)
        return;
    m_paginaEdicion = crearEdicion();
    m_paginaEdicion->setParent(m_contenedorEdicion);
    // The cast relies on the QVBoxLayout made in crearPaginaEdicion; the editors take the
    // remaining height.
    static_cast<QVBoxLayout *>(m_contenedorEdicion->layout())->addWidget(m_paginaEdicion, 1);
    // Every editor existing at this point goes through the window's eventFilter, which makes Enter
    // move to the next control; widgets added later are not filtered.
    for (QWidget *w : m_paginaEdicion->findChildren<QWidget *>())
        w->installEventFilter(this);
}

QWidget *VentanaRegistro::crearFiltrar() {
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("PaginaFiltrar"));
    auto *rejillaPaneles = new QGridLayout;
    // Panels fill a two-column grid, row by row.
    int fila = 0, columna = 0;
    for (const DeclFiltro &f : m_decl.filtros) {
        auto *panel = new QGroupBox(pagina);
        // The name ends in the panel's position, so two filters on one field still differ. For
        // example, the third panel (row 1, column 0) ends in 2.
        panel->setObjectName(QStringLiteral("Panel") + f.campo +
                             QString::number(fila * 2 + columna));
        auto *capa = new QHBoxLayout(panel);
        capa->addWidget(new QLabel(f.etiqueta, panel));
        auto *boton = new QToolButton(panel);
        boton->setText(QStringLiteral("Filtrar"));
        boton->setToolTip(f.ayuda);
        // Period buttons add "Periodo" to the name, which keeps them apart from a plain filter on
        // the same field.
        boton->setObjectName(
            QStringLiteral("BFiltro") + f.campo +
            (f.tipo == DeclFiltro::Periodo ? QStringLiteral("Periodo") : QString()));
        switch (f.tipo) {
        case DeclFiltro::SiNo:
        case DeclFiltro::Logico: {
            auto *si = new QRadioButton(QStringLiteral("Sí"), panel);
            auto *no = new QRadioButton(QStringLiteral("No"), panel);
            no->setChecked(true);
            capa->addWidget(si);
            capa->addWidget(no);
            // Logical filters compare with True or False; the SiNo kind compares with the words Sí
            // or No. "No" is checked at start.
            const bool logico = f.tipo == DeclFiltro::Logico;
            connect(boton, &QToolButton::clicked, this, [this, f, si, logico] {
                const QString valor =
                    logico ? (si->isChecked() ? QStringLiteral("True") : QStringLiteral("False"))
                           : (si->isChecked() ? QStringLiteral("Sí") : QStringLiteral("No"));
                filtrarPorValor(f.campo, valor, f.sinCorchetes);
            });
            break;
        }
        case DeclFiltro::Lista: {
            auto *lista = new ListaBusqueda(panel);
            lista->setObjectName(QStringLiteral("Lista") + f.campo);
            // The list's source is set when the window prepares, by this preset, after its table
            // has been opened.
            m_presets << [lista, f] {
                lista->setListaAlMostrar(f.lista.tabla, f.lista.columnas, f.lista.campoClave,
                                         f.lista.filas);
            };
            capa->addWidget(lista, 1);
            connect(boton, &QToolButton::clicked, this, [this, f, lista] {
                // porClave filters by the key of the chosen entry; otherwise it filters by the
                // text shown.
                const QString valor =
                    f.porClave ? lista->valorClave().toString() : lista->textoMostrado();
                filtrarPorValor(f.campo, valor, f.sinCorchetes);
            });
            break;
        }
        case DeclFiltro::Valores: {
            auto *lista = new QComboBox(panel);
            lista->setObjectName(QStringLiteral("Lista") + f.campo);
            lista->addItems(f.valores);
            // No entry is chosen at start, so filtering before choosing one compares with an empty
            // text.
            lista->setCurrentIndex(-1);
            capa->addWidget(lista, 1);
            connect(boton, &QToolButton::clicked, this, [this, f, lista] {
                filtrarPorValor(f.campo, lista->currentText(), f.sinCorchetes);
            });
            break;
        }
        case DeclFiltro::Fecha: {
            auto *caja = cajaFecha(panel, QDate());
            caja->setObjectName(QStringLiteral("Fecha") + f.campo);
            // The preset puts the date thirty days before today when the window prepares.
            m_presets << [caja] { caja->setFecha(QDate::currentDate().addDays(-30)); };
            // A narrow spin box used only for its arrows. Each step moves the date by the
            // difference from the last value, so going from 3 to 4 adds one day; an empty box
            // starts from today.
            auto *giro = new QSpinBox(panel);
            giro->setRange(-1000000, 1000000);
            giro->setFixedWidth(18);
            giro->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
            connect(giro, &QSpinBox::valueChanged, caja, [caja, giro, previo = 0](int v) mutable {
                const QDate d = caja->fecha().isValid() ? caja->fecha() : QDate::currentDate();
                caja->setFecha(d.addDays(v - previo));
                previo = v;
                Q_UNUSED(giro)
            });
            capa->addWidget(caja);
            capa->addWidget(giro);
            connect(boton, &QToolButton::clicked, this,
                    [this, f, caja] { filtrarPorValor(f.campo, caja->texto(), f.sinCorchetes); });
            break;
        }
        case DeclFiltro::Periodo: {
            auto *desde = cajaFecha(panel, QDate());
            desde->setObjectName(QStringLiteral("Desde") + f.campo);
            auto *hasta = cajaFecha(panel, QDate());
            hasta->setObjectName(QStringLiteral("Hasta") + f.campo);
            m_presets << [desde, hasta, f] {
                // The period comes from the company settings, unless the filter asks to start
                // empty.
                if (ValoresPrincipales *v = valores(); v && !f.periodoVacio) {
                    desde->setFecha(v->ajustes.inicio);
                    hasta->setFecha(v->ajustes.fin);
                }
            };
            capa->addWidget(desde);
            capa->addWidget(new QLabel(f.etiquetaHasta, panel));
            capa->addWidget(hasta);
            connect(boton, &QToolButton::clicked, this, [this, f, desde, hasta] {
                // The boxes' texts are passed as they are; one that cannot be read makes
                // aplicarFiltro show the store's error and change nothing.
                filtrarPorPeriodo(f.campo, desde->texto(), hasta->texto());
            });
            break;
        }
        }
        capa->addWidget(boton);
        rejillaPaneles->addWidget(panel, fila, columna);
        // After the second column the next panel starts a new row.
        if (++columna == 2) {
            columna = 0;
            ++fila;
        }
    }
    m_acumular = new QCheckBox(m_decl.tituloAcumular, pagina);
    m_acumular->setObjectName(QStringLiteral("AcumularFiltro"));
    m_acumular->setToolTip(m_decl.ayudaAcumular);
    m_mostrarTotal = new QCheckBox(m_decl.tituloMostrarTotal, pagina);
    m_mostrarTotal->setObjectName(QStringLiteral("MostrarTotal"));
    m_mostrarTotal->setToolTip(m_decl.ayudaMostrarTotal);
    // Totals are recalculated after each filter unless the user unchecks this box.
    m_mostrarTotal->setChecked(true);
    auto *bTotal = new QPushButton(QStringLiteral("&Mostrar total"), pagina);
    bTotal->setObjectName(QStringLiteral("BTotal"));
    bTotal->hide();
    auto *capa = new QVBoxLayout(pagina);
    capa->addLayout(rejillaPaneles);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(m_acumular);
    abajo->addWidget(m_mostrarTotal);
    abajo->addStretch();
    if (QAction *a = accion(Comando::QuitarFiltros)) {
        // The total's own caption, when declared, replaces the action's. The button calls
        // quitarFiltrosPagina, whose behaviour can differ from the command's.
        auto *quitar = new QPushButton(m_decl.total && !m_decl.total->tituloBotonQuitar.isEmpty()
                                           ? m_decl.total->tituloBotonQuitar
                                           : a->text(),
                                       pagina);
        quitar->setObjectName(QStringLiteral("BQuitarFiltros"));
        quitar->setToolTip(a->toolTip());
        connect(quitar, &QPushButton::clicked, this, &VentanaRegistro::quitarFiltrosPagina);
        abajo->addWidget(quitar);
    }
    capa->addLayout(abajo);
    capa->addStretch();
    return pagina;
}

QWidget *VentanaRegistro::crearGrafico() {
    // The chart reads the window's table, and the filter label's text through a callback each time
    // it is needed.
    m_grafico = new PaginaGrafico;
    m_grafico->setObjectName(QStringLiteral("PaginaGraficos"));
    m_grafico->setDatos(m_tabla);
    if (m_decl.grafico) {
        m_grafico->setCampoFecha(m_decl.grafico->campoFecha);
        m_grafico->setSeries(m_decl.grafico->series);
        m_grafico->setLineasTitulo({m_decl.grafico->titulo});
        if (!m_decl.grafico->tituloEjeX.isEmpty())
            m_grafico->setTituloEjeX(m_decl.grafico->tituloEjeX);
    }
    m_grafico->setFuenteFiltro([this] { return m_filtros->text(); });
    return m_grafico;
}

void VentanaRegistro::previsualizarListado(const Listado &listado) {
    // Pending edits are saved first; a failed save means no preview.
    if (!grabar())
        return;
    // A progress display is used only when that setting is exactly 1.
    const bool progreso = valores() && valores()->ajustes.progreso == 1;
    MotorListado motor(completarListado(listado), m_tabla);
    motor.previsualizar(this, progreso);
}

// The filter text is printed only when the table is filtered with a non-empty expression, and the
// count only when the totals panel is shown; the company caption is always set.
Listado VentanaRegistro::completarListado(Listado listado) const {
    if (m_tabla->filtered() && !m_tabla->filter().isEmpty())
        listado.fijarFiltro(m_filtros->text());
    else
        listado.fijarFiltro(QString());
    listado.fijarNumero(m_panelTotal->isVisibleTo(this) ? textoNumero() : QString());
    listado.pie.empresa = Listado::rotuloEmpresa();
    return listado;
}

QWidget *VentanaRegistro::crearBuscar() {
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("PaginaBuscar"));
    auto *grupoBuscar = new QGroupBox(m_decl.tituloBuscarPor, pagina);
    auto *capaBuscar = new QGridLayout(grupoBuscar);
    int fila = 0;
    for (const DeclBusqueda &b : m_decl.busquedas) {
        capaBuscar->addWidget(new QLabel(b.etiqueta, grupoBuscar), fila, 0);
        QWidget *editor = nullptr;
        // Each row pairs its editor with a function that reads its value, so the button handler
        // does not depend on the kind of editor.
        std::function<QString()> valor;
        if (b.tipo == DeclBusqueda::Fecha) {
            auto *caja = cajaFecha(grupoBuscar, QDate());
            editor = caja;
            valor = [caja] { return caja->texto(); };
        } else if (b.tipo == DeclBusqueda::Lista) {
            auto *lista = new ListaBusqueda(grupoBuscar);
            m_presets << [lista, b] {
                lista->setListaAlMostrar(b.lista.tabla, b.lista.columnas, b.lista.campoClave,
                                         b.lista.filas);
            };
            editor = lista;
            valor = [lista] { return lista->textoMostrado(); };
        } else {
            auto *caja = new QLineEdit(grupoBuscar);
            if (!b.mascara.isEmpty())
                caja->setInputMask(Mascaras::aQt(b.mascara));
            editor = caja;
            // With a mask, the value is derived from the displayed text by Mascaras::valor instead
            // of taken from text().
            valor = [caja, mascara = b.mascara] {
                return mascara.isEmpty() ? caja->text()
                                         : Mascaras::valor(mascara, caja->displayText());
            };
        }
        editor->setObjectName(QStringLiteral("Buscar") + b.campo);
        editor->setToolTip(b.ayuda);
        capaBuscar->addWidget(editor, fila, 1);
        auto *boton = new QPushButton(QStringLiteral("Buscar"), grupoBuscar);
        boton->setObjectName(QStringLiteral("BBuscar") + b.campo);
        boton->setToolTip(b.ayuda);
        connect(boton, &QPushButton::clicked, this, [this, b, valor, editor] {
            // A failed search shows the declaration's not-found message in buscarPorCampo, and the
            // focus goes back to the editor.
            if (!buscarPorCampo(b, valor()))
                editor->setFocus();
        });
        capaBuscar->addWidget(boton, fila, 2);
        ++fila;
    }
    // With no searches the group is hidden and only the orders show.
    grupoBuscar->setVisible(!m_decl.busquedas.isEmpty());
    auto *grupoOrden = new QGroupBox(m_decl.tituloOrdenarPor, pagina);
    auto *capaOrden = new QVBoxLayout(grupoOrden);
    auto *grupo = new QButtonGroup(grupoOrden);
    for (int i = 0; i < m_decl.ordenes.size(); ++i) {
        auto *radio = new QRadioButton(m_decl.ordenes[i].titulo, grupoOrden);
        radio->setObjectName(QStringLiteral("Orden") + QString::number(i));
        // The initial order's radio button starts checked; an index out of range checks none.
        radio->setChecked(i == m_decl.ordenInicial);
        grupo->addButton(radio, i);
        capaOrden->addWidget(radio);
    }
    // Clicking an order passes its button id, which is its index, to ordenar().
    connect(grupo, &QButtonGroup::idClicked, this, &VentanaRegistro::ordenar);
    auto *capa = new QHBoxLayout(pagina);
    capa->addWidget(grupoBuscar, 1);
    capa->addWidget(grupoOrden);
    capa->setAlignment(Qt::AlignTop);
    return pagina;
}

// ------------------------------------------------------------------ lifecycle
void VentanaRegistro::preparar() {
    // Runs once, on the first show or from prepararListado.
    if (m_preparada)
        return;
    m_preparada = true;
    asegurarEdicion();
    // Whatever cannot be opened stays closed; the window opens with what could be opened.
    try {
        // The initial order is set before opening; value() gives an empty order for an index out
        // of range.
        if (!m_decl.ordenes.isEmpty())
            m_tabla->setIndexFieldNames(m_decl.ordenes.value(m_decl.ordenInicial).campos);
        m_tabla->open();
    } catch (const StoreError &) {
    }
    // Each try block stops at its first failure, so the tables after a failing one in the same
    // block stay closed.
    try {
        abrirTablas();
        for (const DeclFiltro &f : m_decl.filtros)
            if (f.lista.tabla)
                f.lista.tabla->open();
        for (const DeclBusqueda &b : m_decl.busquedas)
            if (b.lista.tabla)
                b.lista.tabla->open();
    } catch (const StoreError &) {
    }
    // The presets run after the lookup tables are opened, since the list presets set those tables
    // as sources.
    for (const auto &p : m_presets)
        p();
    leerAnchos();
    aplicarAjustes();
    seguirRegistro();
    // The totals of the whole list until a filter says otherwise.
    if (m_decl.total && m_tabla->isActive())
        calcularTotal();
    // Removes one override cursor, if any is set.
    QApplication::restoreOverrideCursor();
}

void VentanaRegistro::aplicarAjustes() {
    // Without the main window's values, the default settings are used.
    const AjustesEmpresa a = valores() ? valores()->ajustes : AjustesEmpresa();
    // A setting counts as on only when it equals 1. Listings hide the filter text and always show
    // the bars and any declared total.
    m_filtros->setVisible(a.mostrarFiltro == 1 && !m_decl.listado);
    m_panelTotal->setVisible(m_decl.total && (a.mostrarTotal == 1 || m_decl.listado));
    m_barras->setVisible(a.mostrarBBEnVentanas == 1 || m_decl.listado);
    const bool plano = a.flat == 1;
    // A flat setting of 1 makes the tool buttons and the navigators flat.
    for (QToolButton *b : m_barras->findChildren<QToolButton *>())
        b->setAutoRaise(plano);
    for (Navegador *n : m_navegadores)
        n->setPlano(plano);
}

void VentanaRegistro::showEvent(QShowEvent *e) {
    preparar();
    QWidget::showEvent(e);
    // The window's keys act only with the focus inside it: when the control that would take it
    // is not shown (a bar narrower than its commands), the first one that can takes it.
    // Only the window the user is on: another one shown again behind it keeps away.
    QTimer::singleShot(0, this, [this] {
        // An MDI child counts as active when it is its area's active sub-window; a top-level
        // window uses isActiveWindow.
        const auto *marco = qobject_cast<QMdiSubWindow *>(parentWidget());
        const bool activa = marco ? marco->mdiArea() && marco->mdiArea()->activeSubWindow() == marco
                                  : isActiveWindow();
        if (!isVisible() || !activa || isAncestorOf(QApplication::focusWidget()))
            return;
        // findChildren's order decides which control gets the focus: the first that is visible,
        // enabled and takes Tab focus.
        for (QWidget *w : findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

void VentanaRegistro::closeEvent(QCloseEvent *e) {
    // Only windows that save on close try to save the details and the pending record; a failure
    // keeps the window open.
    if (m_decl.grabarAlCerrar && !grabarDetalles()) {
        e->ignore();
        return;
    }
    if (m_decl.grabarAlCerrar && m_tabla->isEditing() && !grabar()) {
        e->ignore();
        return;
    }
    // Any edit still pending here is discarded without asking.
    if (m_tabla->isEditing())
        m_tabla->cancel();
    // Widths are saved before the table closes.
    guardarAnchos();
    m_tabla->close();
    QApplication::restoreOverrideCursor();
    e->accept();
}

void VentanaRegistro::leerAnchos() {
    if (!m_rejilla)
        return;
    // Each width is read from the declared section under the column's field, falling back to the
    // declared width, and then widened to fit the contents.
    if (!m_decl.seccionRejilla.isEmpty()) {
        const IniFile ini(Programa::ficheroIni());
        for (int i = 0; i < m_decl.columnas.size(); ++i)
            m_rejilla->setColumnWidth(i, ini.readInteger(m_decl.seccionRejilla,
                                                         m_decl.columnas[i].campo,
                                                         m_decl.columnas[i].ancho));
    }
    RejillaAgrupada::ensancharColumnas(m_rejilla, m_rejilla->horizontalHeader());
}

void VentanaRegistro::guardarAnchos() {
    if (m_decl.seccionRejilla.isEmpty() || !m_rejilla)
        return;
    IniFile ini(Programa::ficheroIni());
    // One entry per declared column, keyed by field name, so two columns on the same field share
    // an entry.
    for (int i = 0; i < m_decl.columnas.size(); ++i)
        ini.writeInteger(m_decl.seccionRejilla, m_decl.columnas[i].campo,
                         m_rejilla->columnWidth(i));
}

// ------------------------------------------------------------------ current record
void VentanaRegistro::seguirRegistro() {
    if (m_rejilla && m_tabla->isActive()) {
        // filaDe gives a negative row when the current record is not among the model's rows, and
        // then the selection is cleared.
        const int fila = m_modelo->filaDe(m_tabla->rowId());
        m_siguiendo = true;
        if (fila >= 0) {
            m_rejilla->selectRow(fila);
            m_rejilla->scrollTo(m_modelo->index(fila, 0));
        } else {
            m_rejilla->clearSelection();
        }
        m_siguiendo = false;
    }
    actualizarPosicion();
}

QString VentanaRegistro::posicion() const {
    if (!m_tabla->isActive())
        return QString();
    // While inserting the text reads, for example, Nuevo/12; otherwise it is the record number
    // over the count, such as 3/12.
    const QString numero = m_tabla->state() == DataSet::Insert ? QStringLiteral("Nuevo")
                                                               : QString::number(m_tabla->recNo());
    return numero + QLatin1Char('/') + QString::number(m_tabla->recordCount());
}

void VentanaRegistro::actualizarPosicion() {
    const QString p = posicion();
    if (m_r)
        m_r->setText(p);
    if (m_r2)
        m_r2->setText(p);
}

bool VentanaRegistro::eventFilter(QObject *obj, QEvent *e) {
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(obj, e);
    auto *k = static_cast<QKeyEvent *>(e);
    const bool intro = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (!intro)
        return QWidget::eventFilter(obj, e);
    // Enter on the grid opens the edition page and is consumed; on the editors it moves on as Tab
    // does.
    if (obj == m_rejilla) {
        mostrarPagina(Pagina::Edicion);
        return true;
    }
    return enterAlSiguiente(obj, e) || QWidget::eventFilter(obj, e);
}

// ------------------------------------------------------------------ editing
// The store's errors from the database get the window's message first; the store's own
// report always follows. Errors found before reaching the database (a required field left
// empty, a value that cannot be read) get only the store's report.
void VentanaRegistro::informarFalloGrabar(const StoreError &e) {
    const auto mensaje = [this](const QString &texto) {
        // falloGrabarPlano makes the window's own text a plain message instead of an error.
        if (m_decl.falloGrabarPlano)
            msPlano(texto);
        else
            msError(texto);
    };
    // A duplicate key uses the declaration's own text.
    if (e.code() == StoreError::kKeyViolation)
        mensaje(m_decl.textoClaveDuplicada);
    else if (e.kind() == StoreError::Database)
        mensaje(QStringLiteral(
            "Hay algún dato incorrecto. Compruebe los datos y vuelva a intentarlo."));
    msError(e.message());
}

bool VentanaRegistro::grabar() {
    // Nothing pending counts as saved, so callers can run this before any action.
    if (!m_tabla->isEditing())
        return true;
    // What is typed in a box reaches the record before the record is checked, also when the
    // box still has the focus (a key or a button that takes no focus stores it).
    for (EnlaceCampo *enlace : findChildren<EnlaceCampo *>())
        if (enlace->datos() == m_tabla && !enlace->escribir())
            return false;
    try {
        // A StoreError from comprobarRegistro or from post is reported in the same way and leaves
        // the record in edit.
        comprobarRegistro();
        m_tabla->post();
        return true;
    } catch (const StoreError &e) {
        informarFalloGrabar(e);
        // Once told, the user sees what the other computer stored.
        if (m_tabla->changedElsewhere())
            m_tabla->cancel();
        return false;
    }
}

void VentanaRegistro::nuevo() {
    // The edition page is shown before saving and appending, so the new record is edited there.
    mostrarPagina(Pagina::Edicion);
    if (!grabar())
        return;
    try {
        m_tabla->append();
    } catch (const StoreError &e) {
        informarFalloGrabar(e);
    }
}

void VentanaRegistro::eliminar() {
    mostrarPagina(Pagina::Edicion);
    // Nothing happens on a closed table, or on an empty one with nothing being edited.
    if (!m_tabla->isActive() || (m_tabla->isEmpty() && !m_tabla->isEditing()))
        return;
    // With descartarNuevoAlEliminar, deleting an unsaved new record just cancels it, without the
    // question.
    if (m_decl.descartarNuevoAlEliminar && m_tabla->state() == DataSet::Insert) {
        m_tabla->cancel();
        return;
    }
    try {
        if (!puedeEliminar())
            return;
        const QString pregunta = preguntaEliminar();
        // An empty question deletes without asking.
        if (!pregunta.isEmpty() && !msSi(pregunta))
            return;
        eliminarRegistro();
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void VentanaRegistro::eliminarRegistro() {
    m_tabla->remove();
}

// ------------------------------------------------------------------ filters and totals
bool VentanaRegistro::acumular() const {
    // Both check boxes exist only when the Filtrar page is built; without it, accumulation is off
    // and the totals are not shown after filtering.
    return m_acumular && m_acumular->isChecked();
}
void VentanaRegistro::setAcumular(bool on) {
    if (m_acumular)
        m_acumular->setChecked(on);
}
bool VentanaRegistro::mostrarTotal() const {
    return m_mostrarTotal && m_mostrarTotal->isChecked();
}
void VentanaRegistro::setMostrarTotal(bool on) {
    if (m_mostrarTotal)
        m_mostrarTotal->setChecked(on);
}

QString VentanaRegistro::textoFiltro() const {
    return m_filtros->text();
}
// The figure is looked up by object name; an unknown name gives an empty text.
QString VentanaRegistro::textoCifra(const QString &nombre) const {
    for (QLabel *l : m_cifras)
        if (l->objectName() == nombre)
            return l->text();
    return QString();
}
QString VentanaRegistro::textoNumero() const {
    return textoCifra(QStringLiteral("TxtNumero"));
}
QString VentanaRegistro::textoImporte() const {
    return textoCifra(QStringLiteral("TxtImporte"));
}

DeclTotal DeclTotal::importe(const QString &sql, const QString &campo) {
    DeclTotal t;
    t.sql = sql;
    // A count and a money sum; the sum's %M suffix becomes the currency when the totals are
    // calculated.
    t.cifras = {{QStringLiteral("Nº:"), QStringLiteral("TxtNumero"), CifraTotal::Cuenta},
                {QStringLiteral("Importe total:"), QStringLiteral("TxtImporte"), CifraTotal::Suma,
                 campo, Formato::kMoneda, QStringLiteral(" %M")}};
    return t;
}

void VentanaRegistro::filtrarPorValor(const QString &campo, const QString &valor,
                                      bool sinCorchetes) {
    // The current expression is passed only while filtering is on, so accumulation starts from
    // nothing after quitarFiltros.
    const QString actual = m_tabla->filtered() ? m_tabla->filter() : QString();
    aplicarFiltro(FiltroAcumulado::porValor(actual, acumular(), campo, valor, QStringLiteral("="),
                                            sinCorchetes));
}

void VentanaRegistro::filtrarPorPeriodo(const QString &campo, const QString &desde,
                                        const QString &hasta) {
    const QString actual = m_tabla->filtered() ? m_tabla->filter() : QString();
    aplicarFiltro(FiltroAcumulado::porPeriodo(actual, acumular(), campo, desde, hasta));
}

void VentanaRegistro::aplicarFiltro(const QString &expresion) {
    // Pending edits are saved first; if that fails the filter stays as it was.
    if (!grabar())
        return;
    try {
        m_tabla->setFilter(expresion);
        m_tabla->setFiltered(true);
    } catch (const StoreError &e) {
        // A filter that cannot be read (an empty or impossible date) changes nothing.
        msError(e.message());
        return;
    }
    // The label shows the expression only after the store has accepted it.
    m_filtros->setText(expresion);
    if (mostrarTotal())
        calcularTotal();
    else if (m_decl.total && m_decl.total->limpiarSinMostrar)
        limpiarTotal();
}

void VentanaRegistro::quitarFiltros() {
    if (!grabar())
        return;
    m_tabla->setFiltered(false);
    m_tabla->setFilter(QString());
    m_filtros->setText(m_decl.textoSinFiltro);
    if (m_decl.total && !m_decl.total->sufijoSinFiltro.isEmpty()) {
        // The total of every record first, in its own form; "Mostrar total" then replaces it.
        calcularTotal(m_decl.total->formatoSinFiltro, m_decl.total->sufijoSinFiltro);
        if (mostrarTotal())
            calcularTotal();
        return;
    }
    // With Mostrar total unchecked the figures are cleared, unless the declaration asks for
    // recalculation every time.
    if (mostrarTotal() || (m_decl.total && m_decl.total->quitarSiempreRecalcula))
        calcularTotal();
    else
        limpiarTotal();
}

void VentanaRegistro::quitarFiltrosPagina() {
    // Unless the total limits the page button to Mostrar total being checked, the button acts like
    // the command. Otherwise it clears the filter and recalculates only when the box is checked,
    // keeping the old figures when it is not.
    if (!m_decl.total || !m_decl.total->botonPaginaSoloSiMarcado) {
        quitarFiltros();
        return;
    }
    if (!grabar())
        return;
    m_tabla->setFiltered(false);
    m_tabla->setFilter(QString());
    if (mostrarTotal())
        calcularTotal();
    m_filtros->setText(m_decl.textoSinFiltro);
}

void VentanaRegistro::limpiarTotal() {
    for (QLabel *l : m_cifras)
        l->clear();
}

void VentanaRegistro::calcularTotal() {
    calcularTotal(QString(), QString());
}

void VentanaRegistro::calcularTotal(const QString &formatoSuma, const QString &sufijoSuma) {
    // With no query or no declared total there is nothing to compute.
    if (!m_consulta || !m_decl.total)
        return;
    // COUNT(*) comes first, then one TOTAL per non-count figure in declaration order; the loop
    // below reads them back in that order through i. SQLite's TOTAL gives 0.0 over no rows.
    QStringList expresiones{QStringLiteral("COUNT(*)")};
    for (const CifraTotal &c : m_decl.total->cifras)
        if (c.tipo != CifraTotal::Cuenta)
            expresiones << QStringLiteral("TOTAL(\"%1\")").arg(c.campo);
    QVariantList r;
    try {
        // The query takes the table's filter, or none, so the totals match the records shown.
        m_consulta->setFilter(m_tabla->filtered() ? m_tabla->filter() : QString());
        m_consulta->setFiltered(true);
        r = m_consulta->aggregate(expresiones);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    const QString moneda = valores() ? valores()->ajustes.moneda : QString();
    const qint64 cuenta = r.value(0).toLongLong();
    int i = 1;
    for (int k = 0; k < m_decl.total->cifras.size(); ++k) {
        const CifraTotal &c = m_decl.total->cifras[k];
        // For example, Media with a TOTAL of 150 over 4 records shows 37.5, and over zero records
        // it shows 0.
        double valor = double(cuenta);
        if (c.tipo != CifraTotal::Cuenta) {
            valor = r.value(i++).toDouble();
            // An average over no record is 0, not a division by zero.
            if (c.tipo == CifraTotal::Media)
                valor = cuenta > 0 ? valor / double(cuenta) : 0.0;
        }
        const bool otraForma = c.tipo == CifraTotal::Suma && !formatoSuma.isEmpty();
        const QString formato = otraForma ? formatoSuma : c.formato;
        // Without a format the value is truncated to an integer, so 37.5 shows as 37.
        const QString texto = formato.isEmpty() ? QString::number(qint64(valor))
                                                : Formato::formatFloat(formato, valor);
        QString sufijo = otraForma ? sufijoSuma : c.sufijo;
        sufijo.replace(QStringLiteral("%M"), moneda);
        // m_cifras holds one label per figure in declaration order, so k indexes both lists.
        m_cifras[k]->setText(texto + sufijo);
    }
}

// ------------------------------------------------------------------ searches and orders
void VentanaRegistro::buscarIncremental(const QString &texto) {
    // An empty text or a closed table moves nothing.
    if (!m_tabla->isActive() || texto.isEmpty())
        return;
    try {
        // An exact search looks for the text in the initial order's fields; otherwise the table
        // moves to the nearest case-insensitive match.
        if (m_decl.busquedaExacta && !m_decl.ordenes.isEmpty())
            m_tabla->locate(m_decl.ordenes.value(m_decl.ordenInicial).campos, texto);
        else
            m_tabla->findNearest({texto}, Qt::CaseInsensitive);
    } catch (const StoreError &) {
        // A text that cannot be read for the order's field moves nothing.
    }
}

bool VentanaRegistro::buscarPorCampo(const DeclBusqueda &b, const QString &valor) {
    bool encontrado = false;
    try {
        // A closed table or a value that cannot be read counts as not found.
        encontrado = m_tabla->isActive() && m_tabla->locate(b.campo, valor);
    } catch (const StoreError &) {
        encontrado = false;
    }
    if (encontrado) {
        mostrarPagina(Pagina::Lista);
        return true;
    }
    msInfo(b.noEncontrado);
    return false;
}

void VentanaRegistro::ordenar(int indice) {
    // value() gives a default order for an index out of range.
    const DeclOrden &o = m_decl.ordenes.value(indice);
    try {
        // The order changes only after pending edits are saved.
        if (!grabar())
            return;
        m_tabla->setIndexFieldNames(o.campos);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // The search label takes the order's text and the search box is shown, also in listings, where
    // it started hidden.
    m_lBuscar->setText(o.etiquetaBusqueda);
    m_lBuscar->setVisible(true);
    m_txtBuscar->setVisible(true);
}
