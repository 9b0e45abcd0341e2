/*
 * Runs the print dialog for the reports listing: its constructor builds the order radios, the
 * filter caption, the copies box and the printer group, and `showEvent` fills in the filter text
 * from the main values on every show. Printing and preview both go through `preparar`, which
 * validates the copies box and reopens the shared `TC` query with the chosen order and filter.
 * They then build a `MotorListado` from `listado()` over that query and hand it to a replaceable
 * hook. Every way the dialog closes passes through `cerrarConsulta`, which closes `TC` again and
 * clears any override cursors.
 */
#include "operations/TFormImprimir.h"

#include "common/Configuracion.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/Utilidades.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// One order choice: the radio text with its accelerator, the `order by` line appended to the
// query, and the name shown in the printed title.
struct Orden {
    const char *texto;
    const char *sql;
    const char *nombre;
};
// The reports' orders, as the radio buttons offer them.
const Orden kOrdenesReportes[4] = {
    {"&Número", "order by Numero", "Número"},
    {"Fecha", "order by Fecha, Transportista", "Fecha"},
    {"Cliente", "order by Transportista, Fecha", "Cliente"},
    {"Camión", "order by Matricula, Transportista, Fecha", "Matrícula"},
};

// Turns the copies box text into a count: the text is trimmed and must parse as an integer of at
// least 1. For example " 3 " gives 3, while "0", "-2", "abc" or an empty box give nothing.
std::optional<int> leerCopias(const QString &texto) {
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}
} // namespace

// These are the default hooks; a test may assign other callables before printing. Preview goes to
// the engine's own settings-driven preview.
std::function<void(MotorListado &, QWidget *)> TFormImprimir::previsualizar =
    [](MotorListado &motor, QWidget *padre) { motor.previsualizarSegunAjustes(padre); };
// Reports whether the engine printed on the given printer; a false result makes `imprimir` show
// the error and keep the dialog open.
std::function<bool(MotorListado &, QPrinter &)> TFormImprimir::imprimirEn =
    [](MotorListado &motor, QPrinter &impresora) { return motor.imprimir(&impresora); };
// Shows the standard print dialog on the dialog's own printer object, so any choice the user
// accepts changes `m_printer` directly. It returns true only when the user accepts.
std::function<bool(QPrinter &, QWidget *)> TFormImprimir::configurarImpresora =
    [](QPrinter &impresora, QWidget *padre) {
        QPrintDialog dialogo(&impresora, padre);
        return dialogo.exec() == QDialog::Accepted;
    };

// The printer starts out set to the system's default printer and is owned by the dialog. The
// dialog deletes itself when closed, so callers must not keep a pointer to it after showing it.
TFormImprimir::TFormImprimir(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_printer(std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter())) {
    setObjectName(QStringLiteral("FormImprimir"));
    setWindowTitle(QStringLiteral("Imprimir..."));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    auto *orden = new QGroupBox(QStringLiteral("Orden del listado "), this);
    orden->setObjectName(QStringLiteral("GBOrden"));
    auto *capaOrden = new QVBoxLayout(orden);
    // All four radios are created without text; `showEvent` gives them their labels, and only for
    // the reports kind.
    for (int i = 0; i < 4; ++i) {
        m_ordenes[i] = new QRadioButton(orden);
        m_ordenes[i]->setObjectName(QStringLiteral("RBOrden%1").arg(i + 1));
        capaOrden->addWidget(m_ordenes[i]);
    }
    m_ordenes[0]->setChecked(true);

    auto *filtro = new QGroupBox(QStringLiteral("Filtro "), this);
    filtro->setObjectName(QStringLiteral("GBFiltro"));
    m_filtro = new QLabel(filtro);
    m_filtro->setObjectName(QStringLiteral("LFiltro"));
    m_filtro->setWordWrap(true);
    m_filtro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (new QVBoxLayout(filtro))->addWidget(m_filtro);

    auto *impresora = new QGroupBox(QStringLiteral("Impresora "), this);
    impresora->setObjectName(QStringLiteral("GBImpresora"));
    m_copias = new QLineEdit(QStringLiteral("1"), impresora);
    m_copias->setObjectName(QStringLiteral("TxtCopias"));
    m_copias->setMaximumWidth(60);
    // The filter checks the count when this box loses focus and moves on with Enter, as
    // `eventFilter` shows.
    m_copias->installEventFilter(this);
    auto *etiquetaCopias = new QLabel(QStringLiteral("Nº &de copias:"), impresora);
    etiquetaCopias->setBuddy(m_copias);
    m_impresora = new QLabel(impresora);
    m_impresora->setObjectName(QStringLiteral("LImpresora"));
    auto boton = [this](QWidget *padre, const QString &nombre, const QString &texto,
                        const QString &ayuda) {
        auto *b = new QPushButton(texto, padre);
        b->setObjectName(nombre);
        b->setToolTip(ayuda);
        // Turning off auto-default stops Enter in the copies box from clicking one of these
        // buttons.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *configurar =
        boton(impresora, QStringLiteral("BConfigurar"), QStringLiteral("C&onfigurar"),
              QStringLiteral("Configurar impresora actual"));
    QPushButton *imprimir =
        boton(impresora, QStringLiteral("BImpresora"), QStringLiteral("Impresora"),
              QStringLiteral("Imprime el listado en la impresora"));
    QPushButton *pantalla =
        boton(impresora, QStringLiteral("BPantalla"), QStringLiteral("&Pantalla"),
              QStringLiteral("Vista previa de la impresión en pantalla"));
    m_salir = boton(this, QStringLiteral("BSalir"), QStringLiteral("&Salir"),
                    QStringLiteral("Cierra esta ventana"));
    connect(configurar, &QPushButton::clicked, this, &TFormImprimir::configurar);
    connect(imprimir, &QPushButton::clicked, this, &TFormImprimir::imprimir);
    connect(pantalla, &QPushButton::clicked, this, &TFormImprimir::pantalla);
    connect(m_salir, &QPushButton::clicked, this, &TFormImprimir::reject);

    auto *g = new QGridLayout(impresora);
    g->addWidget(etiquetaCopias, 0, 0);
    g->addWidget(m_copias, 0, 1);
    g->addWidget(m_impresora, 1, 0, 1, 3);
    g->addWidget(configurar, 2, 0);
    g->addWidget(imprimir, 2, 1);
    g->addWidget(pantalla, 2, 2);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(orden);
    arriba->addWidget(impresora, 1);
    auto *abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(m_salir);
    auto *capa = new QVBoxLayout(this);
    capa->addLayout(arriba);
    capa->addWidget(filtro);
    capa->addLayout(abajo);

    // This loop has to run after the radios exist, because it attaches the filter to each of them.
    for (QWidget *w : findChildren<QRadioButton *>())
        w->installEventFilter(this);
    mostrarImpresora();
}

TFormImprimir::~TFormImprimir() = default;

// Any kind other than `kReportes` leaves the default title in place.
void TFormImprimir::setTipo(int tipo) {
    m_tipo = tipo;
    if (tipo == kReportes)
        setWindowTitle(QStringLiteral("Impresión de reportes..."));
}

void TFormImprimir::mostrarImpresora() {
    const QString nombre = m_printer->printerName();
    m_impresora->setText(nombre.isEmpty() ? QStringLiteral("(sin impresora)") : nombre);
}

void TFormImprimir::showEvent(QShowEvent *e) {
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    // The filter is read again each time the dialog is shown, so it matches whatever the calling
    // window last left in the main values. With no main values, the caption stays empty.
    m_filtro->setText(valores ? valores->filtroImpresion : QString());
    if (m_tipo == kReportes)
        for (int i = 0; i < 4; ++i)
            m_ordenes[i]->setText(QString::fromUtf8(kOrdenesReportes[i].texto));
    centrarEnPantalla(this);
    QDialog::showEvent(e);
}

bool TFormImprimir::eventFilter(QObject *objeto, QEvent *e) {
    // If the copies box loses focus holding a bad count, a message appears and the focus goes back
    // to the box. Returning false still lets the focus-out event through. The `m_avisando` check
    // keeps the focus change caused by the message box itself from raising a second message.
    if (objeto == m_copias && e->type() == QEvent::FocusOut && !m_avisando && !comprobarCopias())
        return false;
    if (e->type() == QEvent::KeyPress)
        return enterAlSiguiente(objeto, e) || QDialog::eventFilter(objeto, e);
    return QDialog::eventFilter(objeto, e);
}

bool TFormImprimir::comprobarCopias() {
    if (leerCopias(m_copias->text()))
        return true;
    // This flag stays set while the message is open, and it covers the focus changes made by
    // `setFocus` below as well.
    m_avisando = true;
    msInfo(QStringLiteral("Debe introducir un número entre 1 y 999."),
           QStringLiteral("Número incorrecto..."));
    m_copias->selectAll();
    m_copias->setFocus();
    m_avisando = false;
    return false;
}

// Nothing changes if the user cancels. After an accept, the new printer name is shown and the copy
// count chosen in the system dialog is moved into the box. `qMax` keeps that value at 1 or more.
void TFormImprimir::configurar() {
    if (!configurarImpresora(*m_printer, this))
        return;
    mostrarImpresora();
    m_copias->setText(QString::number(qMax(1, m_printer->copyCount())));
}

bool TFormImprimir::preparar(int &copias) {
    // Unlike the focus-out check, a bad count found here shows a generic error and does not move
    // the focus.
    const std::optional<int> n = leerCopias(m_copias->text());
    if (!n) {
        msError(QStringLiteral("Hay datos incorrectos."), QStringLiteral("Impresión..."));
        return false;
    }
    copias = *n;
    int elegido = 0;
    // Radios that share a parent are mutually exclusive, so at most one is checked. If none is,
    // the first order is used.
    for (int i = 0; i < 4; ++i)
        if (m_ordenes[i]->isChecked())
            elegido = i;
    // The order always comes from the reports table. For example, choosing the third radio runs
    // "select * from reportes" followed by "order by Transportista, Fecha", and the title ends
    // with "ordenado por: Cliente".
    const Orden &orden = kOrdenesReportes[elegido];
    m_nombreOrden = QString::fromUtf8(orden.nombre);
    Query &tc = *TDatos::instancia()->TC;
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    const QString filtro = valores ? valores->filtroImpresion : QString();
    try {
        // The query must be closed before its SQL and filter can be replaced. The filter is
        // cleared before the new SQL is set, so an old filter never applies to the new text.
        tc.close();
        tc.setFiltered(false);
        tc.setFilter(QString());
        tc.setSqlLines({QStringLiteral("select * from reportes"), QString::fromLatin1(orden.sql)});
        if (!filtro.isEmpty()) {
            tc.setFilter(filtro);
            tc.setFiltered(true);
        }
        tc.open();
        // An empty result stops the run at this point, and the query is left open for
        // `cerrarConsulta` to close.
        if (tc.isEmpty()) {
            msInfo(QStringLiteral("El listado actual no tiene datos."),
                   QStringLiteral("Impresión..."));
            return false;
        }
    } catch (const StoreError &e) {
        msError(e.message(), QStringLiteral("Impresión..."));
        return false;
    }
    return true;
}

Listado TFormImprimir::listado() const {
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    const QString filtro = valores ? valores->filtroImpresion : QString();
    Listado l;
    l.titulo = QStringLiteral("LISTADO DE REPORTES (ordenado por: %1)").arg(m_nombreOrden);
    l.orientacion = QPageLayout::Landscape;
    l.fijarFiltro(filtro.isEmpty() ? QStringLiteral("Todos") : filtro);
    using V = Listado::Valor;
    l.anadirColumna(QStringLiteral("ID"), V::deCampo(QStringLiteral("NumREgistro")), 0.6,
                    Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("Numero")), 0.9);
    l.anadirColumna(QStringLiteral("Fecha"), V::deCampo(QStringLiteral("Fecha")), 0.9);
    l.anadirColumna(QStringLiteral("Matrícula"), V::deCampo(QStringLiteral("Matricula")), 0.9);
    l.anadirColumna(QStringLiteral("Cliente"), V::deCampo(QStringLiteral("Transportista")), 2.4);
    l.anadirColumna(QStringLiteral("Carga"), V::deCampo(QStringLiteral("Carga")), 1.6);
    l.anadirColumna(QStringLiteral("Descarga"), V::deCampo(QStringLiteral("Descarga")), 1.6);
    l.anadirColumna(QStringLiteral("Precio"),
                    V::deCampo(QStringLiteral("Precio"), Formato::kMoneda), 1, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Fa"), V::deCampo(QStringLiteral("Facturado")), 0.35);
    l.anadirColumna(QStringLiteral("Pa"), V::deCampo(QStringLiteral("Pagado")), 0.35);
    Listado::LineaResumen resumen;
    // In summary values the third field is a column index, counted from 0 in the order the columns
    // were added. The record count goes under ID (0), the "Total:" label under Descarga (6) and
    // the Precio sum under Precio (7).
    resumen.valores << Listado::ValorResumen{QStringLiteral("Nº:"), std::nullopt, -1}
                    << Listado::ValorResumen{QString(), Listado::Total::cuenta(), 0}
                    << Listado::ValorResumen{QStringLiteral("Total:"), std::nullopt, 6}
                    << Listado::ValorResumen{QString(),
                                             Listado::Total::suma(QStringLiteral("Precio")), 7};
    l.resumen << resumen;
    l.pie.empresa = Listado::rotuloEmpresa(true);
    return l;
}

void TFormImprimir::imprimir() {
    int copias = 1;
    if (!preparar(copias))
        return;
    MotorListado motor(listado(), TDatos::instancia()->TC);
    // The page count is worked out before printing so the confirmation can show it. Cancelling
    // leaves the dialog open with the query still open.
    const int paginas = motor.numeroPaginas();
    const bool seguir =
        msOK(QStringLiteral("Se va a imprimir el listado en la impresora.\r\r  Número de páginas: "
                            "%1\r\r · Pulse \"Aceptar\" para imprimir.\r · Pulse \"Cancelar\" para "
                            "anular el proceso.")
                 .arg(paginas),
             QStringLiteral("Impresión..."));
    if (!seguir)
        return;
    // The copy count and landscape orientation are set on the printer only after the user
    // confirms.
    m_printer->setCopyCount(copias);
    m_printer->setPageOrientation(QPageLayout::Landscape);
    if (!imprimirEn(motor, *m_printer)) {
        msError(QStringLiteral("No se puede imprimir en la impresora %1.")
                    .arg(m_printer->printerName()),
                QStringLiteral("Impresión..."));
        return;
    }
    // Accepting goes through `done`, which closes the shared query.
    accept();
}

void TFormImprimir::pantalla() {
    // The copies box is still checked here, although the preview does not use the count.
    int copias = 1;
    if (!preparar(copias))
        return;
    MotorListado motor(listado(), TDatos::instancia()->TC);
    previsualizar(motor, this);
    accept();
}

void TFormImprimir::cerrarConsulta() {
    // Any store error from closing is ignored, so that closing the dialog can never fail.
    try {
        TDatos::instancia()->TC->close();
    } catch (const StoreError &) {
        // Already closed.
    }
    // This pops every stacked override cursor, not just one, so no busy cursor outlives the
    // dialog.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TFormImprimir::closeEvent(QCloseEvent *e) {
    cerrarConsulta();
    QDialog::closeEvent(e);
}

// Accept, reject and the Salir button all finish here, so the query gets closed on each of those
// paths.
void TFormImprimir::done(int resultado) {
    cerrarConsulta();
    QDialog::done(resultado);
}
