#pragma once

#include "companies/Empresas.h"
#include "store/PgBackend.h"

#include <QString>

// Making a company's store and registering it: in the folder "Emp" + code of the program, or in
// a database of a server. The registry record says where the data are (`Ruta`, or `Servidor`,
// `Puerto`, `BaseDatos`, `UsuarioServidor`) and that they are there (`Ficheros`) only once
// they are whole, so that an interruption never leaves a record pointing at nothing; what an
// interrupted creation left behind does not block the next try.
class AltaEmpresa {
public:
    // `pedir` is asked for the server's password when the server wants one (see
    // Empresas::abrirEnServidor).
    explicit AltaEmpresa(QString carpetaPrograma, Empresas::PedirContrasena pedir = {});

    // The folder company `codigo` of the registry: its database from the program's template
    // and the groups of `origen` (Empresas::crear), then its record.
    Empresas::Creacion enCarpeta(int codigo, const Empresas::Empresa &origen,
                                 const QList<Empresas::Importado> &grupos,
                                 const Empresas::Avisos &avisos) const;

    // The company `codigo` of the registry on a server: the database is created (UTF-8, the
    // order of the embedded engine), then its tables, then the record. Refused, with nothing
    // changed: a name the server would not take as typed, a server that cannot be reached or
    // refuses the user, a database of that name already holding tables. An empty database of
    // that name (left by an interrupted creation, or made for the company by the server's
    // administrator) receives the tables. When the tables cannot be made, a database created
    // here is dropped again.
    Empresas::Creacion enServidor(int codigo, const ServerParams &servidor) const;

    // Whether the database of `servidor` exists and already holds a company's tables (made by
    // another computer of the office). Throws StoreError: the server cannot be reached.
    bool tieneEmpresa(const ServerParams &servidor) const;

    // Company `codigo` of this program's registry becomes the company already kept in the
    // database of `servidor` (another computer made it): only the record is written, the data
    // are not touched. Refused: a database without a company's tables, a server that cannot be
    // reached or refuses the user.
    Empresas::Creacion enServidorExistente(int codigo, const ServerParams &servidor) const;

    // Drops the database of a server company. Throws StoreError: the server cannot be reached,
    // the database is open on another computer, the user may not drop it.
    void eliminarBase(const ServerParams &servidor) const;

    // Why `nombre` cannot name a company database, in words for the user; empty when it can.
    static QString motivoNombreRechazado(const QString &nombre);

private:
    // An open connection to the server's maintenance database, as the user of `servidor`.
    std::unique_ptr<Connection> mantenimiento(const ServerParams &servidor) const;
    void registrar(int codigo, const QString &ruta, const ServerParams &servidor) const;

    QString m_carpetaPrograma;
    Empresas::PedirContrasena m_pedir;
};
