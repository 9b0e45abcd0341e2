/*
 * Runs the listing window for hauls or reports; which one is chosen at construction. `declaracion`
 * sets the grid columns, the record name and a total that sums Precio. The open mode, read in
 * `antesDeAbrir`, sets the state: Directo filters the main table at once, while Origen/Destino and
 * Cliente wait for `filtrar`. For a place, `filtrar` runs a query on `m_tc` and shows its result;
 * for a client, it filters the main table. `listado` builds the landscape page for whichever
 * selection is shown.
 */
#include "operations/TFormLPortes.h"

#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ListadosOperaciones;

// For hauls the identifier column is the field "ID"; for reports it is "NumREgistro". Only hauls
// get the extra "Reportado" column.
DeclaracionVentana TFormLPortes::declaracion(Documento documento) {
    const bool portes = documento == Documento::Portes;
    DeclaracionVentana v = VentanaListado::declaracion(
        portes ? QStringLiteral("FormLPortes") : QStringLiteral("FormLReportes"),
        portes ? QStringLiteral("Listado de portes...") : QStringLiteral("Listado de reportes..."),
        portes ? QStringLiteral("portes.DB") : QStringLiteral("reportes.DB"),
        QStringLiteral("Imprime el listado actual"));
    const auto derecha = Qt::AlignRight | Qt::AlignVCenter;
    v.columnas = {
        {portes ? QStringLiteral("ID") : QStringLiteral("NumREgistro"), QStringLiteral("ID"), 45,
         derecha},
        {QStringLiteral("Numero"), QStringLiteral("Número"), 75},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 75},
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 75},
        {QStringLiteral("Transportista"), QStringLiteral("Cliente"), 160},
        {QStringLiteral("Carga"), QStringLiteral("Carga"), 130},
        {QStringLiteral("Descarga"), QStringLiteral("Descarga"), 130},
        {QStringLiteral("Precio"), QStringLiteral("Precio"), 90, derecha, false, Formato::kMoneda,
         true},
        {QStringLiteral("Facturado"), QStringLiteral("Fa"), 28},
        {QStringLiteral("Pagado"), QStringLiteral("Pa"), 28},
    };
    if (portes)
        v.columnas << ColumnaRejilla{QStringLiteral("Reportado"), QStringLiteral("Re"), 28};
    v.registro = portes ? QStringLiteral("porte") : QStringLiteral("reporte");
    v.ordenes = {{QStringLiteral("Número"), QStringLiteral("Numero"), QString()}};
    v.total = DeclTotal::importe(portes ? QStringLiteral("select *\nfrom portes")
                                        : QStringLiteral("select *\nfrom reportes"),
                                 QStringLiteral("Precio"));
    return v;
}

TFormLPortes::TFormLPortes(Documento documento, QWidget *parent)
    : VentanaListado(declaracion(documento), parent), m_documento(documento) {
    // The client and place tables and the query all use the shared connection; this is null when
    // no `TDatos` instance exists.
    TDatos *datos = TDatos::instancia();
    Connection *db = datos ? datos->db : nullptr;
    m_clientes = new Table(db, QStringLiteral("cliente.DB"), this);
    m_clientes->setObjectName(QStringLiteral("TClientes"));
    m_lugares = new Table(db, QStringLiteral("Lugar.DB"), this);
    m_lugares->setObjectName(QStringLiteral("TLugares"));
    m_tc = new Query(db, this);
    m_tc->setObjectName(QStringLiteral("TC"));

    QWidget *fila = botonFiltrar()->parentWidget();
    m_desde = crearFecha(QStringLiteral("Desde"));
    m_hasta = crearFecha(QStringLiteral("Hasta"));
    // The labels and the date boxes are collected so that `aplicarModo` can show or hide the whole
    // period together.
    m_periodo << anadirEtiquetado(QStringLiteral("&Desde:"), m_desde) << m_desde
              << anadirEtiquetado(QStringLiteral("&Hasta:"), m_hasta) << m_hasta;
    m_lugar = new QComboBox(fila);
    m_lugar->setObjectName(QStringLiteral("Lugar"));
    m_lugar->setEditable(true);
    // The combo is editable but never adds what the user types to its list.
    m_lugar->setInsertPolicy(QComboBox::NoInsert);
    m_lugar->setMinimumWidth(220);
    m_lugar->setMaxVisibleItems(20);
    // The typed text is searched anywhere in the names: no completion turns it into one name.
    m_lugar->setCompleter(nullptr);
    capaSeleccion()->addWidget(m_lugar);
    // Pressing Return in the place text applies the filter straight away.
    connect(m_lugar->lineEdit(), &QLineEdit::returnPressed, this, &TFormLPortes::filtrar);
    m_cliente = new ListaBusqueda(fila);
    m_cliente->setObjectName(QStringLiteral("Clientes"));
    m_cliente->setToolTip(QStringLiteral("Seleccione el cliente deseado y pulse Filtrar"));
    m_cliente->setMinimumWidth(300);
    capaSeleccion()->addWidget(m_cliente);
    capaSeleccion()->addWidget(botonFiltrar());
    capaSeleccion()->addStretch();
}

void TFormLPortes::antesDeAbrir(int modo) {
    // A mode that `modoDocumentos` does not recognise falls back to mode 20.
    const std::optional<Modo> m = modoDocumentos(m_documento, modo)
                                      ? modoDocumentos(m_documento, modo)
                                      : modoDocumentos(m_documento, 20);
    m_estado = m->estado;
    setWindowTitle(m->titulo);
    // Only the Directo state filters the main table before it opens, using the mode's filter and
    // caption. The other states leave the table unfiltered until `filtrar`.
    if (m_estado == Estado::Directo) {
        tabla()->setFilter(m->filtro);
        tabla()->setFiltered(true);
        m_rotulo = m->rotulo;
    }
}

void TFormLPortes::abrirTablas() {
    // The clients are opened in Apellidos order, which is the order their search list shows.
    m_clientes->setIndexFieldNames(QStringLiteral("Apellidos"));
    m_clientes->open();
    m_lugares->open();
}

void TFormLPortes::cerrarTablas() {
    m_clientes->close();
    m_lugares->close();
    // The place query is closed along with the tables, so a result shown by `filtrar` does not
    // stay open.
    m_tc->close();
}

void TFormLPortes::aplicarModo(int) {
    const bool lugar = m_estado == Estado::Origen || m_estado == Estado::Destino;
    const bool cliente = m_estado == Estado::Cliente;
    for (QWidget *w : m_periodo)
        w->setVisible(lugar);
    m_lugar->setVisible(lugar);
    m_cliente->setVisible(cliente);
    botonFiltrar()->setVisible(lugar || cliente);
    // The states that need a selection start with an empty total and no data shown until `filtrar`
    // runs.
    if (lugar || cliente) {
        limpiarTotal();
        mostrarDatos(false);
    }
    if (lugar) {
        panelTotal()->hide();
        m_lugar->clear();
        // The place names are reloaded every time the mode is applied, and blank names are
        // skipped. The combo is then left with no entry chosen and no text, so `filtrar` needs a
        // place to be picked or typed.
        if (m_lugares->isActive())
            for (m_lugares->first(); !m_lugares->eof(); m_lugares->next())
                if (const QString l = m_lugares->value(QStringLiteral("Lugar")).toString();
                    !l.isEmpty())
                    m_lugar->addItem(l);
        m_lugar->setCurrentIndex(-1);
        m_lugar->setEditText(QString());
        m_desde->setFocus();
    }
    // The client passed to `filtrar` is the list's key value, given here as Apellidos.
    if (cliente && m_clientes->isActive())
        m_cliente->setLista(m_clientes,
                            {{QStringLiteral("Apellidos"), QStringLiteral("Cliente"), 220},
                             {QStringLiteral("CIF"), QStringLiteral("CIF"), 90}},
                            QStringLiteral("Apellidos"));
}

void TFormLPortes::filtrar() {
    if (m_estado == Estado::Origen || m_estado == Estado::Destino) {
        // The place is the text as typed or chosen, with spaces trimmed; it does not have to be
        // one of the combo's entries.
        const QString lugar = m_lugar->currentText().trimmed();
        if (lugar.isEmpty()) {
            msInfo(QStringLiteral("Seleccione el lugar a filtrar."));
            m_lugar->setFocus();
            return;
        }
        QDate desde, hasta;
        if (!leerPeriodo(m_desde, m_hasta, desde, hasta))
            return;
        // If the query fails, the error is shown and the caption and the data on screen stay as
        // they were.
        try {
            consultaLugar(*m_tc, m_documento, m_estado, lugar, desde, hasta);
            m_tc->open();
        } catch (const StoreError &e) {
            msError(e.message());
            return;
        }
        // The caption is set only after the query has opened, so a failed run leaves the earlier
        // caption in the print.
        m_rotulo = rotuloLugar(m_documento, m_estado, lugar, desde, hasta);
        mostrarConsulta(m_tc);
        return;
    }
    if (m_estado == Estado::Cliente) {
        const QString cliente = m_cliente->valorClave().toString();
        // The key is checked for null; converting a null key to a string would give an empty
        // client name.
        if (m_cliente->valorClave().isNull()) {
            msInfo(QStringLiteral("Seleccione el cliente a filtrar."));
            m_cliente->setFocus();
            return;
        }
        m_rotulo = rotuloCliente(m_documento, cliente);
        filtrarTabla(filtroCliente(cliente));
    }
}

Listado TFormLPortes::listado() const {
    const bool portes = m_documento == Documento::Portes;
    // The place states show a query instead of the main table, so their print carries no record
    // number.
    const bool consulta = m_estado == Estado::Origen || m_estado == Estado::Destino;
    Listado l;
    l.titulo = portes ? QStringLiteral("LISTADO DE PORTES") : QStringLiteral("LISTADO DE REPORTES");
    l.orientacion = QPageLayout::Landscape;
    l.fijarFiltro(m_rotulo);
    l.fijarNumero(consulta ? QString() : textoNumero());
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("Numero")), 0.8);
    l.anadirColumna(QStringLiteral("Fecha"), V::deCampo(QStringLiteral("Fecha")), 0.8);
    l.anadirColumna(QStringLiteral("Matrícula"), V::deCampo(QStringLiteral("Matricula")), 0.8);
    l.anadirColumna(QStringLiteral("Cliente"), V::deCampo(QStringLiteral("Transportista")), 2);
    l.anadirColumna(QStringLiteral("Carga"), V::deCampo(QStringLiteral("Carga")), 1.6);
    l.anadirColumna(QStringLiteral("Descarga"), V::deCampo(QStringLiteral("Descarga")), 1.6);
    l.anadirColumna(QStringLiteral("Precio"),
                    V::deCampo(QStringLiteral("Precio"), Formato::kMoneda), 1, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Fa"), V::deCampo(QStringLiteral("Facturado")), 0.3);
    l.anadirColumna(QStringLiteral("Pa"), V::deCampo(QStringLiteral("Pagado")), 0.3);
    // In print the identifier column comes last; for hauls the "Re" column follows it.
    l.anadirColumna(QStringLiteral("ID"),
                    V::deCampo(portes ? QStringLiteral("ID") : QStringLiteral("NumREgistro")), 0.5,
                    Qt::AlignRight);
    if (portes)
        l.anadirColumna(QStringLiteral("Re"), V::deCampo(QStringLiteral("Reportado")), 0.3);
    // Adds a single "Totales:" line that sums Precio and places the sum under the Precio column.
    l.resumen << Listado::LineaResumen::conTotal(QStringLiteral("Totales:"),
                                                 Listado::Total::suma(QStringLiteral("Precio")),
                                                 l.columna(QStringLiteral("Precio")));
    l.pie.empresa = Listado::rotuloEmpresa(false);
    l.pie.pagina = QStringLiteral("Página: %1/%2");
    return l;
}
