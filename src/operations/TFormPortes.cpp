/*
 * Builds the haul record window from a declaration, and adds the logic that ties each haul to its
 * trip and its report. declaracion() describes the pages, commands, grid columns, filters,
 * searches, sort orders, chart, total and two extra actions, and the VentanaRegistro base turns
 * that description into the window. crearEdicion() builds the edit page, bound to the same data
 * source. Storing or deleting a haul runs sincronizarViaje(), which offers each trip change that
 * SincronizacionViaje finds. pasarAViaje() and anadirReporte() store the haul before acting on it,
 * and m_anadiendoReporte keeps the report step from starting the trip sync.
 */
#include "operations/TFormPortes.h"

#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Listado.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "operations/ColumnasBusqueda.h"
#include "operations/PorteViaje.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace {
// Dereferences the shared data module without a check, so it is only used where the tables are
// needed; declaracion() reads the instance itself and tolerates a null one.
TDatos &datos() {
    return *TDatos::instancia();
}

} // namespace

// Static, because the constructor passes its result to the base class before this object exists;
// nothing in it may depend on the window.
DeclaracionVentana TFormPortes::declaracion() {
    TDatos *d = TDatos::instancia();
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormPortes");
    v.titulo = QStringLiteral("Portes");
    v.tabla = QStringLiteral("portes.DB");
    v.paginas = {{Pagina::Lista, QStringLiteral("Lista")},
                 {Pagina::Edicion, QStringLiteral("Edición")},
                 {Pagina::Filtrar, QStringLiteral("Filtrar")},
                 {Pagina::Buscar, QStringLiteral("Buscar/Ordenar")},
                 {Pagina::Graficos, QStringLiteral("Gráficos")}};
    // Each entry's object name is what accion() looks up later, so ActNuevoPorte and
    // ActEliminarPorte are the names other code must use for these two commands.
    v.comandos = {
        comandoEstandar(Comando::Lista,
                        QStringLiteral("Listado de portes según el filtro aplicado")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar portes")),
        comandoEstandar(Comando::Filtrar, QStringLiteral("Filtrar portes")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar portes")),
        comandoEstandar(Comando::Graficos, QStringLiteral("Gráficos de decisión")),
        comandoEstandar(Comando::QuitarFiltros, QStringLiteral("Quita todos los filtros")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el listado de portes")),
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
        {Comando::Nuevo, QStringLiteral("ActNuevoPorte"), QStringLiteral("Nuevo porte"),
         QStringLiteral("Añade un nuevo porte")},
        {Comando::Eliminar, QStringLiteral("ActEliminarPorte"), QStringLiteral("Eliminar porte"),
         QStringLiteral("Elimina el porte actual")},
    };
    // The Precio entry is the only one with a money format, and the only one whose trailing flag
    // is set; Observaciones has its own flag set and is aligned left.
    v.columnas = {
        {QStringLiteral("ID"), QStringLiteral("ID"), 45},
        {QStringLiteral("Numero"), QStringLiteral("Número"), 75},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 75},
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 75},
        {QStringLiteral("Transportista"), QStringLiteral("Cliente"), 180},
        {QStringLiteral("Carga"), QStringLiteral("Carga"), 120},
        {QStringLiteral("Descarga"), QStringLiteral("Descarga"), 120},
        {QStringLiteral("Precio"), QStringLiteral("Precio"), 90, Qt::AlignRight | Qt::AlignVCenter,
         false, Formato::kMoneda, true},
        {QStringLiteral("Facturado"), QStringLiteral("Fa"), 28},
        {QStringLiteral("Pagado"), QStringLiteral("Pa"), 28},
        {QStringLiteral("Reportado"), QStringLiteral("Re"), 28},
        {QStringLiteral("Observaciones"), QStringLiteral("Observaciones"), 100, Qt::AlignLeft,
         true},
    };
    v.seccionRejilla = QStringLiteral("Tabla Portes");
    v.ayudaRejilla = QStringLiteral("Haga doble click sobre el porte que desee editar");
    v.registro = QStringLiteral("porte");
    v.ayudaValidar = QStringLiteral("Validar porte");

    // With no data module the list tables are null, so the declaration can still be built; the
    // lists then have nothing to show.
    const DeclLista camiones{d ? d->TCamiones : nullptr, kColumnasCamion,
                             QStringLiteral("Matricula"), 10};
    const DeclLista clientes{d ? d->TClientes : nullptr, kColumnasCliente,
                             QStringLiteral("Apellidos"), 15};
    // The one lugares list backs both the Carga and Descarga filters, so both offer the same
    // places.
    const DeclLista lugares{d ? d->TLugar : nullptr, kColumnasLugar, QStringLiteral("Lugar"), 20};
    // Each filter names a field of portes.DB; the Periodo entry reuses Fecha and adds a second
    // label, Hasta fecha:, for the end of the range.
    v.filtros = {
        {DeclFiltro::SiNo, QStringLiteral("Pagado:"), QStringLiteral("Pagado"),
         QStringLiteral("Muestra todos los portes pagados sí/no")},
        {DeclFiltro::SiNo, QStringLiteral("Facturado:"), QStringLiteral("Facturado"),
         QStringLiteral("Muestra todos los portes facturados sí/no")},
        {DeclFiltro::SiNo, QStringLiteral("Reportado:"), QStringLiteral("Reportado"),
         QStringLiteral("Muestra todos los portes reportados sí/no")},
        {DeclFiltro::Lista, QStringLiteral("Matrícula:"), QStringLiteral("Matricula"),
         QStringLiteral("Muestra todos los portes con la matrícula seleccionada"), camiones},
        {DeclFiltro::Lista, QStringLiteral("Cliente:"), QStringLiteral("Transportista"),
         QStringLiteral("Muestra todos los portes del cliente seleccionado"), clientes},
        {DeclFiltro::Lista, QStringLiteral("Carga:"), QStringLiteral("Carga"),
         QStringLiteral("Muestra todos los portes con el lugar de carga seleccionado"), lugares},
        {DeclFiltro::Lista, QStringLiteral("Descarga:"), QStringLiteral("Descarga"),
         QStringLiteral("Muestra todos los portes con el lugar de descarga seleccionado"), lugares},
        {DeclFiltro::Fecha, QStringLiteral("Fecha:"), QStringLiteral("Fecha"),
         QStringLiteral("Muestra todos los portes con la fecha introducida")},
        {DeclFiltro::Periodo,
         QStringLiteral("Desde fecha:"),
         QStringLiteral("Fecha"),
         QStringLiteral("Muestra todos los portes del período seleccionado"),
         {},
         false,
         QStringLiteral("Hasta fecha:")},
    };
    v.tituloMostrarTotal = QStringLiteral("Mostrar total directamente");
    v.ayudaAcumular = QStringLiteral("Active esta casilla para enlazar un filtro con otro");
    v.ayudaMostrarTotal =
        QStringLiteral("Verifique esta casilla para mostrar el importe total al filtrar");
    // Only the Lista search carries a list, the camiones one; the Mascara search uses the search
    // mask for numbers instead.
    v.busquedas = {
        {DeclBusqueda::Mascara, QStringLiteral("Número:"), QStringLiteral("Numero"),
         QStringLiteral("Busca un número de porte"),
         QStringLiteral("No se ha encontrado ningún porte con ese número."),
         Mascaras::NumeroBusqueda},
        {DeclBusqueda::Fecha, QStringLiteral("Fecha:"), QStringLiteral("Fecha"),
         QStringLiteral("Busca una fecha en un porte"),
         QStringLiteral("No se ha encontrado ningún porte con esa fecha.")},
        {DeclBusqueda::Lista, QStringLiteral("Matrícula:"), QStringLiteral("Matricula"),
         QStringLiteral("Busca una matrícula en un porte"),
         QStringLiteral("No se ha encontrado ningún porte con esa matrícula."), QString(),
         camiones},
    };
    v.ordenes = {
        {QStringLiteral("Número de porte"), QStringLiteral("Numero"),
         QStringLiteral("Nº a buscar:")},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), QStringLiteral("Fecha a buscar:")},
        {QStringLiteral("Cliente"), QStringLiteral("Transportista"),
         QStringLiteral("Cliente a buscar:")},
        {QStringLiteral("Camión"), QStringLiteral("Matricula"),
         QStringLiteral("Matrícula a buscar:")},
        {QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("ID a buscar:")},
    };
    v.grafico = DeclGrafico{QStringLiteral("Fecha"),
                            {SerieGrafico{QStringLiteral("Importe"), QStringLiteral("Precio"), {}}},
                            QStringLiteral("IMPORTE DE PORTES"),
                            QStringLiteral("Día")};
    // The total runs this query and adds up Precio; when filters are applied it follows them only
    // as far as the base class applies them.
    v.total = DeclTotal::importe(QStringLiteral("select *\nfrom portes"), QStringLiteral("Precio"));
    v.textoClaveDuplicada =
        QStringLiteral("El número de porte ya existe, cámbielo y vuelva a intentarlo.");
    v.preguntaEliminar = QStringLiteral("¿Está seguro que desea ELIMINAR el porte actual?.");
    // The object names here must match the ones the constructor connects, or accion() finds
    // nothing to connect; Ctrl+D adds a report and Ctrl+J passes the haul to a trip.
    v.extras = {
        {QStringLiteral("ActAnadirReporte"),
         QStringLiteral("Anadir reporte"),
         QStringLiteral("Añade un reporte con la fecha y matrícula del porte actual"),
         QKeySequence(Qt::CTRL | Qt::Key_D),
         {}},
        {QStringLiteral("ActPasarViaje"),
         QStringLiteral("Pasar a viaje"),
         QStringLiteral("Añade un viaje con los datos del porte actual"),
         QKeySequence(Qt::CTRL | Qt::Key_J),
         {}},
    };
    return v;
}

TFormPortes::TFormPortes(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    connect(accion(QStringLiteral("ActAnadirReporte")), &QAction::triggered, this,
            &TFormPortes::anadirReporte);
    connect(accion(QStringLiteral("ActPasarViaje")), &QAction::triggered, this,
            &TFormPortes::pasarAViaje);
    // A new haul starts dated today, and focus goes to the number; m_numero stays null until the
    // edit page is built, hence the check.
    connect(tabla(), &DataSet::afterInsert, this, [this] {
        tabla()->setValue(QStringLiteral("Fecha"), QDate::currentDate());
        if (m_numero)
            m_numero->setFocus();
    });
    // Any state change, such as starting or ending an edit, re-evaluates whether the trip button
    // may be pressed.
    connect(tabla(), &DataSet::stateChanged, this, &TFormPortes::actualizarBotonViaje);
    // While a report is being added, the post it causes must not ask about trip changes, so the
    // sync is skipped.
    connect(tabla(), &DataSet::afterPost, this, [this] {
        if (!m_anadiendoReporte)
            sincronizarViaje();
    });
    // A delete also syncs; sincronizarViaje returns early once the table is empty.
    connect(tabla(), &DataSet::afterDelete, this, &TFormPortes::sincronizarViaje);
}

// Clients are indexed by Apellidos before opening, so the client lists come out sorted by surname.
void TFormPortes::abrirTablas() {
    TDatos &d = datos();
    d.TCamiones->open();
    d.TClientes->setIndexFieldNames(QStringLiteral("Apellidos"));
    d.TClientes->open();
    d.TLugar->open();
}

QWidget *TFormPortes::crearEdicion() {
    TDatos &d = datos();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));
    auto *g = new QGridLayout(w);
    // Places one labelled row. A plain-text editor spans columns 1 to 3 and gets no width cap; any
    // other editor sits in column 1, with its optional extra in column 2, and is capped at 420 for
    // combo boxes or 140 otherwise.
    auto fila = [&](int f, const QString &etiqueta, QWidget *editor, QWidget *extra = nullptr) {
        auto *l = new QLabel(etiqueta, w);
        l->setBuddy(editor);
        g->addWidget(l, f, 0);
        if (editor->inherits("QPlainTextEdit"))
            g->addWidget(editor, f, 1, 1, 3);
        else
            g->addWidget(editor, f, 1);
        if (extra)
            g->addWidget(extra, f, 2);
        if (!editor->inherits("QPlainTextEdit"))
            editor->setMaximumWidth(editor->inherits("QComboBox") ? 420 : 140);
    };

    m_fecha = new CajaFechaDatos(w);
    m_fecha->setObjectName(QStringLiteral("TxtFecha"));
    m_fecha->enlazar(fuente(), QStringLiteral("Fecha"));
    auto *calendario = new QToolButton(w);
    calendario->setObjectName(QStringLiteral("BCalendario"));
    calendario->setText(QStringLiteral("..."));
    calendario->setToolTip(QStringLiteral("Muestra un calendario"));
    // The button only opens the date box's calendar; the chosen date reaches the record through
    // the box's own binding.
    connect(calendario, &QToolButton::clicked, m_fecha, &CajaFecha::abrirCalendario);
    fila(0, QStringLiteral("&Fecha"), m_fecha, calendario);

    m_numero = new CajaDatos(w);
    m_numero->setObjectName(QStringLiteral("TxtNumero"));
    m_numero->enlazar(fuente(), QStringLiteral("Numero"), Mascaras::Numero);
    fila(1, QStringLiteral("&Número"), m_numero);

    auto *cliente = new ListaBusquedaDatos(w);
    cliente->setObjectName(QStringLiteral("TxtTransportista"));
    cliente->setLista(d.TClientes, kColumnasCliente, QStringLiteral("Apellidos"), 20);
    cliente->enlazar(fuente(), QStringLiteral("Transportista"));
    fila(2, QStringLiteral("&Cliente"), cliente);

    auto *matricula = new ListaBusquedaDatos(w);
    matricula->setObjectName(QStringLiteral("TxtMatricula"));
    matricula->setLista(d.TCamiones, kColumnasCamion, QStringLiteral("Matricula"), 20);
    matricula->enlazar(fuente(), QStringLiteral("Matricula"));
    fila(3, QStringLiteral("&Matrícula"), matricula);

    auto *carga = new ListaBusquedaDatos(w);
    carga->setObjectName(QStringLiteral("TxtCarga"));
    carga->setLista(d.TLugar, kColumnasLugar, QStringLiteral("Lugar"), 20);
    carga->enlazar(fuente(), QStringLiteral("Carga"));
    fila(4, QStringLiteral("C&arga"), carga);

    auto *descarga = new ListaBusquedaDatos(w);
    descarga->setObjectName(QStringLiteral("TxtDescarga"));
    descarga->setLista(d.TLugar, kColumnasLugar, QStringLiteral("Lugar"), 20);
    descarga->enlazar(fuente(), QStringLiteral("Descarga"));
    fila(5, QStringLiteral("D&escarga"), descarga);

    auto *precio = new CajaImporteDatos(w);
    precio->setObjectName(QStringLiteral("TxtPrecio"));
    precio->enlazar(fuente(), QStringLiteral("Precio"), Formato::kMoneda);
    fila(6, QStringLiteral("&Precio"), precio);

    // The three yes/no fields take rows 7, 8 and 9; f ends at 10, and that is where the notes go.
    const QList<QPair<QString, QString>> flags = {
        {QStringLiteral("Facturado"), QStringLiteral("Fact&urado")},
        {QStringLiteral("Pagado"), QStringLiteral("Paga&do")},
        {QStringLiteral("Reportado"), QStringLiteral("&Reportado")}};
    int f = 7;
    for (const auto &[campo, etiqueta] : flags) {
        auto *lista = new ListaSiNoDatos(w);
        lista->setObjectName(QStringLiteral("Txt") + campo);
        lista->enlazar(fuente(), campo);
        fila(f++, etiqueta, lista);
    }

    auto *observaciones = new MemoDatos(w);
    observaciones->setObjectName(QStringLiteral("TxtObservaciones"));
    observaciones->enlazar(fuente(), QStringLiteral("Observaciones"));
    // Leaving the notes stores the haul.
    connect(observaciones, &MemoDatos::salida, this, [this] { grabar(); });
    fila(f, QStringLiteral("Obser&vación"), observaciones);
    // Column 3 and the notes row absorb spare space, so the notes editor grows while the other
    // rows keep their size.
    g->setColumnStretch(3, 1);
    g->setRowStretch(f, 1);
    return w;
}

// Searches by object name; if no such button exists, nothing changes.
void TFormPortes::actualizarBotonViaje() {
    // The button waits for the haul to be stored; the key stays available.
    if (auto *b = findChild<QPushButton *>(QStringLiteral("BActPasarViaje")))
        b->setEnabled(!tabla()->isEditing());
}

// Walks the changes SincronizacionViaje reports for the current haul, asks about each one, and
// applies only those the user accepts, with a message after each. A StoreError leaves the loop, so
// any later changes are neither asked about nor applied.
void TFormPortes::sincronizarViaje() {
    actualizarBotonViaje();
    if (tabla()->isEmpty())
        return;
    // The haul is read once, before the questions, so every change is checked against the values
    // the haul had when it was stored.
    const DatosPorte porte = DatosPorte::de(*tabla());
    TDatos &d = datos();
    try {
        for (const SincronizacionViaje::Cambio &c : SincronizacionViaje::cambios(d, porte)) {
            if (!msSi(c.pregunta))
                continue;
            SincronizacionViaje::aplicar(d, porte.numero, c);
            msInfo(QStringLiteral("El viaje se ha actualizado correctamente."));
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void TFormPortes::pasarAViaje() {
    // The number on screen is checked before anything is stored: a haul typed without one
    // gets this window's request, not the store's complaint about the missing field.
    if (m_numero && !m_numero->enlace()->escribir())
        return;
    // Refuses when there is no haul at all, or when the haul has no number; for example, an empty
    // table that is not in insert mode stops here.
    if ((tabla()->isEmpty() && !tabla()->isEditing()) ||
        !PasarAViaje::tieneNumero(DatosPorte::de(*tabla()))) {
        msPlano(QStringLiteral("Actualice los valores antes de continuar."));
        return;
    }
    // A haul still being typed is stored first, so the trip never points at a haul that does
    // not exist.
    if (!grabar())
        return;
    try {
        // The haul is read again after grabar(), so the trip is built from the values as stored.
        switch (PasarAViaje::ejecutar(datos(), DatosPorte::de(*tabla()))) {
        case PasarAViaje::SinNumero:
            msPlano(QStringLiteral("Actualice los valores antes de continuar."));
            break;
        // Enlazado: a trip with this number already existed, and the haul's ID was added to it
        // instead of a new trip being made.
        case PasarAViaje::Enlazado:
            msInfo(QStringLiteral(
                "Ya existe un viaje con este número. Se ha añadido el ID del porte."));
            break;
        case PasarAViaje::Creado:
            msInfo(QStringLiteral("El porte ha sido pasado a viaje correctamente."));
            break;
        }
    } catch (const StoreError &) {
        msError(QStringLiteral(
            "El viaje NO se ha añadido. Compruebe los datos y vuelva a intentarlo."));
    }
}

// Stores the haul first, so the report is taken from saved values; a failed store or an empty
// table ends the step without a message.
void TFormPortes::anadirReporte() {
    if (!grabar())
        return;
    if (tabla()->isEmpty())
        return;
    // Marking the haul as reported changes nothing its trip follows.
    m_anadiendoReporte = true;
    // The guard clears the flag even when ejecutar throws, so later posts sync again.
    auto fin = qScopeGuard([this] { m_anadiendoReporte = false; });
    try {
        AnadirReporte::ejecutar(datos(), *tabla());
        msInfo(QStringLiteral("El reporte se ha añadido correctamente."));
    } catch (const StoreError &) {
        msError(QStringLiteral("El reporte NO se ha añadido."));
    }
}

// Columns follow the grid's order except Observaciones, which is left out. The page is landscape,
// and a single summary line adds up Precio under its own column.
Listado TFormPortes::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE PORTES");
    l.orientacion = QPageLayout::Landscape;
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("ID"), V::deCampo(QStringLiteral("ID")), 0.5);
    l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("Numero")), 0.9);
    l.anadirColumna(QStringLiteral("Fecha"), V::deCampo(QStringLiteral("Fecha")), 0.9);
    l.anadirColumna(QStringLiteral("Matrícula"), V::deCampo(QStringLiteral("Matricula")), 0.9);
    l.anadirColumna(QStringLiteral("Cliente"), V::deCampo(QStringLiteral("Transportista")), 2.2);
    l.anadirColumna(QStringLiteral("Carga"), V::deCampo(QStringLiteral("Carga")), 1.6);
    l.anadirColumna(QStringLiteral("Descarga"), V::deCampo(QStringLiteral("Descarga")), 1.6);
    l.anadirColumna(QStringLiteral("Precio"),
                    V::deCampo(QStringLiteral("Precio"), Formato::kMoneda), 1.0, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Fa"), V::deCampo(QStringLiteral("Facturado")), 0.3);
    l.anadirColumna(QStringLiteral("Pa"), V::deCampo(QStringLiteral("Pagado")), 0.3);
    l.anadirColumna(QStringLiteral("Re"), V::deCampo(QStringLiteral("Reportado")), 0.3);
    l.resumen << Listado::LineaResumen::conTotal(QStringLiteral("Total:"),
                                                 Listado::Total::suma(QStringLiteral("Precio")),
                                                 l.columna(QStringLiteral("Precio")));
    // Whatever completarListado adds is applied last, on top of the columns and summary set here.
    return completarListado(l);
}

void TFormPortes::imprimir() {
    previsualizarListado(listado());
}
