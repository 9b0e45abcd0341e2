#pragma once

#include "fleet/VentanaKilometros.h"

// "Kilómetros realizados por un camionero": the trips a driver made over a period against those
// of the other drivers, and his pay for the period.
class TFormKmCamionero : public VentanaKilometros {
    Q_OBJECT
public:
    explicit TFormKmCamionero(QWidget *parent = nullptr);

protected:
    QHash<QString, QString> textosCifras(const KilometrosViajes::Resultado &r) const override;
    QString lineaElegido() const override;
    void completarListado(Listado &l) const override;

private:
    static DeclaracionKilometros declaracion();
};
