/*
 * Sums one truck's expenses over a date period and shows each category and their total in a column
 * of read-only labels. The constructor builds the actions, the right-click menu, the toolbar, the
 * truck picker over the camiones.DB table, two date boxes and the totals page. showEvent opens the
 * truck table whenever it is not open and a connection exists, and closeEvent closes it. calcular
 * checks the truck and the dates, asks GastosCamion::calcular for the figures and formats them
 * with the configured currency. cifra reads a shown figure back by its caption.
 */
#include "expenses/TFormGastosCamion.h"

#include "common/Utilidades.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Mensajes.h"
#include "expenses/GastosCamion.h"
#include "store/Dates.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The captions of the figures, top to bottom; the total comes last.
const char *const kEtiquetas[] = {
    "T. combustible:",      "T. autopista:",       "T. gastos de taller:",
    "T. gastos S. social:", "T. gastos teléfono:", "T. impuestos:",
    "T. Seguros:",          "T. otros gastos:",    "TOTAL GASTOS:"};
// Parallel to kEtiquetas: entry i names the label that shows figure i, so both arrays and the
// cifras array in calcular must keep the same order and length.
const char *const kNombres[] = {"TxtCombustible", "TxtAutopista", "TxtTaller",
                                "TxtSSocial",     "TxtTelefono",  "TxtImpuestos",
                                "TxtSeguros",     "TxtOtros",     "TxtTotal"};

} // namespace

TFormGastosCamion::TFormGastosCamion(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormGastosCamion"));
    setWindowTitle(QStringLiteral("Gastos de un camión"));
    // With no TDatos instance the table gets a null connection, and showEvent then never tries to
    // open it.
    m_camiones = new Table(TDatos::instancia() ? TDatos::instancia()->db : nullptr,
                           QStringLiteral("camiones.DB"), this);
    m_camiones->setIndexName(QStringLiteral("MatriculaV"));

    auto accion = [this](const char *nombre, const char *titulo, const char *ayuda,
                         QKeySequence tecla) {
        return accionVentana(this, QString::fromLatin1(nombre), QString::fromUtf8(titulo),
                             QString::fromUtf8(ayuda), tecla);
    };
    QAction *calcularAccion =
        accion("ActCalcular", "Calcular", "Calcula los gastos del camión en el período",
               QKeySequence(Qt::Key_F9));
    connect(calcularAccion, &QAction::triggered, this, &TFormGastosCamion::calcular);
    // Listed as the command set has always offered it, with nothing behind it.
    QAction *imprimirAccion = accion("ActImprimir", "Imprimir listado", "Imprime el listado actual",
                                     QKeySequence(Qt::Key_F11));
    imprimirAccion->setEnabled(false);
    QAction *cerrarAccion =
        accion("ActCerrar", "Cerrar ventana", "Cierra esta ventana", QKeySequence(Qt::Key_F12));
    connect(cerrarAccion, &QAction::triggered, this, &QWidget::close);

    auto *fichero = new QMenu(QStringLiteral(" Fichero "), this);
    fichero->setObjectName(QStringLiteral("Fichero"));
    fichero->addActions({calcularAccion, imprimirAccion});
    fichero->addSeparator();
    fichero->addAction(cerrarAccion);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking anywhere on the window opens the Fichero menu at the click point, mapped to
    // screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, fichero](const QPoint &p) { fichero->popup(mapToGlobal(p)); });
    auto *barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("BarraBotones"));
    barra->addAction(cerrarAccion);

    m_camion = new ListaBusqueda(this);
    m_camion->setObjectName(QStringLiteral("CBCamion"));
    m_camion->setToolTip(QStringLiteral("Seleccione el camión"));
    m_camion->setMinimumWidth(260);
    // Each column is given as field, caption and width; Matricula is the key field, which calcular
    // later reads through valorClave.
    m_camion->setListaAlMostrar(
        m_camiones,
        {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
         {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
         {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}},
        QStringLiteral("Matricula"), 20);
    auto *lCamion = new QLabel(QStringLiteral("&Seleccione el camión:"), this);
    lCamion->setBuddy(m_camion);

    m_desde = new CajaFecha(this);
    m_desde->setObjectName(QStringLiteral("TxtDesde"));
    m_hasta = new CajaFecha(this);
    m_hasta->setObjectName(QStringLiteral("TxtHasta"));
    const QDate hoy = QDate::currentDate();
    // The default period covers the 365 days up to and including today.
    m_desde->setFecha(hoy.addDays(-365));
    m_hasta->setFecha(hoy);
    auto *periodo = new QGroupBox(QStringLiteral("Seleccione el período:"), this);
    auto *capaPeriodo = new QHBoxLayout(periodo);
    for (auto [texto, caja] : {std::pair<const char *, CajaFecha *>{"&Desde fecha:", m_desde},
                               {"&Hasta fecha:", m_hasta}}) {
        // A date picked from a box's own chooser is written back into that same box.
        connect(caja, &CajaFecha::fechaElegida, caja, &CajaFecha::setFecha);
        // Sized to fit a dd/mm/yyyy date in the current font, plus 12 pixels of margin.
        caja->setFixedWidth(caja->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) +
                            12);
        auto *l = new QLabel(QString::fromUtf8(texto), periodo);
        l->setBuddy(caja);
        capaPeriodo->addWidget(l);
        capaPeriodo->addWidget(caja);
    }
    capaPeriodo->addStretch();

    auto *boton = new QPushButton(QStringLiteral("Calcular"), this);
    boton->setObjectName(QStringLiteral("BCalcular"));
    boton->setDefault(true);
    connect(boton, &QPushButton::clicked, calcularAccion, &QAction::trigger);

    auto *paginas = new QTabWidget(this);
    auto *totales = new QWidget(paginas);
    totales->setObjectName(QStringLiteral("PaginaTotales"));
    auto *formulario = new QFormLayout(totales);
    formulario->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    QFont negrita = font();
    negrita.setBold(true);
    for (int i = 0; i < int(std::size(kEtiquetas)); ++i) {
        auto *valor = new QLabel(totales);
        valor->setObjectName(QString::fromLatin1(kNombres[i]));
        valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for an amount in the hundreds of millions with decimals, followed by a
        // currency word.
        valor->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("999.999.999,99 ")) +
                               fontMetrics().horizontalAdvance(QStringLiteral("Pesetas")));
        valor->setFrameShape(QFrame::StyledPanel);
        auto *etiqueta = new QLabel(QString::fromUtf8(kEtiquetas[i]), totales);
        // Only the last caption, the total, gets a bold font and an 8-pixel spacer above it to set
        // it apart.
        const bool total = i + 1 == int(std::size(kEtiquetas));
        if (total) {
            etiqueta->setFont(negrita);
            valor->setFont(negrita);
            formulario->addItem(new QSpacerItem(0, 8));
        }
        formulario->addRow(etiqueta, valor);
        // After the loop, m_cifras holds the nine value labels in caption order; calcular and
        // cifra both index into it by that position.
        m_cifras << valor;
    }
    paginas->addTab(totales, QStringLiteral("   Totales   "));

    auto *arriba = new QGridLayout;
    arriba->addWidget(lCamion, 0, 0);
    arriba->addWidget(m_camion, 0, 1);
    arriba->addWidget(periodo, 1, 0, 1, 2);
    arriba->addWidget(boton, 1, 2, Qt::AlignBottom);
    arriba->setColumnStretch(3, 1);
    auto *capa = new QVBoxLayout(this);
    capa->addWidget(barra);
    capa->addLayout(arriba);
    capa->addWidget(paginas, 1);
    // Tab moves from the truck picker to the two dates and then to the Calcular button.
    setTabOrder(m_camion, m_desde);
    setTabOrder(m_desde, m_hasta);
    setTabOrder(m_hasta, boton);
}

void TFormGastosCamion::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Checking isActive allows the table to be reopened after closeEvent closed it; an open
    // failure is reported and the window stays usable.
    if (!m_camiones->isActive() && m_camiones->connection()) {
        try {
            m_camiones->open();
        } catch (const StoreError &err) {
            msError(err.message());
        }
    }
}

void TFormGastosCamion::closeEvent(QCloseEvent *e) {
    // The table is released on every close, so the next show reopens it and rereads the truck
    // list.
    m_camiones->close();
    QWidget::closeEvent(e);
}

// "Calcular" is the window's default button: Enter left unused by a box runs it.
void TFormGastosCamion::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        calcular();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TFormGastosCamion::calcular() {
    // An empty key means no truck is chosen. Focus then returns to the picker and false is
    // returned, leaving the shown figures as they were.
    const QString matricula = m_camion->valorClave().toString();
    if (matricula.isEmpty()) {
        msInfo(QStringLiteral("Seleccione la matrícula a filtrar."));
        m_camion->setFocus();
        return false;
    }
    // A date that is not one (31/02/05) is as good as none: nothing runs on it.
    const QDate desde = Dates::parse(m_desde->texto());
    const QDate hasta = Dates::parse(m_hasta->texto());
    // An empty box and an impossible date are both refused. Focus always goes to the first date
    // box, even when only the second one is wrong.
    if (Dates::isEmptyBox(m_desde->texto()) || Dates::isEmptyBox(m_hasta->texto()) ||
        !desde.isValid() || !hasta.isValid()) {
        msInfo(QStringLiteral("Seleccione el intervalo de fechas a filtrar."));
        m_desde->setFocus();
        return false;
    }
    GastosDeCamion g;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        g = GastosCamion::calcular(*TDatos::instancia()->db, matricula, desde, hasta);
    } catch (const StoreError &err) {
        // The wait cursor is restored on both the error path and the success path. On an error the
        // previous figures stay on screen.
        QApplication::restoreOverrideCursor();
        msError(err.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    // Without a settings instance, the amounts are formatted with an empty currency text.
    const QString moneda = v ? v->ajustes.moneda : QString();
    using namespace GastosCamion;
    // The order must match m_cifras. Fuel and motorway use the trip format, while the rest and the
    // total from g.total() use the amount format.
    const std::pair<double, const QString *> cifras[] = {
        {g.combustible, &kFormatoViaje}, {g.autopista, &kFormatoViaje},
        {g.taller, &kFormatoImporte},    {g.seguridadSocial, &kFormatoImporte},
        {g.telefono, &kFormatoImporte},  {g.impuestos, &kFormatoImporte},
        {g.seguros, &kFormatoImporte},   {g.otros, &kFormatoImporte},
        {g.total(), &kFormatoImporte}};
    // m_cifras has nine entries, the same as cifras, so each label gets the figure at its own
    // index.
    for (int i = 0; i < m_cifras.size(); ++i)
        m_cifras[i]->setText(texto(cifras[i].first, *cifras[i].second, moneda));
    return true;
}

QString TFormGastosCamion::cifra(const QString &etiqueta) const {
    // The caption must match exactly, including the colon. For example, "TOTAL GASTOS:" returns
    // the text of the last label, while an unknown caption returns an empty string.
    for (int i = 0; i < int(std::size(kEtiquetas)); ++i)
        if (etiqueta == QString::fromUtf8(kEtiquetas[i]))
            return m_cifras.value(i) ? m_cifras.value(i)->text() : QString();
    return QString();
}
