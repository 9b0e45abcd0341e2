/*
 * Drives the single progress window that long processes show: a non-modal tool dialog with a
 * wrapping text, a progress bar and, on request, a drawn animation. TFormI registers its mostrar,
 * texto, posicion and cerrar with Progreso when constructed, so code that only knows Progreso
 * reaches this window, and the destructor withdraws them. The inner dialog is created by mostrar
 * and destroyed by cerrar; while no window exists the other calls do nothing or return an empty
 * text, zero or false.
 */
#include "app/TFormI.h"

#include "common/Progreso.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Set by the last constructed TFormI and cleared by its destructor; instancia returns it.
TFormI *g_instancia = nullptr;

// A row of sheets moving from one folder to the other, drawn rather than played from a file.
class Tira : public QWidget {
public:
    explicit Tira(QWidget *parent) : QWidget(parent) { setFixedHeight(40); }
    void avanzar() {
        ++m_fase;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const int w = width();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(8, 10, 24, 20);
        p.drawRect(w - 32, 10, 24, 20);
        // The sheet steps through ten positions and then starts over: with w = 400 and m_fase = 3,
        // x = 36 + 3 * 320 / 10 = 132; phase 9 gives 324, ending at 334, short of the right folder
        // at 368.
        const int x = 36 + (m_fase % 10) * (w - 80) / 10;
        p.fillRect(x, 14, 10, 12, palette().color(QPalette::Highlight));
    }

private:
    int m_fase = 0;
};
} // namespace

class TFormI::Ventana : public QDialog {
public:
    // Qt::Tool makes it a small tool window over its parent, and being non-modal it leaves control
    // with the running process.
    explicit Ventana(QWidget *parent) : QDialog(parent, Qt::Tool) {
        setObjectName(QStringLiteral("FormI"));
        setWindowTitle(QStringLiteral("Proceso"));
        setModal(false);
        texto = new QLabel(QStringLiteral("Realizando proceso, espere por favor..."), this);
        texto->setObjectName(QStringLiteral("L"));
        texto->setWordWrap(true);
        texto->setMinimumWidth(320);
        barra = new QProgressBar(this);
        barra->setObjectName(QStringLiteral("B"));
        barra->setRange(0, 100);
        capa = new QVBoxLayout(this);
        capa->addWidget(texto);
        capa->addWidget(barra);
        reloj = new QTimer(this);
        // Each tick advances the strip one phase, so a full pass of ten phases lasts 1.2 seconds.
        reloj->setInterval(120);
    }

    // Only a window that shows the animation has one.
    void animar(bool si) {
        // Returns early when the requested state is already in place, so repeated mostrar calls
        // neither stack strips nor restart the timer.
        if (si == bool(animacion))
            return;
        if (!si) {
            reloj->stop();
            // Deleting the strip also drops its connection to the timer and nulls the QPointer, so
            // a later call can create a new one.
            delete animacion;
            return;
        }
        animacion = new Tira(this);
        animacion->setObjectName(QStringLiteral("Animacion"));
        animacion->setToolTip(QStringLiteral("Realizando proceso"));
        // Index 0 puts the strip above the text and the bar.
        capa->insertWidget(0, animacion);
        connect(reloj, &QTimer::timeout, animacion, &Tira::avanzar);
        reloj->start();
    }

    QVBoxLayout *capa;
    QPointer<Tira> animacion;
    QLabel *texto;
    QProgressBar *barra;
    QTimer *reloj;
};

TFormI *TFormI::instancia() {
    return g_instancia;
}

TFormI::TFormI(QWidget *parent) : QObject(parent), m_padre(parent) {
    setObjectName(QStringLiteral("FormI"));
    g_instancia = this;
    Progreso::registrar(
        {[this](const QString &t, int maximo) { mostrar(t, Animacion::Ninguna, maximo); },
         [this](const QString &t) { texto(t); }, [this](int p) { posicion(p); },
         [this] { cerrar(); }});
}

TFormI::~TFormI() {
    cerrar();
    if (g_instancia == this) {
        g_instancia = nullptr;
        Progreso::registrar({});
    }
}

void TFormI::mostrar(const QString &texto, Animacion animacion, int maximo) {
    // The hourglass is taken once per showing, however many times a process shows the window.
    if (!m_ventana) {
        m_ventana = new Ventana(m_padre);
        // Balanced by the single restoreOverrideCursor in cerrar.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    Ventana &v = *m_ventana;
    v.texto->setText(texto);
    v.animar(animacion != Animacion::Ninguna);
    v.barra->setVisible(maximo > 0);
    // The range never collapses to 0..0: with maximo 0 the bar is hidden and given 0..1, with
    // maximo 50 it runs 0..50; each showing restarts it at 0.
    v.barra->setRange(0, qMax(maximo, 1));
    v.barra->setValue(0);
    v.adjustSize();
    if (QScreen *pantalla = QApplication::primaryScreen())
        v.move(pantalla->availableGeometry().center() - v.rect().center());
    v.show();
    v.raise();
    v.repaint();
    // Lets the window paint now while the caller still holds the event loop; user input stays
    // queued, so a click cannot start other work mid-process.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormI::texto(const QString &texto) {
    if (!m_ventana)
        return;
    m_ventana->texto->setText(texto);
    if (m_ventana->animacion)
        m_ventana->animacion->avanzar();
    m_ventana->repaint();
}

QString TFormI::textoActual() const {
    return m_ventana ? m_ventana->texto->text() : QString();
}

// Adds to the bar's current value; with no window, reading gives 0 and writing does nothing.
void TFormI::avanzar(int pasos) {
    posicion(posicionActual() + pasos);
}

void TFormI::posicion(int valor) {
    // The bar repaints itself at once when the change shows; a long run moves it far more often.
    if (m_ventana)
        m_ventana->barra->setValue(valor);
}

int TFormI::posicionActual() const {
    return m_ventana ? m_ventana->barra->value() : 0;
}

bool TFormI::barraVisible() const {
    // isHidden tests the bar's own show state set by mostrar, whether or not the window is
    // currently on screen.
    return m_ventana && !m_ventana->barra->isHidden();
}

void TFormI::cerrar() {
    if (!m_ventana)
        return;
    // Destroying the dialog nulls m_ventana, so the next mostrar builds a fresh one and takes the
    // wait cursor again.
    delete m_ventana.data();
    QApplication::restoreOverrideCursor();
}

QDialog *TFormI::ventana() const {
    return m_ventana;
}
