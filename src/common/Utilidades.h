#pragma once

#include <QDate>
#include <QKeySequence>
#include <QString>

class QAction;
class QEvent;
class QKeyEvent;
class QObject;
class QProcess;
class QWidget;

// Small operations any window may use.

// The date of that day (invalid when there is no such day).
QDate Fecha(int dia, int mes, int ano);

// The Spanish name of month 1 to 12 into `nombre`; any other number leaves it unchanged.
void Mes(int mes, QString &nombre);

// Starts a program with its parameters in a window of its own. Throws std::runtime_error
// with `mensajeError` when it cannot start.
QProcess *Ejecutar(const QString &programa, const QString &parametros, const QString &mensajeError);

// Waits until the process ends, keeping the windows responsive; returns early when the
// application is ending.
void Esperar(QProcess *proceso);

// The desktop folders the tools menu offers.
enum class CarpetaEscritorio { RedLocal, Impresoras };
// The desktop program that shows it, or empty when this desktop has none.
QString programaCarpeta(CarpetaEscritorio carpeta);
void Carpeta(CarpetaEscritorio carpeta);

// The first of the known desktop calculators installed here, or empty.
QString calculadoraDelEscritorio();

// A command of the window `ventana`: its object name, caption, hint (tool and status tip) and
// key, which works while the focus is anywhere inside the window.
QAction *accionVentana(QWidget *ventana, const QString &nombre, const QString &texto,
                       const QString &ayuda, const QKeySequence &tecla = QKeySequence());

// Keys the editing windows share. Enter pressed on an editor moves the focus on, as Tab does,
// except on buttons, grids, memos and open drop-down lists: true when it did (the filter that
// calls it swallows the key).
bool enterAlSiguiente(QObject *obj, QEvent *e);
// "." typed in an amount box stands for the decimal comma: the box receives "," instead. True
// when the key was that point.
bool comaPorPunto(QWidget *caja, QKeyEvent *e);

// Places a small editing window in the middle of the screen it is shown on.
void centrarEnPantalla(QWidget *ventana);
