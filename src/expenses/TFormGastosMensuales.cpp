/*
 * Shows the monthly totals of each truck stored in gastomes.DB and lets the user add them, correct
 * their figures in the grid, filter them by plate or by month and year, sort, print, export them
 * to Excel and chart one truck's year. `declaracion()` describes the pages, commands, toolbar,
 * grid columns, filter and orders that the `VentanaRegistro` base builds. The constructor then
 * adds the calculated fields and puts extra controls into the pages the base made, finding them by
 * object name. Adding a month goes through `CalculoGastosMensuales` on the table's connection,
 * then refreshes the table. `TformSeleccionCamionesGastosMensuales` is a modal dialog that lists
 * every truck and runs the same calculation for the selected ones, for one month and year.
 */
#include "expenses/TFormGastosMensuales.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/FiltroAcumulado.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/ModeloRegistros.h"
#include "common/Programa.h"
#include "common/Progreso.h"
#include "common/Utilidades.h"
#include "expenses/GastosMensuales.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Columns for choosing a truck; the plate is the key, passed separately wherever this list is
// used. The edit page, the plate filter and the chart box all share it.
const QList<ColumnaRejilla> kColumnasCamion = {
    {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
    {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
    {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}};

// Columns for choosing a driver; `crearEdicion` makes the CIF field the key, shown here under the
// caption "NIF".
const QList<ColumnaRejilla> kColumnasCamionero = {
    {QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 160},
    {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 120},
    {QStringLiteral("CIF"), QStringLiteral("NIF"), 90}};

// "Enero" ... "Diciembre", as the filter and the selection window offer them.
QStringList mesesMinusculas() {
    // Keeps each name's first character and lowers the rest, so a name such as "MARZO" would
    // become "Marzo".
    QStringList m;
    for (const QString &n : GastosMensuales::nombresMeses())
        m << n.left(1) + n.mid(1).toLower();
    return m;
}

// Both ends are included: `anos(1996, 2040)` gives 45 entries. When `desde` is greater than
// `hasta`, the list is empty.
QStringList anos(int desde, int hasta) {
    QStringList a;
    for (int i = desde; i <= hasta; ++i)
        a << QString::number(i);
    return a;
}

// The current year when the list has it; otherwise its last entry stays selected.
void elegirAnoActual(QComboBox *caja) {
    // `findText` gives -1 when the year is absent, and the last entry is chosen instead. On an
    // empty box, count - 1 is also -1, which leaves nothing selected.
    const int i = caja->findText(QString::number(QDate::currentDate().year()));
    caja->setCurrentIndex(i >= 0 ? i : caja->count() - 1);
}

// A year typed in an editable box, or 0.
int leerAno(const QString &texto) {
    // The text is trimmed before parsing, so " 2019 " gives 2019. Text that is not a number, "0"
    // or "12345" all give 0, which callers read as "no year".
    bool ok = false;
    const int ano = texto.trimmed().toInt(&ok);
    return ok && ano >= 1 && ano <= 9999 ? ano : 0;
}

// A money column: right-aligned, shown with `Formato::kMoneda` and 95 wide unless a width is
// given. The two flags match those the grid gives its Km and litres columns.
ColumnaRejilla dinero(const char *campo, const char *titulo, int ancho = 95) {
    return {QString::fromUtf8(campo),
            QString::fromUtf8(titulo),
            ancho,
            Qt::AlignRight | Qt::AlignVCenter,
            false,
            Formato::kMoneda,
            true};
}

// Shows a month number as its capitalised name.
class DelegadoMes : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The stored value is read as text and then as an integer, so a value that is not a number
    // reaches `nombreMes` as 0.
    QString displayText(const QVariant &valor, const QLocale &) const override {
        return GastosMensuales::nombreMes(valor.toString().toInt());
    }
};

// The figures typed in the list: "." stands for the decimal comma as in every amount box.
class DelegadoCifra : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Acts only on key presses in the line edit the delegate opened; every other object and event
    // goes to the base filter.
    bool eventFilter(QObject *obj, QEvent *e) override {
        auto *caja = qobject_cast<QLineEdit *>(obj);
        if (!caja || e->type() != QEvent::KeyPress)
            return QStyledItemDelegate::eventFilter(obj, e);
        auto *k = static_cast<QKeyEvent *>(e);
        // `comaPorPunto` handles the key first; when it returns true the key is consumed.
        if (comaPorPunto(caja, k))
            return true;
        // Storing the value reads the list again; done once the key is over, so the Enter that
        // ends the correction does not also reach the list (where it opens the other page).
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The editor can be destroyed before the zero-delay timer fires, so it is held by
            // `QPointer` and checked before use. It is checked again after `commitData`, because
            // storing reads the list again and that can remove the editor.
            QPointer<QLineEdit> editor(caja);
            QTimer::singleShot(0, this, [this, editor] {
                if (!editor)
                    return;
                Q_EMIT commitData(editor);
                if (editor)
                    Q_EMIT closeEditor(editor);
            });
            // Consuming the Enter here keeps both the base delegate and the view from acting on
            // it.
            return true;
        }
        return QStyledItemDelegate::eventFilter(obj, e);
    }
};

// A list box of the window starts empty and keeps what the user chose when its list is read
// again (the box itself would select the first row).
void mantenerEleccion(ListaBusqueda *caja) {
    // Index changes count as the user's choice only outside a reload; during a reload, "elegido"
    // keeps the key chosen before it.
    QObject::connect(caja, &QComboBox::currentIndexChanged, caja, [caja] {
        if (!caja->property("recargando").toBool())
            caja->setProperty("elegido", caja->valorClave());
    });
    // `activated` comes only from the user, so it always records the key, and it also clears a
    // reload flag that a reset may have left set.
    QObject::connect(caja, &QComboBox::activated, caja, [caja] {
        caja->setProperty("recargando", false);
        caja->setProperty("elegido", caja->valorClave());
    });
    // Whatever the box selects while its list is read again is not a choice.
    auto vigilar = [caja] {
        // The "vigilado" property remembers which model already has the reset hook. Calling this
        // again therefore adds no second connection, and a replaced model gets its own hook.
        QAbstractItemModel *m = caja->model();
        if (!m || caja->property("vigilado").value<QObject *>() == m)
            return;
        caja->setProperty("vigilado", QVariant::fromValue<QObject *>(m));
        // The reset signal arrives before the rows go, so the index changes that follow are all
        // marked as part of the reload.
        QObject::connect(m, &QAbstractItemModel::modelAboutToBeReset, caja,
                         [caja] { caja->setProperty("recargando", true); });
    };
    // Hooks the model the box has now; the reload handler below calls this again in case the
    // reload replaced the model.
    vigilar();
    QObject::connect(caja, &ListaBusqueda::listaRecargada, caja, [caja, vigilar] {
        // The remembered key is put back while the flag is still set, so the index change this
        // causes does not overwrite "elegido". An invalid key, as `abrirTablas` leaves it, keeps
        // the box empty.
        caja->setValorClave(caja->property("elegido"));
        caja->setProperty("recargando", false);
        vigilar();
    });
}

} // namespace

// Static description handed to the base constructor. `TDatos` may be absent at this point, in
// which case the plate filter gets no table.
DeclaracionVentana TFormGastosMensuales::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormGastosMensuales");
    v.titulo = QStringLiteral("Totales gastos e ingresos mensuales de camiones");
    v.tabla = QStringLiteral("gastomes.DB");
    // The pages in tab order. The edit page is titled "Añadir Nuevo", and the search page is used
    // for sorting.
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Edicion, QStringLiteral("  Añadir Nuevo   ")},
                 {Pagina::Filtrar, tituloPestana("Filtrar")},
                 {Pagina::Buscar, tituloPestana("Ordenar")},
                 {Pagina::Graficos, tituloPestana("Gráficos")}};
    // The standard search command is reused as "Ordenar". It is renamed "ActOrdenar" so the
    // toolbar list below can name it.
    DeclComando ordenar = comandoEstandar(Comando::Buscar, QStringLiteral("Ordenar lista"));
    ordenar.nombre = QStringLiteral("ActOrdenar");
    ordenar.titulo = QStringLiteral("Ordenar");
    v.comandos = {
        comandoEstandar(Comando::Lista, QStringLiteral("Lista")),
        {Comando::Nuevo, QStringLiteral("ActNuevo"), QStringLiteral("Nuevo"),
         QStringLiteral("Añade un nuevo gasto mensual")},
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar gastos existentes")),
        ordenar,
        comandoEstandar(Comando::Graficos, QStringLiteral("Gráficos de decisión")),
        comandoEstandar(
            Comando::Imprimir,
            QStringLiteral("Imprime el listado de gastos mensuales según el filtro aplicado")),
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        {Comando::Eliminar, QStringLiteral("ActEliminar"), QStringLiteral("Eliminar"),
         QStringLiteral("Elimina la línea actual")},
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    // The "Pasar a Excel" action, on Ctrl+D; the constructor connects it to the no-argument
    // `pasarAExcel`.
    v.extras = {{QStringLiteral("ActExcel"),
                 QStringLiteral("Pasar a Excel"),
                 QStringLiteral("Pasa los gastos mensuales a un fichero Excel"),
                 QKeySequence(Qt::CTRL | Qt::Key_D),
                 {},
                 false}};
    // The toolbar is given by action names in display order; `v.fichero` takes the same list.
    v.barra = {QStringLiteral("ActLista"),         QStringLiteral("ActNuevo"),
               QStringLiteral("ActFiltrar"),       QStringLiteral("ActOrdenar"),
               QStringLiteral("ActGraficos"),      QStringLiteral("-"),
               QStringLiteral("ActQuitarFiltros"), QStringLiteral("ActPrevisualizar"),
               QStringLiteral("ActExcel"),         QStringLiteral("-"),
               QStringLiteral("ActEliminar"),      QStringLiteral("-"),
               QStringLiteral("ActCerrar")};
    v.fichero = v.barra;
    v.etiquetaBuscar = QStringLiteral("Mes a &buscar:");
    // The order of these columns matters: the constructor puts the month delegate on column 1,
    // which must stay "Mes". `permitirCorreccion` makes every column except the plate, month and
    // year editable.
    v.columnas = {
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
        // The month by name (the calculated LMes): the grid reads stored fields only.
        {QStringLiteral("Mes"), QStringLiteral("Mes"), 90},
        {QStringLiteral("Ano"), QStringLiteral("Año"), 45},
        dinero("TotalGastos", "Total Gastos"),
        dinero("TotalIngresos", "Total Ingresos"),
        dinero("BeneficioToal", "Beneficio Total"),
        dinero("Sueldo", "Sueldo camionero"),
        {QStringLiteral("TotalKm"), QStringLiteral("Total Km"), 75,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kEntero, true},
        dinero("CosteKm", "Coste Km camionero"),
        dinero("TotalAutopistas", "Total Autopistas"),
        dinero("AEspaña", "A. España", 80),
        dinero("AFrancia", "A. Francia", 80),
        dinero("AITalia", "A. ITalia", 80),
        dinero("APortugal", "A. Portugal", 80),
        dinero("Tasas", "Tasas", 70),
        dinero("OtrasAutopistas", "Otras Autopistas", 80),
        {QStringLiteral("TotalLitros"), QStringLiteral("Litros Gasoil"), 75,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kEntero, true},
        dinero("Gasoil", "Importe Gasoil"),
        dinero("ConsumoMedio", "Consumo Medio", 70),
        dinero("Seguro", "Seguro", 80),
        dinero("GastosTallerMantenimiento", "Gastos Taller (Mant.)"),
        dinero("GastosTallerRoturas", "Gastos Taller (Rot.)"),
        dinero("Telefono", "Teléfono", 80),
        dinero("Impuestos", "Impuestos", 80),
        dinero("SeguridadSocial", "Seguridad Social"),
        dinero("OtrosGastos", "Otros Gastos"),
    };
    v.seccionRejilla = QStringLiteral("Tabla Gastos Mensuales");
    v.registro = QStringLiteral("gasto mensual");
    v.botonesEdicion = QList<DeclBoton>{};
    // The plate filter picks from the shared truck table, keyed on the plate.
    const DeclLista camiones{d ? d->TCamiones : nullptr, kColumnasCamion,
                             QStringLiteral("Matricula"), 25};
    DeclFiltro matricula{
        DeclFiltro::Lista, QStringLiteral("Matrícula:"), QStringLiteral("Matricula"),
        QStringLiteral("Filtrar gastos mensuales por matrícula de camión/remolque"), camiones};
    matricula.porClave = true;
    v.filtros = {matricula};
    v.tituloAcumular = QStringLiteral("&Acumular filtros");
    v.ayudaAcumular = QStringLiteral("Active esta casilla para enlazar un filtro con otro");
    // Each order gives a caption, its sort fields (month then year, or plate) and the search box
    // caption. The constructor's search searches by plate when the button "Orden1" is checked and
    // by month otherwise, so it must stay in step with this list's order.
    v.ordenes = {{QStringLiteral("Por año y &mes"), QStringLiteral("Mes;Ano"),
                  QStringLiteral("Mes a &buscar:")},
                 {QStringLiteral("Por m&atrícula"), QStringLiteral("Matricula"),
                  QStringLiteral("Matrícula a &buscar:")}};
    v.busquedaExacta = true;
    v.tituloOrdenarPor = QStringLiteral("Ordenar por");
    v.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el gasto actual.?");
    v.grabarAlCerrar = true;
    return v;
}

// Builds the window from `declaracion()`. The helper tables are created here but opened only in
// `abrirTablas`.
TFormGastosMensuales::TFormGastosMensuales(QWidget *parent)
    : VentanaRegistro(declaracion(), parent) {
    Connection *db = TDatos::instancia()->db;
    // The trucks, on index "MatriculaV", and the drivers, sorted by surname, feed the two boxes of
    // the edit page.
    m_camiones = new Table(db, QStringLiteral("camiones.DB"), this);
    m_camiones->setIndexName(QStringLiteral("MatriculaV"));
    m_camioneros = new Table(db, QStringLiteral("Camioner.DB"), this);
    m_camioneros->setIndexFieldNames(QStringLiteral("Apellidos"));
    // The chart's query; the chart's preparation step rewrites and reopens it before each chart.
    m_consultaGrafico = new Query(db, this);
    // LMes turns the stored month number into its name, for example 3 into the name of the third
    // month.
    tabla()->addCalcField(QStringLiteral("LMes"), FieldType::Text, 10, [](const DataSet &r) {
        return QVariant(GastosMensuales::nombreMes(r.value(QStringLiteral("Mes")).toInt()));
    });
    // GTallerTotal adds the two workshop figures, so 120.50 for upkeep plus 80 for breakdowns
    // gives 200.50. The printed list's "Taller" column sums it.
    tabla()->addCalcField(
        QStringLiteral("GTallerTotal"), FieldType::Money, 0, [](const DataSet &r) {
            return QVariant(r.value(QStringLiteral("GastosTallerMantenimiento")).toDouble() +
                            r.value(QStringLiteral("GastosTallerRoturas")).toDouble());
        });
    // "Ordenar" has no key of its own here.
    accion(Comando::Buscar)->setShortcut(QKeySequence());
    // `qOverload<>` picks the overload without a file name; the other one takes the file and
    // returns whether the export worked.
    connect(accion(QStringLiteral("ActExcel")), &QAction::triggered, this,
            qOverload<>(&TFormGastosMensuales::pasarAExcel));
    // Each of these looks up a page built by the base and does nothing when it is not there.
    crearFiltroMesAno();
    crearCamionSeleccionado();
    prepararGrafico();
    if (rejilla()) {
        // Column 1 is "Mes" in the declared columns.
        rejilla()->setItemDelegateForColumn(1, new DelegadoMes(rejilla()));
        permitirCorreccion();
    }
    // The search box looks for the typed key of the order chosen: the month, or the plate.
    auto *porMatricula = findChild<QRadioButton *>(QStringLiteral("Orden1"));
    // The handler is connected only when both the search box and the plate order button exist.
    if (auto *buscar = findChild<QLineEdit *>(QStringLiteral("TxtBuscar")); buscar && porMatricula)
        connect(buscar, &QLineEdit::textChanged, this, [this, porMatricula](const QString &texto) {
            // Empty text or a closed table leaves the current line where it is.
            if (texto.isEmpty() || !tabla()->isActive())
                return;
            try {
                tabla()->locate(porMatricula->isChecked() ? QStringLiteral("Matricula")
                                                          : QStringLiteral("Mes"),
                                texto);
            } catch (const StoreError &) {
                // A text the key cannot take leaves the current line.
            }
        });
}

// Opens the two helper tables and the shared truck table that the chart and the filter list use.
void TFormGastosMensuales::abrirTablas() {
    m_camiones->open();
    m_camioneros->open();
    TDatos::instancia()->TCamiones->open();
    // Nothing chosen until the user chooses: an unchosen box stops the line with its message.
    for (ListaBusqueda *caja : {m_camion, m_camionero})
        if (caja)
            caja->setValorClave(QVariant());
}

// Builds the "Añadir Nuevo" page: truck, driver, month and year, and the buttons that add one
// truck's month or open the dialog for several trucks.
QWidget *TFormGastosMensuales::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("AnadirNuevo"));
    m_camion = new ListaBusqueda(w);
    m_camion->setObjectName(QStringLiteral("TxtCamion"));
    m_camion->setToolTip(QStringLiteral("Seleccione el camión"));
    m_camion->setLista(m_camiones, kColumnasCamion, QStringLiteral("Matricula"), 25);
    m_camionero = new ListaBusqueda(w);
    m_camionero->setObjectName(QStringLiteral("TxtCamionero"));
    m_camionero->setLista(m_camioneros, kColumnasCamionero, QStringLiteral("CIF"), 20);
    // Called after `setLista`, so the hooks watch the model each box actually uses.
    mantenerEleccion(m_camion);
    mantenerEleccion(m_camionero);
    m_mes = new QComboBox(w);
    m_mes->setObjectName(QStringLiteral("CBMes"));
    m_mes->addItems(GastosMensuales::nombresMeses());
    // Months are indexed from 0, so March is index 2; `anadirTotalMensual` adds 1 back.
    m_mes->setCurrentIndex(QDate::currentDate().month() - 1);
    m_ano = new QComboBox(w);
    m_ano->setObjectName(QStringLiteral("CBAno"));
    // 1996 to 2040; when the current year is outside that range, the last year stays chosen.
    m_ano->addItems(anos(1996, 2040));
    elegirAnoActual(m_ano);

    auto *uno = new QPushButton(QStringLiteral("Añadir total mensual"), w);
    uno->setObjectName(QStringLiteral("BAnadir"));
    uno->setToolTip(
        QStringLiteral("Realiza los cálculos y añade el total mensual del camión seleccionado"));
    connect(uno, &QPushButton::clicked, this, &TFormGastosMensuales::anadirTotalMensual);
    auto *varios = new QPushButton(QStringLiteral("Añadir total varios camiones"), w);
    varios->setObjectName(QStringLiteral("BAnadirVarios"));
    varios->setToolTip(QStringLiteral("Calcula el total mensual de los camiones seleccionados"));
    connect(varios, &QPushButton::clicked, this, &TFormGastosMensuales::anadirVariosCamiones);

    auto *g = new QGridLayout;
    int fila = 0;
    // One row per box, each with a label whose buddy is that box, in rows 0 to 3.
    for (const auto &[texto, caja] : {std::pair<const char *, QWidget *>{"Camión:", m_camion},
                                      {"Camionero:", m_camionero},
                                      {"Mes:", m_mes},
                                      {"Año:", m_ano}}) {
        auto *l = new QLabel(QString::fromUtf8(texto), w);
        l->setBuddy(caja);
        g->addWidget(l, fila, 0);
        g->addWidget(caja, fila, 1);
        ++fila;
    }
    // Column 2 takes the spare width, so the boxes keep at least their minimum width of 260.
    g->setColumnMinimumWidth(1, 260);
    g->setColumnStretch(2, 1);
    auto *botones = new QHBoxLayout;
    botones->addWidget(uno);
    botones->addWidget(varios);
    botones->addStretch();
    auto *capa = new QVBoxLayout(w);
    capa->addLayout(g);
    capa->addLayout(botones);
    capa->addStretch();
    return w;
}

// Makes the figure columns of the grid editable in place. Nothing is done when the grid's model is
// not a `ModeloRegistros`.
void TFormGastosMensuales::permitirCorreccion() {
    auto *modelo = qobject_cast<ModeloRegistros *>(rejilla()->model());
    if (!modelo)
        return;
    // The truck, month and year say which line it is: only its figures are corrected.
    QStringList campos;
    // `i` is both the model column and the grid column, so each editable column gets its own
    // `DelegadoCifra`.
    for (int i = 0; i < modelo->columnas().size(); ++i) {
        const QString campo = modelo->columnas()[i].campo;
        // The plate, month and year say which line it is, so they stay read-only.
        if (campo == QLatin1String("Matricula") || campo == QLatin1String("LMes") ||
            campo == QLatin1String("Ano") || campo == QLatin1String("Mes"))
            continue;
        campos << campo;
        rejilla()->setItemDelegateForColumn(i, new DelegadoCifra(rejilla()));
    }
    // A value the model rejects is reported through `msError` with the model's text.
    modelo->permitirEdicion(campos, [](const QString &texto) { msError(texto); });
    // Typing any key or pressing the edit key starts editing the current cell.
    rejilla()->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
}

// Adds a bold label showing the current line's plate. It needs the list page's top layout to be a
// horizontal layout and returns without it.
void TFormGastosMensuales::crearCamionSeleccionado() {
    QWidget *pagina = findChild<QWidget *>(QStringLiteral("PaginaLista"));
    auto *capa = pagina ? qobject_cast<QVBoxLayout *>(pagina->layout()) : nullptr;
    auto *arriba =
        capa && capa->count() ? qobject_cast<QHBoxLayout *>(capa->itemAt(0)->layout()) : nullptr;
    if (!arriba)
        return;
    auto *etiqueta = new QLabel(QStringLiteral("Camión seleccionado:"), pagina);
    m_camionSeleccionado = new QLabel(pagina);
    m_camionSeleccionado->setObjectName(QStringLiteral("CamionSeleccionado"));
    QFont negrita = m_camionSeleccionado->font();
    negrita.setBold(true);
    m_camionSeleccionado->setFont(negrita);
    // The minimum width is the width of ten "M"s, so a plate of that length fits without shifting
    // the buttons.
    m_camionSeleccionado->setMinimumWidth(
        m_camionSeleccionado->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMMMM")));
    // Between the navigator and the "Nuevo"/"Eliminar" buttons.
    arriba->insertWidget(1, etiqueta);
    arriba->insertWidget(2, m_camionSeleccionado);
    // Shows the plate of the current line, or clears the label when the table is closed or empty.
    const auto seguir = [this] {
        const bool hay = tabla()->isActive() && !tabla()->isEmpty();
        m_camionSeleccionado->setText(hay ? tabla()->value(QStringLiteral("Matricula")).toString()
                                          : QString());
    };
    // These are every dataset event after which the current line can change, so the label always
    // follows it.
    for (auto senal :
         {&DataSet::afterScroll, &DataSet::afterOpen, &DataSet::afterRefresh, &DataSet::afterClose,
          &DataSet::afterPost, &DataSet::afterDelete, &DataSet::afterCancel})
        connect(tabla(), senal, this, seguir);
}

// Adds a month-and-year panel at the top of the "Filtrar" page; without that page's vertical
// layout, nothing is added.
void TFormGastosMensuales::crearFiltroMesAno() {
    QWidget *pagina = findChild<QWidget *>(QStringLiteral("PaginaFiltrar"));
    auto *capa = pagina ? qobject_cast<QVBoxLayout *>(pagina->layout()) : nullptr;
    if (!capa)
        return;
    auto *panel = new QGroupBox(pagina);
    panel->setObjectName(QStringLiteral("PanelMesAno"));
    auto *h = new QHBoxLayout(panel);
    m_filtroMes = new QComboBox(panel);
    m_filtroMes->setObjectName(QStringLiteral("FiltroMes"));
    m_filtroMes->addItems(mesesMinusculas());
    // No month is chosen at first.
    m_filtroMes->setCurrentIndex(-1);
    m_filtroAno = new QComboBox(panel);
    m_filtroAno->setObjectName(QStringLiteral("FiltroAno"));
    // The year box is editable and lists 1996 to 2020; the current year is typed in as text even
    // when the list lacks it.
    m_filtroAno->setEditable(true);
    m_filtroAno->addItems(anos(1996, 2020));
    m_filtroAno->setEditText(QString::number(QDate::currentDate().year()));
    auto *boton = new QToolButton(panel);
    boton->setObjectName(QStringLiteral("BFiltroMesAno"));
    boton->setText(QStringLiteral("Filtrar"));
    boton->setToolTip(QStringLiteral("Filtrar gastos mensuales por mes y año"));
    connect(boton, &QToolButton::clicked, this, &TFormGastosMensuales::filtrarMesAno);
    h->addWidget(new QLabel(QStringLiteral("Mes:"), panel));
    h->addWidget(m_filtroMes, 1);
    h->addWidget(new QLabel(QStringLiteral("Año:"), panel));
    h->addWidget(m_filtroAno);
    h->addWidget(boton);
    capa->insertWidget(0, panel);
}

// Filters by the chosen month and the typed year at once. The current filter counts only when the
// table is filtered.
void TFormGastosMensuales::filtrarMesAno() {
    const QString actual = tabla()->filtered() ? tabla()->filter() : QString();
    // The month name is turned back into its number, so "Marzo" becomes "3".
    const QString mes = QString::number(GastosMensuales::numeroMes(m_filtroMes->currentText()));
    // The two conditions go together: after whatever was there when accumulating.
    const QString conMes =
        FiltroAcumulado::porValor(actual, acumular(), QStringLiteral("Mes"), mes);
    aplicarFiltro(
        FiltroAcumulado::porValor(conMes, true, QStringLiteral("Ano"), m_filtroAno->currentText()));
}

// "Nuevo" does not add a line; it opens the edit page with the truck box focused.
void TFormGastosMensuales::nuevo() {
    mostrarPagina(Pagina::Edicion);
    if (m_camion)
        m_camion->setFocus();
}

// Checks plate, driver, year and month in that order. The first one missing shows its message,
// gets the focus and stops the method.
void TFormGastosMensuales::anadirTotalMensual() {
    const QString matricula = m_camion->valorClave().toString();
    const QString cif = m_camionero->valorClave().toString();
    const struct {
        bool vacio;
        QWidget *caja;
        const char *texto;
    } comprobaciones[] = {
        {matricula.isEmpty(), m_camion, "Seleccione la matrícula."},
        {cif.isEmpty(), m_camionero, "Seleccione el camionero."},
        {m_ano->currentIndex() < 0, m_ano, "Seleccione el año."},
        {m_mes->currentIndex() < 0, m_mes, "Seleccione el mes."},
    };
    for (const auto &c : comprobaciones)
        if (c.vacio) {
            msInfo(QString::fromUtf8(c.texto));
            c.caja->setFocus();
            return;
        }
    LineaMensual linea;
    try {
        // The month index is turned back to 1-12, and the year is taken from the box text. On
        // `StoreError` the message is shown and the table is left as it was.
        linea =
            CalculoGastosMensuales(*tabla()->connection())
                .anadir(matricula, cif, m_mes->currentIndex() + 1, m_ano->currentText().toInt());
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // The refresh makes the new line visible, and `gotoRowId` makes it current before the list is
    // shown.
    tabla()->refresh();
    tabla()->gotoRowId(linea.numReg);
    mostrarPagina(Pagina::Lista);
}

// The dialog lives in its own scope, so it is destroyed before the refresh; lines it added appear
// only when the table is open.
void TFormGastosMensuales::anadirVariosCamiones() {
    {
        TformSeleccionCamionesGastosMensuales seleccion(this);
        seleccion.exec();
    }
    if (tabla()->isActive())
        tabla()->refresh();
}

// A landscape listing: plate, month number and year, then thirteen summed columns and the average
// consumption, with one summary line under them.
Listado TFormGastosMensuales::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE TOTALES MENSUALES DE CAMIONES");
    l.orientacion = QPageLayout::Landscape;
    l.pie.pagina = QStringLiteral("Página: %1");
    using V = Listado::Valor;
    using T = Listado::Total;
    // Masks with a positive and a negative section split by ";"; Km keeps two decimals and
    // consumption one.
    const QString kKm = QStringLiteral("###,###,###,##0.00;-###,###,###,##0");
    const QString kConsumo = QStringLiteral("###,###,###,##0.0;-###,###,###,##0");
    l.anadirColumna(QStringLiteral("Matrícula"), V::deCampo(QStringLiteral("Matricula")), 1.1);
    l.anadirColumna(QStringLiteral("Mes"), V::deCampo(QStringLiteral("Mes")), 0.5, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Año"), V::deCampo(QStringLiteral("Ano")), 0.6, Qt::AlignRight);
    const QList<QPair<QString, QString>> sumadas = {
        {QStringLiteral("Total gastos"), QStringLiteral("TotalGastos")},
        {QStringLiteral("Total Ingresos"), QStringLiteral("TotalIngresos")},
        {QStringLiteral("Beneficio total"), QStringLiteral("BeneficioToal")},
        {QStringLiteral("Total Autop."), QStringLiteral("TotalAutopistas")},
        {QStringLiteral("Seguridad S."), QStringLiteral("SeguridadSocial")},
        {QStringLiteral("Teléfono"), QStringLiteral("Telefono")},
        {QStringLiteral("Gasoil"), QStringLiteral("Gasoil")},
        {QStringLiteral("Taller"), QStringLiteral("GTallerTotal")},
        {QStringLiteral("Seguro"), QStringLiteral("Seguro")},
        {QStringLiteral("Impuestos"), QStringLiteral("Impuestos")},
        {QStringLiteral("Otros gast."), QStringLiteral("OtrosGastos")},
        {QStringLiteral("Km."), QStringLiteral("TotalKm")},
        {QStringLiteral("Litros"), QStringLiteral("TotalLitros")},
    };
    Listado::LineaResumen resumen;
    for (const auto &[titulo, campo] : sumadas) {
        const bool km = campo == QLatin1String("TotalKm") || campo == QLatin1String("TotalLitros");
        // The new column's index is taken before adding it, so each total sits under its own
        // column: "Total gastos" is column 3, and consumption ends up at 16.
        const int c = l.columnas.size();
        // Heads of one long word need the room to stay whole.
        const double ancho =
            titulo.startsWith(QLatin1String("Seguridad")) || titulo == QLatin1String("Impuestos")
                ? 1.3
                : 1;
        l.anadirColumna(titulo, V::deCampo(campo, km ? kKm : Formato::kMoneda), ancho,
                        Qt::AlignRight);
        // Every sum, money columns included, uses the Km mask.
        resumen.valores << Listado::ValorResumen{QString(), T::suma(campo, kKm), c};
    }
    const int consumo = l.columnas.size();
    l.anadirColumna(QStringLiteral("Cons."), V::deCampo(QStringLiteral("ConsumoMedio"), kConsumo),
                    0.75, Qt::AlignRight);
    resumen.valores << Listado::ValorResumen{
        QString(), T::media(QStringLiteral("ConsumoMedio"), kConsumo), consumo};
    l.resumen << resumen;
    return l;
}

// Nothing is printed while the table is closed.
void TFormGastosMensuales::imprimir() {
    if (!tabla()->isActive())
        return;
    previsualizarListado(listado());
}

// Exports the lines under the current filter to `fichero`, using the Excel template in the tables
// folder. Returns false, after a message, when the template is missing or the store fails.
bool TFormGastosMensuales::pasarAExcel(const QString &fichero) {
    const QString plantilla = GastosMensuales::plantillaExcel(Programa::carpetaTablas());
    if (!QFileInfo::exists(plantilla)) {
        msError(QStringLiteral("El fichero: \r\r") + QDir::toNativeSeparators(plantilla) +
                    QStringLiteral("\r\r no existe. Para que se pueda realizar este ") +
                    QStringLiteral("proceso debe existir dicho fichero."),
                QStringLiteral("No se encuentra fichero origen..."));
        return false;
    }
    const QString filtro = tabla()->filtered() ? tabla()->filter() : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bar starts with a total of 1, because the real count is known only once the export
    // reports its first line.
    Progreso::mostrar(QStringLiteral("Pasando los gastos mensuales a Excel..."), 1);
    try {
        exportarGastosMensuales(*tabla()->connection(), filtro, fichero, [](int hechos, int total) {
            // On the first line the bar is shown again with the real total, at least 1.
            if (hechos == 1)
                Progreso::mostrar(QStringLiteral("Pasando los gastos mensuales a Excel..."),
                                  qMax(total, 1));
            Progreso::posicion(hechos);
        });
    } catch (const StoreError &e) {
        // The bar and the wait cursor are undone on both the failure and the success path.
        Progreso::cerrar();
        QApplication::restoreOverrideCursor();
        msError(e.message());
        return false;
    }
    Progreso::cerrar();
    QApplication::restoreOverrideCursor();
    msInfo(QStringLiteral("El fichero ") + QDir::toNativeSeparators(fichero) +
           QStringLiteral(" se ha creado correctamente."));
    return true;
}

// Saves any pending change first and stops if that fails. An open table with no lines gets a
// message instead of an empty file.
void TFormGastosMensuales::pasarAExcel() {
    if (!grabar() || !tabla()->isActive())
        return;
    if (tabla()->isEmpty()) {
        msInfo(QStringLiteral("No hay gastos mensuales que pasar a Excel."));
        return;
    }
    QString fichero = QFileDialog::getSaveFileName(
        this, QStringLiteral("Guardar como"), QStringLiteral("Totales mensuales de camiones.xlsx"),
        QStringLiteral("Ficheros de Excel (*.xlsx);;Todos los ficheros (*)"));
    if (fichero.isEmpty())
        return;
    // A name with no suffix gets ".xlsx", so "Enero" becomes "Enero.xlsx", while "datos.csv" is
    // kept as it is.
    if (QFileInfo(fichero).suffix().isEmpty())
        fichero += QStringLiteral(".xlsx");
    pasarAExcel(fichero);
}

// Adds the truck, year and measure controls to the chart page and sets how the chart gets its
// data. Nothing is done when the chart page is missing.
void TFormGastosMensuales::prepararGrafico() {
    PaginaGrafico *g = grafico();
    if (!g)
        return;
    auto *w = new QWidget(g);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    m_camionGrafico = new ListaBusqueda(w);
    m_camionGrafico->setObjectName(QStringLiteral("GraficoCamion"));
    mantenerEleccion(m_camionGrafico);
    // The truck list is set only when `TDatos` exists, and it is loaded when the box is shown.
    if (TDatos::instancia())
        m_camionGrafico->setListaAlMostrar(TDatos::instancia()->TCamiones, kColumnasCamion,
                                           QStringLiteral("Matricula"), 25);
    m_anoGrafico = new QComboBox(w);
    m_anoGrafico->setObjectName(QStringLiteral("GraficoAno"));
    m_anoGrafico->addItems(anos(1996, 2040));
    elegirAnoActual(m_anoGrafico);
    auto *lCamion = new QLabel(QStringLiteral("C&amión:"), w);
    lCamion->setBuddy(m_camionGrafico);
    auto *lAno = new QLabel(QStringLiteral("Añ&o:"), w);
    lAno->setBuddy(m_anoGrafico);
    h->addWidget(lCamion);
    h->addWidget(m_camionGrafico);
    h->addWidget(lAno);
    h->addWidget(m_anoGrafico);
    auto *medidas = new QGroupBox(w);
    auto *hm = new QHBoxLayout(medidas);
    m_beneficio = new QRadioButton(QStringLiteral("&Beneficio"), medidas);
    m_consumo = new QRadioButton(QStringLiteral("&Consumo"), medidas);
    m_kilometros = new QRadioButton(QStringLiteral("&Kilómetros"), medidas);
    m_beneficio->setObjectName(QStringLiteral("RBBeneficio"));
    m_consumo->setObjectName(QStringLiteral("RBConsumo"));
    m_kilometros->setObjectName(QStringLiteral("RBKilometros"));
    // Kilómetros is the measure chosen at first. Clicking any measure redraws the chart.
    m_kilometros->setChecked(true);
    for (QRadioButton *r : {m_beneficio, m_consumo, m_kilometros}) {
        hm->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &TFormGastosMensuales::actualizarGrafico);
    }
    h->addWidget(medidas);
    g->agregarControl(w);

    g->setDatos(m_consultaGrafico);
    g->setCampoCategoria(QStringLiteral("Mes"));
    g->setFuenteFiltro({});
    g->setTituloEjeX(QStringLiteral("Mes"));
    g->setLeyendaVisible(false);
    g->set3D(true);
    g->setProporcional(false);
    // Runs before each drawing; returning false stops it. With no truck chosen, the user is told,
    // and the truck box gets the focus.
    g->setPreparacion([this] {
        const QString matricula = m_camionGrafico->valorClave().toString();
        if (matricula.isEmpty()) {
            msInfo(QStringLiteral("Debe seleccionar un camión y un año."));
            m_camionGrafico->setFocus();
            return false;
        }
        QString campo, titulo, serie, eje;
        if (m_beneficio->isChecked()) {
            campo = QStringLiteral("BeneficioToal");
            titulo = QStringLiteral("BENEFICIO MENSUAL DE UN CAMIÓN");
            serie = QStringLiteral("Beneficio Total");
            const ValoresPrincipales *v = ValoresPrincipales::instancia();
            // The axis title takes the currency from the main settings, or is left with empty
            // brackets when there are none.
            eje = QStringLiteral("Beneficio (") + (v ? v->ajustes.moneda : QString()) +
                  QStringLiteral(")");
        } else if (m_consumo->isChecked()) {
            campo = QStringLiteral("ConsumoMedio");
            titulo = QStringLiteral("CONSUMO MEDIO MENSUAL DE UN CAMIÓN");
            serie = QStringLiteral("Consumo");
            eje = QStringLiteral("Consumo (L/100 Km)");
        } else {
            campo = QStringLiteral("TotalKm");
            titulo = QStringLiteral("KILÓMETROS MENSUALES DE UN CAMIÓN");
            serie = QStringLiteral("Kilómetros");
            eje = QStringLiteral("Km.");
        }
        // Always the open company's lines, through the window's own query.
        m_consultaGrafico->close();
        // For Kilómetros and 2019 this reads Mes, Ano and TotalKm of the chosen plate for 2019, by
        // month.
        m_consultaGrafico->setSqlLines(
            {QStringLiteral("select Mes, Ano, ") + campo, QStringLiteral("from GastoMes"),
             QStringLiteral("where Matricula = :matricula and Ano = :ano"),
             QStringLiteral("order by Mes")});
        m_consultaGrafico->setParam(QStringLiteral("matricula"), matricula);
        m_consultaGrafico->setParam(QStringLiteral("ano"), m_anoGrafico->currentText().toInt());
        m_consultaGrafico->open();
        // One series, named for the measure, over the field just read.
        grafico()->setSeries({{serie, campo, {}}});
        grafico()->setTituloEjeValores(eje);
        grafico()->setLineasTitulo({titulo, QStringLiteral("Matrícula: ") + matricula,
                                    QStringLiteral("Año: ") + m_anoGrafico->currentText()});
        return true;
    });
}

// Redraws with the current choices; the preparation step checks the truck again.
void TFormGastosMensuales::actualizarGrafico() {
    if (grafico())
        grafico()->actualizar();
}

// The base decides first whether the window may close. Only an accepted close shuts the chart
// query and the two helper tables; the shared truck table stays open.
void TFormGastosMensuales::closeEvent(QCloseEvent *e) {
    VentanaRegistro::closeEvent(e);
    if (!e->isAccepted())
        return;
    m_consultaGrafico->close();
    m_camiones->close();
    m_camioneros->close();
}

// ---------------------------------------------------------------------------------------------

TformSeleccionCamionesGastosMensuales::TformSeleccionCamionesGastosMensuales(QWidget *parent)
    : QDialog(parent) {
    // Lists every truck so the user can select several, then calculates one month and year for all
    // of them.
    setObjectName(QStringLiteral("formSeleccionCamionesGastosMensuales"));
    setWindowTitle(QStringLiteral("Selección de camiones para calcular gastos mensuales..."));
    m_rejilla = new QTableWidget(this);
    m_rejilla->setObjectName(QStringLiteral("Rejilla"));
    m_rejilla->setColumnCount(3);
    m_rejilla->setHorizontalHeaderLabels(
        {QStringLiteral("Matrícula"), QStringLiteral("Descripción"), QStringLiteral("Tipo")});
    // Whole rows are selected, and Shift or Ctrl extends the selection, as the tooltip explains.
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->verticalHeader()->hide();
    m_rejilla->verticalHeader()->setDefaultSectionSize(m_rejilla->fontMetrics().height() + 6);
    m_rejilla->horizontalHeader()->setStretchLastSection(true);
    m_rejilla->setColumnWidth(0, 90);
    m_rejilla->setColumnWidth(1, 220);
    m_rejilla->setToolTip(QStringLiteral(
        "Pulse las teclas de cursor (arriba o abajo) manteniendo pulsada la tecla de mayúsculas"));
    // The filter lets "s" select rows one by one.
    m_rejilla->installEventFilter(this);
    try {
        // The cells are filled in the query's field order, which matches the header order: plate,
        // description, type. On `StoreError` the message is shown and the dialog opens with the
        // rows read so far.
        Query q(TDatos::instancia()->db);
        q.setSql(QStringLiteral("select Matricula, Descripcion, Tipo from camiones order by "
                                "Matricula"));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const int fila = m_rejilla->rowCount();
            m_rejilla->insertRow(fila);
            for (int c = 0; c < 3; ++c)
                m_rejilla->setItem(fila, c,
                                   new QTableWidgetItem(q.value(q.fieldNames().at(c)).toString()));
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // A double-click runs the calculation on the whole current selection, not only on the row
    // clicked.
    connect(m_rejilla, &QTableWidget::doubleClicked, this,
            &TformSeleccionCamionesGastosMensuales::realizarCalculo);

    m_mes = new QComboBox(this);
    m_mes->setObjectName(QStringLiteral("CBMes"));
    m_mes->addItems(mesesMinusculas());
    // Month and year both start empty, so the user must choose them before calculating.
    m_mes->setCurrentIndex(-1);
    m_ano = new QComboBox(this);
    m_ano->setObjectName(QStringLiteral("CBAno"));
    m_ano->setEditable(true);
    m_ano->addItems(anos(1996, 2020));
    m_ano->setCurrentIndex(-1);
    m_ano->setEditText(QString());

    auto *menu = new QMenu(this);
    // Each command becomes an action with a shortcut for the whole window, an entry in the grid's
    // context menu and a button that triggers it. Buttons are not auto-default, so Enter does not
    // press them.
    auto accion = [&](const char *nombre, const char *titulo, const char *ayuda, QKeySequence tecla,
                      auto metodo) {
        auto *a = new QAction(QString::fromUtf8(titulo), this);
        a->setObjectName(QString::fromLatin1(nombre));
        a->setToolTip(QString::fromUtf8(ayuda));
        a->setShortcut(tecla);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, metodo);
        auto *b = new QPushButton(a->text(), this);
        b->setObjectName(QStringLiteral("B") + a->objectName());
        b->setToolTip(a->toolTip());
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        return b;
    };
    auto *calcular = accion("ActRealizarCalculo", "Realizar cálculo",
                            "Realizar cálculo gastos mensuales", QKeySequence(Qt::CTRL | Qt::Key_A),
                            &TformSeleccionCamionesGastosMensuales::realizarCalculo);
    auto *todos =
        accion("ActSeleccionarTodos", "Seleccionar todos",
               "Selecciona todos los camiones de la lista", QKeySequence(Qt::CTRL | Qt::Key_T),
               &TformSeleccionCamionesGastosMensuales::seleccionarTodos);
    auto *quitar = accion("ActQuitarSeleccion", "Quitar selección", "Quita la selección",
                          QKeySequence(Qt::CTRL | Qt::Key_Q),
                          &TformSeleccionCamionesGastosMensuales::quitarSeleccion);
    // F12 closes the dialog as rejected.
    auto *cerrar = accion("ActCerrar", "Cerrar ventana", "Cierra esta ventana",
                          QKeySequence(Qt::Key_F12), &QDialog::reject);
    m_rejilla->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens where the user clicked; the point is taken in viewport coordinates.
    connect(m_rejilla, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(m_rejilla->viewport()->mapToGlobal(p)); });

    auto *arriba = new QHBoxLayout;
    auto *lMes = new QLabel(QStringLiteral("Mes:"), this);
    lMes->setBuddy(m_mes);
    auto *lAno = new QLabel(QStringLiteral("Año:"), this);
    lAno->setBuddy(m_ano);
    arriba->addWidget(lMes);
    arriba->addWidget(m_mes);
    arriba->addWidget(lAno);
    arriba->addWidget(m_ano);
    arriba->addStretch();
    auto *botones = new QHBoxLayout;
    for (QPushButton *b : {calcular, todos, quitar})
        botones->addWidget(b);
    botones->addStretch();
    botones->addWidget(cerrar);
    auto *capa = new QVBoxLayout(this);
    capa->addLayout(arriba);
    capa->addWidget(m_rejilla, 1);
    capa->addLayout(botones);
    resize(560, 460);
    m_mes->setFocus();
}

// "s" or "S" adds the current row to the selection without dropping the others. It then moves the
// current cell down without changing the selection, so repeated presses select consecutive rows.
bool TformSeleccionCamionesGastosMensuales::eventFilter(QObject *obj, QEvent *e) {
    if (obj == m_rejilla && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->text().compare(QStringLiteral("s"), Qt::CaseInsensitive) == 0) {
            const int fila = m_rejilla->currentRow();
            if (fila >= 0) {
                m_rejilla->selectionModel()->select(m_rejilla->model()->index(fila, 0),
                                                    QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
                if (fila + 1 < m_rejilla->rowCount())
                    m_rejilla->setCurrentCell(fila + 1, 0, QItemSelectionModel::NoUpdate);
            }
            // The key is consumed even with no current row, so it never reaches the grid.
            return true;
        }
    }
    return QDialog::eventFilter(obj, e);
}

// Selects every row, so the next calculation covers all trucks.
void TformSeleccionCamionesGastosMensuales::seleccionarTodos() {
    m_rejilla->selectAll();
}

void TformSeleccionCamionesGastosMensuales::quitarSeleccion() {
    m_rejilla->clearSelection();
}

// A month name that is not recognised gives 0, and so does an invalid year; either one stops the
// calculation with a message.
void TformSeleccionCamionesGastosMensuales::realizarCalculo() {
    const int mes = GastosMensuales::numeroMes(m_mes->currentText());
    const int ano = leerAno(m_ano->currentText());
    if (mes == 0 || ano == 0) {
        msInfo(QStringLiteral("Introduzca el mes y el año para el cálculo."));
        return;
    }
    QStringList matriculas;
    // The plate is read from column 0 of each selected row, in list order.
    for (int fila = 0; fila < m_rejilla->rowCount(); ++fila)
        if (m_rejilla->selectionModel()->isRowSelected(fila, QModelIndex()))
            matriculas << m_rejilla->item(fila, 0)->text();
    if (matriculas.isEmpty()) {
        msInfo(QStringLiteral("Debe seleccionar, al menos, un camión."));
        return;
    }
    // Nothing is calculated unless the user accepts the count, month and year shown.
    if (!msOK(QStringLiteral("Se van a añadir [") + QString::number(matriculas.size()) +
              QStringLiteral("] camiones para calcular los totales mensuales del mes: ") +
              m_mes->currentText() + QStringLiteral(" del año ") + m_ano->currentText().trimmed() +
              QStringLiteral("\r\r  · Pulse Aceptar para continuar.\r  · Pulse Cancelar para "
                             "anular el proceso.")))
        return;

    CalculoGastosMensuales calculo(*TDatos::instancia()->db);
    // The bar moves to each truck's index, and the text names the plate when one is given.
    calculo.progreso = [](int indice, const QString &matricula) {
        Progreso::posicion(indice);
        if (!matricula.isEmpty())
            Progreso::texto(QStringLiteral("Calculando gastos mensuales de: ") + matricula);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bar's total is the number of plates selected.
    Progreso::mostrar(QStringLiteral("Calculando gastos mensuales, espere por favor..."),
                      int(matriculas.size()));
    CalculoGastosMensuales::Resumen r;
    try {
        r = calculo.anadirVarios(matriculas, mes, ano);
    } catch (const StoreError &e) {
        Progreso::cerrar();
        QApplication::restoreOverrideCursor();
        msError(e.message() + QStringLiteral("\r\rNo se ha añadido ningún total mensual."));
        return;
    }
    Progreso::cerrar();
    QApplication::restoreOverrideCursor();
    // With no failures, the message reports the count selected; otherwise it reports the number of
    // failures.
    if (r.fallidos.isEmpty())
        msInfo(QStringLiteral("Se han añadido ") + QString::number(r.seleccionados) +
               QStringLiteral(" al cálculo correctamente."));
    else
        msError(QStringLiteral("Se han producido ") + QString::number(r.fallidos.size()) +
                QStringLiteral(" en el cálculo. Compruebe la matrícula el el camionero ") +
                QStringLiteral("asignado a los camiones."));
}
