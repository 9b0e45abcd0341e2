/*
 * Declares and builds the drivers' record window. declaracion() fills a DeclaracionVentana with
 * pages, commands, grid columns, orders and messages that the VentanaRegistro base turns into the
 * window, and the overrides add the edit page, the record check, the delete rules and the printed
 * list. The edit page binds boxes to fuente(); its Validar button, enabled only while the table is
 * editing, fills empty pay amounts with zero before grabar(). A driver with a truck assigned
 * cannot be deleted, and after a delete the shared TDatos drivers table is refreshed. Printing
 * saves the pending edit, opens that shared table and previews listado() on it.
 */
#include "fleet/TFormCamioneros.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Listado.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "fleet/Camioneros.h"
#include "store/IdentityNumber.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Input masks handed to CajaDatos::enlazar for the NIF and telephone boxes.
const QString kMascaraNif = QStringLiteral("00000000->A;1;_");
const QString kMascaraTelefono = QStringLiteral("0000000009;1;_");

} // namespace

// Static because the constructor passes its result to the VentanaRegistro base before this object
// exists.
DeclaracionVentana TFormCamioneros::declaracion() {
    DeclaracionVentana v;
    v.nombre = QStringLiteral("FormCamioneros");
    v.titulo = QStringLiteral("Camioneros");
    v.tabla = QStringLiteral("Camioner.DB");
    // Three pages: list, edit, and search/order; the drivers window has no filter page.
    v.paginas = {{Pagina::Lista, tituloPestana("Lista")},
                 {Pagina::Edicion, tituloPestana("Edición")},
                 {Pagina::Buscar, tituloPestana("Buscar/Ordenar")}};
    v.comandos = {
        {Comando::Nuevo, QStringLiteral("ActNuevo"), QStringLiteral("Nuevo camionero"),
         QStringLiteral("Añade un nuevo camionero")},
        {Comando::Eliminar, QStringLiteral("ActEliminar"), QStringLiteral("Eliminar camionero"),
         QStringLiteral("Elimina el camonero actual")},
        comandoEstandar(Comando::Lista, QStringLiteral("Lista de camioneros")),
        comandoEstandar(Comando::Edicion, QStringLiteral("Añadir, modificar, eliminar camioneros")),
        comandoEstandar(Comando::Buscar, QStringLiteral("Buscar/Ordenar camioneros")),
        comandoEstandar(Comando::Imprimir, QStringLiteral("Imprime el listado de camioneros")),
        comandoEstandar(Comando::Cerrar, QStringLiteral("Cierra esta ventana")),
    };
    v.barra = listaComandos(v.comandos, {{}, {}, false});
    v.etiquetaBuscar = QStringLiteral("NIF a &buscar:");
    // Columns of the list grid: field, title and width; the two pay columns also carry right
    // alignment and the money format.
    v.columnas = {
        {QStringLiteral("CIF"), QStringLiteral("NIF"), 85},
        {QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 160},
        {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 110},
        {QStringLiteral("Direccion"), QStringLiteral("Dirección"), 160},
        {QStringLiteral("CP"), QStringLiteral("CP"), 50},
        {QStringLiteral("Ciudad"), QStringLiteral("Ciudad"), 110},
        {QStringLiteral("Provincia"), QStringLiteral("Provincia"), 100},
        {QStringLiteral("SueldoBase"), QStringLiteral("Sueldo"), 85,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
        {QStringLiteral("PtsKm"), QStringLiteral("Importe/Km"), 80,
         Qt::AlignRight | Qt::AlignVCenter, false, Formato::kMoneda, true},
        {QStringLiteral("Telefono"), QStringLiteral("Teléfono"), 85},
    };
    // seccionRejilla gives the grid its own section name, so it does not share one with other
    // windows' grids.
    v.seccionRejilla = QStringLiteral("Tabla Camioneros");
    v.ayudaRejilla = QStringLiteral("Haga doble click sobre el camionero que desee editar");
    v.registro = QStringLiteral("camionero");
    v.navegadorEdicion = {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente,
                          Navegador::Ultimo, Navegador::Cancelar};
    v.botonesEdicion = QList<DeclBoton>{{QStringLiteral("ActEliminar"), {}, {}},
                                        {QStringLiteral("ActNuevo"), {}, {}}};
    v.tituloOrdenarPor = QStringLiteral("Ordenar camioneros por");
    // Each order gives its button text, the field it sorts by and the search label it shows. The
    // first order uses the same label as etiquetaBuscar, so the search label and the starting
    // order agree.
    v.ordenes = {
        {QStringLiteral("NI&F"), QStringLiteral("CIF"), QStringLiteral("NIF a &buscar:")},
        {QStringLiteral("&Apellidos"), QStringLiteral("Apellidos"),
         QStringLiteral("Apellidos a &buscar:")},
    };
    // The message shown for a duplicate key, that is, a CIF already stored.
    v.textoClaveDuplicada =
        QStringLiteral("El CIF del camionero ya existe, cámbielo y vuelva a intentarlo.");
    v.descartarNuevoAlEliminar = true;
    return v;
}

TFormCamioneros::TFormCamioneros(QWidget *parent) : VentanaRegistro(declaracion(), parent) {
    // The base may emit stateChanged before crearEdicion() has built the button, hence the null
    // check.
    connect(tabla(), &DataSet::stateChanged, this, [this] {
        if (m_validar)
            m_validar->setEnabled(tabla()->isEditing());
    });
}

QWidget *TFormCamioneros::crearEdicion() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Edicion"));
    auto *g = new QGridLayout(w);
    int fila = 0;
    // Each call adds one labelled box on a new row; the width defaults to 260 unless a narrower
    // one is passed.
    auto caja = [&](const QString &campo, const QString &etiqueta,
                    const QString &mascara = QString(), int ancho = 260) {
        auto *c = new CajaDatos(w);
        c->setObjectName(QStringLiteral("Txt") + campo);
        c->enlazar(fuente(), campo, mascara);
        c->setFixedWidth(ancho);
        auto *l = new QLabel(etiqueta, w);
        l->setBuddy(c);
        g->addWidget(l, fila, 0);
        g->addWidget(c, fila++, 1);
        return c;
    };
    caja(QStringLiteral("CIF"), QStringLiteral("N.I.F."), kMascaraNif, 110);
    m_apellidos = caja(QStringLiteral("Apellidos"), QStringLiteral("Apellidos"));
    caja(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
    caja(QStringLiteral("Direccion"), QStringLiteral("Dirección"));
    caja(QStringLiteral("CP"), QStringLiteral("C.P."), Mascaras::CodigoPostal, 70);
    caja(QStringLiteral("Ciudad"), QStringLiteral("Ciudad"));
    caja(QStringLiteral("Provincia"), QStringLiteral("Provincia"));
    caja(QStringLiteral("Telefono"), QStringLiteral("Teléfono"), kMascaraTelefono, 110);
    // Both amounts get money boxes bound with Formato::kMoneda; the labels are turned from UTF-8
    // because they come in as plain char strings.
    for (const auto &[campo, etiqueta] :
         {std::pair{"SueldoBase", "Sueldo Base"}, std::pair{"PtsKm", "Importe/Km"}}) {
        auto *c = new CajaImporteDatos(w);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(fuente(), QString::fromLatin1(campo), Formato::kMoneda);
        c->setFixedWidth(120);
        auto *l = new QLabel(QString::fromUtf8(etiqueta), w);
        l->setBuddy(c);
        g->addWidget(l, fila, 0);
        g->addWidget(c, fila++, 1);
    }
    m_validar = new QPushButton(QStringLiteral("&Validar"), w);
    m_validar->setObjectName(QStringLiteral("BValidar"));
    m_validar->setToolTip(QStringLiteral("Actualiza los datos"));
    // Set once from the current state, because the stateChanged connection only reacts to later
    // changes.
    m_validar->setEnabled(tabla()->isEditing());
    connect(m_validar, &QPushButton::clicked, this, &TFormCamioneros::validar);
    g->addWidget(m_validar, fila++, 1, Qt::AlignLeft);
    // The stretch row below the last control and stretch column 2 keep the fixed-width boxes
    // packed at the top left.
    g->setRowStretch(fila, 1);
    g->setColumnStretch(2, 1);
    return w;
}

void TFormCamioneros::nuevo() {
    // Focus moves to Apellidos only if the base really entered Insert; it may have refused, for
    // example when saving the current driver failed.
    VentanaRegistro::nuevo();
    if (tabla()->state() == DataSet::Insert && m_apellidos)
        m_apellidos->setFocus();
}

void TFormCamioneros::validar() {
    // Outside edit or insert, Validar does nothing.
    if (!tabla()->isEditing())
        return;
    // Only null amounts are replaced. A blank Sueldo Base becomes 0.0, while an Importe/Km of 0.35
    // stays as typed.
    for (const char *campo : {"PtsKm", "SueldoBase"})
        if (tabla()->value(QString::fromLatin1(campo)).isNull())
            tabla()->setValue(QString::fromLatin1(campo), 0.0);
    grabar();
}

// Trucks and trips name their driver by NIF: a driver without one could never be chosen. A new
// driver's NIF is all its mask asks for, eight digits and the letter; the box alone lets a
// letter typed where a digit goes jump to the letter's place.
void TFormCamioneros::comprobarRegistro() {
    // The check uses the key IdentityNumber::key builds from the stored CIF text. An empty key
    // throws RequiredField naming CIF, which stops the save.
    const QString clave = IdentityNumber::key(tabla()->value(QStringLiteral("CIF")).toString());
    if (clave.isEmpty())
        throw StoreError(StoreError::RequiredField, QStringLiteral("Falta el valor del campo CIF."),
                         QStringLiteral("CIF"));
    static const QRegularExpression kNif(QStringLiteral("^[0-9]{8}[A-Z]$"));
    // The pattern applies to inserts only, so existing drivers keep saving whatever their NIF
    // looks like. For example "12345678Z" passes on insert, while "X1234567L" throws InvalidValue.
    if (tabla()->state() == DataSet::Insert && !kNif.match(clave).hasMatch())
        throw StoreError(StoreError::InvalidValue,
                         QStringLiteral("El N.I.F. debe tener ocho cifras y una letra."),
                         QStringLiteral("CIF"));
}

bool TFormCamioneros::puedeEliminar() {
    const QString nif = tabla()->value(QStringLiteral("CIF")).toString();
    // An empty result means no truck names this driver, so the delete may go on.
    const auto matricula = Camioneros::camionAsignado(*tabla()->connection(), nif);
    if (!matricula)
        return true;
    // The refusal names the driver by surname and gives the assigned truck's plate.
    msInfo(QStringLiteral("El camionero ") +
           tabla()->value(QStringLiteral("Apellidos")).toString() +
           QStringLiteral(" tiene asignado el camión matrícula [") + *matricula +
           QStringLiteral("]. No se puede eliminar."));
    return false;
}

QString TFormCamioneros::preguntaEliminar() const {
    return QStringLiteral("¿Está seguro que desea eliminar el camionero [") +
           tabla()->value(QStringLiteral("Apellidos")).toString() +
           QStringLiteral("] permanentemente? Recuerde que no podrá recuperarlo.");
}

// After the base delete, the shared TCamioneros table, if open, is refreshed so lookups elsewhere
// stop offering the deleted driver.
void TFormCamioneros::eliminarRegistro() {
    VentanaRegistro::eliminarRegistro();
    if (TDatos *d = TDatos::instancia(); d && d->TCamioneros->isActive())
        d->TCamioneros->refresh();
}

Listado TFormCamioneros::listado() const {
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE CAMIONEROS");
    using V = Listado::Valor;
    // The third argument is each column's relative width; the print engine shares the page width
    // out among the columns by these values.
    l.anadirColumna(QStringLiteral("N.I.F."), V::deCampo(QStringLiteral("CIF")), 0.9);
    l.anadirColumna(QStringLiteral("Apellidos"), V::deCampo(QStringLiteral("Apellidos")), 1.8);
    l.anadirColumna(QStringLiteral("Nombre"), V::deCampo(QStringLiteral("Nombre")), 1.2);
    l.anadirColumna(QStringLiteral("Ciudad"), V::deCampo(QStringLiteral("Ciudad")), 1.2);
    l.anadirColumna(QStringLiteral("Sueldo base"),
                    V::deCampo(QStringLiteral("SueldoBase"), Formato::kMoneda), 1.0,
                    Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Imp./Km."),
                    V::deCampo(QStringLiteral("PtsKm"), Formato::kMoneda), 0.8, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Teléfono"), V::deCampo(QStringLiteral("Telefono")), 0.9);
    Listado::LineaResumen medias;
    medias.etiqueta = QStringLiteral("Medias:");
    // Each average is placed under its column, found by its title through l.columna(), so these
    // titles must match the ones given to anadirColumna exactly.
    medias.valores << Listado::ValorResumen{QString(),
                                            Listado::Total::media(QStringLiteral("SueldoBase")),
                                            l.columna(QStringLiteral("Sueldo base"))}
                   << Listado::ValorResumen{QString(),
                                            Listado::Total::media(QStringLiteral("PtsKm")),
                                            l.columna(QStringLiteral("Imp./Km."))};
    l.resumen << medias;
    l.pie.empresa = Listado::rotuloEmpresa();
    return l;
}

void TFormCamioneros::imprimir() {
    TDatos *d = TDatos::instancia();
    // A pending edit that cannot be saved stops printing before anything is opened.
    if (!d || !grabar())
        return;
    try {
        // The list reads its rows from the shared TCamioneros table, which is opened here; an open
        // error is shown and nothing is printed.
        d->TCamioneros->open();
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    MotorListado motor(listado(), d->TCamioneros);
    motor.previsualizarSegunAjustes(this);
}
