#pragma once

#include "invoicing/RegistroFacturacion.h"

#include <QGroupBox>

class CajaFecha;
class Connection;
class QCheckBox;
class QLabel;

// The box of a company's invoice register setting: switched on or off and the date from which
// invoices are registered, with what the register holds. The configuration dialog shows it for
// the open company, the companies window for the company of its current record.
class GrupoRegistro : public QGroupBox {
    Q_OBJECT
public:
    explicit GrupoRegistro(QWidget *parent = nullptr);

    // Shows the settings of the company database `db`; without one the box is disabled.
    void cargar(Connection *db);
    // Shows the settings of the closed company database `fichero` without writing to it; an
    // empty name, or a file that is not there, disables the box.
    void cargarFichero(const QString &fichero);
    AjustesRegistro valor() const;
    bool cambiado() const;
    // Stores what the box shows in `db` when it changed, asking first when the register is
    // switched on. False, with the reason shown, when nothing could be stored.
    bool guardar(Connection &db);

private:
    void mostrar(bool valida, int registros);
    QCheckBox *m_activo;
    QCheckBox *m_envia;
    CajaFecha *m_inicio;
    QLabel *m_estado;
    AjustesRegistro m_leidos;
};
