#pragma once

#include "fleet/VentanaKilometros.h"

// "Kilómetros realizados por un camión": the trips a vehicle made as tractor unit over a period,
// with its fuel and toll costs against those of the other vehicles.
class TFormKmCamion : public VentanaKilometros {
    Q_OBJECT
public:
    explicit TFormKmCamion(QWidget *parent = nullptr);

protected:
    QHash<QString, QString> textosCifras(const KilometrosViajes::Resultado &r) const override;
    QString lineaElegido() const override;
    void completarListado(Listado &l) const override;

private:
    static DeclaracionKilometros declaracion();
};
