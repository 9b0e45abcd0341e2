/*
 * Shows a listing's pages on screen, one below another, and prints them or saves them as PDF.
 * HojasVista is a scroll area: it sizes its scroll ranges from the engine's paper size, the zoom
 * and a page count read once, paints only the pages in sight, and keeps a small cache of page
 * images. VistaPreliminar puts it in a dialog under a tool bar of actions. Its page box and the
 * view stay in step through paginaCambiada and mostrarPagina, and the box's signals are blocked
 * while it is set. Printing and PDF output are handed to the engine.
 */
#include "common/VistaPreliminar.h"

#include "common/Mensajes.h"
#include "common/MotorListado.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargen = 12; // around and between the pages, in pixels
// Zoom factor per step: each Acercar or Alejar action, and each wheel notch with Ctrl held,
// multiplies or divides the zoom by it.
constexpr double kPaso = 1.25;

} // namespace

// The page count is taken from the engine once, here. Calling recalcular sets the scroll ranges,
// and the zoom in a fit mode, before the first paint.
HojasVista::HojasVista(MotorListado &motor, QWidget *parent)
    : QAbstractScrollArea(parent), m_motor(motor), m_paginas(motor.numeroPaginas()) {
    setObjectName(QStringLiteral("HojasVista"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    recalcular();
}

// At zoom 1 on a 96 dpi screen this gives round(96) / 25.4 ≈ 3.78 pixels per mm. The max keeps it
// at no less than 1/25.4 for any tiny zoom.
double HojasVista::pixelesPorMm() const {
    // The images are painted at a whole number of dots per inch, which is what the page
    // painter reads from them: the paper and what is on it stay the same size.
    return std::max(1.0, std::round(m_zoom * viewport()->logicalDpiX())) / 25.4;
}

// For example, 210 × 297 mm at 3.78 pixels per mm gives a 794 × 1123 pixel sheet.
QSize HojasVista::tamanoHoja() const {
    const QSizeF papel = m_motor.tamanoPapel();
    const double k = pixelesPorMm();
    return QSize(qRound(papel.width() * k), qRound(papel.height() * k));
}

// Vertical distance from the top of one page to the top of the next.
int HojasVista::altoPaso() const {
    return tamanoHoja().height() + kMargen;
}

// The chosen fit mode is applied now, and again on every resize through resizeEvent.
void HojasVista::fijarAjuste(Ajuste ajuste) {
    m_ajuste = ajuste;
    recalcular();
}

// Any explicit zoom leaves fit mode, so later resizes keep it; it is held within kZoomMinimo and
// kZoomMaximo.
void HojasVista::fijarZoom(double zoom) {
    m_ajuste = Ajuste::Libre;
    const double antes = m_zoom;
    m_zoom = std::clamp(zoom, kZoomMinimo, kZoomMaximo);
    if (m_zoom != antes)
        recalcular();
}

void HojasVista::recalcular() {
    // The view keeps the same place of the same page when the zoom changes.
    const double pasoAntes = std::max(1, altoPaso());
    // The scroll position measured in page steps, so the same point of the same page can be
    // restored once the step has a new height.
    const double donde = verticalScrollBar()->value() / pasoAntes;
    const QSizeF papel = m_motor.tamanoPapel();
    const double dpi = viewport()->logicalDpiX();
    const double anchoMm = papel.width() * dpi / 25.4, altoMm = papel.height() * dpi / 25.4;
    const QSize vista = viewport()->size();
    // The zoom that fits the paper's width in pixels at zoom 1 into the viewport less both
    // margins. For example, (818 − 24) / 793.7 ≈ 1.0.
    const double ajusteAncho = (vista.width() - 2.0 * kMargen) / anchoMm;
    const double antes = m_zoom;
    if (m_ajuste == Ajuste::AnchoPagina)
        m_zoom = ajusteAncho;
    else if (m_ajuste == Ajuste::PaginaEntera)
        m_zoom = std::min(ajusteAncho, (vista.height() - 2.0 * kMargen) / altoMm);
    m_zoom = std::clamp(m_zoom, kZoomMinimo, kZoomMaximo);
    // The cached images were painted at the old size, so they are dropped.
    if (m_zoom != antes) {
        m_imagenes.clear();
        emit zoomCambiado(m_zoom);
    }

    const QSize hoja = tamanoHoja();
    // A margin on top, then each page with its margin below. It is counted in 64 bits and clamped
    // to INT_MAX, because a long listing at high zoom can pass the int range of a scroll bar.
    const qint64 alto = kMargen + qint64(m_paginas) * altoPaso();
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(alto - vista.height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(vista.height());
    // Zero when the sheet and both margins fit the width, which hides the horizontal scroll.
    horizontalScrollBar()->setRange(0, std::max(0, hoja.width() + 2 * kMargen - vista.width()));
    horizontalScrollBar()->setPageStep(vista.width());
    if (m_zoom != antes)
        verticalScrollBar()->setValue(int(std::min<double>(donde * altoPaso(), INT_MAX)));
    viewport()->update();
}

// The page under the middle of the viewport, or −1 with no pages. With value 0, a 600 pixel
// viewport and an 1135 pixel step, centro is 288, so page 0.
int HojasVista::paginaActual() const {
    if (m_paginas == 0)
        return -1;
    const qint64 centro = verticalScrollBar()->value() + viewport()->height() / 2 - kMargen;
    return int(std::clamp<qint64>(centro / std::max(1, altoPaso()), 0, m_paginas - 1));
}

// The first and last pages that overlap the viewport. With no pages it returns {0, −1}, so loops
// from first to last run zero times.
QPair<int, int> HojasVista::paginasVisibles() const {
    if (m_paginas == 0)
        return {0, -1};
    const int paso = std::max(1, altoPaso());
    const int arriba = verticalScrollBar()->value();
    const int primera = std::clamp((arriba - kMargen) / paso, 0, m_paginas - 1);
    const int ultima =
        std::clamp((arriba + viewport()->height() - kMargen) / paso, primera, m_paginas - 1);
    return {primera, ultima};
}

// Scrolling to index × step leaves the page's top one margin below the viewport's top. The index
// is clamped, so Anterior on the first page and Siguiente on the last stay put.
void HojasVista::irAPagina(int indice) {
    if (m_paginas == 0)
        return;
    indice = std::clamp(indice, 0, m_paginas - 1);
    verticalScrollBar()->setValue(int(std::min<qint64>(qint64(indice) * altoPaso(), INT_MAX)));
    avisarPagina();
}

// Emits only when the page differs from the last one reported, so calls from both irAPagina and
// scrollContentsBy emit once per change.
void HojasVista::avisarPagina() {
    const int actual = paginaActual();
    if (actual != m_ultimaAvisada) {
        m_ultimaAvisada = actual;
        emit paginaCambiada(actual);
    }
}

// A most-recently-used list: a hit moves to the front. A miss paints a white image at the current
// sheet size and puts it at the front.
QImage HojasVista::imagen(int indice) {
    for (qsizetype i = 0; i < m_imagenes.size(); ++i)
        if (m_imagenes[i].first == indice) {
            m_imagenes.move(i, 0);
            return m_imagenes.first().second;
        }
    const QSize tam = tamanoHoja();
    QImage img(tam, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    // Dots per metre are pixels per mm × 1000, so the engine's painter sees the same resolution
    // that sized the image.
    const int puntosPorMetro = qRound(pixelesPorMm() * 1000);
    img.setDotsPerMeterX(puntosPorMetro);
    img.setDotsPerMeterY(puntosPorMetro);
    {
        QPainter p(&img);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        // The painter is scoped so it ends before the image is stored and returned.
        m_motor.pintarPagina(p, indice);
    }
    m_imagenes.prepend({indice, img});
    return img;
}

void HojasVista::soltarImagenes() {
    // The pages in sight were the last asked for; a page either side is kept for small moves.
    const auto [primera, ultima] = paginasVisibles();
    // With pages 3 and 4 in sight this keeps 4 images, dropping the least recently used ones from
    // the back.
    const qsizetype guardar = ultima - primera + 3;
    while (m_imagenes.size() > guardar)
        m_imagenes.removeLast();
}

void HojasVista::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (m_paginas == 0)
        return;
    const QSize hoja = tamanoHoja();
    const int libre = viewport()->width() - hoja.width();
    // The sheet is centred when there is room for both margins. Otherwise it starts one margin
    // from the left and moves with the horizontal scroll.
    const int x = libre >= 2 * kMargen ? libre / 2 : kMargen - horizontalScrollBar()->value();
    const auto [primera, ultima] = paginasVisibles();
    for (int i = primera; i <= ultima; ++i) {
        const int y = int(kMargen + qint64(i) * altoPaso() - verticalScrollBar()->value());
        const QRect r(QPoint(x, y), hoja);
        // A translucent shadow offset by 3 pixels, covered by the page except along its right and
        // bottom edges.
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 90));
        p.drawImage(r.topLeft(), imagen(i));
    }
    // Runs after painting, when the pages in sight are at the front of the cache.
    soltarImagenes();
}

void HojasVista::resizeEvent(QResizeEvent *evento) {
    QAbstractScrollArea::resizeEvent(evento);
    // In a fit mode a new size means a new zoom. The page under the middle may change too, so it
    // is reported.
    recalcular();
    avisarPagina();
}

// Instead of moving pixels, the whole viewport is repainted from the scroll values.
void HojasVista::scrollContentsBy(int, int) {
    viewport()->update();
    avisarPagina();
}

void HojasVista::wheelEvent(QWheelEvent *evento) {
    if (evento->modifiers() & Qt::ControlModifier) {
        // One notch (120) multiplies the zoom by 1.25 and −120 divides it. Smaller deltas, as from
        // touchpads, give fractional powers.
        fijarZoom(m_zoom * std::pow(kPaso, evento->angleDelta().y() / 120.0));
        evento->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(evento);
}

void HojasVista::keyPressEvent(QKeyEvent *evento) {
    switch (evento->key()) {
    case Qt::Key_Home:
        irAPagina(0);
        return;
    case Qt::Key_End:
        // With no pages irAPagina returns before using the −1.
        irAPagina(m_paginas - 1);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(evento);
    }
}

// ------------------------------------------------------------------ the preview window
VistaPreliminar::VistaPreliminar(MotorListado &motor, const QString &titulo, QWidget *parent)
    : QDialog(parent), m_motor(motor) {
    setObjectName(QStringLiteral("VistaPreliminar"));
    setWindowTitle(titulo);
    m_hojas = new HojasVista(motor, this);

    auto *barra = new QToolBar(this);
    barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Adds a tool-bar action with a standard icon and an object name. A shortcut, when given, also
    // appears in the tooltip.
    const auto accion = [this, barra](const char *nombre, const QString &texto,
                                      QStyle::StandardPixmap icono, const QKeySequence &tecla,
                                      auto &&hacer) {
        auto *a = barra->addAction(style()->standardIcon(icono), texto);
        a->setObjectName(QString::fromLatin1(nombre));
        if (!tecla.isEmpty()) {
            a->setShortcut(tecla);
            a->setToolTip(QStringLiteral("%1 (%2)").arg(texto, tecla.toString()));
        }
        connect(a, &QAction::triggered, this, hacer);
        return a;
    };
    accion("ActImprimir", QStringLiteral("Imprimir..."), QStyle::SP_DialogOkButton,
           QKeySequence::Print, [this] { imprimir(); });
    accion("ActGuardarPdf", QStringLiteral("Guardar como PDF..."), QStyle::SP_DialogSaveButton,
           QKeySequence::Save, [this] { guardarPdf(); });
    barra->addSeparator();
    accion("ActPrimeraPagina", QStringLiteral("Primera"), QStyle::SP_MediaSkipBackward,
           QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { m_hojas->irAPagina(0); });
    accion("ActPaginaAnterior", QStringLiteral("Anterior"), QStyle::SP_MediaSeekBackward,
           QKeySequence(Qt::CTRL | Qt::Key_PageUp),
           [this] { m_hojas->irAPagina(m_hojas->paginaActual() - 1); });
    m_pagina = new QSpinBox(barra);
    m_pagina->setObjectName(QStringLiteral("Pagina"));
    // At least 1 even for an empty listing. Without keyboard tracking, typed digits move the view
    // only once the value is committed.
    m_pagina->setRange(1, std::max(1, m_hojas->numeroPaginas()));
    m_pagina->setAccessibleName(QStringLiteral("Página"));
    m_pagina->setKeyboardTracking(false);
    barra->addWidget(m_pagina);
    m_total = new QLabel(QStringLiteral(" de %1 ").arg(m_hojas->numeroPaginas()), barra);
    barra->addWidget(m_total);
    accion("ActPaginaSiguiente", QStringLiteral("Siguiente"), QStyle::SP_MediaSeekForward,
           QKeySequence(Qt::CTRL | Qt::Key_PageDown),
           [this] { m_hojas->irAPagina(m_hojas->paginaActual() + 1); });
    accion("ActUltimaPagina", QStringLiteral("Última"), QStyle::SP_MediaSkipForward,
           QKeySequence(Qt::CTRL | Qt::Key_End),
           [this] { m_hojas->irAPagina(m_hojas->numeroPaginas() - 1); });
    barra->addSeparator();
    accion("ActAnchoPagina", QStringLiteral("Ancho de página"), QStyle::SP_TitleBarMaxButton,
           QKeySequence(Qt::CTRL | Qt::Key_1),
           [this] { m_hojas->fijarAjuste(HojasVista::Ajuste::AnchoPagina); });
    accion("ActPaginaEntera", QStringLiteral("Página entera"), QStyle::SP_TitleBarNormalButton,
           QKeySequence(Qt::CTRL | Qt::Key_2),
           [this] { m_hojas->fijarAjuste(HojasVista::Ajuste::PaginaEntera); });
    accion("ActAlejar", QStringLiteral("Alejar"), QStyle::SP_ArrowDown, QKeySequence::ZoomOut,
           [this] { m_hojas->fijarZoom(m_hojas->zoom() / kPaso); });
    accion("ActAcercar", QStringLiteral("Acercar"), QStyle::SP_ArrowUp, QKeySequence::ZoomIn,
           [this] { m_hojas->fijarZoom(m_hojas->zoom() * kPaso); });
    barra->addSeparator();
    accion("ActCerrar", QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton, QKeySequence(),
           [this] { reject(); });

    // The view moves only when the box names a page other than the current one.
    connect(m_pagina, &QSpinBox::valueChanged, this, [this](int n) {
        if (n - 1 != m_hojas->paginaActual())
            m_hojas->irAPagina(n - 1);
    });
    connect(m_hojas, &HojasVista::paginaCambiada, this, &VistaPreliminar::mostrarPagina);

    auto *caja = new QVBoxLayout(this);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(0);
    caja->addWidget(barra);
    caja->addWidget(m_hojas, 1);
    // Puts the box on the first page shown before the user scrolls.
    mostrarPagina(m_hojas->paginaActual());
    m_hojas->setFocus();
}

void VistaPreliminar::mostrarPagina(int indice) {
    const QSignalBlocker quieto(m_pagina);
    m_pagina->setValue(indice + 1);
}

void VistaPreliminar::imprimir() {
    // With no printer installed, the user is offered the PDF instead.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        if (msSi(QStringLiteral("No hay ninguna impresora disponible en este equipo.\r\r¿Desea "
                                "guardar el listado como documento PDF?")))
            guardarPdf();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialogo(&printer, this);
    dialogo.setMinMax(1, std::max(1, m_hojas->numeroPaginas()));
    dialogo.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    const bool rango = printer.printRange() == QPrinter::PageRange;
    // The dialog's pages count from 1 and the engine's from 0. Without a range, 0 and −1 are
    // passed.
    const int desde = rango ? printer.fromPage() - 1 : 0;
    const int hasta = rango ? printer.toPage() - 1 : -1;
    if (!m_motor.imprimir(&printer, desde, hasta))
        msError(QStringLiteral("No se ha podido imprimir el listado en la impresora %1.")
                    .arg(printer.printerName()));
}

void VistaPreliminar::guardarPdf() {
    // A chooser set in m_elegirPdf replaces the file dialog.
    QString ruta =
        m_elegirPdf
            ? m_elegirPdf()
            : QFileDialog::getSaveFileName(this, QStringLiteral("Guardar como PDF"), QString(),
                                           QStringLiteral("Documentos PDF (*.pdf)"));
    // An empty path means the user cancelled.
    if (ruta.isEmpty())
        return;
    // "informe" becomes "informe.pdf", while "Informe.PDF" is kept as it is.
    if (!ruta.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        ruta += QStringLiteral(".pdf");
    if (!m_motor.guardarPdf(ruta))
        msError(QStringLiteral("No se ha podido guardar el fichero %1.").arg(ruta));
}
