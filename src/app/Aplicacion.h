#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>

// The program's application object. An error that escapes an event handler (a store error
// while a grid paints, say) is caught here, shown once with its own text, and the program goes
// on with the next event.
class Aplicacion : public QApplication {
    Q_OBJECT
public:
    Aplicacion(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void mostrarFallo(const QString &texto);

    QString m_ultimo;
    QElapsedTimer m_desdeUltimo;
    bool m_pendiente = false;
    bool m_mostrando = false;
};
