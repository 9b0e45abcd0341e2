/*
 * Helpers shared by the windows: key handling that turns Enter into Tab and a typed point into a
 * comma, date and month-name helpers, and starting external programs and waiting for them while
 * the windows keep responding. It also finds installed desktop tools by name on the executable
 * search path, centres a window, and builds actions whose keys work only inside their window. A
 * process returned by Ejecutar belongs to the application object and schedules its own deletion
 * once it finishes. Esperar stops waiting when that process finishes or is destroyed, or when the
 * application begins to quit.
 */
#include "common/Utilidades.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <stdexcept>

// Only key presses on widgets are considered. The Enter is replaced by a synthetic Tab press sent
// to the same widget, so the widget's usual Tab handling moves the focus on, and the caller
// swallows the original key.
bool enterAlSiguiente(QObject *obj, QEvent *e) {
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType())
        return false;
    const auto *k = static_cast<QKeyEvent *>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
        return false;
    auto *w = static_cast<QWidget *>(obj);
    // A combo box whose popup is open keeps Enter to pick the highlighted item; a closed one moves
    // on like any other editor.
    const auto *lista = qobject_cast<QComboBox *>(w);
    if (w->inherits("QAbstractButton") || w->inherits("QAbstractItemView") ||
        w->inherits("QPlainTextEdit") || (lista && lista->view()->isVisible()))
        return false;
    // An editor open in a grid cell takes Enter to store its value and close: moving the focus
    // away instead would close it under the key's own handling.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p->inherits("QAbstractItemView"))
            return false;
    // The synthetic Tab has no modifiers, so the focus always moves forward, never back as
    // Shift+Tab would.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &tab);
    return true;
}

bool comaPorPunto(QWidget *caja, QKeyEvent *e) {
    if (e->text() != QLatin1String("."))
        return false;
    // The replacement keeps the original event type and modifiers, so a press stays a press.
    QKeyEvent coma(e->type(), Qt::Key_Comma, e->modifiers(), QStringLiteral(","));
    QCoreApplication::sendEvent(caja, &coma);
    return true;
}

// Arguments come as day, month, year and are reordered for QDate; for example, Fecha(31, 2, y)
// yields an invalid date because February has no 31st.
QDate Fecha(int dia, int mes, int ano) {
    return QDate(ano, mes, dia);
}

void Mes(int mes, QString &nombre) {
    static const char *const nombres[] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                          "Mayo",       "Junio",   "Julio",     "Agosto",
                                          "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    // The range check keeps the index inside the twelve-entry table; month 0 or 13 leaves nombre
    // as it was.
    if (mes >= 1 && mes <= 12)
        nombre = QString::fromLatin1(nombres[mes - 1]);
}

QProcess *Ejecutar(const QString &programa, const QString &parametros,
                   const QString &mensajeError) {
    auto *proceso = new QProcess(QCoreApplication::instance());
    // Program and parameters are joined and split again with splitCommand's quoting rules, so a
    // path with spaces needs quotes. The first word becomes the executable and the rest become its
    // arguments.
    QStringList linea = QProcess::splitCommand(QString(programa + QLatin1Char(' ') + parametros));
    const QString ejecutable = linea.isEmpty() ? QString() : linea.takeFirst();
    proceso->start(ejecutable, linea);
    // An empty command line, or a start that does not succeed within five seconds, frees the
    // process before throwing, so the caller never receives one that failed to start.
    if (ejecutable.isEmpty() || !proceso->waitForStarted(5000)) {
        delete proceso;
        throw std::runtime_error(mensajeError.toStdString());
    }
    // The process is parented to the application object and deletes itself after it finishes, so
    // callers must not delete it.
    QObject::connect(proceso, &QProcess::finished, proceso, &QObject::deleteLater);
    return proceso;
}

void Esperar(QProcess *proceso) {
    if (!proceso || proceso->state() == QProcess::NotRunning)
        return;
    // A local event loop keeps painting and handling input while it waits.
    QEventLoop bucle;
    QObject::connect(proceso, &QProcess::finished, &bucle, &QEventLoop::quit);
    QObject::connect(proceso, &QObject::destroyed, &bucle, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &bucle,
                     &QEventLoop::quit);
    bucle.exec();
}

// Returns the full path of the first name found on the executable search path, keeping the list's
// order of preference.
static QString primeroInstalado(const QStringList &programas) {
    for (const QString &p : programas) {
        const QString ruta = QStandardPaths::findExecutable(p);
        if (!ruta.isEmpty())
            return ruta;
    }
    return QString();
}

QString calculadoraDelEscritorio() {
    return primeroInstalado({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                             QStringLiteral("mate-calc"), QStringLiteral("galculator"),
                             QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
}

QString programaCarpeta(CarpetaEscritorio carpeta) {
    if (carpeta == CarpetaEscritorio::Impresoras)
        return primeroInstalado({QStringLiteral("system-config-printer")});
    return primeroInstalado({QStringLiteral("nm-connection-editor")});
}

// Starts the tool detached, so it outlives this program. Without an installed tool, nothing
// happens and no message is shown.
void Carpeta(CarpetaEscritorio carpeta) {
    const QString programa = programaCarpeta(carpeta);
    if (!programa.isEmpty())
        QProcess::startDetached(programa, {});
}

void centrarEnPantalla(QWidget *ventana) {
    // Centres on the available geometry, which leaves out panels. A window that has no screen yet
    // stays where it is.
    if (QScreen *pantalla = ventana->screen())
        ventana->move(pantalla->availableGeometry().center() - ventana->rect().center());
}

QAction *accionVentana(QWidget *ventana, const QString &nombre, const QString &texto,
                       const QString &ayuda, const QKeySequence &tecla) {
    auto *a = new QAction(texto, ventana);
    a->setObjectName(nombre);
    a->setToolTip(ayuda);
    a->setStatusTip(ayuda);
    a->setShortcut(tecla);
    // WidgetWithChildrenShortcut makes the key fire only while the focus is inside ventana, so
    // several windows can share one key.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ventana->addAction(a);
    return a;
}
