/*
 * Implements the truck expense window on top of VentanaRegistro. declaracion supplies the window's
 * whole description: pages, commands, list columns, filters, searches, orders and the running
 * total. The class adds the editing page for the expense header, together with a grid of detail
 * lines held in m_lineas, which follows the current expense through a master link on Numero.
 * Before any step that changes records, the pending detail line is written (grabarDetalles) and
 * then the header (grabar). Only then do calculation, purging or printing run, and each of them
 * refreshes the tables afterwards.
 */
#include "expenses/TFormGastos.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "common/RejillaEdicion.h"
#include "common/TextoCampo.h"
#include "expenses/CalculoGasto.h"
#include "store/Dates.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Settings section under which the detail grid saves and restores its column widths.
const QString kSeccionAnchos = QStringLiteral("Width");

// Columns of the truck pick lists, shared by the filter, the search and the editing page.
const QList<ColumnaRejilla> kColumnasCamion = {
    {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
    {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
    {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}};

} // namespace

// A single static list, so the type filter and the type box on the editing page offer the same
// values in the same order.
const QStringList &TFormGastos::tipos() {
    static const QStringList t = {
        QStringLiteral("Gastos varios"),    QStringLiteral("Impuestos"),
        QStringLiteral("Seguridad Social"), QStringLiteral("Taller (Mantenimiento)"),
        QStringLiteral("Taller (Roturas)"), QStringLiteral("Telefono")};
    return t;
}

// May run with no TDatos instance; in that case the truck lists are declared with no table.
DeclaracionVentana TFormGastos::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormGastos");
    v.titulo = QStringLiteral("Gastos de camiones");
    v.tabla = QStringLiteral("Gastos.DB");
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Edicion, tituloPestana("Edición")},
                 {Pagina::Filtrar, tituloPestana("Filtrar")},
                 {Pagina::Buscar, tituloPestana("Buscar")}};
    v.comandos = {
        {Comando::Nuevo, QStringLiteral("ActNuevo"), QStringLiteral("Nuevo"),
         QStringLiteral("Añade un nuevo gasto")},
        {Comando::Eliminar, QStringLiteral("ActEliminar"), QStringLiteral("Eliminar"),
         QStringLiteral("Elimina el gasto actual")},
        comandoEstandar(Comando::Lista, QStringLiteral("Lista según el filtro aplicado")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar")),
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar")),
        {Comando::Calcular, QStringLiteral("ActCalcular"), QStringLiteral("Calcular resultado"),
         QStringLiteral("Calcula el beneficio del gasto actual")},
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el gasto actual")),
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    // The "Actualizar" command has no shortcut and is not one of the standard commands; it appears
    // as a button on the list page.
    v.extras = {{QStringLiteral("ActActualizar"),
                 QStringLiteral("Actualizar"),
                 QStringLiteral("Elimina los gastos anteriores a 2001"),
                 QKeySequence(),
                 {},
                 false}};
    v.fichero = listaComandos(v.comandos, {{}, {QStringLiteral("ActCalcular")}});
    // Only ImporteTotal carries the currency format and right alignment.
    v.columnas = {
        {QStringLiteral("Numero"), QStringLiteral("Número"), 60},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85},
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 85},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 170},
        {QStringLiteral("ImporteTotal"), QStringLiteral("Importe total"), 100,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
    };
    // Puts the "Actualizar" command on the list page as a button.
    v.botonesLista = QList<DeclBoton>{{QStringLiteral("ActActualizar"), {}, {}}};
    // The list field is Matricula, and 25 is passed as the list's last argument.
    const DeclLista camiones{d ? d->TCamiones : nullptr, kColumnasCamion,
                             QStringLiteral("Matricula"), 25};
    // Values filter fed by tipos(), so it matches the type stored from the editing page.
    DeclFiltro tipo{DeclFiltro::Valores, QStringLiteral("Tipo:"), QStringLiteral("Tipo"),
                    QStringLiteral("Muestra todos los gastos del tipo seleccionado")};
    tipo.valores = tipos();
    v.filtros = {
        {DeclFiltro::Periodo,
         QStringLiteral("Desde fecha:"),
         QStringLiteral("Fecha"),
         QStringLiteral("Muestra todos los gastos del período seleccionado"),
         {},
         false,
         QStringLiteral("Hasta fecha:")},
        {DeclFiltro::Fecha, QStringLiteral("Fecha:"), QStringLiteral("Fecha"),
         QStringLiteral("Muestra todos los gastos con la fecha introducida")},
        {DeclFiltro::Lista, QStringLiteral("Matrícula:"), QStringLiteral("Matricula"),
         QStringLiteral("Muestra todos los gastos del camión seleccionado"), camiones},
        tipo,
        {DeclFiltro::Logico, QStringLiteral("Pagado:"), QStringLiteral("Pagado"),
         QStringLiteral("Muestra todos los gastos pagados sí/no")},
    };
    v.tituloAcumular = QStringLiteral("Acumular filtros");
    v.tituloBuscarPor = QStringLiteral("Buscar gasto por:");
    v.tituloOrdenarPor = QStringLiteral("Ordenar gastos por");
    v.busquedas = {
        {DeclBusqueda::Fecha, QStringLiteral("Fecha:"), QStringLiteral("Fecha"), QString(),
         QStringLiteral("No se ha encontrado ningún gasto con esa fecha.")},
        {DeclBusqueda::Lista, QStringLiteral("Matrícula:"), QStringLiteral("Matricula"), QString(),
         QStringLiteral("No se ha encontrado ningún gasto con esa matrícula."), QString(),
         camiones},
    };
    v.ordenes = {{QStringLiteral("Número de gasto"), QStringLiteral("Numero"),
                  QStringLiteral("Nº a &buscar:")}};
    v.busquedaExacta = true;
    // The running total sums ImporteTotal over the expense table.
    v.total =
        DeclTotal::importe(QStringLiteral("select *\nfrom gastos"), QStringLiteral("ImporteTotal"));
    v.textoClaveDuplicada =
        QStringLiteral("El número de gasto ya existe, cámbielo y vuelva a intentarlo.");
    v.falloGrabarPlano = true;
    v.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el gasto actual?");
    // Deleting while a new expense is being entered discards it.
    v.descartarNuevoAlEliminar = true;
    return v;
}

// Unlike declaracion, the constructor uses the TDatos instance without checking for null, so it
// needs one that exists.
TFormGastos::TFormGastos(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    Connection *db = TDatos::instancia()->db;
    // Detail lines of an expense. The index on the expense number plus the master link on Numero
    // make this table show only the current expense's lines.
    m_lineas = new Table(db, QStringLiteral("detagast.DB"), this);
    m_lineas->setIndexName(QStringLiteral("DetalleGastoNumeroGasto"));
    m_lineas->setMasterSource(tabla(), QStringLiteral("Numero"));
    // A private truck table, indexed by MatriculaV, used by the truck box on the editing page.
    m_camiones = new Table(db, QStringLiteral("camiones.DB"), this);
    m_camiones->setIndexName(QStringLiteral("MatriculaV"));
    connect(accion(QStringLiteral("ActActualizar")), &QAction::triggered, this,
            &TFormGastos::actualizar);
    // m_fecha stays null until crearEdicion has built the editing page, hence the check before
    // giving it focus.
    connect(tabla(), &DataSet::afterInsert, this, [this] {
        tabla()->setValue(QStringLiteral("Fecha"), QDate::currentDate());
        // Stored as "No" rather than empty, so the unpaid filter sees a new expense.
        tabla()->setValue(QStringLiteral("Pagado"), false);
        if (m_fecha)
            m_fecha->setFocus();
    });
}

// TCamiones is opened as well because the filter and the search lists are declared on it.
void TFormGastos::abrirTablas() {
    m_camiones->open();
    m_lineas->open();
    TDatos::instancia()->TCamiones->open();
}

// Builds the editing page: a header with number, date, truck, type and paid flag, a button to
// calculate, the grid of detail lines, and the four totals.
QWidget *TFormGastos::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));
    auto *cabecera = new QGridLayout;
    auto etiqueta = [&](const QString &texto, QWidget *buddy) {
        auto *l = new QLabel(texto, w);
        l->setBuddy(buddy);
        return l;
    };
    // The number is shown but cannot be typed into or reached with Tab.
    auto *numero = new CajaDatos(w);
    numero->setObjectName(QStringLiteral("TxtNumero"));
    numero->enlazar(fuente(), QStringLiteral("Numero"));
    numero->setReadOnly(true);
    numero->setFocusPolicy(Qt::NoFocus);
    numero->setMaximumWidth(90);
    m_fecha = new CajaFechaDatos(w);
    m_fecha->setObjectName(QStringLiteral("TxtFecha"));
    m_fecha->enlazar(fuente(), QStringLiteral("Fecha"));
    m_fecha->setMaximumWidth(90);
    // The truck box looks up m_camiones but stores the chosen Matricula in the expense.
    auto *camion = new ListaBusquedaDatos(w);
    camion->setObjectName(QStringLiteral("TxtMatricula"));
    camion->setLista(m_camiones, kColumnasCamion, QStringLiteral("Matricula"), 25);
    camion->enlazar(fuente(), QStringLiteral("Matricula"));
    // false is passed as the last argument; the values are the same list as the type filter.
    auto *tipo = new ListaValoresDatos(tipos(), w, false);
    tipo->setObjectName(QStringLiteral("TxtTipo"));
    tipo->enlazar(fuente(), QStringLiteral("Tipo"));
    auto *pagado = new CasillaDatos(QStringLiteral("&Pagado"), w);
    pagado->setObjectName(QStringLiteral("CBPagado"));
    pagado->enlazar(fuente(), QStringLiteral("Pagado"));
    cabecera->addWidget(new QLabel(QStringLiteral("Nº de gasto"), w), 0, 0);
    cabecera->addWidget(numero, 0, 1);
    cabecera->addWidget(etiqueta(QStringLiteral("&Fecha"), m_fecha), 0, 2);
    cabecera->addWidget(m_fecha, 0, 3);
    cabecera->addWidget(pagado, 0, 4);
    cabecera->addWidget(etiqueta(QStringLiteral("Camión"), camion), 1, 0);
    cabecera->addWidget(camion, 1, 1, 1, 3);
    cabecera->addWidget(etiqueta(QStringLiteral("Tipo de gasto"), tipo), 2, 0);
    cabecera->addWidget(tipo, 2, 1, 1, 3);
    cabecera->setColumnStretch(5, 1);

    // Cantidad, Precio and Importe are marked true, and Precio and Importe use the currency
    // format.
    const QList<ColumnaEdicion> columnas = {
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85},
        {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 380},
        {QStringLiteral("Cantidad"), QStringLiteral("Cantidad"), 80, true},
        {QStringLiteral("Precio"), QStringLiteral("Precio"), 90, true, {}, false, Formato::kMoneda},
        {QStringLiteral("Importe"),
         QStringLiteral("Importe"),
         100,
         true,
         {},
         false,
         Formato::kMoneda},
    };
    // The grid links NumeroGasto of each line to the expense's Numero. It refuses to add lines,
    // with the given message, until the expense exists, and keeps its column widths under
    // kSeccionAnchos.
    m_rejillaLineas = crearRejillaLineas(
        m_lineas, columnas,
        {QStringLiteral("Primer concepto"), QStringLiteral("Concepto anterior"),
         QStringLiteral("Concepto siguiente"), QStringLiteral("Último concepto"),
         QStringLiteral("Nuevo concepto"), QStringLiteral("Eliminar concepto"),
         QStringLiteral("Validar concepto"), QStringLiteral("Cancelar edición")},
        QStringLiteral("NumeroGasto"), QStringLiteral("Numero"),
        QStringLiteral("Antes de añadir conceptos debe añadir el gasto."), kSeccionAnchos, w);
    auto *calcularBoton = new QPushButton(QStringLiteral("Calcula&r gasto"), w);
    calcularBoton->setObjectName(QStringLiteral("BCalcular"));
    calcularBoton->setToolTip(QStringLiteral("Realiza los cálculos según los conceptos"));
    connect(calcularBoton, &QPushButton::clicked, this, &TFormGastos::calcularGasto);

    auto *totales = new QHBoxLayout;
    for (const auto &[campo, texto] :
         {std::pair{"Base", "Base"}, std::pair{"PorcentajeIVA", "% IVA"},
          std::pair{"ImporteIVA", "Importe I.V.A."},
          std::pair{"ImporteTotal", "Importe total gasto"}}) {
        auto *c = new CajaImporteDatos(w);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        // Every total uses the currency format except PorcentajeIVA, which is a percentage.
        c->enlazar(fuente(), QString::fromLatin1(campo),
                   QLatin1String(campo) == QLatin1String("PorcentajeIVA") ? QString()
                                                                          : Formato::kMoneda);
        c->setMaximumWidth(130);
        totales->addWidget(etiqueta(QString::fromUtf8(texto), c));
        totales->addWidget(c);
    }
    totales->addStretch();

    auto *barraLineas = new QHBoxLayout;
    barraLineas->addWidget(calcularBoton);
    barraLineas->addStretch();
    auto *capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addLayout(cabecera);
    capa->addLayout(barraLineas);
    capa->addWidget(m_rejillaLineas, 1);
    capa->addLayout(totales);
    return w;
}

// True when the editing page has not been built, since there is then no pending line to write;
// otherwise the result of writing the grid's pending line.
bool TFormGastos::grabarDetalles() {
    return !m_rejillaLineas || m_rejillaLineas->grabar();
}

// A pending detail line is written before a new expense is started; if that write fails, no new
// expense is begun.
void TFormGastos::nuevo() {
    if (!grabarDetalles())
        return;
    VentanaRegistro::nuevo();
}

// Switches to the editing page first, so the calculated totals are visible.
void TFormGastos::calcularGasto() {
    mostrarPagina(Pagina::Edicion);
    // Lines are written before the header. The calculation needs an open table with a current
    // expense, and it reads what is stored, not what is being edited.
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    // The leading :: selects the free function calcularGasto rather than this member of the same
    // name; it works on the stored expense with that Numero.
    try {
        ::calcularGasto(*tabla()->connection(),
                        tabla()->value(QStringLiteral("Numero")).toLongLong());
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // Both tables are refreshed so the header totals and the lines show what the calculation
    // stored.
    tabla()->refresh();
    m_lineas->refresh();
}

// Pending edits on the line and on the header are cancelled, not saved, before eliminarGasto
// removes the expense.
void TFormGastos::eliminarRegistro() {
    if (m_lineas->isEditing())
        m_lineas->cancel();
    if (tabla()->isEditing())
        tabla()->cancel();
    eliminarGasto(*tabla()->connection(), *tabla());
}

// The same writes and checks as calcularGasto come first; an empty list does nothing.
void TFormGastos::actualizar() {
    if (!grabarDetalles() || !grabar() || !tabla()->isActive() || tabla()->isEmpty())
        return;
    // Deleting is for good: the user is asked first.
    if (!msSi(QStringLiteral("Se van a eliminar, con sus conceptos, los gastos anteriores al "
                             "01/01/2001 que muestra la lista.\r\r¿Desea continuar?")))
        return;
    // Collects the Numero of every row the list currently shows. readRows returns values keyed by
    // row id, and a row that comes back without a value contributes 0.
    QList<qint64> numeros;
    const QVector<qint64> filas = tabla()->rowIds();
    const auto valores = tabla()->readRows(filas, {QStringLiteral("Numero")});
    for (qint64 f : filas)
        numeros << valores.value(f).value(0).toLongLong();
    try {
        purgarGastos(*tabla()->connection(), numeros);
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // After the purge the list is refreshed, and the running total is recalculated when it is
    // displayed.
    tabla()->refresh();
    if (mostrarTotal())
        calcularTotal();
}

// Describes the printed expense: header data, one column per detail field, and the header totals
// as fixed summary lines.
Listado TFormGastos::listado() const {
    const Table *t = tabla();
    Listado l;
    l.titulo = QStringLiteral("GASTO DE CAMIONES");
    l.orientacion = QPageLayout::Portrait;
    using V = Listado::Valor;
    // Formats a field of the current expense according to its stored type, with an optional format
    // mask.
    auto texto = [t](const char *campo, const QString &formato = QString()) {
        const QString c = QString::fromLatin1(campo);
        return textoCampo(t->value(c), t->fieldInfo(c).type, formato);
    };
    // The truck's description and type come from camiones by Matricula. When no truck matches,
    // both stay empty and print blank.
    QString descripcion, tipoCamion;
    {
        Query q(TDatos::instancia()->db);
        q.setSql(QStringLiteral("select Descripcion, Tipo from camiones where Matricula = :m"));
        q.setParam(QStringLiteral("m"), t->value(QStringLiteral("Matricula")));
        q.open();
        if (!q.isEmpty()) {
            descripcion = q.value(QStringLiteral("Descripcion")).toString();
            tipoCamion = q.value(QStringLiteral("Tipo")).toString();
        }
    }
    // "Tipo:" prints the truck's type, while "Tipo de gasto:" prints the expense's own type.
    const QList<QPair<QString, QString>> datos = {
        {QStringLiteral("Camión:   Matrícula:"), texto("Matricula")},
        {QStringLiteral("Gasto:   Nº Gasto:"), texto("Numero")},
        {QStringLiteral("Descripción:"), descripcion},
        {QStringLiteral("Fecha:"), texto("Fecha")},
        {QStringLiteral("Tipo:"), tipoCamion},
        {QStringLiteral("Tipo de gasto:"), texto("Tipo")},
    };
    l.anadirDatos(datos);
    l.anadirColumna(QStringLiteral("Fecha"), V::deCampo(QStringLiteral("Fecha")), 0.9);
    l.anadirColumna(QStringLiteral("Concepto"), V::deCampo(QStringLiteral("Concepto")), 3);
    l.anadirColumna(QStringLiteral("Cantidad"),
                    V::deCampo(QStringLiteral("Cantidad"), Formato::kMoneda), 0.8, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Precio"),
                    V::deCampo(QStringLiteral("Precio"), Formato::kMoneda), 0.9, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Importe"),
                    V::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 1, Qt::AlignRight);
    // The euro line appends " €" to the Euros field even when that field is empty.
    l.resumen << Listado::LineaResumen::fija(QStringLiteral("Base imponible"),
                                             texto("Base", Formato::kMoneda))
              << Listado::LineaResumen::fija(QStringLiteral("% IVA"), texto("PorcentajeIVA"))
              << Listado::LineaResumen::fija(QStringLiteral("Importe IVA"),
                                             texto("ImporteIVA", Formato::kMoneda))
              << Listado::LineaResumen::fija(QStringLiteral("Importe total"),
                                             texto("ImporteTotal", Formato::kMoneda))
              << Listado::LineaResumen::fija(QStringLiteral("Importe en Euros"),
                                             texto("Euros", Formato::kMoneda) +
                                                 QStringLiteral(" €"));
    l.pie.empresa = Listado::rotuloEmpresa(false);
    return l;
}

// Prints only a stored, current expense: the line and the header are written first, and an empty
// table prints nothing.
void TFormGastos::imprimir() {
    if (!grabarDetalles() || !grabar() || tabla()->isEmpty())
        return;
    // The expense's lines in NumRegistro order are the rows of the listing. The query is opened
    // inside the try so a failure reaches the error message.
    Query lineas(TDatos::instancia()->db);
    lineas.setSql(QStringLiteral("select * from detagast where NumeroGasto = :n order by "
                                 "NumRegistro"));
    lineas.setParam(QStringLiteral("n"), tabla()->value(QStringLiteral("Numero")));
    try {
        lineas.open();
        // listado() reads the current expense while the motor is built, so it must run before the
        // record moves.
        MotorListado motor(listado(), &lineas);
        motor.previsualizarSegunAjustes(this);
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

// The base class decides whether the window may close. Widths are saved and the tables closed only
// when the close was accepted, so a refused close leaves everything open.
void TFormGastos::closeEvent(QCloseEvent *e) {
    VentanaRegistro::closeEvent(e);
    if (!e->isAccepted())
        return;
    if (m_rejillaLineas)
        m_rejillaLineas->guardarAnchos();
    m_lineas->close();
    m_camiones->close();
}
