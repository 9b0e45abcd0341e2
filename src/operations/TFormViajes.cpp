/*
 * Runs the trips window on top of VentanaRegistro, which is driven by the declaration built in
 * declaracion: pages, commands, grid columns, filters, searches, sort orders, totals and chart.
 * The constructor adds its own cursors for drivers, tractors and trailers, and three expense-line
 * tables tied to the current trip by NumViaje. crearEdicion builds the edit page: the trip's bound
 * fields, a read-only block of stored results, and one editing grid per expense table. A grid only
 * accepts a new line once the trip itself is stored. Calculation, printing and the full
 * recalculation all save pending lines and the trip first, then work from the stored data through
 * ResultadoViaje, RecalcularViajes or a union query fed to MotorListado.
 */
#include "operations/TFormViajes.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/Progreso.h"
#include "common/RejillaEdicion.h"
#include "common/TextoCampo.h"
#include "operations/ColumnasBusqueda.h"
#include "operations/EliminarViaje.h"
#include "operations/ResultadoViaje.h"
#include "store/DataSource.h"
#include "store/Dates.h"
#include "store/FilterParser.h"
#include "store/IdentityNumber.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Dereferences the TDatos instance without a check, so it may only be called once that instance
// exists.
TDatos &datos() {
    return *TDatos::instancia();
}

// The two formats differ only in the number of decimals shown, and are used for percentages and
// consumption.
const QString kDosDecimales = QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0");
const QString kUnDecimal = QStringLiteral("###,###,###,##0.0;-###,###,###,##0.0;0");

// Lookup columns shared by the tractor and trailer filters and searches.
const QList<ColumnaRejilla> kColumnasVehiculo = {
    {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
    {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
    {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 150}};

// One chart choice. The radio text, series name, plotted field, title and axis title are kept
// together so one index selects all five. Button id i in prepararGrafico maps to kSeries[i].
struct SerieViaje {
    const char *radio;
    const char *serie;
    const char *campo;
    const char *titulo;
    const char *eje; // "%M" stands for the currency
};
const SerieViaje kSeries[] = {
    {"&Beneficio", "BeneficioTotal", "Beneficios", "BENEFICIO DE VIAJES", "Beneficio (%M)"},
    {"&Precio medio por Km", "PrecioMedioKm", "PrecioKm", "PRECIO MEDIO/KM DE VIAJES",
     "Precio Medio Km (%M)"},
    {"&Consumo", "Consumo", "Consumo", "CONSUMO MEDIO DE VIAJES", "Consumo (L/100 Km)"},
    {"&Kilómetros", "Kilómetros", "KmtTotales", "KILÓMETROS DE VIAJES", "Kilómetros"},
};
} // namespace

// TDatos may not exist yet here, so every lookup list gets a null table in that case instead of
// dereferencing it.
DeclaracionVentana TFormViajes::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormViajes");
    v.titulo = QStringLiteral("Viajes");
    v.tabla = QStringLiteral("viaje.DB");
    v.paginas = {{Pagina::Lista, QStringLiteral("Lista")},
                 {Pagina::Edicion, QStringLiteral("Edición")},
                 {Pagina::Filtrar, QStringLiteral("Filtrar")},
                 {Pagina::Buscar, QStringLiteral("Buscar")},
                 {Pagina::Graficos, QStringLiteral("Gráficos")}};
    v.comandos = {
        comandoEstandar(Comando::Lista, QStringLiteral("Lista según el filtro aplicado")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar")),
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar")),
        {Comando::Graficos, QStringLiteral("ActGrafico"), QStringLiteral("Gráfico"),
         QStringLiteral("Gráfico de decisión")},
        {Comando::Calcular, QStringLiteral("ActCalcular"), QStringLiteral("Calcular resultado"),
         QStringLiteral("Calcula el beneficio del viaje actual")},
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el viaje actual")),
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
        {Comando::Nuevo, QStringLiteral("ActNuevoPorte"), QStringLiteral("Nuevo"),
         QStringLiteral("Añade un nuevo viaje")},
        {Comando::Eliminar, QStringLiteral("ActEliminarPorte"), QStringLiteral("Eliminar"),
         QStringLiteral("Elimina el viaje actual")},
    };
    // The recalculate-all action is only declared here; the constructor connects it to
    // recalcularTodos.
    v.extras = {{QStringLiteral("actRecalcular"),
                 QStringLiteral("Recalcular todos"),
                 QStringLiteral("Recalcula todos los viajes"),
                 QKeySequence(),
                 {}}};
    // The chart has its page but no place on the tool bar or in the menu.
    v.barra = listaComandos(v.comandos, {{Comando::Graficos}});
    v.fichero = listaComandos(
        v.comandos,
        {{Comando::Graficos}, {QStringLiteral("ActCalcular"), QStringLiteral("actRecalcular")}});
    const Qt::Alignment derecha = Qt::AlignRight | Qt::AlignVCenter;
    v.columnas = {
        {QStringLiteral("NumViaje"), QStringLiteral("Nº Viaje"), 75},
        {QStringLiteral("Origen"), QStringLiteral("Origen"), 130},
        {QStringLiteral("Destino"), QStringLiteral("Destino"), 130},
        {QStringLiteral("MatricTractor"), QStringLiteral("M. Tractor"), 75},
        {QStringLiteral("MatricRemolque"), QStringLiteral("M. Remolq."), 75},
        {QStringLiteral("KmtTotales"), QStringLiteral("Km Totales"), 75, derecha, false,
         Formato::kEntero, true},
        {QStringLiteral("FechaSalida"), QStringLiteral("F. Salida"), 80},
        {QStringLiteral("FechaLlegada"), QStringLiteral("F. Llegada"), 80},
        {QStringLiteral("PrecioKm"), QStringLiteral("Precio Km"), 75, derecha, false,
         Formato::kMoneda, true},
        {QStringLiteral("Beneficios"), QStringLiteral("Imp. Beneficio"), 95, derecha, false,
         Formato::kMoneda, true},
        {QStringLiteral("PorcentajeBeneficio"), QStringLiteral("% Benef."), 65, derecha, false,
         kDosDecimales, true},
    };
    v.ayudaRejilla = QStringLiteral("Haga doble click sobre el viaje que desee editar");
    v.registro = QStringLiteral("Viaje");
    v.ayudaValidar = QStringLiteral("Validar Viaje");
    v.ayudaCancelar = QStringLiteral("Cancelar edición de datos");

    // One list declaration, keyed by Matricula, serves both the tractor and the trailer filters
    // and searches.
    const DeclLista vehiculos{d ? d->TCamiones : nullptr, kColumnasVehiculo,
                              QStringLiteral("Matricula"), 10};
    const DeclLista lugares{d ? d->TLugar : nullptr, kColumnasLugar, QStringLiteral("Lugar"), 20};
    // Drivers are shown by surname but matched on CIF, the value stored in the trip's CondCIF
    // field.
    const DeclLista conductores{d ? d->TCamioneros : nullptr,
                                {{QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 200}},
                                QStringLiteral("CIF"),
                                15};
    v.filtros = {
        {DeclFiltro::Logico, QStringLiteral("Pagado:"), QStringLiteral("Pagado"), QString()},
        {DeclFiltro::Lista, QStringLiteral("Matrícula tractor:"), QStringLiteral("MatricTractor"),
         QString(), vehiculos},
        {DeclFiltro::Lista, QStringLiteral("Matrícula remolque:"), QStringLiteral("MatricRemolque"),
         QString(), vehiculos},
        {DeclFiltro::Lista, QStringLiteral("Origen:"), QStringLiteral("Origen"), QString(),
         lugares},
        {DeclFiltro::Lista, QStringLiteral("Destino:"), QStringLiteral("Destino"), QString(),
         lugares},
        {DeclFiltro::Lista, QStringLiteral("Camionero:"), QStringLiteral("CondCIF"), QString(),
         conductores, true},
        {DeclFiltro::Periodo,
         QStringLiteral("Desde fecha de salida:"),
         QStringLiteral("FechaSalida"),
         QString(),
         {},
         false,
         QStringLiteral("Hasta fecha salida:"),
         true},
    };
    v.tituloAcumular = QStringLiteral("&Acumular filtros sucesivamente");
    v.busquedas = {
        {DeclBusqueda::Mascara, QStringLiteral("Número:"), QStringLiteral("NumViaje"), QString(),
         QStringLiteral("No se ha encontrado ningún viaje con ese número."),
         Mascaras::NumeroBusqueda},
        {DeclBusqueda::Fecha, QStringLiteral("Fecha salida:"), QStringLiteral("FechaSalida"),
         QStringLiteral("Busca un viaje con la fecha de salida introducida"),
         QStringLiteral("No se ha encontrado ningún viaje con esa fecha de salida.")},
        {DeclBusqueda::Lista, QStringLiteral("Matrícula tractor:"), QStringLiteral("MatricTractor"),
         QStringLiteral("Busca una matrícula de tractor en un viaje"),
         QStringLiteral("No se ha encontrado ningún viaje con esa matrícula de tractor."),
         QString(), vehiculos},
        {DeclBusqueda::Lista, QStringLiteral("Matrícula remolque:"),
         QStringLiteral("MatricRemolque"),
         QStringLiteral("Busca una matrícula de remolque en un viaje"),
         QStringLiteral("No se ha encontrado ningún viaje con esa matrícula de remolque."),
         QString(), vehiculos},
        {DeclBusqueda::Fecha, QStringLiteral("Fecha llegada:"), QStringLiteral("FechaLlegada"),
         QStringLiteral("Busca un viaje con la fecha de llegada introducida"),
         QStringLiteral("No se ha encontrado ningún viaje con esa fecha de llegada.")},
    };
    v.ordenes = {
        {QStringLiteral("&Número de viaje"), QStringLiteral("NumViaje"),
         QStringLiteral("Nº a buscar:")},
        {QStringLiteral("Fecha de &salida"), QStringLiteral("FechaSalida"),
         QStringLiteral("Fecha salida a buscar:")},
        {QStringLiteral("Fecha de &llegada"), QStringLiteral("FechaLlegada"),
         QStringLiteral("Fecha llegada a buscar:")},
        {QStringLiteral("NIF del c&onductor"), QStringLiteral("CondCIF"),
         QStringLiteral("NIF conductor a buscar:")},
        {QStringLiteral("&Destino del viaje"), QStringLiteral("Destino"),
         QStringLiteral("Destino a buscar:")},
        {QStringLiteral("&Matrícula de tractor"), QStringLiteral("MatricTractor"),
         QStringLiteral("Matrícula tractor a buscar:")},
        {QStringLiteral("Matríc&ula de remolque"), QStringLiteral("MatricRemolque"),
         QStringLiteral("Matrícula remolque a buscar:")},
        {QStringLiteral("Origen del vi&aje"), QStringLiteral("Origen"),
         QStringLiteral("Origen a buscar:")},
    };
    // The totals run over every trip row of the query. The number is a count; Precio/Km is added
    // up across trips, while % Benef. and Consumo are averaged. m is the currency placeholder used
    // as the money suffix.
    DeclTotal t;
    t.sql = QStringLiteral("select *\nfrom viaje");
    const QString m = QStringLiteral("%M");
    t.cifras = {
        {QStringLiteral("Número"), QStringLiteral("TxtNumero"), CifraTotal::Cuenta},
        {QStringLiteral("Imp. Beneficio"), QStringLiteral("TxtBeneficio"), CifraTotal::Suma,
         QStringLiteral("Beneficios"), Formato::kMoneda, m},
        {QStringLiteral("% Benef."), QStringLiteral("TxtPorcentaje"), CifraTotal::Media,
         QStringLiteral("PorcentajeBeneficio"), kUnDecimal, QStringLiteral(" %"),
         QStringLiteral("Porcentaje medio de beneficio de todos los viajes seleccionados")},
        {QStringLiteral("Imp. Autopista"), QStringLiteral("TxtAutopista"), CifraTotal::Suma,
         QStringLiteral("TotalAutopista"), Formato::kMoneda, m},
        {QStringLiteral("Imp. Combustible"), QStringLiteral("TxtCombustible"), CifraTotal::Suma,
         QStringLiteral("TotalCombustible"), Formato::kMoneda, m},
        {QStringLiteral("Imp. Camionero"), QStringLiteral("TxtCamionero"), CifraTotal::Suma,
         QStringLiteral("TotalCosteCamionero"), Formato::kMoneda, m},
        {QStringLiteral("Precio/Km"), QStringLiteral("TxtPrecioKm"), CifraTotal::Suma,
         QStringLiteral("PrecioKm"), Formato::kMoneda, m},
        {QStringLiteral("Consumo"), QStringLiteral("TxtConsumo"), CifraTotal::Media,
         QStringLiteral("Consumo"), kUnDecimal, QStringLiteral("L/100 Km")},
        {QStringLiteral("Imp. Otros gastos"), QStringLiteral("TxtOtrosGastos"), CifraTotal::Suma,
         QStringLiteral("TotalOtrosGastos"), Formato::kMoneda, m},
        {QStringLiteral("Km"), QStringLiteral("TxtKm"), CifraTotal::Suma,
         QStringLiteral("KmtTotales"), Formato::kEntero},
        {QStringLiteral("Días"), QStringLiteral("TxtDias"), CifraTotal::Suma,
         QStringLiteral("NumDias"), Formato::kEntero},
    };
    t.limpiarSinMostrar = false;
    t.quitarSiempreRecalcula = true;
    t.botonPaginaSoloSiMarcado = true;
    t.tituloBotonQuitar = QStringLiteral("&Quitar todos los filtros");
    v.total = t;
    // The chart's values are placed by departure date.
    v.grafico = DeclGrafico{QStringLiteral("FechaSalida"), {}, QString(), QStringLiteral("Viaje")};
    v.textoClaveDuplicada =
        QStringLiteral("El número de viaje ya existe, cámbielo y vuelva a intentarlo.");
    v.preguntaEliminar =
        QStringLiteral("¿Está seguro que desea eliminar el viaje actual?\r\r  · Pulse \"Sí\" para "
                       "eliminar el viaje (recuerde que no podrá recuperarlo).\r · Pulse \"No\" "
                       "para cancelar el proceso.");
    v.descartarNuevoAlEliminar = true;
    return v;
}

// Tractors and trailers get two separate cursors on the same file, so the trailer filter never
// narrows the tractor list.
TFormViajes::TFormViajes(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    Connection *db = TDatos::instancia()->db;
    m_conductores = new Table(db, QStringLiteral("Camioner.DB"), this);
    m_tractores = new Table(db, QStringLiteral("camiones.DB"), this);
    m_remolques = new Table(db, QStringLiteral("camiones.DB"), this);
    m_lineasAutopista = new Table(db, QStringLiteral("gasautop.DB"), this);
    m_lineasCombustible = new Table(db, QStringLiteral("gascombu.DB"), this);
    m_lineasOtros = new Table(db, QStringLiteral("gasviaje.DB"), this);
    // Each line table gets its own index name, and all three are then tied to the trip table on
    // NumViaje. Each grid therefore shows only the lines of the trip under the cursor.
    m_lineasAutopista->setIndexName(QStringLiteral("GasAutopNumViaje"));
    m_lineasCombustible->setIndexName(QStringLiteral("GasCombuNumViaje"));
    m_lineasOtros->setIndexName(QStringLiteral("NumViaje"));
    for (Table *l : {m_lineasAutopista, m_lineasCombustible, m_lineasOtros})
        l->setMasterSource(tabla(), QStringLiteral("NumViaje"));
    connect(accion(QStringLiteral("actRecalcular")), &QAction::triggered, this,
            &TFormViajes::recalcularTodos);
    // Every stored "other expense" line passes its concept to recordarConcepto.
    connect(m_lineasOtros, &DataSet::afterPost, this, &TFormViajes::recordarConcepto);
    prepararGrafico();
}

// Drivers are ordered by surname and trailers filtered to Tipo 'Remolque' before opening. The
// shared lookup tables and the concept table are opened too.
void TFormViajes::abrirTablas() {
    TDatos &d = datos();
    m_conductores->setIndexFieldNames(QStringLiteral("Apellidos"));
    m_conductores->open();
    m_tractores->open();
    m_remolques->setFilter(QStringLiteral("[Tipo] = 'Remolque'"));
    m_remolques->setFiltered(true);
    m_remolques->open();
    for (Table *l : {m_lineasAutopista, m_lineasCombustible, m_lineasOtros})
        l->open();
    d.TCamiones->open();
    d.TCamioneros->open();
    d.TLugar->open();
    d.TConGasto->open();
}

RejillaEdicion *TFormViajes::rejilla(const QString &titulo, Table *lineas,
                                     const QList<ColumnaEdicion> &columnas) {
    // The grid's help texts are the movement hints for "Gasto" followed by four action texts, in
    // that order.
    auto *r = new RejillaEdicion(
        titulo, lineas, columnas,
        ayudasMovimiento(QStringLiteral("Gasto"))
            << QStringLiteral("Nuevo Gasto") << QStringLiteral("Eliminar Gasto")
            << QStringLiteral("Validar Gasto") << QStringLiteral("Cancelar edición"));
    // A line needs its trip stored first.
    r->antesDeAnadir = [this] {
        if (!grabar())
            return false;
        if (tabla()->isEmpty()) {
            msInfo(QStringLiteral("Antes de añadir gastos debe añadir el viaje."));
            return false;
        }
        return true;
    };
    // A new line is prefilled from the trip: the month number and year of the arrival date (only
    // when that date is valid) and the tractor plate.
    r->alAnadir = [this, lineas] {
        mostrarPagina(Pagina::Edicion);
        const QDate llegada = tabla()->value(QStringLiteral("FechaLlegada")).toDate();
        if (llegada.isValid()) {
            lineas->setValue(QStringLiteral("Mes"), llegada.month());
            lineas->setValue(QStringLiteral("Ano"), llegada.year());
        }
        lineas->setValue(QStringLiteral("Matricula"),
                         tabla()->value(QStringLiteral("MatricTractor")));
    };
    return r;
}

// Clears the filter so every stored concept is read. After a removal, the loop reads the current
// row again without calling next. On a store error, the concepts gathered so far are returned.
QStringList TFormViajes::conceptos() {
    // The remembered concepts, in their table's order; empty ones are cleared on the way.
    Table &c = *datos().TConGasto;
    QStringList out;
    try {
        c.open();
        c.setFiltered(false);
        for (c.first(); !c.eof();) {
            const QString concepto = c.value(QStringLiteral("Concepto")).toString();
            if (concepto.trimmed().isEmpty()) {
                c.remove();
                continue;
            }
            out << concepto;
            c.next();
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
    return out;
}

// A concept is added only once, by exact text. The amount of the line that first used it is kept
// with it, unless that amount is null.
void TFormViajes::recordarConcepto() {
    const QString concepto = m_lineasOtros->value(QStringLiteral("Concepto")).toString();
    if (concepto.trimmed().isEmpty())
        return;
    Table &c = *datos().TConGasto;
    try {
        c.open();
        c.setFiltered(false);
        if (c.locate(QStringLiteral("Concepto"), concepto))
            return;
        c.append();
        c.setValue(QStringLiteral("Concepto"), concepto);
        const QVariant importe = m_lineasOtros->value(QStringLiteral("Importe"));
        if (!importe.isNull())
            c.setValue(QStringLiteral("Importe"), importe);
        c.post();
    } catch (const StoreError &) {
        // A concept that cannot be remembered does not stop the line.
        c.cancel();
    }
}

QWidget *TFormViajes::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));
    auto *datosViaje = new QGridLayout;
    int fila = 0;
    // Adds a label and its editor to the current row, starting at column 0 or 2, so two pairs
    // share a row. The caller advances fila.
    auto anadir = [&](const QString &etiqueta, QWidget *editor, int columna = 0) {
        auto *l = new QLabel(etiqueta, w);
        l->setBuddy(editor);
        datosViaje->addWidget(l, fila, columna);
        datosViaje->addWidget(editor, fila, columna + 1);
    };
    auto caja = [&](const QString &nombre, const QString &campo,
                    const QString &mascara = QString()) {
        // Every box made here is bound to the main trip table through the window's data source.
        auto *c = new CajaDatos(w);
        c->setObjectName(nombre);
        c->enlazar(fuente(), campo, mascara);
        return c;
    };
    m_numero = caja(QStringLiteral("TxtNumViaje"), QStringLiteral("NumViaje"), Mascaras::Numero);
    // Leaving the trip number box links the trip to the haul and report with that number.
    connect(m_numero, &QLineEdit::editingFinished, this, &TFormViajes::enlazarPorNumero);
    anadir(QStringLiteral("Nº Viaje"), m_numero);
    anadir(QStringLiteral("Nº Porte"),
           caja(QStringLiteral("TxtNumPorte"), QStringLiteral("NumPorte"), Mascaras::Numero), 2);
    ++fila;
    // The places' full names: a shorter box would cut a name taken from its haul.
    auto *origen = caja(QStringLiteral("TxtOrigen"), QStringLiteral("Origen"));
    auto *destino = caja(QStringLiteral("TxtDestino"), QStringLiteral("Destino"));
    anadir(QStringLiteral("Origen"), origen);
    anadir(QStringLiteral("Destino"), destino, 2);
    ++fila;
    m_salida = new CajaFechaDatos(w);
    m_salida->setObjectName(QStringLiteral("TxtFechaSalida"));
    m_salida->enlazar(fuente(), QStringLiteral("FechaSalida"));
    m_llegada = new CajaFechaDatos(w);
    m_llegada->setObjectName(QStringLiteral("TxtFechaLlegada"));
    m_llegada->enlazar(fuente(), QStringLiteral("FechaLlegada"));
    anadir(QStringLiteral("Fecha Salida"), m_salida);
    anadir(QStringLiteral("Fecha Llegada"), m_llegada, 2);
    ++fila;
    // The day count uses an amount box with no format.
    auto *dias = new CajaImporteDatos(w);
    dias->setObjectName(QStringLiteral("TxtNumDias"));
    dias->enlazar(fuente(), QStringLiteral("NumDias"), QString());
    anadir(QStringLiteral("Nº Días"), dias);
    auto *totalKm = new CajaImporteDatos(w);
    totalKm->setObjectName(QStringLiteral("TxtKmtTotales"));
    totalKm->enlazar(fuente(), QStringLiteral("KmtTotales"), Formato::kEntero);
    anadir(QStringLiteral("Total Km"), totalKm, 2);
    ++fila;
    auto *kmSalida = new CajaImporteDatos(w);
    kmSalida->setObjectName(QStringLiteral("TxtKmsalida"));
    kmSalida->enlazar(fuente(), QStringLiteral("Kmsalida"), Formato::kEntero);
    auto *kmLlegada = new CajaImporteDatos(w);
    kmLlegada->setObjectName(QStringLiteral("TxtKmllegada"));
    kmLlegada->enlazar(fuente(), QStringLiteral("Kmllegada"), Formato::kEntero);
    anadir(QStringLiteral("Km salida"), kmSalida);
    anadir(QStringLiteral("Km llegada"), kmLlegada, 2);
    ++fila;

    auto *camionero = new ListaBusquedaDatos(w);
    camionero->setObjectName(QStringLiteral("TxtCamionero"));
    camionero->setLista(m_conductores,
                        {{QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 160},
                         {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 110},
                         {QStringLiteral("CIF"), QStringLiteral("NIF"), 90}},
                        QStringLiteral("CIF"));
    camionero->enlazar(fuente(), QStringLiteral("CondCIF"));
    anadir(QStringLiteral("Camionero"), camionero);
    ++fila;
    auto *tractor = new ListaBusquedaDatos(w);
    tractor->setObjectName(QStringLiteral("TxtMatricTractor"));
    tractor->setLista(m_tractores,
                      {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 90},
                       {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 160}},
                      QStringLiteral("Matricula"));
    tractor->enlazar(fuente(), QStringLiteral("MatricTractor"));
    anadir(QStringLiteral("Matr. tractor"), tractor);
    auto *remolque = new ListaBusquedaDatos(w);
    remolque->setObjectName(QStringLiteral("TxtMatricRemolque"));
    remolque->setLista(m_remolques,
                       {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 90},
                        {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 160}},
                       QStringLiteral("Matricula"));
    remolque->enlazar(fuente(), QStringLiteral("MatricRemolque"));
    // The trailer box's context menu switches its list between all vehicles and trailers only.
    remolque->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *todos = new QAction(QStringLiteral("Mostrar todos"), remolque);
    auto *solo = new QAction(QStringLiteral("Sólo remolques"), remolque);
    connect(todos, &QAction::triggered, this, [this] { mostrarTodosLosRemolques(true); });
    connect(solo, &QAction::triggered, this, [this] { mostrarTodosLosRemolques(false); });
    remolque->addActions({todos, solo});
    anadir(QStringLiteral("Matr. Remolque"), remolque, 2);

    // The stored result, read only.
    auto *resultado = new QGroupBox(w);
    auto *r = new QGridLayout(resultado);
    struct Cifra {
        const char *etiqueta;
        const char *campo;
        QString formato;
        const char *tras;
    };
    // Twelve read-only figures laid out six to a column. Each holds a label, its field, a format
    // and an optional text after the box.
    const QList<Cifra> cifras = {
        {"T. Ingresos:", "TotalIngresos", Formato::kMoneda, ""},
        {"T. Gastos:", "TotalGastos", Formato::kMoneda, ""},
        {"Beneficio:", "Beneficios", Formato::kMoneda, ""},
        {"% Beneficio:", "PorcentajeBeneficio", kDosDecimales, ""},
        {"T. Autopistas:", "TotalAutopista", Formato::kMoneda, ""},
        {"T. combustible:", "TotalCombustible", Formato::kMoneda, ""},
        {"T.otros gastos:", "TotalOtrosGastos", Formato::kMoneda, ""},
        {"T. camionero:", "TotalCosteCamionero", Formato::kMoneda, ""},
        {"Litros combustible:", "TotalLitros", kDosDecimales, ""},
        {"Precio medio/L.:", "PtaLitro", Formato::kMoneda, ""},
        {"Consumo:", "Consumo", kDosDecimales, "L./100 Km."},
        {"Precio medio/Km:", "PrecioKm", Formato::kMoneda, ""},
    };
    for (int i = 0; i < cifras.size(); ++i) {
        auto *c = new CajaImporteDatos(resultado);
        // Each box is named "Txt" plus its field, for example "TxtBeneficios".
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(cifras[i].campo));
        c->enlazar(fuente(), QString::fromLatin1(cifras[i].campo), cifras[i].formato);
        c->setReadOnly(true);
        c->setFocusPolicy(Qt::NoFocus);
        if (QString::fromLatin1(cifras[i].campo) == QLatin1String("TotalCosteCamionero"))
            c->setToolTip(
                QStringLiteral("Importe total de Km por precio km camionero + proporción de sueldo "
                               "(según días del viaje)"));
        // Figure i goes to row i % 6, and its label starts at column (i / 6) * 3. For example, i =
        // 7 gives row 1, with the label in column 3 and the box in column 4.
        const int f = i % 6, col = (i / 6) * 3;
        r->addWidget(new QLabel(QString::fromUtf8(cifras[i].etiqueta), resultado), f, col);
        r->addWidget(c, f, col + 1);
        // Only a non-empty suffix gets a third label, so only Consumo fills column 5 of its row.
        if (*cifras[i].tras)
            r->addWidget(new QLabel(QString::fromLatin1(cifras[i].tras), resultado), f, col + 2);
    }
    auto *calcularBoton = new QPushButton(QStringLiteral("Calcular resultado"), resultado);
    calcularBoton->setObjectName(QStringLiteral("BCalcular"));
    connect(calcularBoton, &QPushButton::clicked, this, &TFormViajes::calcularResultado);
    // Row 6 is the first row after the six figure rows; the button spans all six columns.
    r->addWidget(calcularBoton, 6, 0, 1, 6);

    // The fixed choices offered for a highway line.
    const QStringList autopistas = {
        QStringLiteral("A. Espana"), QStringLiteral("A. Francia"),
        QStringLiteral("A. Italia"), QStringLiteral("A. Portugal"),
        QStringLiteral("Tasas"),     QStringLiteral("Otras autopistas")};
    m_autopistas = rejilla(QStringLiteral("&Gastos de autopista:"), m_lineasAutopista,
                           {{QStringLiteral("Autopista"), QStringLiteral("Autopista"), 110, false,
                             [autopistas] { return autopistas; }},
                            {QStringLiteral("Tramo"), QStringLiteral("Tramo"), 120},
                            {QStringLiteral("Importe"),
                             QStringLiteral("Importe"),
                             80,
                             true,
                             {},
                             false,
                             Formato::kMoneda}});
    m_autopistas->setObjectName(QStringLiteral("RejillaAutopistas"));
    m_combustible = rejilla(QStringLiteral("Gastos comb&ustible:"), m_lineasCombustible,
                            {{QStringLiteral("Lugar"), QStringLiteral("Lugar"), 110},
                             {QStringLiteral("Litros"), QStringLiteral("Litros"), 70, true},
                             {QStringLiteral("Precio"), QStringLiteral("Precio"), 60, true},
                             {QStringLiteral("Importe"),
                              QStringLiteral("Importe"),
                              80,
                              true,
                              {},
                              false,
                              Formato::kMoneda}});
    m_combustible->setObjectName(QStringLiteral("RejillaCombustible"));
    m_otros = rejilla(QStringLiteral("&Otros gastos del viaje:"), m_lineasOtros,
                      {{QStringLiteral("Concepto"), QStringLiteral("Concepto"), 170, false,
                        [this] { return conceptos(); }},
                       {QStringLiteral("Importe"),
                        QStringLiteral("Importe"),
                        80,
                        true,
                        {},
                        false,
                        Formato::kMoneda}});
    m_otros->setObjectName(QStringLiteral("RejillaOtros"));

    // The trip fields take three parts of the width and the results two; the three grids take all
    // spare height.
    auto *arriba = new QHBoxLayout;
    arriba->addLayout(datosViaje, 3);
    arriba->addWidget(resultado, 2);
    auto *lineas = new QHBoxLayout;
    lineas->addWidget(m_autopistas);
    lineas->addWidget(m_combustible);
    lineas->addWidget(m_otros);
    auto *capa = new QVBoxLayout(w);
    capa->addLayout(arriba);
    capa->addLayout(lineas, 1);
    return w;
}

void TFormViajes::mostrarTodosLosRemolques(bool todos) {
    try {
        // An empty filter and filtering off show every vehicle. Otherwise only rows with Tipo
        // 'Remolque' are listed.
        m_remolques->setFilter(todos ? QString() : QStringLiteral("[Tipo] = 'Remolque'"));
        m_remolques->setFiltered(!todos);
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void TFormViajes::nuevo() {
    VentanaRegistro::nuevo();
    // Focus moves to the number only if the base class actually put the table into Insert state.
    if (m_numero && tabla()->state() == DataSet::Insert)
        m_numero->setFocus();
}

// Works only while the trip is being edited. The typed number is first written to the record; if
// that write is refused, nothing is looked up.
void TFormViajes::enlazarPorNumero() {
    Table *t = tabla();
    if (!t->isEditing() || !m_numero)
        return;
    if (!m_numero->enlace()->escribir())
        return;
    const QString numero = t->value(QStringLiteral("NumViaje")).toString();
    if (numero.isEmpty())
        return;
    Connection *db = TDatos::instancia()->db;
    // Returns the first column of the first row, or a null QVariant when no row matches. A NULL
    // stored value gives the same result.
    auto buscar = [db, &numero](const QString &sql) {
        Query q(db);
        q.setSql(sql);
        q.setParam(QStringLiteral("n"), numero);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(q.fieldNames().first());
    };
    try {
        // Existing links are never overwritten; only a null haul or report reference is filled. A
        // missing haul is reported, while a missing report is silently skipped.
        if (t->value(QStringLiteral("NumeroPorte")).isNull()) {
            const QVariant id = buscar(QStringLiteral("select ID from portes where Numero = :n"));
            if (id.isNull())
                msError(QStringLiteral(
                    "Atención: Este número de viaje no coincide con ningún número de "
                    "porte. Introduzca primero el porte."));
            else
                t->setValue(QStringLiteral("NumeroPorte"), id);
        }
        if (t->value(QStringLiteral("NumeroReporte")).isNull()) {
            const QVariant id =
                buscar(QStringLiteral("select NumREgistro from reportes where Numero = :n"));
            if (!id.isNull())
                t->setValue(QStringLiteral("NumeroReporte"), id);
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

// Stores each grid's pending line in turn and stops at the first refusal. A grid pointer is null
// until crearEdicion has run.
bool TFormViajes::grabarDetalles() {
    for (RejillaEdicion *r : {m_autopistas, m_combustible, m_otros})
        if (r && !r->grabar())
            return false;
    return true;
}

void TFormViajes::calcularResultado() {
    mostrarPagina(Pagina::Edicion);
    // The result is computed from what is stored.
    if (!grabarDetalles() || !grabar() || tabla()->isEmpty())
        return;
    try {
        // The result is computed for the stored row with this rowId.
        const CalculoViaje c = ResultadoViaje(datos()).calcularFila(tabla()->rowId());
        if (!c.correcto()) {
            msInfo(c.mensaje);
            (c.foco == QLatin1String("FechaLlegada") ? m_llegada : m_salida)->setFocus();
            return;
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // Reached after a successful computation and also after a store error, so the shown fields
    // reload from the table.
    tabla()->refresh();
}

void TFormViajes::recalcularTodos() {
    if (!grabarDetalles())
        return;
    // Filters are removed so the recalculation starts from the first of all trips. If the trip is
    // still in edit state afterwards, nothing runs.
    quitarFiltros();
    if (tabla()->isEditing())
        return;
    tabla()->first();
    RecalcularViajes recalcular(datos());
    // The progress window opens on position 1 with the total count, so a run with no trips never
    // shows it.
    recalcular.progreso = [](int posicion, int total) {
        if (posicion == 1)
            Progreso::mostrar(QStringLiteral("Recalculando viajes..."), total);
        Progreso::posicion(posicion);
    };
    // Each failing trip shows its message and the run goes on; the first argument is ignored.
    recalcular.alFallar = [](const QString &, const QString &mensaje) { msInfo(mensaje); };
    try {
        recalcular.ejecutar();
        Progreso::cerrar();
        msInfo(QStringLiteral("El proceso ha finalizado correctamente."));
    } catch (const StoreError &e) {
        Progreso::cerrar();
        msError(e.message());
    }
    tabla()->refresh();
}

void TFormViajes::eliminarRegistro() {
    // The deletion itself is left to EliminarViaje, working on the shared connection and this
    // window's trip table.
    EliminarViaje::ejecutar(*TDatos::instancia()->db, *tabla());
}

// Does nothing when the window has no chart page. Otherwise it adds four radio buttons whose ids
// are the indexes into kSeries.
void TFormViajes::prepararGrafico() {
    PaginaGrafico *g = grafico();
    if (!g)
        return;
    m_series = new QButtonGroup(this);
    auto *caja = new QWidget(g);
    auto *capa = new QHBoxLayout(caja);
    capa->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromUtf8(kSeries[i].radio), caja);
        radio->setObjectName(QStringLiteral("RadioSerie%1").arg(i));
        m_series->addButton(radio, i);
        capa->addWidget(radio);
    }
    g->agregarControl(caja);
    connect(m_series, &QButtonGroup::idClicked, this, &TFormViajes::elegirGrafico);
    const QList<QPair<const char *, const char *>> botones = {
        {"BActualizar", "&Act. gráfico"},
        {"BImprimirVertical", "&Vertical"},
        {"BImprimirHorizontal", "&Horizontal"}};
    // These buttons belong to the chart page and are looked up by name; any that is not found
    // keeps its text.
    for (const auto &[nombre, texto] : botones)
        if (auto *b = g->findChild<QPushButton *>(QString::fromLatin1(nombre)))
            b->setText(QString::fromUtf8(texto));
}

void TFormViajes::elegirGrafico(int serie) {
    PaginaGrafico *g = grafico();
    // The id range matches the four entries of kSeries.
    if (!g || serie < 0 || serie > 3)
        return;
    const SerieViaje &s = kSeries[serie];
    QString eje = QString::fromUtf8(s.eje);
    // With the currency setting "EUR", "Beneficio (%M)" becomes "Beneficio (EUR)". Without
    // ValoresPrincipales the placeholder becomes empty.
    eje.replace(QStringLiteral("%M"), ValoresPrincipales::instancia()
                                          ? ValoresPrincipales::instancia()->ajustes.moneda
                                          : QString());
    g->setSeries({SerieGrafico{QString::fromUtf8(s.serie), QString::fromLatin1(s.campo), {}}});
    g->setLineasTitulo({QString::fromUtf8(s.titulo)});
    g->setTituloEjeValores(eje);
    g->actualizar();
}

QString TFormViajes::consultaListado() const {
    // One row without a line heads each group, so the three groups print even when empty.
    // The liters column is typed in the first branch: the server takes a union's types from it.
    return QStringLiteral(
        "select 1 as Grupo, 1 as Linea, Autopista as Texto, Tramo as Tramo, cast(NULL as real) as "
        "Litros, "
        "Importe from gasautop where NumViaje = :n\n"
        "union all select 2, 1, Concepto, NULL, NULL, Importe from gasviaje where NumViaje = :n\n"
        "union all select 3, 1, Lugar, NULL, Litros, Importe from gascombu where NumViaje = :n\n"
        "union all select 1, 0, NULL, NULL, NULL, NULL\n"
        "union all select 2, 0, NULL, NULL, NULL, NULL\n"
        "union all select 3, 0, NULL, NULL, NULL, NULL\n"
        "order by 1, 2");
}

Listado TFormViajes::listado() {
    Table *t = tabla();
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE VIAJE");
    l.orientacion = QPageLayout::Portrait;
    using V = Listado::Valor;
    // The format used for the three kilometre fields of the header block.
    const QString kKm = QStringLiteral("###,###,###,##0.00;-###,###,###,##0");
    auto texto = [t](const char *campo, const QString &formato = QString()) {
        const QString c = QString::fromLatin1(campo);
        return textoCampo(t->value(c), t->fieldInfo(c).type, formato);
    };
    QString nombre, apellidos;
    {
        // Both sides of the comparison go through IdentityNumber::sqlKey, so the driver is matched
        // on that key form rather than on the raw stored text. With no match, both name fields
        // stay empty.
        Query q(TDatos::instancia()->db);
        q.setSql(QStringLiteral("select Nombre, Apellidos from Camioner where %1 = %2")
                     .arg(IdentityNumber::sqlKey(QStringLiteral("CIF")),
                          IdentityNumber::sqlKey(QStringLiteral(":c"))));
        q.setParam(QStringLiteral("c"), t->value(QStringLiteral("CondCIF")));
        q.open();
        if (!q.isEmpty()) {
            nombre = q.value(QStringLiteral("Nombre")).toString();
            apellidos = q.value(QStringLiteral("Apellidos")).toString();
        }
    }
    const QList<QPair<QString, QString>> datosViaje = {
        {QStringLiteral("Nº Viaje:"), texto("NumViaje")},
        {QStringLiteral("Origen:"), texto("Origen")},
        {QStringLiteral("Destino:"), texto("Destino")},
        {QStringLiteral("Camionero   Nombre:"), nombre},
        {QStringLiteral("Apellidos:"), apellidos},
        {QStringLiteral("F. Salida:"), texto("FechaSalida")},
        {QStringLiteral("F. Llegada:"), texto("FechaLlegada")},
        {QStringLiteral("Km. Salida:"), texto("Kmsalida", kKm)},
        {QStringLiteral("Km. llegada:"), texto("Kmllegada", kKm)},
        {QStringLiteral("Km. Totales:"), texto("KmtTotales", kKm)},
        {QStringLiteral("Tola Días:"), texto("NumDias")},
        {QStringLiteral("Camión   Tractor:"), texto("MatricTractor")},
        {QStringLiteral("Remolque:"), texto("MatricRemolque")},
        {QStringLiteral("Ingresos:"), texto("TotalIngresos", Formato::kMoneda)},
        {QStringLiteral("Gastos:"), texto("TotalGastos", Formato::kMoneda)},
        {QStringLiteral("Beneficio:"), texto("Beneficios", Formato::kMoneda)},
        {QStringLiteral("Consumo:"), texto("Consumo", kDosDecimales) + QStringLiteral(" /100 Km.")},
        {QStringLiteral("Precio Km:"), texto("PrecioKm", Formato::kMoneda)},
    };
    l.anadirDatos(datosViaje);
    // The numbers are the columns' relative widths: 3, 2, 1 and 1.2.
    l.anadirColumna(QStringLiteral("Autopista / Gasto / Lugar"),
                    V::deCampo(QStringLiteral("Texto")), 3);
    l.anadirColumna(QStringLiteral("Tramo"), V::deCampo(QStringLiteral("Tramo")), 2);
    l.anadirColumna(QStringLiteral("Litros"), V::deCampo(QStringLiteral("Litros"), kDosDecimales),
                    1, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Importe"),
                    V::deCampo(QStringLiteral("Importe"), Formato::kMoneda), 1.2, Qt::AlignRight);
    Listado::Grupo grupo;
    grupo.clave = V::deCampo(QStringLiteral("Grupo"));
    Listado::Bloque cabecera;
    // Groups 1 and 2 have their own titles; any other value, which here means 3, is the fuel
    // group.
    cabecera.texto = V::de([](const DataSet &d) -> QString {
        switch (d.value(QStringLiteral("Grupo")).toInt()) {
        case 1:
            return QStringLiteral("GASTOS DE AUTOPISTA:");
        case 2:
            return QStringLiteral("OTROS GASTOS DEL VIAJE:");
        default:
            return QStringLiteral("GASTOS DE COMBUSTIBLE:");
        }
    });
    cabecera.rect = QRectF(0, 0, 120, 6);
    cabecera.negrita = true;
    grupo.cabecera << cabecera;
    // Each group's footer adds up Importe. The Linea 0 row carries a NULL amount.
    grupo.pie << Listado::LineaResumen::conTotal(
        QStringLiteral("Total:"), Listado::Total::suma(QStringLiteral("Importe")), 3);
    l.grupos << grupo;
    // Only Linea 1 rows print as lines. The Linea 0 rows just open their group, which is how an
    // empty group still gets its header and total.
    l.esLinea = [](const DataSet &d) { return d.value(QStringLiteral("Linea")).toInt() == 1; };
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    // The footer shows the company setting as "code - name", or nothing without
    // ValoresPrincipales.
    l.pie.empresa =
        v ? QStringLiteral("%1 - %2").arg(v->ajustes.codigo).arg(v->ajustes.nombre) : QString();
    return l;
}

void TFormViajes::imprimir() {
    // The lines and the trip are stored before printing, so the listing matches the database. An
    // empty table prints nothing.
    if (!grabarDetalles() || !grabar() || tabla()->isEmpty())
        return;
    Query lineas(TDatos::instancia()->db);
    lineas.setSql(consultaListado());
    // The lines are those of the trip under the cursor, matched by its NumViaje.
    lineas.setParam(QStringLiteral("n"), tabla()->value(QStringLiteral("NumViaje")));
    try {
        lineas.open();
        MotorListado motor(listado(), &lineas);
        motor.previsualizarSegunAjustes(this);
    } catch (const StoreError &e) {
        msError(e.message());
    }
}
