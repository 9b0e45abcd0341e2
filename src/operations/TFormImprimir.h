#pragma once

#include "common/Listado.h"

#include <QDialog>
#include <functional>

class MotorListado;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

// The print dialog of a list: the order, the print filter the calling window left in the main
// window, the number of copies and the printer; it prints on the printer or previews on screen.
// The caller sets its kind before showing it; kind 10 is the reports listing.
class TFormImprimir : public QDialog {
    Q_OBJECT
public:
    static constexpr int kReportes = 10;

    explicit TFormImprimir(QWidget *parent = nullptr);
    ~TFormImprimir() override;

    void setTipo(int tipo);
    int tipo() const { return m_tipo; }

    // The listing as it would be printed with the current choices, the shared query opened
    // with its order and filter; nothing when the copies box is wrong or there is no record
    // (its message shown).
    bool preparar(int &copias);
    Listado listado() const;

    void imprimir();
    void pantalla();
    void configurar();

    // Where the listing goes and how the printer is set up; tests replace them.
    static std::function<void(MotorListado &motor, QWidget *padre)> previsualizar;
    static std::function<bool(MotorListado &motor, QPrinter &impresora)> imprimirEn;
    static std::function<bool(QPrinter &impresora, QWidget *padre)> configurarImpresora;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *objeto, QEvent *e) override;
    void done(int resultado) override;

private:
    bool comprobarCopias();
    void mostrarImpresora();
    void cerrarConsulta();

    int m_tipo = 0;
    QString m_nombreOrden;
    QRadioButton *m_ordenes[4];
    QLabel *m_filtro;
    QLineEdit *m_copias;
    QLabel *m_impresora;
    QPushButton *m_salir;
    std::unique_ptr<QPrinter> m_printer;
    bool m_avisando = false;
};
