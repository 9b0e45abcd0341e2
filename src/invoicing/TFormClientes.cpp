/*
 * Defines the clients window: a static declaration gives the base window its table, pages,
 * commands, grid columns, searches and sort orders, and the class adds the edit panel, the delete
 * checks and the rename command. Each table state change goes through seguirEstado, which stores
 * the client's name when editing starts. After a post, that stored name is compared with the
 * posted one to enable "Actualizar cambios", which runs Clientes::renombrar from the stored name
 * to the current one. Insert, cancel and delete switch the command off again, so it only acts on
 * the edit that was just posted.
 */
#include "invoicing/TFormClientes.h"

#include "common/ControlesDatos.h"
#include "common/Listado.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "invoicing/Clientes.h"
#include "store/IdentityNumber.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Given to the base window as textoClaveDuplicada, so a repeated CIF and a missing one (see
// comprobarRegistro) reach the user with the same text.
const QString kClaveDuplicada = QStringLiteral(
    "El CIF del cliente ya existe o no lo ha introducido correctamente, cámbielo y vuelva a "
    "intentarlo.");

} // namespace

// Built before the window exists because the constructor passes it to VentanaRegistro, so it may
// use only static helpers and literals.
DeclaracionVentana TFormClientes::declaracion() {
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormClientes");
    v.titulo = QStringLiteral("Clientes");
    v.tabla = QStringLiteral("cliente.DB");
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Edicion, tituloPestana("Edición")},
                 {Pagina::Buscar, tituloPestana("Buscar/Filtrar")}};
    v.comandos = {
        {Comando::Nuevo, QStringLiteral("ActNuevo"), QStringLiteral("Nuevo cliente"),
         QStringLiteral("Añade un nuevo cliente")},
        comandoEstandar(Comando::Lista, QStringLiteral("Lista")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el listado")),
        {Comando::Eliminar, QStringLiteral("ActEliminar"), QStringLiteral("Eliminar"),
         QStringLiteral("Elimina el cliente actual")},
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    // The rename command has no shortcut and is switched off in the constructor until a posted
    // edit changes the name.
    v.extras = {{QStringLiteral("ActActualizarCambios"),
                 QStringLiteral("&Actualizar cambios"),
                 QStringLiteral("Actualiza el cambio de nombre de cliente en velmora"),
                 QKeySequence(),
                 {}}};
    v.barra = listaComandos(v.comandos, {{}, {}, false});
    // The file menu starts with "Nuevo cliente" and a separator ("-"), followed by every command
    // of v.comandos.
    v.fichero =
        QStringList{QStringLiteral("ActNuevo"), QStringLiteral("-")} + listaComandos(v.comandos);
    v.etiquetaBuscar = QStringLiteral("Nombre a &Buscar:");
    // Each entry is the table field, the grid header and the column width.
    v.columnas = {
        {QStringLiteral("CIF"), QStringLiteral("C.I.F."), 90},
        {QStringLiteral("Apellidos"), QStringLiteral("Nombre"), 250},
        {QStringLiteral("Telefono1"), QStringLiteral("Teléfono"), 95},
        {QStringLiteral("Direccion"), QStringLiteral("Dirección"), 220},
        {QStringLiteral("Ciudad"), QStringLiteral("Ciudad"), 130},
        {QStringLiteral("Provincia"), QStringLiteral("Provincia"), 110},
        {QStringLiteral("Pais"), QStringLiteral("País"), 90},
    };
    v.ayudaRejilla = QStringLiteral("Haga doble click sobre el cliente que desee para editarlo");
    v.registro = QStringLiteral("cliente");
    v.ayudaValidar = QStringLiteral("Editar cliente");
    v.navegadorEdicion = {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente,
                          Navegador::Ultimo,  Navegador::Editar,   Navegador::Cancelar};
    v.botonesLista = QList<DeclBoton>{{QStringLiteral("ActEdicion"), QStringLiteral("E&dición"),
                                       QStringLiteral("Añadir/Modificar/Eliminar clientes")}};
    v.botonesEdicion = QList<DeclBoton>{{QStringLiteral("ActNuevo"), {}, {}},
                                        {QStringLiteral("ActEliminar"), {}, {}}};
    v.tituloBuscarPor = QStringLiteral("Buscar clientes por");
    v.tituloOrdenarPor = QStringLiteral("Ordenar clientes por");
    // Both searches match on a mask over one field; the name search has no hint text.
    v.busquedas = {
        {DeclBusqueda::Mascara, QStringLiteral("Nombre:"), QStringLiteral("Apellidos"), QString(),
         QStringLiteral("No se ha encontrado ningún cliente con ese nombre")},
        {DeclBusqueda::Mascara, QStringLiteral("CIF:"), QStringLiteral("CIF"),
         QStringLiteral("Busca un cliente por CIF"),
         QStringLiteral("No se ha encontrado ningún cliente con ese CIF.")},
    };
    v.ordenes = {
        {QStringLiteral("C.&I.F."), QStringLiteral("CIF"), QStringLiteral("&Buscar CIF:")},
        {QStringLiteral("&Nombre"), QStringLiteral("Apellidos"),
         QStringLiteral("Nombre a &Buscar:")},
    };
    v.ordenInicial = 1;
    v.textoClaveDuplicada = kClaveDuplicada;
    return v;
}

// The connections below depend on one another: seguirEstado stores the name on entering Edit, and
// the afterPost handler compares against it.
TFormClientes::TFormClientes(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    connect(accion(QStringLiteral("ActActualizarCambios")), &QAction::triggered, this,
            &TFormClientes::actualizarCambios);
    accion(QStringLiteral("ActActualizarCambios"))->setEnabled(false);
    connect(tabla(), &DataSet::stateChanged, this, &TFormClientes::seguirEstado);
    connect(tabla(), &DataSet::afterInsert, this, [this] {
        // A new client has no former name to carry anywhere.
        m_nombreRecordado.clear();
        accion(QStringLiteral("ActActualizarCambios"))->setEnabled(false);
        // m_nombre stays null until crearEdicion has built the edit page.
        if (m_nombre)
            m_nombre->setFocus();
    });
    // m_nombreRecordado is empty after an insert, so a new client never enables the command.
    // Example: an edit begun on "PÉREZ" and posted as "PEREZ" shows the notice and enables it;
    // posting "PÉREZ" unchanged does not.
    connect(tabla(), &DataSet::afterPost, this, [this] {
        const QString nombre = tabla()->value(QStringLiteral("Apellidos")).toString();
        if (!m_nombreRecordado.isEmpty() && m_nombreRecordado != nombre) {
            msInfo(QStringLiteral(
                "Si ha modificado el nombre del cliente ejecute el botón \"Actualizar nombre\" "
                "para actualizar los velmora con el nuevo nombre de cliente."));
            accion(QStringLiteral("ActActualizarCambios"))->setEnabled(true);
        }
    });
    // Cancel and delete leave nothing to rename, so the command goes off; the next Edit stores a
    // fresh name.
    auto apagar = [this] { accion(QStringLiteral("ActActualizarCambios"))->setEnabled(false); };
    connect(tabla(), &DataSet::afterCancel, this, apagar);
    connect(tabla(), &DataSet::afterDelete, this, apagar);
}

QWidget *TFormClientes::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));
    m_panel = new QGroupBox(w);
    m_panel->setObjectName(QStringLiteral("PanelDatos"));
    auto *g = new QGridLayout(m_panel);
    // Each box is bound to a field of fuente() with an optional input mask and gets the object
    // name "Txt" + field.
    auto caja = [&](const QString &campo, const QString &mascara = QString()) {
        auto *c = new CajaDatos(m_panel);
        c->setObjectName(QStringLiteral("Txt") + campo);
        c->enlazar(fuente(), campo, mascara);
        return c;
    };
    // Puts the label in column col and the editor in col + 1, spanning ancho columns. The buddy
    // lets a mnemonic such as "&Nombre" move focus to its editor.
    auto fila = [&](int f, int col, const QString &etiqueta, QWidget *editor, int ancho = 1) {
        auto *l = new QLabel(etiqueta, m_panel);
        l->setBuddy(editor);
        g->addWidget(l, f, col);
        g->addWidget(editor, f, col + 1, 1, ancho);
    };
    m_cif = caja(QStringLiteral("CIF"));
    m_cif->setMaximumWidth(160);
    fila(0, 0, QStringLiteral("C.I.F."), m_cif);
    m_nombre = caja(QStringLiteral("Apellidos"));
    fila(1, 0, QStringLiteral("&Nombre"), m_nombre, 3);
    fila(2, 0, QStringLiteral("Dirección"), caja(QStringLiteral("Direccion")), 3);
    auto *cp = caja(QStringLiteral("CP"), Mascaras::CodigoPostal);
    cp->setMaximumWidth(80);
    fila(3, 0, QStringLiteral("C.P."), cp);
    fila(3, 2, QStringLiteral("Ciudad"), caja(QStringLiteral("Ciudad")));
    fila(4, 0, QStringLiteral("Provincia"), caja(QStringLiteral("Provincia")));
    fila(4, 2, QStringLiteral("País"), caja(QStringLiteral("Pais")));
    fila(5, 0, QStringLiteral("Teléfono 1"), caja(QStringLiteral("Telefono1")));
    fila(5, 2, QStringLiteral("Teléfono 2"), caja(QStringLiteral("Telefono2")));
    fila(6, 0, QStringLiteral("FAX"), caja(QStringLiteral("Fax")));
    fila(7, 0, QStringLiteral("Persona de contacto"), caja(QStringLiteral("PContacto")), 3);
    fila(8, 0, QStringLiteral("E-MAIL"), caja(QStringLiteral("EMail")), 3);

    auto *cuenta = new QWidget(m_panel);
    auto *capaCuenta = new QHBoxLayout(cuenta);
    capaCuenta->setContentsMargins(0, 0, 0, 0);
    // The bank account is split over four fields in one row; only CCCCuenta gets the wider 120
    // box, the rest 60.
    const QList<QPair<QString, QString>> partes = {{QStringLiteral("CCCEntidad"), "Entidad"},
                                                   {QStringLiteral("CCCAgencia"), "Agencia"},
                                                   {QStringLiteral("CCCDC"), "DC"},
                                                   {QStringLiteral("CCCCuenta"), "Cuenta"}};
    for (const auto &[campo, etiqueta] : partes) {
        auto *c = caja(campo);
        c->setMaximumWidth(campo == QLatin1String("CCCCuenta") ? 120 : 60);
        capaCuenta->addWidget(new QLabel(etiqueta, cuenta));
        capaCuenta->addWidget(c);
    }
    capaCuenta->addStretch();
    fila(9, 0, QStringLiteral("C.C.C. ->"), cuenta, 3);

    auto *observacion = new MemoDatos(m_panel);
    observacion->setObjectName(QStringLiteral("TxtObservacion"));
    observacion->enlazar(fuente(), QStringLiteral("Observacion"));
    fila(10, 0, QStringLiteral("Observación"), observacion, 3);
    // Row 10 (the observation memo) takes the spare height, and editor columns 1 and 3 take the
    // spare width.
    g->setRowStretch(10, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    m_validar = new QPushButton(QStringLiteral("&Validar"), m_panel);
    m_validar->setObjectName(QStringLiteral("BValidar"));
    m_validar->setToolTip(QStringLiteral("Actualiza los datos"));
    connect(m_validar, &QPushButton::clicked, this, &TFormClientes::validar);
    g->addWidget(m_validar, 11, 3, Qt::AlignRight);

    // Stays hidden except while actualizarCambios renames.
    m_progreso = new QProgressBar(w);
    m_progreso->setObjectName(QStringLiteral("Progreso"));
    m_progreso->hide();

    auto *capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_panel, 1);
    capa->addWidget(m_progreso);
    // Brings the panel in line with the table's current state, since the page may be built while
    // the table is already editing.
    seguirEstado();
    return w;
}

// Looks the button up by object name; findChild returns null when no such child exists.
QPushButton *TFormClientes::botonActualizar() const {
    return findChild<QPushButton *>(QStringLiteral("BActActualizarCambios"));
}

// The data panel takes input only while a client is inserted or edited; the CIF of a stored
// client cannot change.
void TFormClientes::seguirEstado() {
    const int estado = tabla()->state();
    const bool editando = tabla()->isEditing();
    // Only the change into Edit stores the name. Later stateChanged signals while editing would
    // otherwise overwrite it with the name being typed.
    if (estado == DataSet::Edit && m_estadoPrevio != DataSet::Edit) {
        m_nombreRecordado = tabla()->value(QStringLiteral("Apellidos")).toString();
        accion(QStringLiteral("ActActualizarCambios"))->setEnabled(false);
    }
    m_estadoPrevio = estado;
    // State is still tracked before the edit page exists; only the widgets wait for it.
    if (!m_panel)
        return;
    m_panel->setEnabled(editando);
    m_validar->setEnabled(editando);
    // The CIF box stays enabled while inserting. In browse state the whole panel is off anyway.
    m_cif->setEnabled(estado != DataSet::Edit);
}

void TFormClientes::validar() {
    grabar();
}

// Invoices find their client by CIF: a client without one is refused as a repeated one is. A
// CIF without a letter or digit ("-") is none.
void TFormClientes::comprobarRegistro() {
    // The field name passed last ties the error to the CIF field.
    if (IdentityNumber::key(tabla()->value(QStringLiteral("CIF")).toString()).isEmpty())
        throw StoreError(StoreError::KeyViolation, QStringLiteral("Falta el valor del campo CIF."),
                         QStringLiteral("CIF"));
}

// Refused while the record is being edited. Otherwise Clientes::uso looks the client up by name
// and CIF, and the single kind it reports names the reason, e.g. "El cliente ACME tiene facturas.
// No se puede eliminar."
bool TFormClientes::puedeEliminar() {
    if (tabla()->isEditing())
        return false;
    const QString nombre = tabla()->value(QStringLiteral("Apellidos")).toString();
    const QString cif = tabla()->value(QStringLiteral("CIF")).toString();
    const char *uso = nullptr;
    switch (Clientes::uso(*tabla()->connection(), nombre, cif)) {
    case Clientes::Uso::Portes:
        uso = " tiene portes. No se puede eliminar.";
        break;
    case Clientes::Uso::Reportes:
        uso = " tiene reportes. No se puede eliminar.";
        break;
    case Clientes::Uso::Facturas:
        uso = " tiene facturas. No se puede eliminar.";
        break;
    case Clientes::Uso::Ninguno:
        return true;
    }
    // The reasons are narrow literals, so they are decoded as UTF-8 before joining.
    msInfo(QStringLiteral("El cliente ") + nombre + QString::fromUtf8(uso));
    return false;
}

QString TFormClientes::preguntaEliminar() const {
    return QStringLiteral("¿Está seguro que desea eliminar el cliente [") +
           tabla()->value(QStringLiteral("Apellidos")).toString() +
           QStringLiteral("] permanentemente? Recuerde que no podrá recuperarlo.");
}

// The new name is read from the posted record and the old one from the name stored when the edit
// began.
void TFormClientes::actualizarCambios() {
    const QString nuevo = tabla()->value(QStringLiteral("Apellidos")).toString();
    const QString anterior = m_nombreRecordado;
    // Without a former name (a new client) every haul without client would take the name.
    if (nuevo == anterior || anterior.isEmpty()) {
        msInfo(QStringLiteral("No ha modificado el nombre del cliente."));
        return;
    }
    const QString pregunta = QStringLiteral("ATENCIÓN: se va a modificar el nombre del cliente [") +
                             anterior + QStringLiteral("] por el nuevo nombre [") + nuevo +
                             QStringLiteral("] en velmora.  ¡¡¡CONTINÚE SÓLO SI ESTÁ SEGURO!!!");
    // Returns false when the user picks Cancel, leaving every record untouched.
    if (!ServicioMensajes::actual().mostrar(TipoMensaje::Informacion, QStringLiteral("Información"),
                                            pregunta, Botones::AceptarCancelar))
        return;
    // A 0–0 range makes QProgressBar show a busy indicator while the panel is hidden for the
    // length of the rename.
    m_panel->hide();
    m_progreso->setRange(0, 0);
    m_progreso->show();
    Clientes::Renombrados r;
    try {
        // On a StoreError the panel is restored and the message shown, with no counts reported.
        r = Clientes::renombrar(*tabla()->connection(), anterior, nuevo);
    } catch (const StoreError &e) {
        m_progreso->hide();
        m_panel->show();
        msError(e.message());
        return;
    }
    m_progreso->hide();
    m_panel->show();
    // Reports how many hauls (portes) and reports (reportes) took the new name.
    msInfo(QStringLiteral("El proceso ha finalizado correctamente. Se han realizado [") +
           QString::number(r.portes) + QStringLiteral("] modificaciones en portes y [") +
           QString::number(r.reportes) + QStringLiteral("] modificaciones en reportes."));
}

// The numbers are relative column widths; completarListado finishes the listing before it is
// returned.
Listado TFormClientes::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE CLIENTES");
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("C.I.F."), V::deCampo(QStringLiteral("CIF")), 0.9);
    l.anadirColumna(QStringLiteral("Nombre"), V::deCampo(QStringLiteral("Apellidos")), 2.0);
    l.anadirColumna(QStringLiteral("Dirección"), V::deCampo(QStringLiteral("Direccion")), 2.0);
    l.anadirColumna(QStringLiteral("Provincia"), V::deCampo(QStringLiteral("Provincia")), 1.0);
    l.anadirColumna(QStringLiteral("Ciudad"), V::deCampo(QStringLiteral("Ciudad")), 1.0);
    l.anadirColumna(QStringLiteral("País"), V::deCampo(QStringLiteral("Pais")), 0.8);
    l.anadirColumna(QStringLiteral("Teléfono"), V::deCampo(QStringLiteral("Telefono1")), 0.9);
    return completarListado(l);
}

// Shows a preview of the listing built by listado().
void TFormClientes::imprimir() {
    previsualizarListado(listado());
}
