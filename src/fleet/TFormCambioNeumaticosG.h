#pragma once

#include <QDialog>

class CajaDatos;
class CajaFechaDatos;
class DataSource;
class QLabel;
class QPushButton;
class Table;

// The tyre-change editor: starts ("nuevo") or finishes ("finalizar") one tyre change of the
// shared tyre cursor, for the vehicle whose plate the caller leaves as edit key in the main
// window. To finish, the caller puts the cursor on the change first. Finishing reads the end
// odometer from the vehicle's trips and works out the days and kilometres run.
class TFormCambioNeumaticosG : public QDialog {
    Q_OBJECT
public:
    explicit TFormCambioNeumaticosG(QWidget *parent = nullptr);

    void accept() override;
    void reject() override;
    // The truck picker; the chosen plate becomes the change's (only while starting one).
    void elegirMatricula();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *objeto, QEvent *e) override;

private:
    void empezar();
    void mostrarDescripcion();
    bool escribirCajas();

    Table *m_tabla;
    DataSource *m_fuente;
    QString m_modo;
    CajaDatos *m_matricula;
    QLabel *m_descripcion;
    CajaDatos *m_marca;
    CajaFechaDatos *m_fechaFin;
    QPushButton *m_elegir;
    bool m_empezado = false;
};
