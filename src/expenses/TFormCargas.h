#pragma once

#include "expenses/CargaGastos.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;

// "Cargas de datos externas...": shows what the expense file of another program holds
// ("&Precarga") and loads it into the open company ("&Carga definitiva").
class TFormCargas : public QDialog {
    Q_OBJECT
public:
    explicit TFormCargas(QWidget *parent = nullptr);

    void buscar();
    void precarga();
    void cargaDefinitiva();

    // The file dialog of "&Buscar"; tests put their own chooser here. Empty when cancelled.
    std::function<QString(QWidget *parent, const QString &propuesto)> elegirFichero;

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The options as the boxes hold them; false, after the conversion error, when a date or the
    // year cannot be read.
    bool opciones(CargaGastos::Opciones &o);
    // The warning of a missing source file, once for each ticked kind; false when it is missing.
    bool comprobarFichero(const CargaGastos::Opciones &o);

    QList<QPair<CargaGastos::Clase, QCheckBox *>> m_clases;
    QLineEdit *m_ruta = nullptr;
    QLineEdit *m_desde = nullptr;
    QLineEdit *m_hasta = nullptr;
    QLineEdit *m_ejercicio = nullptr;
    QCheckBox *m_recargar = nullptr;
    QCheckBox *m_avisar = nullptr;
};
