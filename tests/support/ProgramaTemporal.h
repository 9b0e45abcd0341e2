#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

class Connection;

// A throw-away program folder for one test: the configuration file "Velmora.INI", and company
// folders made from the schema.
class ProgramaTemporal {
public:
    ProgramaTemporal();
    ~ProgramaTemporal();

    QString carpeta() const { return m_dir.path(); }
    QString ini() const;
    QString ruta(const QString &relative) const;

    // Creates the folder "Emp<codigo>" with an empty company database and, when `configurar`,
    // writes the company into the configuration file as the one to open.
    QString crearEmpresa(int codigo, const QString &nombre, bool configurar = true);
    // Points `db` at a new empty company and opens it: a company folder made as crearEmpresa
    // does, or, when the tests run on the server (enServidor()), a new database of the private
    // test server. False, with the reason, when the server cannot run.
    bool abrirEmpresa(Connection &db, int codigo, const QString &nombre, QString *porque);
    // The store's tests run on the embedded engine, and once more on the private server when
    // the environment has VELMORA_PRUEBAS_SERVIDOR=1 (CTest runs them both ways).
    static bool enServidor();
    static bool servidorInstalado();

    // Adds a record with the given field values, straight through SQL.
    static qint64 insertar(Connection &db, const QString &tabla, const QVariantMap &valores);
    // Deletes every record of a table and numbers its next records from 1 again.
    static void vaciar(Connection &db, const QString &tabla);
    // The first row of a statement, field by field; empty when it returns none.
    static QVariantMap fila(Connection &db, const QString &sql);

private:
    // Writes the company into the configuration file as the one to open.
    void configurarEmpresa(int codigo, const QString &nombre, const QString &carpeta);
    QTemporaryDir m_dir;
};

// Opens a new empty company on `db` for a test (see ProgramaTemporal::abrirEmpresa): the test is
// skipped when the database server is not installed, and fails when it is and does not work.
#define ABRIR_EMPRESA(programa, db, codigo, nombre)                                                \
    do {                                                                                           \
        QString porque_;                                                                           \
        if (!(programa).abrirEmpresa((db), (codigo), (nombre), &porque_)) {                        \
            if (!ProgramaTemporal::servidorInstalado())                                            \
                QSKIP(qPrintable(porque_));                                                        \
            QFAIL(qPrintable(porque_));                                                            \
        }                                                                                          \
    } while (false)
