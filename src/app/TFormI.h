#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

// The progress window of long processes: one instance for the whole run, through which every
// process shows a text, an optional animation and an optional bar. The window itself exists
// only while a process shows it: closing destroys it, so nothing of it is left behind between
// processes (hidden windows stay among the application's windows, for assistive tools too).
class TFormI : public QObject {
    Q_OBJECT
public:
    enum class Animacion { Ninguna, CopiarFicheros, CopiarFichero };

    // The window opens over `parent`.
    explicit TFormI(QWidget *parent = nullptr);
    ~TFormI() override;
    static TFormI *instancia();

    // Shows the window with a text; a bar with the range 0..maximo when maximo > 0.
    void mostrar(const QString &texto, Animacion animacion = Animacion::Ninguna, int maximo = 0);
    // Replaces the text and repaints at once, since the process keeps the event loop busy.
    void texto(const QString &texto);
    QString textoActual() const;
    void avanzar(int pasos = 1);
    void posicion(int valor);
    int posicionActual() const;
    bool barraVisible() const;
    void cerrar();
    // The window while a process shows it, else null.
    QDialog *ventana() const;

private:
    class Ventana;
    QPointer<QWidget> m_padre;
    QPointer<Ventana> m_ventana;
};
