/*
 * Runs the trips listing window over `viaje.DB`, with a total that sums Beneficios. The open mode,
 * read in `antesDeAbrir`, sets the state: NoCobrados filters the main table at once, while
 * Origen/Destino, Camionero and Pais each show their own selection controls and wait for
 * `filtrar`. A place or a driver filters the main table by the chosen key. A country runs a query
 * on `m_c` over a period, for loading, unloading or both, and shows that result in place of the
 * table. `listado` prints the shown rows with sums of the five figure columns.
 */
#include "operations/TFormLViajes.h"

#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ListadosOperaciones;

DeclaracionVentana TFormLViajes::declaracion() {
    DeclaracionVentana v = VentanaListado::declaracion(
        QStringLiteral("FormLViajes"), QStringLiteral("Listado de viajes"),
        QStringLiteral("viaje.DB"), QStringLiteral("Imprime el listado de portes actual"));
    const auto derecha = Qt::AlignRight | Qt::AlignVCenter;
    // Builds one figure column: 85 wide, right aligned, in the given format, with the same
    // trailing flag as the money columns.
    auto numero = [derecha](const char *campo, const char *titulo, const QString &formato) {
        return ColumnaRejilla{QString::fromLatin1(campo),
                              QString::fromUtf8(titulo),
                              85,
                              derecha,
                              false,
                              formato,
                              true};
    };
    v.columnas = {
        {QStringLiteral("NumViaje"), QStringLiteral("Nº Viaje"), 75},
        {QStringLiteral("NumPorte"), QStringLiteral("Nº Porte"), 75},
        {QStringLiteral("Origen"), QStringLiteral("Carga"), 130},
        {QStringLiteral("Destino"), QStringLiteral("Descarga"), 130},
        {QStringLiteral("MatricTractor"), QStringLiteral("M.Tractor"), 75},
        {QStringLiteral("MatricRemolque"), QStringLiteral("M.Remolque"), 75},
        {QStringLiteral("FechaSalida"), QStringLiteral("F. Salida"), 75},
        {QStringLiteral("FechaLlegada"), QStringLiteral("F. Llegada"), 75},
        numero("NumDias", "Nº Días", Formato::kEntero),
        numero("Kmllegada", "Km. llegada", Formato::kEntero),
        numero("Kmsalida", "Km. salida", Formato::kEntero),
        numero("KmtTotales", "Km. Totales", Formato::kEntero),
        numero("TotalGastos", "Total Gastos", Formato::kMoneda),
        numero("TotalIngresos", "Total Ingresos", Formato::kMoneda),
        numero("Beneficios", "Beneficios", Formato::kMoneda),
    };
    v.registro = QStringLiteral("viaje");
    v.ordenes = {{QStringLiteral("Nº Viaje"), QStringLiteral("NumViaje"), QString()}};
    // The window's total is the sum of Beneficios over the selected trips.
    v.total =
        DeclTotal::importe(QStringLiteral("select *\nfrom viaje"), QStringLiteral("Beneficios"));
    return v;
}

TFormLViajes::TFormLViajes(QWidget *parent) : VentanaListado(declaracion(), parent) {
    TDatos *datos = TDatos::instancia();
    Connection *db = datos ? datos->db : nullptr;
    // The place and driver tables and the query all use the shared connection; this is null when
    // no `TDatos` instance exists.
    m_lugares = new Table(db, QStringLiteral("Lugar.DB"), this);
    m_lugares->setObjectName(QStringLiteral("TLugares"));
    m_camioneros = new Table(db, QStringLiteral("Camioner.DB"), this);
    m_camioneros->setObjectName(QStringLiteral("TCamioneros"));
    m_c = new Query(db, this);
    m_c->setObjectName(QStringLiteral("C"));

    QWidget *fila = botonFiltrar()->parentWidget();
    m_lugar = new ListaBusqueda(fila);
    m_lugar->setObjectName(QStringLiteral("Lugares"));
    m_lugar->setToolTip(QStringLiteral("Seleccione el lugar deseado y pulse Filtrar"));
    m_lugar->setMinimumWidth(260);
    capaSeleccion()->addWidget(m_lugar);
    m_camionero = new ListaBusqueda(fila);
    m_camionero->setObjectName(QStringLiteral("Camioneros"));
    m_camionero->setToolTip(QStringLiteral("Seleccione el camionero deseado y pulse Filtrar"));
    m_camionero->setMinimumWidth(300);
    capaSeleccion()->addWidget(m_camionero);

    // Created in the order the focus goes: from, to, then the place or country.
    m_desde = crearFecha(QStringLiteral("Desde"));
    m_hasta = crearFecha(QStringLiteral("Hasta"));
    m_pais = new QLineEdit(fila);
    m_pais->setObjectName(QStringLiteral("Pais"));
    m_pais->setMinimumWidth(160);
    connect(m_pais, &QLineEdit::returnPressed, this, &TFormLViajes::filtrar);
    m_carga = new QCheckBox(QStringLiteral("&Carga"), fila);
    m_carga->setObjectName(QStringLiteral("Carga"));
    m_carga->setToolTip(QStringLiteral("Viajes con país de carga"));
    m_descarga = new QCheckBox(QStringLiteral("&Descarga"), fila);
    m_descarga->setObjectName(QStringLiteral("Descarga"));
    m_descarga->setToolTip(QStringLiteral("Viajes con país de descarga"));
    // Unloading starts checked, so a fresh Pais filter has at least one of the two boxes set.
    m_descarga->setChecked(true);
    // The labels, the date boxes, the country text and both check boxes are collected so that the
    // Pais state can show or hide them together.
    m_controlesPais << anadirEtiquetado(QStringLiteral("&Desde:"), m_desde) << m_desde
                    << anadirEtiquetado(QStringLiteral("&Hasta:"), m_hasta) << m_hasta
                    << anadirEtiquetado(QStringLiteral("&Lugar:"), m_pais) << m_pais << m_carga
                    << m_descarga;
    capaSeleccion()->addWidget(m_carga);
    capaSeleccion()->addWidget(m_descarga);
    capaSeleccion()->addWidget(botonFiltrar());
    capaSeleccion()->addStretch();
}

void TFormLViajes::antesDeAbrir(int modo) {
    // A mode that `modoViajes` does not recognise falls back to mode 31.
    const std::optional<Modo> m = modoViajes(modo) ? modoViajes(modo) : modoViajes(31);
    m_estado = m->estado;
    setWindowTitle(m->titulo);
    // Only NoCobrados filters the main table before it opens. The other states leave it unfiltered
    // until `filtrar`.
    if (m_estado == Estado::NoCobrados) {
        tabla()->setFilter(m->filtro);
        tabla()->setFiltered(true);
        m_rotulo = m->rotulo;
    }
}

void TFormLViajes::abrirTablas() {
    m_lugares->open();
    // The drivers are opened in Apellidos order, which is the order their search list shows.
    m_camioneros->setIndexFieldNames(QStringLiteral("Apellidos"));
    m_camioneros->open();
}

void TFormLViajes::cerrarTablas() {
    m_lugares->close();
    m_camioneros->close();
    m_c->close();
}

void TFormLViajes::aplicarModo(int) {
    const bool lugar = m_estado == Estado::Origen || m_estado == Estado::Destino;
    const bool camionero = m_estado == Estado::Camionero;
    const bool pais = m_estado == Estado::Pais;
    m_lugar->setVisible(lugar);
    m_camionero->setVisible(camionero);
    for (QWidget *w : std::as_const(m_controlesPais))
        w->setVisible(pais);
    botonFiltrar()->setVisible(m_estado != Estado::NoCobrados);
    // NoCobrados has no selection controls, so its filtered data and total stay as they are.
    if (m_estado == Estado::NoCobrados)
        return;
    limpiarTotal();
    mostrarDatos(false);
    // The place list uses Lugar as its key, so `filtrar` receives the place name.
    if (lugar && m_lugares->isActive())
        m_lugar->setLista(m_lugares, {{QStringLiteral("Lugar"), QStringLiteral("Lugar"), 240}},
                          QStringLiteral("Lugar"));
    // The driver list uses CIF as its key. `filtrar` filters on that key and looks the CIF up
    // again to build the caption.
    if (camionero && m_camioneros->isActive())
        m_camionero->setLista(m_camioneros,
                              {{QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 160},
                               {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 110},
                               {QStringLiteral("CIF"), QStringLiteral("NIF"), 85}},
                              QStringLiteral("CIF"));
    // In the Pais state the main table is closed, because its results come from `m_c` rather than
    // the table.
    if (pais) {
        panelTotal()->hide();
        tabla()->close();
        m_desde->setFocus();
    }
}

void TFormLViajes::filtrar() {
    switch (m_estado) {
    case Estado::Origen:
    case Estado::Destino: {
        if (m_lugar->valorClave().isNull()) {
            msInfo(QStringLiteral("Seleccione el lugar a filtrar."));
            m_lugar->setFocus();
            return;
        }
        // Filters the table by the chosen place; the state decides whether loading (Origen) or
        // unloading (Destino) is matched.
        const QString lugar = m_lugar->valorClave().toString();
        m_rotulo = rotuloViajes(m_estado, lugar);
        filtrarTabla(filtroViajes(m_estado, lugar));
        return;
    }
    case Estado::Camionero: {
        if (m_camionero->valorClave().isNull()) {
            msInfo(QStringLiteral("Seleccione el camionero a filtrar."));
            m_camionero->setFocus();
            return;
        }
        const QString cif = m_camionero->valorClave().toString();
        QString nombre;
        // The driver's row is located by CIF so the caption can read "Nombre, Apellidos". Only the
        // Nombre read depends on the locate succeeding.
        if (m_camioneros->locate(QStringLiteral("CIF"), cif))
            nombre = m_camioneros->value(QStringLiteral("Nombre")).toString();
        m_rotulo =
            rotuloViajes(m_estado, nombre + QStringLiteral(", ") +
                                       m_camioneros->value(QStringLiteral("Apellidos")).toString());
        filtrarTabla(filtroViajes(m_estado, cif));
        return;
    }
    case Estado::Pais: {
        // The checks run in this order: at least one box ticked, then the period, then a non-empty
        // country. Each failure shows its own message and moves the focus to the control at fault.
        if (!m_carga->isChecked() && !m_descarga->isChecked()) {
            msInfo(QStringLiteral("Debe seleccionar un lugar de carga o de descarga."));
            m_carga->setFocus();
            return;
        }
        QDate desde, hasta;
        if (!leerPeriodo(m_desde, m_hasta, desde, hasta))
            return;
        const QString pais = m_pais->text().trimmed();
        if (pais.isEmpty()) {
            msInfo(QStringLiteral("Seleccione el país a filtrar."));
            m_pais->setFocus();
            return;
        }
        try {
            // Both box states go to the query builder, so ticking both asks for trips with that
            // country on either side.
            consultaPais(*m_c, m_carga->isChecked(), m_descarga->isChecked(), pais, desde, hasta);
            m_c->open();
        } catch (const StoreError &e) {
            msError(e.message());
            return;
        }
        // The caption is set only after the query has opened; a failed run keeps the earlier
        // caption.
        m_rotulo = rotuloPais(m_carga->isChecked(), m_descarga->isChecked(), pais, desde, hasta);
        mostrarConsulta(m_c);
        return;
    }
    // NoCobrados has nothing to filter, because its filter was already applied before the table
    // opened.
    default:
        return;
    }
}

Listado TFormLViajes::listado() const {
    const bool pais = m_estado == Estado::Pais;
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE VIAJES");
    l.orientacion = QPageLayout::Landscape;
    // The caption first: the first label of the box takes what the others leave.
    l.fijarFiltro(m_rotulo);
    // A country selection prints neither the record number nor the amount, because it comes from
    // the query and not from the window's total.
    l.fijarNumero(pais ? QString() : textoNumero());
    l.fijarDato(QStringLiteral("Importe:"), pais ? QString() : textoImporte());
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("NumViaje")), 0.8);
    l.anadirColumna(QStringLiteral("F. Salida"), V::deCampo(QStringLiteral("FechaSalida")), 0.8);
    l.anadirColumna(QStringLiteral("Carga"), V::deCampo(QStringLiteral("Origen")), 1.5);
    l.anadirColumna(QStringLiteral("Descarga"), V::deCampo(QStringLiteral("Destino")), 1.5);
    l.anadirColumna(QStringLiteral("F. Llegada"), V::deCampo(QStringLiteral("FechaLlegada")), 0.8);
    l.anadirColumna(QStringLiteral("M. Tractor"), V::deCampo(QStringLiteral("MatricTractor")), 0.8);
    l.anadirColumna(QStringLiteral("M. Remolq."), V::deCampo(QStringLiteral("MatricRemolque")),
                    0.8);
    // Each entry gives a figure column's title, field, format and width. Each entry also adds a
    // sum that is placed under the column with that title. For example, "Días" prints NumDias 0.5
    // wide and puts its sum under "Días".
    const QList<std::tuple<const char *, const char *, QString, double>> cifras = {
        {"Días", "NumDias", Formato::kEntero, 0.5},
        {"Km. Totales", "KmtTotales", Formato::kEntero, 0.8},
        {"Total Gastos", "TotalGastos", Formato::kMoneda, 1},
        {"Total Ingresos", "TotalIngresos", Formato::kMoneda, 1},
        {"Beneficios viaje", "Beneficios", Formato::kMoneda, 1},
    };
    Listado::LineaResumen sumas;
    for (const auto &[titulo, campo, formato, ancho] : cifras) {
        l.anadirColumna(QString::fromUtf8(titulo), V::deCampo(QString::fromLatin1(campo), formato),
                        ancho, Qt::AlignRight);
        sumas.valores << Listado::ValorResumen{
            QString(), Listado::Total::suma(QString::fromLatin1(campo), Formato::kEntero),
            l.columna(QString::fromUtf8(titulo))};
    }
    // All five sums go on one summary line labelled "Totales:".
    sumas.etiqueta = QStringLiteral("Totales:");
    l.resumen << sumas;
    l.pie.empresa = Listado::rotuloEmpresa();
    return l;
}
