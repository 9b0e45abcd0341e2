#pragma once

#include <QWidget>

class CajaFecha;
class ListaBusqueda;
class QLabel;
class Table;

// "Gastos de un camión": what one truck cost over a free period, by kind, and the total.
// Nothing is stored; every "Calcular" recomputes each figure.
class TFormGastosCamion : public QWidget {
    Q_OBJECT
public:
    explicit TFormGastosCamion(QWidget *parent = nullptr);

    // "Calcular": false (and the message shown, the figures unchanged) when the truck or the
    // period is missing, or the store fails.
    bool calcular();
    // The figure shown beside a caption ("T. combustible:", "TOTAL GASTOS:").
    QString cifra(const QString &etiqueta) const;

    ListaBusqueda *camion() const { return m_camion; }
    CajaFecha *desde() const { return m_desde; }
    CajaFecha *hasta() const { return m_hasta; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    Table *m_camiones;
    ListaBusqueda *m_camion;
    CajaFecha *m_desde;
    CajaFecha *m_hasta;
    QList<QLabel *> m_cifras; // in the order of the captions
};
