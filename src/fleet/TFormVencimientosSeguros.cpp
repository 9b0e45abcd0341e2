/*
 * Builds the insurance-expiry window by passing a declaration to VentanaRegistro, then replaces
 * the list page's read-only grid with an editing grid over the window's own table. The declaration
 * sets the Seguros.DB columns, three filters and a total of "Importe". The filters are expiry
 * yes/no, a plate picked from the trucks table, and an expiry period. The search box is rewired so
 * that it looks for a plate among the editing grid's rows. Printing and closing both post the
 * editing grid's pending changes first; if that fails, nothing is printed and the window stays
 * open.
 */
#include "fleet/TFormVencimientosSeguros.h"

#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/MotorListado.h"
#include "common/RejillaEdicion.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// Static, because the constructor calls it in its initializer before the window exists; it reads
// only the TDatos singleton.
DeclaracionVentana TFormVencimientosSeguros::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormVencimientosSeguros");
    v.titulo = QStringLiteral("Vencimientos de seguros");
    v.tabla = QStringLiteral("Seguros.DB");
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Filtrar, tituloPestana("Filtrar")}};
    v.comandos = {
        comandoEstandar(Comando::Lista, QStringLiteral("Lista")),
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar")),
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el listado de reportes")),
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    v.barra = {QStringLiteral("ActLista"), QStringLiteral("ActFiltrar"),
               QStringLiteral("ActQuitarFiltros"), QStringLiteral("ActPrevisualizar"),
               QStringLiteral("ActCerrar")};
    v.fichero = {
        QStringLiteral("ActLista"),         QStringLiteral("ActFiltrar"),       QStringLiteral("-"),
        QStringLiteral("ActPrevisualizar"), QStringLiteral("ActQuitarFiltros"), QStringLiteral("-"),
        QStringLiteral("ActCerrar")};
    v.etiquetaBuscar = QStringLiteral("Nº a &buscar:");
    v.columnas = {
        {QStringLiteral("Vencido"), QStringLiteral("Vencido"), 60},
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 90},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 170},
        {QStringLiteral("Vencimiento"), QStringLiteral("Vencimiento"), 85},
        {QStringLiteral("Compañia"), QStringLiteral("Compañía"), 190},
        {QStringLiteral("Importe"), QStringLiteral("Importe"), 100,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
    };
    v.botonesLista = QList<DeclBoton>{};
    DeclFiltro vencido{DeclFiltro::SiNo, QStringLiteral("Vencido:"), QStringLiteral("Vencido"),
                       QStringLiteral("Filtrar seguros vencidos sí/no")};
    DeclFiltro matricula{DeclFiltro::Lista, QStringLiteral("Matrícula:"),
                         QStringLiteral("Matricula"),
                         QStringLiteral("Filtrar seguros por matrícula de camión/remolque")};
    // With no TDatos instance the plate filter gets a null table instead of the trucks table.
    matricula.lista = {d ? d->TCamiones : nullptr,
                       {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
                        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
                        {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}},
                       QStringLiteral("Matricula"),
                       20};
    DeclFiltro periodo{DeclFiltro::Periodo, QStringLiteral("Desde fecha vencimiento:"),
                       QStringLiteral("Vencimiento"),
                       QStringLiteral("Filtrar seguros por fecha de vencimiento")};
    periodo.etiquetaHasta = QStringLiteral("Hasta fecha vencimiento:");
    periodo.periodoVacio = true;
    v.filtros = {vencido, matricula, periodo};
    v.tituloAcumular = QStringLiteral("&Acumular filtros");
    v.ayudaAcumular = QStringLiteral("Active esta casilla para enlazar un filtro con otro");
    // The total sums "Importe" over the rows of this query.
    v.total =
        DeclTotal::importe(QStringLiteral("select *\nfrom seguros"), QStringLiteral("Importe"));
    return v;
}

TFormVencimientosSeguros::TFormVencimientosSeguros(QWidget *parent)
    : VentanaRegistro(declaracion(), parent) {
    // Every filter shows its totals: there is no choice to make.
    if (auto *mostrar = findChild<QCheckBox *>(QStringLiteral("MostrarTotal")))
        mostrar->hide();

    // The list is corrected in place: the read-only grid and its navigator give way to a grid
    // of editors with a navigator that moves and posts.
    QWidget *pagina = findChild<QWidget *>(QStringLiteral("PaginaLista"));
    // "Vencido" is edited by choosing between "Sí" and "No", which come from the lambda; "Importe"
    // is shown in the currency format, as in the declaration's columns.
    const QList<ColumnaEdicion> columnas = {
        {QStringLiteral("Vencido"), QStringLiteral("Vencido"), 60, false,
         [] {
             return QStringList{QStringLiteral("Sí"), QStringLiteral("No")};
         },
         true},
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 90},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 170},
        {QStringLiteral("Vencimiento"), QStringLiteral("Vencimiento"), 85},
        {QStringLiteral("Compañia"), QStringLiteral("Compañía"), 190},
        {QStringLiteral("Importe"),
         QStringLiteral("Importe"),
         100,
         true,
         {},
         false,
         Formato::kMoneda},
    };
    // The editing grid works on tabla(), the same table the read-only grid showed, and starts with
    // no parent widget until it is added to the page's layout below.
    m_rejilla =
        new RejillaEdicion(QString(), tabla(), columnas,
                           {QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
                            QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
                            QString(), QString(), QStringLiteral("Validar registro"), QString()},
                           pagina);
    m_rejilla->setObjectName(QStringLiteral("RejillaSeguros"));
    // With these three buttons hidden, policies can only be moved between and posted from this
    // grid, never added, deleted or cancelled through its navigator.
    for (Navegador::Boton b : {Navegador::Insertar, Navegador::Borrar, Navegador::Cancelar})
        if (QToolButton *boton = m_rejilla->navegador()->boton(b))
            boton->hide();
    if (pagina) {
        // FindDirectChildrenOnly hides only the page's own navigator; the editing grid's navigator
        // is a child of m_rejilla, so it stays visible.
        for (Navegador *n : pagina->findChildren<Navegador *>(Qt::FindDirectChildrenOnly))
            n->hide();
        rejilla()->hide();
        // The grid is placed only if the page's layout is a QVBoxLayout; stretch 1 lets it take
        // all the spare height.
        if (auto *capa = qobject_cast<QVBoxLayout *>(pagina->layout()))
            capa->addWidget(m_rejilla, 1);
    }

    if (auto *buscar = findChild<QLineEdit *>(QStringLiteral("TxtBuscar"))) {
        // Passing nullptr as the slot removes every connection from this box's textChanged to this
        // window, so the base class's search no longer runs alongside the plate search.
        disconnect(buscar, &QLineEdit::textChanged, this, nullptr);
        connect(buscar, &QLineEdit::textChanged, this, &TFormVencimientosSeguros::buscarMatricula);
    }
}

// The search trims the text and does nothing when the text is empty or the table is closed. It
// then scans the model's rows in order, skips rows not yet posted, and compares column 1 (the
// plate) by prefix, ignoring case. For example, "12ab" matches "12ABC". When no row matches, the
// current row stays where it was.
void TFormVencimientosSeguros::buscarMatricula(const QString &texto) {
    const QString buscado = texto.trimmed();
    if (buscado.isEmpty() || !tabla()->isActive())
        return;
    ModeloEdicion *modelo = m_rejilla->modelo();
    for (int fila = 0; fila < modelo->rowCount(); ++fila) {
        if (modelo->esNueva(fila))
            continue;
        if (modelo->index(fila, 1).data().toString().startsWith(buscado, Qt::CaseInsensitive)) {
            m_rejilla->vista()->setCurrentIndex(modelo->index(fila, 1));
            return;
        }
    }
}

Listado TFormVencimientosSeguros::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE SEGUROS");
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("Matrícula"), V::deCampo(QStringLiteral("Matricula")), 0.9);
    l.anadirColumna(QStringLiteral("Tipo"), V::deCampo(QStringLiteral("Tipo")), 1.2);
    l.anadirColumna(QStringLiteral("Compañía"), V::deCampo(QStringLiteral("Compañia")), 1.8);
    l.anadirColumna(QStringLiteral("Importe"),
                    V::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 1, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Vencimiento"), V::deCampo(QStringLiteral("Vencimiento")), 0.9);
    l.anadirColumna(QStringLiteral("Venc."), V::deCampo(QStringLiteral("Vencido")), 0.5);
    // completarListado returns the listing, adding to it the bottom bar's filter and totals, so
    // its result replaces l.
    l = completarListado(l);
    // The amount line is printed only when the total panel would be visible in this window;
    // otherwise it is left empty.
    l.fijarDato(QStringLiteral("Importe:"),
                panelTotal()->isVisibleTo(this) ? textoImporte() : QString());
    l.pie.pagina = QStringLiteral("Página: %1");
    l.pie.empresa = Listado::rotuloEmpresa(false);
    return l;
}

void TFormVencimientosSeguros::imprimir() {
    // Both the editing grid and the window must post their changes before anything is printed, so
    // the listing reads saved data.
    if (!m_rejilla->grabar() || !grabar())
        return;
    MotorListado motor(listado(), tabla());
    motor.previsualizarSegunAjustes(this);
}

void TFormVencimientosSeguros::closeEvent(QCloseEvent *e) {
    // A failed post keeps the window open, so the grid's pending edits are not lost; the base
    // handler runs only after a successful post.
    if (!m_rejilla->grabar()) {
        e->ignore();
        return;
    }
    VentanaRegistro::closeEvent(e);
}
